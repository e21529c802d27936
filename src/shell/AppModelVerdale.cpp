// The planner half of the hub: keeping the planner's lists current while the app is in use, and
// the account's comings and goings. Starts from planner items and links are in
// AppModelVerdaleStarts.cpp.
#include "AppModel.h"
#include "planner/PlannerError.h"
#include "planner/PlannerLinks.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleClient.h"
#include "planner/VerdalePresence.h"
#include "planner/VerdaleSync.h"
#include "planner/VerdaleTaskLists.h"
#include "planner/VerdaleWeek.h"
#include "platform/Clock.h"
#include "platform/Coroutines.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/FocusLinks.h"
#include "shell/Logging.h"

#include <QPointer>
#include <QSet>
#include <array>

namespace stillwick {
namespace {

// How long registering this device waits before trying again after a failure.
constexpr std::array<double, 5> registrationRetryDelays{15, 30, 60, 120, 300};

} // namespace

QCoro::Task<void> AppModel::refreshVerdale(bool force)
{
    if (!isSignedIn()) {
        setVerdaleTasks({});
        setVerdaleHabits({});
        setVerdaleCategories({});
        m_verdaleCategoriesFetchedAt.reset();
        co_return;
    }
    const QDateTime now = m_platform.clock.now();
    // A clock set back counts as too soon.
    if (!force && m_verdaleRefreshedAt &&
        m_verdaleRefreshedAt->msecsTo(now) < qint64(verdaleRefreshThrottle * 1000))
        co_return;
    if (m_isLoadingVerdale)
        co_return;
    Ref self(this);
    setLoadingVerdale(true);
    setVerdaleLoadError(std::nullopt);

    // Both requests are in flight at once.
    QCoro::Task<QList<VerdaleTask>> tasks = m_verdale->tasks(now, m_preferences->timeZone());
    QCoro::Task<QList<VerdaleHabit>> habits =
        m_verdale->habits(m_platform.clock.now(), m_preferences->timeZone());
    std::exception_ptr failure;
    std::optional<QList<VerdaleTask>> fetchedTasks;
    try {
        fetchedTasks = co_await std::move(tasks);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The habit fetch ends before the refresh does; its result is not used.
        try {
            co_await std::move(habits);
        } catch (...) {
        }
    } else {
        if (!self)
            co_return;
        setVerdaleTasks(*fetchedTasks);
        try {
            const QList<VerdaleHabit> fetchedHabits = co_await std::move(habits);
            if (!self)
                co_return;
            setVerdaleHabits(fetchedHabits);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self)
        co_return;
    if (failure) {
        setVerdaleLoadError(describePlannerFailure(failure));
    } else {
        setVerdaleRefreshedAt(m_platform.clock.now());
        pruneVerdalePins();
        co_await refreshVerdaleCategories();
        if (!self)
            co_return;
        co_await refreshVerdaleWeekFocus();
        if (!self)
            co_return;
    }
    setLoadingVerdale(false);
}

QCoro::Task<void> AppModel::refreshVerdaleCategories()
{
    const QDateTime now = m_platform.clock.now();
    if (m_verdaleCategoriesFetchedAt &&
        m_verdaleCategoriesFetchedAt->msecsTo(now) < qint64(verdaleCategoryThrottle * 1000))
        co_return;
    Ref self(this);
    try {
        const QList<VerdaleCategory> categories = co_await m_verdale->categories();
        if (!self)
            co_return;
        setVerdaleCategories(categories);
        m_verdaleCategoriesFetchedAt = m_platform.clock.now();
    } catch (...) {
        // Tried again at the next refresh.
    }
}

QCoro::Task<void> AppModel::refreshVerdaleWeekFocus()
{
    const QString week = VerdaleWeek::weekID(m_platform.clock.now(), m_preferences->timeZone());
    Ref self(this);
    try {
        const VerdaleWeekFocus focus = co_await m_verdale->weekFocus(week);
        if (!self)
            co_return;
        setVerdaleWeekFocus(focus);
    } catch (...) {
    }
}

void AppModel::pruneVerdalePins()
{
    QSet<QString> keep;
    for (const VerdaleTask &task : std::as_const(m_verdaleTasks)) {
        if (task.masterID)
            keep.insert(*task.masterID);
    }
    VerdaleRouting routing = m_preferences->verdaleRouting();
    if (routing.taskModeIDs.isEmpty())
        return;
    routing.prunePins(keep);
    if (routing != m_preferences->verdaleRouting())
        m_preferences->setVerdaleRouting(routing);
}

void AppModel::startVerdaleTicker()
{
    if (m_verdaleTicker)
        return;
    CancelToken token;
    m_verdaleTicker = token;
    verdaleTickerLoop(token);
}

QCoro::Task<void> AppModel::verdaleTickerLoop(CancelToken token)
{
    Ref self(this);
    Clock &clock = m_platform.clock;
    while (!token.isCancelled()) {
        const bool slept = co_await clock.sleep(verdaleTickerInterval, token);
        if (!slept || token.isCancelled() || !self || !self->isSignedIn())
            co_return;
        co_await self->refreshVerdale(false);
        if (!self)
            co_return;
    }
}

QList<VerdaleCategory> AppModel::verdaleCategoryCatalogue() const
{
    QList<std::optional<QString>> seen;
    seen.reserve(m_verdaleTasks.size());
    for (const VerdaleTask &task : m_verdaleTasks)
        seen.append(task.categoryID);
    return VerdaleCategory::catalogue(m_verdaleCategories, seen);
}

QCoro::Task<void> AppModel::signOutOfVerdale()
{
    Ref self(this);
    m_verdalePresence->stopPolling();
    // This device's live record goes while the account can still delete it; a planner that does
    // not answer in time does not keep the account signed in.
    co_await waitAtMost(m_platform.clock, signOutClearLimit, m_verdalePresence->clear());
    if (!self)
        co_return;
    m_verdaleAuth->signOut();
    m_verdalePresence->forgetRegistration();
    setVerdaleTasks({});
    setVerdaleHabits({});
    m_focusLinks->signedOut();
}

void AppModel::handleSignedInChanged()
{
    if (!isSignedIn())
        return;
    // Reachability only matters to an account's sync, so it is watched from the sign-in on (its
    // backend is a plugin that brings GIO along).
    m_platform.network.start();
    if (!m_startupFinished) {
        // The start-up task syncs and registers an account it loads from the keyring. When the
        // app became active before the keyring answered, that activation found no account and
        // left the lists empty with no loop to fill them: it catches up now.
        if (m_applicationActive)
            refreshAndKeepCurrent();
        return;
    }
    registerDevice();
    if (m_applicationActive) {
        // A loop that a sign-out ended stays in the field until the app resigns; the new account
        // gets a loop of its own now.
        if (std::optional<CancelToken> ended = std::exchange(m_verdaleTicker, std::nullopt))
            ended->cancel();
        startVerdaleTicker();
        m_verdalePresence->startPolling();
    }
}

QCoro::Task<void> AppModel::registerDevice()
{
    Ref self(this);
    const quint64 generation = ++m_registrationGeneration;
    const CancelToken hubGone = m_registrationRetry;
    for (std::size_t attempt = 0;; ++attempt) {
        co_await m_verdalePresence->register_();
        if (!self || generation != self->m_registrationGeneration || !self->isSignedIn() ||
            self->m_verdalePresence->isRegistered())
            co_return;
        const double delay = registrationRetryDelays[std::min(attempt, registrationRetryDelays.size() - 1)];
        if (!co_await self->m_platform.clock.sleep(delay, hubGone))
            co_return;
        if (!self || generation != self->m_registrationGeneration)
            co_return;
    }
}

bool AppModel::isSignedIn() const
{
    return m_verdaleAuth->isSignedIn();
}

void AppModel::pushToVerdale(const Session &session)
{
    if (!isSignedIn())
        return;
    std::optional<QString> habit;
    if (!session.links.isEmpty())
        habit = session.links.constLast().habitID;
    [](AppModel *hub, std::optional<QString> habitID) -> QCoro::Task<void> {
        Ref self(hub);
        if (habitID)
            co_await hub->m_verdaleSync->markHabitDone(*habitID);
        if (!self)
            co_return;
        co_await self->m_verdaleSync->syncPending();
        if (!self)
            co_return;
        co_await self->refreshVerdale(true);
    }(this, habit);
}

void AppModel::handleActivation()
{
    // The clock catches up at once: a session that reached its length while the app was
    // inactive completes now.
    m_applicationActive = true;
    m_sessions->tick(m_platform.clock.now());
    if (!isSignedIn())
        return;
    m_verdaleSync->syncNow();
    refreshAndKeepCurrent();
}

QCoro::Task<void> AppModel::refreshAndKeepCurrent()
{
    Ref self(this);
    co_await refreshVerdale(false);
    if (!self || !self->m_applicationActive || !self->isSignedIn())
        co_return;
    self->startVerdaleTicker();
    self->m_verdalePresence->startPolling();
}

void AppModel::handleResignation()
{
    // Nothing is polled while the app is not in use.
    m_applicationActive = false;
    if (std::optional<CancelToken> ticker = std::exchange(m_verdaleTicker, std::nullopt))
        ticker->cancel();
    m_verdalePresence->stopPolling();
}

void AppModel::handleNetworkPath(NetworkReachability::Status status)
{
    if (status == NetworkReachability::Status::unreachable)
        return;
    if (isSignedIn())
        m_verdaleSync->syncNow();
}

void AppModel::setVerdaleTasks(const QList<VerdaleTask> &tasks)
{
    if (m_verdaleTasks == tasks)
        return;
    m_verdaleTasks = tasks;
    Q_EMIT verdaleTasksChanged();
}

void AppModel::setVerdaleHabits(const QList<VerdaleHabit> &habits)
{
    if (m_verdaleHabits == habits)
        return;
    m_verdaleHabits = habits;
    Q_EMIT verdaleHabitsChanged();
}

void AppModel::setVerdaleWeekFocus(const VerdaleWeekFocus &focus)
{
    if (m_verdaleWeekFocus == focus)
        return;
    m_verdaleWeekFocus = focus;
    Q_EMIT verdaleWeekFocusChanged();
}

QList<VerdaleTask> AppModel::verdaleTasksForToday() const
{
    const int today = VerdaleWeek::dayIndex(m_platform.clock.now(), m_preferences->timeZone());
    return VerdaleTaskLists::today(m_verdaleTasks, today);
}

QList<VerdaleTask> AppModel::verdaleTasksEarlierThisWeek() const
{
    const int today = VerdaleWeek::dayIndex(m_platform.clock.now(), m_preferences->timeZone());
    return VerdaleTaskLists::earlierThisWeek(m_verdaleTasks, today);
}

void AppModel::setVerdaleCategories(const QList<VerdaleCategory> &categories)
{
    if (m_verdaleCategories == categories)
        return;
    m_verdaleCategories = categories;
    Q_EMIT verdaleCategoriesChanged();
}

void AppModel::setLoadingVerdale(bool loading)
{
    if (m_isLoadingVerdale == loading)
        return;
    m_isLoadingVerdale = loading;
    Q_EMIT isLoadingVerdaleChanged();
}

void AppModel::setVerdaleLoadError(const std::optional<QString> &error)
{
    if (m_verdaleLoadError == error)
        return;
    m_verdaleLoadError = error;
    Q_EMIT verdaleLoadErrorChanged();
}

void AppModel::setVerdaleRefreshedAt(const std::optional<QDateTime> &instant)
{
    if (m_verdaleRefreshedAt == instant)
        return;
    m_verdaleRefreshedAt = instant;
    Q_EMIT verdaleRefreshedAtChanged();
}

} // namespace stillwick

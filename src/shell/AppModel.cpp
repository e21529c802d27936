#include "AppModel.h"

#include "blocking/AppBlocker.h"
#include "blocking/DistractionMonitor.h"
#include "blocking/InstalledApps.h"
#include "blocking/SiteBlocker.h"
#include "planner/KeychainStore.h"
#include "planner/PlannerError.h"
#include "planner/PlannerLinks.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleClient.h"
#include "planner/VerdaleConfig.h"
#include "planner/VerdalePresence.h"
#include "planner/VerdaleSync.h"
#include "planner/VerdaleTaskLists.h"
#include "planner/VerdaleWeek.h"
#include "platform/BrowserBridge.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Logging.h"
#include "platform/SleepWakeSource.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/InMemorySessionStore.h"
#include "sessions/JSONSessionStore.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/SleepWakeMonitor.h"
#include "sessions/TimeFormatting.h"
#include "shell/BannerPresenter.h"
#include "shell/Diagnostics.h"
#include "shell/NotificationService.h"
#include "shell/OverlayPresenter.h"
#include "shell/SoundPlayer.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QWidget>
#include <cmath>

namespace stillwick {
namespace {

// What the user reads.
const QString sessionDoneSuffix = QStringLiteral(" session done");
const QString focusedSuffix = QStringLiteral(" focused");
const QString doneSymbol = QStringLiteral("checkmark.circle");
// A deep-linked task without a title.
const QString untitledLinkTitle = QStringLiteral("Verdale task");

// The made-up session of the end-prompt preview.
constexpr double demoSessionSeconds = 1500;
constexpr double demoBreakSeconds = 300;

} // namespace

AppModel *AppModel::shared()
{
    return s_shared;
}

void AppModel::setShared(AppModel *hub)
{
    s_shared = hub;
}

AppModel::AppModel(PlatformSeams platform, QObject *parent) : QObject(parent), m_platform(std::move(platform))
{
    Clock &clock = m_platform.clock;
    const std::shared_ptr<Defaults> &defaults = m_platform.defaults;

    m_notifications = std::make_unique<NotificationService>(m_platform.notifications);
    m_overlay = std::make_unique<OverlayPresenter>(m_platform.workspace);
    m_installedApps = std::make_unique<InstalledApps>();
    m_verdaleAuth = std::make_unique<VerdaleAuth>(
        VerdaleConfig::load(QString::fromLatin1(VerdaleConfig::resourcePath), *defaults), plannerNetwork(),
        KeychainStore(m_platform.secretStore, QString::fromLatin1(KeychainStore::verdaleService),
                      QString::fromLatin1(KeychainStore::refreshTokenAccount)),
        defaults, clock, m_platform.urlOpener);
    m_banner = std::make_unique<BannerPresenter>(clock);
    m_blocker = std::make_unique<AppBlocker>(m_platform.workspace, clock);
    m_siteBlocker = std::make_unique<SiteBlocker>(m_platform.workspace, m_platform.browserBridge, clock);
    m_preferences = std::make_unique<PreferencesStore>(defaults);

    std::shared_ptr<SessionStore> store;
    const Result<QString> location = JSONSessionStore::defaultFileURL();
    if (location.ok()) {
        store = std::make_shared<JSONSessionStore>(location.value(), clock);
        m_storeURL = location.value();
    } else {
        qCCritical(lcApp, "falling back to in-memory store: %s", qUtf8Printable(location.error().message));
        store = std::make_shared<InMemorySessionStore>(SessionArchive::empty());
    }

    m_modes = std::make_unique<ModeStore>(defaults, *m_preferences);
    m_sessions = std::make_unique<SessionManager>(store, *m_preferences, clock);
    m_cycle = std::make_unique<CycleCoordinator>(*m_preferences, defaults, clock);
    m_sounds = std::make_unique<SoundPlayer>(*m_preferences, m_platform.soundOutput);
    m_sleepWake = std::make_unique<SleepWakeMonitor>(*m_sessions, m_platform.sleepWake, clock);
    SoundPlayer *sounds = m_sounds.get();
    m_distraction = std::make_unique<DistractionMonitor>(
        *m_sessions, *m_preferences, *m_modes, *m_banner,
        [sounds](const QString &name) { sounds->play(name); }, *m_blocker, *m_siteBlocker,
        m_platform.workspace, clock);
    m_distraction->wireSiteBlocker();

    seedRoutingOnce();
    wireCallbacks();
    wireOverlayContent();
    QPointer<AppModel> self(this);
    m_distraction->onPauseBlockingRequested = [self] {
        if (self)
            self->pauseBlocking(bannerPauseMinutes);
    };

    m_notifications->configure();
    m_sleepWake->start();
    // The hub's own note of a sleep, so the wake-up it ends is answered once.
    connect(&m_platform.sleepWake, &SleepWakeSource::willSleep, this, &AppModel::noteSleep);
    connect(&m_platform.sleepWake, &SleepWakeSource::screensDidSleep, this, &AppModel::noteSleep);
    m_platform.sleepWake.start();
    m_distraction->start();
    // The companion extension looks for a running app: be there for it.
    m_platform.browserBridge.start();
    adoptRunningSession();

    m_verdale = std::make_unique<VerdaleClient>(*m_verdaleAuth, plannerNetwork(), clock);
    m_verdaleSync = std::make_unique<VerdaleSync>(*m_verdale, *m_verdaleAuth, *m_sessions, *m_preferences,
                                                  clock, defaults);
    m_verdalePresence = std::make_unique<VerdalePresence>(*m_verdale, *m_verdaleAuth, *m_sessions,
                                                          *m_preferences, clock, defaults);
    m_diagnostics = std::make_unique<Diagnostics>(*this);
    watchForActivity();
    // A sign-in while the app runs: this device and the poll follow the new account.
    connect(m_verdaleAuth.get(), &VerdaleAuth::signedInChanged, this, &AppModel::handleSignedInChanged);
    startupTask();
}

NetworkAccess AppModel::plannerNetwork()
{
    // Built on the planner's first request: without an account there is none.
    return NetworkAccess([this]() -> QNetworkAccessManager & {
        if (!m_network)
            m_network = std::make_unique<QNetworkAccessManager>();
        return *m_network;
    });
}

AppModel::~AppModel()
{
    m_destroying = true;
    if (s_shared == this)
        s_shared = nullptr;
    stopCountdownTask();
    // The ticker sleeps on a clock that outlives the hub: cancelled, it ends now instead of
    // waiting on a timer nobody will fire.
    if (std::optional<CancelToken> ticker = std::exchange(m_verdaleTicker, std::nullopt))
        ticker->cancel();
    m_registrationRetry.cancel();
    // Callbacks of services that outlive this body must not reach a half-destroyed hub.
    m_sessions->onSessionStarted = nullptr;
    m_sessions->onSessionCompleted = nullptr;
    m_sessions->onSessionCancelled = nullptr;
    m_sessions->onStateChanged = nullptr;
    m_sleepWake->onWake = nullptr;
    m_overlay->contentBuilder = nullptr;
}

void AppModel::seedRoutingOnce()
{
    Defaults &defaults = *m_platform.defaults;
    const QString key = QString::fromLatin1(verdaleRoutingSeededKey);
    if (defaults.boolValue(key).value_or(false))
        return;
    m_preferences->setVerdaleRouting(VerdaleRouting::seeded(m_modes->modes()));
    defaults.set(key, true);
}

void AppModel::wireCallbacks()
{
    QPointer<AppModel> self(this);
    m_sessions->onSessionStarted = [self](const Session &session) {
        if (self)
            self->handleSessionStarted(session);
    };
    m_sessions->onSessionCompleted = [self](const Session &session) {
        if (self)
            self->handleSessionCompleted(session);
    };
    m_sessions->onSessionCancelled = [self](const Session &session) {
        if (self)
            self->handleSessionCancelled(session);
    };
    m_notifications->onFallback = [self](const Session &session) {
        if (self)
            self->showFallbackBanner(session);
    };
    m_notifications->onStartSession = [self](ModeKind kind) {
        if (self)
            self->startFromNotification(kind);
    };
    m_sleepWake->onWake = [self] {
        if (self)
            self->handleWake();
    };
    m_sessions->onStateChanged = [self] {
        if (!self)
            return;
        if (self->m_verdalePresence)
            self->m_verdalePresence->sessionDidChange();
        self->adoptRunningSession();
    };
}

void AppModel::wireOverlayContent()
{
    QPointer<AppModel> self(this);
    m_overlay->contentBuilder = [self](const OverlayRoute &route) -> QWidget * {
        if (!self || !self->m_overlayContentFactory)
            return new QWidget;
        return self->m_overlayContentFactory(route, *self);
    };
}

void AppModel::setOverlayContentFactory(OverlayContentFactory factory)
{
    m_overlayContentFactory = std::move(factory);
}

void AppModel::watchForActivity()
{
    QPointer<AppModel> self(this);
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this, previous = application->applicationState()](Qt::ApplicationState state) mutable {
                    const bool wasActive = previous == Qt::ApplicationActive;
                    previous = state;
                    if (state == Qt::ApplicationActive && !wasActive)
                        handleActivation();
                    else if (state != Qt::ApplicationActive && wasActive)
                        handleResignation();
                });
    }
    connect(&m_platform.network, &NetworkReachability::statusChanged, this, &AppModel::handleNetworkPath);
}

QCoro::Task<void> AppModel::startupTask()
{
    // Holds the hub through its steps; the hub lives as long as the process.
    QPointer<AppModel> self(this);
    co_await m_verdaleAuth->prepare();
    if (!self)
        co_return;
    co_await m_verdaleSync->syncPending();
    if (!self)
        co_return;
    co_await m_verdalePresence->register_();
    if (!self)
        co_return;
    co_await m_verdalePresence->refreshOthers();
    if (!self)
        co_return;
    replayPendingDeepLink();
    m_startupFinished = true;
}

// Session start and end.

void AppModel::startSession(const FocusMode &mode, std::optional<double> duration,
                            const std::optional<SessionLink> &link)
{
    cancelAutoStart();
    m_notifications->requestAuthorizationIfNeeded();
    m_sessions->start(mode, duration);
    if (link)
        m_sessions->switchLink(link);
    m_cycle->setStopped(false);
    m_cycle->rolloverIfNewDay();
    m_cycle->refreshUpcoming(mode.kind);
}

void AppModel::startStep(const CycleStep &step)
{
    const CycleSettings settings = m_cycle->settings();
    const std::optional<QUuid> wanted =
        step.type == CycleStep::Case::focus ? settings.focusModeID : settings.breakModeID;
    const FocusMode mode = m_modes->mode(wanted, step.kind());
    cancelAutoStart();
    m_notifications->requestAuthorizationIfNeeded();
    m_sessions->start(mode, step.seconds);
}

FocusMode AppModel::modeFor(const Session &session) const
{
    if (const std::optional<FocusMode> &active = m_sessions->activeMode())
        return *active;
    return m_modes->mode(session.modeID, session.effectiveKind());
}

void AppModel::handleSessionStarted(const Session &session)
{
    m_monitoredSessionID = session.id;
    m_distraction->sessionDidStart(modeFor(session));
    setPendingEnd(std::nullopt);
    syncOverlay();
}

void AppModel::adoptRunningSession()
{
    const std::optional<Session> &session = m_sessions->currentSession();
    // A session started in this run was handed over by its start.
    if (!session || session->status != SessionStatus::running || m_sessions->activeMode() ||
        m_monitoredSessionID == session->id)
        return;
    m_monitoredSessionID = session->id;
    qCInfo(lcApp, "blocking resumed for a recovered session");
    m_distraction->sessionDidStart(modeFor(*session));
}

void AppModel::cleanUpAfter(const Session &session)
{
    m_blocker->restoreAll();
    m_distraction->reset();
    setBlockingPausedUntil(std::nullopt);
    m_distraction->setBlockingPausedUntil(std::nullopt);
    pushToVerdale(session);
}

void AppModel::handleSessionCompleted(const Session &session)
{
    cleanUpAfter(session);
    if (m_preferences->soundsEnabled())
        m_sounds->play(m_preferences->soundName(
            session.effectiveKind() == ModeKind::rest ? SoundEvent::breakEnd : SoundEvent::sessionEnd));
    m_notifications->notifySessionEnded(session);
    const std::optional<CycleStep> step = m_cycle->sessionCompleted(session);
    presentEndPrompt(session, step);
}

void AppModel::handleSessionCancelled(const Session &session)
{
    cleanUpAfter(session);
    if (m_isSkippingBreak) {
        m_isSkippingBreak = false;
        m_cycle->sessionCancelled(session);
        presentEndPrompt(session, m_cycle->stepAfterSkippedBreak());
        return;
    }
    m_cycle->sessionCancelled(session);
    cancelAutoStart();
    setPendingEnd(std::nullopt);
    syncOverlay();
}

void AppModel::showFallbackBanner(const Session &session)
{
    m_banner->show({session.shownName() + sessionDoneSuffix,
                    TimeFormatting::compact(session.focusedDuration) + focusedSuffix,
                    doneSymbol,
                    std::nullopt,
                    {}},
                   fallbackBannerSeconds);
}

void AppModel::startFromNotification(ModeKind kind)
{
    startSession(m_modes->mode(std::nullopt, kind));
}

void AppModel::setBlockingPausedUntil(const std::optional<QDateTime> &until)
{
    if (m_blockingPausedUntil == until)
        return;
    m_blockingPausedUntil = until;
    Q_EMIT blockingPausedUntilChanged();
}

void AppModel::pauseBlocking(int minutes)
{
    const QDateTime until = m_platform.clock.now().addSecs(qint64(minutes) * 60);
    setBlockingPausedUntil(until);
    m_distraction->setBlockingPausedUntil(until);
    qCInfo(lcApp, "blocking paused for %d minutes", minutes);
}

std::optional<double> AppModel::blockingPauseRemaining(const QDateTime &asOf) const
{
    if (!m_blockingPausedUntil || !(asOf < *m_blockingPausedUntil))
        return std::nullopt;
    return secondsBetween(asOf, *m_blockingPausedUntil);
}

bool AppModel::isBlockingActive() const
{
    const std::optional<Session> &session = m_sessions->currentSession();
    if (!session || session->status != SessionStatus::running)
        return false;
    const FocusMode mode = modeFor(*session);
    if (mode.kind == ModeKind::focus && !mode.blockedSites.isEmpty())
        return true;
    if (mode.apps.isEmpty())
        return false;
    switch (mode.rule) {
    case AppRule::allowList:
        return mode.hidesAnythingOffList;
    case AppRule::blockList:
        return mode.hidesBlockedApps;
    case AppRule::off:
        return false;
    }
    return false;
}

void AppModel::skipBreak()
{
    const std::optional<Session> &session = m_sessions->currentSession();
    if (!session || session->effectiveKind() != ModeKind::rest)
        return;
    m_isSkippingBreak = true;
    m_sessions->end(true);
    // An end the engine refused reported nothing: the flag must not leak into a later cancel.
    m_isSkippingBreak = false;
}

void AppModel::cancelAutoStart()
{
    stopCountdownTask();
    setQueuedStep(std::nullopt);
    setAutoStartDeadline(std::nullopt);
}

// Overlays, countdown and wake.

OverlayRouter::State AppModel::overlayState() const
{
    OverlayRouter::State state;
    state.pendingWake = m_pendingWake;
    state.pendingEnd = m_pendingEnd;
    if (const std::optional<Session> &session = m_sessions->currentSession()) {
        state.runningKind = session->effectiveKind();
        state.runningSessionID = session->id;
    }
    state.breakOverlayEnabled = m_preferences->breakOverlayEnabled();
    return state;
}

void AppModel::syncOverlay()
{
    const std::optional<OverlayRoute> route = OverlayRouter::route(overlayState());
    m_overlay->show(route);
    if (OverlayRouter::armsCountdown(route, m_queuedStep.has_value(), m_countdownArmed))
        armCountdown();
}

void AppModel::armCountdown()
{
    if (!m_queuedStep)
        return;
    m_countdownArmed = true;
    const double delay = m_preferences->autoStartDelay();
    const double wait = std::isfinite(delay) && delay > 1 ? delay : 1.0;
    const QDateTime deadline = m_platform.clock.now().addMSecs(qint64(std::llround(wait * 1000)));
    setAutoStartDeadline(deadline);
    stopCountdownTask();
    const CancelToken token;
    m_autoStartTask = token;
    countdownTask(deadline, *m_queuedStep, token);
}

QCoro::Task<void> AppModel::countdownTask(QDateTime deadline, CycleStep step, CancelToken token)
{
    QPointer<AppModel> self(this);
    Clock &clock = m_platform.clock;
    const double seconds = secondsBetween(clock.now(), deadline);
    if (seconds > 0)
        co_await clock.sleep(seconds, token);
    if (token.isCancelled() || !self)
        co_return;
    self->startStep(step);
}

void AppModel::stopCountdownTask()
{
    if (std::optional<CancelToken> task = std::exchange(m_autoStartTask, std::nullopt))
        task->cancel();
}

void AppModel::presentEndPrompt(const Session &session, const std::optional<CycleStep> &step)
{
    stopCountdownTask();
    setAutoStartDeadline(std::nullopt);
    m_countdownArmed = false;
    setQueuedStep(step);
    setPendingEnd(SessionEndContext(session));
    syncOverlay();
}

void AppModel::userIsChoosing()
{
    if (!m_autoStartDeadline)
        return;
    stopCountdownTask();
    setAutoStartDeadline(std::nullopt);
}

void AppModel::startFromEndPrompt(const FocusMode &mode, std::optional<double> duration)
{
    cancelAutoStart();
    startSession(mode, duration);
}

void AppModel::startQueuedStepNow()
{
    if (!m_queuedStep)
        return;
    const CycleStep step = *m_queuedStep;
    stopCountdownTask();
    setQueuedStep(std::nullopt);
    startStep(step);
}

void AppModel::noteSleep()
{
    m_wakeHandled = false;
}

void AppModel::handleWake()
{
    const bool repeated = std::exchange(m_wakeHandled, true);
    if (m_pendingEnd) {
        syncOverlay();
        return;
    }
    const std::optional<Session> &session = m_sessions->currentSession();
    // A second notice of one wake-up finds the answer, if any, already given: it asks nothing more.
    if ((session && session->status == SessionStatus::running) || repeated) {
        syncOverlay();
        return;
    }
    presentWakePrompt();
}

void AppModel::presentWakePrompt()
{
    const std::optional<Session> &session = m_sessions->currentSession();
    WakeRequest request;
    if (session && session->status == SessionStatus::paused)
        request.pausedSessionID = session->id;
    setPendingWake(request);
    syncOverlay();
}

void AppModel::handleWakeChoice(const WakeChoice &choice)
{
    qCInfo(lcApp, "wake choice: %s", qUtf8Printable(choice.description()));
    setPendingWake(std::nullopt);
    switch (choice.type) {
    case WakeChoice::Case::start:
        startSession(choice.mode, choice.duration);
        break;
    case WakeChoice::Case::resume:
        m_sessions->resume();
        break;
    case WakeChoice::Case::endPaused:
        cancelAutoStart();
        m_sessions->end(true);
        break;
    case WakeChoice::Case::skip:
        m_sessions->recordSkip();
        break;
    }
    syncOverlay();
}

void AppModel::demoSessionEndOverlay()
{
    const QDateTime now = m_platform.clock.now();
    Session session;
    session.id = QUuid::createUuid();
    session.type = SessionType::work;
    session.status = SessionStatus::completed;
    session.startedAt = now.addSecs(-qint64(demoSessionSeconds));
    session.endedAt = now;
    session.plannedDuration = demoSessionSeconds;
    session.focusedDuration = demoSessionSeconds;
    session.lastSeenAt = session.startedAt;
    presentEndPrompt(session, CycleStep::shortBreak(demoBreakSeconds));
}

void AppModel::setPendingWake(const std::optional<WakeRequest> &request)
{
    if (m_pendingWake == request)
        return;
    m_pendingWake = request;
    Q_EMIT pendingWakeChanged();
}

void AppModel::setPendingEnd(const std::optional<SessionEndContext> &context)
{
    if (m_pendingEnd == context)
        return;
    m_pendingEnd = context;
    Q_EMIT pendingEndChanged();
}

void AppModel::setQueuedStep(const std::optional<CycleStep> &step)
{
    if (m_queuedStep == step)
        return;
    m_queuedStep = step;
    Q_EMIT queuedStepChanged();
}

void AppModel::setAutoStartDeadline(const std::optional<QDateTime> &deadline)
{
    if (m_autoStartDeadline == deadline)
        return;
    m_autoStartDeadline = deadline;
    Q_EMIT autoStartDeadlineChanged();
}

// The planner half.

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

void AppModel::setPendingDeepLink(const std::optional<VerdaleDeepLink::Focus> &focus)
{
    if (m_pendingDeepLink == focus)
        return;
    m_pendingDeepLink = focus;
    Q_EMIT pendingDeepLinkChanged();
}

void AppModel::setDeepLinkAccountMismatch(const std::optional<QString> &email)
{
    if (m_deepLinkAccountMismatch == email)
        return;
    m_deepLinkAccountMismatch = email;
    Q_EMIT deepLinkAccountMismatchChanged();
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

void AppModel::handle(const VerdaleDeepLink &link)
{
    if (onShowMainWindow)
        onShowMainWindow();
    const VerdaleDeepLink::Focus *focus = link.asFocus();
    if (!focus)
        return;
    if (!isSignedIn()) {
        setPendingDeepLink(*focus);
        qCInfo(lcApp, "deep link held until sign-in");
        return;
    }
    acceptFocusLink(*focus);
}

void AppModel::acceptFocusLink(const VerdaleDeepLink::Focus &focus)
{
    const std::optional<QString> uid = m_verdaleAuth->uid();
    if (focus.uid && uid && *focus.uid != *uid) {
        setDeepLinkAccountMismatch(m_verdaleAuth->email());
        qCCritical(lcApp, "deep link is for a different Verdale account");
        return;
    }
    setDeepLinkAccountMismatch(std::nullopt);
    // Any web page can open a link without an account: it never ends a session unasked.
    const std::optional<Session> &current = m_sessions->currentSession();
    if (!focus.uid && current && isActive(current->status)) {
        setDeepLinkAwaitingConfirmation(focus);
        qCInfo(lcApp, "deep link waits for the user before it replaces the running session");
        return;
    }
    startFromDeepLink(focus);
}

void AppModel::confirmDeepLink()
{
    const std::optional<VerdaleDeepLink::Focus> focus = m_deepLinkAwaitingConfirmation;
    setDeepLinkAwaitingConfirmation(std::nullopt);
    if (focus)
        startFromDeepLink(*focus);
}

void AppModel::declineDeepLink()
{
    setDeepLinkAwaitingConfirmation(std::nullopt);
}

void AppModel::dismissDeepLinkMismatch()
{
    setDeepLinkAccountMismatch(std::nullopt);
}

void AppModel::setDeepLinkAwaitingConfirmation(const std::optional<VerdaleDeepLink::Focus> &focus)
{
    if (m_deepLinkAwaitingConfirmation == focus)
        return;
    m_deepLinkAwaitingConfirmation = focus;
    Q_EMIT deepLinkAwaitingConfirmationChanged();
}

void AppModel::replayPendingDeepLink()
{
    if (!isSignedIn() || !m_pendingDeepLink)
        return;
    const VerdaleDeepLink::Focus focus = *m_pendingDeepLink;
    setPendingDeepLink(std::nullopt);
    // A held link is judged like a new one: it may have been made for another account.
    acceptFocusLink(focus);
}

QCoro::Task<void> AppModel::startFromDeepLink(VerdaleDeepLink::Focus focus)
{
    Ref self(this);
    // The week's list as it is now; whether it worked does not matter.
    co_await refreshVerdale(true);
    if (!self)
        co_return;
    for (const VerdaleTask &task : std::as_const(m_verdaleTasks)) {
        if (task.id == focus.taskID) {
            startOnVerdale(task, std::nullopt, focus.minutes);
            co_return;
        }
    }
    qCInfo(lcApp, "deep-linked task is not in this week's list; starting on its title");
    startOnDeepLinkedTitle(focus);
}

void AppModel::startOnDeepLinkedTitle(const VerdaleDeepLink::Focus &focus)
{
    VerdaleRouter::Target target;
    target.kind = LinkKind::task;
    target.taskID = focus.taskID;
    target.masterID = focus.masterID;
    target.categoryID = focus.categoryID;
    const VerdaleRouter::Route route =
        VerdaleRouter::route(target, m_preferences->verdaleRouting(), m_modes->modes(), std::nullopt);
    VerdaleRouter::Action action = VerdaleRouter::action(target, routingCurrent(), route);
    if (focus.minutes)
        action = VerdaleRouter::overriding(action, *focus.minutes);
    SessionLink link;
    link.id = QUuid::createUuid();
    link.kind = LinkKind::task;
    link.taskID = focus.taskID;
    link.masterID = focus.masterID;
    link.categoryID = focus.categoryID;
    link.title = focus.title.value_or(untitledLinkTitle);
    link.startedAt = m_platform.clock.now();
    perform(action, link);
}

VerdaleRouter::Target AppModel::routingTarget(const VerdaleTask &task) const
{
    VerdaleRouter::Target target;
    target.kind = LinkKind::task;
    target.taskID = task.id;
    target.masterID = task.masterID;
    target.categoryID = task.categoryID;
    target.estimateMinutes = task.estimateMinutes;
    const qint64 planner =
        qMax(task.spentSeconds.value_or(0), m_verdaleWeekFocus.secondsByTask.value(task.id, 0));
    target.spentSeconds =
        double(planner) + m_sessions->unsyncedFocusedDuration(task.id, m_platform.clock.now());
    return target;
}

std::optional<VerdaleRouter::Current> AppModel::routingCurrent() const
{
    const std::optional<Session> &session = m_sessions->currentSession();
    if (!session || !isActive(session->status))
        return std::nullopt;
    VerdaleRouter::Current current;
    current.kind = session->effectiveKind();
    current.modeID = session->modeID;
    if (const std::optional<SessionLink> link = session->currentLink()) {
        current.linkTaskID = link->taskID;
        current.linkHabitID = link->habitID;
    }
    return current;
}

VerdaleRouter::Route AppModel::route(const VerdaleTask &task, const std::optional<FocusMode> &mode) const
{
    return VerdaleRouter::route(routingTarget(task), m_preferences->verdaleRouting(), m_modes->modes(), mode);
}

VerdaleRouter::Action AppModel::action(const VerdaleTask &task, const std::optional<FocusMode> &mode) const
{
    return VerdaleRouter::action(routingTarget(task), routingCurrent(), route(task, mode));
}

void AppModel::perform(const VerdaleRouter::Action &action, const SessionLink &link)
{
    using Kind = VerdaleRouter::Action::Kind;
    switch (action.kind) {
    case Kind::start:
        startSession(action.route->mode, double(action.route->minutes) * 60.0, link);
        break;
    case Kind::endBreakAndStart:
        cancelAutoStart();
        m_sessions->end(true);
        startSession(action.route->mode, double(action.route->minutes) * 60.0, link);
        break;
    case Kind::switchLink:
        switchVerdaleLink(link);
        break;
    case Kind::alreadyRunning:
        break;
    }
}

void AppModel::startOnVerdale(const VerdaleTask &task, const std::optional<FocusMode> &mode,
                              std::optional<int> minutes)
{
    VerdaleRouter::Action chosen = action(task, mode);
    if (minutes)
        chosen = VerdaleRouter::overriding(chosen, *minutes);
    perform(chosen, sessionLink(task, m_platform.clock.now()));
}

void AppModel::switchVerdaleLink(const std::optional<SessionLink> &link)
{
    const std::optional<SessionLink> closed = m_sessions->switchLink(link);
    if (!closed || !isSignedIn())
        return;
    const std::optional<QString> habit = closed->kind == LinkKind::habit ? closed->habitID : std::nullopt;
    [](AppModel *hub, std::optional<QString> habitID) -> QCoro::Task<void> {
        Ref self(hub);
        if (habitID) {
            co_await hub->m_verdaleSync->markHabitDone(*habitID);
            if (!self)
                co_return;
            co_await self->refreshVerdale(true);
        }
        if (!self)
            co_return;
        co_await self->m_verdaleSync->syncPending();
    }(this, habit);
}

VerdaleRouter::Route AppModel::route(const VerdaleHabit &habit, const std::optional<FocusMode> &mode) const
{
    VerdaleRouter::Target target;
    target.kind = LinkKind::habit;
    target.habitID = habit.id;
    return VerdaleRouter::route(target, m_preferences->verdaleRouting(), m_modes->modes(), mode);
}

VerdaleRouter::Action AppModel::action(const VerdaleHabit &habit, const std::optional<FocusMode> &mode) const
{
    VerdaleRouter::Target target;
    target.kind = LinkKind::habit;
    target.habitID = habit.id;
    return VerdaleRouter::action(target, routingCurrent(), route(habit, mode));
}

void AppModel::startOnVerdale(const VerdaleHabit &habit, const std::optional<FocusMode> &mode)
{
    perform(action(habit, mode), sessionLink(habit, m_platform.clock.now()));
}

void AppModel::restartOnVerdale(const VerdaleTask &task, const std::optional<FocusMode> &mode)
{
    const VerdaleRouter::Route routed = route(task, mode);
    startSession(routed.mode, double(routed.minutes) * 60.0, sessionLink(task, m_platform.clock.now()));
}

void AppModel::alwaysUse(const std::optional<FocusMode> &mode, const VerdaleTask &task)
{
    VerdaleRouting rules = m_preferences->verdaleRouting();
    const std::optional<QUuid> id = mode ? std::optional(mode->id) : std::nullopt;
    if (task.categoryID && !task.categoryID->isEmpty())
        rules.setModeForCategory(id, *task.categoryID);
    else if (task.masterID)
        rules.setModeForTask(id, *task.masterID);
    else
        return;
    m_preferences->setVerdaleRouting(rules);
}

std::optional<FocusMode> AppModel::pinnedMode(const VerdaleTask &task) const
{
    const VerdaleRouting rules = m_preferences->verdaleRouting();
    if (task.categoryID && rules.categoryModeIDs.contains(*task.categoryID))
        return m_modes->mode(rules.categoryModeIDs.value(*task.categoryID));
    if (task.masterID && rules.taskModeIDs.contains(*task.masterID))
        return m_modes->mode(rules.taskModeIDs.value(*task.masterID));
    return std::nullopt;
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

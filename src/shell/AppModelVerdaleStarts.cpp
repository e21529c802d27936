// Starts from the planner: its tasks and habits through the routing rules, and the app's focus
// links, held until sign-in or a question is answered.
#include "AppModel.h"
#include "planner/PlannerLinks.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleSync.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"

#include <algorithm>

namespace stillwick {
namespace {

// A deep-linked task without a title.
const QString untitledLinkTitle = QStringLiteral("Verdale task");

} // namespace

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
    const std::optional<Session> &current = m_sessions->currentSession();
    const bool running = current && isActive(current->status);
    // Any web page can open a link without an account: it never ends a session unasked.
    if (!focus.uid && running) {
        askAboutDeepLink(focus, current->id);
        return;
    }
    // A link made for this account may act on the session it was opened over, and on no other.
    startFromDeepLink(focus, running ? std::optional(current->id) : std::nullopt);
}

void AppModel::askAboutDeepLink(const VerdaleDeepLink::Focus &focus, const QUuid &session)
{
    m_deepLinkAskedAbout = session;
    setDeepLinkAwaitingConfirmation(focus);
    qCInfo(lcApp, "deep link waits for the user before it replaces the running session");
}

void AppModel::confirmDeepLink()
{
    const std::optional<VerdaleDeepLink::Focus> focus = m_deepLinkAwaitingConfirmation;
    const std::optional<QUuid> agreed = m_deepLinkAskedAbout;
    setDeepLinkAwaitingConfirmation(std::nullopt);
    if (focus)
        startFromDeepLink(*focus, agreed);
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
    if (!focus)
        m_deepLinkAskedAbout.reset();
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

QCoro::Task<void> AppModel::startFromDeepLink(VerdaleDeepLink::Focus focus, std::optional<QUuid> agreed)
{
    Ref self(this);
    // The week's list as it is now; whether it worked does not matter.
    co_await refreshVerdale(true);
    if (!self)
        co_return;
    // The user or the loop may have started a session while the list loaded: the link is judged
    // against the session running now, and asks before it touches one no one agreed to.
    const std::optional<Session> &current = m_sessions->currentSession();
    if (current && isActive(current->status) && current->id != agreed &&
        action(focus).kind != VerdaleRouter::Action::Kind::alreadyRunning) {
        askAboutDeepLink(focus, current->id);
        co_return;
    }
    for (const VerdaleTask &task : std::as_const(m_verdaleTasks)) {
        if (task.id == focus.taskID) {
            perform(action(focus), sessionLink(task, m_platform.clock.now()));
            co_return;
        }
    }
    qCInfo(lcApp, "deep-linked task is not in this week's list; starting on its title");
    startOnDeepLinkedTitle(focus);
}

VerdaleRouter::Action AppModel::action(const VerdaleDeepLink::Focus &focus) const
{
    VerdaleRouter::Action chosen;
    const auto task = std::find_if(m_verdaleTasks.cbegin(), m_verdaleTasks.cend(),
                                   [&](const VerdaleTask &t) { return t.id == focus.taskID; });
    if (task != m_verdaleTasks.cend()) {
        chosen = action(*task);
    } else {
        VerdaleRouter::Target target;
        target.kind = LinkKind::task;
        target.taskID = focus.taskID;
        target.masterID = focus.masterID;
        target.categoryID = focus.categoryID;
        const VerdaleRouter::Route route =
            VerdaleRouter::route(target, m_preferences->verdaleRouting(), m_modes->modes(), std::nullopt);
        chosen = VerdaleRouter::action(target, routingCurrent(), route);
    }
    if (focus.minutes)
        chosen = VerdaleRouter::overriding(chosen, *focus.minutes);
    return chosen;
}

void AppModel::startOnDeepLinkedTitle(const VerdaleDeepLink::Focus &focus)
{
    SessionLink link;
    link.id = QUuid::createUuid();
    link.kind = LinkKind::task;
    link.taskID = focus.taskID;
    link.masterID = focus.masterID;
    link.categoryID = focus.categoryID;
    link.title = focus.title.value_or(untitledLinkTitle);
    link.startedAt = m_platform.clock.now();
    perform(action(focus), link);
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

} // namespace stillwick

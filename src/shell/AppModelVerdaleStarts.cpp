// Starts from the planner: its tasks and habits through the routing rules, and the app's links.
#include "AppModel.h"
#include "planner/PlannerLinks.h"
#include "planner/VerdaleSync.h"
#include "platform/Clock.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/FocusLinks.h"

namespace stillwick {

// The main window comes up first, if a callback for it is set; a link with no focus part ends
// there.
void AppModel::handle(const VerdaleDeepLink &link)
{
    if (onShowMainWindow)
        onShowMainWindow();
    if (const VerdaleDeepLink::Focus *focus = link.asFocus())
        m_focusLinks->open(*focus);
}

VerdaleRouter::Target AppModel::routingTarget(const VerdaleTask &task) const
{
    VerdaleRouter::Target target;
    target.kind = LinkKind::task;
    target.taskID = task.id;
    target.masterID = task.masterID;
    target.categoryID = task.categoryID;
    target.estimateMinutes = task.estimateMinutes;
    // The task's own figure and the week's figure both count planner time, so the larger is taken
    // and not the sum; unsynced time goes on top. With 1200 s on the task, 1500 s for the week and
    // 300 s unsynced, the router sees 1800.
    const qint64 planner =
        qMax(task.spentSeconds.value_or(0), m_verdaleWeekFocus.secondsByTask.value(task.id, 0));
    target.spentSeconds =
        double(planner) + m_sessions->unsyncedFocusedDuration(task.id, m_platform.clock.now());
    return target;
}

std::optional<VerdaleRouter::Current> AppModel::routingCurrent() const
{
    const std::optional<Session> &session = m_sessions->currentSession();
    // A missing or inactive session gives no Current at all, so the router decides as if nothing
    // were running.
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

// The start and endBreakAndStart kinds dereference action.route, so such an action must carry one;
// the other two kinds do not read it.
void AppModel::perform(const VerdaleRouter::Action &action, const SessionLink &link)
{
    using Kind = VerdaleRouter::Action::Kind;
    switch (action.kind) {
    case Kind::start:
        startSession(action.route->mode, double(action.route->minutes) * 60.0, link);
        break;
    case Kind::endBreakAndStart:
        // Keep this order: the automatic start is cancelled before the break ends, and the break
        // ends before the new session begins.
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
    // The override is applied after the rules have chosen, so it changes their result and not
    // their input; without minutes the route's own length stands, 25 minutes becoming 1500 s in
    // perform().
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
    // The pointer and the habit are parameters, not captures: the closure is a temporary that dies
    // with this statement, while parameters live in the coroutine frame across each wait. A habit
    // is marked done and the planner reread before the pending rows go out; a closed task link
    // goes straight to the sync.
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
    // Takes the route but not action(), so the current session is not looked at and a new one
    // starts even on the task already linked.
    const VerdaleRouter::Route routed = route(task, mode);
    startSession(routed.mode, double(routed.minutes) * 60.0, sessionLink(task, m_platform.clock.now()));
}

void AppModel::alwaysUse(const std::optional<FocusMode> &mode, const VerdaleTask &task)
{
    VerdaleRouting rules = m_preferences->verdaleRouting();
    const std::optional<QUuid> id = mode ? std::optional(mode->id) : std::nullopt;
    // A category outranks the single task, and an empty category counts as none. With neither id
    // there is nothing to tie a rule to, and the preferences stay unwritten.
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
    // Same precedence as in alwaysUse(): a category rule decides alone, and the task's rule is not
    // tried even when the mode lookup finds nothing.
    if (task.categoryID && rules.categoryModeIDs.contains(*task.categoryID))
        return m_modes->mode(rules.categoryModeIDs.value(*task.categoryID));
    if (task.masterID && rules.taskModeIDs.contains(*task.masterID))
        return m_modes->mode(rules.taskModeIDs.value(*task.masterID));
    return std::nullopt;
}

} // namespace stillwick

/*
 * Chooses a mode by trying a fixed ladder of rules, takes the length from that mode or from what
 * is left of the target's estimate, then decides how the route meets a session already running.
 * route() comes first; its result goes into action(), and that result can go through overriding()
 * to replace the length. The functions work on their arguments alone and share no state.
 */
#include "VerdaleRouter.h"

#include <algorithm>
#include <cmath>

namespace stillwick::VerdaleRouter {
namespace {

struct Resolved {
    FocusMode mode;
    Reason reason;
};

std::optional<FocusMode> modeWithID(const QList<FocusMode> &modes, const QUuid &id)
{
    for (const FocusMode &mode : modes) {
        if (mode.id == id)
            return mode;
    }
    return std::nullopt;
}

// The first rule that names an existing mode wins; a rule left pointing at a deleted mode is
// passed over, never obeyed.
Resolved resolveMode(const Target &target, const VerdaleRouting &settings, const QList<FocusMode> &modes,
                     const std::optional<FocusMode> &chosen)
{
    if (chosen)
        return {*chosen, Reason::chosen()};
    if (target.masterID && settings.taskModeIDs.contains(*target.masterID)) {
        if (auto mode = modeWithID(modes, settings.taskModeIDs.value(*target.masterID)))
            return {*mode, Reason::pinnedTask()};
    }
    // Reached also when a pin exists but its mode is gone, so a task pinned to a deleted mode
    // still gets its category's mode.
    if (target.categoryID && settings.categoryModeIDs.contains(*target.categoryID)) {
        if (auto mode = modeWithID(modes, settings.categoryModeIDs.value(*target.categoryID)))
            return {*mode, Reason::category(*target.categoryID)};
    }
    if (target.kind == LinkKind::habit && settings.habitModeID) {
        if (auto mode = modeWithID(modes, *settings.habitModeID))
            return {*mode, Reason::habit()};
    }
    if (settings.fallbackModeID) {
        if (auto mode = modeWithID(modes, *settings.fallbackModeID))
            return {*mode, Reason::fallback()};
    }
    for (const FocusMode &mode : modes) {
        if (mode.kind == ModeKind::focus)
            return {mode, Reason::fallback()};
    }
    // Reached only when no mode has the focus kind, for example when the list holds nothing but
    // rest modes.
    if (!modes.isEmpty())
        return {modes.first(), Reason::fallback()};
    // With no modes at all a route still needs one, so a 25-minute mode that blocks nothing by
    // rule is built under a new id on each call.
    FocusMode madeUp;
    madeUp.id = QUuid::createUuid();
    madeUp.name = QStringLiteral("Focus");
    madeUp.symbolName = QStringLiteral("target");
    madeUp.tint = ModeTint::accent;
    madeUp.kind = ModeKind::focus;
    madeUp.defaultMinutes = 25;
    madeUp.rule = AppRule::off;
    madeUp.hidesBlockedApps = true;
    madeUp.hidesAnythingOffList = false;
    madeUp.isBuiltIn = false;
    return {madeUp, Reason::fallback()};
}

// Takes 64 bits so that a large value is limited before it is narrowed to int.
int clampMinutes(qint64 minutes)
{
    return int(std::clamp<qint64>(minutes, 1, 240));
}

} // namespace

Route route(const Target &target, const VerdaleRouting &settings, const QList<FocusMode> &modes,
            const std::optional<FocusMode> &chosen)
{
    const Resolved resolved = resolveMode(target, settings, modes, chosen);
    Route result{resolved.mode, clampMinutes(resolved.mode.defaultMinutes), resolved.reason, false};
    if (settings.usesEstimates && target.estimateMinutes && *target.estimateMinutes >= 1) {
        // Only full minutes count as spent: with an estimate of 50 and 1,530 s spent (25.5
        // minutes), 25 are subtracted and 25 remain. Negative spent time counts as zero.
        const qint64 spentMinutes = qint64(std::floor(std::max(0.0, target.spentSeconds) / 60.0));
        const qint64 remaining = *target.estimateMinutes - spentMinutes;
        // A used-up estimate leaves the mode's default length in place.
        if (remaining > 0) {
            // Maximum after minimum: rules whose maximum is below their minimum cap at the maximum.
            qint64 minutes = std::max(remaining, settings.minimumMinutes);
            // With 10 minutes remaining and limits of 15 and 60 this gives 15; with limits of 30
            // and 20 it gives 20.
            minutes = std::min(minutes, settings.maximumMinutes);
            result.minutes = clampMinutes(minutes);
            result.isFromEstimate = true;
        }
    }
    return result;
}

bool isSameItem(const Target &target, const Current &current)
{
    // masterID is not compared, so another occurrence of the same recurring task is a different
    // item.
    const auto &mine = target.kind == LinkKind::habit ? target.habitID : target.taskID;
    const auto &theirs = target.kind == LinkKind::habit ? current.linkHabitID : current.linkTaskID;
    return mine && theirs && *mine == *theirs;
}

Action action(const Target &target, const std::optional<Current> &current, const Route &route)
{
    if (!current)
        return Action::start(route);
    // Tested before the item, so a break linked to this very target is ended too.
    if (current->kind == ModeKind::rest)
        return Action::endBreakAndStart(route);
    if (isSameItem(target, *current))
        return Action::alreadyRunning();
    return Action::switchLink(route);
}

Action overriding(const Action &action, int minutes)
{
    if (action.kind != Action::Kind::start && action.kind != Action::Kind::endBreakAndStart)
        return action;
    // The kinds that get here must carry a route, as their factory functions ensure.
    Route route = *action.route;
    route.minutes = clampMinutes(minutes);
    route.reason = Reason::chosen();
    route.isFromEstimate = false;
    return {action.kind, std::move(route)};
}

} // namespace stillwick::VerdaleRouter

/*
 * Picks the overlay and decides on the countdown purely from the arguments, keeping no state
 * between calls.
 */
#include "OverlayRouter.h"

namespace stillwick {

std::optional<OverlayRoute> OverlayRouter::route(const State &state)
{
    if (state.pendingWake)
        return OverlayRoute::wake(state.pendingWake->pausedSessionID);
    if (state.pendingEnd)
        return OverlayRoute::sessionEnded(*state.pendingEnd);
    // An empty runningKind never equals rest, so having no session falls through to none.
    if (state.runningKind == ModeKind::rest && state.breakOverlayEnabled && state.runningSessionID)
        return OverlayRoute::breakRunning(*state.runningSessionID);
    return std::nullopt;
}

bool OverlayRouter::armsCountdown(const std::optional<OverlayRoute> &route, bool stepQueued,
                                  bool countdownArmed)
{
    // An empty route yields false before its type is read.
    return stepQueued && !countdownArmed && route && route->type == OverlayRoute::Case::sessionEnded;
}

} // namespace stillwick

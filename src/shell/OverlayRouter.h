#pragma once

#include "shell/OverlayRoute.h"

#include <optional>

namespace stillwick {

// The rule that picks the one overlay to show: the wake prompt first, then an unanswered
// session-end prompt, then the break overlay while a break is the current session (running or
// paused) and the user wants it; otherwise none.
struct OverlayRouter {
    struct State {
        std::optional<WakeRequest> pendingWake;
        std::optional<SessionEndContext> pendingEnd;
        // The kind and id of the engine's current session; none when there is none.
        std::optional<ModeKind> runningKind;
        std::optional<QUuid> runningSessionID;
        bool breakOverlayEnabled = true;

        bool operator==(const State &) const = default;
    };

    static std::optional<OverlayRoute> route(const State &state);

    // Whether the auto-start countdown is armed once `route` is on screen: only for the
    // session-end prompt, with a loop step queued, and once per prompt.
    static bool armsCountdown(const std::optional<OverlayRoute> &route, bool stepQueued, bool countdownArmed);
};

} // namespace stillwick

#pragma once

#include "sessions/FocusMode.h"
#include "sessions/ModeKind.h"

#include <QString>
#include <QUuid>
#include <optional>

namespace stillwick {

struct Session;

// What the session-end prompt shows of the session that finished, fixed when the prompt comes up.
struct SessionEndContext {
    QUuid sessionID;
    std::optional<QUuid> modeID;
    // The recorded mode name, else the session type's title ("Study", "Work", "Break").
    QString modeName;
    // The recorded mode kind, else rest for a break and focus for the other types.
    ModeKind kind = ModeKind::focus;
    // The stored focused seconds as they stand.
    double focusedDuration = 0;
    int distractionCount = 0;

    SessionEndContext() = default;
    explicit SessionEndContext(const Session &session);

    bool operator==(const SessionEndContext &) const = default;
};

// A wake prompt waiting for its answer, naming the session that was paused, if any.
struct WakeRequest {
    std::optional<QUuid> pausedSessionID;

    bool operator==(const WakeRequest &) const = default;
};

// The one full-screen overlay on the screens: the wake prompt, the session-end prompt, or the
// break overlay. Routes are equal when case and payload are equal.
struct OverlayRoute {
    enum class Case { wake, sessionEnded, breakRunning };

    Case type = Case::wake;
    // wake: the session that sleep paused, if any.
    std::optional<QUuid> pausedSessionID;
    // sessionEnded: what the prompt shows.
    SessionEndContext context;
    // breakRunning: the running break.
    QUuid sessionID;

    static OverlayRoute wake(const std::optional<QUuid> &pausedSessionID)
    {
        OverlayRoute route;
        route.type = Case::wake;
        route.pausedSessionID = pausedSessionID;
        return route;
    }
    static OverlayRoute sessionEnded(const SessionEndContext &context)
    {
        OverlayRoute route;
        route.type = Case::sessionEnded;
        route.context = context;
        return route;
    }
    static OverlayRoute breakRunning(const QUuid &sessionID)
    {
        OverlayRoute route;
        route.type = Case::breakRunning;
        route.sessionID = sessionID;
        return route;
    }

    bool operator==(const OverlayRoute &) const = default;
};

// The wake prompt's answer.
struct WakeChoice {
    enum class Case { start, resume, endPaused, skip };

    Case type = Case::resume;
    // start: the mode and the length in seconds (none: the mode's default length).
    FocusMode mode;
    std::optional<double> duration;

    static WakeChoice start(const FocusMode &mode, std::optional<double> duration = std::nullopt)
    {
        return {Case::start, mode, duration};
    }
    static WakeChoice resume() { return {Case::resume, {}, std::nullopt}; }
    static WakeChoice endPaused() { return {Case::endPaused, {}, std::nullopt}; }
    static WakeChoice skip() { return {Case::skip, {}, std::nullopt}; }

    bool operator==(const WakeChoice &) const = default;

    // How the log shows it: "resume", "start(Work, 1500)", "start(Work, default)".
    QString description() const;
};

} // namespace stillwick

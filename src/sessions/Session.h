#pragma once

#include "sessions/DistractionEvent.h"
#include "sessions/ModeKind.h"
#include "sessions/PauseInterval.h"
#include "sessions/SessionLink.h"
#include "sessions/SessionStatus.h"
#include "sessions/SessionType.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace stillwick {

// Seconds from `from` to `to` (negative when `to` is earlier).
inline double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) / 1000.0;
}

// One focus session or break, as the engine keeps it and the history file stores it. Every
// operation takes the instant to use; nothing here reads the clock.
struct Session {
    QUuid id;
    SessionType type = SessionType::work;
    std::optional<QUuid> modeID;
    std::optional<QString> modeName;
    std::optional<ModeKind> modeKind;
    SessionStatus status = SessionStatus::running;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    double plannedDuration = 0;
    // Snapshot of the focused time, brought up to date by refreshDerived().
    double focusedDuration = 0;
    QList<PauseInterval> pauseIntervals;
    QList<DistractionEvent> distractions;
    bool wasInterrupted = false;
    // The last moment the live session was brought up to date; crash recovery resumes from it.
    QDateTime lastSeenAt;
    QList<SessionLink> links;
    // When the planner accepted the whole session (sessions without links only).
    std::optional<QDateTime> verdaleSyncedAt;
    // When and why the planner refused the whole session's row for good (sessions without links).
    std::optional<QDateTime> verdaleRejectedAt;
    std::optional<QString> verdaleRejectionMessage;
    // The planner account signed in when the session started (see SessionLink::uid).
    std::optional<QString> verdaleUID;

    bool operator==(const Session &) const = default;

    // The name shown and sent for the session: its mode's name, else its type's title.
    QString shownName() const { return modeName.value_or(title(type)); }

    // The kind the session counts as: its mode's kind, or rest for a "break" without one.
    ModeKind effectiveKind() const;

    // The open link (the last one without an end), if any.
    std::optional<SessionLink> currentLink() const;

    double pausedDuration(const QDateTime &asOf) const;
    double liveFocusedDuration(const QDateTime &asOf) const;
    // Focused time attributed to one link: its overlap with the session less the pauses in it.
    double focusedDurationOf(const SessionLink &link, const QDateTime &asOf) const;

    void openPause(const QDateTime &at);
    void closePause(const QDateTime &at);
    void closeCurrentLink(const QDateTime &at);
    // Ends the current link, drops ended unsynced links that hold no focused time, and opens
    // `newLink` (starting at `at`) when given.
    void switchLink(const std::optional<SessionLink> &newLink, const QDateTime &at);
    void refreshDerived(const QDateTime &asOf);
    // As the next start brings it back after the app stopped: a running session paused from
    // its last saved moment, so the time after it counts as paused; any other unchanged.
    Session recovered() const;
};

} // namespace stillwick

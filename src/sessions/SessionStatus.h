#pragma once

#include <QString>
#include <array>
#include <optional>

namespace stillwick {

// Lifecycle state of a session. The engine never gives a session `idle`; it exists for the
// transition table.
enum class SessionStatus { idle, running, paused, completed, cancelled };

inline constexpr std::array<SessionStatus, 5> allSessionStatuses = {
    SessionStatus::idle, SessionStatus::running, SessionStatus::paused, SessionStatus::completed,
    SessionStatus::cancelled};

inline QString toString(SessionStatus status)
{
    switch (status) {
    case SessionStatus::idle:
        return QStringLiteral("idle");
    case SessionStatus::running:
        return QStringLiteral("running");
    case SessionStatus::paused:
        return QStringLiteral("paused");
    case SessionStatus::completed:
        return QStringLiteral("completed");
    case SessionStatus::cancelled:
        return QStringLiteral("cancelled");
    }
    return QStringLiteral("idle");
}

inline std::optional<SessionStatus> sessionStatusFromString(const QString &raw)
{
    for (SessionStatus status : allSessionStatuses) {
        if (toString(status) == raw)
            return status;
    }
    return std::nullopt;
}

// Running or paused.
inline bool isActive(SessionStatus status)
{
    return status == SessionStatus::running || status == SessionStatus::paused;
}

// The only legal moves; a move to the same state is refused too.
inline bool canTransition(SessionStatus from, SessionStatus to)
{
    switch (from) {
    case SessionStatus::idle:
        return to == SessionStatus::running;
    case SessionStatus::running:
        return to == SessionStatus::paused || to == SessionStatus::completed ||
               to == SessionStatus::cancelled;
    case SessionStatus::paused:
        return to == SessionStatus::running || to == SessionStatus::completed ||
               to == SessionStatus::cancelled;
    case SessionStatus::completed:
    case SessionStatus::cancelled:
        return false;
    }
    return false;
}

} // namespace stillwick

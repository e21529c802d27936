#pragma once

#include "sessions/EnumText.h"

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

// The stored texts.
inline constexpr EnumText<SessionStatus> sessionStatusTexts[] = {{SessionStatus::idle, "idle"},
                                                                 {SessionStatus::running, "running"},
                                                                 {SessionStatus::paused, "paused"},
                                                                 {SessionStatus::completed, "completed"},
                                                                 {SessionStatus::cancelled, "cancelled"}};

inline QString toString(SessionStatus status)
{
    return enumText(sessionStatusTexts, status);
}

inline std::optional<SessionStatus> sessionStatusFromString(const QString &raw)
{
    return enumFromText(sessionStatusTexts, QStringView(raw));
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

/*
 * Chooses the next step from the finished session's kind and the count, on clamped settings, so
 * the modulo below never divides by zero.
 */
#include "CyclePlanner.h"

namespace stillwick {

std::optional<CycleStep> CyclePlanner::next(ModeKind after, qint64 completedFocusCount) const
{
    const CycleSettings s = m_settings.sanitized();
    if (!s.isEnabled)
        return std::nullopt;
    if (after == ModeKind::rest)
        return CycleStep::focus(double(s.focusMinutes) * 60);
    // With a round of 4, counts 4 and 8 earn the long break; 0 is excluded because 0 % 4 is also
    // 0.
    if (completedFocusCount >= 1 && completedFocusCount % s.focusSessionsBeforeLongBreak == 0)
        return CycleStep::longBreak(double(s.longBreakMinutes) * 60);
    return CycleStep::shortBreak(double(s.shortBreakMinutes) * 60);
}

} // namespace stillwick

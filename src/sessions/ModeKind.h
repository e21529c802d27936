#pragma once

#include "sessions/EnumText.h"

#include <QString>
#include <optional>

namespace stillwick {

// Whether a mode (and the sessions it runs) is for focusing or for resting.
enum class ModeKind { focus, rest };

// The stored texts.
inline constexpr EnumText<ModeKind> modeKindTexts[] = {{ModeKind::focus, "focus"}, {ModeKind::rest, "rest"}};

inline QString toString(ModeKind kind)
{
    return enumText(modeKindTexts, kind);
}

inline std::optional<ModeKind> modeKindFromString(const QString &raw)
{
    return enumFromText(modeKindTexts, QStringView(raw));
}

} // namespace stillwick

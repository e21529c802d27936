#pragma once

#include <QString>
#include <optional>

namespace stillwick {

// Whether a mode (and the sessions it runs) is for focusing or for resting.
enum class ModeKind { focus, rest };

inline QString toString(ModeKind kind)
{
    return kind == ModeKind::rest ? QStringLiteral("rest") : QStringLiteral("focus");
}

inline std::optional<ModeKind> modeKindFromString(const QString &raw)
{
    if (raw == QLatin1String("focus"))
        return ModeKind::focus;
    if (raw == QLatin1String("rest"))
        return ModeKind::rest;
    return std::nullopt;
}

} // namespace stillwick

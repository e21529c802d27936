#pragma once

#include "sessions/EnumText.h"

#include <QString>
#include <optional>

namespace stillwick {

// The stored kind of a session. "study" only occurs in older history files.
enum class SessionType { study, work, breakTime };

// The stored texts ("break" for `breakTime`).
inline constexpr EnumText<SessionType> sessionTypeTexts[] = {
    {SessionType::study, "study"}, {SessionType::work, "work"}, {SessionType::breakTime, "break"}};

inline QString toString(SessionType type)
{
    return enumText(sessionTypeTexts, type);
}

// The name a session of this type goes by when it has no mode name.
inline QString title(SessionType type)
{
    switch (type) {
    case SessionType::study:
        return QStringLiteral("Study");
    case SessionType::work:
        return QStringLiteral("Work");
    case SessionType::breakTime:
        return QStringLiteral("Break");
    }
    return QStringLiteral("Work");
}

inline std::optional<SessionType> sessionTypeFromString(const QString &raw)
{
    return enumFromText(sessionTypeTexts, QStringView(raw));
}

} // namespace stillwick

#pragma once

#include <QString>
#include <optional>

namespace stillwick {

// The stored kind of a session. "study" only occurs in older history files.
enum class SessionType { study, work, breakTime };

inline QString toString(SessionType type)
{
    switch (type) {
    case SessionType::study:
        return QStringLiteral("study");
    case SessionType::work:
        return QStringLiteral("work");
    case SessionType::breakTime:
        return QStringLiteral("break");
    }
    return QStringLiteral("work");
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
    if (raw == QLatin1String("study"))
        return SessionType::study;
    if (raw == QLatin1String("work"))
        return SessionType::work;
    if (raw == QLatin1String("break"))
        return SessionType::breakTime;
    return std::nullopt;
}

} // namespace stillwick

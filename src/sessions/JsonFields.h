#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cmath>
#include <optional>

namespace stillwick {

// Stored records treat an absent member and a null one alike: both take the default.
inline bool isPresent(const QJsonObject &object, const QString &key)
{
    const QJsonValue v = object.value(key);
    return !v.isUndefined() && !v.isNull();
}

// A JSON number with an integral value that fits 64 bits; anything else is not an integer.
inline std::optional<qint64> jsonInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || std::abs(d) >= 9.2e18)
        return std::nullopt;
    return qint64(d);
}

} // namespace stillwick

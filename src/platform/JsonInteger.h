#pragma once

#include <QJsonValue>
#include <cmath>
#include <optional>

namespace stillwick {

// A JSON number with an integral value that fits 64 bits; anything else is not an integer.
// The range is checked before the conversion: converting a double out of range (1e300) is
// undefined behaviour.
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

/*
 * Lists the tints and converts them to and from their texts. Reading a text searches
 * allModeTints() through toString(), so both directions share one set of texts; a new tint
 * therefore needs an entry in the enum, the list and the switch, or its text cannot be read back.
 */
#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace stillwick {

// A mode's colour; `accent` follows the desktop's accent colour. The order is the picker's order.
enum class ModeTint { accent, blue, green, orange, purple, pink, teal, red };

inline const QList<ModeTint> &allModeTints()
{
    static const QList<ModeTint> all{ModeTint::accent, ModeTint::blue, ModeTint::green, ModeTint::orange,
                                     ModeTint::purple, ModeTint::pink, ModeTint::teal,  ModeTint::red};
    return all;
}

inline QString toString(ModeTint tint)
{
    switch (tint) {
    case ModeTint::accent:
        return QStringLiteral("accent");
    case ModeTint::blue:
        return QStringLiteral("blue");
    case ModeTint::green:
        return QStringLiteral("green");
    case ModeTint::orange:
        return QStringLiteral("orange");
    case ModeTint::purple:
        return QStringLiteral("purple");
    case ModeTint::pink:
        return QStringLiteral("pink");
    case ModeTint::teal:
        return QStringLiteral("teal");
    case ModeTint::red:
        return QStringLiteral("red");
    }
    // Reached only by a value outside the enum, such as one cast from a number.
    return QStringLiteral("accent");
}

// The match is exact and case-sensitive: "Blue" gives nothing.
inline std::optional<ModeTint> modeTintFromString(const QString &raw)
{
    for (ModeTint tint : allModeTints()) {
        if (raw == toString(tint))
            return tint;
    }
    return std::nullopt;
}

} // namespace stillwick

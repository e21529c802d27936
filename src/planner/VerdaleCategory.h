#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace stillwick {

// A planner category: the seven built-in ones, the account's own, or one named from its id.
struct VerdaleCategory {
    // An sRGB colour with components from 0 to 1.
    struct Color {
        double red = 0;
        double green = 0;
        double blue = 0;
        double alpha = 1;
        bool operator==(const Color &) const = default;
    };

    QString id;
    QString name;
    std::optional<QString> colorHex;

    bool operator==(const VerdaleCategory &) const = default;

    static const QList<VerdaleCategory> &defaults();
    static constexpr const char *fallbackColorHex = "#64748b";

    // "deep_work_block" -> "Deep Work Block"; an id with no word in it comes back unchanged.
    static QString humanize(const QString &id);
    // Built-in categories first, then the account's; any other non-blank id gets a fallback.
    static std::optional<VerdaleCategory> resolve(const std::optional<QString> &id,
                                                  const QList<VerdaleCategory> &custom);
    // The built-in seven, then the account's own, then a fallback per other id seen, no repeats.
    static QList<VerdaleCategory> catalogue(const QList<VerdaleCategory> &custom,
                                            const QList<std::optional<QString>> &seenIDs);
    // "#rgb", "#rrggbb" or "#rrggbbaa", with or without "#", any case, surrounding blanks allowed.
    static std::optional<Color> color(const std::optional<QString> &hex);
};

} // namespace stillwick

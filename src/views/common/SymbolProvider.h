#pragma once

#include "Theme.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <variant>

namespace stillwick {

// The symbol names the views use, as icons: our own drawings for the names no icon theme has, the
// Adwaita symbolic icons for the rest, and "image-missing" for names it does not know. Symbolic
// icons come in one dark grey, so every icon is tinted: with a fixed colour, or with a role that
// follows the application palette.
class SymbolProvider {
public:
    // Where a symbol came from, for tests and diagnostics.
    enum class Source { ours, theme, themeFile, missing };

    // Points the icon lookup at the system's themes with Adwaita as the fallback. Call it once,
    // before the first icon is looked up: a lookup made earlier caches its miss.
    static void setUpIconTheme();

    // The freedesktop name that stands for a symbol (with "-symbolic"), empty for the names we
    // draw ourselves and for unknown names.
    static QString themeName(const QString &symbol);
    // Whether we draw the symbol ourselves (":/symbols/<name>.svg").
    static bool isOurs(const QString &symbol);
    // The names we draw.
    static QStringList ourSymbols();
    // Every symbol name the table knows, ours included.
    static QStringList knownSymbols();

    // The untinted icon, through the fallback chain, and where it came from.
    static QIcon source(const QString &symbol, Source *from = nullptr);
    // The symbol in one colour (Normal and Active; Disabled at the tertiary opacity).
    static QIcon icon(const QString &symbol, const QColor &color);
    // The symbol in a role's colour of the current application palette.
    static QIcon icon(const QString &symbol, ColorRole role);
    // A tinted pixmap of `pixels` logical pixels square at the device pixel ratio.
    static QPixmap pixmap(const QString &symbol, int pixels, const QColor &color, qreal devicePixelRatio);

    static void clearCache();
};

} // namespace stillwick

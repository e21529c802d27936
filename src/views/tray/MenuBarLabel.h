#pragma once

#include "MenuBarIcon.h"
#include "sessions/Session.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <optional>

namespace stillwick {

// What the tray item shows: the mark, a pause glyph while the session is paused, and the time
// left of the current session.
struct MenuBarLabelState {
    bool showsPauseGlyph = false;
    std::optional<QString> countdown;
    // Trays show icons, not text, so the countdown is the tooltip as well.
    QString toolTip;

    bool operator==(const MenuBarLabelState &) const = default;
};

// What the label is drawn in: its glyphs' colour, and an edge around them where the panel's
// colour is not known, so that light glyphs also read on a light panel.
struct MenuBarInk {
    MenuBarInk(const QColor &glyphColor, std::optional<QColor> edgeColor = std::nullopt)
        : glyph(glyphColor), edge(edgeColor)
    {
    }
    QColor glyph;
    std::optional<QColor> edge;
    bool operator==(const MenuBarInk &) const = default;
};

// The tray label: derived from the current session and the session clock, and drawn into the
// tray icon at whatever size the tray asks for, in the panel's text colour.
//
// A size wide enough for the row (mark, glyph, countdown, 4 apart) gets the row. Trays ask for
// squares (Qt letterboxes anything else), so a square gets the countdown under a smaller mark.
class MenuBarLabel {
public:
    static constexpr qreal spacing = 4;

    static MenuBarLabelState state(const std::optional<Session> &session, const QDateTime &now);

    // Where each part goes in a box of `size` logical pixels.
    struct Layout {
        bool stacked = false;
        QRectF mark;
        std::optional<QRectF> pauseGlyph;
        std::optional<QRectF> countdown; // the text's own box
        qreal countdownPixels = 0;       // the digits' font size
    };
    static Layout layout(const MenuBarLabelState &state, const QSizeF &size);
    // The width of the row at a height.
    static qreal rowWidth(const MenuBarLabelState &state, qreal height);

    // The font of the countdown at a pixel size: digits of one advance, bold for small sizes.
    static QFont countdownFont(qreal pixels);

    // The label drawn in `color` into `size` logical pixels at the device pixel ratio. Without
    // artwork the mark is the "timer" symbol.
    static QPixmap render(const MenuBarLabelState &state, const QSize &size, qreal devicePixelRatio,
                          const MenuBarInk &ink,
                          const std::optional<MenuBarImage> &mark = MenuBarIcon::image());
    // An icon that draws the label at every size asked of it.
    static QIcon icon(const MenuBarLabelState &state, const MenuBarInk &ink,
                      const std::optional<MenuBarImage> &mark = MenuBarIcon::image());
};

} // namespace stillwick

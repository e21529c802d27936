#pragma once

#include "MenuBarIcon.h"
#include "sessions/Session.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QIcon>
#include <QList>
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
    // The time left as a square item shows it, large enough to read at a glance (see glance()).
    std::optional<QString> glance;
    // Most trays show icons, not text: the time left, to the minute as the glance ("24m left",
    // "59s left"), is the tooltip.
    QString toolTip;
    // Beside the icon, on trays that show text: the countdown, empty without a session; and the
    // widest text of its kind, so that the tray keeps room for it from tick to tick.
    QString label;
    QString labelGuide;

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
// squares of 16 to 24 pixels (Qt letterboxes anything else), where a whole countdown would be a
// few pixels tall: a square running a session shows the glance alone, as large as it fits, under
// the pause glyph while paused; an idle one shows the mark.
class MenuBarLabel {
public:
    static constexpr qreal spacing = 4;

    static MenuBarLabelState state(const std::optional<Session> &session, const QDateTime &now);
    // The time left in two or three characters, counting what has begun as a kitchen timer
    // does: the minutes ("25" from 25:00 down to 24:01, "1" for the last but one), the seconds
    // in the last minute ("59s"), and the hours beyond 99 minutes ("2h").
    static QString glance(double seconds);

    // What a box of `size` logical pixels shows of a state: the parts drawn and the one text.
    // Drawing reads a state only through this, so two states with the same face at a size draw
    // the same pixels there: the tray is given a new picture only when a face changes.
    struct Face {
        bool mark = false;
        bool pauseGlyph = false;
        bool glance = false; // the glance in place of the row
        std::optional<QString> text;
        bool operator==(const Face &) const = default;
    };
    static Face face(const MenuBarLabelState &state, const QSizeF &size);
    // The sizes the label's icon offers a tray.
    static QList<QSize> iconSizes();

    // Where each part goes in a box of `size` logical pixels.
    struct Layout {
        // The glance in place of the row.
        bool glance = false;
        std::optional<QRectF> mark;
        std::optional<QRectF> pauseGlyph;
        // The text's box: the countdown's line in the row, the glance's own ink in a square.
        std::optional<QRectF> text;
        QPointF baseline;     // where the text is drawn from
        qreal textPixels = 0; // its font size
        // The seconds' unit ("s" of "59s"), the end of the glance, drawn smaller after the number.
        QString unit;
        QPointF unitBaseline;
        qreal unitPixels = 0;
    };
    static Layout layout(const MenuBarLabelState &state, const QSizeF &size);
    static Layout layout(const Face &face, const QSizeF &size);
    // The width of the row at a height.
    static qreal rowWidth(const MenuBarLabelState &state, qreal height);

    // The font of the countdown at a pixel size: digits of one advance, bold for small sizes.
    static QFont countdownFont(qreal pixels);
    // The glance's: the same digits, bold (the seconds' unit at a smaller size).
    static QFont glanceFont(qreal pixels);
    // The seconds' number in the last minute: the glance's digits, narrower.
    static QFont secondsFont(qreal pixels);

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

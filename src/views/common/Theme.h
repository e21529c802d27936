#pragma once

#include "sessions/ModeTint.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QAbstractButton;
class QWidget;

namespace stillwick {

// What a view asks to be coloured with. Views and their states name roles; only the theme (and
// the symbol provider) turn them into colours.
enum class ColorRole {
    // The text colour of the surface at the hierarchy's opacities.
    primary,
    secondary,
    tertiary,
    quaternary,
    separator,
    // The desktop's accent (the palette's highlight) and the seven mode colours.
    accent,
    blue,
    green,
    orange,
    purple,
    pink,
    teal,
    red,
    // Meanings: warnings, refusals, hints and denied; authorized, passed and completed; failed.
    warning,
    success,
    failure,
};

// Text styles; each is the application font scaled by a factor, with its own weight.
enum class FontRole {
    body,
    callout,
    caption,
    caption2,
    headline,
    title3,
    title2,
    largeSymbol, // symbols beside headers and in cards: the size is the icon size in pixels
    tileValue,
    wakeSymbol,
    promptTitle,
    sessionBarName,
};

// Translucent fills for the layers a surface is made of (a thick sheet, a card, a banner, a bar);
// never a fake blur.
enum class Material { ultraThick, regularCard, regularBanner, bar };

enum class ButtonStyle { bordered, prominent, borderless, plain, link };
enum class ControlSize { small, regular, large };

// Colours, fonts and control shapes of every view, derived from the palette and the
// application font so that the desktop's light or dark look carries through.
class Theme {
public:
    // The family of every text made of digits that changes while one looks at it: its digits
    // all have one advance, so a countdown does not jitter.
    static QString digitsFamily() { return QStringLiteral("Liberation Sans"); }

    static bool isDark(const QPalette &palette);

    static ColorRole role(ModeTint tint);
    // A colour for text, symbols and strokes on the palette's window.
    static QColor color(ColorRole role, const QPalette &palette);
    // A colour to fill a surface behind its label (prominent buttons, swatches). Hierarchy
    // roles give the text colour at their opacity.
    static QColor fill(ColorRole role, const QPalette &palette);
    // The label's colour on a fill (prominent buttons): white while it keeps 4.5:1 on the fill,
    // black on a fill too light for that (a yellow or pale desktop accent).
    static QColor labelOn(const QColor &fill);
    // The label's colour on a prominent button of the tint: labelOn() of its fill, or of the
    // faded fill over the window while the button is disabled.
    static QColor prominentLabel(ColorRole tint, const QPalette &palette, bool enabled = true);
    // The contrast ratio of two opaque colours, from 1 to 21.
    static qreal contrast(const QColor &a, const QColor &b);
    // The hierarchy's opacity of a role (1 for the colour roles).
    static qreal opacity(ColorRole role);
    static QColor material(Material material, const QPalette &palette);

    // The application font scaled for the role; digits roles get the digits family.
    static QFont font(FontRole role, bool monospacedDigits = false);
    static QFont font(FontRole role, const QFont &body, bool monospacedDigits = false);
    static qreal factor(FontRole role);
    // The pixel size a symbol takes when it stands in for text of the role.
    static int symbolPixels(FontRole role);
    static int symbolPixels(FontRole role, const QFont &body);
    // The ring's countdown: 0.24 of the diameter, in pixels, semibold digits, each of one advance
    // whatever its neighbour.
    static QFont ringCountdownFont(qreal diameter);

    // The app-wide style sheet: the shapes of the button styles and control sizes.
    static QString styleSheet();
    // Gives a button its style, size and tint. The colours are a fragment of the button's own
    // style sheet, taken from the application palette and re-applied when it changes.
    static void styleButton(QAbstractButton *button, ButtonStyle style, ControlSize size, ColorRole tint);
    // Gives a label (or any widget drawing text in WindowText) the role's colour, kept in step
    // with the application palette.
    static void setTextRole(QWidget *widget, ColorRole role);
    // The colour fragment styleButton() sets, for a palette.
    static QString buttonColors(ButtonStyle style, ColorRole tint, const QPalette &palette);

    // The colour of a field's placeholder text in a colour group of the palette: the field's own
    // text at the secondary opacity, so that it reads on the field in a dark look as in a light
    // one. A desktop's palette may leave it Qt's default, black at half, which vanishes on a dark
    // field.
    static QColor placeholder(const QPalette &palette, QPalette::ColorGroup group = QPalette::Active);

    // The fixed palettes of captures and tests: light and dark, after the desktop's defaults.
    static QPalette fixedPalette(bool dark);

    // Sets up the application's look: the style sheet, the icon lookup and the placeholders'
    // colour, which follows the palette from then on. Call once, after the application object
    // exists and before the first window.
    static void install();
    // The look of captures and tests, the same on every machine: Fusion, DejaVu Sans at 13 px,
    // the fixed palette, then install().
    static void installFixed(bool dark);
};

} // namespace stillwick

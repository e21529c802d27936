#include "Theme.h"

#include "FocusRing.h"
#include "SymbolProvider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace stillwick {
namespace {

const char *const tintProperty = "stillwickTint";
const char *const styleProperty = "stillwickButtonStyle";
const char *const textRoleProperty = "stillwickTextRole";
// A disabled prominent button's fill, over the window.
constexpr qreal disabledFillOpacity = 0.45;

struct TintColors {
    QColor fill;   // behind white text; the foreground on a light window
    QColor onDark; // the foreground on a dark window
};

TintColors tintColors(ColorRole role)
{
    switch (role) {
    case ColorRole::blue:
        return {QColor(0x1c, 0x6e, 0xd1), QColor(0x5d, 0x9d, 0xe9)};
    case ColorRole::green:
    case ColorRole::success:
        return {QColor(0x32, 0x7f, 0x3f), QColor(0x44, 0xae, 0x57)};
    case ColorRole::orange:
    case ColorRole::warning:
        return {QColor(0xc0, 0x4a, 0x00), QColor(0xf5, 0x82, 0x2a)};
    case ColorRole::purple:
        return {QColor(0x9f, 0x4b, 0xbb), QColor(0xbd, 0x84, 0xd1)};
    case ColorRole::pink:
        return {QColor(0xc6, 0x35, 0x7b), QColor(0xdc, 0x7a, 0xa9)};
    case ColorRole::teal:
        return {QColor(0x1c, 0x79, 0x8a), QColor(0x26, 0xa7, 0xbf)};
    case ColorRole::red:
    case ColorRole::failure:
        return {QColor(0xdb, 0x1a, 0x30), QColor(0xf2, 0x72, 0x7a)};
    default:
        return {};
    }
}

bool isHierarchy(ColorRole role)
{
    switch (role) {
    case ColorRole::primary:
    case ColorRole::secondary:
    case ColorRole::tertiary:
    case ColorRole::quaternary:
    case ColorRole::separator:
        return true;
    default:
        return false;
    }
}

QColor withAlpha(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

void applyTextRole(QWidget *widget, ColorRole role, const QPalette &palette)
{
    QPalette own = widget->palette();
    const QColor color = Theme::color(role, palette);
    own.setColor(QPalette::WindowText, color);
    own.setColor(QPalette::Text, color);
    // Under the app's style sheet the style keeps the palette a widget had when it was first
    // polished and puts it back each time the widget is polished again (moved to another window,
    // restyled): the palette set here must be the one it keeps.
    const bool polished = widget->testAttribute(Qt::WA_WState_Polished);
    if (polished)
        widget->style()->unpolish(widget);
    widget->setPalette(own);
    if (polished)
        widget->style()->polish(widget);
}

// Gives the application palette's placeholders the theme's colour; true when that changed it.
// Only that role is set, so the rest keeps following the desktop.
bool followPlaceholders()
{
    QPalette palette = QGuiApplication::palette();
    bool changed = false;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor wanted = Theme::placeholder(palette, group);
        if (palette.color(group, QPalette::PlaceholderText) != wanted) {
            palette.setColor(group, QPalette::PlaceholderText, wanted);
            changed = true;
        }
    }
    if (changed)
        QApplication::setPalette(palette);
    return changed;
}

// Re-applies the buttons' colour fragments when the application palette changes (the desktop
// switched between light and dark), and drops the symbol pixmaps drawn in the old colours.
class PaletteFollower : public QObject {
public:
    using QObject::QObject;

    static void ensureInstalled()
    {
        static QPointer<PaletteFollower> follower;
        if (!follower && qApp) {
            follower = new PaletteFollower(qApp);
            qApp->installEventFilter(follower);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
            // The palette with the placeholders set comes back here, and the widgets follow it then.
            if (followPlaceholders())
                return QObject::eventFilter(watched, event);
            SymbolProvider::clearCache();
            const QPalette palette = QGuiApplication::palette();
            for (QWidget *widget : QApplication::allWidgets()) {
                if (const QVariant role = widget->property(textRoleProperty); role.isValid())
                    applyTextRole(widget, ColorRole(role.toInt()), palette);
                const QVariant tint = widget->property(tintProperty);
                if (!tint.isValid())
                    continue;
                const auto style = ButtonStyle(widget->property(styleProperty).toInt());
                widget->setStyleSheet(Theme::buttonColors(style, ColorRole(tint.toInt()), palette));
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Fusion outlines check boxes and radio buttons in a shade of the window colour, darker still,
// which all but vanishes on a dark window; and its radio dot is a translucent grey. This strokes
// the outline, and the dot, in the text's hierarchy colours over Fusion's, in both looks.
class IndicatorStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // Focus is the focus ring's, or a list row's own mark below: the style's faint line
        // inside a control would come on top of it.
        if (element == PE_FrameFocusRect)
            return;
        // Fusion draws arrows faded, which on a tinted split button (the same colour, lighter)
        // all but hides its menu's arrow: that one is drawn in the button's full text colour.
        if (const auto *button = qobject_cast<const QToolButton *>(widget);
            element == PE_IndicatorArrowDown && button && button->property(tintProperty).isValid() &&
            button->popupMode() == QToolButton::MenuButtonPopup) {
            drawDownArrow(option, painter);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton)
            return;
        // Keyboard focus keeps Fusion's accent outline.
        if (option->state.testFlag(State_HasFocus) && option->state.testFlag(State_KeyboardFocusChange))
            return;
        const bool enabled = option->state.testFlag(State_Enabled);
        const QColor outline =
            Theme::color(enabled ? ColorRole::tertiary : ColorRole::quaternary, option->palette);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(outline, 1));
        const QRect rect = option->rect;
        if (element == PE_IndicatorCheckBox) {
            painter->drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
        } else {
            // Fusion's circle: centred one pixel in, its radius half the (odd) width less one.
            const QPointF centre = QPointF(rect.center()) + QPointF(1, 1);
            const qreal radius = (rect.width() + (rect.width() + 1) % 2) / 2.0 - 1;
            painter->drawEllipse(centre, radius, radius);
            if (option->state.testFlag(State_On)) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(
                    Theme::color(enabled ? ColorRole::primary : ColorRole::tertiary, option->palette));
                const qreal dot = radius / 2.32;
                painter->drawEllipse(centre, dot, dot);
            }
        }
        painter->restore();
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *spinBox = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
        if (control != CC_SpinBox || !spinBox) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        QStyleOptionSpinBox shared(*spinBox);
        shared.palette = sharedPalette(spinBox->palette);
        QProxyStyle::drawComplexControl(control, &shared, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option);
        if (element != CE_ItemViewItem || !item || !item->state.testFlag(State_HasFocus)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // A list's current row gets the focus ring's row mark in place of the style's line.
        QStyleOptionViewItem plain(*item);
        plain.state &= ~State_HasFocus;
        QProxyStyle::drawControl(element, &plain, painter, widget);
        FocusRing::paintRow(painter, item->rect, item->palette, item->state.testFlag(State_Selected));
    }

private:
    // Fusion keeps what it draws of a spin box in the pixmap cache under the palette's cache key,
    // and every widget's palette has a key of its own: each prompt's minutes stepper added its
    // pictures anew, until the cache was full and pushed out the rest. One palette for each set of
    // colours, of the few the app shows, lets the steppers share them.
    static QPalette sharedPalette(const QPalette &palette)
    {
        static QList<QPalette> palettes;
        auto known = std::find(palettes.cbegin(), palettes.cend(), palette);
        if (known == palettes.cend()) {
            if (palettes.size() >= maximumSharedPalettes)
                palettes.removeFirst();
            palettes.append(palette);
            known = std::prev(palettes.cend());
        }
        // The colour group in use is the option's own, and no part of the key.
        QPalette shared = *known;
        shared.setCurrentColorGroup(palette.currentColorGroup());
        return shared;
    }

    static constexpr qsizetype maximumSharedPalettes = 16;

    static void drawDownArrow(const QStyleOption *option, QPainter *painter)
    {
        const QRectF rect = option->rect;
        const qreal half = qMin(rect.width(), rect.height() * 2) / 4.0;
        if (half <= 0)
            return;
        const QPointF centre = rect.center();
        const QPointF points[] = {centre + QPointF(-half, -half / 2), centre + QPointF(half, -half / 2),
                                  centre + QPointF(0, half / 2)};
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(option->palette.color(QPalette::ButtonText));
        painter->drawPolygon(points, 3);
        painter->restore();
    }
};

QString styleName(ButtonStyle style)
{
    switch (style) {
    case ButtonStyle::bordered:
        return QStringLiteral("bordered");
    case ButtonStyle::prominent:
        return QStringLiteral("prominent");
    case ButtonStyle::borderless:
        return QStringLiteral("borderless");
    case ButtonStyle::plain:
        return QStringLiteral("plain");
    case ButtonStyle::link:
        return QStringLiteral("link");
    }
    return QStringLiteral("bordered");
}

QString sizeName(ControlSize size)
{
    switch (size) {
    case ControlSize::small:
        return QStringLiteral("small");
    case ControlSize::regular:
        return QStringLiteral("regular");
    case ControlSize::large:
        return QStringLiteral("large");
    }
    return QStringLiteral("regular");
}

} // namespace

bool Theme::isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

ColorRole Theme::role(ModeTint tint)
{
    switch (tint) {
    case ModeTint::accent:
        return ColorRole::accent;
    case ModeTint::blue:
        return ColorRole::blue;
    case ModeTint::green:
        return ColorRole::green;
    case ModeTint::orange:
        return ColorRole::orange;
    case ModeTint::purple:
        return ColorRole::purple;
    case ModeTint::pink:
        return ColorRole::pink;
    case ModeTint::teal:
        return ColorRole::teal;
    case ModeTint::red:
        return ColorRole::red;
    }
    return ColorRole::accent;
}

qreal Theme::opacity(ColorRole role)
{
    switch (role) {
    case ColorRole::secondary:
        return 0.65;
    case ColorRole::tertiary:
        return 0.45;
    case ColorRole::quaternary:
        return 0.16;
    case ColorRole::separator:
        return 0.12;
    default:
        return 1.0;
    }
}

QColor Theme::color(ColorRole role, const QPalette &palette)
{
    if (isHierarchy(role))
        return withAlpha(palette.color(QPalette::WindowText), opacity(role));
    if (role == ColorRole::accent)
        return palette.color(QPalette::Highlight);
    const TintColors colors = tintColors(role);
    return isDark(palette) ? colors.onDark : colors.fill;
}

QColor Theme::fill(ColorRole role, const QPalette &palette)
{
    if (isHierarchy(role))
        return color(role, palette);
    if (role == ColorRole::accent)
        return palette.color(QPalette::Highlight);
    return tintColors(role).fill;
}

qreal Theme::contrast(const QColor &a, const QColor &b)
{
    // Relative luminance as the web's accessibility guidelines define it.
    const auto luminance = [](const QColor &c) {
        const auto linear = [](qreal v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor Theme::labelOn(const QColor &fill)
{
    constexpr qreal readable = 4.5;
    const QColor white(Qt::white);
    // Where white falls short, black reaches more than 21 / 4.5 on the same fill.
    return contrast(white, fill) >= readable ? white : QColor(Qt::black);
}

QColor Theme::prominentLabel(ColorRole tint, const QPalette &palette, bool enabled)
{
    const QColor background = fill(tint, palette);
    if (enabled)
        return labelOn(background);
    const QColor window = palette.color(QPalette::Window);
    const auto over = [](qreal top, qreal below) {
        return top * disabledFillOpacity + below * (1 - disabledFillOpacity);
    };
    return labelOn(QColor::fromRgbF(over(background.redF(), window.redF()),
                                    over(background.greenF(), window.greenF()),
                                    over(background.blueF(), window.blueF())));
}

QColor Theme::material(Material material, const QPalette &palette)
{
    switch (material) {
    case Material::ultraThick:
        return withAlpha(palette.color(QPalette::Window), 0.94);
    case Material::regularCard:
        return withAlpha(palette.color(QPalette::Base), 0.7);
    case Material::regularBanner:
        return withAlpha(palette.color(QPalette::Base), 0.92);
    case Material::bar:
        return palette.color(QPalette::Window);
    }
    return palette.color(QPalette::Window);
}

qreal Theme::factor(FontRole role)
{
    switch (role) {
    case FontRole::body:
    case FontRole::headline:
    case FontRole::sessionBarName:
        return 1.0;
    case FontRole::callout:
        return 0.92;
    case FontRole::caption:
    case FontRole::caption2:
        return 0.77;
    case FontRole::title3:
        return 1.15;
    case FontRole::title2:
        return 1.31;
    case FontRole::largeSymbol:
    case FontRole::tileValue:
        return 2.0;
    case FontRole::wakeSymbol:
        return 2.46;
    case FontRole::promptTitle:
        return 2.62;
    }
    return 1.0;
}

QFont Theme::font(FontRole role, bool monospacedDigits)
{
    return font(role, QApplication::font(), monospacedDigits);
}

QFont Theme::font(FontRole role, const QFont &body, bool monospacedDigits)
{
    // Never below 8, in whichever unit the application font is given.
    constexpr qreal smallest = 8;
    QFont font = body;
    if (body.pixelSize() > 0)
        font.setPixelSize(qMax(int(smallest), qRound(body.pixelSize() * factor(role))));
    else
        font.setPointSizeF(qMax(smallest, body.pointSizeF() * factor(role)));

    switch (role) {
    case FontRole::caption2:
    case FontRole::sessionBarName:
        font.setWeight(QFont::Medium);
        break;
    case FontRole::headline:
        font.setWeight(QFont::Bold);
        break;
    case FontRole::tileValue:
    case FontRole::promptTitle:
        font.setWeight(QFont::DemiBold);
        break;
    default:
        font.setWeight(QFont::Normal);
        break;
    }
    if (monospacedDigits) {
        font.setFamilies({digitsFamily()});
        // Kerned, "11" is narrower than "10": a countdown would change width from tick to tick.
        font.setKerning(false);
    }
    return font;
}

int Theme::symbolPixels(FontRole role)
{
    return symbolPixels(role, QApplication::font());
}

int Theme::symbolPixels(FontRole role, const QFont &body)
{
    return QFontInfo(font(role, body)).pixelSize();
}

QFont Theme::ringCountdownFont(qreal diameter)
{
    QFont font;
    font.setFamilies({digitsFamily()});
    font.setPixelSize(qMax(1, qRound(0.24 * diameter)));
    font.setWeight(QFont::DemiBold);
    // The digits' font kerns "11": kerned, a tick from "21:11" to "21:10" moves every character.
    font.setKerning(false);
    return font;
}

QString Theme::styleSheet()
{
    return QStringLiteral(
        "QAbstractButton[buttonStyle=\"bordered\"],QAbstractButton[buttonStyle=\"prominent\"]"
        "{border:none;border-radius:6px;padding:3px 10px}"
        "QAbstractButton[buttonStyle=\"prominent\"]{font-weight:600}"
        "QAbstractButton[buttonStyle=\"borderless\"],QAbstractButton[buttonStyle=\"plain\"],"
        "QAbstractButton[buttonStyle=\"link\"]{background:transparent;border:none;padding:2px}"
        // A text button that opens its menu at once keeps room for the menu's arrow beside its text.
        "QToolButton[buttonStyle=\"borderless\"][popupMode=\"2\"]{padding-right:14px}"
        // A split button's label keeps clear of its menu part.
        "QToolButton[buttonStyle=\"bordered\"][popupMode=\"1\"]{padding-right:22px}"
        "QToolButton[buttonStyle=\"bordered\"]::menu-button{subcontrol-origin:border}"
        "QAbstractButton[controlSize=\"small\"]{padding:1px 6px;border-radius:5px}"
        "QAbstractButton[controlSize=\"large\"]{padding:7px 14px;border-radius:8px}");
}

QString Theme::buttonColors(ButtonStyle style, ColorRole tint, const QPalette &palette)
{
    const QColor foreground = color(tint, palette);
    switch (style) {
    case ButtonStyle::bordered:
        // A split button's menu part stays on the button's own tint, set off by a thin line:
        // the style's raised part in the tint hid the arrow, drawn in the same tint.
        return QStringLiteral("QAbstractButton{background:%1;color:%2}"
                              "QAbstractButton:pressed{background:%3}"
                              "QAbstractButton:disabled{background:%4;color:%5}"
                              "QToolButton::menu-button{background:transparent;border:none;"
                              "border-left:1px solid %3;width:16px}")
            .arg(css(withAlpha(foreground, 0.16)), css(foreground), css(withAlpha(foreground, 0.28)),
                 css(withAlpha(foreground, 0.08)), css(withAlpha(foreground, 0.45)));
    case ButtonStyle::prominent: {
        const QColor background = fill(tint, palette);
        const QColor label = labelOn(background);
        const QColor disabledLabel = prominentLabel(tint, palette, false);
        return QStringLiteral("QAbstractButton{background:%1;color:%4}"
                              "QAbstractButton:pressed{background:%2}"
                              "QAbstractButton:disabled{background:%3;color:%5}")
            .arg(css(background), css(background.darker(115)),
                 css(withAlpha(background, disabledFillOpacity)), css(label),
                 css(withAlpha(disabledLabel, 0.7)));
    }
    case ButtonStyle::borderless:
    case ButtonStyle::plain:
    case ButtonStyle::link:
        return QStringLiteral("QAbstractButton{color:%1}QAbstractButton:disabled{color:%2}")
            .arg(css(foreground), css(withAlpha(foreground, 0.45)));
    }
    return {};
}

void Theme::styleButton(QAbstractButton *button, ButtonStyle style, ControlSize size, ColorRole tint)
{
    PaletteFollower::ensureInstalled();
    const bool restyle = button->property(tintProperty) != QVariant(int(tint)) ||
                         button->property(styleProperty) != QVariant(int(style)) ||
                         button->property("controlSize") != QVariant(sizeName(size));
    if (!restyle)
        return;
    button->setProperty("buttonStyle", styleName(style));
    button->setProperty("controlSize", sizeName(size));
    button->setProperty(tintProperty, int(tint));
    button->setProperty(styleProperty, int(style));
    if (style == ButtonStyle::link)
        button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(buttonColors(style, tint, QGuiApplication::palette()));
}

void Theme::setTextRole(QWidget *widget, ColorRole role)
{
    PaletteFollower::ensureInstalled();
    widget->setProperty(textRoleProperty, int(role));
    applyTextRole(widget, role, QGuiApplication::palette());
}

void Theme::install()
{
    PaletteFollower::ensureInstalled();
    followPlaceholders();
    // Once the style sheet is set, style() is the sheet's wrapper and names no style.
    if (QStyle *style = QApplication::style();
        qApp->styleSheet().isEmpty() && !dynamic_cast<IndicatorStyle *>(style) &&
        style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0)
        QApplication::setStyle(new IndicatorStyle(QStyleFactory::create(style->name())));
    qApp->setStyleSheet(styleSheet());
    SymbolProvider::setUpIconTheme();
}

void Theme::installFixed(bool dark)
{
    QApplication::setStyle(new IndicatorStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPixelSize(13);
    QApplication::setFont(body);
    QApplication::setPalette(fixedPalette(dark));
    install();
}

QColor Theme::placeholder(const QPalette &palette, QPalette::ColorGroup group)
{
    return withAlpha(palette.color(group, QPalette::Text), opacity(ColorRole::secondary));
}

QPalette Theme::fixedPalette(bool dark)
{
    struct Colors {
        QColor window, windowText, base, alternateBase, text, button, buttonText, highlight, mid;
    };
    const Colors c =
        dark ? Colors{QColor(0x30, 0x30, 0x30), QColor(0xee, 0xee, 0xec), QColor(0x24, 0x24, 0x24),
                      QColor(0x2a, 0x2a, 0x2a), QColor(0xee, 0xee, 0xec), QColor(0x3a, 0x3a, 0x3a),
                      QColor(0xee, 0xee, 0xec), QColor(0x35, 0x84, 0xe4), QColor(0x1b, 0x1b, 0x1b)}
             : Colors{QColor(0xf6, 0xf5, 0xf4), QColor(0x2e, 0x34, 0x36), QColor(0xff, 0xff, 0xff),
                      QColor(0xf6, 0xf5, 0xf4), QColor(0x2e, 0x34, 0x36), QColor(0xed, 0xeb, 0xe9),
                      QColor(0x2e, 0x34, 0x36), QColor(0x1c, 0x71, 0xd8), QColor(0xcd, 0xc7, 0xc2)};
    QPalette palette(c.button, c.window);
    palette.setColor(QPalette::WindowText, c.windowText);
    palette.setColor(QPalette::Base, c.base);
    palette.setColor(QPalette::AlternateBase, c.alternateBase);
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::Button, c.button);
    palette.setColor(QPalette::ButtonText, c.buttonText);
    palette.setColor(QPalette::Highlight, c.highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Mid, c.mid);
    palette.setColor(QPalette::ToolTipBase, c.base);
    palette.setColor(QPalette::ToolTipText, c.text);
    palette.setColor(QPalette::Link, c.highlight);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, withAlpha(c.windowText, 0.45));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::PlaceholderText, placeholder(palette, group));
    return palette;
}

} // namespace stillwick

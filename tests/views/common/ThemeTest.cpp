/*
 * Checks the colours Theme derives from a QPalette, from single roles up to the style text of a
 * button. The palettes come from fixedPalette, so the expected colours can be written out as hex
 * values. A role has two lookups, color for a foreground and fill for a background, and
 * buttonColors puts such colours into style text. The tests share no state: one that needs another
 * accent sets Highlight on its own palette before asking Theme for anything.
 */
#include "views/common/Theme.h"

#include <gtest/gtest.h>

using namespace stillwick;

TEST(Theme, LightAndDarkPalettes)
{
    // The flag asks for the dark palette, while isDark has to tell from the palette alone.
    EXPECT_FALSE(Theme::isDark(Theme::fixedPalette(false)));
    EXPECT_TRUE(Theme::isDark(Theme::fixedPalette(true)));
}

TEST(Theme, TintColoursOnLightAndDark)
{
    const QPalette light = Theme::fixedPalette(false);
    const QPalette dark = Theme::fixedPalette(true);
    // On a light palette a tint has one colour for both uses, so fill serves both lookups there;
    // onDark is the foreground on a dark palette. Blue: color gives #1c6ed1 on light and #5d9de9
    // on dark, while fill gives #1c6ed1 on both.
    struct Case {
        ModeTint tint;
        const char *fill;
        const char *onDark;
    } cases[] = {
        {ModeTint::blue, "#1c6ed1", "#5d9de9"},   {ModeTint::green, "#327f3f", "#44ae57"},
        {ModeTint::orange, "#c04a00", "#f5822a"}, {ModeTint::purple, "#9f4bbb", "#bd84d1"},
        {ModeTint::pink, "#c6357b", "#dc7aa9"},   {ModeTint::teal, "#1c798a", "#26a7bf"},
        {ModeTint::red, "#db1a30", "#f2727a"},
    };
    for (const Case &c : cases) {
        const ColorRole role = Theme::role(c.tint);
        EXPECT_EQ(Theme::color(role, light).name(), QLatin1String(c.fill)) << c.fill;
        EXPECT_EQ(Theme::color(role, dark).name(), QLatin1String(c.onDark)) << c.fill;
        EXPECT_EQ(Theme::fill(role, light).name(), QLatin1String(c.fill)) << c.fill;
        EXPECT_EQ(Theme::fill(role, dark).name(), QLatin1String(c.fill)) << "fills stay behind white text";
    }
    // The accent is the palette's highlight, whatever the desktop makes it.
    QPalette custom = light;
    // An arbitrary colour, so that a fixed accent inside Theme could not pass by chance.
    custom.setColor(QPalette::Highlight, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(Theme::color(Theme::role(ModeTint::accent), custom), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(Theme::fill(ColorRole::accent, custom), QColor(0x12, 0x34, 0x56));
    // Meanings use the tints.
    EXPECT_EQ(Theme::color(ColorRole::warning, light), Theme::color(ColorRole::orange, light));
    EXPECT_EQ(Theme::color(ColorRole::success, dark), Theme::color(ColorRole::green, dark));
    EXPECT_EQ(Theme::color(ColorRole::failure, dark), Theme::color(ColorRole::red, dark));
}

TEST(Theme, HierarchyAndMaterials)
{
    const QPalette light = Theme::fixedPalette(false);
    const QColor text = light.color(QPalette::WindowText);
    // The levels share the window text's colour and differ in opacity alone.
    const std::pair<ColorRole, qreal> levels[] = {{ColorRole::primary, 1.0},
                                                  {ColorRole::secondary, 0.65},
                                                  {ColorRole::tertiary, 0.45},
                                                  {ColorRole::quaternary, 0.16},
                                                  {ColorRole::separator, 0.12}};
    for (const auto &[role, opacity] : levels) {
        const QColor c = Theme::color(role, light);
        // rgb() leaves the alpha out, so this compares the hue only and the next line checks the
        // opacity.
        EXPECT_EQ(c.rgb(), text.rgb());
        // An 8-bit alpha can be off by half a step, about 0.002: 0.65 becomes 166/255, or 0.651.
        // The tolerance of 0.003 allows for that but not for a whole step of 0.0039.
        EXPECT_NEAR(c.alphaF(), opacity, 0.003);
    }
    EXPECT_NEAR(Theme::material(Material::ultraThick, light).alphaF(), 0.94, 0.003);
    // Materials differ in their base colour as well as their opacity: this one starts from Window,
    // the card below from Base.
    EXPECT_EQ(Theme::material(Material::ultraThick, light).rgb(), light.color(QPalette::Window).rgb());
    EXPECT_NEAR(Theme::material(Material::regularCard, light).alphaF(), 0.7, 0.003);
    EXPECT_EQ(Theme::material(Material::regularCard, light).rgb(), light.color(QPalette::Base).rgb());
    EXPECT_NEAR(Theme::material(Material::regularBanner, light).alphaF(), 0.92, 0.003);
    EXPECT_EQ(Theme::material(Material::bar, light).alpha(), 255);
}

TEST(Theme, ButtonColourFragments)
{
    const QPalette dark = Theme::fixedPalette(true);
    const QString bordered = Theme::buttonColors(ButtonStyle::bordered, ColorRole::teal, dark);
    // The teal foreground of a dark palette, at 0.16 behind and in full for the label.
    EXPECT_TRUE(bordered.contains(QStringLiteral("background:#2926a7bf"))) << bordered.toStdString();
    // Style text writes colours as #AARRGGBB, alpha first. 0.16 * 255 rounds to 41, which is 29 in
    // hex; the label's ff is full opacity.
    EXPECT_TRUE(bordered.contains(QStringLiteral("color:#ff26a7bf"))) << bordered.toStdString();

    const QString prominent = Theme::buttonColors(ButtonStyle::prominent, ColorRole::teal, dark);
    // A prominent button takes the tint's fill, #1c798a, not the lighter foreground #26a7bf that
    // the bordered one uses on this palette.
    EXPECT_TRUE(prominent.contains(QStringLiteral("background:#ff1c798a"))) << prominent.toStdString();
    EXPECT_TRUE(prominent.contains(QStringLiteral("color:#ffffff"))) << prominent.toStdString();

    // "secondary" is the text colour at 0.65.
    const QString secondary = Theme::buttonColors(ButtonStyle::bordered, ColorRole::secondary, dark);
    // 0.65 * 255 rounds to 166, a6 in hex; eeeeec is the dark palette's text colour.
    EXPECT_TRUE(secondary.contains(QStringLiteral("color:#a6eeeeec"))) << secondary.toStdString();
}

TEST(Theme, ContrastRatios)
{
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: 1.05 / 0.05 = 21 for
    // white on black, and 1 for two equal colours.
    EXPECT_NEAR(Theme::contrast(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(Theme::contrast(Qt::black, Qt::white), 21.0, 1e-9) << "either way round";
    EXPECT_NEAR(Theme::contrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(Theme::contrast(QColor(0x1c, 0x6e, 0xd1), Qt::white), 5.00, 0.01);
    EXPECT_NEAR(Theme::contrast(QColor(0xf5, 0xc2, 0x11), Qt::white), 1.67, 0.01);
    EXPECT_NEAR(Theme::contrast(QColor(0x40, 0x40, 0x40), QColor(0x40, 0x40, 0x40)), 1.0, 1e-9);
}

// A prominent button's label keeps 4.5:1 on whatever accent the desktop gives: white while it
// can, black on a light accent. The mode tints' fills keep white.
TEST(Theme, ProminentLabelsKeepTheirContrastOnTheAccentInUse)
{
    struct Case {
        const char *fill;
        // Whether the label is expected to be white; otherwise it is black.
        bool white;
    } cases[] = {
        // Desktop accents, light ones first.
        {"#f5c211", false},
        {"#99c1f1", false},
        {"#ffffff", false},
        {"#ffbe6f", false},
        {"#8ff0a4", false},
        {"#777777", false}, // white falls just short: 4.48
        {"#3584e4", false}, // the dark palette's accent: white 3.77
        {"#767676", true},  // white just reaches 4.54
        {"#1c71d8", true},
        {"#000000", true},
        // The tints' fills.
        {"#1c6ed1", true},
        {"#327f3f", true},
        {"#c04a00", true},
        {"#9f4bbb", true},
        {"#c6357b", true},
        {"#1c798a", true},
        {"#db1a30", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fill);
        const QColor fill(QString::fromLatin1(c.fill));
        const QColor label = Theme::labelOn(fill);
        // One of the two labels can reach 4.5 on any opaque fill, because a colour's contrasts
        // with white and with black multiply to 21. For #777777 white gives 4.48 and black 21 /
        // 4.48, about 4.69.
        EXPECT_GE(Theme::contrast(label, fill), 4.5) << label.name().toStdString();
        EXPECT_EQ(label, c.white ? QColor(Qt::white) : QColor(Qt::black));

        QPalette palette = Theme::fixedPalette(false);
        // The accent role reads Highlight, so this puts the case's fill behind the button.
        palette.setColor(QPalette::Highlight, fill);
        EXPECT_EQ(Theme::prominentLabel(ColorRole::accent, palette), label);
        const QString colours = Theme::buttonColors(ButtonStyle::prominent, ColorRole::accent, palette);
        EXPECT_TRUE(colours.contains(QStringLiteral("{background:") + fill.name(QColor::HexArgb) +
                                     QStringLiteral(";color:") + label.name(QColor::HexArgb)))
            << colours.toStdString();
    }
    // Disabled, the fill fades to 0.45 over the window: the label follows what shows.
    for (const bool dark : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.fill << (dark ? " dark" : " light"));
            QPalette palette = Theme::fixedPalette(dark);
            const QColor fill(QString::fromLatin1(c.fill));
            palette.setColor(QPalette::Highlight, fill);
            const QColor window = palette.color(QPalette::Window);
            // Blends one channel as painting at 0.45 opacity does: 200 over 100 gives 90 + 55 =
            // 145.
            const auto over = [](int top, int below) { return qRound(top * 0.45 + below * 0.55); };
            const QColor shown(over(fill.red(), window.red()), over(fill.green(), window.green()),
                               over(fill.blue(), window.blue()));
            // The last argument, false, asks for the disabled button's label, which is chosen
            // against the blended colour and so can differ from the enabled one.
            const QColor label = Theme::prominentLabel(ColorRole::accent, palette, false);
            EXPECT_GE(Theme::contrast(label, shown), 4.5) << label.name().toStdString();
            QColor dimmed = label;
            // The style text carries the disabled label at 0.7 opacity, which tells it from the
            // opaque enabled label.
            dimmed.setAlphaF(0.7);
            const QString colours = Theme::buttonColors(ButtonStyle::prominent, ColorRole::accent, palette);
            EXPECT_TRUE(
                colours.contains(QStringLiteral(";color:") + dimmed.name(QColor::HexArgb) + QLatin1Char('}')))
                << colours.toStdString();
        }
    }
    const QPalette darkPalette = Theme::fixedPalette(true);
    EXPECT_EQ(Theme::prominentLabel(ColorRole::accent, darkPalette), QColor(Qt::black)) << "on #3584e4";
    // Fading over the dark window darkens the fill, so the choice flips from black to white.
    EXPECT_EQ(Theme::prominentLabel(ColorRole::accent, darkPalette, false), QColor(Qt::white))
        << "on #3584e4 faded over the dark window";

    // The accent is left out because its fill follows the palette; these fills are the same in
    // both palettes, and so is their white label.
    for (const ModeTint tint : {ModeTint::blue, ModeTint::green, ModeTint::orange, ModeTint::purple,
                                ModeTint::pink, ModeTint::teal, ModeTint::red}) {
        for (const bool dark : {false, true})
            EXPECT_EQ(Theme::prominentLabel(Theme::role(tint), Theme::fixedPalette(dark)), QColor(Qt::white));
    }
}

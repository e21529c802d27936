/*
 * Checks the theme's fonts, button styles and control drawing against a fixed look, so that sizes,
 * colours and pixels can be compared with set values. The font tests measure text, because a
 * countdown must neither jitter nor outgrow its ring. The others render widgets or read their
 * style sheets in light and in dark. The look is set for the whole application, so the tests that
 * switch it end by setting it back.
 */
#include "GuiTestSupport.h"
#include "views/common/FormParts.h"
#include "views/common/SymbolProvider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QScrollBar>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

// QFontInfo reports the font that was really found, while QFont's own family would repeat the
// requested name even if it were not installed. The advances are read glyph by glyph from the raw
// font, so kerning between digits plays no part here.
TEST(ThemeFonts, DigitsFontIsInstalledWithDigitsOfOneAdvance)
{
    useFixedLook();
    for (const QFont &font : {Theme::font(FontRole::callout, true), Theme::font(FontRole::title3, true),
                              Theme::ringCountdownFont(132), Theme::ringCountdownFont(210)}) {
        EXPECT_EQ(QFontInfo(font).family(), Theme::digitsFamily())
            << "fonts-liberation2 is missing: scripts/install-deps";
        const QRawFont raw = QRawFont::fromFont(font);
        ASSERT_TRUE(raw.isValid());
        const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("0123456789"));
        ASSERT_EQ(glyphs.size(), 10);
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
        for (const QPointF &advance : advances)
            EXPECT_DOUBLE_EQ(advance.x(), advances.first().x()) << "every digit has one advance";
    }
}

// The width of the first i characters is where the next one is drawn, so equal widths for each
// prefix mean that no character moves at a tick. Comparing whole strings alone would miss shifts
// that cancel out. From "11:00" to "10:59" every digit but the first changes, and the colon must
// still stay put.
TEST(ThemeFonts, CountdownsKeepTheirCharactersInPlaceFromTickToTick)
{
    useFixedLook();
    // The digits' font kerns "11": shaped with its pairs, "21:11" is narrower than "21:10".
    const QList<QPair<QString, QString>> ticks{{QStringLiteral("21:11"), QStringLiteral("21:10")},
                                               {QStringLiteral("11:00"), QStringLiteral("10:59")},
                                               {QStringLiteral("1:11:11"), QStringLiteral("1:11:10")}};
    // The ring's countdown, and the digits of the session bar, the tiles and the lists.
    const QList<QPair<QString, QFont>> fonts{
        {QStringLiteral("ring 132"), Theme::ringCountdownFont(132)},
        {QStringLiteral("ring 210"), Theme::ringCountdownFont(210)},
        {QStringLiteral("ring 320"), Theme::ringCountdownFont(320)},
        {QStringLiteral("body digits"), Theme::font(FontRole::body, true)},
        {QStringLiteral("tile digits"), Theme::font(FontRole::tileValue, true)}};
    for (const auto &[name, font] : fonts) {
        const QFontMetricsF metrics(font);
        for (const auto &[before, after] : ticks) {
            SCOPED_TRACE(testing::Message() << name.toStdString() << " " << before.toStdString());
            EXPECT_EQ(metrics.horizontalAdvance(before), metrics.horizontalAdvance(after));
            for (qsizetype i = 1; i < before.size(); ++i)
                EXPECT_EQ(metrics.horizontalAdvance(before.left(i)),
                          metrics.horizontalAdvance(after.left(i)));
        }
    }
}

// 0.85 of the diameter is what two line widths of 0.075 leave: at 210 the ring's line is 15.75,
// and 210 - 31.5 = 178.5. A wider text would run into the ring.
TEST(ThemeFonts, TheLongestCountdownFitsTheRingsOpening)
{
    useFixedLook();
    for (qreal diameter : {132.0, 210.0, 320.0}) {
        const qreal width =
            QFontMetricsF(Theme::ringCountdownFont(diameter)).horizontalAdvance(QStringLiteral("4:00:00"));
        EXPECT_LE(width, 0.85 * diameter) << diameter;
    }
}

// With a body of 13 pixels the sizes come out as whole pixels: title2 is 13 * 1.31 = 17.03, so 17.
// The family is checked for each role too, since the roles differ in size and weight alone.
TEST(ThemeFonts, RolesScaleTheBodyFont)
{
    useFixedLook();
    struct Case {
        FontRole role;
        int pixels;
        QFont::Weight weight;
    } cases[] = {
        {FontRole::body, 13, QFont::Normal},          {FontRole::callout, 12, QFont::Normal},
        {FontRole::caption, 10, QFont::Normal},       {FontRole::caption2, 10, QFont::Medium},
        {FontRole::headline, 13, QFont::Bold},        {FontRole::title3, 15, QFont::Normal},
        {FontRole::title2, 17, QFont::Normal},        {FontRole::largeSymbol, 26, QFont::Normal},
        {FontRole::tileValue, 26, QFont::DemiBold},   {FontRole::wakeSymbol, 32, QFont::Normal},
        {FontRole::promptTitle, 34, QFont::DemiBold}, {FontRole::sessionBarName, 13, QFont::Medium},
    };
    for (const Case &c : cases) {
        const QFont font = Theme::font(c.role);
        EXPECT_EQ(font.pixelSize(), c.pixels) << int(c.role);
        EXPECT_EQ(font.weight(), c.weight) << int(c.role);
        EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans")) << int(c.role);
    }
    EXPECT_EQ(Theme::symbolPixels(FontRole::largeSymbol), 26);
    EXPECT_EQ(Theme::ringCountdownFont(200).pixelSize(), 48);

    // A small point-sized body never goes below 8 points.
    QFont tiny(QStringLiteral("DejaVu Sans"));
    // A body set in points has no pixel size, so this takes the other path, where sizes stay
    // fractional.
    tiny.setPointSizeF(9);
    // By the 10 to 13 ratio above, a caption would be about 6.9 points, so the lower limit
    // applies.
    EXPECT_DOUBLE_EQ(Theme::font(FontRole::caption, tiny).pointSizeF(), 8.0);
    EXPECT_NEAR(Theme::font(FontRole::title2, tiny).pointSizeF(), 9 * 1.31, 1e-9);
}

// The button is styled once and the palette then changed twice: the style sheet has to be rebuilt
// with each change, without another call to styleButton. Colours appear in it as alpha, red,
// green, blue, hence the leading ff. The way back to light shows that the button goes on following
// after the first switch.
TEST(ThemeButtons, StyleFollowsTheApplicationPalette)
{
    useFixedLook(false);
    QPushButton button(QStringLiteral("Start"));
    Theme::styleButton(&button, ButtonStyle::bordered, ControlSize::large, ColorRole::green);
    EXPECT_EQ(button.property("buttonStyle").toString(), QStringLiteral("bordered"));
    EXPECT_EQ(button.property("controlSize").toString(), QStringLiteral("large"));
    EXPECT_TRUE(button.styleSheet().contains(QStringLiteral("#ff327f3f"))) << "the light green";

    QApplication::setPalette(Theme::fixedPalette(true));
    EXPECT_TRUE(button.styleSheet().contains(QStringLiteral("#ff44ae57")))
        << "the dark green after the switch";
    QApplication::setPalette(Theme::fixedPalette(false));
    EXPECT_TRUE(button.styleSheet().contains(QStringLiteral("#ff327f3f")));

    // The style sheet shapes them: a large button is taller than a small one.
    QPushButton small(QStringLiteral("Start"));
    Theme::styleButton(&small, ButtonStyle::bordered, ControlSize::small, ColorRole::green);
    // Qt polishes a widget when it is first shown, and these two are not shown, so the style sheet
    // is applied here before they are measured.
    button.ensurePolished();
    small.ensurePolished();
    EXPECT_GT(button.sizeHint().height(), small.sizeHint().height());
}

// Covers both indicators, checked and unchecked, in both looks: eight pictures. The widgets are
// made anew after each change of look and drawn with grab(), which needs no visible window.
TEST(ThemeIndicators, CheckBoxAndRadioOutlinesStandOutFromTheWindow)
{
    for (bool dark : {false, true}) {
        useFixedLook(dark);
        QCheckBox check(QStringLiteral("Run sessions automatically"));
        QRadioButton radio(QStringLiteral("Allow only these"));
        for (QAbstractButton *button :
             {static_cast<QAbstractButton *>(&check), static_cast<QAbstractButton *>(&radio)}) {
            for (bool checked : {false, true}) {
                button->setChecked(checked);
                button->adjustSize();
                const QImage image = button->grab().toImage();
                // The style needs the button's rectangle and state to say where the indicator
                // lies, as that place depends on the style and the button's size.
                QStyleOptionButton option;
                option.initFrom(button);
                const QRect box = button->style()->subElementRect(
                    button == &check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator,
                    &option, button);
                ASSERT_FALSE(box.isEmpty());
                // The outline crosses the box's middle row within its first pixels.
                const int window = button->palette().color(QPalette::Window).lightness();
                // Takes the strongest of three pixels, as the outline may start a pixel in or be
                // smoothed. The difference is absolute, so one limit of 50 out of 255 serves for a
                // dark outline on light and a light one on dark.
                int strongest = 0;
                for (int x = box.left(); x <= box.left() + 2; ++x)
                    strongest =
                        qMax(strongest, qAbs(image.pixelColor(x, box.center().y()).lightness() - window));
                EXPECT_GE(strongest, 50) << (dark ? "dark " : "light ") << button->text().toStdString()
                                         << (checked ? " checked" : " unchecked");
            }
        }
    }
    useFixedLook();
}

// The theme's style hands every control it does not change to Fusion: a combo box, a group box's
// title, the session bar's tool buttons and a scroll bar are drawn, light and dark, as they were
// when the pictures in tests/data/theme-controls-* were taken. A picture that differs is kept
// under the build's pictures folder, to compare.
TEST(ThemeControls, FusionsControlsAreDrawnWhole)
{
    // The pictures are compared pixel by pixel, so anything that changes the layout, such as a
    // text, a margin or the window's size, calls for new pictures in both looks.
    for (const bool dark : {false, true}) {
        const QString name =
            QStringLiteral("theme-controls-") + (dark ? QStringLiteral("dark") : QStringLiteral("light"));
        SCOPED_TRACE(name.toStdString());
        useFixedLook(dark);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(12, 12, 12, 12);
        QFormLayout *rows = nullptr;
        // The section hands back its form layout through rows, which is null until this call.
        column->addWidget(FormParts::section(QStringLiteral("Sounds"), QStringLiteral("sounds"), &rows));
        auto *picker = new QComboBox;
        picker->addItems({QStringLiteral("Glass"), QStringLiteral("Bell")});
        rows->addRow(QStringLiteral("Session end"), picker);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(
            FormParts::iconButton(QStringLiteral("pause.fill"), ColorRole::primary, QStringLiteral("Pause")));
        buttons->addWidget(FormParts::iconButton(QStringLiteral("stop.fill"), ColorRole::primary,
                                                 QStringLiteral("End session")));
        buttons->addStretch(1);
        column->addLayout(buttons);
        auto *scrollBar = new QScrollBar(Qt::Horizontal);
        // The slider covers 40 / (100 + 40) of the groove, about two sevenths, and at 30 it
        // touches neither end, so the groove shows on both sides of it.
        scrollBar->setRange(0, 100);
        scrollBar->setPageStep(40);
        scrollBar->setValue(30);
        column->addWidget(scrollBar);
        window.setFixedSize(260, 150);
        window.show();
        // Palettes have separate colours for active and inactive windows, so the window is made
        // active before its picture is taken.
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();

        const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Both images are brought to one format because QImage's comparison also fails when only
        // the formats differ.
        const QImage before =
            QImage(dataFile(name + QStringLiteral(".png"))).convertToFormat(QImage::Format_ARGB32);
        // A file that is absent or cannot be read gives a null image; this tells that case apart
        // from a changed drawing. The new picture is saved in both cases.
        EXPECT_FALSE(before.isNull());
        EXPECT_EQ(drawn, before);
        if (drawn != before)
            savePicture(&window, name);
    }
    useFixedLook();
}

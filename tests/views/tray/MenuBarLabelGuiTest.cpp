#include "GuiTestSupport.h"
#include "views/tray/MenuBarLabel.h"
#include "views/tray/TrayItem.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtMath>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

MenuBarLabelState running(const QString &countdown, const QString &glance, bool paused = false)
{
    MenuBarLabelState state;
    state.showsPauseGlyph = paused;
    state.countdown = countdown;
    state.glance = glance;
    state.toolTip = countdown;
    state.label = countdown;
    return state;
}

double luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

// The contrast ratio of two colours, 1 to 21, as WCAG measures it.
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The share of the label's own pixels that stand out from the panel it lies on (contrast 3:1 or
// more, as for large text and symbols): none when it vanishes into the panel.
double standingOut(const QPixmap &label, const QColor &panel)
{
    // Pixel for pixel, whatever the label's ratio.
    QImage drawn = label.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(1);
    QImage onPanel(drawn.size(), QImage::Format_RGB32);
    onPanel.fill(panel);
    QPainter painter(&onPanel);
    painter.drawImage(0, 0, drawn);
    painter.end();
    int covered = 0;
    int distinct = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (qAlpha(drawn.pixel(x, y)) < 128)
                continue;
            ++covered;
            if (contrast(onPanel.pixel(x, y), panel.rgb()) >= 3.0)
                ++distinct;
        }
    }
    return covered == 0 ? 0.0 : double(distinct) / covered;
}

bool inside(const QRectF &part, const QSizeF &size)
{
    return QRectF(QPointF(0, 0), size).adjusted(-0.01, -0.01, 0.01, 0.01).contains(part);
}

// The bounding box of the pixels drawn in a picture (alpha over a quarter), in device pixels,
// of those right of `fromX` only where given.
QRect inkBox(const QImage &picture, int fromX = 0)
{
    QRect box;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = qMax(0, fromX); x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) > 64)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

// An image plugin, once loaded, stays: only a process that has loaded none (other tests here
// draw symbols from SVG files) shows whether reading the artwork loads any.
TEST(MenuBarIcon, TheArtworkIsReadAsPngWithoutLoadingAnImagePlugin)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool read = MenuBarIcon::image().has_value();
            const QStringList plugins = test::mappedFiles("/imageformats/");
            std::fprintf(stderr, "read: %d, image plugins loaded: %s\n", int(read),
                         qPrintable(plugins.join(QStringLiteral(", "))));
            std::_Exit(read && plugins.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MenuBarIcon, TheArtworkIsBuiltInAsAMaskOfMenuBarSize)
{
    useFixedLook();
    const std::optional<MenuBarImage> &image = MenuBarIcon::image();
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isTemplate);
    EXPECT_EQ(image->size, QSizeF(20, 18));
    ASSERT_EQ(image->scales.size(), 3);
    EXPECT_EQ(image->imageFor(18).height(), 18);
    EXPECT_EQ(image->imageFor(30).height(), 36);
    EXPECT_EQ(image->imageFor(200).height(), 54);
    for (int scale : {1, 2, 3}) {
        const QImage file(scale == 1 ? MenuBarIcon::resourcePath()
                                     : MenuBarIcon::scaledPath(MenuBarIcon::resourcePath(), scale));
        EXPECT_EQ(file.size(), QSize(20 * scale, 18 * scale)) << scale;
    }
    EXPECT_EQ(&MenuBarIcon::image(), &image) << "loaded once";
    EXPECT_EQ(image->scalablePath, QStringLiteral(":/MenuBarIcon.svg")) << "its source, for large trays";
}

TEST(MenuBarIcon, LoadingFromAPlaceWithoutArtworkGivesNothing)
{
    useFixedLook();
    QTemporaryDir dir;
    EXPECT_FALSE(MenuBarIcon::load(dir.filePath(QStringLiteral("MenuBarIcon.png"))));
    test::writeFile(dir.filePath(QStringLiteral("MenuBarIcon.png")), "not a picture");
    EXPECT_FALSE(MenuBarIcon::load(dir.filePath(QStringLiteral("MenuBarIcon.png"))));

    // Only a 1x file: still the artwork.
    QImage one(20, 18, QImage::Format_ARGB32);
    one.fill(Qt::black);
    one.save(dir.filePath(QStringLiteral("MenuBarIcon.png")));
    const auto loaded = MenuBarIcon::load(dir.filePath(QStringLiteral("MenuBarIcon.png")));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isTemplate);
    EXPECT_EQ(loaded->scales.size(), 1);
    EXPECT_TRUE(loaded->scalablePath.isEmpty());
    EXPECT_EQ(MenuBarIcon::scaledPath(dir.filePath(QStringLiteral("MenuBarIcon.png")), 3),
              dir.filePath(QStringLiteral("MenuBarIcon@3x.png")));
}

TEST(MenuBarLabel, LayoutsForTheSizesTraysAskFor)
{
    useFixedLook();
    const MenuBarLabelState idle = MenuBarLabel::state(std::nullopt, QDateTime());
    struct Session {
        MenuBarLabelState state;
        qreal rowWidth; // at 24 pixels: the mark, the glyph while paused and the countdown, 4 apart
    } sessions[] = {
        {running(QStringLiteral("24:59"), QStringLiteral("25")), 60.33},
        {running(QStringLiteral("00:59"), QStringLiteral("59s")), 60.33},
        {running(QStringLiteral("24:59"), QStringLiteral("25"), true), 78.73},
        {running(QStringLiteral("1:05:00"), QStringLiteral("65"), true), 90.39},
        {running(QStringLiteral("1:59:59"), QStringLiteral("2h"), true), 90.39},
    };
    struct Size {
        QSizeF size;
        QSizeF idleMark;         // 20:18, nine tenths of the box
        bool rowRunning;         // room for a running session's row
        bool rowPaused;          // and for a paused one's
        QFont::Weight countdown; // the row's: bold where it is small
    } sizes[] = {
        {QSizeF(16, 16), QSizeF(14.4, 12.96), false, false, QFont::Bold},
        {QSizeF(22, 22), QSizeF(19.8, 17.82), false, false, QFont::Bold},
        {QSizeF(24, 24), QSizeF(21.6, 19.44), false, false, QFont::Medium},
        {QSizeF(64, 64), QSizeF(57.6, 51.84), false, false, QFont::Medium},
        {QSizeF(70, 24), QSizeF(24, 21.6), true, false, QFont::Medium},
        {QSizeF(120, 24), QSizeF(24, 21.6), true, true, QFont::Medium},
        {QSizeF(120, 22), QSizeF(22, 19.8), true, true, QFont::Bold},
    };
    for (const Size &s : sizes) {
        const QSizeF size = s.size;
        const std::string where =
            std::to_string(int(size.width())) + "x" + std::to_string(int(size.height()));
        const MenuBarLabel::Layout idleLayout = MenuBarLabel::layout(idle, size);
        ASSERT_TRUE(idleLayout.mark) << where;
        EXPECT_TRUE(inside(*idleLayout.mark, size)) << where;
        EXPECT_NEAR(idleLayout.mark->width(), s.idleMark.width(), 0.01) << where;
        EXPECT_NEAR(idleLayout.mark->height(), s.idleMark.height(), 0.01) << where;
        EXPECT_NEAR(idleLayout.mark->center().x(), size.width() / 2, 0.01) << where;
        EXPECT_FALSE(idleLayout.text) << where;

        for (const Session &session : sessions) {
            const MenuBarLabelState &state = session.state;
            const std::string what =
                where + " " + state.countdown->toStdString() + (state.showsPauseGlyph ? " paused" : "");
            const MenuBarLabel::Layout layout = MenuBarLabel::layout(state, size);
            ASSERT_TRUE(layout.text) << what;
            EXPECT_TRUE(inside(*layout.text, size)) << what;
            EXPECT_EQ(bool(layout.pauseGlyph), state.showsPauseGlyph) << what;
            if (layout.pauseGlyph) {
                EXPECT_TRUE(inside(*layout.pauseGlyph, size)) << what;
                EXPECT_FALSE(layout.pauseGlyph->intersects(*layout.text)) << what;
            }
            EXPECT_EQ(layout.glance, !(state.showsPauseGlyph ? s.rowPaused : s.rowRunning)) << what;
            if (layout.glance) {
                EXPECT_FALSE(layout.mark) << what << ": the glance alone";
                continue;
            }
            ASSERT_TRUE(layout.mark) << what;
            EXPECT_TRUE(inside(*layout.mark, size)) << what;
            EXPECT_FALSE(layout.text->intersects(*layout.mark)) << what;
            EXPECT_EQ(MenuBarLabel::countdownFont(layout.textPixels).weight(), s.countdown) << what;
            if (size.height() == 24) {
                EXPECT_NEAR(layout.text->right() - layout.mark->left(), session.rowWidth, 0.05) << what;
                EXPECT_NEAR(layout.mark->left(), (size.width() - session.rowWidth) / 2, 0.05)
                    << what << ": centred";
            }
        }
    }
    for (const Session &session : sessions)
        EXPECT_NEAR(MenuBarLabel::rowWidth(session.state, 24), session.rowWidth, 0.05)
            << session.state.toolTip.toStdString();
    // A wide box gets the row, mark, glyph and countdown 4 apart.
    const MenuBarLabelState paused = running(QStringLiteral("24:59"), QStringLiteral("25"), true);
    const MenuBarLabel::Layout row = MenuBarLabel::layout(paused, QSizeF(120, 24));
    EXPECT_FALSE(row.glance);
    EXPECT_NEAR(row.pauseGlyph->left() - row.mark->right(), 4, 0.01);
    EXPECT_NEAR(row.text->left() - row.pauseGlyph->right(), 4, 0.01);
}

// In the squares of a 22 to 24 pixel tray the time left reads at a glance: its digits stand half
// the item's height or more, a little less under the pause glyph.
TEST(MenuBarLabel, TheGlanceFillsTheSquaresOfSmallTrays)
{
    useFixedLook();
    struct Case {
        MenuBarLabelState state;
        double share; // of the side, at least
    } cases[] = {
        {running(QStringLiteral("24:59"), QStringLiteral("25")), 0.5},
        {running(QStringLiteral("09:59"), QStringLiteral("10")), 0.5},
        {running(QStringLiteral("01:00"), QStringLiteral("1")), 0.5},
        {running(QStringLiteral("00:59"), QStringLiteral("59s")), 0.5},
        {running(QStringLiteral("1:59:59"), QStringLiteral("2h")), 0.5},
        {running(QStringLiteral("24:59"), QStringLiteral("25"), true), 0.5},
        {running(QStringLiteral("00:59"), QStringLiteral("59s"), true), 0.45},
    };
    for (const Case &c : cases) {
        for (const qreal side : {22.0, 24.0}) {
            const MenuBarLabel::Layout layout = MenuBarLabel::layout(c.state, QSizeF(side, side));
            ASSERT_TRUE(layout.glance);
            ASSERT_TRUE(layout.text);
            EXPECT_GE(layout.text->height(), c.share * side)
                << c.state.glance->toStdString() << (c.state.showsPauseGlyph ? " paused" : "") << " at "
                << side;
        }
    }
    // The seconds' digits stand nearly as tall as the minutes', their "s" smaller beside them,
    // from "59s" down to "1s", paused or not.
    for (const bool paused : {false, true}) {
        for (const qreal side : {22.0, 24.0}) {
            const auto digits = [&](const QString &countdown, const QString &glance) {
                return MenuBarLabel::layout(running(countdown, glance, paused), QSizeF(side, side))
                    .text->height();
            };
            const qreal minutes = digits(QStringLiteral("24:59"), QStringLiteral("25"));
            for (const char *seconds : {"59s", "10s", "9s", "1s"}) {
                EXPECT_GE(digits(QStringLiteral("00:59"), QString::fromLatin1(seconds)), 0.9 * minutes)
                    << seconds << (paused ? " paused" : "") << " at " << side << ": the minutes stand "
                    << minutes;
            }
        }
    }
    // One digit is as tall as two: the size holds from "10" to "9".
    const auto height = [](const QString &glance) {
        return MenuBarLabel::layout(running(QStringLiteral("09:00"), glance), QSizeF(22, 22)).text->height();
    };
    EXPECT_EQ(height(QStringLiteral("9")), height(QStringLiteral("10")));
}

// In the last minute the seconds' "s" stands at about 0.6 of their digits' size, right of the
// number, on its baseline, and all that is drawn stays in the glance's box.
TEST(MenuBarLabel, TheSecondsUnitStandsSmallerRightOfItsNumberInsideTheGlancesBox)
{
    useFixedLook();
    const MenuBarInk ink(Qt::white); // no edge: only the glyphs' own pixels
    for (const qreal side : {22.0, 24.0}) {
        const MenuBarLabelState state = running(QStringLiteral("00:59"), QStringLiteral("59s"));
        const MenuBarLabel::Layout layout = MenuBarLabel::layout(state, QSizeF(side, side));
        ASSERT_TRUE(layout.glance && layout.text);
        ASSERT_EQ(layout.unit, QStringLiteral("s"));
        EXPECT_NEAR(layout.unitPixels / layout.textPixels, 0.6, 0.05) << side;
        // The number's ink and the unit's as drawn at the sizes the layout gives.
        const QRectF number = QFontMetricsF(MenuBarLabel::secondsFont(layout.textPixels))
                                  .tightBoundingRect(QStringLiteral("59"))
                                  .translated(layout.baseline);
        const QRectF unit = QFontMetricsF(MenuBarLabel::glanceFont(layout.unitPixels))
                                .tightBoundingRect(QStringLiteral("s"))
                                .translated(layout.unitBaseline);
        for (const qreal ratio : {1.0, 2.0}) {
            const std::string what = std::to_string(int(side)) + " px at " + std::to_string(int(ratio)) + "x";
            const QImage picture = MenuBarLabel::render(state, QSize(side, side), ratio, ink).toImage();
            const QRectF box(layout.text->topLeft() * ratio, layout.text->size() * ratio);
            // A device pixel of room for the smoothing of the edges and the rounding to pixels.
            EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(QRectF(inkBox(picture)))) << what;
            const QRect unitInk = inkBox(picture, qCeil(number.right() * ratio) + 1);
            ASSERT_FALSE(unitInk.isEmpty()) << what << ": nothing right of the number";
            EXPECT_NEAR(unitInk.height(), unit.height() * ratio, 1.5) << what;
            EXPECT_NEAR(unitInk.bottom() + 1, number.bottom() * ratio, 1.5)
                << what << ": on the number's baseline";
        }
    }
}

// What the tray is sent rests on the face: two states draw the same pixels at a size exactly
// when their faces there are the same.
TEST(MenuBarLabel, StatesWithOneFaceDrawTheSamePixels)
{
    useFixedLook();
    const MenuBarInk ink = TrayItem::panelInk(QStringLiteral("XFCE"));
    const MenuBarLabelState idle = MenuBarLabel::state(std::nullopt, QDateTime());
    struct Case {
        const char *what;
        MenuBarLabelState a;
        MenuBarLabelState b;
    } cases[] = {
        {"the same minute", running(QStringLiteral("24:59"), QStringLiteral("25")),
         running(QStringLiteral("24:01"), QStringLiteral("25"))},
        {"the next minute", running(QStringLiteral("24:01"), QStringLiteral("25")),
         running(QStringLiteral("24:00"), QStringLiteral("24"))},
        {"a second of the last minute", running(QStringLiteral("00:59"), QStringLiteral("59s")),
         running(QStringLiteral("00:58"), QStringLiteral("58s"))},
        {"paused", running(QStringLiteral("14:59"), QStringLiteral("15")),
         running(QStringLiteral("14:59"), QStringLiteral("15"), true)},
        {"idle and idle", idle, idle},
        {"idle and running", idle, running(QStringLiteral("25:00"), QStringLiteral("25"))},
        {"the text beside the item is not drawn",
         [] {
             MenuBarLabelState other = running(QStringLiteral("12:00"), QStringLiteral("12"));
             other.toolTip = QStringLiteral("Paused");
             other.label = QStringLiteral("x");
             return other;
         }(),
         running(QStringLiteral("12:00"), QStringLiteral("12"))},
    };
    QList<QSize> sizes = MenuBarLabel::iconSizes();
    sizes << QSize(120, 24) << QSize(30, 22);
    for (const Case &c : cases) {
        for (const QSize &size : sizes) {
            const bool sameFace = MenuBarLabel::face(c.a, size) == MenuBarLabel::face(c.b, size);
            for (const qreal ratio : {1.0, 2.0}) {
                const bool samePixels = MenuBarLabel::render(c.a, size, ratio, ink).toImage() ==
                                        MenuBarLabel::render(c.b, size, ratio, ink).toImage();
                EXPECT_EQ(sameFace, samePixels)
                    << c.what << " at " << size.width() << "x" << size.height() << "@" << ratio;
            }
        }
    }
    // The square shows the minutes; the row the whole countdown.
    const MenuBarLabelState minute = running(QStringLiteral("24:59"), QStringLiteral("25"));
    EXPECT_EQ(MenuBarLabel::face(minute, QSize(22, 22)).text, std::optional<QString>(QStringLiteral("25")));
    EXPECT_EQ(MenuBarLabel::face(minute, QSize(120, 24)).text,
              std::optional<QString>(QStringLiteral("24:59")));
}

TEST(MenuBarLabel, DrawsInThePanelsColourAtTheAskedSize)
{
    useFixedLook();
    const QColor panelText(0xf0, 0xf0, 0xf0);
    const std::optional<MenuBarImage> noArtwork;
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap idle = MenuBarLabel::render(MenuBarLabel::state(std::nullopt, QDateTime()),
                                                  QSize(22, 22), ratio, panelText);
        EXPECT_EQ(idle.size(), QSize(22, 22) * ratio);
        EXPECT_EQ(idle.devicePixelRatio(), ratio);
        const QImage image = idle.toImage();
        EXPECT_GT(pixelsNear(image, panelText, 3), 20 * ratio * ratio) << "the mark, in the panel's colour";
        EXPECT_EQ(pixelsNear(image, Qt::black, 60), 0) << "nothing of the artwork's own colour";
    }
    const QImage counting = MenuBarLabel::render(running(QStringLiteral("24:59"), QStringLiteral("25"), true),
                                                 QSize(64, 64), 1.0, panelText)
                                .toImage();
    const QImage still =
        MenuBarLabel::render(MenuBarLabel::state(std::nullopt, QDateTime()), QSize(64, 64), 1.0, panelText)
            .toImage();
    EXPECT_GT(pixelsNear(counting, panelText, 3), 0);
    EXPECT_NE(counting, still);

    // Without the artwork the mark is the timer symbol.
    const QImage fallback = MenuBarLabel::render(MenuBarLabel::state(std::nullopt, QDateTime()),
                                                 QSize(22, 22), 1.0, panelText, noArtwork)
                                .toImage();
    EXPECT_GT(pixelsNear(fallback, panelText, 3), 20);
    EXPECT_NE(fallback, MenuBarLabel::render(MenuBarLabel::state(std::nullopt, QDateTime()), QSize(22, 22),
                                             1.0, panelText)
                            .toImage());

    // The icon draws itself at every size asked of it.
    const QIcon icon = MenuBarLabel::icon(running(QStringLiteral("12:00"), QStringLiteral("12")), panelText);
    for (int side : {16, 22, 24, 32, 48, 64})
        EXPECT_EQ(icon.pixmap(QSize(side, side)).size(), QSize(side, side));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(22, 22)));
}

TEST(MenuBarLabel, ReadsOnDarkAndLightPanelsWhereThePanelsColourIsNotKnown)
{
    useFixedLook();
    // tint2's default panel and an XEmbed tray without translucency (black), xfce's dark grey,
    // and light panels.
    const QList<QColor> panels{QColor(0, 0, 0), QColor(0x2b, 0x2b, 0x2b), QColor(0xeb, 0xeb, 0xeb),
                               QColor(0xff, 0xff, 0xff)};
    const MenuBarInk ink = TrayItem::panelInk(QStringLiteral("XFCE"));
    const QList<MenuBarLabelState> states{MenuBarLabel::state(std::nullopt, QDateTime()),
                                          running(QStringLiteral("24:59"), QStringLiteral("25")),
                                          running(QStringLiteral("00:59"), QStringLiteral("59s")),
                                          running(QStringLiteral("08:05"), QStringLiteral("9"), true)};
    for (const MenuBarLabelState &state : states) {
        for (const QSize size : {QSize(22, 22), QSize(24, 24), QSize(120, 24)}) {
            for (const qreal ratio : {1.0, 2.0}) {
                const QPixmap label = MenuBarLabel::render(state, size, ratio, ink);
                for (const QColor &panel : panels) {
                    const double share = standingOut(label, panel);
                    // A light glyph is all of it on a dark panel; on a light one its edge outlines it.
                    EXPECT_GE(share, 0.3)
                        << state.toolTip.toStdString() << " at " << size.width() << "x" << size.height()
                        << "@" << ratio << " on " << panel.name().toStdString();
                }
            }
        }
    }
}

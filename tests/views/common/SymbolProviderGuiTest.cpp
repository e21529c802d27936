/*
 * Checks where symbols come from and how they are drawn, by counting and comparing the pixels of
 * small rendered images. A symbol is resolved to one of our drawings, to a theme's icon or to the
 * missing image, then tinted with a colour or with a palette role. Icon theme, palette and symbol
 * cache belong to the whole application, so a test that changes them puts them back for the next
 * one.
 */
#include "GuiTestSupport.h"
#include "views/common/SymbolProvider.h"

#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// ARGB32 is not premultiplied, so a half-transparent pixel still holds its full tint and colours
// can be compared directly.
QImage drawn(const QString &symbol, const QColor &color, int pixels = 16)
{
    return SymbolProvider::pixmap(symbol, pixels, color, 1.0)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// Counts pixels with an alpha above the threshold. The default leaves out faint edges; a dim
// drawing needs a lower one: at 35 % opacity alpha peaks near 0.35 * 255 = 89, so the missing
// image is counted from 60.
int opaquePixels(const QImage &image, int threshold = 128)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > threshold ? 1 : 0;
    return count;
}

} // namespace

// The exact count makes a symbol added or removed show up here. A name that resolves could still
// render blank, so each one must also leave more than 6 solid pixels.
TEST(SymbolProvider, EveryKnownNameResolvesUnderAdwaita)
{
    useFixedLook();
    const QStringList known = SymbolProvider::knownSymbols();
    EXPECT_EQ(known.size(), 50 + 16) << "the mapping table and our own drawings";
    for (const QString &symbol : known) {
        SymbolProvider::Source from;
        const QIcon icon = SymbolProvider::source(symbol, &from);
        EXPECT_FALSE(icon.isNull()) << symbol.toStdString();
        if (SymbolProvider::isOurs(symbol))
            EXPECT_EQ(from, SymbolProvider::Source::ours) << symbol.toStdString();
        else
            EXPECT_NE(from, SymbolProvider::Source::missing) << symbol.toStdString();
        EXPECT_GT(opaquePixels(drawn(symbol, Qt::black)), 6) << symbol.toStdString() << " draws something";
    }
}

TEST(SymbolProvider, UnknownNamesGetTheMissingImage)
{
    useFixedLook();
    SymbolProvider::Source from;
    const QIcon icon = SymbolProvider::source(QStringLiteral("no.such.symbol"), &from);
    EXPECT_EQ(from, SymbolProvider::Source::missing);
    EXPECT_FALSE(icon.isNull());
    // Adwaita draws it at 35 % opacity.
    EXPECT_GT(opaquePixels(drawn(QStringLiteral("no.such.symbol"), Qt::black), 60), 6);
}

// Compares each pair once, 16 * 15 / 2 = 120 pairs. A pixel differs when its alpha is more than
// 128 apart, so shifts in edge smoothing do not pass for a different glyph.
TEST(SymbolProvider, OurDrawingsAreDistinctGlyphs)
{
    useFixedLook();
    const QStringList ours = SymbolProvider::ourSymbols();
    ASSERT_EQ(ours.size(), 16);
    EXPECT_TRUE(ours.contains(QStringLiteral("waveform")));
    QList<QImage> images;
    for (const QString &symbol : ours)
        images.append(drawn(symbol, Qt::black, 32));
    for (qsizetype i = 0; i < images.size(); ++i) {
        for (qsizetype j = i + 1; j < images.size(); ++j) {
            int differing = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    differing += qAbs(qAlpha(images[i].pixel(x, y)) - qAlpha(images[j].pixel(x, y))) > 128;
            EXPECT_GT(differing, 20) << ours[i].toStdString() << " and " << ours[j].toStdString();
        }
    }
}

TEST(SymbolProvider, TintsEveryPixelAndDimsTheDisabledMode)
{
    useFixedLook();
    const QColor teal(0x1c, 0x79, 0x8a);
    const QImage image = drawn(QStringLiteral("play.fill"), teal);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Edge pixels are skipped: at low alpha, rounding can move the colour off the exact
            // tint.
            if (c.alpha() < 250)
                continue;
            ++opaque;
            EXPECT_EQ(c.rgb(), teal.rgb()) << x << "," << y;
        }
    }
    // Without this an empty image would pass, as the loop would have compared nothing.
    EXPECT_GT(opaque, 20);

    const QIcon icon = SymbolProvider::icon(QStringLiteral("play.fill"), teal);
    const QImage disabled = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    int strongest = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            strongest = qMax(strongest, qAlpha(disabled.pixel(x, y)));
    // 0.45 * 255 is 114.75; the margin of 3 leaves room for rounding.
    EXPECT_NEAR(strongest, 0.45 * 255, 3);
}

// One icon is drawn under both palettes, so its colour must be resolved when it is drawn, not when
// it is made.
TEST(SymbolProvider, RoleIconsFollowThePalette)
{
    useFixedLook(false);
    const QIcon icon = SymbolProvider::icon(QStringLiteral("stop.fill"), ColorRole::red);
    EXPECT_GT(pixelsNear(icon.pixmap(16).toImage(), QColor(0xdb, 0x1a, 0x30), 6), 20);
    QApplication::setPalette(Theme::fixedPalette(true));
    EXPECT_GT(pixelsNear(icon.pixmap(16).toImage(), QColor(0xf2, 0x72, 0x7a), 6), 20);
    QApplication::setPalette(Theme::fixedPalette(false));
}

TEST(SymbolProvider, TheDesktopThemesDashedFallbackIsNotTaken)
{
    useFixedLook();
    // A desktop theme that has "list-add" but no "list-add-symbolic": Qt's own lookup would
    // answer with it; we want Adwaita's symbolic icon.
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("Desk/scalable/actions")));
    test::writeFile(root.filePath(QStringLiteral("Desk/index.theme")),
                    "[Icon Theme]\nName=Desk\nDirectories=scalable/actions\n"
                    "[scalable/actions]\nSize=16\nType=Scalable\nMinSize=8\nMaxSize=512\n");
    QFile::copy(QStringLiteral(":/symbols/circle.svg"),
                root.filePath(QStringLiteral("Desk/scalable/actions/list-add.svg")));
    const QStringList before = QIcon::themeSearchPaths();
    const QString beforeTheme = QIcon::themeName();
    // The old paths stay behind the new one, so that Adwaita can still be found.
    QIcon::setThemeSearchPaths(QStringList{root.path()} + before);
    QIcon::setThemeName(QStringLiteral("Desk"));
    // Earlier tests may have resolved "plus" already, and a cached answer would hide the new
    // theme.
    SymbolProvider::clearCache();

    SymbolProvider::Source from;
    SymbolProvider::source(QStringLiteral("plus"), &from);
    EXPECT_EQ(from, SymbolProvider::Source::themeFile);
    // Our drawing of a circle is a ring; Adwaita's plus is a cross: its centre is drawn.
    const QImage plus = drawn(QStringLiteral("plus"), Qt::black);
    EXPECT_GT(qAlpha(plus.pixel(8, 8)), 128);

    // The checks above are EXPECTs, so a failure still gets here; an ASSERT would return early and
    // leave the Desk theme to later tests.
    QIcon::setThemeSearchPaths(before);
    QIcon::setThemeName(beforeTheme);
    SymbolProvider::clearCache();
}

/*
 * Runs the menu bar artwork checks on pictures drawn into temporary folders, and on the built-in
 * artwork, and compares what they record as lines of text. A test writes its files first, then
 * hands the check a file path, a folder and perhaps a loaded label image, through a helper that
 * runs it as the only group of a fresh run. The cases for the label image go through the real
 * loader, so drawing, loading and checking are exercised together. Each test has its own run and
 * folder, so no case sees another's files.
 */
#include "TestSupport.h"
#include "selfcheck/Checks.h"
#include "selfcheck/SelfCheckRun.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// The checks' names and verdicts, in order, as "✓ name" or "✗ name".
QStringList verdicts(const std::function<void(SelfCheckRun &)> &check)
{
    SelfCheckRun run;
    run.run({{QStringLiteral("Menu bar artwork"), check}});
    QStringList lines;
    // Mark and name share one string, so comparing the lists also covers the order and the number
    // of the checks.
    for (const CheckResult &result : run.results())
        lines << (result.passed ? QStringLiteral("\u2713 ") : QStringLiteral("\u2717 ")) + result.name;
    return lines;
}

// Returns void because ASSERT_TRUE needs it. A failed save leaves only this helper: the calling
// test is marked failed but goes on.
void writeImage(const QString &path, QSize size)
{
    // Saving an image creates no folders, and a new temporary folder has no "resources" in it yet.
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    ASSERT_TRUE(image.save(path));
}

// A mark of `size` logical pixels at `scale`: a ring in `ink` on a transparent ground, or the
// whole square in `ink` when `filled`; an `accent` pixel of another colour when given.
void writeMark(const QString &path, QSize size, int scale, QColor ink, bool filled = false,
               std::optional<QColor> accent = std::nullopt)
{
    // In real pixels: 20 by 18 at scale 2 is an image of 40 by 36.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the ground must be filled even when it is
    // transparent.
    image.fill(filled ? ink : QColor(Qt::transparent));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 2 * scale));
    // The inset keeps the stroke inside the picture: at scale 1 the ring's line runs 2 pixels in
    // and is 2 wide, which leaves a clear margin of 1.
    painter.drawEllipse(
        QRectF(QPointF(), QSizeF(size * scale)).adjusted(2 * scale, 2 * scale, -2 * scale, -2 * scale));
    if (accent) {
        // Without this the ink pen would outline the accent square. It covers 2 by 2 logical
        // pixels in the corner, so 6 by 6 at scale 3.
        painter.setPen(Qt::NoPen);
        painter.setBrush(*accent);
        painter.drawRect(QRect(QPoint(0, 0), QSize(scale * 2, scale * 2)));
    }
    // The painter must let go of the image before it is saved.
    painter.end();
    ASSERT_TRUE(image.save(path));
}

// The last two verdicts, on the label image as the loader reads it from `folder`.
QStringList labelVerdicts(const QString &folder)
{
    const QString file = folder + QStringLiteral("/MenuBarIcon.png");
    const std::optional<MenuBarImage> loaded = MenuBarIcon::load(file);
    // A line that matches no expected pair, so a failed load shows up as such in the comparison.
    if (!loaded)
        return {QStringLiteral("(not loaded)")};
    const QStringList lines =
        verdicts([&](SelfCheckRun &run) { checks::menuBarArtwork(run, file, folder, loaded); });
    // Counted from the end, as the verdicts before these judge the files and are not compared
    // here.
    return lines.mid(lines.size() - 2);
}

} // namespace

// The check gets the run alone and finds the artwork itself. The aspect of 1.11 at 18 points tall
// is that of a picture 20 wide: 20 / 18.
TEST(MenuBarChecks, TheBuiltInArtworkPassesEveryCheck)
{
    const QStringList lines = verdicts([](SelfCheckRun &run) { checks::menuBarArtwork(run); });
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("\u2713 the menu bar artwork exists (in the bundle)"),
                         QStringLiteral("\u2713 it has a real size"),
                         QStringLiteral("\u2713 its aspect is close to square (1.11)"),
                         QStringLiteral("\u2713 it is menu bar sized, not a full app icon (18pt tall)"),
                         QStringLiteral("\u2713 MenuBarIcon@2x.png is alongside it"),
                         QStringLiteral("\u2713 MenuBarIcon@3x.png is alongside it"),
                         QStringLiteral("\u2713 the loaded icon is a template image"),
                         QStringLiteral("\u2713 and is sized for the menu bar"),
                     }));
}

// Neither the path nor the empty folder leads to a picture, and the one failed verdict ends the
// group: nothing is left to measure.
TEST(MenuBarChecks, NoArtworkAnywhere)
{
    QTemporaryDir folder;
    const QStringList lines = verdicts([&](SelfCheckRun &run) {
        checks::menuBarArtwork(run, folder.filePath(QStringLiteral("none/MenuBarIcon.png")), folder.path(),
                               std::nullopt);
    });
    EXPECT_EQ(lines, QStringList{QStringLiteral("\u2717 the menu bar artwork is somewhere findable")});
}

TEST(MenuBarChecks, ARepoCopyTooTallForTheMenuBar)
{
    QTemporaryDir folder;
    // 36 / 30 gives the aspect of 1.20, which passes, so the height alone fails on size. With the
    // bundle path empty, the copy under "resources" is the one found.
    writeImage(folder.filePath(QStringLiteral("resources/MenuBarIcon.png")), QSize(36, 30));
    // No 3x picture is written, so that its check fails next to the passing one for 2x.
    writeImage(folder.filePath(QStringLiteral("resources/MenuBarIcon@2x.png")), QSize(72, 60));
    const QStringList lines = verdicts(
        [&](SelfCheckRun &run) { checks::menuBarArtwork(run, QString(), folder.path(), std::nullopt); });
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("\u2713 the menu bar artwork exists (repo copy)"),
                         QStringLiteral("\u2713 it has a real size"),
                         QStringLiteral("\u2713 its aspect is close to square (1.20)"),
                         QStringLiteral("\u2717 it is menu bar sized, not a full app icon (30pt tall)"),
                         QStringLiteral("\u2713 MenuBarIcon@2x.png is alongside it"),
                         QStringLiteral("\u2717 MenuBarIcon@3x.png is alongside it"),
                     }))
        << "no label image: its two checks are not recorded";
}

TEST(MenuBarChecks, AnUnreadableFileEndsTheGroup)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("MenuBarIcon.png"));
    ASSERT_TRUE(test::writeFile(file, "not a picture"));
    // Holds a size and otherwise only its defaults. The first run must stop before looking at it;
    // the second must fail it on both label checks.
    MenuBarImage untemplated;
    untemplated.size = QSizeF(40, 36);
    const QStringList lines =
        verdicts([&](SelfCheckRun &run) { checks::menuBarArtwork(run, file, folder.path(), untemplated); });
    EXPECT_EQ(lines, (QStringList{QStringLiteral("\u2713 the menu bar artwork exists (in the bundle)"),
                                  QStringLiteral("\u2717 the menu bar artwork loads as an image")}));

    // A real picture at the same path lets the group get past loading and reach the label image.
    writeImage(file, QSize(20, 18));
    const QStringList wrongImage =
        verdicts([&](SelfCheckRun &run) { checks::menuBarArtwork(run, file, folder.path(), untemplated); });
    // With fewer than two lines the start position below would be negative.
    ASSERT_GE(wrongImage.size(), 2);
    EXPECT_EQ(wrongImage.mid(wrongImage.size() - 2),
              (QStringList{QStringLiteral("\u2717 the loaded icon is a template image"),
                           QStringLiteral("\u2717 and is sized for the menu bar")}));
}

// The last two checks look at the pictures the loader read, whatever it says of them.
TEST(MenuBarChecks, TheLoadedArtworkIsAMarkOfOneColourAtTheMenuBarSize)
{
    const QSize mark(20, 18);
    const QColor ink(Qt::black);
    const QString pass = QStringLiteral("\u2713 ");
    const QString fail = QStringLiteral("\u2717 ");
    struct Row {
        const char *name;
        // The scales a picture is written for; one left out has no file.
        QList<int> scales;
        QSize size;
        bool filled;
        std::optional<QColor> accent;
        // This and the next are the verdicts expected, each judged apart from the other.
        bool isTemplate;
        bool sized;
    };
    // Each row after the first departs from it in one respect, so a changed verdict points to that
    // respect.
    const Row rows[] = {
        {"a mark at three scales", {1, 2, 3}, mark, false, std::nullopt, true, true},
        {"an opaque square", {1, 2, 3}, mark, true, std::nullopt, false, true},
        {"a second colour", {1, 2, 3}, mark, false, QColor(Qt::red), false, true},
        {"no 3x picture", {1, 2}, mark, false, std::nullopt, true, false},
        {"an app icon's size", {1, 2, 3}, QSize(36, 36), false, std::nullopt, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // New for each row: a 3x file left by an earlier row would spoil the one that must lack
        // it.
        QTemporaryDir folder;
        for (const int scale : row.scales) {
            const QString suffix = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
            writeMark(folder.filePath(QStringLiteral("MenuBarIcon") + suffix + QStringLiteral(".png")),
                      row.size, scale, ink, row.filled, row.accent);
        }
        EXPECT_EQ(labelVerdicts(folder.path()),
                  (QStringList{(row.isTemplate ? pass : fail) +
                                   QStringLiteral("the loaded icon is a template image"),
                               (row.sized ? pass : fail) + QStringLiteral("and is sized for the menu bar")}));
    }
}

#include "TestSupport.h"
#include "selfcheck/Checks.h"
#include "selfcheck/SelfCheckRun.h"

#include <QDir>
#include <QImage>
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
    for (const CheckResult &result : run.results())
        lines << (result.passed ? QStringLiteral("\u2713 ") : QStringLiteral("\u2717 ")) + result.name;
    return lines;
}

void writeImage(const QString &path, QSize size)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    ASSERT_TRUE(image.save(path));
}

} // namespace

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
    writeImage(folder.filePath(QStringLiteral("resources/MenuBarIcon.png")), QSize(36, 30));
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
    MenuBarImage untemplated;
    untemplated.size = QSizeF(40, 36);
    const QStringList lines =
        verdicts([&](SelfCheckRun &run) { checks::menuBarArtwork(run, file, folder.path(), untemplated); });
    EXPECT_EQ(lines, (QStringList{QStringLiteral("\u2713 the menu bar artwork exists (in the bundle)"),
                                  QStringLiteral("\u2717 the menu bar artwork loads as an image")}));

    writeImage(file, QSize(20, 18));
    const QStringList wrongImage =
        verdicts([&](SelfCheckRun &run) { checks::menuBarArtwork(run, file, folder.path(), untemplated); });
    ASSERT_GE(wrongImage.size(), 2);
    EXPECT_EQ(wrongImage.mid(wrongImage.size() - 2),
              (QStringList{QStringLiteral("\u2717 the loaded icon is a template image"),
                           QStringLiteral("\u2717 and is sized for the menu bar")}));
}

/*
 * Builds small folder trees in a temporary directory and checks which sound names SoundLibrary
 * makes of them and which file stands behind a name. Folders count in the order given, subfolders
 * included, and the earlier one wins a name found twice. The folders are read on construction, so
 * files have to be in place before the library is made; one test adds some afterwards to show that
 * they are not seen. The last test looks at the standard folders instead.
 */
#include "platform/SoundLibrary.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// Makes the parent folders first, as a file cannot be created in a missing one. A failed
// ASSERT_TRUE returns from this helper only: the test is marked as failed but runs on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(test::writeFile(path, "RIFF"));
}

} // namespace

TEST(SoundLibrary, ListsEachNameOnceSortedByCodePoint)
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours"));
    const QString user = dir.filePath(QStringLiteral("user"));
    const QString system = dir.filePath(QStringLiteral("system"));
    touch(ours + QStringLiteral("/Glass.wav"));
    touch(ours + QStringLiteral("/Hero.wav"));
    touch(user + QStringLiteral("/Glass.oga")); // the same name in another folder and format
    touch(user + QStringLiteral("/alarm.ogg"));
    touch(user + QStringLiteral("/.hidden.wav"));
    touch(system + QStringLiteral("/freedesktop/index.theme"));
    touch(system + QStringLiteral("/freedesktop/stereo/bell.oga"));
    touch(system + QStringLiteral("/freedesktop/stereo/Zap.v2.oga"));
    touch(system + QStringLiteral("/freedesktop/stereo/\u00c9cho.oga"));

    const SoundLibrary library({ours, dir.filePath(QStringLiteral("missing")), user, system});
    // By code point Z (U+005A) comes before a (U+0061), and É (U+00C9) after both. Only the last
    // suffix is cut, so Zap.v2.oga gives Zap.v2. The hidden file, index.theme and the missing
    // folder add nothing.
    EXPECT_EQ(library.names(),
              (QStringList{QStringLiteral("Glass"), QStringLiteral("Hero"), QStringLiteral("Zap.v2"),
                           QStringLiteral("alarm"), QStringLiteral("bell"), QStringLiteral("\u00c9cho")}));

    // The first folder that has the name wins.
    EXPECT_EQ(library.filePath(QStringLiteral("Glass")), ours + QStringLiteral("/Glass.wav"));
    EXPECT_EQ(library.filePath(QStringLiteral("bell")),
              system + QStringLiteral("/freedesktop/stereo/bell.oga"));
    // Case has to match exactly, and a name that names() leaves out has no path either.
    EXPECT_EQ(library.filePath(QStringLiteral("glass")), std::nullopt);
    EXPECT_EQ(library.filePath(QStringLiteral("index")), std::nullopt);
    EXPECT_EQ(library.filePath(QString()), std::nullopt);
}

// libcanberra decodes WAV and Ogg Vorbis only: any other file would be offered and then play
// nothing, without the fallback to "Glass".
TEST(SoundLibrary, OffersOnlyFilesThatCanBePlayed)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sounds"));
    // Suffixes match in any case, as in Zap.OGG. Hero.mp3 must not take the name from the Hero.WAV
    // beside it, and a folder called mp3 rules nothing out.
    for (const char *file : {"Glass.wav", "chime.mp3", "Zap.OGG", "drop.oga", "ding.flac", "notes.txt",
                             "mp3/Hero.mp3", "mp3/Hero.WAV"})
        touch(folder + QLatin1Char('/') + QLatin1String(file));
    const SoundLibrary library({folder});
    EXPECT_EQ(library.names(), (QStringList{QStringLiteral("Glass"), QStringLiteral("Hero"),
                                            QStringLiteral("Zap"), QStringLiteral("drop")}));
    EXPECT_EQ(library.filePath(QStringLiteral("chime")), std::nullopt);
    EXPECT_EQ(library.filePath(QStringLiteral("Hero")), folder + QStringLiteral("/mp3/Hero.WAV"));
}

// Names are resolved when the library is made, not by walking the folders on every play.
TEST(SoundLibrary, ReadsItsFoldersOnce)
{
    QTemporaryDir dir;
    const QString early = dir.filePath(QStringLiteral("early"));
    const QString late = dir.filePath(QStringLiteral("late"));
    touch(late + QStringLiteral("/bell.oga"));
    const SoundLibrary library({early, late});
    // early is searched before late, so a second look at the folders would find this file instead
    // of bell.oga.
    touch(early + QStringLiteral("/bell.wav"));
    touch(early + QStringLiteral("/added.wav"));
    EXPECT_EQ(library.names(), QStringList{QStringLiteral("bell")});
    EXPECT_EQ(library.filePath(QStringLiteral("bell")), late + QStringLiteral("/bell.oga"));
    EXPECT_EQ(library.filePath(QStringLiteral("added")), std::nullopt);
}

TEST(SoundLibrary, StandardFoldersStartWithOurOwnThenTheXdgFolders)
{
    const QStringList folders = SoundLibrary::standardFolders();
    ASSERT_GE(folders.size(), 2);
    EXPECT_TRUE(folders[0].endsWith(QStringLiteral("/sounds")));
    // An unset variable reads as an empty string, so this check says something only when
    // XDG_DATA_HOME is set for the run.
    EXPECT_EQ(folders[1], qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/sounds"));
}

/*
 * Checks which file a sound name leads to and what reaches the audio output. The fixture lays out
 * small sound folders under a temporary directory, and a player built over them sends its calls to
 * a fake output that records stop, play and beep as text. Tests compare that record in order,
 * along with the name the player reports as playing. The last test leaves the fixture and looks at
 * the list of names kept for the whole process.
 */
#include "shell/SoundPlayer.h"

#include "TestSupport.h"
#include "platform/Defaults.h"
#include "platform/fake/FakeSoundOutput.h"
#include "sessions/PreferencesStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

class SoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        add(QStringLiteral("ours/Glass.wav"));
        add(QStringLiteral("ours/Hero.wav"));
        add(QStringLiteral("system/freedesktop/stereo/bell.oga"));
    }
    // The assertion in this helper returns from the helper, not from its caller, so a test goes on
    // after a failed write, though it is marked failed.
    void add(const QString &relative)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(test::writeFile(path, "RIFF"));
    }
    SoundLibrary library() const
    {
        // The "user" folder does not exist until a test adds a file to it, so the other tests also
        // cover a missing folder.
        return SoundLibrary({m_dir.filePath(QStringLiteral("ours")), m_dir.filePath(QStringLiteral("user")),
                             m_dir.filePath(QStringLiteral("system"))});
    }
    QString file(const char *relative) const { return m_dir.filePath(QLatin1String(relative)); }

    // Declared before m_prefs, whose initialiser asks it for a path; members are built in
    // declaration order.
    QTemporaryDir m_dir;
    PreferencesStore m_prefs{
        std::make_shared<Defaults>(m_dir.filePath(QStringLiteral("config")), QStringLiteral("s"))};
    FakeSoundOutput m_output;
};

} // namespace

// A stop comes before the play even the first time, so the second call restarts the sound.
TEST_F(SoundPlayerTest, PlaysAnInstalledSoundFromItsBeginning)
{
    SoundPlayer player(m_prefs, m_output, library());
    player.play(QStringLiteral("bell"));
    player.play(QStringLiteral("bell"));
    EXPECT_EQ(m_output.events,
              (QStringList{QStringLiteral("stop:bell"),
                           QStringLiteral("play:bell:") + file("system/freedesktop/stereo/bell.oga"),
                           QStringLiteral("stop:bell"),
                           QStringLiteral("play:bell:") + file("system/freedesktop/stereo/bell.oga")}));
    EXPECT_EQ(player.playing(), QStringLiteral("bell"));
}

TEST_F(SoundPlayerTest, ADifferentSoundLeavesTheFirstSounding)
{
    SoundPlayer player(m_prefs, m_output, library());
    player.play(QStringLiteral("Hero"));
    player.play(QStringLiteral("bell"));
    EXPECT_TRUE(m_output.isSounding(QStringLiteral("Hero")));
    EXPECT_TRUE(m_output.isSounding(QStringLiteral("bell")));
    EXPECT_EQ(player.playing(), QStringLiteral("bell"));
}

TEST_F(SoundPlayerTest, AMissingNamePlaysGlass)
{
    SoundPlayer player(m_prefs, m_output, library());
    player.play(QStringLiteral("NotARealSound"));
    EXPECT_EQ(m_output.events, (QStringList{QStringLiteral("stop:Glass"),
                                            QStringLiteral("play:Glass:") + file("ours/Glass.wav")}));
    EXPECT_EQ(player.playing(), QStringLiteral("Glass"));
}

TEST_F(SoundPlayerTest, AFileThatCannotBePlayedIsNotOfferedAndPlaysGlass)
{
    // Added before the player is made, because the player lists the sounds at that point.
    add(QStringLiteral("user/chime.mp3"));
    SoundPlayer player(m_prefs, m_output, library());
    player.play(QStringLiteral("chime"));
    EXPECT_EQ(m_output.events, (QStringList{QStringLiteral("stop:Glass"),
                                            QStringLiteral("play:Glass:") + file("ours/Glass.wav")}));
}

TEST_F(SoundPlayerTest, NothingToPlayBeepsAndKeepsTheLastSound)
{
    SoundPlayer player(m_prefs, m_output, library());
    player.play(QStringLiteral("Hero"));
    QFile::remove(file("ours/Glass.wav"));
    QFile::remove(file("ours/Hero.wav"));
    // Drops the events of the first Hero, so what is compared below is two beeps, one per failed
    // request.
    m_output.events.clear();

    player.play(QStringLiteral("NotARealSound"));
    // Listed when the player was made, but gone since: tried once more under its own name.
    player.play(QStringLiteral("Hero"));
    EXPECT_EQ(m_output.events, (QStringList{QStringLiteral("beep"), QStringLiteral("beep")}));
    EXPECT_EQ(player.playing(), QStringLiteral("Hero"));
}

TEST(SoundPlayer, TheInstalledNamesAreListedOncePerRun)
{
    // Must come before the file is written: this call fixes the list that the later calls are held
    // to.
    const QStringList before = SoundPlayer::availableSoundNames();
    const QString user = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/sounds");
    ASSERT_TRUE(QDir().mkpath(user));
    const QString name = QStringLiteral("added-") + QString::number(QCoreApplication::applicationPid());
    ASSERT_TRUE(test::writeFile(user + QLatin1Char('/') + name + QStringLiteral(".oga"), "OggS"));
    EXPECT_TRUE(SoundLibrary(SoundLibrary::standardFolders()).names().contains(name));
    EXPECT_FALSE(SoundPlayer::availableSoundNames().contains(name));
    EXPECT_EQ(SoundPlayer::availableSoundNames(), before);
}

/*
 * Tests how the desktop motion preference gets its answer from settings files alone. The fixture
 * has two temporary folders, one for the user's configuration and one for the system's; a test
 * writes files there and calls read(), which hands the folders over in that order and gets the
 * first usable answer with the path it came from, or none. The last test builds the whole
 * preference on a bus connection that cannot open, so the files decide there too.
 */
#include "platform/linux/DesktopMotionPreference.h"

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

class DesktopMotionFiles : public ::testing::Test {
protected:
    // The first folder matters most, as XDG_CONFIG_HOME before XDG_CONFIG_DIRS.
    QString home() const { return m_home.path(); }
    QString system() const { return m_system.path(); }

    void write(const QString &folder, const QString &file, const QByteArray &text)
    {
        const QString path = folder + QLatin1Char('/') + file;
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(test::writeFile(path, text));
    }

    std::optional<DesktopMotionPreference::FileAnswer> read() const
    {
        return DesktopMotionPreference::readFiles({home(), system()});
    }

    QTemporaryDir m_home;
    QTemporaryDir m_system;
};

} // namespace

TEST_F(DesktopMotionFiles, NoSettingAnywhereGivesNoAnswer)
{
    EXPECT_FALSE(read());
    // Both files have the section that is looked at but not the motion key, so a file that merely
    // exists must not count as an answer.
    write(home(), QStringLiteral("kdeglobals"),
          "[General]\nColorScheme=BreezeDark\n[KDE]\nSingleClick=false\n");
    write(home(), QStringLiteral("gtk-3.0/settings.ini"), "[Settings]\ngtk-theme-name=Adwaita\n");
    EXPECT_FALSE(read());
}

TEST_F(DesktopMotionFiles, KdeAnimationSpeedZeroReducesMotion)
{
    // Another section with the same key does not count; KDE's "[$e]" flags are read through.
    write(home(), QStringLiteral("kdeglobals"),
          "[General]\nAnimationDurationFactor=0\n[KDE]\nAnimationDurationFactor[$e]=0\n");
    auto answer = read();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->reduces);
    EXPECT_EQ(answer->source, home() + QStringLiteral("/kdeglobals"));

    // Shortened animations are still animations: the answer is there and says false, which is not
    // the same as having no answer.
    write(home(), QStringLiteral("kdeglobals"), "[KDE]\nAnimationDurationFactor=0.5\n");
    answer = read();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->reduces);
}

TEST_F(DesktopMotionFiles, GtkSettingsAndTheirOrder)
{
    // The key switches animations on, so the expected answer is its opposite: "false" and "0"
    // reduce motion.
    const std::pair<const char *, bool> values[] = {
        {"false", true}, {"0", true}, {"true", false}, {"1", false}};
    for (const auto &[value, reduces] : values) {
        write(home(), QStringLiteral("gtk-3.0/settings.ini"),
              QByteArray("[Settings]\ngtk-enable-animations=") + value + "\n");
        const auto answer = read();
        ASSERT_TRUE(answer) << value;
        EXPECT_EQ(answer->reduces, reduces) << value;
    }
    // GTK 4's file is read before GTK 3's, and the user's folder before the system's.
    write(home(), QStringLiteral("gtk-4.0/settings.ini"), "[Settings]\ngtk-enable-animations=true\n");
    // The loop left "1" in the GTK 3 file, so both of the user's GTK files allow motion and only
    // the source tells which was read. This system file says the opposite, so reading it first
    // would show in the answer.
    write(system(), QStringLiteral("kdeglobals"), "[KDE]\nAnimationDurationFactor=0\n");
    auto answer = read();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->reduces);
    EXPECT_TRUE(answer->source.endsWith(QStringLiteral("gtk-4.0/settings.ini")));

    // A value that says nothing is passed over.
    write(home(), QStringLiteral("gtk-4.0/settings.ini"), "[Settings]\ngtk-enable-animations=maybe\n");
    // Its "1" would otherwise answer next, and the search would never get to the system's folder.
    QFile::remove(home() + QStringLiteral("/gtk-3.0/settings.ini"));
    answer = read();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->reduces);
    EXPECT_EQ(answer->source, system() + QStringLiteral("/kdeglobals"));
}

TEST_F(DesktopMotionFiles, WithoutABusTheFilesDecide)
{
    write(home(), QStringLiteral("gtk-3.0/settings.ini"), "[Settings]\ngtk-enable-animations=false\n");
    // Nothing listens at this path, so the connection is made but not connected. It stays
    // registered under its name until it is disconnected by that name below.
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
    DesktopMotionPreference preference(none, {home(), system()});
    EXPECT_TRUE(preference.reducesMotion());
    EXPECT_TRUE(preference.source().endsWith(QStringLiteral("gtk-3.0/settings.ini")));
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

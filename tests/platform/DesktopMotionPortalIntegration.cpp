// The desktop motion preference against a settings portal of our own on a private session bus
// (tests/support/run-with-session-bus).
#include "TestSupport.h"
#include "platform/linux/DesktopMotionPreference.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// org.freedesktop.portal.Settings as the desktops' portals offer it: Read answers a value, or
// (as portals before 1.17 do) a value wrapped in one more variant; an unknown key is an error.
class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Keyed by group and key joined with a slash, as in
    // "org.gnome.desktop.interface/enable-animations". Tests that insert directly must join them
    // the same way, or Read finds nothing.
    QMap<QString, QVariant> values;
    bool wrapTwice = false;

    // The new value is stored before the signal goes out, so a Read made on hearing it already
    // gets that value.
    void change(const QString &group, const QString &key, const QVariant &value)
    {
        values.insert(group + QLatin1Char('/') + key, value);
        Q_EMIT SettingChanged(group, key, QDBusVariant(value));
    }

public Q_SLOTS:
    Q_SCRIPTABLE QDBusVariant Read(const QString &group, const QString &key)
    {
        const auto found = values.constFind(group + QLatin1Char('/') + key);
        if (found == values.constEnd()) {
            // The error goes out here as the reply, so the empty value returned after it is not
            // sent. This needs the context of a call that came over D-Bus.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("no such key"));
            return {};
        }
        if (wrapTwice)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(*found)));
        return QDBusVariant(*found);
    }

Q_SIGNALS:
    // Scriptable, like Read, because offerPortal() exports scriptable contents alone; without the
    // mark the signal would not reach the bus.
    Q_SCRIPTABLE void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

class DesktopMotionPortal : public ::testing::Test {
protected:
    // A named connection apart from sessionBus(), which the preference uses, so the two meet as
    // separate clients of the bus.
    DesktopMotionPortal()
        : m_portalBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal")))
    {
        EXPECT_TRUE(m_portalBus.isConnected()) << "run under tests/support/run-with-session-bus";
    }
    // The body runs while the portal object is still alive, so the bus lets go of it first.
    // Dropping the connection by name makes the next test's connectToBus open a new one instead of
    // getting this one back.
    ~DesktopMotionPortal() override
    {
        m_portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        m_portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }

    void offerPortal()
    {
        // The object is registered before the name, so nobody finds the service on the bus with no
        // settings behind it.
        ASSERT_TRUE(m_portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                               QDBusConnection::ExportScriptableContents));
        ASSERT_TRUE(m_portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    void gtkFileSays(bool animations)
    {
        QDir().mkpath(config.filePath(QStringLiteral("gtk-3.0")));
        test::writeFile(config.filePath(QStringLiteral("gtk-3.0/settings.ini")),
                        QByteArray("[Settings]\ngtk-enable-animations=") + (animations ? "true" : "false") +
                            "\n");
    }

    std::unique_ptr<DesktopMotionPreference> preference()
    {
        return std::make_unique<DesktopMotionPreference>(QDBusConnection::sessionBus(),
                                                         QStringList{config.path()});
    }

    FakeSettingsPortal portal;
    QTemporaryDir config;

private:
    QDBusConnection m_portalBus;
};

const QString gnome = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeKey = QStringLiteral("enable-animations");
const QString kde = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kdeKey = QStringLiteral("AnimationDurationFactor");

} // namespace

TEST_F(DesktopMotionPortal, GnomesSwitchIsReadAndFollowed)
{
    portal.values.insert(gnome + QLatin1Char('/') + gnomeKey, false);
    offerPortal();
    gtkFileSays(true);
    auto motion = preference();
    EXPECT_FALSE(motion->reducesMotion()) << "the file answers first";
    int changes = 0;
    // Counts flips from here on: 1 when the portal's false replaces the file's true, 2 when
    // animations come back, 3 when they go again.
    QObject::connect(motion.get(), &MotionPreference::changed, [&] { ++changes; });
    ASSERT_TRUE(test::waitUntil([&] { return motion->reducesMotion(); })) << "then the portal";
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(motion->source(), QStringLiteral("portal org.gnome.desktop.interface enable-animations"));

    portal.change(gnome, gnomeKey, true);
    ASSERT_TRUE(test::waitUntil([&] { return !motion->reducesMotion(); }));
    EXPECT_EQ(changes, 2);

    // Sent ahead of the real change on the same connection, and so delivered ahead of it: once the
    // answer has flipped, this one has been dealt with too, and a count of 3 shows that it raised
    // nothing.
    portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("font-name"),
                  QStringLiteral("Cantarell 11"));
    portal.change(gnome, gnomeKey, false);
    ASSERT_TRUE(test::waitUntil([&] { return motion->reducesMotion(); }));
    EXPECT_EQ(changes, 3) << "other settings change nothing";
}

TEST_F(DesktopMotionPortal, KdesAnimationSpeedThroughAnOlderPortal)
{
    portal.wrapTwice = true;
    // The read gives the text "0" inside two variants, the later change the number 1.0 inside one;
    // both forms must be understood. No file is written, so reduced motion can come only from the
    // portal.
    portal.values.insert(kde + QLatin1Char('/') + kdeKey, QStringLiteral("0"));
    offerPortal();
    auto motion = preference();
    ASSERT_TRUE(test::waitUntil([&] { return motion->reducesMotion(); }));
    EXPECT_EQ(motion->source(), QStringLiteral("portal org.kde.kdeglobals.KDE AnimationDurationFactor"));

    portal.change(kde, kdeKey, 1.0);
    ASSERT_TRUE(test::waitUntil([&] { return !motion->reducesMotion(); }));
}

TEST_F(DesktopMotionPortal, WithoutAPortalTheFilesStand)
{
    gtkFileSays(false);
    auto motion = preference();
    EXPECT_TRUE(motion->reducesMotion());
    // Both questions come back as errors: the bus answers in order, so once a later call has
    // come back, so have they. The answer stays.
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    // The blocking call leaves replies that came in meanwhile to the event loop. Without this turn
    // of it, the last check could pass before the errors were handled.
    QCoreApplication::processEvents();
    EXPECT_TRUE(motion->reducesMotion());
}

#include "DesktopMotionPortalIntegration.moc"

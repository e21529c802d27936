// The hub's network-came-back handler on the real reachability seam: Qt's network information
// over NetworkManager, here python3-dbusmock's NetworkManager on a private system bus, and the
// fake planner over real HTTP. Rows that failed to go out are sent when the network comes back.
#include "AwaitTask.h"
#include "FakePlannerProcess.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleSync.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/QtNetworkReachability.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "testing/Fixtures.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

const QString sessionsPath = QStringLiteral("/api/planner/sessions");

// NetworkManager's global states (NMState).
constexpr uint disconnected = 20;
constexpr uint connectedGlobal = 70;

bool setNetworkManagerState(uint state)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop/NetworkManager"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("SetGlobalConnectionState"));
    call << state;
    return QDBusConnection::systemBus().call(call).type() == QDBusMessage::ReplyMessage;
}

class NetworkManagerTest : public ::testing::Test {
protected:
    NetworkManagerTest()
        : m_previousDataHome(qgetenv("XDG_DATA_HOME")), fakes(m_home.path() + QStringLiteral("/config"))
    {
        qputenv("XDG_DATA_HOME", (m_home.path() + QStringLiteral("/data")).toLocal8Bit());
        fakes.clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
    }

    ~NetworkManagerTest() override
    {
        hub.reset();
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    }

    int posted() { return int(fake.requestsTo(sessionsPath).size()); }

private:
    QTemporaryDir m_home;
    QByteArray m_previousDataHome;

protected:
    FakePlannerProcess fake;
    FakePlatform fakes;
    QtNetworkReachability network;
    std::unique_ptr<AppModel> hub;
};

} // namespace

TEST_F(NetworkManagerTest, RowsThatFailedGoOutWhenTheNetworkComesBack)
{
    ASSERT_TRUE(fake.isRunning());
    ASSERT_TRUE(setNetworkManagerState(connectedGlobal)) << "no NetworkManager on the system bus";
    fake.configure(*fakes.defaults);
    PlatformSeams seams = fakes.seams();
    hub = std::make_unique<AppModel>(PlatformSeams{
        seams.clock, seams.workspace, seams.browserBridge, seams.sleepWake, seams.notifications,
        seams.soundOutput, seams.secretStore, seams.urlOpener, network, seams.keyboard, seams.defaults});
    hub->preferences().setTimeZone(QTimeZone::utc());
    ASSERT_TRUE(waitUntil([&] { return hub->isStartupFinished(); }));

    // The network's state is followed from the sign-in on.
    await(hub->verdaleAuth().signIn(QString::fromLatin1(FakePlannerProcess::email),
                                    QString::fromLatin1(FakePlannerProcess::password)));
    ASSERT_TRUE(hub->verdaleAuth().isSignedIn());
    ASSERT_TRUE(waitUntil([&] { return network.status() == NetworkReachability::Status::reachable; }))
        << "Qt's NetworkManager backend did not report the state";
    fakes.clock.advance(1);
    // The row goes out at the session's end and fails; the back-off waits on the unmoved clock.
    fake.fail(sessionsPath, QStringLiteral("500"));
    hub->startSession(test::mode(QStringLiteral("Work")), 600);
    fakes.clock.advance(60);
    hub->sessions().end(false);
    ASSERT_TRUE(waitUntil([&] { return posted() == 1 && hub->verdaleSync()->pendingCount() == 1; }));

    // Going offline sends nothing; coming back sends the row at once.
    fake.clearRequests();
    ASSERT_TRUE(setNetworkManagerState(disconnected));
    ASSERT_TRUE(waitUntil([&] { return network.status() == NetworkReachability::Status::unreachable; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(posted(), 0);
    ASSERT_TRUE(setNetworkManagerState(connectedGlobal));
    ASSERT_TRUE(waitUntil([&] { return network.status() == NetworkReachability::Status::reachable; }));
    ASSERT_TRUE(waitUntil([&] { return hub->verdaleSync()->pendingCount() == 0; }));
    EXPECT_EQ(posted(), 1);
}

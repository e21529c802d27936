// The notification client against python3-dbusmock's notification daemon on a private session
// bus (tests/support/run-with-fake-logind gives the bus; each test starts the daemon it needs):
// what Notify receives, the actions coming back to the hub, and a desktop without the service.
#include "HubFixture.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "sessions/SessionManager.h"
#include "shell/BannerPresenter.h"
#include "shell/NotificationService.h"
#include "testing/Fixtures.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace stillwick;
using test::testMode;

namespace {

// Used both as the bus name to look for and, in emitFromDaemon(), as the interface the signals are
// sent under.
const QString daemon = QStringLiteral("org.freedesktop.Notifications");
const QString daemonPath = QStringLiteral("/org/freedesktop/Notifications");
// The mock's own control interface, apart from the notification one: it reads back recorded calls
// and triggers signals.
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

bool daemonRunning()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(daemon);
}

// python3-dbusmock's notification daemon offering `capabilities`, for as long as it lives.
class MockDaemon {
public:
    // A constructor cannot use ASSERT, so the outcome is kept for isReady() and each test checks
    // it first. `capabilities` is a list separated by spaces, such as `body actions`, and travels
    // to the template as a JSON parameter.
    explicit MockDaemon(const QString &capabilities)
    {
        const QJsonObject parameters{{QStringLiteral("capabilities"), capabilities}};
        // The daemon's errors go straight to the test's own error output, where a failed start can
        // be read.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                         QStringLiteral("notification_daemon"), QStringLiteral("--parameters"),
                         QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))});
        // A started process does not yet own its name, so this also waits up to ten seconds for
        // the name to appear on the bus. If Python cannot be started, the second wait is skipped.
        m_ready = m_process.waitForStarted() && test::waitUntil(daemonRunning, 10000);
    }
    ~MockDaemon()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        // The name must have left the bus before the next test begins, because SetUp() refuses to
        // run while a daemon is registered.
        test::waitUntil([] { return !daemonRunning(); });
    }
    bool isReady() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

struct Call {
    QString method;
    QVariantList args;
};

// Reads the mock's call log, an array of structures with a timestamp, a method name and an array
// of variants. A failed or empty reply gives an empty list, so a caller that polls simply tries
// again.
QList<Call> daemonCalls()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(daemon, daemonPath, mockInterface, QStringLiteral("GetCalls")));
    QList<Call> calls;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    // Qt leaves compound values undecoded in a QDBusArgument. They have to be read in exactly the
    // order sent, with each begin matched by its end.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Call call;
        quint64 timestamp = 0;
        list.beginStructure();
        // The timestamp is not used, but it must be read to reach the method name behind it.
        list >> timestamp >> call.method;
        list.beginArray();
        while (!list.atEnd()) {
            QDBusVariant value;
            list >> value;
            // Takes off the variant wrapper. Arguments that are arrays or maps themselves stay
            // undecoded, which is why the tests read the actions and hints with qdbus_cast.
            call.args.append(value.variant());
        }
        list.endArray();
        list.endStructure();
        calls.append(call);
    }
    list.endArray();
    return calls;
}

// Keeps only the posted notices, so the tests can count them and index them without regard to
// other recorded calls.
QList<Call> notifyCalls()
{
    QList<Call> result;
    for (const Call &call : daemonCalls()) {
        if (call.method == QLatin1String("Notify"))
            result.append(call);
    }
    return result;
}

// Has the daemon send one of its signals, as a desktop does when the user acts on a notice.
void emitFromDaemon(const QString &name, const QString &signature, const QVariantList &args)
{
    QVariantList wrapped;
    for (const QVariant &arg : args)
        wrapped.append(QVariant::fromValue(QDBusVariant(arg)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(daemon, daemonPath, mockInterface, QStringLiteral("EmitSignal"));
    // The signature tells the mock how to type the values: `us` is an unsigned number and a
    // string, `uu` two unsigned numbers.
    call << daemon << name << signature << wrapped;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << qPrintable(reply.errorMessage());
}

// Waits for a task of the client to end with the event loop running, as the app's loop would.
template <typename T> T finish(QCoro::Task<T> task)
{
    // Stays empty until the task ends, which tells an unfinished task from one that returned a
    // default value.
    std::optional<T> result;
    // The lambda object is gone at the end of this statement, while its coroutine may still be
    // suspended. It therefore captures nothing and takes what it needs as parameters, which live
    // in the coroutine's own frame.
    [](QCoro::Task<T> inner, std::optional<T> *out) -> QCoro::Task<void> {
        *out = co_await std::move(inner);
    }(std::move(task), &result);
    EXPECT_TRUE(test::waitUntil([&result] { return result.has_value(); }));
    // After a timeout the caller gets a default value, so T must be default constructible. The
    // expectation above has already recorded the failure.
    return result.value_or(T{});
}

class NotificationsDBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first, because daemonRunning() uses the connection's interface object, and
        // Qt returns a null one without a connection.
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "run through tests/support/run-with-fake-logind";
        ASSERT_FALSE(daemonRunning()) << "a notification service is already on this bus";
    }
};

} // namespace

TEST_F(NotificationsDBusTest, TheNoticeArrivesAsSentAndOnlyOurActionsComeBack)
{
    // `body-markup` is what makes the escaped body below the expected one.
    MockDaemon mock(QStringLiteral("body body-markup actions"));
    ASSERT_TRUE(mock.isReady());
    FreedesktopNotifications client;
    const Notifications::Capabilities offered = finish(client.capabilities());
    EXPECT_TRUE(offered.available);
    EXPECT_TRUE(offered.actions);

    Notifications::Notice notice;
    notice.title = QStringLiteral("Q&A session done");
    notice.body = QStringLiteral("25m focused \u00B7 1 distraction <b>");
    notice.actions = {{QStringLiteral("START_BREAK"), QStringLiteral("Start break")},
                      {QStringLiteral("START_ANOTHER"), QStringLiteral("Start another")}};
    notice.tag = QStringLiteral("5E55E55E-0000-4000-A000-000000000001");
    const Notifications::Delivery delivery = finish(client.post(notice));
    ASSERT_TRUE(delivery.id) << qPrintable(delivery.error);

    const QList<Call> calls = notifyCalls();
    ASSERT_EQ(calls.size(), 1);
    const QVariantList &args = calls.constFirst().args;
    // Notify takes the application name, the replaced id, the icon, the title, the body, the
    // actions, the hints and the timeout, in this order. The indexes below follow it.
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args.at(0).toString(), QStringLiteral("Stillwick"));
    EXPECT_EQ(args.at(1).toUInt(), 0u) << "a new notice replaces nothing";
    // The ampersand arrives unchanged even though the server reads markup: only the body can hold
    // markup, so only the body is escaped.
    EXPECT_EQ(args.at(3).toString(), QStringLiteral("Q&A session done"));
    EXPECT_EQ(args.at(4).toString(), QStringLiteral("25m focused \u00B7 1 distraction &lt;b&gt;"))
        << "a server that reads markup gets the text escaped";
    // On the bus the actions are one flat list of names and labels in turn, so two actions make
    // four strings.
    EXPECT_EQ(qdbus_cast<QStringList>(args.at(5)),
              (QStringList{QStringLiteral("START_BREAK"), QStringLiteral("Start break"),
                           QStringLiteral("START_ANOTHER"), QStringLiteral("Start another")}));
    const QVariantMap hints = qdbus_cast<QVariantMap>(args.at(6));
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("app.stillwick.Stillwick"));
    EXPECT_EQ(hints.value(QStringLiteral("suppress-sound")).toBool(), true) << "the app plays its own sound";
    EXPECT_EQ(hints.value(QStringLiteral("urgency")).toInt(), 1);
    // Minus one leaves the time on screen to the server.
    EXPECT_EQ(args.at(7).toInt(), -1);

    QStringList actions;
    QList<quint32> closed;
    QObject::connect(&client, &Notifications::actionInvoked,
                     [&actions](quint32 id, const QString &action, const QString &token) {
                         actions.append(QStringLiteral("%1 %2 [%3]").arg(id).arg(action, token));
                     });
    QObject::connect(&client, &Notifications::noticeClosed, [&closed](quint32 id) { closed.append(id); });
    // A server of the current version sends the token for the focus before the action.
    emitFromDaemon(QStringLiteral("ActivationToken"), QStringLiteral("us"),
                   {*delivery.id + 100, QStringLiteral("theirs")});
    // The id lies 100 above ours and stands for another application's notice. Neither this action
    // nor the token sent before it may show up in the list.
    emitFromDaemon(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                   {*delivery.id + 100, QStringLiteral("START_BREAK")});
    emitFromDaemon(QStringLiteral("ActivationToken"), QStringLiteral("us"),
                   {*delivery.id, QStringLiteral("token-for-us")});
    emitFromDaemon(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                   {*delivery.id, QStringLiteral("START_ANOTHER")});
    // An older one sends none.
    emitFromDaemon(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                   {*delivery.id, QStringLiteral("START_BREAK")});
    // Sent last as an end marker. Signals from one sender arrive in order, so once this one is
    // seen the earlier ones have been handled, and a missing entry really means it was ignored.
    emitFromDaemon(QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {*delivery.id, 2u});
    ASSERT_TRUE(test::waitUntil([&closed] { return !closed.isEmpty(); }));
    // Each token serves one action: START_ANOTHER takes the one sent for our id, and START_BREAK
    // after it has none left and shows empty brackets.
    EXPECT_EQ(actions, (QStringList{QStringLiteral("%1 START_ANOTHER [token-for-us]").arg(*delivery.id),
                                    QStringLiteral("%1 START_BREAK []").arg(*delivery.id)}))
        << "another application's notice is not ours";
    EXPECT_EQ(closed, QList<quint32>{*delivery.id});

    // A notice for the same session replaces the one on screen.
    notice.body = QStringLiteral("26m focused");
    const Notifications::Delivery again = finish(client.post(notice));
    ASSERT_TRUE(again.id);
    const Notifications::Delivery replacing = finish(client.post(notice));
    ASSERT_EQ(notifyCalls().size(), 3);
    // The third call is the last post. It has the same tag as the second, so it must name the
    // second's id as the one to replace.
    EXPECT_EQ(notifyCalls().at(2).args.at(1).toUInt(), *again.id);
    EXPECT_TRUE(replacing.id);
}

TEST_F(NotificationsDBusTest, ADaemonWithoutActionsIsAuthorizedWithoutButtons)
{
    MockDaemon mock(QStringLiteral("body"));
    ASSERT_TRUE(mock.isReady());
    FreedesktopNotifications client;
    NotificationService service(client);
    service.configure();
    // Unlike with the fake, the answer comes over the bus, so configure() returns before the
    // authorization is known.
    ASSERT_TRUE(test::waitUntil(
        [&service] { return service.authorization() == NotificationService::Authorization::authorized; }));
    EXPECT_FALSE(service.actionsSupported());

    const Session session =
        test::endedSession(SessionType::work, QStringLiteral("Work"), ModeKind::focus, 1500);
    service.notifySessionEnded(session);
    ASSERT_TRUE(test::waitUntil([] { return !notifyCalls().isEmpty(); }));
    // A copy, because the list returned by notifyCalls() is gone at the end of the statement.
    const QVariantList args = notifyCalls().constFirst().args;
    EXPECT_EQ(args.at(3).toString(), QStringLiteral("Work session done"));
    EXPECT_EQ(args.at(4).toString(), QStringLiteral("25m focused")) << "plain text for a plain-text server";
    EXPECT_TRUE(qdbus_cast<QStringList>(args.at(5)).isEmpty());
}

TEST_F(NotificationsDBusTest, StartBreakOnTheNoticeStartsTheBreakThroughTheHub)
{
    MockDaemon mock(QStringLiteral("body actions"));
    ASSERT_TRUE(mock.isReady());
    FreedesktopNotifications client;
    test::Hub m;
    // The client is declared before the fixture, so it outlives the model that uses it.
    AppModel &hub = m.build(&client);
    // A session that ended before the desktop had answered would take the fallback, and no notice
    // would reach the daemon.
    ASSERT_TRUE(test::waitUntil([&hub] {
        return hub.notifications().authorization() == NotificationService::Authorization::authorized;
    }));

    hub.startSession(testMode(QStringLiteral("Work"), ModeKind::focus, 1));
    // The mode lasts one minute, so moving the fake clock by 60 seconds ends the session without
    // real waiting.
    m.fakes.clock.advance(60);
    ASSERT_TRUE(test::waitUntil([] { return !notifyCalls().isEmpty(); }));
    const QVariantList args = notifyCalls().constFirst().args;
    EXPECT_EQ(args.at(3).toString(), QStringLiteral("Work session done"));
    EXPECT_EQ(args.at(4).toString(), QStringLiteral("1m focused"));
    EXPECT_EQ(qdbus_cast<QStringList>(args.at(5)),
              (QStringList{QStringLiteral("START_BREAK"), QStringLiteral("Start break"),
                           QStringLiteral("START_ANOTHER"), QStringLiteral("Start another")}));
    EXPECT_FALSE(hub.banner().isShown());
    ASSERT_TRUE(hub.pendingEnd());

    QStringList broughtForward;
    // The check inside the callback proves the order: by the time the window is asked to come
    // forward, the new session must already be current.
    hub.notifications().onBringForward = [&](const QString &token) {
        broughtForward.append(token);
        EXPECT_TRUE(hub.sessions().currentSession()) << "after the session has started";
    };
    // The daemon numbers its notices from 1.
    emitFromDaemon(QStringLiteral("ActivationToken"), QStringLiteral("us"),
                   {1u, QStringLiteral("xdg-token-1")});
    emitFromDaemon(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                   {1u, QStringLiteral("START_BREAK")});
    ASSERT_TRUE(test::waitUntil([&hub] { return hub.sessions().currentSession().has_value(); }));
    EXPECT_EQ(hub.sessions().currentSession()->effectiveKind(), ModeKind::rest);
    EXPECT_FALSE(hub.pendingEnd()) << "the start withdraws the end prompt";
    EXPECT_EQ(broughtForward, QStringList{QStringLiteral("xdg-token-1")})
        << "the app comes forward with the token";
}

TEST_F(NotificationsDBusTest, WithoutANotificationServiceTheAppGoesOnWithTheBanner)
{
    FreedesktopNotifications client;
    test::LogCapture log("stillwick.notifications");
    test::Hub m;
    AppModel &hub = m.build(&client);
    ASSERT_TRUE(test::waitUntil([&hub] {
        return hub.notifications().authorization() == NotificationService::Authorization::unavailable;
    }));

    hub.startSession(testMode(QStringLiteral("Work"), ModeKind::focus, 1));
    // Starting a session is what makes the service ask for permission, and the refusal comes back
    // over the bus. The search is for the fixed prefix because the rest is the bus's own error
    // text.
    ASSERT_TRUE(test::waitUntil(
        [&log] { return !log.messages().filter(QStringLiteral("authorization failed: ")).isEmpty(); }));
    m.fakes.clock.advance(60);
    EXPECT_EQ(hub.notifications().authorization(), NotificationService::Authorization::unavailable);
    EXPECT_TRUE(hub.banner().isShown()) << "the banner announces the end instead";
    EXPECT_TRUE(hub.pendingEnd());
    // Losing the notice does not touch the session itself: it is archived as completed.
    EXPECT_EQ(hub.sessions().archive().sessions.last().status, SessionStatus::completed);

    // Started while the end prompt of the first session is still open, so the prompt must not hold
    // up the next start.
    hub.startSession(testMode(QStringLiteral("Write"), ModeKind::focus, 1));
    EXPECT_EQ(hub.sessions().currentSession()->status, SessionStatus::running) << "and the app goes on";
}

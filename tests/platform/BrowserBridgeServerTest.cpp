/*
 * Runs the browser bridge server against real local sockets, with a clock the tests move by hand
 * and, for the fixture's server, a process table they write. A peer connects, introduces itself as
 * the host, passes on the extension's hello, and from then on receives requests and sends replies
 * matched by id. Server and FakeHost peers share the test's thread, so bytes move when events are
 * processed; that is why checks follow a wait or a processEvents call. The FakeHost peers also
 * share one process id, so the table must name the right browser before a host introduces itself.
 */
#include "platform/linux/BrowserBridgeServer.h"

#include "BrowserHostSupport.h"
#include "TestSupport.h"
#include "platform/fake/FakeClock.h"
#include "platform/linux/BrowserProtocol.h"
#include "platform/linux/NativeMessageReader.h"

#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace stillwick;
using namespace stillwick::test;
using Status = BrowserBridgeServer::Reply::Status;

namespace {

// Starts a request without waiting for it: a QCoro task runs at once up to its first suspension
// and goes on after the returned Task is dropped. The answer is written through `out` later, so
// the server and the optional must outlive the request. The request object is taken by value
// because a reference could dangle once the caller has moved on.
QCoro::Task<void> ask(BrowserBridgeServer &server, quint64 connection, QJsonObject request,
                      std::optional<BrowserBridgeServer::Reply> &out)
{
    out = co_await server.request(connection, std::move(request));
}

// The server is declared last because its constructor takes the clock and the process table's
// root. Members are destroyed in reverse order, so it also goes away before both of them.
class BrowserBridgeServerTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so tests may take a listening server
    // for granted.
    void SetUp() override
    {
        path = dir.path() + QStringLiteral("/bridge");
        ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
    }

    // A host with our extension connected, started by the browser running `executable`;
    // returns its connection number. Hosts made earlier must have been accepted already.
    quint64 connectExtension(FakeHost &host,
                             const QString &executable = QStringLiteral("/usr/lib/chromium/chromium"),
                             BrowserBridgeServer *to = nullptr)
    {
        // This rewrites the single entry that all hosts of this process share, hence the demand
        // that earlier hosts have been accepted.
        processes.browserIs(executable);
        std::optional<quint64> connection;
        // The lambda writes to a local by reference. The connection must therefore be cut before
        // this function returns, or the next extension to connect would write into a dead stack
        // frame.
        QMetaObject::Connection watch = QObject::connect(
            to ? to : &server, &BrowserBridgeServer::extensionConnected,
            [&](const BrowserBridgeServer::Extension &extension) { connection = extension.connection; });
        // The order is fixed: the server drops a peer whose first message is not the host's
        // introduction.
        host.send(hostHello());
        host.send(json(extensionHello));
        EXPECT_TRUE(waitUntil([&] { return connection.has_value(); }));
        QObject::disconnect(watch);
        // Zero stands for "never connected"; the failed EXPECT above has already marked the test,
        // which then carries on.
        return connection.value_or(0);
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/bridge-XXXXXX")};
    QString path;
    FakeClock clock;
    FakeProcessTable processes;
    // The third argument replaces the system's process table. Servers built with the clock alone
    // read the real one.
    BrowserBridgeServer server{clock, nullptr, processes.root()};
};

} // namespace

TEST_F(BrowserBridgeServerTest, KnowsWhichBrowserEachExtensionRunsIn)
{
    FakeHost chromium(path);
    connectExtension(chromium);
    FakeHost firefox(path);
    // A pid other than the default 321 gives this browser an entry of its own, so the pid checks
    // below can tell the two apart.
    processes.browserIs(QStringLiteral("/usr/lib/firefox-esr/firefox-esr"), 654);
    firefox.send(hostHello(QLatin1String(BrowserProtocol::firefoxAddonId)));
    firefox.send(json(R"({"type":"hello","protocol":1,"browser":"Firefox","version":"1.0"})"));
    // Firefox must be registered before the next host changes the parent recorded for this
    // process.
    ASSERT_TRUE(waitUntil([&] { return server.extensions().size() == 2; }));
    FakeHost other(path);
    // This reuses pid 321 and points its exe link at another program. Chromium is still found
    // below, so a registered extension keeps the browser it was given and is not looked up again.
    connectExtension(other, QStringLiteral("/opt/some/unknown-browser"));
    ASSERT_TRUE(waitUntil([&] { return server.extensions().size() == 3; }));

    ASSERT_EQ(server.extensions(QStringLiteral("chromium")).size(), 1);
    EXPECT_EQ(server.extensions(QStringLiteral("chromium")).first().browserPid, 321);
    ASSERT_EQ(server.extensions(QStringLiteral("firefox-esr")).size(), 1);
    EXPECT_EQ(server.extensions(QStringLiteral("firefox-esr")).first().browserName,
              QStringLiteral("Firefox"));
    EXPECT_EQ(server.extensions(QStringLiteral("firefox-esr")).first().browserPid, 654);
    EXPECT_EQ(server.extensions().first().browserId, QString()); // the newest first; no browser we know

    // A host alone, before its extension says hello, is no extension yet.
    FakeHost quiet(path);
    processes.browserIs(QStringLiteral("/opt/google/chrome/chrome"));
    quiet.send(hostHello());
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.extensions(QStringLiteral("google-chrome")).isEmpty());

    QStringList gone;
    // The server outlives this test body and may report more disconnections during teardown. The
    // context is declared after `gone` and so destroyed before it, which ends the connection while
    // the list still exists.
    QObject context;
    QObject::connect(
        &server, &BrowserBridgeServer::extensionDisconnected, &context,
        [&](const BrowserBridgeServer::Extension &extension) { gone.append(extension.browserId); });
    chromium.socket.disconnectFromServer();
    // Comparing the whole list also checks that no other extension is reported gone.
    ASSERT_TRUE(waitUntil([&] { return gone == QStringList{QStringLiteral("chromium")}; }));
    EXPECT_TRUE(server.extensions(QStringLiteral("chromium")).isEmpty());
}

TEST_F(BrowserBridgeServerTest, SendsRequestsWithIdsAndHandsBackCheckedAnswers)
{
    FakeHost host(path);
    const quint64 connection = connectExtension(host);

    std::optional<BrowserBridgeServer::Reply> front;
    std::optional<BrowserBridgeServer::Reply> close;
    // Both requests are started before either is answered, so the replies can be told apart by id
    // alone.
    ask(server, connection, json(R"({"type":"frontTab"})"), front);
    ask(server, connection, json(R"({"type":"closeTab","tabId":9})"), close);
    ASSERT_TRUE(waitUntil([&] { return host.received.size() == 2; }));
    // The requests carried no id of their own; the server added these. A missing id reads as 0, so
    // two missing ones would fail the inequality below.
    const int frontId = host.received[0].value(QStringLiteral("id")).toInt();
    const int closeId = host.received[1].value(QStringLiteral("id")).toInt();
    EXPECT_NE(frontId, closeId);
    EXPECT_EQ(host.received[1].value(QStringLiteral("tabId")).toInt(), 9);

    // Answered out of order, each reaches its own request.
    host.send({{QStringLiteral("type"), QStringLiteral("reply")},
               {QStringLiteral("id"), closeId},
               {QStringLiteral("ok"), false},
               {QStringLiteral("error"), QStringLiteral("No tab with id: 9.")}});
    host.send({{QStringLiteral("type"), QStringLiteral("reply")},
               {QStringLiteral("id"), frontId},
               {QStringLiteral("ok"), true},
               {QStringLiteral("result"),
                json(R"({"window":true,"url":"https://a.test/","tabId":9,"lastTab":false})")}});
    ASSERT_TRUE(waitUntil([&] { return front && close; }));
    EXPECT_EQ(front->status, Status::ok);
    EXPECT_EQ(front->result.value(QStringLiteral("url")).toString(), QStringLiteral("https://a.test/"));
    // An "ok" of false is a valid answer: it ends the request as refused, with the extension's
    // error text unchanged, and leaves the connection open.
    EXPECT_EQ(close->status, Status::refused);
    EXPECT_EQ(close->error, QStringLiteral("No tab with id: 9."));

    // A late answer to nothing is ignored; the connection stays.
    host.send({{QStringLiteral("type"), QStringLiteral("reply")},
               {QStringLiteral("id"), frontId},
               {QStringLiteral("ok"), true},
               {QStringLiteral("result"), json(R"({"window":false})")}});
    QCoreApplication::processEvents();
    EXPECT_EQ(server.extensions().size(), 1);
}

TEST_F(BrowserBridgeServerTest, ARequestWithoutAnswerTimesOutAndOneToAVanishedExtensionEnds)
{
    FakeHost host(path);
    const quint64 connection = connectExtension(host);
    std::optional<BrowserBridgeServer::Reply> slow;
    ask(server, connection, json(R"({"type":"frontTab"})"), slow);
    // The two steps add up to 3.0 seconds: still waiting at 2.9, timed out at 3.0. Advancing the
    // clock settles the request directly, so no event processing is needed before the check.
    clock.advance(2.9);
    EXPECT_FALSE(slow.has_value());
    clock.advance(0.1);
    ASSERT_TRUE(slow.has_value());
    EXPECT_EQ(slow->status, Status::timedOut);

    std::optional<BrowserBridgeServer::Reply> cut;
    ask(server, connection, json(R"({"type":"frontTab"})"), cut);
    // Two messages, because the request that timed out was sent as well. Waiting for the second
    // makes sure the connection is cut while that request is under way.
    ASSERT_TRUE(waitUntil([&] { return host.received.size() == 2; }));
    host.socket.disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return cut.has_value(); }));
    EXPECT_EQ(cut->status, Status::disconnected);

    std::optional<BrowserBridgeServer::Reply> none;
    ask(server, connection, json(R"({"type":"frontTab"})"), none);
    // The connection number is no longer known, so the request ends at once, without a turn of the
    // event loop.
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->status, Status::disconnected);
}

TEST_F(BrowserBridgeServerTest, DropsPeersThatBreakTheProtocol)
{
    // The length prefix is little-endian here: bytes 00 00 10 00 read as 0x00100000, or 1048576.
    // No body follows, so the peer has to be dropped on the announced length alone.
    QByteArray oversized = QByteArray::fromHex("00001000"); // 1 MiB
    // The messages are sent in order on a fresh connection; `reason` is the beginning of the text
    // the server must report.
    struct Case {
        const char *name;
        QList<QByteArray> messages;
        const char *reason;
    };
    const QByteArray host = NativeMessageReader::encode(hostHello());
    processes.browserIs(QStringLiteral("/usr/lib/chromium/chromium"));
    const QByteArray hello = NativeMessageReader::encode(json(extensionHello));
    // Cases that start with `host` get past the introduction, so the message after it is what
    // breaks the rule. In the malformed case the prefix 03000000 announces three bytes and exactly
    // three follow: the framing is right and the JSON is wrong.
    const QList<Case> cases = {
        {"no introduction", {hello}, "the first message must introduce the host"},
        {"another extension",
         {NativeMessageReader::encode(hostHello(QStringLiteral("chrome-extension://aaaa/")))},
         "a host for another extension (chrome-extension://aaaa/)"},
        {"oversized", {host, hello, oversized}, "message of 1048576 bytes is over the limit"},
        {"malformed", {host, QByteArray::fromHex("03000000") + "{{{"}, "message is not valid JSON"},
        {"unknown type",
         {host, NativeMessageReader::encode(json(R"({"type":"evil"})"))},
         "unknown message type from the extension"},
        {"reply before hello",
         {host, NativeMessageReader::encode(json(R"({"type":"reply","id":1,"ok":true,"result":{}})"))},
         "a reply before the extension said hello"},
    };
    for (const Case &c : cases) {
        FakeHost peer(path);
        QStringList refused;
        const QMetaObject::Connection watch =
            QObject::connect(&server, &BrowserBridgeServer::peerRefused,
                             [&](const QString &reason) { refused.append(reason); });
        for (const QByteArray &bytes : c.messages)
            peer.sendRaw(bytes);
        ASSERT_TRUE(peer.closedByServer()) << c.name;
        // Exactly one report per dropped peer, even where further messages follow the first.
        ASSERT_EQ(refused.size(), 1) << c.name;
        EXPECT_TRUE(refused.first().startsWith(QLatin1String(c.reason)))
            << c.name << ": " << refused.first().toStdString();
        QObject::disconnect(watch);
    }
    // The oversized case had already said hello, so this also shows that a dropped peer's
    // extension is taken off the list.
    EXPECT_TRUE(server.extensions().isEmpty());
}

TEST_F(BrowserBridgeServerTest, ABadAnswerEndsTheConnectionAndItsWaitingRequests)
{
    FakeHost host(path);
    const quint64 connection = connectExtension(host);
    std::optional<BrowserBridgeServer::Reply> front;
    std::optional<BrowserBridgeServer::Reply> other;
    ask(server, connection, json(R"({"type":"frontTab"})"), front);
    ask(server, connection, json(R"({"type":"blankTab","tabId":3})"), other);
    ASSERT_TRUE(waitUntil([&] { return host.received.size() == 2; }));
    // The reply is well formed and its id is right, but "window" holds a string where a boolean is
    // required.
    host.send({{QStringLiteral("type"), QStringLiteral("reply")},
               {QStringLiteral("id"), host.received[0].value(QStringLiteral("id"))},
               {QStringLiteral("ok"), true},
               {QStringLiteral("result"), json(R"({"window":"yes"})")}});
    ASSERT_TRUE(host.closedByServer());
    // There is no further wait: both requests must be settled by the time the peer sees the
    // connection close.
    ASSERT_TRUE(front && other);
    EXPECT_EQ(front->status, Status::protocolError);
    EXPECT_EQ(front->error, QStringLiteral("a bad answer to frontTab: \"window\" must be true or false"));
    // The second request never got an answer. It shares the status of the fault that ended the
    // connection instead of reporting a plain disconnect.
    EXPECT_EQ(other->status, Status::protocolError);
}

TEST_F(BrowserBridgeServerTest, APeerThatNeverIntroducesItselfIsDropped)
{
    FakeHost peer(path);
    // The pending timer shows that the server has accepted the peer and started its deadline.
    // Advancing the clock earlier would use up the time before the deadline existed.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    clock.advance(BrowserBridgeServer::handshakeSeconds);
    ASSERT_TRUE(peer.closedByServer());

    // A host whose extension never says hello holds its slot no longer.
    FakeHost host(path);
    host.send(hostHello());
    ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 1; }));
    // The introduction alone does not lift the deadline: the peer is still connected 0.1 seconds
    // before it and dropped when it is reached.
    clock.advance(BrowserBridgeServer::handshakeSeconds - 0.1);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.socket.state(), QLocalSocket::ConnectedState);
    clock.advance(0.1);
    ASSERT_TRUE(host.closedByServer());

    // The deadline ends with the extension's hello.
    FakeHost complete(path);
    connectExtension(complete);
    clock.advance(BrowserBridgeServer::handshakeSeconds * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.extensions().size(), 1);
}

// What a host says about its browser is not believed: the browser is the process that
// started it, as the kernel and the process table tell.
TEST_F(BrowserBridgeServerTest, TheBrowserIsReadFromThePeersProcessNotFromItsWord)
{
    FakeHost liar(path);
    processes.browserIs(QStringLiteral("/usr/bin/python3"), 777);
    QJsonObject claim = hostHello();
    // The claim names a known browser and pid 321, while the table says python3 and 777, so each
    // check below shows which source was used.
    claim.insert(QStringLiteral("browserExecutable"), QStringLiteral("/usr/lib/chromium/chromium"));
    claim.insert(QStringLiteral("browserPid"), 321);
    liar.send(claim);
    liar.send(json(extensionHello));
    ASSERT_TRUE(waitUntil([&] { return server.extensions().size() == 1; }));
    EXPECT_EQ(server.extensions().first().browserId, QString());
    EXPECT_EQ(server.extensions().first().browserPid, 777);
    EXPECT_EQ(server.extensions().first().browserExecutable, QStringLiteral("/usr/bin/python3"));
    EXPECT_TRUE(server.extensions(QStringLiteral("chromium")).isEmpty());

    // Against the real process table: the test itself is no browser.
    BrowserBridgeServer real(clock);
    const QString realPath = dir.path() + QStringLiteral("/real");
    ASSERT_TRUE(real.listen(realPath));
    FakeHost host(realPath);
    host.send(claim);
    host.send(json(extensionHello));
    ASSERT_TRUE(waitUntil([&] { return real.extensions().size() == 1; }));
    // The peer is this very process, so the browser that "started" it is the test's own parent.
    EXPECT_EQ(real.extensions().first().browserPid, qint64(getppid()));
    EXPECT_EQ(real.extensions().first().browserId, QString());
}

// A peer that stops reading what it is sent is dropped before the unsent bytes pile up; one
// that reads keeps its connection however much it is sent.
TEST_F(BrowserBridgeServerTest, APeerThatDoesNotReadIsDropped)
{
    for (const bool reads : {true, false}) {
        FakeHost host(path);
        const quint64 connection = connectExtension(host);
        if (!reads) {
            // Nothing is taken from the kernel once a byte waits unread.
            QObject::disconnect(&host.socket, &QLocalSocket::readyRead, nullptr, nullptr);
            host.socket.setReadBufferSize(1);
        }
        QStringList refused;
        const QMetaObject::Connection watch =
            QObject::connect(&server, &BrowserBridgeServer::peerRefused,
                             [&](const QString &reason) { refused.append(reason); });
        // More than the limit in all; without a reader, as much as it takes to fill the
        // kernel's buffers and the limit.
        std::vector<std::optional<BrowserBridgeServer::Reply>> replies(reads ? 12000 : 100000);
        // `ask` keeps a reference to its element, so the vector has its full size from the start;
        // growing it would move the elements. The loop stops at the first refusal, as later
        // requests would have no connection.
        for (std::size_t i = 0; i < replies.size() && refused.isEmpty(); ++i) {
            ask(server, connection, json(R"({"type":"frontTab"})"), replies[i]);
            // On every 50th request, from the first on, the sockets get a chance to move data.
            // Without this even a willing reader would never run, and the unsent bytes would pile
            // up for it too.
            if (i % 50 == 0)
                QCoreApplication::processEvents();
        }
        if (reads) {
            EXPECT_TRUE(refused.isEmpty());
            EXPECT_EQ(server.extensions().size(), 1);
        } else {
            // No ASSERT here: the waiting requests below must be settled whatever happens.
            EXPECT_EQ(refused, QStringList{QStringLiteral("a peer that does not read what it is sent")});
            EXPECT_TRUE(server.extensions().isEmpty());
        }
        QObject::disconnect(watch);
        host.socket.abort();
        waitUntil([&] { return server.extensions().isEmpty(); });
        // Any request still waiting is timed out now, while `replies` exists; settled later, it
        // would write into a destroyed vector.
        clock.advance(BrowserBridgeServer::defaultTimeoutSeconds);
    }
}

TEST_F(BrowserBridgeServerTest, LeavesTheSocketOfAnotherRunningAppAlone)
{
    BrowserBridgeServer second(clock);
    EXPECT_FALSE(second.listen(path));
    EXPECT_EQ(second.errorString(),
              QStringLiteral("Another Stillwick is already listening on %1.").arg(path));
    // The failed attempt must not have removed or replaced the socket file, so the first server
    // can still be reached through it.
    FakeHost host(path);
    connectExtension(host);

    // A socket left behind by an app that was killed is taken over.
    server.close();
    // Closing a bound Unix socket does not remove its file, so this leaves a name behind with
    // nobody listening on it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most one byte less than the array holds keeps the final zero from the
    // initialisation.
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(second.listen(path)) << second.errorString().toStdString();
    FakeHost again(path);
    // The second server is passed in so that its signal is watched; a result other than 0 means
    // the extension registered there.
    EXPECT_NE(connectExtension(again, QStringLiteral("/usr/lib/chromium/chromium"), &second), 0u);
}

TEST_F(BrowserBridgeServerTest, RefusesAFolderOthersCanWriteTo)
{
    const QString open = dir.path() + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkpath(open));
    // Set with chmod because the mode given when a folder is made is cut down by the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    BrowserBridgeServer other(clock);
    EXPECT_FALSE(other.listen(open + QStringLiteral("/bridge")));
    EXPECT_EQ(
        other.errorString(),
        QStringLiteral("Cannot listen for the browser extension: %1 is writable by other users.").arg(open));
}

// Only root can start a process of another user; elsewhere this is skipped.
TEST_F(BrowserBridgeServerTest, RefusesAProcessOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // Let the other user reach the socket at all, so that only the credential check stands.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    // On Linux, connecting to a Unix socket needs write permission on its file.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    QStringList refused;
    QObject::connect(&server, &BrowserBridgeServer::peerRefused,
                     [&](const QString &reason) { refused.append(reason); });
    const QByteArray socketPath = QFile::encodeName(path);
    // Encoded before the fork, so that the child is left with little more than system calls.
    const QByteArray hello =
        NativeMessageReader::encode(hostHello()) + NativeMessageReader::encode(json(extensionHello));
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: once the process has given up root it may no longer change it.
        // Each failing step has its own exit code, and _exit keeps the child from running the
        // parent's cleanup.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.constData(), sizeof(address.sun_path) - 1);
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            _exit(3);
        // The server may refuse and close before the hello is written.
        signal(SIGPIPE, SIG_IGN);
        if (write(fd, hello.constData(), size_t(hello.size())) < 0 && errno != EPIPE && errno != ECONNRESET)
            _exit(4);
        char byte;
        // Ends when the server closes the connection.
        while (read(fd, &byte, 1) > 0) {
        }
        _exit(0);
    }
    ASSERT_GT(child, 0);
    ASSERT_TRUE(waitUntil([&] { return refused.size() == 1; }));
    EXPECT_TRUE(refused.first().startsWith(QLatin1String("a process of another user (uid 65534")));
    int status = 0;
    // Polling with WNOHANG, unlike a blocking waitpid, lets the server go on handling events while
    // the child waits for its connection to close.
    ASSERT_TRUE(waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }));
    // Exit code 0 means the child did change user and connect, so the refusal came from the server
    // and not from the file permissions.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(server.extensions().isEmpty());
}

/*
 * Exercises the process that sits between a browser and the app, relaying framed messages both
 * ways. Most tests run the host inside the test process: pipes stand for the browser, a local
 * server for the app, and a hand-moved clock decides when a lost connection is tried again. Those
 * tests depend on the event loop, so they write, then wait on a condition before they check. The
 * last two start the built binary instead, to check its exit codes and output streams, and how it
 * behaves when the app stops reading.
 */
#include "platform/linux/NativeMessagingHost.h"

#include "TestSupport.h"
#include "platform/fake/FakeClock.h"
#include "platform/linux/BrowserProtocol.h"
#include "platform/linux/NativeMessageReader.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace stillwick;
using stillwick::test::waitUntil;

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A sound introduction from the extension. It should reach the app unchanged, so tests also
// compare against it.
const char *const extensionHello = R"({"type":"hello","protocol":1,"browser":"Chromium","version":"1.0"})";

// A host wired to pipes for the browser's side and to a local server playing the app.
class HostRig {
public:
    HostRig()
    {
        // In each pair, index 0 is the reading end and 1 the writing end: the host gets the
        // reading end of m_toHost and the writing end of m_fromHost. These are EXPECTs because
        // ASSERT cannot be used in a constructor.
        EXPECT_EQ(::pipe(m_toHost), 0);
        EXPECT_EQ(::pipe(m_fromHost), 0);
        ::fcntl(m_fromHost[0], F_SETFL, O_NONBLOCK);
        // Nothing listens at this path until listen() is called, so a test can start the host
        // before the app exists.
        socketPath = m_dir.path() + QStringLiteral("/app.socket");
        NativeMessagingHost::Options options;
        options.inputFd = m_toHost[0];
        options.outputFd = m_fromHost[1];
        options.socketPath = socketPath;
        options.origin = BrowserProtocol::chromiumOrigin();
        host = std::make_unique<NativeMessagingHost>(options, clock);
        // A value in exitCode is how tests learn that the host has ended.
        QObject::connect(host.get(), &NativeMessagingHost::finished, [this](int code, const QString &reason) {
            exitCode = code;
            finishReason = reason;
        });
    }
    ~HostRig()
    {
        // The host goes first, since it still works with two of the descriptors closed below.
        host.reset();
        // A descriptor set to -1 was closed earlier. Closing its old number again could hit an
        // unrelated file that has since been given it.
        for (int fd : {m_toHost[0], m_toHost[1], m_fromHost[0], m_fromHost[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    void listen()
    {
        app = std::make_unique<QLocalServer>();
        ASSERT_TRUE(app->listen(socketPath));
        QObject::connect(app.get(), &QLocalServer::newConnection, [this] {
            // A reconnecting host replaces the socket here, so appSide is the latest connection.
            // atApp is not cleared and keeps growing across connections.
            appSide = app->nextPendingConnection();
            // A partial message or a failure from the previous connection must not carry over, and
            // a failed reader stays failed.
            appReader = NativeMessageReader();
            QObject::connect(appSide, &QLocalSocket::readyRead, [this, socket = appSide] {
                // Late bytes from a replaced connection would otherwise be mixed into the new
                // connection's reader.
                if (socket != appSide)
                    return;
                appReader.append(socket->readAll());
                for (auto result = appReader.next(); result.status == NativeMessageReader::Status::message;
                     result = appReader.next())
                    atApp.append(result.message);
            });
        });
    }

    // The write blocks while the pipe is full, and the host empties the pipe from this same
    // thread. Keep the bytes well below the pipe's capacity, usually 64 KiB on Linux, or the test
    // hangs.
    void browserWrites(const QByteArray &bytes)
    {
        ASSERT_EQ(::write(m_toHost[1], bytes.constData(), bytes.size()), bytes.size());
    }
    void browserCloses()
    {
        ::close(m_toHost[1]);
        // Tells the destructor that this end is already closed.
        m_toHost[1] = -1;
    }
    // Messages the host wrote to the browser so far.
    QList<QJsonObject> atBrowser()
    {
        char buffer[4096];
        ssize_t count;
        // This end does not block, so read() returns -1 once the pipe is empty and the loop ends.
        // The reader is a member, so a message split between two calls is still completed.
        while ((count = ::read(m_fromHost[0], buffer, sizeof buffer)) > 0)
            m_browserReader.append(QByteArray(buffer, count));
        for (auto result = m_browserReader.next(); result.status == NativeMessageReader::Status::message;
             result = m_browserReader.next())
            m_atBrowser.append(result.message);
        // Returns what has arrived since the start, not just the new messages, so a test can call
        // it repeatedly while waiting and still find the first message at index 0.
        return m_atBrowser;
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/host-XXXXXX")};
    QString socketPath;
    FakeClock clock;
    std::unique_ptr<NativeMessagingHost> host;
    std::unique_ptr<QLocalServer> app;
    // Becomes null when the socket object is deleted, which tests must allow for after a
    // disconnect.
    QPointer<QLocalSocket> appSide;
    NativeMessageReader appReader;
    QList<QJsonObject> atApp;
    std::optional<int> exitCode;
    QString finishReason;

private:
    int m_toHost[2] = {-1, -1};
    int m_fromHost[2] = {-1, -1};
    NativeMessageReader m_browserReader;
    QList<QJsonObject> m_atBrowser;
};

} // namespace

TEST(NativeMessagingHost, RelaysBothWaysAfterIntroducingTheBrowser)
{
    HostRig rig;
    rig.listen();
    rig.host->start();
    rig.browserWrites(NativeMessageReader::encode(json(extensionHello)));
    // Two messages are due although the browser sent one: the host's own introduction comes before
    // anything it relays.
    ASSERT_TRUE(waitUntil([&] { return rig.atApp.size() == 2; }));
    EXPECT_EQ(
        rig.atApp[0],
        json(
            R"({"type":"host","protocol":1,"origin":"chrome-extension://bbcpmkklfmnahgomhdgkbcodmonhmkeb/"})"));
    EXPECT_EQ(rig.atApp[1], json(extensionHello));

    rig.appSide->write(NativeMessageReader::encode(json(R"({"id":7,"type":"closeTab","tabId":1751129686})")));
    ASSERT_TRUE(waitUntil([&] { return rig.atBrowser().size() == 1; }));
    EXPECT_EQ(rig.atBrowser()[0], json(R"({"id":7,"type":"closeTab","tabId":1751129686})"));

    rig.browserWrites(NativeMessageReader::encode(
        json(R"({"type":"reply","id":7,"ok":true,"result":{"outcome":"closed"}})")));
    ASSERT_TRUE(waitUntil([&] { return rig.atApp.size() == 3; }));
    EXPECT_EQ(
        rig.atApp[2].value(QStringLiteral("result")).toObject().value(QStringLiteral("outcome")).toString(),
        QStringLiteral("closed"));

    // The end of the browser's stream between two messages is the normal way to stop, hence exit
    // code 0.
    rig.browserCloses();
    ASSERT_TRUE(waitUntil([&] { return rig.exitCode.has_value(); }));
    EXPECT_EQ(*rig.exitCode, 0);
}

TEST(NativeMessagingHost, KeepsTryingAndIntroducesTheExtensionToAnAppThatStartsLater)
{
    HostRig rig;
    rig.host->start();
    rig.browserWrites(NativeMessageReader::encode(json(extensionHello)));
    // Answers nobody waits for any more are not kept for the app.
    rig.browserWrites(NativeMessageReader::encode(json(R"({"type":"reply","id":1,"ok":true,"result":{}})")));
    // Lets the host read both messages while there is no app to pass them to.
    QCoreApplication::processEvents();
    rig.listen();
    // The next attempt is due when the clock has moved by 2. At 1.9 the server is listening but
    // nothing may arrive; the further 0.1 brings the connection.
    rig.clock.advance(1.9);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.atApp.isEmpty());
    rig.clock.advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return rig.atApp.size() == 2; }));
    EXPECT_EQ(rig.atApp[0].value(QStringLiteral("type")).toString(), QStringLiteral("host"));
    // The hello was read long before the app appeared, so the host has to remember it and send it
    // on connecting.
    EXPECT_EQ(rig.atApp[1], json(extensionHello));
    EXPECT_FALSE(rig.exitCode.has_value());
}

TEST(NativeMessagingHost, BadInputFromTheBrowserEndsTheHostWithAClearError)
{
    QByteArray oversized(4, Qt::Uninitialized);
    const quint32 big = 2 * 1024 * 1024;
    std::memcpy(oversized.data(), &big, 4);
    const QByteArray hello = NativeMessageReader::encode(json(extensionHello));
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *reason;
    };
    // The hex prefixes are lengths in little-endian order: 05000000 is 5, the size of the cut
    // object after it, and 02000000 is 2. "bad input" marks a failure in framing or JSON, and "bad
    // message" a well-formed object that breaks the protocol.
    const QList<Case> cases = {
        {"oversized", oversized, "bad input from the browser: message of 2097152 bytes is over the limit"},
        {"malformed", QByteArray::fromHex("05000000") + "{\"a\":",
         "bad input from the browser: message is not valid JSON"},
        {"not an object", QByteArray::fromHex("02000000") + "[]",
         "bad input from the browser: message is not a JSON object"},
        {"unknown type", NativeMessageReader::encode(json(R"({"type":"openTab","url":"https://x.test/"})")),
         "bad message from the browser: unknown message type"},
        {"truncated", hello.left(hello.size() - 3),
         "bad input from the browser: stream ended inside a message"},
    };
    for (const Case &c : cases) {
        HostRig rig;
        rig.listen();
        rig.host->start();
        // The connection must exist first, or its end could not be observed below.
        ASSERT_TRUE(waitUntil([&] { return !rig.atApp.isEmpty(); })) << c.name;
        rig.browserWrites(c.bytes);
        // Without the close, the host would simply wait for the last 3 bytes.
        if (QLatin1String(c.name) == QLatin1String("truncated"))
            rig.browserCloses();
        ASSERT_TRUE(waitUntil([&] { return rig.exitCode.has_value(); })) << c.name;
        EXPECT_EQ(*rig.exitCode, 1) << c.name;
        EXPECT_TRUE(rig.finishReason.startsWith(QLatin1String(c.reason)))
            << c.name << ": " << rig.finishReason.toStdString();
        // The app sees the connection end.
        EXPECT_TRUE(waitUntil([&] {
            // By now the socket may be disconnected or already deleted, and either counts as the
            // end.
            return !rig.appSide || rig.appSide->state() == QLocalSocket::UnconnectedState;
        })) << c.name;
    }
}

TEST(NativeMessagingHost, BadRequestsFromTheAppDropOnlyThatConnection)
{
    // One case breaks the JSON, one uses an unknown request type and one lacks its "tabId", so
    // both the reader and the request check are covered.
    const QList<QByteArray> bad = {
        QByteArray::fromHex("03000000") + "{{{",
        NativeMessageReader::encode(json(R"({"id":1,"type":"openTab","url":"https://x.test/"})")),
        NativeMessageReader::encode(json(R"({"id":1,"type":"closeTab"})")),
    };
    for (const QByteArray &bytes : bad) {
        HostRig rig;
        rig.listen();
        rig.host->start();
        ASSERT_TRUE(waitUntil([&] { return rig.appSide && !rig.atApp.isEmpty(); }));
        // Reconnecting overwrites appSide, so the first socket is kept apart for the comparison
        // below.
        QPointer<QLocalSocket> first = rig.appSide;
        first->write(bytes);
        ASSERT_TRUE(waitUntil([&] { return !first || first->state() == QLocalSocket::UnconnectedState; }));
        // A refused request must not reach the browser, and unlike bad input from the browser it
        // does not end the host.
        EXPECT_TRUE(rig.atBrowser().isEmpty());
        EXPECT_FALSE(rig.exitCode.has_value());
        // It comes back for a fresh start.
        rig.atApp.clear();
        // Moves the clock to the next attempt. The messages were cleared before this, so whatever
        // arrives belongs to the new connection.
        rig.clock.advance(2);
        ASSERT_TRUE(waitUntil([&] { return !rig.atApp.isEmpty(); }));
        EXPECT_NE(rig.appSide, first);
        EXPECT_EQ(rig.atApp[0].value(QStringLiteral("type")).toString(), QStringLiteral("host"));
    }
}

TEST(NativeMessagingHost, TellsABrowsersLaunchFromOtherArguments)
{
    // Chromium passes the caller's origin as the first argument; Firefox passes the path of the
    // manifest and then the add-on's id. In both forms the caller is what ends up in origin.
    QString origin;
    EXPECT_TRUE(NativeMessagingHost::isHostLaunch(
        {QStringLiteral("stillwick"), QStringLiteral("chrome-extension://abc/")}, &origin));
    EXPECT_EQ(origin, QStringLiteral("chrome-extension://abc/"));
    EXPECT_TRUE(NativeMessagingHost::isHostLaunch(
        {QStringLiteral("stillwick"),
         QStringLiteral("/home/u/.mozilla/native-messaging-hosts/app.stillwick.stillwick.json"),
         QStringLiteral("companion@stillwick.app")},
        &origin));
    EXPECT_EQ(origin, QStringLiteral("companion@stillwick.app"));
    EXPECT_FALSE(NativeMessagingHost::isHostLaunch({QStringLiteral("stillwick")}));
    EXPECT_FALSE(
        NativeMessagingHost::isHostLaunch({QStringLiteral("stillwick"), QStringLiteral("--self-check")}));
    // A second argument shaped like an add-on id is not enough: the path must also name the host's
    // own manifest.
    EXPECT_FALSE(NativeMessagingHost::isHostLaunch(
        {QStringLiteral("stillwick"), QStringLiteral("/tmp/other.json"), QStringLiteral("x@y")}));
    EXPECT_FALSE(NativeMessagingHost::isHostLaunch(
        {QStringLiteral("stillwick"), QStringLiteral("stillwick://focus")}));
}

// The binary itself, started as a browser starts it, with no display.
TEST(NativeMessagingHost, TheBinaryInHostModeRefusesBadInputAndEndsCleanly)
{
    // Without the display variables, a start that needed a window system would fail, so this shows
    // that host mode does not.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    struct Case {
        QByteArray input;
        int exitCode;
        const char *error;
    };
    // An empty stream and a single complete hello are both normal ends. The prefix ffffff7f is
    // 0x7fffffff, or 2147483647. The last case promises 10 bytes and delivers 7.
    const QList<Case> cases = {
        {QByteArray(), 0, ""},
        {NativeMessageReader::encode(json(extensionHello)), 0, ""},
        {QByteArray::fromHex("ffffff7f"), 1,
         "bad input from the browser: message of 2147483647 bytes is over the limit"},
        {QByteArray::fromHex("0a000000") + "{\"type\"", 1,
         "bad input from the browser: stream ended inside a message"},
    };
    for (const Case &c : cases) {
        QProcess process;
        process.setProcessEnvironment(environment);
        // The origin as an argument is what puts the binary into host mode.
        process.start(QStringLiteral(STILLWICK_BINARY), {BrowserProtocol::chromiumOrigin()});
        ASSERT_TRUE(process.waitForStarted());
        process.write(c.input);
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.error;
        // Standard output is the channel to the browser, where a stray line of logging would be
        // read as a length prefix. Errors therefore belong on standard error.
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(process.readAllStandardError().contains(c.error)) << c.error;
    }
}

namespace {

// Resident memory of a process in KiB, from the process table; -1 when it cannot be read.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line looks like "VmRSS:   12345 kB". Dropping the 6 characters of the label and
        // trimming leaves the number as the first word; the kernel's kB here means 1024 bytes.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

// The browser floods the host while the app reads nothing: the host stops reading the browser
// once a bounded amount waits for the app, and everything arrives once the app reads again.
TEST(NativeMessagingHost, TheBinaryHoldsBackABrowserFloodWhileTheAppDoesNotRead)
{
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/runtime-XXXXXX"));
    // The XDG rules require the runtime folder to be open to its owner alone.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    // The name must match the one the binary looks for in its runtime folder, or it never
    // connects.
    const QByteArray socketPath =
        QFile::encodeName(runtime.path() + QStringLiteral("/stillwick-browser-bridge"));
    // The app's side, at the level of the socket: it accepts and then reads nothing.
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and the copy stops one byte short, so the path keeps its
    // terminating zero.
    std::strncpy(address.sun_path, socketPath.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(server, 1), 0);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(QStringLiteral(STILLWICK_BINARY), {BrowserProtocol::chromiumOrigin()});
    ASSERT_TRUE(host.waitForStarted());
    // Waiting with a time limit first keeps accept() from blocking for good if the host never
    // connects.
    pollfd waiting{server, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 10000), 1) << "the host did not reach the app";
    const int app = ::accept(server, nullptr, nullptr);
    ASSERT_GE(app, 0);
    // Measured once the host is connected and before it gets any data, so later growth comes from
    // the flood.
    const qint64 before = residentKiB(host.processId());

    // Replies of 60 KB each, 64 MiB in all.
    const QByteArray padding(60 * 1000, 'x');
    QByteArray flood = NativeMessageReader::encode(json(extensionHello));
    // 67108864 / 60000 rounds down to 1118 replies.
    const int count = 64 * 1024 * 1024 / (60 * 1000);
    for (int id = 1; id <= count; ++id) {
        flood += NativeMessageReader::encode(
            {{QStringLiteral("type"), QStringLiteral("reply")},
             {QStringLiteral("id"), id},
             {QStringLiteral("ok"), true},
             {QStringLiteral("result"), QJsonObject{{QStringLiteral("pad"), QString::fromLatin1(padding)}}}});
    }
    qint64 offered = 0;
    bool stalled = false;
    while (offered < flood.size() && !stalled) {
        const qint64 piece = std::min<qint64>(1024 * 1024, flood.size() - offered);
        // write() merely queues the bytes in this process; waitForBytesWritten() moves them into
        // the pipe. When that makes no progress for 5 seconds, the host is taken to have stopped
        // reading.
        host.write(flood.constData() + offered, piece);
        offered += piece;
        // The host takes no more: its pipe stays full.
        while (host.bytesToWrite() > 0 && !stalled)
            stalled = !host.waitForBytesWritten(5000);
    }
    // What was offered less what is still queued here. It includes bytes that sit in the pipe and
    // that the host has not read yet.
    const qint64 taken = offered - host.bytesToWrite();
    const qint64 heldBack = residentKiB(host.processId());
    EXPECT_TRUE(stalled) << "the host read all " << taken << " bytes";
    // 16 MiB is about a quarter of the flood, so a host without a bound would go well past it.
    EXPECT_LT(taken, 16 * 1024 * 1024);
#ifndef __SANITIZE_ADDRESS__
    // Under the address sanitizer the host's resident memory is mostly the sanitizer's own
    // shadow and quarantine, so only the bytes taken above bound it there.
    EXPECT_LT(heldBack - before, 16 * 1024)
        << "resident memory grew from " << before << " to " << heldBack << " KiB";
#endif

    // The app reads again: the rest flows through, nothing lost.
    NativeMessageReader reader(128 * 1024);
    int received = 0;
    // A slow machine (or a sanitizer build) drains slowly; only a flow that stops is a failure.
    QElapsedTimer sinceLastBytes;
    sinceLastBytes.start();
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    // 1118 replies and 2 introductions make 1120 messages. The 30 seconds count from the last
    // bytes received, not from the start.
    while (received < count + 2 && sinceLastBytes.elapsed() < 30000) {
        // Feeds the rest in pieces while less than 4 MiB is queued, so writing and reading take
        // turns.
        if (offered < flood.size() && host.bytesToWrite() < 4 * 1024 * 1024) {
            const qint64 piece = std::min<qint64>(1024 * 1024, flood.size() - offered);
            host.write(flood.constData() + offered, piece);
            offered += piece;
        }
        host.waitForBytesWritten(10);
        // Returns at once when nothing is there. A blocking read could wait for bytes that the
        // host cannot send until this loop feeds it more.
        const ssize_t got = ::recv(app, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        if (got > 0) {
            reader.append(QByteArray(buffer.constData(), got));
            sinceLastBytes.restart();
        }
        for (auto result = reader.next(); result.status == NativeMessageReader::Status::message;
             result = reader.next())
            ++received;
        // A failed reader returns no more messages, so going on would just run into the time
        // limit.
        ASSERT_FALSE(reader.hasFailed());
    }
    const qint64 after = residentKiB(host.processId());
    EXPECT_EQ(received, count + 2); // the host's introduction, the hello and every reply
    // Sizes in bytes are divided by 1048576 and those in KiB by 1024, so each figure is in MiB.
    std::printf("[ figures ] host flood of %.1f MiB with the app not reading: host took %.1f MiB, "
                "resident %.1f MiB before, %.1f MiB held back, %.1f MiB after draining\n",
                double(flood.size()) / 1048576, double(taken) / 1048576, double(before) / 1024,
                double(heldBack) / 1024, double(after) / 1024);

    // Closing the input lets the host end as it does when a browser quits; the flood must not have
    // changed its exit code.
    host.closeWriteChannel();
    EXPECT_TRUE(host.waitForFinished(10000));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().constData();
    ::close(app);
    ::close(server);
}

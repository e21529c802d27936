// Two launches of the real binary on an X server and a session bus: the first is the running
// app; each later one hands its arguments over and exits 0. An open link brings the closed
// main window back, a focus link reaches the hub, and a malformed link is logged and ignored.
// A bare launch restores a minimised window, reopens a closed one and raises one open behind
// another application's, each in front and active, also with an XEmbed tray whose item is a window
// of the app's own (see CMakeLists.txt).
// A process holding many idle connections to the running app does not stop a later launch.
// A developer probe, --help or an unknown option while the app runs hands it nothing.
#include "LaunchedInstance.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace stillwick::test;

namespace {

QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The window's ICCCM state as xprop words it: "Normal", "Iconic", or empty when unmapped.
QString windowState(const QString &window)
{
    return output(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")})
        .section(QStringLiteral("window state: "), 1)
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

// The window the window manager has made active, as a decimal id like xdotool's.
QString activeWindow()
{
    return output(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
}

bool shownAndActive(const QString &window)
{
    return windowState(window) == QLatin1String("Normal") && activeWindow() == window;
}

// Whether the app has taken in every event the X server sent it before now: it answers a
// _NET_WM_PING sent to its window, to the root window, in its turn after them.
bool answersPing(const QString &window)
{
    static const QString script = QStringLiteral(R"(
import os, select, sys, time
from Xlib import X, display, protocol
d = display.Display()
root = d.screen().root
root.change_attributes(event_mask=X.StructureNotifyMask)
window = d.create_resource_object('window', int(sys.argv[1]))
ping = d.intern_atom('_NET_WM_PING')
marker = os.getpid()
window.send_event(protocol.event.ClientMessage(
    window=window, client_type=d.intern_atom('WM_PROTOCOLS'),
    data=(32, [ping, X.CurrentTime, window.id, marker, 0])), event_mask=0)
d.sync()
deadline = time.monotonic() + 15
while time.monotonic() < deadline:
    while d.pending_events():
        e = d.next_event()
        if e.type == X.ClientMessage and e.window == root and e.data[1][0] == ping and e.data[1][3] == marker:
            sys.exit(0)
    select.select([d], [], [], 0.1)
sys.exit(1)
)");
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, window}) == 0;
}

// Closes the main window as its title bar's close button does: the window manager's close
// request (_NET_CLOSE_WINDOW), which openbox passes on as WM_DELETE_WINDOW. It only hides. Unlike
// Alt+F4 it needs no keyboard focus, which a busy window manager may give late.
bool closeMainWindow(const QString &window)
{
    static const QString script = QStringLiteral(R"(
import sys
from Xlib import X, display, protocol
d = display.Display()
root = d.screen().root
window = d.create_resource_object('window', int(sys.argv[1]))
# Source 2: asked for by the user, through a pager or a button of the window manager's.
root.send_event(protocol.event.ClientMessage(
    window=window, client_type=d.intern_atom('_NET_CLOSE_WINDOW'), data=(32, [X.CurrentTime, 2, 0, 0, 0])),
    event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
d.sync()
)");
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, window}) != 0)
        return false;
    return waitUntil([] { return visibleMainWindow().isEmpty(); }, 15000);
}

// Connections to a local socket that send nothing, held until it is destroyed.
class IdleConnections {
public:
    ~IdleConnections()
    {
        for (const int fd : m_fds)
            ::close(fd);
    }
    // Opens up to `count` within `timeoutMs`; returns how many are open.
    int open(const QString &path, int count, int timeoutMs)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(),
                    std::min<size_t>(name.size(), sizeof(address.sun_path) - 1));
        const QDeadlineTimer deadline(timeoutMs);
        while (int(m_fds.size()) < count && !deadline.hasExpired()) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            m_fds.push_back(fd);
            // A full backlog refuses at once: try again once the app has taken some.
            int connected = -1;
            while ((connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address))) !=
                       0 &&
                   errno == EAGAIN && !deadline.hasExpired())
                QThread::msleep(5);
            if (connected != 0) {
                ::close(m_fds.back());
                m_fds.pop_back();
                break;
            }
        }
        return int(m_fds.size());
    }

private:
    std::vector<int> m_fds;
};

// A later launch that is not to reach the running app: its exit code and what it said.
struct Said {
    int exitCode = -1;
    QString out;
    QString err;
};

Said run(const QStringList &arguments)
{
    QProcess later;
    later.start(QStringLiteral(STILLWICK_BINARY), arguments);
    if (!later.waitForFinished(15000)) {
        later.kill();
        later.waitForFinished();
    }
    return {later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1,
            QString::fromUtf8(later.readAllStandardOutput()),
            QString::fromUtf8(later.readAllStandardError())};
}

class TwoLaunches : public FirstInstanceTest {};

TEST_F(TwoLaunches, AProbeHelpOrAnUnknownOptionHandsTheRunningAppNothing)
{
    first.start(QStringLiteral(STILLWICK_BINARY), {});
    ASSERT_TRUE(firstSays(QStringLiteral("no system tray"))) << log.toStdString();
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleMainWindow()).isEmpty(); }, 15000));
    ASSERT_TRUE(closeMainWindow(window));

    for (const QStringList &probe :
         {QStringList{QStringLiteral("--diagnostics")},
          QStringList{QStringLiteral("--demo-overlay"), QStringLiteral("break")}}) {
        const Said refused = run(probe);
        EXPECT_EQ(refused.exitCode, 1) << probe.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(
            refused.err,
            QStringLiteral("stillwick: Stillwick is already running; quit it to run a developer probe\n"));
        EXPECT_EQ(refused.out, QString());
    }
    const Said help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: stillwick"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--demo-overlay"))) << help.out.toStdString();
    const Said unknown = run({QStringLiteral("--frobnicate"), QStringLiteral("stillwick://open")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("unknown option --frobnicate")) &&
                unknown.err.contains(QStringLiteral("--help")))
        << unknown.err.toStdString();

    // Hand-overs are taken in turn: by the time this link is logged, any earlier one was handled.
    EXPECT_EQ(launch({QStringLiteral("stillwick://nonsense")}), 0);
    ASSERT_TRUE(firstSays(QStringLiteral("ignored a link this app does not understand")))
        << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("ignored a link this app does not understand")), 1)
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("handed over by another launch"))) << log.toStdString();
    EXPECT_TRUE(visibleMainWindow().isEmpty()) << "the window came back";
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(TwoLaunches, TheSecondHandsItsLinkToTheFirstAndExits)
{
    first.start(QStringLiteral(STILLWICK_BINARY), {});
    ASSERT_TRUE(firstSays(QStringLiteral("no system tray"))) << log.toStdString();
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleMainWindow()).isEmpty(); }, 15000));

    ASSERT_TRUE(closeMainWindow(window));
    EXPECT_EQ(first.state(), QProcess::Running);

    EXPECT_EQ(launch({QStringLiteral("stillwick://open")}), 0);
    EXPECT_TRUE(waitUntil([] { return !visibleMainWindow().isEmpty(); }, 15000)) << "the open link shows it";

    EXPECT_EQ(launch({QStringLiteral("stillwick://focus?v=1&taskId=t1&title=Essay")}), 0);
    EXPECT_TRUE(firstSays(QStringLiteral("deep link held until sign-in"))) << log.toStdString();

    EXPECT_EQ(launch({QStringLiteral("stillwick://nonsense")}), 0);
    EXPECT_TRUE(firstSays(QStringLiteral("ignored a link this app does not understand")))
        << log.toStdString();

    EXPECT_EQ(launch({}), 0) << "no arguments: opened again";
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(TwoLaunches, ALaunchIsAnsweredWhileAProcessHoldsManyIdleConnections)
{
    // This test holds more descriptors than a desktop session's usual limit of 1,024, which the
    // running app gets.
    constexpr int idleCount = 1100;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < rlim_t(idleCount + 200))
        GTEST_SKIP() << "this process may not open " << idleCount << " connections";
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < rlim_t(idleCount + 200)) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, idleCount + 1000);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    first.setChildProcessModifier([] {
        rlimit app{};
        ::getrlimit(RLIMIT_NOFILE, &app);
        app.rlim_cur = std::min<rlim_t>(app.rlim_max, 1024);
        ::setrlimit(RLIMIT_NOFILE, &app);
    });
    first.start(QStringLiteral(STILLWICK_BINARY), {});
    ASSERT_TRUE(firstSays(QStringLiteral("no system tray"))) << log.toStdString();
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleMainWindow()).isEmpty(); }, 15000));
    ASSERT_TRUE(closeMainWindow(window));

    const QString socket = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                           QStringLiteral("/app.stillwick.Stillwick.socket");
    IdleConnections idle;
    EXPECT_EQ(idle.open(socket, idleCount, 20000), idleCount) << "the app keeps taking connections";
    EXPECT_EQ(first.state(), QProcess::Running);

    EXPECT_EQ(launch({QStringLiteral("stillwick://open")}), 0);
    EXPECT_TRUE(waitUntil([] { return !visibleMainWindow().isEmpty(); }, 15000))
        << "the app still shows its window";
    EXPECT_EQ(launch({}), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
}

} // namespace

namespace {

// The window the window manager stacks above all the others, as a decimal id like xdotool's.
QString topWindow()
{
    const QString stacking =
        output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-notype"),
                                         QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    bool ok = false;
    const qulonglong id =
        stacking.section(QLatin1Char(','), -1).section(QLatin1Char(' '), -1).toULongLong(&ok, 16);
    return ok ? QString::number(id) : QString();
}

// The main window open behind another application's window, which the user works in: a later
// launch is the user asking for Stillwick, and the window comes in front with the keys. It counted
// as visible, and nothing came forward.
TEST_F(TwoLaunches, ABareLaunchBringsForwardTheWindowOpenBehindAnother)
{
    first.start(QStringLiteral(STILLWICK_BINARY), {});
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleMainWindow()).isEmpty(); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return shownAndActive(window); }, 15000));
    ASSERT_TRUE(answersPing(window));
    QProcess other;
    other.start(QStringLiteral(STILLWICK_TEST_WINDOW),
                {QStringLiteral("--class"), QStringLiteral("StillwickOther")});
    const QString otherWindow =
        xdotoolSays({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QStringLiteral("^StillwickOther$")});
    ASSERT_FALSE(otherWindow.isEmpty());
    ASSERT_TRUE(pressInWindow(otherWindow, {QStringLiteral("key"), QStringLiteral("a")}));
    ASSERT_EQ(topWindow(), otherWindow);

    for (int launchNumber = 1; launchNumber <= 2; ++launchNumber) {
        EXPECT_EQ(launch({}), 0);
        EXPECT_TRUE(waitUntil(
            [&] {
                return shownAndActive(window) && topWindow() == window &&
                       xdotoolSays({QStringLiteral("getwindowfocus")}) == window;
            },
            15000))
            << "launch " << launchNumber << ": active " << activeWindow().toStdString() << ", on top "
            << topWindow().toStdString();
        ASSERT_TRUE(pressInWindow(otherWindow, {QStringLiteral("key"), QStringLiteral("a")}));
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    stopProcess(other);
}

TEST_F(TwoLaunches, ABareLaunchRestoresAMinimisedWindowAndReopensAClosedOne)
{
    first.start(QStringLiteral(STILLWICK_BINARY), {});
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleMainWindow()).isEmpty(); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return shownAndActive(window); }, 15000));
    // The window manager maps and focuses the window on its own; the app, late on a busy
    // machine, still owes the activation it asked for before the window was mapped (Qt sends it
    // once the app learns of the mapping). Sent after a minimise, it would bring the window back.
    ASSERT_TRUE(answersPing(window));

    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(waitUntil([&] { return windowState(window) == QLatin1String("Iconic"); }, 15000));
    EXPECT_EQ(launch({}), 0);
    EXPECT_TRUE(waitUntil([&] { return shownAndActive(window); }, 15000))
        << "state " << windowState(window).toStdString() << ", active " << activeWindow().toStdString();

    // Closed with the window manager's close: released, so reopening builds it again.
    ASSERT_TRUE(closeMainWindow(window));
    EXPECT_EQ(launch({}), 0);
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleMainWindow()).isEmpty(); }, 15000))
        << log.toStdString();
    EXPECT_TRUE(waitUntil([&] { return shownAndActive(window); }, 15000))
        << "state " << windowState(window).toStdString() << ", active " << activeWindow().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

} // namespace

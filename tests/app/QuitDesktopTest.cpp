// Quitting the real binary on an X server and a session bus: Ctrl+Q and the signals that end a
// desktop app (a logout, `systemctl --user stop`, `kill`, Ctrl+C) make the same final save, and
// a quit leaves no warning of Qt's behind, also over the break overlay, which a signal cannot be
// refused by. A logout that takes the X server away under the app saves as a quit does and
// leaves neither the lock nor the sockets behind, whatever the logging rules let Qt say.
#include "FullFileSystem.h"
#include "LaunchedInstance.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "platform/Paths.h"
#include "platform/linux/BrowserProtocol.h"
#include "platform/linux/SingleInstance.h"
#include "platform/linux/SystemClock.h"
#include "sessions/HistoryDecoder.h"
#include "sessions/JSONSessionStore.h"
#include "testing/Fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// The running binary and what it says on stderr.
class Instance {
public:
    ~Instance()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void start(const QStringList &arguments = {},
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(STILLWICK_BINARY), arguments);
    }
    // Closes the app's standard input.
    void closeInput() { m_process.closeWriteChannel(); }
    bool says(const QString &text, int timeoutMs = 20000)
    {
        return waitUntil(
            [&] {
                m_log += QString::fromUtf8(m_process.readAllStandardError());
                return m_log.contains(text);
            },
            timeoutMs);
    }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    // Waits for the end; whether it ended by returning from main, and with what.
    bool endsNormally(int *exitCode, int timeoutMs = 15000)
    {
        if (!m_process.waitForFinished(timeoutMs))
            return false;
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        *exitCode = m_process.exitCode();
        return m_process.exitStatus() == QProcess::NormalExit;
    }
    const QString &log() const { return m_log; }

private:
    QProcess m_process;
    QString m_log;
};

enum class Quit { ctrlQ, sigterm, sigint, sighup };

void PrintTo(Quit quit, std::ostream *out)
{
    const char *names[] = {"Ctrl+Q", "SIGTERM", "SIGINT", "SIGHUP"};
    *out << names[int(quit)];
}

// The history on a small disk, full as the app starts: the run an earlier start kept aside (a
// session "kept") is taken in, but its save fails and is kept aside again. Room comes back
// before the quit, which saves it, however the quit was asked for.
class QuitSaves : public ::testing::TestWithParam<Quit> {
protected:
    void SetUp() override
    {
        const Result<QString> location = JSONSessionStore::defaultFileURL();
        ASSERT_TRUE(location.ok());
        history = *location;
        disk.emplace(QFileInfo(history).path(), 128);
        if (const std::optional<QString> &why = disk->unavailable())
            GTEST_SKIP() << why->toStdString();
        JSONSessionStore store(history, clock);
        const QDateTime now = clock.now();
        running = test::session(SessionType::work, now.addSecs(-600), 1500);
        kept = test::session(SessionType::work, now.addSecs(-7200), 1500, SessionStatus::completed);
        kept.endedAt = now.addSecs(-5700);
        SessionArchive archive;
        archive.sessions = {running};
        ASSERT_TRUE(store.save(archive).ok());
        archive.sessions = {kept};
        ASSERT_TRUE(store.saveAside(archive).ok());
        disk->fill();
    }

    QStringList keptFiles() const
    {
        QStringList files;
        for (const QString &folder :
             {QFileInfo(history).path(), JSONSessionStore::defaultSpareFolder(history)}) {
            for (const QString &name :
                 QDir(folder).entryList({QStringLiteral("history.unsaved-*")}, QDir::Files))
                files.append(folder + QLatin1Char('/') + name);
        }
        return files;
    }

    SystemClock clock;
    QString history;
    std::optional<FullFileSystem> disk;
    Session running;
    Session kept;
};

TEST_P(QuitSaves, WhatTheFullDiskRefused)
{
    Instance app;
    app.start();
    ASSERT_TRUE(app.says(QStringLiteral("this run's sessions are kept in"))) << app.log().toStdString();
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleMainWindow()).isEmpty(); }, 15000));
    disk->makeRoom();

    switch (GetParam()) {
    case Quit::ctrlQ:
        ASSERT_TRUE(pressInWindow(window, {QStringLiteral("key"), QStringLiteral("ctrl+q")}));
        break;
    case Quit::sigterm:
        app.signal(SIGTERM);
        break;
    case Quit::sigint:
        app.signal(SIGINT);
        break;
    case Quit::sighup:
        app.signal(SIGHUP);
        break;
    }
    int exitCode = -1;
    ASSERT_TRUE(app.endsNormally(&exitCode)) << app.log().toStdString();
    EXPECT_EQ(exitCode, 0);

    const Result<SessionArchive> saved = JSONSessionStore(history, clock).load();
    ASSERT_TRUE(saved.ok()) << saved.error().message.toStdString();
    QList<QUuid> ids;
    for (const Session &session : saved->sessions)
        ids.append(session.id);
    EXPECT_TRUE(ids.contains(kept.id)) << "the session the full disk refused is in the history";
    EXPECT_TRUE(ids.contains(running.id));
    EXPECT_EQ(keptFiles(), QStringList()) << "and no copy is left behind";
    EXPECT_FALSE(app.log().contains(QStringLiteral("QBasicTimer"))) << app.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(, QuitSaves,
                         ::testing::Values(Quit::ctrlQ, Quit::sigterm, Quit::sigint, Quit::sighup));

// Signals that come as a quit ends (the app holds at a place of the end until its input
// closes): once the app's objects are gone and the lock and socket are about to go, or at the
// very last, once the signal listener has gone too. One more signal, or a storm of all three
// that goes on as the process ends, and the app still ends as that quit would have, leaving
// neither the lock nor the socket behind.
TEST(QuitsEnd, FurtherSignalsLeaveANormalEndAndNothingBehind)
{
    SystemClock clock;
    const SingleInstance place(Paths::runtimeFolder(), clock);
    const QList<int> mixed{SIGINT, SIGTERM, SIGHUP};
    struct Case {
        const char *holdAt;
        int signals; // sent while the end holds, then as many again as it goes on
    };
    const Case cases[] = {{"objects", 1}, {"objects", 300}, {"last", 1}, {"last", 300}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.signals << " signals, held at " << c.holdAt);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("STILLWICK_HOLD_QUIT_END"), QString::fromLatin1(c.holdAt));
        Instance app;
        app.start({}, environment);
        ASSERT_TRUE(waitUntil([] { return !visibleMainWindow().isEmpty(); }, 15000))
            << app.log().toStdString();
        ASSERT_TRUE(QFileInfo::exists(place.lockPath()));
        ASSERT_TRUE(QFileInfo::exists(place.socketPath()));

        app.signal(SIGTERM);
        ASSERT_TRUE(app.says(QStringLiteral("holding the end of the quit"))) << app.log().toStdString();
        for (int i = 0; i < c.signals; ++i)
            app.signal(mixed.at(i % mixed.size()));
        app.closeInput();
        // Not reaped before it is waited for: these reach the app or its remains, never another
        // process.
        for (int i = 0; i < c.signals; ++i)
            app.signal(mixed.at(i % mixed.size()));
        int exitCode = -1;
        EXPECT_TRUE(app.endsNormally(&exitCode)) << "killed by a signal\n" << app.log().toStdString();
        EXPECT_EQ(exitCode, 0);
        EXPECT_FALSE(QFileInfo::exists(place.lockPath()));
        EXPECT_FALSE(QFileInfo::exists(place.socketPath()));
        EXPECT_FALSE(app.log().contains(QStringLiteral("QSocketNotifier"))) << app.log().toStdString();
    }
}

// An X server with openbox and a session bus of the test's own, which it can take away under the
// app as a logout does; the test's processes (the app, xdotool) use them while it lives.
class PrivateDesktop {
public:
    PrivateDesktop() : m_display(qgetenv("DISPLAY")), m_bus(qgetenv("DBUS_SESSION_BUS_ADDRESS")) {}
    PrivateDesktop(const PrivateDesktop &) = delete;
    PrivateDesktop &operator=(const PrivateDesktop &) = delete;
    ~PrivateDesktop()
    {
        for (QProcess *process : {&m_openbox, &m_xvfb, &m_busDaemon})
            stopProcess(*process);
        restore("DISPLAY", m_display);
        restore("DBUS_SESSION_BUS_ADDRESS", m_bus);
    }

    // Empty when all three are up, else what failed.
    QString start()
    {
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp"), QStringLiteral("-noreset")});
        const QByteArray number = firstLine(m_xvfb);
        if (number.isEmpty())
            return QStringLiteral("Xvfb did not start");
        qputenv("DISPLAY", ":" + number);

        QProcessEnvironment home = QProcessEnvironment::systemEnvironment();
        home.insert(QStringLiteral("HOME"), m_dir.path());
        home.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        home.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
        m_openbox.setProcessEnvironment(home);
        m_openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!waitUntil(
                [] {
                    return rootProperty("_NET_SUPPORTING_WM_CHECK").contains("window id") &&
                           rootProperty("_NET_SUPPORTED").contains("_NET_ACTIVE_WINDOW");
                },
                20000))
            return QStringLiteral("openbox did not start");

        const QString config = m_dir.filePath(QStringLiteral("session.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("no bus configuration");
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:path=" +
                   m_dir.filePath(QStringLiteral("bus")).toUtf8() +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                   "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        m_busDaemon.start(QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
        const QByteArray address = firstLine(m_busDaemon);
        if (address.isEmpty())
            return QStringLiteral("the session bus did not start");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        return {};
    }

    void stopBus() { stopProcess(m_busDaemon); }
    void stopDisplay() { stopProcess(m_xvfb); }

private:
    static void restore(const char *name, const QByteArray &value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    static QByteArray firstLine(QProcess &process)
    {
        waitUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }, 20000);
        return process.readLine().trimmed();
    }
    static QByteArray rootProperty(const char *name)
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(name)});
        xprop.waitForFinished(5000);
        return xprop.readAllStandardOutput();
    }

    QByteArray m_display;
    QByteArray m_bus;
    QTemporaryDir m_dir;
    QProcess m_xvfb;
    QProcess m_openbox;
    QProcess m_busDaemon;
};

// What the runtime folder holds that a running app's end removes: its lock and its sockets.
QStringList locksAndSockets()
{
    QStringList found;
    const QDir folder(Paths::runtimeFolder());
    for (const QString &name :
         folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        struct stat status {};
        if (name.endsWith(QLatin1String(".lock")) ||
            (::lstat(QFile::encodeName(folder.filePath(name)).constData(), &status) == 0 &&
             S_ISSOCK(status.st_mode)))
            found.append(name);
    }
    found.sort();
    return found;
}

// A logout that ends the session bus and then the X server while a session runs: Qt ends the
// process itself once its display connection breaks, whatever the logging rules let it say, and
// the focused time up to the break is in the history all the same, as a quit leaves it, with the
// lock and the sockets gone as after a quit.
struct LoggingRules {
    const char *name;
    const char *rules; // QT_LOGGING_RULES, none when empty
};

void PrintTo(const LoggingRules &rules, std::ostream *out)
{
    *out << rules.name;
}

class DisplayLoss : public ::testing::TestWithParam<LoggingRules> {};

TEST_P(DisplayLoss, TheRunningSessionIsSavedWithItsFocusUpToTheBreak)
{
    PrivateDesktop desktop;
    const QString failed = desktop.start();
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    const QString history = JSONSessionStore::defaultFileURL().value();
    QFile::remove(history);
    // The probes of the later tests refuse to run over the session it leaves.
    const auto forget = qScopeGuard([&] { QFile::remove(history); });
    // Read, never loaded: a store's load would tidy away the temporary file of a save under way.
    const auto runningSession = [&]() -> std::optional<Session> {
        const std::optional<SessionArchive> archive = HistoryDecoder().decode(readFile(history));
        if (!archive || archive->sessions.isEmpty() ||
            archive->sessions.last().status != SessionStatus::running)
            return std::nullopt;
        return archive->sessions.last();
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString rules = QString::fromLatin1(GetParam().rules);
    if (rules.isEmpty())
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    else
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);

    Instance app;
    app.start({}, environment);
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleMainWindow()).isEmpty(); }, 15000))
        << app.log().toStdString();
    QElapsedTimer sinceTheStart;
    sinceTheStart.start();
    // Space on Start, the timer screen's last control.
    ASSERT_TRUE(
        pressInWindow(window, {QStringLiteral("key"), QStringLiteral("shift+Tab"), QStringLiteral("space")}));
    std::optional<Session> started;
    ASSERT_TRUE(waitUntil([&] { return (started = runningSession()).has_value(); }, 15000))
        << "the keys started no session\n"
        << app.log().toStdString();
    QElapsedTimer sinceSeenRunning;
    sinceSeenRunning.start();
    SystemClock clock;
    const SingleInstance place(Paths::runtimeFolder(), clock);
    QStringList held{QFileInfo(place.lockPath()).fileName(), QFileInfo(place.socketPath()).fileName(),
                     QFileInfo(BrowserProtocol::socketPath()).fileName()};
    held.sort();
    ASSERT_EQ(locksAndSockets(), held);

    desktop.stopBus();
    const double runningBeforeTheBreak = double(sinceSeenRunning.nsecsElapsed()) / 1e9;
    desktop.stopDisplay();
    int exitCode = -1;
    ASSERT_TRUE(app.endsNormally(&exitCode)) << "crashed\n" << app.log().toStdString();
    const double sinceStartAtMost = double(sinceTheStart.elapsed()) / 1000;
    EXPECT_EQ(exitCode, 1) << "ended by Qt on the break, not by a quit\n" << app.log().toStdString();
    if (rules.isEmpty()) {
        EXPECT_TRUE(app.log().contains(QStringLiteral("The X11 connection broke")))
            << app.log().toStdString();
    }

    const std::optional<Session> saved = runningSession();
    ASSERT_TRUE(saved) << app.log().toStdString();
    EXPECT_EQ(saved->id, started->id);
    EXPECT_GT(saved->focusedDuration, started->focusedDuration) << app.log().toStdString();
    EXPECT_GE(saved->focusedDuration, runningBeforeTheBreak);
    EXPECT_LE(saved->focusedDuration, sinceStartAtMost);
    EXPECT_EQ(locksAndSockets(), QStringList()) << app.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(, DisplayLoss,
                         ::testing::Values(LoggingRules{"AllLogged", ""},
                                           LoggingRules{"DefaultWarningsOff", "default.warning=false"},
                                           LoggingRules{"NothingLogged", "*=false"}),
                         [](const ::testing::TestParamInfo<LoggingRules> &rules) {
                             return std::string(rules.param.name);
                         });

// Whether a window of the app is on screen (the probe shows its overlay, not the main window).
bool anyWindowShown()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--class"), QStringLiteral(".")});
    search.waitForFinished(5000);
    return !search.readAllStandardOutput().trimmed().isEmpty();
}

// The break overlay covers the screens and refuses the app's own Quit; a signal cannot be
// refused.
TEST(QuitOverAnOverlay, ASignalQuitsAllTheSame)
{
    Instance app;
    app.start({QStringLiteral("--demo-overlay"), QStringLiteral("break")});
    ASSERT_TRUE(app.says(QStringLiteral("started Break session"))) << app.log().toStdString();
    ASSERT_TRUE(waitUntil(anyWindowShown, 15000));
    app.signal(SIGTERM);
    int exitCode = -1;
    ASSERT_TRUE(app.endsNormally(&exitCode)) << app.log().toStdString();
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(app.log().contains(QStringLiteral("quitting on SIGTERM"))) << app.log().toStdString();
    EXPECT_FALSE(app.log().contains(QStringLiteral("QBasicTimer"))) << app.log().toStdString();
}

// The probe quits with its break running and its animations with it: the frame pacing ends
// while there is still an event loop, and Qt has no timer to start on a thread without one.
TEST(QuitOverAnOverlay, TheProbesEndLeavesNoTimerWarning)
{
    Instance probe;
    probe.start({QStringLiteral("--demo-overlay"), QStringLiteral("break")});
    int exitCode = -1;
    ASSERT_TRUE(probe.endsNormally(&exitCode, 40000)) << probe.log().toStdString();
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(probe.log().contains(QStringLiteral("started Break session"))) << probe.log().toStdString();
    EXPECT_FALSE(probe.log().contains(QStringLiteral("QBasicTimer"))) << probe.log().toStdString();
}

} // namespace

// Quitting the real binary on an X server and a session bus: Ctrl+Q and the signals that end a
// desktop app (a logout, `systemctl --user stop`, `kill`, Ctrl+C) make the same final save, and
// a quit leaves no warning of Qt's behind, also over the break overlay, which a signal cannot be
// refused by.
#include "FullFileSystem.h"
#include "LaunchedInstance.h"
#include "TestSupport.h"
#include "platform/Paths.h"
#include "platform/linux/SingleInstance.h"
#include "platform/linux/SystemClock.h"
#include "sessions/JSONSessionStore.h"
#include "testing/Fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>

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
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                           QStringLiteral("key"), QStringLiteral("ctrl+q")});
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

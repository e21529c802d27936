// The real logind backend against python3-dbusmock's logind and GNOME screen saver on private
// buses (tests/support/run-with-fake-logind starts them): sleep pauses a running focus
// session and leaves a break running, and the delay lock is held until the pause is saved.
#include "FakeLogind.h"
#include "LogCapture.h"
#include "SessionsTestSupport.h"
#include "platform/Defaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/linux/LogindSleepWakeSource.h"
#include "sessions/InMemorySessionStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/SleepWakeMonitor.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// Our sleep delay locks as logind lists them.
int stillwickDelayLocks()
{
    const QDBusMessage reply = QDBusConnection::systemBus().call(
        QDBusMessage::createMethodCall(login1, login1Path, QStringLiteral("org.freedesktop.login1.Manager"),
                                       QStringLiteral("ListInhibitors")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    int count = 0;
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        if (what == QLatin1String("sleep") && who == QLatin1String("Stillwick") &&
            mode == QLatin1String("delay"))
            ++count;
    }
    list.endArray();
    return count;
}

void setScreenSaverActive(bool active)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"),
        QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("SetActive"));
    call << active;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << qPrintable(reply.errorMessage());
}

class LogindSleepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::systemBus().isConnected())
            << "run through tests/support/run-with-fake-logind";
        // Locks of an earlier test go once its descriptor is closed.
        ASSERT_TRUE(test::waitUntil([] { return stillwickDelayLocks() == 0; }));
        m_monitor.onWake = [this] { ++m_wakes; };
        m_monitor.start();
        m_source.start();
    }

    test::Engine m_engine;
    LogindSleepWakeSource m_source;
    SleepWakeMonitor m_monitor{m_engine.manager, m_source, m_engine.clock};
    int m_wakes = 0;
};

} // namespace

TEST_F(LogindSleepTest, SleepPausesFocusLeavesABreakAndHoldsSleepUntilSaved)
{
    EXPECT_TRUE(m_source.systemSleepSupported());
    ASSERT_TRUE(test::waitUntil([] { return stillwickDelayLocks() == 1; }))
        << "the delay lock is taken at start";

    m_engine.manager.start(test::mode(QStringLiteral("Work")));
    bool lockHeldWhileSaving = false;
    m_engine.manager.onStateChanged = [&] { lockHeldWhileSaving = m_source.holdsSleepDelay(); };
    emitPrepareForSleep(true);
    ASSERT_TRUE(
        test::waitUntil([&] { return m_engine.manager.currentSession()->status == SessionStatus::paused; }));
    EXPECT_TRUE(m_engine.manager.pausedBySleep());
    EXPECT_TRUE(lockHeldWhileSaving) << "the pause is saved before the lock is let go";
    const Result<SessionArchive> saved = m_engine.store->load();
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->sessions.last().status, SessionStatus::paused);
    EXPECT_TRUE(test::waitUntil([] { return stillwickDelayLocks() == 0; }))
        << "released once the pause is saved";

    emitPrepareForSleep(false);
    ASSERT_TRUE(test::waitUntil([&] { return m_wakes == 1; }));
    EXPECT_TRUE(test::waitUntil([] { return stillwickDelayLocks() == 1; })) << "taken again after the wake";
    EXPECT_EQ(m_engine.manager.currentSession()->status, SessionStatus::paused);

    // A break runs on through the sleep, and one that ran out meanwhile completes at the wake.
    m_engine.manager.onStateChanged = nullptr;
    m_engine.manager.start(test::mode(QStringLiteral("Break"), ModeKind::rest, 5));
    const QUuid breakID = m_engine.manager.currentSession()->id;
    emitPrepareForSleep(true);
    ASSERT_TRUE(test::waitUntil([] { return stillwickDelayLocks() == 0; }));
    EXPECT_EQ(m_engine.manager.currentSession()->status, SessionStatus::running);
    m_engine.clock.setNow(m_engine.clock.now().addSecs(900));
    emitPrepareForSleep(false);
    ASSERT_TRUE(test::waitUntil([&] { return m_wakes == 2; }));
    EXPECT_FALSE(m_engine.manager.currentSession());
    EXPECT_EQ(m_engine.manager.archive().sessions.last().id, breakID);
    EXPECT_EQ(m_engine.manager.archive().sessions.last().status, SessionStatus::completed);
}

TEST_F(LogindSleepTest, TheScreenSaverCountsAsDisplaySleep)
{
    m_engine.manager.start(test::mode(QStringLiteral("Work")));
    setScreenSaverActive(true);
    ASSERT_TRUE(
        test::waitUntil([&] { return m_engine.manager.currentSession()->status == SessionStatus::paused; }));
    EXPECT_TRUE(m_engine.manager.pausedBySleep());
    setScreenSaverActive(false);
    EXPECT_TRUE(test::waitUntil([&] { return m_wakes == 1; }));
}

TEST(LogindSleepWithoutBus, WithoutASystemBusTheAppKeepsWorking)
{
    test::LogCapture log;
    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/stillwick-bus"), QStringLiteral("nowhere"));
    LogindSleepWakeSource source(nowhere, nowhere);
    source.start();
    source.start();
    EXPECT_FALSE(source.systemSleepSupported());
    EXPECT_TRUE(source.unsupportedReason().startsWith(QStringLiteral("no system bus")));
    const QStringList warnings = log.lines().filter(QStringLiteral("system sleep will not pause sessions"));
    EXPECT_EQ(warnings.size(), 1) << "said once";
}

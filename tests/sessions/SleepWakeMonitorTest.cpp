#include "sessions/SleepWakeMonitor.h"

#include "SessionsTestSupport.h"
#include "platform/Defaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeSleepWakeSource.h"
#include "sessions/InMemorySessionStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

class SleepWakeMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_monitor.onWake = [this] { ++m_wakes; };
        m_manager.onSessionCompleted = [this](const Session &) { ++m_completed; };
        m_monitor.start();
    }

    QTemporaryDir m_dir;
    PreferencesStore m_preferences{std::make_shared<Defaults>(m_dir.path(), QStringLiteral("prefs")),
                                   [] { return QStringList(); }};
    FakeClock m_clock;
    std::shared_ptr<InMemorySessionStore> m_store = std::make_shared<InMemorySessionStore>();
    SessionManager m_manager{m_store, m_preferences, m_clock};
    FakeSleepWakeSource m_source;
    SleepWakeMonitor m_monitor{m_manager, m_source, m_clock};
    int m_wakes = 0;
    int m_completed = 0;
};

} // namespace

TEST_F(SleepWakeMonitorTest, SleepPausesAFocusSessionAndSavesIt)
{
    m_manager.start(test::mode(QStringLiteral("Work")), 1500);
    m_clock.advance(60);
    m_source.sleep();
    EXPECT_EQ(m_manager.currentSession()->status, SessionStatus::paused);
    EXPECT_TRUE(m_manager.pausedBySleep());
    const Result<SessionArchive> saved = m_store->load();
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->sessions.last().status, SessionStatus::paused) << "saved before the system may sleep";

    m_source.screensSleep(); // the displays follow: nothing more to do
    EXPECT_EQ(m_manager.currentSession()->pauseIntervals.size(), 1);
    m_clock.setNow(m_clock.now().addSecs(3600)); // suspended: no ticks meanwhile
    m_source.wake();
    m_source.screensWake();
    EXPECT_EQ(m_wakes, 2);
    EXPECT_EQ(m_manager.now(), m_clock.now());
    EXPECT_EQ(m_manager.currentSession()->status, SessionStatus::paused) << "the wake prompt decides";
    EXPECT_TRUE(m_manager.resume());
    EXPECT_FALSE(m_manager.pausedBySleep());
}

TEST_F(SleepWakeMonitorTest, ABreakRunsOnAndCompletesOnceAtTheWake)
{
    m_manager.start(test::mode(QStringLiteral("Break"), ModeKind::rest), 300);
    m_source.sleep();
    m_source.screensSleep();
    EXPECT_EQ(m_manager.currentSession()->status, SessionStatus::running);
    m_clock.setNow(m_clock.now().addSecs(900));
    m_source.wake();
    EXPECT_FALSE(m_manager.currentSession());
    EXPECT_EQ(m_manager.archive().sessions.last().status, SessionStatus::completed);
    m_source.screensWake();
    EXPECT_EQ(m_completed, 1);
    EXPECT_EQ(m_wakes, 2);
}

TEST_F(SleepWakeMonitorTest, PausedOrNoSessionIsLeftAlone)
{
    m_source.sleep();
    EXPECT_FALSE(m_manager.currentSession());
    m_clock.setNow(m_clock.now().addSecs(30));
    m_source.wake();
    EXPECT_EQ(m_manager.now(), m_clock.now()) << "the clock moves even without a session";
    EXPECT_EQ(m_wakes, 1);

    m_manager.start(test::mode(QStringLiteral("Work")));
    m_manager.pause(PauseReason::user);
    m_source.sleep();
    EXPECT_FALSE(m_manager.pausedBySleep()) << "the pause keeps its own reason";
    EXPECT_EQ(m_manager.currentSession()->pauseIntervals.size(), 1);
}

TEST_F(SleepWakeMonitorTest, StartingTwiceObservesOnce)
{
    m_monitor.start();
    EXPECT_EQ(m_monitor.observerCount(), 4);
    m_source.wake();
    EXPECT_EQ(m_wakes, 1);
}

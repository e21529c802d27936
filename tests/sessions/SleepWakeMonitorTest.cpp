/*
 * Plays sleep and wake notices from a fake source into a real session manager and checks what each
 * kind of session goes through. A focus session is paused and stored, a break runs on, and a
 * user's pause or an absent session is left as it was. Manager and monitor share one fake clock,
 * which a test sets forward between the sleep and the wake notice to act out a suspension. The
 * notices come in pairs, one for the system and one for the displays, so the tests also check that
 * the second of a pair does no double work.
 */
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
        // Both counters are hooked up before start(), so they cover every notice a test sends.
        m_monitor.onWake = [this] { ++m_wakes; };
        m_engine.manager.onSessionCompleted = [this](const Session &) { ++m_completed; };
        m_monitor.start();
    }

    test::Engine m_engine;
    FakeSleepWakeSource m_source;
    // Built from the engine and the source, so it has to stay declared after them: members are
    // built in this order and destroyed in reverse.
    SleepWakeMonitor m_monitor{m_engine.manager, m_source, m_engine.clock};
    int m_wakes = 0;
    int m_completed = 0;
};

} // namespace

TEST_F(SleepWakeMonitorTest, SleepPausesAFocusSessionAndSavesIt)
{
    m_engine.manager.start(test::mode(QStringLiteral("Work")), 1500);
    m_engine.clock.advance(60);
    m_source.sleep();
    EXPECT_EQ(m_engine.manager.currentSession()->status, SessionStatus::paused);
    EXPECT_TRUE(m_engine.manager.pausedBySleep());
    // Read back from the store, not from the manager, to show that the pause was written within
    // sleep() itself.
    const Result<SessionArchive> saved = m_engine.store->load();
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->sessions.last().status, SessionStatus::paused) << "saved before the system may sleep";

    m_source.screensSleep(); // the displays follow: nothing more to do
    EXPECT_EQ(m_engine.manager.currentSession()->pauseIntervals.size(), 1);
    m_engine.clock.setNow(m_engine.clock.now().addSecs(3600)); // suspended: no ticks meanwhile
    m_source.wake();
    m_source.screensWake();
    // Each of the two notices calls onWake, so one wake-up counts twice here.
    EXPECT_EQ(m_wakes, 2);
    EXPECT_EQ(m_engine.manager.now(), m_engine.clock.now());
    EXPECT_EQ(m_engine.manager.currentSession()->status, SessionStatus::paused) << "the wake prompt decides";
    EXPECT_TRUE(m_engine.manager.resume());
    EXPECT_FALSE(m_engine.manager.pausedBySleep());
}

TEST_F(SleepWakeMonitorTest, ABreakRunsOnAndCompletesOnceAtTheWake)
{
    m_engine.manager.start(test::mode(QStringLiteral("Break"), ModeKind::rest), 300);
    m_source.sleep();
    m_source.screensSleep();
    EXPECT_EQ(m_engine.manager.currentSession()->status, SessionStatus::running);
    // The break lasts 300 seconds and 900 pass, so it runs out while no tick can see it; the first
    // wake notice has to complete it.
    m_engine.clock.setNow(m_engine.clock.now().addSecs(900));
    m_source.wake();
    EXPECT_FALSE(m_engine.manager.currentSession());
    EXPECT_EQ(m_engine.manager.archive().sessions.last().status, SessionStatus::completed);
    m_source.screensWake();
    // The displays' notice finds no session left, so it adds a wake but no second completion.
    EXPECT_EQ(m_completed, 1);
    EXPECT_EQ(m_wakes, 2);
}

TEST_F(SleepWakeMonitorTest, PausedOrNoSessionIsLeftAlone)
{
    m_source.sleep();
    EXPECT_FALSE(m_engine.manager.currentSession());
    m_engine.clock.setNow(m_engine.clock.now().addSecs(30));
    m_source.wake();
    EXPECT_EQ(m_engine.manager.now(), m_engine.clock.now()) << "the clock moves even without a session";
    EXPECT_EQ(m_wakes, 1);

    m_engine.manager.start(test::mode(QStringLiteral("Work")));
    m_engine.manager.pause(PauseReason::user);
    m_source.sleep();
    EXPECT_FALSE(m_engine.manager.pausedBySleep()) << "the pause keeps its own reason";
    EXPECT_EQ(m_engine.manager.currentSession()->pauseIntervals.size(), 1);
}

TEST_F(SleepWakeMonitorTest, StartingTwiceObservesOnce)
{
    m_monitor.start();
    EXPECT_EQ(m_monitor.observerCount(), 4);
    m_source.wake();
    // A second set of observers would have counted this single wake twice.
    EXPECT_EQ(m_wakes, 1);
}

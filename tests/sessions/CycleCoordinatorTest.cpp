/*
 * Drives the coordinator of the focus and break loop through completed, cancelled and started
 * sessions, and checks the step it returns, the step it shows as upcoming and the count it stores.
 * The preferences supply the loop settings and the time zone, the fake clock supplies the time,
 * and the count and its day are kept in a Defaults store. Coordinators made in one test share all
 * three, so making a second one stands for a relaunch of the app. The count decides between a
 * short and a long break, and it holds for one calendar day in the chosen zone.
 */
#include "sessions/CycleCoordinator.h"

#include "LogCapture.h"
#include "SessionsTestSupport.h"
#include "platform/Defaults.h"
#include "platform/fake/FakeClock.h"
#include "sessions/PreferencesStore.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// The names given here turn up in the log lines that the first test looks for, such as "queued
// Short break after Deep work".
Session finished(ModeKind kind)
{
    return test::endedSession(kind == ModeKind::rest ? SessionType::breakTime : SessionType::work,
                              kind == ModeKind::rest ? QStringLiteral("Break") : QStringLiteral("Deep work"),
                              kind);
}

class CycleCoordinatorTest : public ::testing::Test {
protected:
    // Two focus sessions make a round, so a long break is reached with few calls. The fixed zone
    // keeps the day boundaries independent of the machine running the test.
    CycleCoordinatorTest()
    {
        m_preferences.setTimeZone(QTimeZone("Africa/Cairo"));
        CycleSettings loop;
        loop.isEnabled = true;
        loop.focusSessionsBeforeLongBreak = 2;
        m_preferences.setCycle(loop);
    }

    // Builds on the stores and the clock of the fixture, so a new coordinator starts from what an
    // earlier one has saved.
    std::unique_ptr<CycleCoordinator> make()
    {
        return std::make_unique<CycleCoordinator>(m_preferences, m_defaults, m_clock);
    }

    // The order of these members matters: the store needs the folder's path, and the preferences
    // need the store.
    QTemporaryDir m_dir;
    std::shared_ptr<Defaults> m_defaults = std::make_shared<Defaults>(m_dir.path(), QStringLiteral("loop"));
    PreferencesStore m_preferences{m_defaults, [] { return QStringList(); }};
    // 2026-08-17 12:00 in Cairo (UTC+3 in summer).
    FakeClock m_clock{QDateTime::fromString(QStringLiteral("2026-08-17T09:00:00Z"), Qt::ISODate)};
};

} // namespace

TEST_F(CycleCoordinatorTest, ARoundOfTheLoop)
{
    test::LogCapture log;
    auto k = make();
    EXPECT_TRUE(k->isArmed());
    EXPECT_EQ(k->completedFocusCount(), 0);
    EXPECT_FALSE(k->upcomingStep());

    // The first of two sessions gives the default short break of 5 minutes, 300 seconds. The
    // returned step is the one to start now, while upcomingStep() is already the one after it.
    EXPECT_EQ(k->sessionCompleted(finished(ModeKind::focus)), CycleStep::shortBreak(300));
    EXPECT_EQ(k->completedFocusCount(), 1);
    EXPECT_EQ(k->upcomingStep(), CycleStep::focus(1500)) << "what follows the queued break";
    EXPECT_EQ(k->sessionCompleted(finished(ModeKind::rest)), CycleStep::focus(1500));
    EXPECT_EQ(k->completedFocusCount(), 1);
    EXPECT_EQ(k->sessionCompleted(finished(ModeKind::focus)), CycleStep::longBreak(900));
    EXPECT_EQ(k->completedFocusCount(), 2);
    // Two completed sessions in rounds of two: 2 % 2 = 0, the start of a new round, although the
    // count itself stays at 2.
    EXPECT_EQ(k->positionInRound(), 0);

    // Cancelling a break only skips it, whereas cancelling a focus session, below, stops the loop
    // and clears the count in memory and in the store.
    k->sessionCancelled(finished(ModeKind::rest));
    EXPECT_TRUE(k->isArmed());
    EXPECT_EQ(k->stepAfterSkippedBreak(), CycleStep::focus(1500));

    k->sessionCancelled(finished(ModeKind::focus));
    EXPECT_TRUE(k->isStopped());
    EXPECT_EQ(k->completedFocusCount(), 0);
    EXPECT_EQ(m_defaults->intValue(QStringLiteral("cycleCompletedFocusCount")), 0);
    EXPECT_FALSE(k->upcomingStep());
    EXPECT_EQ(k->sessionCompleted(finished(ModeKind::focus)), std::nullopt);
    EXPECT_FALSE(k->stepAfterSkippedBreak());

    // A start by hand arms it again.
    k->setStopped(false);
    k->rolloverIfNewDay();
    // Plans as if the running focus session were already complete: 0 + 1 = 1 is not a full round
    // of two, so a short break follows.
    k->refreshUpcoming(ModeKind::focus);
    EXPECT_EQ(k->upcomingStep(), CycleStep::shortBreak(300));
    k->sessionCompleted(finished(ModeKind::focus));
    EXPECT_EQ(make()->completedFocusCount(), 1) << "the count survives a relaunch on the same day";

    EXPECT_TRUE(log.contains(QStringLiteral("stillwick.cycle info: queued Short break after Deep work")));
    EXPECT_TRUE(log.contains(QStringLiteral("stillwick.cycle info: queued Focus after Break")));
    EXPECT_TRUE(log.contains(QStringLiteral("stillwick.cycle info: break skipped; loop stays armed")));
}

TEST_F(CycleCoordinatorTest, TheCountBelongsToItsDayInThePinnedZone)
{
    auto k = make();
    k->sessionCompleted(finished(ModeKind::focus));
    // The day is stored as the instant it began. Cairo is three hours ahead of UTC in August, so
    // midnight on the 17th is 21:00 UTC on the 16th.
    EXPECT_EQ(m_defaults->stringValue(QStringLiteral("cycleCountDate")),
              QStringLiteral("2026-08-16T21:00:00.000Z"))
        << "midnight in Cairo";

    // 23:30 in Cairo is still the same day; 00:30 is the next one.
    m_clock.setNow(QDateTime::fromString(QStringLiteral("2026-08-17T20:30:00Z"), Qt::ISODate));
    EXPECT_EQ(make()->completedFocusCount(), 1);
    m_clock.setNow(QDateTime::fromString(QStringLiteral("2026-08-17T21:30:00Z"), Qt::ISODate));
    test::LogCapture log;
    // Construction alone notices the new day: it clears the count and stores the new midnight,
    // with no session needed.
    auto tomorrow = make();
    EXPECT_EQ(tomorrow->completedFocusCount(), 0);
    EXPECT_EQ(m_defaults->intValue(QStringLiteral("cycleCompletedFocusCount")), 0);
    EXPECT_EQ(m_defaults->stringValue(QStringLiteral("cycleCountDate")),
              QStringLiteral("2026-08-17T21:00:00.000Z"));
    EXPECT_TRUE(log.contains(QStringLiteral("stillwick.cycle info: new day: resetting cycle position")));

    // Pinning another zone can move the stored midnight to another day.
    tomorrow->sessionCompleted(finished(ModeKind::focus));
    m_clock.setNow(QDateTime::fromString(QStringLiteral("2026-08-18T12:00:00Z"), Qt::ISODate));
    tomorrow->rolloverIfNewDay();
    EXPECT_EQ(tomorrow->completedFocusCount(), 1);
    // The stored 21:00 UTC is 14:00 on the 17th in Los Angeles, while the clock's 12:00 UTC is
    // 05:00 on the 18th. In Cairo both fell on the 18th, so the count was kept until now.
    m_preferences.setTimeZone(QTimeZone("America/Los_Angeles")); // the stored midnight is the 17th there
    tomorrow->rolloverIfNewDay();
    EXPECT_EQ(tomorrow->completedFocusCount(), 0);

    // A count stored without its day does not survive.
    m_defaults->set(QStringLiteral("cycleCompletedFocusCount"), 3);
    m_defaults->remove(QStringLiteral("cycleCountDate"));
    EXPECT_EQ(make()->completedFocusCount(), 0);
    // The missing day is written again, so the next count has a day to belong to.
    EXPECT_TRUE(m_defaults->stringValue(QStringLiteral("cycleCountDate")));
}

TEST_F(CycleCoordinatorTest, WithTheLoopOff)
{
    CycleSettings off = m_preferences.cycle();
    off.isEnabled = false;
    m_preferences.setCycle(off);
    auto k = make();
    EXPECT_FALSE(k->isArmed());
    // With the loop off, a completed session neither plans a step nor adds to the count.
    EXPECT_EQ(k->sessionCompleted(finished(ModeKind::focus)), std::nullopt);
    EXPECT_EQ(k->completedFocusCount(), 0);
    k->refreshUpcoming(ModeKind::focus);
    EXPECT_FALSE(k->upcomingStep());
    // A cancelled focus session stops the loop whatever the settings say.
    k->sessionCancelled(finished(ModeKind::focus));
    EXPECT_TRUE(k->isStopped());
    k->sessionCancelled(finished(ModeKind::rest));
    EXPECT_FALSE(k->upcomingStep());
}

TEST_F(CycleCoordinatorTest, UpcomingShowsTheLongBreakAboutToBeEarned)
{
    auto k = make();
    k->sessionCompleted(finished(ModeKind::focus));
    k->refreshUpcoming(ModeKind::focus);
    // One session is complete and the running one would be the second: 1 + 1 = 2 fills the round,
    // hence 900 seconds of long break.
    EXPECT_EQ(k->upcomingStep(), CycleStep::longBreak(900));
    k->refreshUpcoming(ModeKind::rest);
    EXPECT_EQ(k->upcomingStep(), CycleStep::focus(1500));
    // With no session running there is nothing to follow, so the earlier step is cleared.
    k->refreshUpcoming(std::nullopt);
    EXPECT_FALSE(k->upcomingStep());

    // Out-of-range settings plan clamped.
    CycleSettings wild = m_preferences.cycle();
    wild.focusSessionsBeforeLongBreak = 0;
    wild.focusMinutes = 500;
    m_preferences.setCycle(wild);
    // The existing coordinator picks up the changed preferences. Raising 0 to 1 also keeps the
    // position in the round defined, since a remainder by zero is not.
    EXPECT_EQ(k->settings().focusSessionsBeforeLongBreak, 1);
    EXPECT_EQ(k->positionInRound(), 0);
    // The 500 minutes are cut to 240, which is 14400 seconds.
    EXPECT_EQ(k->stepAfterSkippedBreak(), CycleStep::focus(240 * 60));
}

TEST_F(CycleCoordinatorTest, ARunningAppStartsTheCountAfreshAfterMidnight)
{
    auto k = make();
    m_clock.setNow(QDateTime::fromString(QStringLiteral("2026-08-17T20:50:00Z"), Qt::ISODate)); // 23:50
    k->sessionCompleted(finished(ModeKind::focus));
    ASSERT_EQ(k->completedFocusCount(), 1);
    m_clock.setNow(QDateTime::fromString(QStringLiteral("2026-08-17T21:10:00Z"), Qt::ISODate)); // 00:10
    // The change of day has to be noticed before the session is counted. Otherwise the count would
    // go from 1 to 2 and earn the long break of 900 seconds.
    EXPECT_EQ(k->sessionCompleted(finished(ModeKind::focus)), CycleStep::shortBreak(300))
        << "the first focus session of the new day, not the second of a round";
    EXPECT_EQ(k->completedFocusCount(), 1);
}

TEST_F(CycleCoordinatorTest, TheUpcomingStepAfterASkippedBreakAndWithTheLoopTurnedOff)
{
    auto k = make();
    ASSERT_FALSE(k->upcomingStep());
    k->sessionCancelled(finished(ModeKind::rest));
    EXPECT_EQ(k->upcomingStep(), CycleStep::focus(1500)) << "focus follows a skipped break";

    // A focus session runs, and the loop is turned off before it completes.
    k->refreshUpcoming(ModeKind::focus);
    ASSERT_EQ(k->upcomingStep(), CycleStep::shortBreak(300));
    CycleSettings off = m_preferences.cycle();
    off.isEnabled = false;
    m_preferences.setCycle(off);
    // The upcoming short break was set while the loop was still on, so completing has to clear it
    // as well as return nothing.
    EXPECT_EQ(k->sessionCompleted(finished(ModeKind::focus)), std::nullopt);
    EXPECT_FALSE(k->upcomingStep()) << "nothing is shown as coming next";
}

// The step the loop starts is the running session: what follows it is upcoming, also when the
// step came after a skipped break rather than a completed session.
TEST_F(CycleCoordinatorTest, AStepTheLoopStartsShowsWhatFollowsIt)
{
    auto k = make();
    const std::optional<CycleStep> shortBreak = k->sessionCompleted(finished(ModeKind::focus));
    // Has to stop the test on failure, because the next line dereferences the optional.
    ASSERT_EQ(shortBreak, CycleStep::shortBreak(300));
    k->stepStarted(*shortBreak);
    EXPECT_EQ(k->upcomingStep(), CycleStep::focus(1500));

    k->sessionCancelled(finished(ModeKind::rest));
    const std::optional<CycleStep> focus = k->stepAfterSkippedBreak();
    ASSERT_EQ(focus, CycleStep::focus(1500));
    // The skipped break left the count at 1, so this focus session will be the second of its
    // round.
    k->stepStarted(*focus);
    EXPECT_EQ(k->upcomingStep(), CycleStep::longBreak(900)) << "this focus session earns the long break";
}

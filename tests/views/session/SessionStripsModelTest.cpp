// The three strips under a current session: the loop's round and next step, the blocking
// pause, and the planner link with its menu, over the real hub.
#include "HubTestSupport.h"
#include "ViewsTestSupport.h"
#include "blocking/DistractionMonitor.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/SessionManager.h"
#include "views/session/BlockingStripModel.h"
#include "views/session/CycleStripModel.h"
#include "views/session/VerdaleLinkStripModel.h"

#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// The arguments are the place in the round, the sessions completed and the round's size. Place 0
// is ambiguous, and the total settles it: after 4 or 8 sessions the place is 0 and four dots are
// filled, while after none it is 0 and they are empty.
TEST(CycleStrip, FilledDotsFollowTheRoundAndFillAllRightAfterOne)
{
    // With four per round, after 0 to 9 focus sessions today.
    const int four[] = {0, 1, 2, 3, 4, 1, 2, 3, 4, 1};
    for (int count = 0; count < 10; ++count)
        EXPECT_EQ(CycleStripModel::filledDots(count % 4, count, 4), four[count]) << count << " completed";
    // One per round: filled after every focus session.
    EXPECT_EQ(CycleStripModel::filledDots(0, 0, 1), 0);
    // In a round of one the place stays 0, so the total alone tells a finished round from a day
    // without sessions.
    EXPECT_EQ(CycleStripModel::filledDots(0, 1, 1), 1);
    EXPECT_EQ(CycleStripModel::filledDots(0, 7, 1), 1);
}

// Steps carry their length in seconds: 300 is 5m, and 3900 is 65 minutes, written 1h 5m.
TEST(CycleStrip, TheNextStepNamesItsKindAndLength)
{
    EXPECT_EQ(CycleStripModel::nextStepText(CycleStep::shortBreak(300)),
              QStringLiteral("Next: Short break \u00b7 5m"));
    EXPECT_EQ(CycleStripModel::nextStepText(CycleStep::longBreak(900)),
              QStringLiteral("Next: Long break \u00b7 15m"));
    EXPECT_EQ(CycleStripModel::nextStepText(CycleStep::focus(3900)),
              QStringLiteral("Next: Focus \u00b7 1h 5m"));
}

// Strip models over the real hub without widgets: a test changes the hub or calls the model and
// reads state() again. Two focus modes differ in whether they block a site, so the blocking strip
// can be tried with and without cause.
class StripsTest : public ::testing::Test {
protected:
    explicit StripsTest(bool signedIn = false) : hub(signedIn)
    {
        work = mode(QStringLiteral("Work"), 25);
        blocking = mode(QStringLiteral("No news"), 25);
        blocking.blockedSites = {QStringLiteral("news.example.com")};
        rest = mode(QStringLiteral("Break"), 5, ModeKind::rest);
        hub->modes().setModes({work, blocking, rest});
    }

    // The loop is off until a test asks for it. The number sets how many focus sessions make a
    // round, so 1 has the first one earn the long break; other settings are kept.
    void turnLoopOn(int focusSessionsBeforeLongBreak = 4)
    {
        CycleSettings loop = hub->preferences().cycle();
        loop.isEnabled = true;
        loop.focusSessionsBeforeLongBreak = focusSessionsBeforeLongBreak;
        hub->preferences().setCycle(loop);
    }

    // The tests' models refer to this hub and are local to the test body, so they are gone before
    // it is.
    ViewsHub hub;
    FocusMode work, blocking, rest;
};

TEST_F(StripsTest, TheLoopStripShowsWhileTheLoopIsOnAndArmed)
{
    CycleStripModel model(hub->cycle(), hub->preferences());
    EXPECT_FALSE(model.state().isVisible) << "the loop is off by default";
    turnLoopOn();
    hub->startSession(work, 60);
    CycleStripModel::State s = model.state();
    EXPECT_TRUE(s.isVisible);
    EXPECT_EQ(s.dotCount, 4);
    EXPECT_EQ(s.filledDots, 0);
    EXPECT_EQ(s.nextStep, QStringLiteral("Next: Short break \u00b7 5m"));

    // One second past the planned 60, so the session completes by itself and fills the first dot;
    // the next start keeps that count.
    hub.advance(61);
    hub->startSession(work, 60);
    EXPECT_EQ(model.state().filledDots, 1);

    // Connected just before the stop, so the count cannot come from the starts above.
    int changes = 0;
    QObject::connect(&model, &CycleStripModel::changed, [&changes] { ++changes; });
    model.stopLoop();
    EXPECT_GT(changes, 0);
    EXPECT_FALSE(model.state().isVisible);
    // Starting by hand after a stop arms the loop again and begins a new round: the completed
    // sessions from before no longer fill a dot.
    hub->startSession(work, 60);
    s = model.state();
    EXPECT_TRUE(s.isVisible) << "a start by hand shows it again";
    EXPECT_EQ(s.filledDots, 0) << "with every dot empty";
}

// The strip is read again only when the loop says it changed: a focus session's start moves
// only the next step, and the strip shows it.
TEST_F(StripsTest, TheLoopStripHearsOfTheNextStep)
{
    turnLoopOn();
    CycleStripModel model(hub->cycle(), hub->preferences());
    // Holds what a view would be showing, while model.state() works the state out at the moment of
    // asking. If the two differ, a change went unannounced.
    ShownState shown(model);
    ASSERT_FALSE(shown.state().nextStep);
    hub->startSession(work, 60);
    EXPECT_EQ(shown.state().nextStep, QStringLiteral("Next: Short break \u00b7 5m"));
    hub.advance(61);
    EXPECT_EQ(shown.state(), model.state());
    EXPECT_EQ(shown.state().filledDots, 1);
}

// The focus step the loop starts after a skipped break is followed by the break it earns.
TEST_F(StripsTest, AfterASkippedBreakTheLoopsFocusStepShowsTheBreakItEarns)
{
    // With one focus session per round the earned break is the long one, which makes the expected
    // text differ from the usual short break.
    turnLoopOn(1);
    CycleStripModel model(hub->cycle(), hub->preferences());
    hub->startSession(work, 60);
    hub.advance(61);
    // The finished session has queued its break, and starting it now saves waiting. Skipping that
    // break queues the focus step in turn, and this second step is the one under test.
    hub->startQueuedStepNow();
    ASSERT_EQ(hub->sessions().currentSession()->effectiveKind(), ModeKind::rest);
    hub->skipBreak();
    hub->startQueuedStepNow();
    ASSERT_EQ(hub->sessions().currentSession()->effectiveKind(), ModeKind::focus);
    EXPECT_EQ(model.state().nextStep, QStringLiteral("Next: Long break \u00b7 15m"));
}

// With the loop on but no session started there is no step to name, so the text is absent, not
// empty, while the strip itself still shows.
TEST_F(StripsTest, TheLoopStripWithoutAnUpcomingStepHasOnlyStopLoop)
{
    turnLoopOn();
    CycleStripModel model(hub->cycle(), hub->preferences());
    EXPECT_TRUE(model.state().isVisible);
    EXPECT_FALSE(model.state().nextStep);
}

TEST_F(StripsTest, TheBlockingStripPausesCountsDownAndResumes)
{
    BlockingStripModel model(*hub);
    hub->startSession(work, 25 * 60);
    EXPECT_FALSE(model.state().isVisible) << "the mode blocks nothing";

    hub->startSession(blocking, 25 * 60);
    EXPECT_TRUE(model.state().isVisible);
    EXPECT_FALSE(model.state().pausedText);

    // A pause lasts 300 seconds. The text is worked out from the clock when read, so a second
    // later it says 04:59.
    model.pauseBlocking();
    EXPECT_EQ(model.state().pausedText, QStringLiteral("Blocking paused \u00b7 05:00"));
    EXPECT_TRUE(hub->distraction().blockingPausedUntil());
    hub.advance(1);
    EXPECT_EQ(model.state().pausedText, QStringLiteral("Blocking paused \u00b7 04:59"));

    model.resumeBlocking();
    EXPECT_FALSE(model.state().pausedText);
    EXPECT_FALSE(hub->blockingPausedUntil());
    EXPECT_FALSE(hub->distraction().blockingPausedUntil()) << "both copies end";

    model.pauseBlocking();
    // Advances by exactly the pause's length, so its last moment already counts as over. The
    // session itself has 25 minutes and is still running for the check that follows.
    hub.advance(300);
    EXPECT_FALSE(model.state().pausedText) << "the pause ran out by itself";

    hub->sessions().pause(PauseReason::user);
    EXPECT_FALSE(model.state().isVisible) << "only while the session runs";
}

// A running session is not enough for this strip, which is the difference from the signed-in tests
// below.
TEST_F(StripsTest, TheLinkStripNeedsASignedInUser)
{
    VerdaleLinkStripModel model(*hub);
    hub->startSession(work, 25 * 60);
    EXPECT_FALSE(model.state().isVisible);
}

// The same modes with a signed-in hub, whose planner lists are empty until a test fills them.
class SignedInStripsTest : public StripsTest {
protected:
    SignedInStripsTest() : StripsTest(true) {}
};

TEST_F(SignedInStripsTest, TheLinkMenuListsNothingThenHabitsTodayAndEarlierTasks)
{
    VerdaleLinkStripModel model(*hub);
    EXPECT_FALSE(model.state().isVisible) << "no session";
    hub->startSession(work, 25 * 60);
    VerdaleLinkStripModel::State s = model.state();
    EXPECT_TRUE(s.isVisible);
    EXPECT_EQ(s.currentTitle, QStringLiteral("Not linked"));
    ASSERT_EQ(s.menu.size(), 1) << "with no planner data, only Nothing in particular, no divider";
    EXPECT_EQ(s.menu[0].label, QStringLiteral("Nothing in particular"));
    EXPECT_FALSE(s.menu[0].startsSection);

    VerdaleHabit read{QStringLiteral("h1"), QStringLiteral("Read"), {}, {}, true};
    hub->setVerdaleHabits({read});
    hub->setVerdaleTasks({task(QStringLiteral("t1"), QStringLiteral("Report"), 2, QStringLiteral("mon")),
                          task(QStringLiteral("t2"), QStringLiteral("Slides"), 0, QStringLiteral("sat")),
                          task(QStringLiteral("t3"), QStringLiteral("Budget"), 1, QStringLiteral("sun"))});
    using Kind = VerdaleLinkStripModel::MenuItem::Kind;
    // The last value marks where a divider goes: on the first habit, the first task of today and
    // the first earlier task, but not on the top row or on a second entry of a group. Earlier
    // tasks carry their day, and today's, Monday's, do not.
    const QList<VerdaleLinkStripModel::MenuItem> expected{
        {Kind::nothing, QString(), QStringLiteral("Nothing in particular"), false},
        {Kind::habit, QStringLiteral("h1"), QStringLiteral("Read"), true},
        {Kind::task, QStringLiteral("t1"), QStringLiteral("Report"), true},
        {Kind::task, QStringLiteral("t2"), QStringLiteral("Slides \u00b7 SAT"), true},
        {Kind::task, QStringLiteral("t3"), QStringLiteral("Budget \u00b7 SUN"), false},
    };
    EXPECT_EQ(model.state().menu, expected);
}

TEST_F(SignedInStripsTest, SwitchingLinksShowsEachLinksTime)
{
    VerdaleLinkStripModel model(*hub);
    VerdaleHabit read{QStringLiteral("h1"), QStringLiteral("Read"), {}, {}, false};
    hub->setVerdaleHabits({read});
    hub->setVerdaleTasks({task(QStringLiteral("t1"), QStringLiteral("Report"), 2, QStringLiteral("mon"))});
    hub->startSession(work, 25 * 60);
    using Kind = VerdaleLinkStripModel::MenuItem::Kind;

    // The item is passed as the menu would hand it over, with kind, id and label.
    model.choose({Kind::task, QStringLiteral("t1"), QStringLiteral("Report"), true});
    EXPECT_EQ(model.state().currentTitle, QStringLiteral("Report"));
    EXPECT_TRUE(model.state().linkRows.isEmpty()) << "one link: no per-link rows";

    hub.advance(10 * 60);
    // The ten minutes so far stay with the report and the habit counts from zero. With a second
    // link there is something to tell apart, so the rows appear.
    model.choose({Kind::habit, QStringLiteral("h1"), QStringLiteral("Read"), true});
    hub.advance(2 * 60);
    VerdaleLinkStripModel::State s = model.state();
    EXPECT_EQ(s.currentTitle, QStringLiteral("Read"));
    ASSERT_EQ(s.linkRows.size(), 2);
    EXPECT_EQ(s.linkRows[0].title, QStringLiteral("Report"));
    EXPECT_EQ(s.linkRows[0].focused, QStringLiteral("10m"));
    EXPECT_EQ(s.linkRows[1].focused, QStringLiteral("2m"));

    // Five minutes pass while paused, and the habit's row must still say 2m, not 7m.
    hub->sessions().pause(PauseReason::user);
    hub.advance(5 * 60);
    EXPECT_EQ(model.state().linkRows[1].focused, QStringLiteral("2m"))
        << "a paused session's times stand still";

    // The item has an empty label and the strip still says Not linked, so that title does not come
    // from the chosen item.
    model.choose({Kind::nothing, QString(), QString(), false});
    s = model.state();
    EXPECT_EQ(s.currentTitle, QStringLiteral("Not linked"));
    EXPECT_EQ(s.linkRows.size(), 2) << "the rows stay while the session holds two links";
}

} // namespace

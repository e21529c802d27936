// The popover's and the timer screen's view model over the real hub: the idle and active
// blocks, their texts, the start sequence, End, and today's planner tasks.
#include "views/session/SessionPanelModel.h"

#include "HubTestSupport.h"
#include "ViewsTestSupport.h"
#include "platform/Defaults.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/SessionManager.h"
#include "testing/TaskOutcome.h"
#include "views/common/MainWindowScreen.h"

#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;
using Place = SessionPanelModel::Place;

namespace {

// Runs the popover's and timer screen's model on a hub whose clock moves only as a test advances
// it, and compares the drawn texts and values. Sessions, modes and planner tasks live in the hub,
// so two models on it show the same session whichever of them started it. A state is a snapshot:
// after a start, a pause or a clock step it has to be read again. The fixture is signed out by
// default, and the planner row tests use a signed-in variant of it.
class SessionPanelModelTest : public ::testing::Test {
protected:
    // The flag goes straight to the hub's constructor, so the sign-in state is settled before the
    // modes are set.
    explicit SessionPanelModelTest(bool signedIn = false) : hub(signedIn)
    {
        work = mode(QStringLiteral("Work"), 25, ModeKind::focus, ModeTint::purple);
        work.symbolName = QStringLiteral("hammer");
        rest = mode(QStringLiteral("Break"), 5, ModeKind::rest, ModeTint::green);
        // The order matters: planner tasks are expected to route to the first focus mode, and the
        // row's mode menu is checked by position, with the break at index 1.
        hub->modes().setModes({work, rest});
    }

    ViewsHub hub;
    FocusMode work, rest;
};

TEST(SessionPanelTexts, TodayLineAndDistractionsCountTheirNoun)
{
    struct Case {
        Place place;
        qsizetype count;
        QString text;
    };
    // Only a count of 1 takes the singular, so zero reads "0 sessions". The place picks the
    // ending: the timer screen adds "completed".
    const Case cases[] = {
        {Place::popover, 0, QStringLiteral("0 sessions today")},
        {Place::popover, 1, QStringLiteral("1 session today")},
        {Place::popover, 4, QStringLiteral("4 sessions today")},
        {Place::timerScreen, 0, QStringLiteral("0 sessions completed today")},
        {Place::timerScreen, 1, QStringLiteral("1 session completed today")},
        {Place::timerScreen, 3, QStringLiteral("3 sessions completed today")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SessionPanelModel::todayLine(c.place, c.count), c.text) << c.count;
    EXPECT_EQ(SessionPanelModel::distractionsText(1), QStringLiteral("1 distraction"));
    EXPECT_EQ(SessionPanelModel::distractionsText(3), QStringLiteral("3 distractions"));
    EXPECT_EQ(SessionPanelModel::routeSubtitle(QStringLiteral("Work"), 45),
              QStringLiteral("Work \u00b7 45m"));
}

TEST_F(SessionPanelModelTest, IdleCountsTodaysCompletedSessions)
{
    SessionPanelModel model(Place::popover, *hub);
    EXPECT_FALSE(model.state().isActive);
    EXPECT_EQ(model.state().todayLine, QStringLiteral("0 sessions today"));

    model.start(work, 60);
    // One second past the planned 60, so the session runs out by itself and counts as completed
    // without a call to end().
    hub.advance(61);
    EXPECT_FALSE(hub->sessions().currentSession()) << "completed by the clock";
    EXPECT_EQ(model.state().todayLine, QStringLiteral("1 session today"));
    // A new model that started nothing still counts the session, because the count comes from the
    // hub.
    EXPECT_EQ(SessionPanelModel(Place::timerScreen, *hub).state().todayLine,
              QStringLiteral("1 session completed today"));
}

TEST_F(SessionPanelModelTest, ARunningSessionShowsItsRingFocusedLineAndPause)
{
    SessionPanelModel popover(Place::popover, *hub);
    SessionPanelModel screen(Place::timerScreen, *hub);
    int changes = 0;
    QObject::connect(&popover, &SessionPanelModel::changed, [&changes] { ++changes; });
    popover.start(work, 25 * 60);
    hub.advance(10 * 60);
    // One signal a second over ten minutes makes 600; the strict bound asks for at least one more.
    EXPECT_GT(changes, 600) << "redrawn on every tick";

    const SessionPanelModel::State s = popover.state();
    EXPECT_TRUE(s.isActive);
    EXPECT_EQ(s.ring.countdown, QStringLiteral("15:00"));
    EXPECT_EQ(s.ring.caption, QStringLiteral("Work"));
    // Progress is the share already done, not the share left: 10 of 25 minutes is 0.4, while the
    // countdown shows the other 15.
    EXPECT_DOUBLE_EQ(s.ring.progress, 0.4);
    EXPECT_EQ(s.ring.tint, ModeTint::purple);
    EXPECT_FALSE(s.ring.isPaused);
    EXPECT_EQ(s.ring.diameter, 132);
    EXPECT_EQ(s.focusedLine, QStringLiteral("10m of 25m focused"));
    EXPECT_TRUE(s.isRunning);
    EXPECT_EQ(s.tint, ColorRole::purple);
    // With none recorded the text is absent, not "0 distractions".
    EXPECT_FALSE(s.distractions);
    EXPECT_EQ(screen.state().ring.diameter, 210);

    hub->sessions().recordDistraction(QStringLiteral("org.example.Chat"), QStringLiteral("Chat"));
    EXPECT_EQ(popover.state().distractions, QStringLiteral("1 distraction"));
}

// Nothing ticks while the app sits idle: the first frame of a session started after a while
// shows its length, not its length plus the idle time.
TEST_F(SessionPanelModelTest, TheFirstFrameOfASessionStartedAfterAnIdleSpellShowsItsLength)
{
    SessionPanelModel popover(Place::popover, *hub);
    SessionPanelModel screen(Place::timerScreen, *hub);
    QStringList shown;
    for (SessionPanelModel *model : {&popover, &screen}) {
        // The state is read inside the handler, so each entry is what a view would draw at that
        // very signal, before a later tick could correct it. The model is captured by value
        // because the loop variable changes with each pass.
        QObject::connect(model, &SessionPanelModel::changed, [&shown, model] {
            const SessionPanelModel::State s = model->state();
            if (s.isActive)
                shown.append(s.ring.countdown + QStringLiteral(", ") + s.focusedLine);
        });
    }
    // If the start were measured from a time 70 seconds old, the first frame would read 26:10 in
    // place of 25:00.
    hub.advance(70);
    popover.start(work, 25 * 60);
    // With no frames the loop below would pass without checking anything.
    ASSERT_FALSE(shown.isEmpty());
    for (const QString &frame : std::as_const(shown))
        EXPECT_EQ(frame, QStringLiteral("25:00, 0s of 25m focused"));
}

// A quit twenty minutes into a session: the next launch shows those twenty minutes, paused.
TEST_F(SessionPanelModelTest, AfterAQuitMidSessionTheNextLaunchShowsTheFocusUpToTheQuit)
{
    // The temporary model is gone after this statement; the session runs on in the hub.
    SessionPanelModel(Place::popover, *hub).start(work, 25 * 60);
    hub.advance(20 * 60);
    // The quit work has to be finished before the relaunch, as the next launch can only show what
    // was kept by then.
    ASSERT_TRUE(test::start(hub->prepareToQuit())->done);
    hub.relaunch(3600);
    const SessionPanelModel::State s = SessionPanelModel(Place::popover, *hub).state();
    EXPECT_TRUE(s.ring.isPaused);
    EXPECT_EQ(s.ring.countdown, QStringLiteral("05:00"));
    EXPECT_EQ(s.focusedLine, QStringLiteral("20m of 25m focused"));
}

TEST_F(SessionPanelModelTest, APausedSessionStandsStillAndOffersResume)
{
    SessionPanelModel model(Place::popover, *hub);
    model.start(work, 25 * 60);
    hub.advance(5 * 60);
    model.pause();
    // These three minutes must not count: 25 minus 5 leaves 20:00 before and after them, and one
    // minute after resuming it is 19:00, not 16:00.
    hub.advance(3 * 60);
    SessionPanelModel::State s = model.state();
    EXPECT_EQ(s.ring.caption, QStringLiteral("Paused"));
    EXPECT_TRUE(s.ring.isPaused);
    EXPECT_FALSE(s.isRunning);
    EXPECT_EQ(s.ring.countdown, QStringLiteral("20:00")) << "the countdown stands still";
    EXPECT_EQ(s.focusedLine, QStringLiteral("5m of 25m focused"));

    model.resume();
    hub.advance(60);
    EXPECT_EQ(model.state().ring.countdown, QStringLiteral("19:00"));

    // A pause with a system reason adds that reason to the caption, while the model's own pause()
    // shows plain "Paused".
    hub->sessions().pause(PauseReason::systemSleep);
    EXPECT_EQ(model.state().ring.caption, QStringLiteral("Paused \u00b7 sleep"));
}

TEST_F(SessionPanelModelTest, EndCancelsAPendingAutoStartThenEndsAsCancelled)
{
    SessionPanelModel model(Place::popover, *hub);
    model.start(work, 25 * 60);
    // The end prompt of another session, with its break's countdown running.
    hub->demoSessionEndOverlay();
    // Both must be set beforehand, or finding them cleared after end() would prove nothing.
    ASSERT_TRUE(hub->queuedStep());
    ASSERT_TRUE(hub->autoStartDeadline());

    model.end();
    EXPECT_FALSE(hub->queuedStep());
    EXPECT_FALSE(hub->autoStartDeadline());
    EXPECT_FALSE(hub->sessions().currentSession());
    EXPECT_EQ(hub->sessions().archive().sessions.last().status, SessionStatus::cancelled);
    hub.advance(60);
    EXPECT_FALSE(hub->sessions().currentSession()) << "the countdown started nothing";
}

TEST_F(SessionPanelModelTest, StartingByHandReArmsAStoppedLoop)
{
    CycleSettings loop = hub->preferences().cycle();
    loop.isEnabled = true;
    hub->preferences().setCycle(loop);
    // Stopped after being enabled, so the loop is on in the settings yet halted; start() has to
    // lift that halt.
    hub->cycle().stop();
    SessionPanelModel model(Place::popover, *hub);
    model.start(work, 25 * 60);
    EXPECT_FALSE(hub->cycle().isStopped());
    EXPECT_EQ(hub->sessions().currentSession()->plannedDuration, 25 * 60);
}

TEST_F(SessionPanelModelTest, PlannerRowsNeedASignedInUser)
{
    // An undone task for the same day does give a row when signed in, so the empty list here comes
    // from the missing sign-in.
    hub->setVerdaleTasks(
        {task(QStringLiteral("t1"), QStringLiteral("Write report"), 2, QStringLiteral("mon"))});
    EXPECT_TRUE(SessionPanelModel(Place::popover, *hub).state().plannerRows.isEmpty());
}

// TEST_F builds its fixture without arguments, so the signed-in hub needs a class of its own.
class SignedInPanelTest : public SessionPanelModelTest {
protected:
    SignedInPanelTest() : SessionPanelModelTest(true) {}
};

TEST_F(SignedInPanelTest, TodaysUndoneTasksBecomeRowsWithTheirRoute)
{
    ASSERT_TRUE(hub->verdaleAuth().isSignedIn());
    QList<VerdaleTask> tasks;
    for (int i = 1; i <= 6; ++i)
        tasks.append(
            task(QStringLiteral("t%1").arg(i), QStringLiteral("Task %1").arg(i), 2, QStringLiteral("mon")));
    // Index 1 is t2, which is why the popover's rows jump from t1 to t3.
    tasks[1].done = true;
    // Undone, but for another day, so it must not appear.
    tasks.append(task(QStringLiteral("sun"), QStringLiteral("Yesterday"), 1, QStringLiteral("sun")));
    hub->setVerdaleTasks(tasks);

    const auto ids = [](const QList<SessionPanelModel::PlannerRow> &rows) {
        QStringList list;
        for (const auto &row : rows)
            list << row.taskID;
        return list;
    };
    SessionPanelModel popover(Place::popover, *hub);
    SessionPanelModel screen(Place::timerScreen, *hub);
    // Five tasks qualify: t1, t3, t4, t5 and t6. The popover stops after three, the timer screen
    // after four.
    EXPECT_EQ(ids(popover.state().plannerRows),
              (QStringList{QStringLiteral("t1"), QStringLiteral("t3"), QStringLiteral("t4")}));
    EXPECT_EQ(ids(screen.state().plannerRows).size(), 4);

    const SessionPanelModel::PlannerRow row = screen.state().plannerRows.first();
    EXPECT_EQ(row.title, QStringLiteral("Task 1"));
    EXPECT_EQ(row.subtitle, QStringLiteral("Work \u00b7 25m")) << "the first focus mode, its length";
    EXPECT_EQ(row.symbolName, QStringLiteral("hammer"));
    EXPECT_EQ(row.tint, ColorRole::purple);
    ASSERT_EQ(row.modes.size(), 2) << "every mode, breaks too";
    EXPECT_EQ(row.modes[1].label, QStringLiteral("Break \u00b7 5m"));
    EXPECT_TRUE(popover.state().plannerRows.first().modes.isEmpty()) << "the popover has no menu";
}

TEST_F(SignedInPanelTest, APlannerRowStartsItsTaskLinkedInTheRoutedOrChosenMode)
{
    hub->setVerdaleTasks(
        {task(QStringLiteral("t1"), QStringLiteral("Write report"), 2, QStringLiteral("mon"))});
    SessionPanelModel model(Place::timerScreen, *hub);
    // Without a mode the task takes the routed one, here Work.
    model.startPlannerTask(QStringLiteral("t1"));
    ASSERT_TRUE(hub->sessions().currentSession());
    EXPECT_EQ(hub->sessions().currentSession()->modeName, QStringLiteral("Work"));
    EXPECT_EQ(hub->sessions().currentSession()->currentLink()->title, QStringLiteral("Write report"));

    // Asking for a running task again changes nothing, even with another mode: the session stays
    // in Work.
    model.startPlannerTask(QStringLiteral("t1"), rest.id);
    EXPECT_EQ(hub->sessions().currentSession()->modeName, QStringLiteral("Work"))
        << "the same task already runs";

    // The task has to stop running first; only then does the chosen break mode take effect.
    model.end();
    model.startPlannerTask(QStringLiteral("t1"), rest.id);
    const Session &now = *hub->sessions().currentSession();
    EXPECT_EQ(now.modeName, QStringLiteral("Break")) << "a break mode starts a break on the task";
    EXPECT_EQ(now.currentLink()->taskID, QStringLiteral("t1"));
    EXPECT_EQ(now.plannedDuration, 5 * 60);
}

TEST_F(SessionPanelModelTest, ModesForTheRoutingOpenTheMainWindowOnSettings)
{
    SessionPanelModel model(Place::timerScreen, *hub);
    int shown = 0;
    // Set before the call, since the model opens the window only through this callback.
    model.onShowMainWindow = [&shown] { ++shown; };
    model.showPlannerModes();
    EXPECT_EQ(shown, 1);
    // The screen to open is handed over through the stored defaults, not as an argument of the
    // callback.
    EXPECT_EQ(hub->platform().defaults->stringValue(QString::fromLatin1(MainWindowScreen::key)),
              QStringLiteral("settings"));
}

} // namespace

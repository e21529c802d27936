// The break overlay's texts and buttons, as tables and over the real hub.
#include "views/prompts/BreakOverlayModel.h"

#include "HubTestSupport.h"
#include "ViewsTestSupport.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/SessionManager.h"

#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

// These functions work on plain values, so the wording is checked here without a hub; the
// fixture's tests below check that the model feeds them the right state.
TEST(BreakOverlay, TitleCaptionAndNextStep)
{
    Session named = sessionFor(5, SessionType::breakTime);
    named.modeName = QStringLiteral("Stretch");
    const Session unnamed = sessionFor(5, SessionType::breakTime);
    // A copy that differs only in status, so the changed title and caption can come from nothing
    // but the pause.
    Session paused = named;
    paused.status = SessionStatus::paused;
    EXPECT_EQ(BreakOverlay::title(named), QStringLiteral("Stretch"));
    EXPECT_EQ(BreakOverlay::title(unnamed), QStringLiteral("Break"));
    EXPECT_EQ(BreakOverlay::title(paused), QStringLiteral("Stretch paused"));
    EXPECT_EQ(BreakOverlay::ringCaption(named), QStringLiteral("left"));
    EXPECT_EQ(BreakOverlay::ringCaption(paused), QStringLiteral("Paused"));

    CycleSettings on;
    on.isEnabled = true;
    // Left at its defaults, which must mean a disabled loop: the row that uses it expects no line.
    const CycleSettings off;
    struct Case {
        std::optional<CycleStep> upcoming;
        CycleSettings settings;
        bool stopped;
        std::optional<QString> line;
    };
    // The line needs an upcoming step, an enabled loop and a loop that isn't stopped; each of the
    // last three rows breaks one of these. Lengths are in seconds: 1500 / 60 gives 25m and 900 /
    // 60 gives 15m.
    const Case cases[] = {
        {CycleStep::focus(1500), on, false, QStringLiteral("Then: Focus \u00b7 25m")},
        {CycleStep::longBreak(900), on, false, QStringLiteral("Then: Long break \u00b7 15m")},
        {CycleStep::focus(1500), off, false, std::nullopt},
        {CycleStep::focus(1500), on, true, std::nullopt},
        {std::nullopt, on, false, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BreakOverlay::nextStep(c.upcoming, c.settings, c.stopped), c.line)
            << c.settings.isEnabled << c.stopped << c.upcoming.has_value();
}

// Gives each test its own hub holding one focus mode and one rest mode, so a test may replace the
// modes or change preferences without touching the next.
class BreakOverlayModelTest : public ::testing::Test {
protected:
    BreakOverlayModelTest()
    {
        work = mode(QStringLiteral("Work"), 25, ModeKind::focus, ModeTint::purple);
        stretch = mode(QStringLiteral("Stretch"), 5, ModeKind::rest, ModeTint::orange);
        // Set before setModes receives the mode, so that the hub's modes carry the symbol.
        stretch.symbolName = QStringLiteral("figure.run");
        hub->modes().setModes({work, stretch});
    }

    ViewsHub hub;
    FocusMode work, stretch;
};

TEST_F(BreakOverlayModelTest, CountsTheBreakDownAndStandsStillWhilePaused)
{
    // Built before the break starts, so the model has to notice the start by itself and signal it.
    BreakOverlayModel model(*hub);
    int changes = 0;
    QObject::connect(&model, &BreakOverlayModel::changed, [&] { ++changes; });
    hub->startSession(stretch);
    // A snapshot: it doesn't follow the session, so it is read again after the pause below.
    BreakOverlayModel::State s = model.state();
    ASSERT_TRUE(s.showsContent);
    EXPECT_EQ(s.symbol, QStringLiteral("figure.run"));
    EXPECT_EQ(s.tint, ColorRole::orange);
    EXPECT_EQ(s.title, QStringLiteral("Stretch"));
    EXPECT_EQ(s.ring.countdown, QStringLiteral("05:00"));
    EXPECT_EQ(s.ring.caption, QStringLiteral("left"));
    EXPECT_EQ(s.ring.tint, ModeTint::orange);
    EXPECT_EQ(s.ring.diameter, 320);
    EXPECT_FALSE(s.ring.isPaused);
    EXPECT_FALSE(s.showsResume);
    EXPECT_FALSE(s.showsNextStep) << "the loop is off";
    // At least one signal is required; the exact number is left open.
    EXPECT_GE(changes, 1);

    // 300 seconds less 30 leaves 270, shown as 04:30. The 60 seconds that pass after the pause
    // must take nothing off.
    hub.advance(30);
    EXPECT_EQ(model.state().ring.countdown, QStringLiteral("04:30"));
    hub->sessions().pause(PauseReason::user);
    hub.advance(60);
    s = model.state();
    EXPECT_EQ(s.ring.countdown, QStringLiteral("04:30"));
    EXPECT_EQ(s.ring.caption, QStringLiteral("Paused"));
    EXPECT_TRUE(s.ring.isPaused);
    EXPECT_EQ(s.title, QStringLiteral("Stretch paused"));
    EXPECT_TRUE(s.showsResume);

    model.resume();
    EXPECT_EQ(hub->sessions().currentSession()->status, SessionStatus::running);
    EXPECT_FALSE(model.state().showsResume);
    // The count goes on from where it stood: 270 less 10 is 260, or 04:20. Had the paused minute
    // counted, it would read 03:20.
    hub.advance(10);
    EXPECT_EQ(model.state().ring.countdown, QStringLiteral("04:20"));
}

TEST_F(BreakOverlayModelTest, SkipBreakEndsTheBreakAsCancelled)
{
    BreakOverlayModel model(*hub);
    hub->startSession(stretch);
    // Kept before the skip, since afterwards there is no current session to ask; it proves that
    // the archived entry is this very break.
    const QUuid id = hub->sessions().currentSession()->id;
    model.skipBreak();
    EXPECT_FALSE(hub->sessions().currentSession());
    // Stops the test on an empty archive, because last() needs at least one entry.
    ASSERT_FALSE(hub->sessions().archive().sessions.isEmpty());
    EXPECT_EQ(hub->sessions().archive().sessions.last().id, id);
    EXPECT_EQ(hub->sessions().archive().sessions.last().status, SessionStatus::cancelled);
    EXPECT_FALSE(model.state().showsContent) << "the busy indicator until the next route";
}

TEST_F(BreakOverlayModelTest, ShowsTheLoopsNextStepWhileTheLoopRuns)
{
    // Starts from the stored settings and changes a copy; the hub sees the change only through
    // setCycle, which comes before the break starts.
    CycleSettings settings = hub->preferences().cycle();
    settings.isEnabled = true;
    settings.focusMinutes = 25;
    hub->preferences().setCycle(settings);
    hub->startSession(stretch);
    // Built after the break has started this time, so the model must pick up a session already
    // under way.
    BreakOverlayModel model(*hub);
    // The 25 focus minutes set above, in seconds. Checked first, so that a wrong step from the
    // loop isn't mistaken for a wrong text.
    ASSERT_EQ(hub->cycle().upcomingStep(), CycleStep::focus(1500));
    EXPECT_TRUE(model.state().showsNextStep);
    EXPECT_EQ(model.state().nextStep, QStringLiteral("Then: Focus \u00b7 25m"));
    // The break itself goes on; stopping the loop is enough to remove the line, like the stopped
    // row in the table above.
    hub->cycle().stop();
    EXPECT_FALSE(model.state().showsNextStep);
}

// Content belongs to a break alone: a running focus session leaves the state as it is with no
// session.
TEST_F(BreakOverlayModelTest, AFocusSessionOrNoneShowsOnlyTheBusyIndicator)
{
    BreakOverlayModel model(*hub);
    EXPECT_FALSE(model.state().showsContent);
    hub->startSession(work);
    EXPECT_FALSE(model.state().showsContent);
}

TEST_F(BreakOverlayModelTest, ADeletedBreakModeFallsBackToTheFirstRestModesSymbol)
{
    hub->startSession(stretch);
    FocusMode walk = mode(QStringLiteral("Walk"), 10, ModeKind::rest, ModeTint::teal);
    walk.symbolName = QStringLiteral("cup.and.saucer");
    // Replaces the list while the break runs, so the session's own mode is no longer in it and
    // Walk is the only rest mode left. The symbol comes from Walk, while the title comes from the
    // name stored in the session.
    hub->modes().setModes({work, walk});
    BreakOverlayModel model(*hub);
    EXPECT_EQ(model.state().symbol, QStringLiteral("cup.and.saucer"));
    EXPECT_EQ(model.state().title, QStringLiteral("Stretch")) << "the recorded name stays";
}

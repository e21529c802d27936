// The session-end prompt's texts and choices, as tables and over the real hub.
#include "views/prompts/SessionEndPromptModel.h"

#include "HubTestSupport.h"
#include "ViewsTestSupport.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/SessionManager.h"
#include "shell/OverlayPresenter.h"

#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// Fills in the four fields the text and suggestion checks depend on and leaves the rest of the
// context at its defaults. `focused` is in seconds, so 1500 reads as "25m focused".
SessionEndContext ended(const QString &name, ModeKind kind, double focused, int distractions)
{
    SessionEndContext context;
    context.modeName = name;
    context.kind = kind;
    context.focusedDuration = focused;
    context.distractionCount = distractions;
    return context;
}

// The loop on: 25-minute focus, 5- and 15-minute breaks, the given modes for its steps.
void turnLoopOn(AppModel &hub, const FocusMode &focus, const FocusMode &rest)
{
    // Starts from the settings the hub already holds, so whatever is not set below keeps its
    // value.
    CycleSettings settings = hub.preferences().cycle();
    settings.isEnabled = true;
    // Lengths here are in minutes, while a queued step and a session's planned duration are in
    // seconds: the 5 set for the short break turns up later as 300.
    settings.focusMinutes = 25;
    settings.shortBreakMinutes = 5;
    settings.longBreakMinutes = 15;
    // The loop refers to its modes by id, so both must also be in the hub's mode list for a step
    // to find them.
    settings.focusModeID = focus.id;
    settings.breakModeID = rest.id;
    hub.preferences().setCycle(settings);
}

} // namespace

TEST(SessionEndPrompt, TextsOfTheHeaderAndTheNextUpRow)
{
    struct Case {
        SessionEndContext context;
        QString symbol, title, summary;
    };
    // The rows cover each form of the summary: no distractions leaves that part out, 1 is
    // singular, 2 is plural. The last row has a break with nothing focused, which still reads "0s
    // focused" and takes the cup symbol.
    const Case cases[] = {
        {ended(QStringLiteral("Deep work"), ModeKind::focus, 1500, 0),
         QStringLiteral("checkmark.circle.fill"), QStringLiteral("Deep work session done"),
         QStringLiteral("25m focused")},
        {ended(QStringLiteral("Deep work"), ModeKind::focus, 1500, 1),
         QStringLiteral("checkmark.circle.fill"), QStringLiteral("Deep work session done"),
         QStringLiteral("25m focused \u00b7 1 distraction")},
        {ended(QStringLiteral("Work"), ModeKind::focus, 1500, 2), QStringLiteral("checkmark.circle.fill"),
         QStringLiteral("Work session done"), QStringLiteral("25m focused \u00b7 2 distractions")},
        {ended(QStringLiteral("Stretch"), ModeKind::rest, 0, 0), QStringLiteral("cup.and.saucer.fill"),
         QStringLiteral("Stretch session done"), QStringLiteral("0s focused")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SessionEndPrompt::symbol(c.context.kind), c.symbol) << c.summary.toStdString();
        EXPECT_EQ(SessionEndPrompt::title(c.context), c.title);
        EXPECT_EQ(SessionEndPrompt::summary(c.context), c.summary);
    }
    // Steps take seconds and the row shows minutes: 300 becomes "5m", 900 becomes "15m".
    EXPECT_EQ(SessionEndPrompt::nextUp(CycleStep::shortBreak(300)),
              QStringLiteral("Next: Short break \u00b7 5m"));
    EXPECT_EQ(SessionEndPrompt::nextUp(CycleStep::longBreak(900)),
              QStringLiteral("Next: Long break \u00b7 15m"));
    EXPECT_EQ(SessionEndPrompt::nextUp(CycleStep::focus(1500)), QStringLiteral("Next: Focus \u00b7 25m"));
    EXPECT_EQ(SessionEndPrompt::startsIn(10), QStringLiteral("starts in 10s"));
}

TEST(SessionEndPrompt, CountdownIsWholeSecondsRoundedUpAndNeverNegative)
{
    const QDateTime deadline = at(10);
    struct Case {
        double before; // seconds before the deadline
        qint64 shown;
    };
    // The current time is the deadline moved back by `before`, so a negative value lies past it:
    // -3 is three seconds late and shows 0. With 9.5 s left the number is still 10, and a single
    // millisecond left still shows 1, so 0 appears no earlier than the deadline itself.
    for (const Case c : {Case{10, 10}, Case{9.5, 10}, Case{9, 9}, Case{0.001, 1}, Case{0, 0}, Case{-3, 0}})
        EXPECT_EQ(SessionEndPrompt::countdownSeconds(deadline, deadline.addMSecs(qint64(-c.before * 1000))),
                  c.shown)
            << c.before;
}

TEST(SessionEndPrompt, SuggestedModeFollowsTheQueuedStepElseTheOppositeKind)
{
    ModesFixture f;
    const FocusMode deep = mode(QStringLiteral("Deep work"), 50);
    const FocusMode reading = mode(QStringLiteral("Reading"), 30);
    const FocusMode walk = mode(QStringLiteral("Walk"), 10, ModeKind::rest);
    const FocusMode stretch = mode(QStringLiteral("Stretch"), 5, ModeKind::rest);
    // Order matters: with no usable queued mode, the suggestion is the first mode in this list of
    // the wanted kind, "Deep work" for focus and "Walk" for rest.
    f.modes.setModes({deep, reading, walk, stretch});
    // The loop names the second mode of each kind, so a suggestion that merely took the first one
    // would fail the queued rows.
    CycleSettings loop;
    loop.focusModeID = reading.id;
    loop.breakModeID = stretch.id;
    // Fresh ids match no mode in the list, as when the loop's modes have been deleted since it was
    // set up.
    CycleSettings deleted;
    deleted.focusModeID = QUuid::createUuid();
    deleted.breakModeID = QUuid::createUuid();

    struct Case {
        const char *what;
        std::optional<CycleStep> queued;
        CycleSettings settings;
        ModeKind ended;
        QUuid expected;
    };
    // A queued step decides by its own kind, and its mode comes from the settings if it still
    // exists. With nothing queued the kind opposite to the one that ended is wanted, even though
    // the settings name a mode: after focus that gives "Walk", not "Stretch".
    const Case cases[] = {
        {"short break queued", CycleStep::shortBreak(300), loop, ModeKind::focus, stretch.id},
        {"long break queued", CycleStep::longBreak(900), loop, ModeKind::focus, stretch.id},
        {"focus queued", CycleStep::focus(1500), loop, ModeKind::rest, reading.id},
        {"break mode deleted", CycleStep::shortBreak(300), deleted, ModeKind::focus, walk.id},
        {"focus mode deleted", CycleStep::focus(1500), deleted, ModeKind::rest, deep.id},
        {"nothing queued after focus", std::nullopt, loop, ModeKind::focus, walk.id},
        {"nothing queued after a break", std::nullopt, loop, ModeKind::rest, deep.id},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SessionEndPrompt::suggestedModeID(c.queued, c.settings, f.modes, c.ended), c.expected)
            << c.what;
}

// Holds a hub with one focus and one rest mode, and counts the model's change signals. Each test
// ends a work session through `endWork` and then drives the model and the hub's clock.
class SessionEndPromptModelTest : public ::testing::Test {
protected:
    SessionEndPromptModelTest()
    {
        work = mode(QStringLiteral("Work"), 1, ModeKind::focus, ModeTint::purple);
        rest = mode(QStringLiteral("Stretch"), 5, ModeKind::rest, ModeTint::green);
        hub->modes().setModes({work, rest});
    }

    // Runs a one-minute work session to its end and puts a prompt model on what it left.
    std::unique_ptr<SessionEndPromptModel> endWork()
    {
        hub->startSession(work);
        hub.advance(60);
        EXPECT_TRUE(hub->pendingEnd());
        auto model = std::make_unique<SessionEndPromptModel>(*hub, *hub->pendingEnd());
        // The connection goes when the model does, and each test's model is a local that dies
        // before the fixture, so the captured `this` stays valid. The count is not reset between
        // models.
        QObject::connect(model.get(), &SessionEndPromptModel::changed, [this] { ++changes; });
        return model;
    }

    ViewsHub hub;
    FocusMode work, rest;
    int changes = 0;
};

TEST_F(SessionEndPromptModelTest, TheQueuedStepCountsDownOnTheHubsClockUntilItStarts)
{
    turnLoopOn(*hub, work, rest);
    const auto model = endWork();
    SessionEndPromptModel::State s = model->state();
    EXPECT_EQ(s.symbol, QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(s.tint, ColorRole::purple);
    EXPECT_EQ(s.title, QStringLiteral("Work session done"));
    EXPECT_EQ(s.summary, QStringLiteral("1m focused"));
    EXPECT_TRUE(s.showsNextUp);
    EXPECT_EQ(s.nextUp, QStringLiteral("Next: Short break \u00b7 5m"));
    EXPECT_TRUE(s.isCountingDown);
    EXPECT_EQ(s.startsIn, QStringLiteral("starts in 10s"));
    EXPECT_EQ(s.suggestedModeID, rest.id);

    // 9.5 s remain and round up to 10, so the text is the same and no change is signalled.
    hub.advance(0.5);
    EXPECT_EQ(model->state().startsIn, QStringLiteral("starts in 10s"));
    EXPECT_EQ(changes, 0);
    hub.advance(0.5);
    EXPECT_EQ(model->state().startsIn, QStringLiteral("starts in 9s"));
    EXPECT_EQ(changes, 1) << "the view hears of each second";
    // The wall clock jumps: the number follows the deadline, not a count of ticks.
    hub.fakes.clock.setNow(hub.fakes.clock.now().addSecs(6));
    // Adds no time of its own: the 3 comes from the 9 s left less the 6 s jump.
    hub.advance(0);
    EXPECT_EQ(model->state().startsIn, QStringLiteral("starts in 3s"));
    hub.advance(2);
    EXPECT_EQ(model->state().startsIn, QStringLiteral("starts in 1s"));
    // This last second reaches the deadline, and the break starts without anyone pressing a
    // button.
    hub.advance(1);
    ASSERT_TRUE(hub->sessions().currentSession());
    EXPECT_EQ(hub->sessions().currentSession()->modeID, rest.id);
    EXPECT_FALSE(model->state().showsNextUp);
}

TEST_F(SessionEndPromptModelTest, TouchingTheChooserOrNotNowStopsTheCountdownButKeepsTheStep)
{
    turnLoopOn(*hub, work, rest);
    for (const bool notNow : {false, true}) {
        const auto model = endWork();
        if (notNow)
            model->notNow();
        else
            model->chooserTouched();
        const SessionEndPromptModel::State s = model->state();
        EXPECT_TRUE(s.showsNextUp) << notNow;
        EXPECT_FALSE(s.isCountingDown) << notNow;
        EXPECT_GE(changes, 1) << notNow;
        // Far beyond the ten-second countdown, so a deadline that was still armed would have
        // started the break by now.
        hub.advance(60);
        EXPECT_FALSE(hub->sessions().currentSession()) << "nothing starts unseen";

        // The step outlived the countdown and can still be started by hand, with its own length of
        // 300 s.
        model->startNow();
        ASSERT_TRUE(hub->sessions().currentSession());
        EXPECT_EQ(hub->sessions().currentSession()->plannedDuration, 300);
        EXPECT_FALSE(hub->pendingEnd());
        // Both rounds share one hub, so the break is ended and the prompt put away before the next
        // work session starts.
        hub->sessions().end(true);
        hub->setPendingEnd(std::nullopt);
        hub->syncOverlay();
    }
}

TEST_F(SessionEndPromptModelTest, StartFromTheChooserStartsThatModeForThatLength)
{
    const auto model = endWork();
    // Seven minutes differs from the mode's own five, so the planned duration shows that the
    // chosen length is what counts.
    model->start(rest, 420);
    ASSERT_TRUE(hub->sessions().currentSession());
    EXPECT_EQ(hub->sessions().currentSession()->modeID, rest.id);
    EXPECT_EQ(hub->sessions().currentSession()->plannedDuration, 420);
    EXPECT_FALSE(hub->pendingEnd());
    EXPECT_EQ(hub->overlay().route(), OverlayRoute::breakRunning(hub->sessions().currentSession()->id));
}

TEST_F(SessionEndPromptModelTest, StopForNowClosesThePromptAndDisarmsTheLoopWithOrWithoutAStep)
{
    for (const bool loopOn : {true, false}) {
        if (loopOn)
            turnLoopOn(*hub, work, rest);
        else
            hub->preferences().setCycle(CycleSettings{});
        const auto model = endWork();
        EXPECT_EQ(model->state().showsNextUp, loopOn);
        // With the loop on it comes from the queued break, with it off from the opposite kind;
        // this hub has a single rest mode, so both give the same id.
        EXPECT_EQ(model->state().suggestedModeID, rest.id) << "the break mode either way";
        ASSERT_TRUE(hub->overlay().isPresenting());

        model->stopForNow();
        EXPECT_FALSE(hub->pendingEnd()) << loopOn;
        EXPECT_FALSE(hub->queuedStep()) << loopOn;
        EXPECT_FALSE(hub->autoStartDeadline()) << loopOn;
        EXPECT_TRUE(hub->cycle().isStopped()) << loopOn;
        EXPECT_EQ(hub->cycle().completedFocusCount(), 0) << loopOn;
        EXPECT_FALSE(hub->overlay().isPresenting()) << loopOn;
        // Time passing the old deadline must start nothing once the loop has been disarmed.
        hub.advance(60);
        EXPECT_FALSE(hub->sessions().currentSession()) << loopOn;
    }
}

TEST_F(SessionEndPromptModelTest, ADeletedModeStillGetsATintAndASuggestion)
{
    const auto model = endWork();
    const FocusMode reading = mode(QStringLiteral("Reading"), 30, ModeKind::focus, ModeTint::teal);
    // Replacing the list after the session ended leaves the pending end naming a mode that is
    // gone. Teal differs from that mode's purple, so a remembered tint would not pass.
    hub->modes().setModes({reading, rest});
    EXPECT_EQ(model->state().tint, ColorRole::teal) << "the first focus mode's";
    EXPECT_EQ(model->state().suggestedModeID, rest.id);
}

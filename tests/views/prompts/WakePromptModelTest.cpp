// The wake prompt's texts and its four answers, as tables and over the real hub.
#include "views/prompts/WakePromptModel.h"

#include "HubTestSupport.h"
#include "ViewsTestSupport.h"
#include "sessions/SessionManager.h"
#include "shell/OverlayPresenter.h"

#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// A session started at 9:00, paused at 9:00 + `pausedAfter` minutes, still paused.
Session pausedAfter(double plannedMinutes, double pausedAfterMinutes, SessionType type,
                    std::optional<QString> name = std::nullopt, std::optional<ModeKind> kind = std::nullopt)
{
    Session s = sessionFor(plannedMinutes, type);
    s.modeName = std::move(name);
    s.modeKind = kind;
    // Status and open pause go together: the session carries a pause that has begun and not ended,
    // and the time left expected below is counted up to its beginning.
    s.status = SessionStatus::paused;
    // Minutes may be fractions: 12.5 becomes 750 seconds, so a 25-minute session pauses at 9:12:30
    // with 12:30 left.
    s.openPause(at(0).addSecs(qint64(pausedAfterMinutes * 60)));
    return s;
}

} // namespace

TEST(WakePrompt, OffersTheCurrentSessionOnlyWhenItIsTheNamedPausedOne)
{
    const Session paused = pausedAfter(25, 10, SessionType::work);
    // The copy keeps the id of the paused session, so the refusal of `running` further down can
    // only come from its state, not from a wrong id.
    Session running = paused;
    running.status = SessionStatus::running;
    running.pauseIntervals.clear();
    EXPECT_EQ(WakePrompt::pausedSession(paused.id, paused), paused);
    EXPECT_FALSE(WakePrompt::pausedSession(std::nullopt, paused)) << "no id";
    EXPECT_FALSE(WakePrompt::pausedSession(QUuid::createUuid(), paused)) << "another session";
    EXPECT_FALSE(WakePrompt::pausedSession(running.id, running)) << "running again";
    EXPECT_FALSE(WakePrompt::pausedSession(paused.id, std::nullopt)) << "no session";
}

TEST(WakePrompt, SubtitleResumeLabelAndTint)
{
    struct Case {
        const char *what;
        Session session;
        QDateTime now;
        QString subtitle, resume;
        ColorRole tint;
    };
    // In each row `now` lies after the start of the pause, and the time between must not count:
    // the first session pauses at 10 of 25 minutes and is asked at minute 40, still with 15:00
    // left. Without a name the label falls back to the type, as in Resume Work.
    const Case cases[] = {
        {"named focus, 15 min left",
         pausedAfter(25, 10, SessionType::work, QStringLiteral("Deep work"), ModeKind::focus), at(40),
         QStringLiteral("Work session paused with 15:00 left"),
         QStringLiteral("Resume Deep work \u00b7 15:00"), ColorRole::accent},
        {"unnamed work", pausedAfter(25, 12.5, SessionType::work), at(90),
         QStringLiteral("Work session paused with 12:30 left"), QStringLiteral("Resume Work \u00b7 12:30"),
         ColorRole::accent},
        {"an hour or more left", pausedAfter(120, 30, SessionType::study, QStringLiteral("Thesis")), at(31),
         QStringLiteral("Study session paused with 1:30:00 left"),
         QStringLiteral("Resume Thesis \u00b7 1:30:00"), ColorRole::accent},
        {"planned length already passed", pausedAfter(5, 5, SessionType::work), at(60),
         QStringLiteral("Work session paused with 00:00 left"), QStringLiteral("Resume Work \u00b7 00:00"),
         ColorRole::accent},
        {"a break is green",
         pausedAfter(5, 1, SessionType::breakTime, QStringLiteral("Stretch"), ModeKind::rest), at(20),
         QStringLiteral("Break session paused with 04:00 left"),
         QStringLiteral("Resume Stretch \u00b7 04:00"), ColorRole::green},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WakePrompt::subtitle(c.session, c.now), c.subtitle) << c.what;
        EXPECT_EQ(WakePrompt::resumeLabel(c.session, c.now), c.resume) << c.what;
        EXPECT_EQ(WakePrompt::tint(c.session), c.tint) << c.what;
    }
    EXPECT_EQ(WakePrompt::subtitle(std::nullopt, at(0)),
              QStringLiteral("Pick what this stretch of time is for"));
    EXPECT_EQ(WakePrompt::tint(std::nullopt), ColorRole::accent);
}

// Runs the prompt's model over a hub with two modes: `work` is the one put to sleep, `write` the
// one started in its place. `hub->` reaches the hub itself, `hub.` its clock and fakes.
class WakePromptModelTest : public ::testing::Test {
protected:
    WakePromptModelTest()
    {
        work = mode(QStringLiteral("Deep work"), 25, ModeKind::focus, ModeTint::purple);
        write = mode(QStringLiteral("Write"), 50);
        hub->modes().setModes({work, write});
    }

    // Starts a session, runs it `minutes`, and lets the computer sleep and wake.
    void sleepAfter(double minutes)
    {
        // The order matters: the session must be running when the sleep comes, and the clock moves
        // on an hour between sleep and wake, so that sleep counted as work would show. After 10
        // minutes of 25 the prompt must still say 15:00.
        hub->startSession(work);
        hub.advance(minutes * 60);
        hub.fakes.sleepWake.sleep();
        hub.fakes.clock.setNow(hub.fakes.clock.now().addSecs(3600));
        hub.fakes.sleepWake.wake();
        ASSERT_TRUE(hub->pendingWake());
    }

    ViewsHub hub;
    FocusMode work, write;
};

TEST_F(WakePromptModelTest, ThePausedSessionIsOfferedUntilItStopsBeingPaused)
{
    sleepAfter(10);
    WakePromptModel model(*hub, hub->pendingWake()->pausedSessionID);
    int changes = 0;
    QObject::connect(&model, &WakePromptModel::changed, [&] { ++changes; });
    WakePromptModel::State s = model.state();
    EXPECT_EQ(s.subtitle, QStringLiteral("Work session paused with 15:00 left"));
    EXPECT_TRUE(s.showsPausedControls);
    EXPECT_EQ(s.resumeLabel, QStringLiteral("Resume Deep work \u00b7 15:00"));
    EXPECT_EQ(s.resumeTint, ColorRole::accent);
    EXPECT_EQ(s.initialModeID, work.id);
    // Half a minute on, a session that still ran would read 14:30; the whole state is compared,
    // not just the label.
    hub.advance(30);
    EXPECT_EQ(model.state(), s) << "the time left stands still while paused";

    hub->sessions().resume(); // elsewhere, from the tray
    // The model still holds the same id, but its session runs now, so the prompt must drop it
    // without being built again.
    EXPECT_FALSE(model.state().showsPausedControls);
    EXPECT_EQ(model.state().subtitle, QStringLiteral("Pick what this stretch of time is for"));
    EXPECT_FALSE(model.state().initialModeID);
    EXPECT_GE(changes, 1);
}

TEST_F(WakePromptModelTest, EveryAnswerReachesTheHubAndWithdrawsThePrompt)
{
    struct Case {
        const char *what;
        std::function<void(WakePromptModel &)> answer;
        std::optional<SessionStatus> current;
        std::optional<QString> currentMode;
        int skips;
    };
    // Skipping leaves the session paused and adds one to the archive's skips; the other three
    // answers add none. Starting Write takes the place of the paused Deep work, with 600 seconds
    // given by the caller rather than the mode's 50 minutes.
    const Case cases[] = {
        {"resume", [](WakePromptModel &m) { m.resume(); }, SessionStatus::running,
         QStringLiteral("Deep work"), 0},
        {"end it", [](WakePromptModel &m) { m.endPaused(); }, std::nullopt, std::nullopt, 0},
        {"skip", [](WakePromptModel &m) { m.skip(); }, SessionStatus::paused, QStringLiteral("Deep work"), 1},
        {"start", [this](WakePromptModel &m) { m.start(write, 600); }, SessionStatus::running,
         QStringLiteral("Write"), 0},
    };
    for (const Case &c : cases) {
        // The rows share one hub: resume leaves Deep work running and skip leaves it paused, so
        // what is left is ended before the next sleep.
        if (hub->sessions().currentSession())
            hub->sessions().end(true);
        // Skips pile up over the rows, so each row is judged by the difference: the one from
        // `skip` is still there when `start` is tried.
        const int skipsBefore = int(hub->sessions().archive().skips.size());
        sleepAfter(10);
        WakePromptModel model(*hub, hub->pendingWake()->pausedSessionID);
        // The prompt has to be up before the answer, or its absence afterwards would prove
        // nothing.
        ASSERT_EQ(hub->overlay().route()->type, OverlayRoute::Case::wake) << c.what;
        c.answer(model);
        EXPECT_FALSE(hub->pendingWake()) << c.what;
        EXPECT_FALSE(hub->overlay().isPresenting()) << c.what;
        const std::optional<Session> &current = hub->sessions().currentSession();
        EXPECT_EQ(current ? std::optional(current->status) : std::nullopt, c.current) << c.what;
        EXPECT_EQ(current ? current->modeName : std::nullopt, c.currentMode) << c.what;
        EXPECT_EQ(int(hub->sessions().archive().skips.size()) - skipsBefore, c.skips) << c.what;
    }
}

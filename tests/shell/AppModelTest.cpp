// The hub built from the real services over fake seams, its history a real file: the orders of
// the start, end and wake sequences, the loop's countdown, the prompts, and the mends.
#include "shell/AppModel.h"

#include "HubFixture.h"
#include "LogCapture.h"
#include "PlannerSignIn.h"
#include "QtPrinters.h"
#include "RecordingOverlayWindows.h"
#include "TestSupport.h"
#include "blocking/AppBlocker.h"
#include "blocking/DistractionMonitor.h"
#include "blocking/SiteBlocker.h"
#include "planner/VerdalePresence.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/JSONSessionStore.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/SleepWakeMonitor.h"
#include "shell/BannerPresenter.h"
#include "shell/NotificationService.h"
#include "shell/OverlayPresenter.h"
#include "testing/Fixtures.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

using namespace stillwick;
using test::testMode;

namespace {

// The application that the block lists below name; the editor is the one that the allow lists let
// through.
const QString chat = QStringLiteral("org.example.Chat");
const QString editor = QStringLiteral("org.example.Editor");

// The loop on, with the fixture lengths: 25-minute focus, 5- and 15-minute breaks, a long
// break after 4 focus sessions.
void turnLoopOn(AppModel &hub)
{
    // Changed as a copy and set in one go, so that any setting not named here keeps its value.
    CycleSettings settings = hub.preferences().cycle();
    settings.isEnabled = true;
    settings.focusMinutes = 25;
    settings.shortBreakMinutes = 5;
    settings.longBreakMinutes = 15;
    settings.focusSessionsBeforeLongBreak = 4;
    hub.preferences().setCycle(settings);
}

// Reads the history file through a store of its own, so a check sees what reached the disk and not
// what the hub holds in memory. A file that cannot be loaded gives an empty history, which then
// fails the checks on its size.
SessionArchive storedHistory(const QString &path)
{
    FakeClock clock;
    return JSONSessionStore(path, clock).load().valueOr(SessionArchive::empty());
}

int countWith(const SessionArchive &archive, SessionStatus status)
{
    int count = 0;
    for (const Session &session : archive.sessions)
        count += session.status == status;
    return count;
}

// Holds the hub with its fakes and the journal of what they report. Nothing is built in SetUp,
// because several tests first have to prepare the fakes or the data folder; each test calls
// build() before it touches the hub.
class AppModelTest : public ::testing::Test {
protected:
    // The callbacks can only be recorded once the hub exists, and a rebuilt hub needs them
    // recorded again. Tests that do not read the journal may call m.build() alone.
    void build()
    {
        m.build();
        m.recordCallbacks();
    }
    AppModel &hub() { return m.hub(); }
    QStringList &journal() { return m.journal; }

    test::Hub m;
};

} // namespace

TEST_F(AppModelTest, ConstructionWiresEverythingAndStartsTheObservers)
{
    build();
    // A path here means that the history is kept in a file; the in-memory fallback has none.
    EXPECT_EQ(hub().storeURL(), m.home.historyPath());
    EXPECT_EQ(m.fakes.sleepWake.startCount(), 1);
    EXPECT_EQ(hub().sleepWake().observerCount(), 4);
    EXPECT_EQ(m.fakes.browserBridge.startCount(), 1) << "the extension finds a running app";
    EXPECT_EQ(hub().notifications().authorization(), NotificationService::Authorization::authorized);
    EXPECT_FALSE(hub().overlay().isPresenting());
    EXPECT_NE(hub().verdale(), nullptr);
    EXPECT_NE(hub().verdaleSync(), nullptr);
    EXPECT_NE(hub().verdalePresence(), nullptr);
    EXPECT_TRUE(hub().isStartupFinished()) << "without a sign-in every start-up step returns at once";
    // Nobody signed in here before: neither the keyring nor the network's state is asked.
    EXPECT_EQ(m.fakes.secretStore.readCount(), 0);
    EXPECT_FALSE(m.fakes.network.isStarted());
    EXPECT_FALSE(hub().modes().modes().isEmpty());

    // The front application is judged from the first activation on.
    const FocusMode mode = testMode(QStringLiteral("Work"), ModeKind::focus, 25, AppRule::blockList, {chat});
    // The application is brought to the front only after the start, so it is the activation, not
    // the start, that leads to the hiding.
    hub().startSession(mode);
    m.fakes.workspace.activate(chat, QStringLiteral("Chat"));
    m.fakes.clock.advance(1);
    EXPECT_TRUE(m.fakes.workspace.isHidden(chat));
}

TEST_F(AppModelTest, RoutingRulesAreSeededOnceAndThenLeftAlone)
{
    build();
    // The flag is stored apart from the rules, so rules that the user has emptied are not mistaken
    // for rules never seeded.
    EXPECT_EQ(m.fakes.defaults->boolValue(QStringLiteral("verdaleRoutingSeeded")), true);
    EXPECT_EQ(hub().preferences().verdaleRouting(), VerdaleRouting::seeded(hub().modes().modes()));

    VerdaleRouting emptied;
    // Makes these rules differ from the seeded ones and from plain defaults alike, so the last
    // check would notice either taking their place.
    emptied.usesEstimates = false;
    hub().preferences().setVerdaleRouting(emptied);
    // A second run over the same stored settings.
    m.build();
    EXPECT_EQ(hub().preferences().verdaleRouting(), emptied) << "a later run keeps what the user set";
}

TEST_F(AppModelTest, WithoutAWritableDataFolderTheHistoryLivesInMemory)
{
    // A file where the data folder should be: the folder cannot be made.
    QFile blocker(m.home.path() + QStringLiteral("/data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Capturing has to begin before the build, since the fallback is logged while the hub is
    // constructed.
    test::LogCapture log("stillwick.app");
    build();
    EXPECT_EQ(hub().storeURL(), std::nullopt);
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().constFirst().startsWith(QStringLiteral("falling back to in-memory store: ")));
    hub().startSession(testMode(QStringLiteral("Work"), ModeKind::focus));
    // Only the place of storage changes: the start goes through and the session is in the archive
    // as usual.
    EXPECT_EQ(hub().sessions().archive().sessions.size(), 1) << "sessions are still kept for the run";
}

TEST_F(AppModelTest, TheFirstStartOfARunCancelsTheCountdownAsksOnceAndArmsTheLoop)
{
    build();
    turnLoopOn(hub());
    // Brings up an end prompt with its countdown without a session having to run first, so the
    // start below has something to cancel.
    hub().demoSessionEndOverlay();
    ASSERT_TRUE(hub().autoStartDeadline());
    journal().clear();

    hub().startSession(testMode(QStringLiteral("Work"), ModeKind::focus), 1500);
    // The queued step and its countdown go first, so nothing can start by itself in the middle of
    // this sequence. The session is saved before it is announced as started, the prompts close
    // after that, and the next step is worked out last, from the session now running.
    const QStringList expected = {
        QStringLiteral("queued:none"),  QStringLiteral("deadline:none"),
        QStringLiteral("permission"),   QStringLiteral("saved:Work:running"),
        QStringLiteral("started:Work"), QStringLiteral("endPrompt:none"),
        QStringLiteral("overlay:none"), QStringLiteral("upcoming:Short break"),
    };
    EXPECT_EQ(journal(), expected);

    journal().clear();
    hub().startSession(testMode(QStringLiteral("Write"), ModeKind::focus), 1500);
    EXPECT_FALSE(journal().contains(QStringLiteral("permission"))) << "asked once per run";
    // A minute is well past the default delay of ten seconds: a countdown still alive would have
    // put a break in place of this session.
    m.fakes.clock.advance(60);
    EXPECT_FALSE(hub().sessions().currentSession()->status != SessionStatus::running)
        << "the cancelled countdown started nothing";
    EXPECT_EQ(hub().sessions().currentSession()->modeName, QStringLiteral("Write"));
}

TEST_F(AppModelTest, StartingOverARunningSessionCleansTheOldOneUpBeforeTheNewOneStarts)
{
    build();
    turnLoopOn(hub());
    const FocusMode work = testMode(QStringLiteral("Work"), ModeKind::focus, 25, AppRule::blockList, {chat},
                                    {QStringLiteral("video.example")});
    hub().startSession(work);
    m.fakes.workspace.activate(chat, QStringLiteral("Chat"));
    m.fakes.clock.advance(1);
    ASSERT_TRUE(m.fakes.workspace.isHidden(chat));
    // The old session now leaves three things to clear: a hidden application, a blocked site and a
    // pause of the blocking.
    hub().pauseBlocking(5);
    journal().clear();

    const SessionLink link = test::taskLink(QStringLiteral("task-1"), QStringLiteral("Write the report"));
    hub().startSession(testMode(QStringLiteral("Write"), ModeKind::focus), 1500, link);
    // Everything of the old session is over before the new one is saved: it is cancelled, its
    // application shown again, the blocking pause dropped and the loop stopped. Only then is the
    // new session saved and the loop armed afresh, so the old cleanup cannot undo anything the new
    // session sets up.
    const QStringList expected = {
        QStringLiteral("saved:Work:cancelled"),
        QStringLiteral("cancelled:Work"),
        QStringLiteral("unhide:") + chat,
        QStringLiteral("pause:none"),
        QStringLiteral("loop:stopped"),
        QStringLiteral("upcoming:none"),
        // Started on its link in one saved change: nothing sees it unlinked.
        QStringLiteral("saved:Write:running:linked"),
        QStringLiteral("started:Write"),
        QStringLiteral("loop:armed"),
        QStringLiteral("upcoming:Short break"),
    };
    EXPECT_EQ(journal(), expected);
    EXPECT_TRUE(hub().siteBlocker().blockedSites().isEmpty()) << "the new mode blocks no site";
    EXPECT_FALSE(hub().distraction().blockingPausedUntil());
    EXPECT_FALSE(hub().pendingEnd()) << "a cancelled session gets no end prompt";
    EXPECT_TRUE(hub().cycle().isArmed());
}

// Follows one focus session through its end. The mode lasts one minute and a second of it passes
// during the preparation, so the 59 seconds advanced later reach the end exactly.
TEST_F(AppModelTest, ACompletedSessionIsCleanedUpAnnouncedAndThenPrompted)
{
    build();
    turnLoopOn(hub());
    const FocusMode work = testMode(QStringLiteral("Work"), ModeKind::focus, 1, AppRule::blockList, {chat},
                                    {QStringLiteral("video.example")});
    hub().startSession(work);
    m.fakes.workspace.activate(chat, QStringLiteral("Chat"));
    m.fakes.clock.advance(1);
    ASSERT_TRUE(m.fakes.workspace.isHidden(chat));
    hub().pauseBlocking(5);
    // What the monitor holds at each step shows that it is reset after the restore and before
    // the pause is cleared.
    m.probe = [this]() -> QString {
        // The text is added to each journal entry as it is written, so the change from 1 to 0
        // marks the place of the reset in the sequence.
        return QStringLiteral(" sites=") + QString::number(hub().siteBlocker().blockedSites().size());
    };
    journal().clear();

    m.fakes.clock.advance(59);
    // Cleaning up comes first, then the sound and the notice, then the next step and the prompt.
    // The deadline is set last, after the overlay has appeared, because the countdown belongs to a
    // prompt that can be seen.
    const QStringList expected = {
        QStringLiteral("saved:Work:completed sites=1"),
        QStringLiteral("completed:Work sites=1"),
        QStringLiteral("unhide:") + chat + QStringLiteral(" sites=1"),
        QStringLiteral("pause:none sites=0"),
        QStringLiteral("sound:Glass sites=0"),
        QStringLiteral("notice:Work session done sites=0"),
        QStringLiteral("count:1 sites=0"),
        QStringLiteral("upcoming:Focus sites=0"),
        QStringLiteral("queued:Short break sites=0"),
        QStringLiteral("endPrompt:Work sites=0"),
        QStringLiteral("overlay:sessionEnded:Work sites=0"),
        QStringLiteral("deadline:set sites=0"),
    };
    EXPECT_EQ(journal(), expected);
    // Chat was hidden once during the session, and the count outlives the reset of the blocking.
    EXPECT_EQ(hub().pendingEnd()->distractionCount, 1);
}

// Uses a hub of its own for each delay, without the fixture, so that no countdown or loop state
// carries over from one case to the next.
TEST(AppModel, TheCountdownStartsTheBreakAfterTheDelayAndAtLeastOneSecond)
{
    struct Case {
        double delay;
        double wait;
    };
    // Zero, negative and fractional delays below a second all wait one second; 10 is taken as it
    // is.
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{0.4, 1}, Case{10, 10}}) {
        test::Hub m;
        AppModel &hub = m.build();
        turnLoopOn(hub);
        hub.preferences().setAutoStartDelay(c.delay);
        hub.startSession(testMode(QStringLiteral("Work"), ModeKind::focus, 1));
        m.fakes.clock.advance(60);
        ASSERT_EQ(hub.queuedStep(), CycleStep::shortBreak(300));
        // Compared in milliseconds from the moment of completion: a wait of 10 gives 10000.
        EXPECT_EQ(hub.autoStartDeadline(), m.fakes.clock.now().addMSecs(qint64(c.wait * 1000))) << c.delay;

        // Stops a tenth of a second short and then goes the rest of the way, so a start that comes
        // too early fails as surely as one that never comes.
        m.fakes.clock.advance(c.wait - 0.1);
        EXPECT_FALSE(hub.sessions().currentSession()) << c.delay;
        m.fakes.clock.advance(0.1);
        ASSERT_TRUE(hub.sessions().currentSession()) << c.delay;
        EXPECT_EQ(hub.sessions().currentSession()->effectiveKind(), ModeKind::rest);
        // The five-minute short break of the loop, in seconds.
        EXPECT_EQ(hub.sessions().currentSession()->plannedDuration, 300);
        EXPECT_FALSE(hub.pendingEnd());
        EXPECT_FALSE(hub.queuedStep());
        EXPECT_EQ(hub.overlay().route(), OverlayRoute::breakRunning(hub.sessions().currentSession()->id));
        EXPECT_TRUE(hub.cycle().isArmed()) << "a step of the loop leaves the loop as it is";
    }
}

TEST_F(AppModelTest, NotNowStopsTheCountdownForGoodButLeavesTheStepOffered)
{
    build();
    turnLoopOn(hub());
    hub().startSession(testMode(QStringLiteral("Work"), ModeKind::focus, 1));
    m.fakes.clock.advance(60);
    ASSERT_TRUE(hub().autoStartDeadline());

    // Drops the countdown alone; the queued break stays, which is what lets startQueuedStepNow()
    // begin it later.
    hub().userIsChoosing();
    EXPECT_FALSE(hub().autoStartDeadline());
    EXPECT_EQ(hub().queuedStep(), CycleStep::shortBreak(300));
    // Twelve times the default delay, so a countdown that was merely put off would have fired by
    // now.
    m.fakes.clock.advance(120);
    EXPECT_FALSE(hub().sessions().currentSession()) << "nothing starts unseen";
    // Looks at the overlay again while the same prompt is up, the point at which a countdown could
    // be armed anew.
    hub().syncOverlay();
    EXPECT_FALSE(hub().autoStartDeadline()) << "not armed a second time for this prompt";

    hub().startQueuedStepNow();
    ASSERT_TRUE(hub().sessions().currentSession());
    EXPECT_EQ(hub().sessions().currentSession()->plannedDuration, 300);
    hub().startQueuedStepNow(); // nothing queued any more
    // The focus session and the break: the second call added nothing.
    EXPECT_EQ(hub().sessions().archive().sessions.size(), 2);
}

// A skipped break is stored as cancelled but, unlike other cancelled sessions, still brings up an
// end prompt, because skipping it asks for the next step. The test then checks that this exception
// holds for that one break only.
TEST_F(AppModelTest, SkipBreakOffersTheNextFocusStepOnce)
{
    build();
    turnLoopOn(hub());
    hub().startSession(testMode(QStringLiteral("Work"), ModeKind::focus, 1));
    m.fakes.clock.advance(60);
    // Starts the break at once instead of waiting for the countdown.
    hub().startQueuedStepNow();
    const QUuid breakID = hub().sessions().currentSession()->id;
    hub().skipBreak();
    hub().skipBreak(); // no break any more: nothing

    // Read from the file, to show that the skip was saved and not just noted in memory.
    const SessionArchive stored = storedHistory(m.home.historyPath());
    ASSERT_EQ(stored.sessions.size(), 2);
    EXPECT_EQ(stored.sessions.last().id, breakID);
    EXPECT_EQ(stored.sessions.last().status, SessionStatus::cancelled);
    ASSERT_TRUE(hub().pendingEnd());
    EXPECT_EQ(hub().pendingEnd()->sessionID, breakID);
    EXPECT_EQ(hub().queuedStep(), CycleStep::focus(1500));
    EXPECT_TRUE(hub().autoStartDeadline()) << "the skipped break's prompt counts down to focus";
    EXPECT_TRUE(hub().cycle().isArmed());
    // The single notice is the one for the completed focus session.
    EXPECT_TRUE(m.fakes.notifications.posted().size() == 1) << "a cancelled break is not announced";

    // The skip is spent: cancelling the next focus session shows no prompt.
    hub().startQueuedStepNow();
    journal().clear();
    // Ends the session as cancelled. If the skip were still remembered, this would bring up a
    // prompt as well.
    hub().sessions().end(true);
    EXPECT_FALSE(hub().pendingEnd());
    EXPECT_FALSE(journal().contains(QStringLiteral("endPrompt:Work")));
    EXPECT_FALSE(hub().cycle().isArmed()) << "a cancelled focus session stops the loop";

    // Skip break during a focus session does nothing.
    hub().startSession(testMode(QStringLiteral("Work"), ModeKind::focus));
    hub().skipBreak();
    EXPECT_EQ(hub().sessions().currentSession()->status, SessionStatus::running);
}

TEST_F(AppModelTest, ACompletedBreakPlaysTheBreakSoundAndSoundsCanBeOff)
{
    build();
    // Started by hand with the loop off, so the end prompt comes up with no step queued and no
    // countdown.
    hub().startSession(testMode(QStringLiteral("Stretch"), ModeKind::rest, 1));
    m.fakes.clock.advance(60);
    EXPECT_TRUE(journal().contains(QStringLiteral("sound:Hero")));
    EXPECT_EQ(hub().overlay().route()->type, OverlayRoute::Case::sessionEnded);
    EXPECT_FALSE(hub().queuedStep()) << "the loop is off by default";
    EXPECT_FALSE(hub().autoStartDeadline());

    // Turned off between two sessions of the same hub, so the setting takes effect without a
    // restart. It silences the sound only: the notice is still posted.
    hub().preferences().setSoundsEnabled(false);
    journal().clear();
    hub().startSession(testMode(QStringLiteral("Work"), ModeKind::focus, 1));
    m.fakes.clock.advance(60);
    EXPECT_TRUE(journal().filter(QStringLiteral("sound:")).isEmpty());
    EXPECT_TRUE(journal().contains(QStringLiteral("notice:Work session done")));
}

TEST_F(AppModelTest, WithoutNotificationsTheBannerAnnouncesTheEnd)
{
    // Set before the build, so the hub finds no notification service from the very beginning.
    m.fakes.notifications.setCapabilities({false, false, QStringLiteral("no service")});
    build();
    hub().startSession(testMode(QStringLiteral("Work"), ModeKind::focus, 1));
    m.fakes.clock.advance(60);
    EXPECT_EQ(hub().notifications().authorization(), NotificationService::Authorization::unavailable);
    EXPECT_TRUE(journal().contains(QStringLiteral("fallback:Work")));
    ASSERT_TRUE(hub().banner().isShown());
    // Both labels are looked up by object name, so renaming them in the banner breaks this test.
    // The null checks below stop it before the texts are read.
    auto *title = hub().banner().panel()->findChild<QLabel *>(QStringLiteral("bannerTitle"));
    auto *message = hub().banner().panel()->findChild<QLabel *>(QStringLiteral("bannerMessage"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Work session done"));
    EXPECT_EQ(message->text(), QStringLiteral("1m focused"));
    EXPECT_TRUE(hub().pendingEnd()) << "the prompt comes up all the same";
    // The banner is gone once exactly its full showing time has passed.
    m.fakes.clock.advance(AppModel::fallbackBannerSeconds);
    EXPECT_FALSE(hub().banner().isShown());
}

TEST_F(AppModelTest, ANoticeActionStartsTheNextSessionThroughTheStartSequence)
{
    build();
    turnLoopOn(hub());
    hub().startSession(testMode(QStringLiteral("Work"), ModeKind::focus, 1));
    m.fakes.clock.advance(60);
    ASSERT_TRUE(hub().autoStartDeadline());
    journal().clear();
    // The action arrives while the countdown for the same break is running; unless that were
    // cancelled, a second break could start on top of this one.
    m.fakes.notifications.invoke(QStringLiteral("START_BREAK"));
    ASSERT_TRUE(hub().sessions().currentSession());
    EXPECT_EQ(hub().sessions().currentSession()->effectiveKind(), ModeKind::rest);
    // The action names only a kind, and the first mode of that kind is taken.
    EXPECT_EQ(hub().sessions().currentSession()->modeID, hub().modes().restModes().constFirst().id);
    EXPECT_EQ(journal().first(), QStringLiteral("action:rest"));
    EXPECT_TRUE(journal().contains(QStringLiteral("deadline:none"))) << "the countdown is cancelled";
    EXPECT_FALSE(hub().pendingEnd());

    // Focus is right although a break is running: the break has not ended, so the last session
    // announced is still Work. The new session takes the break's place.
    m.fakes.notifications.invoke(QStringLiteral("START_ANOTHER"));
    EXPECT_EQ(hub().sessions().currentSession()->effectiveKind(), ModeKind::focus)
        << "the kind of the last session announced";
}

// The break ends during the suspension, and the wake has to find that out before it decides on a
// prompt. If the hub handled the wake first, it would still see a running break.
TEST_F(AppModelTest, AWakeTicksTheClockBeforeTheHubHandlesIt)
{
    build();
    hub().startSession(testMode(QStringLiteral("Stretch"), ModeKind::rest, 5));
    m.fakes.sleepWake.sleep();
    m.fakes.sleepWake.screensSleep();
    ASSERT_EQ(hub().sessions().currentSession()->status, SessionStatus::running) << "a break runs on";
    // The break has 300 seconds and the clock jumps by 900, without a tick on the way.
    m.fakes.clock.setNow(m.fakes.clock.now().addSecs(900));
    journal().clear();

    m.fakes.sleepWake.wake();
    m.fakes.sleepWake.screensWake();
    // All entries of the completion stand before the first wake, so the clock was brought up to
    // date first. The two wakes are the system's notice and the displays' notice, and the second
    // adds nothing else.
    const QStringList expected = {
        QStringLiteral("saved:Stretch:completed"),
        QStringLiteral("completed:Stretch"),
        QStringLiteral("sound:Hero"),
        QStringLiteral("notice:Stretch session done"),
        QStringLiteral("endPrompt:Stretch"),
        QStringLiteral("overlay:sessionEnded:Stretch"),
        QStringLiteral("wake"),
        QStringLiteral("wake"),
    };
    EXPECT_EQ(journal(), expected) << "completed once; the end prompt takes the wake prompt's place";
    EXPECT_FALSE(hub().pendingWake());
}

TEST_F(AppModelTest, OneWakeUpAsksOnceEvenWhenAnsweredBetweenItsTwoNotices)
{
    build();
    QStringList windowEvents;
    // Records every time the overlay windows are built, which tells a prompt that is shown again
    // from one that merely stays up.
    hub().overlay().setWindows(std::make_unique<test::RecordingOverlayWindows>(&windowEvents));
    hub().setOverlayContentFactory([](const OverlayRoute &, AppModel &) { return new QWidget; });
    hub().startSession(testMode(QStringLiteral("Work"), ModeKind::focus));
    // Here the displays go to sleep before the system, the reverse of the test above; the session
    // is paused once either way.
    m.fakes.sleepWake.screensSleep();
    m.fakes.sleepWake.sleep();
    const QUuid paused = hub().sessions().currentSession()->id;
    ASSERT_EQ(hub().sessions().currentSession()->status, SessionStatus::paused);

    m.fakes.sleepWake.wake();
    // The request carries the id of the paused session, so the prompt can offer to resume it.
    EXPECT_EQ(hub().pendingWake(), WakeRequest{paused});
    EXPECT_EQ(hub().overlay().route(), OverlayRoute::wake(paused));
    hub().handleWakeChoice(WakeChoice::skip());
    EXPECT_FALSE(hub().overlay().isPresenting());
    m.fakes.sleepWake.screensWake(); // the displays report the same wake-up later
    EXPECT_FALSE(hub().pendingWake()) << "one wake-up, one prompt";
    EXPECT_EQ(windowEvents.count(QStringLiteral("rebuild")), 1);
    // The skip itself is written to the history, even though the session does not change.
    EXPECT_EQ(storedHistory(m.home.historyPath()).skips.size(), 1);
    EXPECT_EQ(hub().sessions().currentSession()->status, SessionStatus::paused) << "skip leaves it paused";

    // Unanswered, the second notice shows the same prompt and builds nothing new.
    m.fakes.sleepWake.sleep();
    m.fakes.sleepWake.wake();
    m.fakes.sleepWake.screensWake();
    // Two in all, one for each sleep: the second notice of this wake-up kept the window that was
    // already up.
    EXPECT_EQ(windowEvents.count(QStringLiteral("rebuild")), 2);
    EXPECT_EQ(hub().pendingWake(), WakeRequest{paused});

    // The next sleep is a new wake-up: asked again.
    hub().handleWakeChoice(WakeChoice::endPaused());
    EXPECT_FALSE(hub().sessions().currentSession());
    // Sleeping displays alone are enough to make the next wake count as a new one.
    m.fakes.sleepWake.screensSleep();
    m.fakes.sleepWake.screensWake();
    EXPECT_EQ(hub().pendingWake(), WakeRequest{}) << "a wake without a session asks too";
}

TEST_F(AppModelTest, AWakeLeavesARunningBreakAndAWaitingEndPromptAlone)
{
    build();
    // This break is still running at the wake, since no time passes between the two notices.
    hub().startSession(testMode(QStringLiteral("Stretch"), ModeKind::rest, 5));
    m.fakes.sleepWake.sleep();
    m.fakes.sleepWake.wake();
    EXPECT_FALSE(hub().pendingWake());
    EXPECT_EQ(hub().overlay().route()->type, OverlayRoute::Case::breakRunning);

    hub().demoSessionEndOverlay();
    // With the break cancelled, the waiting end prompt is the only thing left that can hold the
    // wake prompt back.
    hub().skipBreak();
    m.fakes.sleepWake.sleep();
    m.fakes.sleepWake.wake();
    EXPECT_FALSE(hub().pendingWake()) << "the end prompt waits: no wake prompt";
    EXPECT_EQ(hub().overlay().route()->type, OverlayRoute::Case::sessionEnded);
}

// Two prompts compete for one overlay: the wake prompt is in front, and the end prompt waits
// behind it with its step queued. Arming the countdown has to wait until the end prompt is on
// screen, or the break would begin before the user knew that the session was over.
TEST_F(AppModelTest, AnEndPromptUnderTheWakePromptCountsDownOnlyOnceItIsSeen)
{
    build();
    turnLoopOn(hub());
    hub().startSession(testMode(QStringLiteral("Work"), ModeKind::focus, 1));
    m.fakes.clock.advance(30);
    hub().presentWakePrompt();
    m.fakes.clock.advance(30); // completes under the wake prompt
    ASSERT_TRUE(hub().pendingEnd());
    EXPECT_EQ(hub().overlay().route()->type, OverlayRoute::Case::wake);
    EXPECT_EQ(hub().queuedStep(), CycleStep::shortBreak(300));
    EXPECT_FALSE(hub().autoStartDeadline()) << "nothing may start unseen";
    // Far longer than any delay in use here, so a hidden countdown would have started the break.
    m.fakes.clock.advance(600);
    EXPECT_FALSE(hub().sessions().currentSession());

    // Any answer closes the wake prompt, even one that has nothing to act on, and this uncovers
    // the end prompt.
    hub().handleWakeChoice(WakeChoice::resume()); // nothing to resume: refused quietly
    EXPECT_EQ(hub().overlay().route()->type, OverlayRoute::Case::sessionEnded);
    // The session ended 600 seconds earlier; a deadline counted from that moment would already
    // have passed and would start the break at once.
    EXPECT_EQ(hub().autoStartDeadline(), m.fakes.clock.now().addSecs(10)) << "measured from now";
}

TEST_F(AppModelTest, WakeAnswersResumeStartOrEndTheSession)
{
    build();
    const FocusMode work = testMode(QStringLiteral("Work"), ModeKind::focus);
    hub().startSession(work);
    // Paused by the user and not by a sleep, to show that the prompt does not depend on the
    // reason.
    hub().sessions().pause(PauseReason::user);
    hub().presentWakePrompt();
    EXPECT_EQ(hub().pendingWake(), WakeRequest{hub().sessions().currentSession()->id})
        << "a session paused by the user is named too";
    test::LogCapture log("stillwick.app");
    hub().handleWakeChoice(WakeChoice::resume());
    EXPECT_EQ(hub().sessions().currentSession()->status, SessionStatus::running);
    EXPECT_TRUE(log.messages().contains(QStringLiteral("wake choice: resume")));

    hub().sessions().pause(PauseReason::user);
    hub().presentWakePrompt();
    // The duration is given in seconds and overrides the length of the mode.
    hub().handleWakeChoice(WakeChoice::start(testMode(QStringLiteral("Write"), ModeKind::focus), 600));
    EXPECT_EQ(hub().sessions().currentSession()->modeName, QStringLiteral("Write"));
    EXPECT_EQ(hub().sessions().currentSession()->plannedDuration, 600);
    // Starting from the prompt replaces the paused session, which stays in the history as
    // cancelled.
    EXPECT_EQ(countWith(hub().sessions().archive(), SessionStatus::cancelled), 1);
    EXPECT_TRUE(log.messages().contains(QStringLiteral("wake choice: start(Write, 600)")));

    hub().sessions().pause(PauseReason::user);
    hub().presentWakePrompt();
    // Ends the session without starting another, so neither a session nor a prompt is left.
    hub().handleWakeChoice(WakeChoice::endPaused());
    EXPECT_FALSE(hub().sessions().currentSession());
    EXPECT_FALSE(hub().overlay().isPresenting());
}

// A recovered session comes back without an active mode, so nothing is blocked until it is
// resumed. Resuming has to find the mode again by its id, put its sites back and judge the
// application that is already in front.
TEST_F(AppModelTest, AResumedRecoveredSessionGetsItsBlockingBack)
{
    // A session that was running when the app stopped, in a mode that blocks a site and Chat.
    const FocusMode work = testMode(QStringLiteral("Work"), ModeKind::focus, 25, AppRule::blockList, {chat},
                                    {QStringLiteral("video.example")});
    build();
    // The mode has to be among the stored ones, because the second run knows only the id kept with
    // the session.
    hub().modes().add(work);
    hub().startSession(hub().modes().mode(work.id).value());
    // Taken down without ending the session, so the history file still holds it as running.
    m.destroy();

    build();
    ASSERT_EQ(hub().sessions().currentSession()->status, SessionStatus::paused) << "recovered paused";
    EXPECT_FALSE(hub().sessions().activeMode());
    // Chat comes to the front while the session is paused, and no second activation follows:
    // hiding it later takes a fresh look at the front application.
    m.fakes.workspace.activate(chat, QStringLiteral("Chat"));
    m.fakes.clock.advance(1);
    EXPECT_FALSE(m.fakes.workspace.isHidden(chat)) << "paused: nothing is enforced";

    hub().handleWakeChoice(WakeChoice::resume());
    ASSERT_EQ(hub().sessions().currentSession()->status, SessionStatus::running);
    EXPECT_EQ(hub().siteBlocker().blockedSites(), QStringList{QStringLiteral("video.example")});
    m.fakes.clock.advance(1);
    EXPECT_TRUE(m.fakes.workspace.isHidden(chat)) << "the front application is judged again";
    EXPECT_TRUE(hub().isBlockingActive());

    // Later saves of the same session do not judge it again.
    const int hides = m.fakes.workspace.hideCount(chat);
    // Pausing and resuming save the session again. An unchanged hide count shows that only the
    // first resume after the recovery sets the blocking up.
    hub().sessions().pause(PauseReason::user);
    hub().sessions().resume();
    m.fakes.clock.advance(1);
    EXPECT_EQ(m.fakes.workspace.hideCount(chat), hides);
}

// The hub and the distraction monitor each hold the time at which the pause ends. Both have to
// change together, whichever side asked for it, or the hub would show a pause that the monitor
// does not keep.
TEST_F(AppModelTest, BlockingPauseKeepsBothCopiesTogether)
{
    build();
    const QDateTime start = m.fakes.clock.now();
    hub().pauseBlocking(5);
    EXPECT_EQ(hub().blockingPausedUntil(), start.addSecs(300));
    EXPECT_EQ(hub().distraction().blockingPausedUntil(), start.addSecs(300));
    EXPECT_EQ(hub().blockingPauseRemaining(start.addSecs(299)), 1.0);
    // At the very end of the pause there is no remaining time, not a remainder of zero: 299
    // seconds in leaves 1.0, 300 leaves nothing.
    EXPECT_EQ(hub().blockingPauseRemaining(start.addSecs(300)), std::nullopt);
    EXPECT_EQ(hub().blockingPauseRemaining(start.addSecs(301)), std::nullopt);

    // The monitor's banner action pauses for five minutes too.
    m.fakes.clock.advance(60);
    // Calls the hook directly, as the monitor does when its banner action is chosen.
    hub().distraction().onPauseBlockingRequested();
    // A new pause replaces the old one: 60 seconds passed plus 300 give 360. Added to the first
    // pause it would end at 600.
    EXPECT_EQ(hub().blockingPausedUntil(), start.addSecs(360));
    EXPECT_EQ(hub().distraction().blockingPausedUntil(), start.addSecs(360));
}

TEST_F(AppModelTest, BlockingIsActiveWhileARunningModeBlocksSomething)
{
    build();
    const QStringList site = {QStringLiteral("video.example")};
    struct Case {
        const char *name;
        FocusMode mode;
        bool active;
    };
    // An allow list blocks what is not on it, and only if the mode also hides; the copy below
    // differs in that flag alone.
    FocusMode allowHides = testMode(QStringLiteral("A"), ModeKind::focus, 25, AppRule::allowList, {editor});
    allowHides.hidesAnythingOffList = true;
    FocusMode allowLogs = allowHides;
    allowLogs.hidesAnythingOffList = false;
    FocusMode blockLogs = testMode(QStringLiteral("B"), ModeKind::focus, 25, AppRule::blockList, {chat});
    blockLogs.hidesBlockedApps = false;
    // A site counts for focus modes only. A rule for applications counts for either kind, but only
    // if it hides, and a block list must name at least one application. A listed application means
    // nothing while the rule is off.
    const Case cases[] = {
        {"focus with a site", testMode(QStringLiteral("S"), ModeKind::focus, 25, AppRule::off, {}, site),
         true},
        {"rest with a site", testMode(QStringLiteral("R"), ModeKind::rest, 25, AppRule::off, {}, site),
         false},
        {"allow list hiding", allowHides, true},
        {"allow list logging", allowLogs, false},
        {"block list hiding", testMode(QStringLiteral("B"), ModeKind::focus, 25, AppRule::blockList, {chat}),
         true},
        {"block list logging", blockLogs, false},
        {"empty block list", testMode(QStringLiteral("E"), ModeKind::focus, 25, AppRule::blockList), false},
        {"rule off", testMode(QStringLiteral("O"), ModeKind::focus, 25, AppRule::off, {chat}), false},
        {"rest with a hiding rule",
         testMode(QStringLiteral("R"), ModeKind::rest, 25, AppRule::blockList, {chat}), true},
    };
    EXPECT_FALSE(hub().isBlockingActive()) << "no session";
    for (const Case &c : cases) {
        // Each start takes over from the session left paused by the case before, so no cleanup is
        // needed in between.
        hub().startSession(c.mode);
        EXPECT_EQ(hub().isBlockingActive(), c.active) << c.name;
        hub().sessions().pause(PauseReason::user);
        EXPECT_FALSE(hub().isBlockingActive()) << c.name << ", paused";
    }
}

TEST_F(AppModelTest, ActivationCatchesTheClockUpAndPollsOnlyWhileSignedIn)
{
    // Left in place before the build, since the stored sign-in is looked up during start-up.
    test::leaveSignIn(m.fakes);
    build();
    EXPECT_EQ(m.fakes.secretStore.readCount(), 1) << "the planner sign-in is looked up once";
    EXPECT_TRUE(m.fakes.network.isStarted()) << "the account's sync follows the network";
    hub().startSession(testMode(QStringLiteral("Work"), ModeKind::focus, 1));
    // The machine was suspended: no tick came while the clock moved on.
    m.fakes.clock.setNow(m.fakes.clock.now().addSecs(120));

    // The desktop says the app became active, then that it no longer is.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // The one-minute session was overdue by a minute, and setting the clock sent no tick, so the
    // activation itself must have caught it up.
    EXPECT_FALSE(hub().sessions().currentSession()) << "completed at the activation";
    EXPECT_EQ(hub().sessions().archive().sessions.last().status, SessionStatus::completed);
    EXPECT_TRUE(hub().verdalePresence()->isPolling());

    // Only the active state polls: inactive stops it, and hidden does not start it again.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(hub().verdalePresence()->isPolling()) << "nothing is polled while the app is not in use";
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_FALSE(hub().verdalePresence()->isPolling());
}

TEST_F(AppModelTest, OverlayContentComesFromTheInstalledFactory)
{
    build();
    QStringList windowEvents;
    QList<OverlayRoute> asked;
    // Notes every route it is asked for, so the test can tell that one prompt asks for its content
    // once.
    hub().setOverlayContentFactory([&asked](const OverlayRoute &route, AppModel &) {
        asked.append(route);
        auto *view = new QWidget;
        view->setObjectName(QStringLiteral("prompt"));
        return view;
    });
    auto windows = std::make_unique<test::RecordingOverlayWindows>(&windowEvents);
    // The overlay takes ownership of the windows below, so this plain pointer is kept to look
    // inside them afterwards.
    test::RecordingOverlayWindows *shown = windows.get();
    hub().overlay().setWindows(std::move(windows));
    hub().presentWakePrompt();
    // No session exists, so the route names none.
    EXPECT_EQ(asked, QList<OverlayRoute>{OverlayRoute::wake(std::nullopt)});
    ASSERT_EQ(shown->count(), 1);
    EXPECT_EQ(shown->view(0)->objectName(), QStringLiteral("prompt"));

    // Clearing the factory does not touch the view already shown. The wake prompt is closed and
    // another prompt raised, so that content has to be made without it.
    hub().setOverlayContentFactory(nullptr);
    hub().handleWakeChoice(WakeChoice::skip());
    hub().demoSessionEndOverlay();
    ASSERT_EQ(shown->count(), 1);
    EXPECT_NE(shown->view(0), nullptr) << "without a factory an empty view, never none";
}

// The settings file turns into a link in a circle while the app runs: the change stays in
// memory, the hub says why, tries again every half minute and as it goes, and says nothing
// once a save has gone through.
TEST_F(AppModelTest, SettingsThatCannotBeSavedAreSaidAndTriedAgainUntilTheyAre)
{
    m.build();
    // The path is split into folder and name, so that separate Defaults objects can later open the
    // same file and read what is really on disk.
    const QString suite = m.fakes.defaults->filePath();
    const QString folder = QFileInfo(suite).path();
    const QString name = QFileInfo(suite).completeBaseName();
    // Declared in the test but used by the connection below, so the hub must go first; m.destroy()
    // at the end sees to that.
    int changes = 0;
    QObject::connect(&hub(), &AppModel::settingsSaveErrorChanged, [&changes] { ++changes; });
    EXPECT_FALSE(hub().settingsSaveError());

    ASSERT_TRUE(QFile::remove(suite));
    // A link that points to itself can be neither read nor written through, which makes every save
    // fail without touching any permissions.
    ASSERT_TRUE(QFile::link(suite, suite));
    hub().preferences().setSoundsEnabled(false);
    ASSERT_TRUE(hub().settingsSaveError());
    EXPECT_TRUE(hub().settingsSaveError()->message.endsWith(
        QStringLiteral(": the settings file is a link that cannot be followed")))
        << hub().settingsSaveError()->message.toStdString();
    EXPECT_EQ(changes, 1);
    // One retry while the link is still there: it fails and the error stays.
    m.fakes.clock.advance(AppModel::settingsRetryInterval);
    EXPECT_TRUE(hub().settingsSaveError());

    ASSERT_TRUE(QFile::remove(suite));
    m.fakes.clock.advance(AppModel::settingsRetryInterval);
    EXPECT_FALSE(hub().settingsSaveError());
    // One change for the error appearing and one for it going away. The failed retry in between
    // did not report the same error again.
    EXPECT_EQ(changes, 2);
    // A fresh object has only the file to go by, so this proves that the retry wrote the value.
    EXPECT_EQ(Defaults(folder, name).boolValue(QStringLiteral("soundsEnabled")), false);

    // What failed last is saved as the hub goes.
    ASSERT_TRUE(QFile::remove(suite) && QFile::link(suite, suite));
    hub().preferences().setBreakOverlayEnabled(false);
    ASSERT_TRUE(hub().settingsSaveError());
    // The obstacle is gone but the clock does not move, so no timed retry can run: only the hub's
    // destruction is left to save the value.
    ASSERT_TRUE(QFile::remove(suite));
    m.destroy();
    EXPECT_EQ(Defaults(folder, name).boolValue(QStringLiteral("breakOverlayEnabled")), false);
}

// The desktop's keys and clicks are watched from a little before a running session ends, so that
// the prompt its end brings up can tell what was typed in the moments before it came; a pause, or
// the session ending, lets the watch go once the prompt could take over.
TEST_F(AppModelTest, TheDesktopIsWatchedFromAMomentBeforeARunningSessionEnds)
{
    build();
    const FocusMode work = testMode(QStringLiteral("Work"), ModeKind::focus, 1);
    hub().startSession(work);
    // The session lasts 60 seconds, so 56 leave four. The next second crosses the line of three at
    // which the watch begins.
    m.fakes.clock.advance(56);
    EXPECT_FALSE(m.fakes.keyboard.isWatched()) << "four seconds left";
    m.fakes.clock.advance(1);
    EXPECT_TRUE(m.fakes.keyboard.isWatched()) << "three seconds left";
    hub().sessions().pause(PauseReason::user);
    // The watch is let go from the event loop and not within pause(), so pending events have to
    // run before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m.fakes.keyboard.isWatched()) << "paused";
    hub().sessions().resume();
    // With three seconds left the resumed session is already inside the last moments, so the watch
    // begins again at once, without waiting for a tick.
    EXPECT_TRUE(m.fakes.keyboard.isWatched());
    m.fakes.clock.advance(3);
    ASSERT_FALSE(hub().sessions().currentSession()) << "ended";
    // Checked before any event has run. Letting go right at the end would leave a gap in which
    // keys typed just before the prompt took over went unseen.
    EXPECT_TRUE(m.fakes.keyboard.isWatched()) << "until the prompt could take over";
    QCoreApplication::processEvents();
    EXPECT_FALSE(m.fakes.keyboard.isWatched());
}

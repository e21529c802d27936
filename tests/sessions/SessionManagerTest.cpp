/*
 * Drives a SessionManager through whole sessions and checks what it keeps in memory, hands to its
 * store, logs and reports to its callbacks. Time comes from a fake clock that the tests move by
 * hand, so durations are compared exactly. Most tests get their manager from the fixture, which
 * joins it to an in-memory store that counts saves and can be told to fail; a few build their own
 * manager on a store whose history cannot be read. A typical test starts a session, advances the
 * clock, makes a change, then compares the manager's archive with the stored one. Later tests
 * restart the manager from a stored archive to check recovery.
 */
#include "sessions/SessionManager.h"

#include "LogCapture.h"
#include "ResultPrinter.h"
#include "SessionsTestSupport.h"
#include "platform/Defaults.h"
#include "platform/fake/FakeClock.h"
#include "sessions/InMemorySessionStore.h"
#include "sessions/JSONSessionStore.h"
#include "sessions/PreferencesStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// One million seconds after the epoch is 1970-01-12 13:46:40 UTC. The value shows up in the
// recovery test's expected log line, so changing it breaks that text.
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC);

// Gives the instant that many seconds from t0; negative values lie before it, so t(-480) is
// 13:38:40. Fractions are kept to the millisecond and anything finer is cut off.
QDateTime t(double seconds)
{
    return t0.addMSecs(qint64(seconds * 1000));
}

// Keeps the archive in memory and tells the test about every save, or fails them all.
class RecordingStore final : public SessionStore {
public:
    // The event list is optional and not owned: it has to outlive the store. The given archive is
    // what load() hands out until a save replaces it.
    explicit RecordingStore(QStringList *events = nullptr, SessionArchive archive = {})
        : m_events(events), m_archive(std::move(archive))
    {
    }

    Result<SessionArchive> load() override { return m_archive; }
    Result<void> save(const SessionArchive &archive) override
    {
        // Counted before the failure check, so failed attempts are included in the count and in
        // the event list.
        ++saves;
        // An event names the status of the archive's last session, which is the newest one in
        // these tests. An empty archive gives just "save " with nothing after it.
        if (m_events)
            m_events->append(QStringLiteral("save ") + (archive.sessions.isEmpty()
                                                            ? QString()
                                                            : toString(archive.sessions.last().status)));
        // Returning before the assignment leaves the last successful archive in place, as a file
        // that could not be written would.
        if (failing)
            return Error{QStringLiteral("disk full")};
        m_archive = archive;
        return {};
    }
    Result<QString> saveAside(const SessionArchive &) override
    {
        // Counts the call and gives a fixed location without keeping the archive. It ignores the
        // failing flag, so a run can be kept aside while ordinary saves fail.
        ++savesAside;
        return QStringLiteral("aside");
    }
    Result<void> removeKeptRun(const QString &location) override
    {
        // Notes the location so that a test can check which kept copy was given up, and when.
        removed.append(location);
        return {};
    }
    // Returns a reference to an archive that the next successful save overwrites, so sessions and
    // links reached through it should be fetched again after each save.
    const SessionArchive &stored() const { return m_archive; }

    int saves = 0;
    int savesAside = 0;
    QStringList removed;
    // Tests switch this in the middle of a run, after load() has succeeded, to make later saves
    // fail or work again.
    bool failing = false;

private:
    QStringList *m_events;
    SessionArchive m_archive;
};

// Holds one manager at a time together with all it depends on. The members are built from top to
// bottom and destroyed in reverse, so the manager goes first, while the store, clock and
// preferences that its destructor may still use exist.
class SessionManagerTest : public ::testing::Test {
protected:
    // May be called several times in one test. The new manager is constructed before the old one
    // is destroyed, and the old one keeps its own store alive until then. References from an
    // earlier call are invalid afterwards, while the clock, preferences and collected events carry
    // over.
    SessionManager &make(SessionArchive archive = {})
    {
        m_store = std::make_shared<RecordingStore>(&m_events, std::move(archive));
        m_manager = std::make_unique<SessionManager>(m_store, m_preferences, m_clock);
        return *m_manager;
    }

    // Starts an hour of Work spent on the task "t1" ("Essay") for its first 300 s; returns that link.
    SessionLink workOnEssay(SessionManager &manager)
    {
        manager.start(test::mode(QStringLiteral("Work")), 3600);
        const SessionLink essay = test::taskLink(QStringLiteral("t1"), QStringLiteral("Essay"));
        // Linked before the clock moves, so all 300 s belong to the link. The link is still open
        // on return; the caller decides how it is closed.
        manager.switchLink(essay);
        m_clock.advance(300);
        return essay;
    }

    QTemporaryDir m_dir;
    // Based in the temporary folder, which is declared above it and therefore removed after it.
    std::shared_ptr<Defaults> m_defaults = std::make_shared<Defaults>(m_dir.path(), QStringLiteral("prefs"));
    PreferencesStore m_preferences{m_defaults, [] { return QStringList(); }};
    // Starts at t0, so as long as a test moves the clock by advance() alone, t(n) is the instant
    // after n seconds of advancing.
    FakeClock m_clock{t0};
    QStringList m_events;
    std::shared_ptr<RecordingStore> m_store;
    std::unique_ptr<SessionManager> m_manager;
};

} // namespace

// Starts a second session over a running one and checks the exact order of saves and callbacks:
// the old session is fully cancelled and reported before the new one is saved.
TEST_F(SessionManagerTest, StartingOverASessionReportsInOrder)
{
    SessionManager &manager = make();
    // Shares the event list with the store, so saves and callbacks end up in one sequence whose
    // order can be compared.
    manager.onStateChanged = [&] {
        m_events.append(QStringLiteral("state ") + (manager.currentSession()
                                                        ? toString(manager.currentSession()->status)
                                                        : QStringLiteral("none")));
    };
    // When this runs the manager must already be idle, although the state callback just before it
    // still saw the cancelled session as the current one. A handler can therefore rely on finding
    // no session, mode or timer.
    manager.onSessionCancelled = [&](const Session &s) {
        m_events.append(QStringLiteral("cancelled ") + *s.modeName);
        EXPECT_FALSE(manager.currentSession());
        EXPECT_FALSE(manager.activeMode());
        EXPECT_FALSE(manager.hasTimer());
    };
    manager.onSessionStarted = [&](const Session &s) {
        m_events.append(QStringLiteral("started ") + *s.modeName);
    };

    const FocusMode first = test::mode(QStringLiteral("First"));
    EXPECT_TRUE(manager.start(first));
    EXPECT_EQ(manager.activeMode(), first);
    m_clock.advance(30);
    // Drops what the first start recorded, leaving just the events of starting over.
    m_events.clear();
    const FocusMode secondMode = test::mode(QStringLiteral("Second"));
    EXPECT_TRUE(manager.start(secondMode, 600));
    EXPECT_EQ(manager.activeMode(), secondMode);
    // Each of the two changes is saved first, then announced as a state, then reported by its own
    // callback. A handler that reads the store thus finds the change already there.
    EXPECT_EQ(m_events, (QStringList{QStringLiteral("save cancelled"), QStringLiteral("state cancelled"),
                                     QStringLiteral("cancelled First"), QStringLiteral("save running"),
                                     QStringLiteral("state running"), QStringLiteral("started Second")}));

    ASSERT_EQ(manager.archive().sessions.size(), 2);
    const Session &cancelled = manager.archive().sessions[0];
    EXPECT_EQ(cancelled.status, SessionStatus::cancelled);
    EXPECT_TRUE(cancelled.wasInterrupted);
    EXPECT_EQ(cancelled.focusedDuration, 30);
    // No duration was passed for the first session, so its plan comes from the mode's 25 minutes.
    // The second was given 600 and keeps that instead.
    EXPECT_EQ(cancelled.plannedDuration, 25 * 60);
    const Session &second = *manager.currentSession();
    EXPECT_EQ(second.plannedDuration, 600);
    EXPECT_EQ(second.type, SessionType::work);
    EXPECT_EQ(second.modeName, QStringLiteral("Second"));
    // The old session ends and the new one starts at the same reading of the clock, 30 s in, with
    // no gap between them.
    EXPECT_EQ(second.startedAt, t(30));
    EXPECT_EQ(m_store->stored(), manager.archive());
}

// Nothing ticks while no session runs, so the clock's last reading may be long past when the
// next session starts: every change that shows the new session must read the clock at its start.
TEST_F(SessionManagerTest, ASessionStartedAfterAnIdleSpellIsFirstSeenAtItsStart)
{
    struct Case {
        const char *name;
        std::function<void(SessionManager &)> before; // what ran before the idle spell
        double idle;
    };
    // The two cases differ in where the stale reading comes from: the manager's construction, or
    // the tick that completed an earlier session.
    const Case cases[] = {
        {"idle since the launch", [](SessionManager &) {}, 70},
        {"idle since a session ended",
         [&](SessionManager &manager) {
             manager.start(test::mode(QStringLiteral("Earlier")), 60);
             m_clock.advance(60);
             // An ASSERT inside a lambda leaves just the lambda, so the rest of the loop body
             // still runs after a failure here.
             ASSERT_FALSE(manager.currentSession()) << "completed by the clock";
         },
         31 * 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SessionManager &manager = make();
        c.before(manager);
        m_clock.advance(c.idle);
        QList<double> shownElapsed;
        // Connected after the earlier session and the idle spell, so the list holds nothing but
        // what this start announces.
        QObject::connect(&manager, &SessionManager::currentSessionChanged, [&] {
            if (manager.currentSession())
                shownElapsed.append(secondsBetween(manager.currentSession()->startedAt, manager.now()));
        });
        manager.start(test::mode(QStringLiteral("Work")), 1500);
        EXPECT_EQ(manager.currentSession()->startedAt, m_clock.now());
        // Checks two things at once: a single announcement with a session, and an elapsed time of
        // 0 in it. With the reading left from before the idle spell, the first case would be 70 s
        // off.
        EXPECT_EQ(shownElapsed, QList<double>{0}) << "seen once, at its first instant";
        EXPECT_EQ(manager.now(), m_clock.now());
    }
}

// Makes moves that the current state does not allow and checks that they return false, change
// nothing and, except for ending without a session, leave a critical log line.
TEST_F(SessionManagerTest, RefusesIllegalMovesAndSaysSo)
{
    test::LogCapture log;
    SessionManager &manager = make();
    EXPECT_FALSE(manager.pause(PauseReason::user));
    EXPECT_FALSE(manager.resume());
    // Ending without a session is refused without a log line: the expected list below goes
    // straight from the refused resume to the started session.
    EXPECT_FALSE(manager.end(false));
    EXPECT_FALSE(manager.hasTimer());
    EXPECT_EQ(m_store->saves, 0);

    // The last argument is in minutes: 5 gives the 300 s seen in the log. A mode of the rest kind
    // produces a break session.
    manager.start(test::mode(QStringLiteral("Rest"), ModeKind::rest, 5));
    EXPECT_EQ(manager.currentSession()->type, SessionType::breakTime);
    EXPECT_FALSE(manager.resume());
    EXPECT_TRUE(manager.pause(PauseReason::user));
    // The session is already paused by the user. The refused call must not leave the sleep flag
    // behind, or the pause would be taken for one caused by system sleep.
    EXPECT_FALSE(manager.pause(PauseReason::systemSleep));
    EXPECT_FALSE(manager.pausedBySleep());
    // A paused session may be ended directly, without resuming it, and end(false) records it as
    // completed.
    EXPECT_TRUE(manager.end(false));
    EXPECT_FALSE(manager.resume());
    EXPECT_EQ(manager.archive().sessions.last().status, SessionStatus::completed);

    // Compares the whole log, so an extra or missing line fails as well as a wrong one.
    EXPECT_EQ(
        log.lines(),
        (QStringList{
            QStringLiteral("stillwick.session critical: rejected transition to paused: no active session"),
            QStringLiteral("stillwick.session critical: rejected transition to running: no active session"),
            QStringLiteral("stillwick.session info: started Rest session for 300s"),
            QStringLiteral("stillwick.session critical: rejected transition running -> running"),
            QStringLiteral("stillwick.session info: paused (user)"),
            QStringLiteral("stillwick.session critical: rejected transition paused -> paused"),
            QStringLiteral("stillwick.session info: ended break session as completed"),
            QStringLiteral("stillwick.session critical: rejected transition to running: no active session"),
        }));
}

// Follows a 600 s session with a pause in the middle: 100 s of focus, 60 s paused, then 500 s of
// focus. It must complete at t(660), not at t(600), because paused time does not count towards the
// plan.
TEST_F(SessionManagerTest, TheClockCompletesOnlyAfterThePlannedFocus)
{
    SessionManager &manager = make();
    int completed = 0;
    manager.onSessionCompleted = [&](const Session &) { ++completed; };
    manager.start(test::mode(QStringLiteral("Ten")), 600);
    EXPECT_TRUE(manager.hasTimer());
    m_clock.advance(100);
    manager.pause(PauseReason::user);
    // Taken after the pause has been saved, so any difference later would come from the ticks.
    const int savesWhilePaused = m_store->saves;
    m_clock.advance(60);
    EXPECT_EQ(manager.now(), t(160)) << "a paused session's clock keeps moving for its display";
    EXPECT_TRUE(manager.hasTimer());
    EXPECT_EQ(m_store->saves, savesWhilePaused) << "ticks never save";
    manager.resume();
    // Brings the focus to 100 + 499 = 599 s, one second short of the plan. The next second
    // completes the session.
    m_clock.advance(499);
    EXPECT_TRUE(manager.currentSession());
    m_clock.advance(1);
    ASSERT_FALSE(manager.currentSession());
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(manager.hasTimer());
    const Session &done = manager.archive().sessions.last();
    EXPECT_EQ(done.status, SessionStatus::completed);
    // A session that reached its plan is not marked as interrupted, even though it was paused on
    // the way.
    EXPECT_FALSE(done.wasInterrupted);
    EXPECT_EQ(done.endedAt, t(660));
    EXPECT_EQ(done.focusedDuration, 600);
    // A tick with no session must not report the completion a second time, yet it still moves the
    // manager's reading of the time.
    manager.tick(t(700));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(manager.now(), t(700));
}

// Cancels a session while it is paused with a link open, so that end() has both a pause and a link
// to close.
TEST_F(SessionManagerTest, EndingEarlyClosesThePauseAndTheLink)
{
    SessionManager &manager = make();
    manager.start(test::mode(QStringLiteral("Work")), 3600);
    const SessionLink link = test::taskLink(QStringLiteral("t1"), QStringLiteral("Essay"));
    // switchLink() returns the link that was open before. Nothing was linked yet, so the result is
    // empty.
    EXPECT_FALSE(manager.switchLink(link));
    m_clock.advance(100);
    manager.pause(PauseReason::systemSleep);
    EXPECT_TRUE(manager.pausedBySleep());
    m_clock.advance(50);
    EXPECT_TRUE(manager.end(true));
    EXPECT_FALSE(manager.pausedBySleep());
    const Session &s = manager.archive().sessions.last();
    EXPECT_EQ(s.status, SessionStatus::cancelled);
    EXPECT_TRUE(s.wasInterrupted);
    // The pause and the link are both closed at the instant of ending, t(150). The 50 s of pause
    // stay out of the focused time, which remains 100.
    EXPECT_EQ(s.pauseIntervals.last().end, t(150));
    EXPECT_EQ(s.links.last().endedAt, t(150));
    EXPECT_EQ(s.focusedDuration, 100);
    EXPECT_EQ(s.lastSeenAt, t(150));
}

TEST_F(SessionManagerTest, SleepFlagIsClearedByResumeAndStart)
{
    SessionManager &manager = make();
    manager.start(test::mode(QStringLiteral("Work")));
    manager.pause(PauseReason::systemSleep);
    EXPECT_TRUE(manager.pausedBySleep());
    manager.resume();
    EXPECT_FALSE(manager.pausedBySleep());
    // Pauses for sleep once more so that the start below has a set flag to clear; starting over
    // must not carry it into the new session.
    manager.pause(PauseReason::systemSleep);
    manager.start(test::mode(QStringLiteral("Other")));
    EXPECT_FALSE(manager.pausedBySleep());
}

// Loads an archive with two unfinished sessions followed by a finished one. The manager must pick
// the later unfinished one, bring it back paused and leave the store untouched.
TEST_F(SessionManagerTest, RecoversTheLastActiveSessionWithoutSaving)
{
    const Session older = test::session(SessionType::work, t(-5000), 600, SessionStatus::paused);
    Session running = test::session(SessionType::work, t(-600), 3600);
    // Makes the session look last saved at t(-480), 120 s after its start at t(-600). Recovery has
    // to stop it at that point.
    running.refreshDerived(t(-480));
    // A completed copy with its own id goes last in the list, so simply taking the last session
    // would pick the wrong one.
    Session done = running;
    done.id = QUuid::createUuid();
    done.status = SessionStatus::completed;
    done.endedAt = t(-100);
    SessionArchive archive;
    archive.sessions = {older, running, done};

    test::LogCapture log;
    SessionManager &manager = make(archive);
    ASSERT_TRUE(manager.currentSession());
    const Session &back = *manager.currentSession();
    EXPECT_EQ(back.id, running.id);
    EXPECT_EQ(back.status, SessionStatus::paused);
    ASSERT_EQ(back.pauseIntervals.size(), 1);
    // The pause begins when the session was last seen, not when the manager was started. The time
    // in between is unknown and not credited, so the focus stays at 120 s however late it is asked
    // for.
    EXPECT_EQ(back.pauseIntervals[0].start, t(-480));
    EXPECT_EQ(back.liveFocusedDuration(t(9999)), 120);
    EXPECT_FALSE(manager.activeMode());
    EXPECT_FALSE(manager.pausedBySleep());
    EXPECT_TRUE(manager.hasTimer());
    // Recovery changes the archive in memory, and the store learns of it with the next save.
    EXPECT_EQ(m_store->saves, 0);
    EXPECT_EQ(manager.archive().sessions[1], back);
    // The logged instant is the last-seen one: t(-480) is eight minutes before 13:46:40.
    EXPECT_EQ(log.lines(),
              QStringList{QStringLiteral(
                  "stillwick.session info: recovered interrupted session from 1970-01-12 13:38:40 +0000")});

    // A paused one comes back exactly as it was.
    archive.sessions = {older};
    // This replaces the manager, so the references taken above are no longer valid. The comparison
    // covers the whole session: an existing pause is neither closed nor doubled.
    SessionManager &again = make(archive);
    EXPECT_EQ(again.currentSession(), older);
}

// Checks which distractions are recorded, how skips are counted and what switching links returns
// and logs.
TEST_F(SessionManagerTest, DistractionsSkipsAndLinks)
{
    test::LogCapture log;
    SessionManager &manager = make();
    // Without a session there is nothing to attach the distraction to, so it is dropped. The one
    // reported during the pause below is dropped too, which leaves one of three.
    manager.recordDistraction(QStringLiteral("org.example.chat"), QStringLiteral("Chat"));
    manager.start(test::mode(QStringLiteral("Work")), 3600);
    manager.recordDistraction(QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"),
                              QStringLiteral("video.example"));
    manager.pause(PauseReason::user);
    manager.recordDistraction(QStringLiteral("org.example.chat"), QStringLiteral("Chat"));
    manager.resume();
    const Session &s = *manager.currentSession();
    ASSERT_EQ(s.distractions.size(), 1);
    EXPECT_EQ(s.distractions[0].sessionID, s.id);
    EXPECT_EQ(s.distractions[0].site, QStringLiteral("video.example"));
    manager.recordSkip();
    EXPECT_EQ(manager.archive().skips.size(), 1);
    // When a site is given, the log names the site and not the application.
    EXPECT_TRUE(log.contains(QStringLiteral("stillwick.session info: distraction: video.example")));
    EXPECT_TRUE(log.contains(QStringLiteral("stillwick.session info: wake prompt skipped")));

    const SessionLink a = test::taskLink(QStringLiteral("t1"), QStringLiteral("Essay"));
    manager.switchLink(a);
    m_clock.advance(600);
    // Passing no link closes the open one without opening another, and hands the closed one back.
    const auto previous = manager.switchLink(std::nullopt);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->id, a.id);
    EXPECT_TRUE(log.contains(QStringLiteral("stillwick.session info: session link -> Essay")));
    EXPECT_TRUE(log.contains(QStringLiteral("stillwick.session info: session link -> nothing")));
}

// Each session and link keeps the planner account of the moment it was recorded; a link that
// names its account already keeps it, and the account changing later changes nothing stored.
TEST_F(SessionManagerTest, SessionsAndLinksKeepTheAccountTheyWereRecordedUnder)
{
    SessionManager &manager = make();
    manager.start(test::mode(QStringLiteral("Work")), 3600);
    manager.switchLink(test::taskLink(QStringLiteral("t0"), QStringLiteral("Before")));
    EXPECT_EQ(manager.currentSession()->verdaleUID, std::nullopt);
    EXPECT_EQ(manager.currentSession()->links[0].uid, std::nullopt);

    // Applies to what is recorded from here on. The running session and its first link were made
    // without an account and stay that way.
    manager.setRecordingAccount(QStringLiteral("uid-1"));
    m_clock.advance(60);
    manager.switchLink(test::taskLink(QStringLiteral("t1"), QStringLiteral("Essay")));
    SessionLink named = test::taskLink(QStringLiteral("t2"), QStringLiteral("Named"));
    named.uid = QStringLiteral("uid-9");
    m_clock.advance(60);
    // Switched while "uid-1" is the recording account, so keeping "uid-9" shows that a link's own
    // account wins.
    manager.switchLink(named);
    // Changed before the end so that the final save would reveal it if accounts already recorded
    // were rewritten.
    manager.setRecordingAccount(QStringLiteral("uid-2"));
    manager.end(false);
    const Session &first = m_store->stored().sessions[0];
    EXPECT_EQ(first.verdaleUID, std::nullopt) << "started before the account was known";
    ASSERT_EQ(first.links.size(), 3);
    EXPECT_EQ(first.links[0].uid, std::nullopt);
    EXPECT_EQ(first.links[1].uid, QStringLiteral("uid-1"));
    EXPECT_EQ(first.links[2].uid, QStringLiteral("uid-9"));

    // A session started on a task records the account with the task's link, as a switch does.
    manager.start(test::mode(QStringLiteral("Work")), 3600,
                  test::taskLink(QStringLiteral("t3"), QStringLiteral("Notes")));
    // Cleared while the session runs: the session and its link must keep the "uid-2" they got at
    // the start.
    manager.setRecordingAccount(std::nullopt);
    manager.end(true);
    const Session &second = m_store->stored().sessions[1];
    EXPECT_EQ(second.verdaleUID, QStringLiteral("uid-2"));
    ASSERT_EQ(second.links.size(), 1);
    EXPECT_EQ(second.links[0].uid, QStringLiteral("uid-2"));

    manager.start(test::mode(QStringLiteral("Work")), 3600, named);
    manager.end(true);
    ASSERT_EQ(m_store->stored().sessions[2].links.size(), 1);
    EXPECT_EQ(m_store->stored().sessions[2].links[0].uid, QStringLiteral("uid-9"));
}

// After each kind of change, checks that the stored session carries its status, focused time and
// last-seen instant, the values a restart depends on if the program stops right afterwards.
TEST_F(SessionManagerTest, EveryChangeReachesTheFileAsCrashRecoveryWillReadIt)
{
    SessionManager &manager = make();
    const FocusMode work = test::mode(QStringLiteral("Work"));
    manager.start(work, 3600);
    ASSERT_EQ(m_store->stored().sessions.size(), 1);
    EXPECT_EQ(m_store->stored().sessions[0].modeID, work.id) << "the mode is recorded at the start";

    // One change in a run. The steps build on each other: wait is counted from the previous step,
    // while focused and lastSeen are totals since the start.
    struct Step {
        const char *name;
        double wait;
        std::function<void()> change;
        SessionStatus status;
        double focused;  // the stored focused time
        double lastSeen; // the stored last-seen instant, seconds after the start
    };
    // Waits of 100, 50, 200 and 30 s put the changes at 100, 150, 350 and 380 s. The 50 s before
    // the resume were paused, so from there on the focus trails the clock by 50: 300 at the link
    // switch and 330 at the skip.
    const Step steps[] = {
        {"pause", 100, [&] { manager.pause(PauseReason::user); }, SessionStatus::paused, 100, 100},
        {"resume", 50, [&] { manager.resume(); }, SessionStatus::running, 100, 150},
        {"link switch", 200,
         [&] { manager.switchLink(test::taskLink(QStringLiteral("t1"), QStringLiteral("Essay"))); },
         SessionStatus::running, 300, 350},
        {"skip", 30, [&] { manager.recordSkip(); }, SessionStatus::running, 330, 380},
    };
    for (const Step &step : steps) {
        m_clock.advance(step.wait);
        step.change();
        ASSERT_EQ(m_store->stored().sessions.size(), 1) << step.name;
        // Fetched anew in each round because the change has just replaced the stored archive.
        const Session &stored = m_store->stored().sessions[0];
        EXPECT_EQ(stored.status, step.status) << step.name;
        EXPECT_EQ(stored.focusedDuration, step.focused) << step.name;
        EXPECT_EQ(stored.lastSeenAt, t(step.lastSeen)) << step.name;
    }
    EXPECT_EQ(m_store->stored().skips.size(), 1) << "the skip is in the file";
    EXPECT_EQ(m_store->stored().sessions[0].links.size(), 1);
}

// Marks a link as synced while its session still runs, then makes further changes. The mark has to
// survive them, although each save writes the running session over its stored copy.
TEST_F(SessionManagerTest, SyncMarksSurviveTheFollowingSaves)
{
    SessionManager &manager = make();
    const SessionLink a = workOnEssay(manager);
    const QUuid sessionID = manager.currentSession()->id;
    // A second link to the same task under its own id, so that marking one can be told apart from
    // marking the other.
    SessionLink b = a;
    b.id = QUuid::createUuid();
    manager.switchLink(b);
    m_clock.advance(200);
    // The first link gives 300 s and the open one 400 s, from t(300) to t(700), although the clock
    // stands at t(500): the sum follows the instant asked for.
    EXPECT_EQ(manager.unsyncedFocusedDuration(QStringLiteral("t1"), t(700)), 700)
        << "open link counted to the instant";
    manager.markLinkSynced(sessionID, a.id, t(301));
    // With the first link synced, the open one alone counts: 300 to 500 is 200 s.
    EXPECT_EQ(manager.unsyncedFocusedDuration(QStringLiteral("t1"), t(500)), 200);
    manager.recordSkip();
    manager.end(false);
    EXPECT_EQ(m_store->stored().sessions[0].links[0].syncedAt, t(301));

    const int saves = m_store->saves;
    manager.markLinkSynced(QUuid::createUuid(), a.id, t(900));
    EXPECT_EQ(m_store->saves, saves) << "an unknown session changes nothing";
    // The session is found but the link is not. The session itself must stay unmarked, since its
    // time belongs to its links.
    manager.markLinkSynced(sessionID, QUuid::createUuid(), t(902));
    EXPECT_EQ(m_store->saves, saves + 1) << "a known session is saved even when nothing matched";
    EXPECT_EQ(m_store->stored().sessions[0].verdaleSyncedAt, std::nullopt);

    manager.start(test::mode(QStringLiteral("Plain")), 60);
    const QUuid plain = manager.currentSession()->id;
    manager.end(true);
    // A session without links is marked as a whole by passing its own id in place of a link's.
    manager.markLinkSynced(plain, plain, t(1000));
    EXPECT_EQ(m_store->stored().sessions[1].verdaleSyncedAt, t(1000));
}

// The router sizes a session from this sum, so the earlier sessions' time counts while another
// one runs, and the running one's own copy in the history is not counted twice.
TEST_F(SessionManagerTest, UnsyncedTimeOfEarlierSessionsCountsWhileASessionRuns)
{
    SessionManager &manager = make();
    workOnEssay(manager);
    manager.end(false);
    // Ending the session does not settle its time: the 300 s still wait to be synced.
    ASSERT_EQ(manager.unsyncedFocusedDuration(QStringLiteral("t1"), t(300)), 300);

    manager.start(test::mode(QStringLiteral("Work")), 3600);
    m_clock.advance(100);
    EXPECT_EQ(manager.unsyncedFocusedDuration(QStringLiteral("t1"), t(400)), 300) << "unlinked run";
    manager.switchLink(test::taskLink(QStringLiteral("t1"), QStringLiteral("Essay")));
    m_clock.advance(50);
    // The 300 s of the ended session plus 50 s since the running one was linked at t(400). The 100
    // s before that belong to no task.
    EXPECT_EQ(manager.unsyncedFocusedDuration(QStringLiteral("t1"), t(450)), 350) << "both sessions";
    manager.pause(PauseReason::user);
    m_clock.advance(20);
    EXPECT_EQ(manager.unsyncedFocusedDuration(QStringLiteral("t1"), t(470)), 350) << "paused";
    EXPECT_EQ(manager.unsyncedFocusedDuration(QStringLiteral("t2"), t(470)), 0);
}

// Follows refusals on a link and on a session without links: they take the time out of the
// unsynced sum, are stored, and come off again together.
TEST_F(SessionManagerTest, RefusalMarksAreKeptUntilCleared)
{
    SessionManager &manager = make();
    const SessionLink a = workOnEssay(manager);
    const QUuid sessionID = manager.currentSession()->id;
    // Closes the link at 300 s while the session keeps running, so the task's time is fixed for
    // the checks below.
    manager.switchLink(std::nullopt);
    const QString refused = QStringLiteral("Verdale replied with 400.");
    EXPECT_EQ(manager.unsyncedFocusedDuration(QStringLiteral("t1"), t(300)), 300);
    manager.markLinkRejected(sessionID, a.id, t(301), refused);
    EXPECT_EQ(manager.unsyncedFocusedDuration(QStringLiteral("t1"), t(301)), 0)
        << "a refused row waits for nothing until it is sent again";
    // The running session's own copy carries the mark, so its next save keeps it.
    manager.pause(PauseReason::user);
    EXPECT_EQ(m_store->stored().sessions[0].links[0].rejectedAt, t(301));
    EXPECT_EQ(m_store->stored().sessions[0].links[0].rejectionMessage, refused);
    manager.end(true);

    manager.start(test::mode(QStringLiteral("Plain")), 60);
    const QUuid plain = manager.currentSession()->id;
    manager.end(false);
    // Uses the session's own id as the link id, so the refusal is kept on the session itself.
    manager.markLinkRejected(plain, plain, t(400), refused);
    EXPECT_EQ(m_store->stored().sessions[1].verdaleRejectedAt, t(400));
    EXPECT_EQ(m_store->stored().sessions[1].verdaleRejectionMessage, refused);

    // Counts one link in the first session and one whole session in the second. Once cleared, the
    // link's 300 s wait to be synced again.
    EXPECT_EQ(manager.clearRejections(), 2);
    EXPECT_EQ(manager.unsyncedFocusedDuration(QStringLiteral("t1"), t(400)), 300);
    EXPECT_EQ(m_store->stored().sessions[0].links[0].rejectedAt, std::nullopt);
    EXPECT_EQ(m_store->stored().sessions[1].verdaleRejectedAt, std::nullopt);
    const int saves = m_store->saves;
    EXPECT_EQ(manager.clearRejections(), 0);
    EXPECT_EQ(m_store->saves, saves) << "nothing to clear, nothing saved";
}

// Clears a refusal during the session that holds it. Were the mark taken off the stored copy
// alone, the next save of the running session would bring it back.
TEST_F(SessionManagerTest, RefusalsClearedWhileASessionRunsStayCleared)
{
    SessionManager &manager = make();
    const SessionLink a = workOnEssay(manager);
    const QUuid sessionID = manager.currentSession()->id;
    // Closes the essay's link by opening another task's, so the refusal lands on an earlier link
    // of a session that is still running.
    manager.switchLink(test::taskLink(QStringLiteral("t2"), QStringLiteral("Notes")));
    manager.markLinkRejected(sessionID, a.id, t(301), QStringLiteral("Verdale replied with 400."));

    EXPECT_EQ(manager.clearRejections(), 1);
    EXPECT_FALSE(manager.currentSession()->links[0].rejectedAt) << "the running session's own copy too";
    // The next save writes the running session over its stored copy.
    manager.pause(PauseReason::user);
    EXPECT_EQ(m_store->stored().sessions[0].links[0].rejectedAt, std::nullopt);
    EXPECT_EQ(m_store->stored().sessions[0].links[0].rejectionMessage, std::nullopt);
}

// Zones far from UTC, near their midnight, where the UTC date is another day than theirs.
TEST_F(SessionManagerTest, CompletedTodayCountsInThePinnedZone)
{
    using enum SessionStatus;
    // One stored session: its UTC start, its status, and whether the zone's calendar puts it on
    // the current day.
    struct Started {
        const char *at;
        SessionStatus status;
        bool today;
    };
    struct Case {
        const char *zone;
        const char *now;
        QList<Started> sessions;
    };
    // Today's completed sessions are listed newest first.
    const Case cases[] = {
        // 00:30 on 17 August in Kiritimati (UTC+14).
        {"Pacific/Kiritimati",
         "2026-08-16T10:30:00Z",
         {{"2026-08-16T10:10:00Z", completed, true},    // 00:10
          {"2026-08-16T09:50:00Z", completed, false},   // 23:50 the day before, the same UTC date
          {"2026-08-16T10:20:00Z", cancelled, false}}}, // today, but cancelled
        // 23:30 on 16 August in Honolulu (UTC-10).
        {"Pacific/Honolulu",
         "2026-08-17T09:30:00Z",
         {{"2026-08-17T09:00:00Z", completed, true},    // 23:00
          {"2026-08-16T10:30:00Z", completed, true},    // 00:30, the UTC day before now's
          {"2026-08-16T09:59:00Z", completed, false}}}, // 23:59 the day before
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        const QTimeZone zone{QByteArray(c.zone)};
        ASSERT_TRUE(zone.isValid());
        // Set before the manager is made, as each case needs its own zone in place when the day is
        // worked out.
        m_preferences.setTimeZone(zone);
        SessionArchive archive;
        QList<QUuid> expected;
        for (const Started &started : c.sessions) {
            Session s = test::session(SessionType::work,
                                      QDateTime::fromString(QString::fromLatin1(started.at), Qt::ISODate),
                                      600, started.status);
            // The start decides the day, not the end. The Honolulu session begun at 23:59 ends at
            // 00:09 of the current day and is still expected to be left out.
            s.endedAt = s.lastSeenAt = s.startedAt.addSecs(600);
            archive.sessions.append(s);
            // The table already lists its matching sessions newest first, so appending keeps the
            // expected order.
            if (started.today)
                expected.append(s.id);
        }
        m_clock.setNow(QDateTime::fromString(QString::fromLatin1(c.now), Qt::ISODate));
        SessionManager &manager = make(archive);
        QList<QUuid> today;
        for (const Session &session : manager.sessionsCompletedToday())
            today.append(session.id);
        EXPECT_EQ(today, expected) << "today's, newest first";
    }
}

TEST_F(SessionManagerTest, CompletedTodayEndsAtTheZonesMidnightsOnADayOfTwentyThreeHours)
{
    // Berlin moves its clocks forward on 29 March 2026: the day runs 23:00Z to 22:00Z.
    m_preferences.setTimeZone(QTimeZone("Europe/Berlin"));
    // The day includes its first instant and excludes its last: 23:00:00Z is in, 22:00:00Z is out.
    // Adding 24 hours to the first midnight would wrongly take in the last case.
    const struct {
        const char *startedAt;
        bool today;
    } cases[] = {
        {"2026-03-28T22:59:59Z", false}, {"2026-03-28T23:00:00Z", true},  {"2026-03-29T12:00:00Z", true},
        {"2026-03-29T21:59:59Z", true},  {"2026-03-29T22:00:00Z", false},
    };
    SessionArchive archive;
    QList<QUuid> expected;
    for (const auto &c : cases) {
        Session s;
        s.id = QUuid::createUuid();
        s.status = SessionStatus::completed;
        s.startedAt = QDateTime::fromString(QString::fromLatin1(c.startedAt), Qt::ISODate);
        // The first session ends at 23:00:59Z, within the day, but started a second before it and
        // so does not count.
        s.endedAt = s.lastSeenAt = s.startedAt.addSecs(60);
        archive.sessions.append(s);
        // The cases run oldest first, so each match goes to the front. The archive is in the
        // opposite order to the other zone test's, so returning it as stored, or simply reversed,
        // cannot satisfy both.
        if (c.today)
            expected.prepend(s.id);
    }
    m_clock.setNow(QDateTime::fromString(QStringLiteral("2026-03-29T12:30:00Z"), Qt::ISODate));
    SessionManager &manager = make(archive);
    QList<QUuid> today;
    for (const Session &session : manager.sessionsCompletedToday())
        today.append(session.id);
    EXPECT_EQ(today, expected) << "the day's sessions, newest first";
}

TEST_F(SessionManagerTest, AFailedSaveKeepsTheChangeAsideSaysWhyAndIsTriedAgain)
{
    test::LogCapture log;
    SessionManager &manager = make();
    // Set after the manager has loaded, so this is a failing save and not a failed load, which is
    // handled differently.
    m_store->failing = true;
    int changes = 0;
    // Collects the error at each announced change. By the end it holds "disk full" and then an
    // empty value for the recovery.
    QList<std::optional<Error>> errors;
    manager.onStateChanged = [&] { ++changes; };
    QObject::connect(&manager, &SessionManager::lastSaveErrorChanged,
                     [&] { errors.append(manager.lastSaveError()); });
    manager.start(test::mode(QStringLiteral("Work")));
    // A failed save does not hold back the change: it takes effect in memory and is announced as
    // usual.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(manager.archive().sessions.size(), 1);
    EXPECT_TRUE(
        log.contains(QStringLiteral("stillwick.session critical: failed to save history: disk full")));
    EXPECT_EQ(errors, (QList<std::optional<Error>>{Error{QStringLiteral("disk full")}}));
    EXPECT_EQ(m_store->savesAside, 1) << "the run is kept aside at once";
    EXPECT_EQ(manager.unsavedRunFile(), QStringLiteral("aside"));

    // The next change tries again, and keeps the changed run aside.
    manager.pause(PauseReason::user);
    EXPECT_EQ(m_store->saves, 2);
    EXPECT_EQ(m_store->savesAside, 2);

    // So does the clock, while nothing changes: what is kept aside is still current.
    m_clock.advance(SessionManager::saveRetryInterval);
    EXPECT_EQ(m_store->saves, 3);
    EXPECT_EQ(m_store->savesAside, 2);
    EXPECT_EQ(errors.size(), 1) << "the same failure is not announced again";

    m_store->failing = false;
    m_clock.advance(SessionManager::saveRetryInterval);
    // The fourth attempt: one each for the start, the pause and the two clock retries. It
    // succeeds, which also lets go of the copy kept aside.
    EXPECT_EQ(m_store->saves, 4);
    EXPECT_EQ(m_store->stored(), manager.archive()) << "the retry writes everything again";
    EXPECT_EQ(errors.last(), std::nullopt);
    EXPECT_EQ(m_store->removed, QStringList{QStringLiteral("aside")}) << "what was kept aside is saved";
    EXPECT_FALSE(manager.unsavedRunFile());
    EXPECT_TRUE(log.contains(QStringLiteral("stillwick.session info: saved the history again")));
    // Ten more intervals pass without a save, so the retry stops after a success rather than
    // running at a steady pace.
    m_clock.advance(10 * SessionManager::saveRetryInterval);
    EXPECT_EQ(m_store->saves, 4) << "no retries once a save went through";
}

// Destroys the manager while a save is outstanding, once with the store working again and once
// with it still failing.
TEST_F(SessionManagerTest, QuittingAfterAFailedSaveTriesOnceMore)
{
    for (const bool stillFailing : {false, true}) {
        SCOPED_TRACE(stillFailing ? "still failing" : "saves again");
        make();
        m_store->failing = true;
        m_manager->start(test::mode(QStringLiteral("Work")));
        m_store->failing = stillFailing;
        const std::shared_ptr<RecordingStore> store = m_store;
        // The destructor makes the second attempt; the first was the failed save at the start. The
        // store is still held here, so its counts can be read afterwards.
        m_manager.reset();
        EXPECT_EQ(store->saves, 2);
        EXPECT_EQ(store->stored().sessions.size(), stillFailing ? 0 : 1);
        // Nothing changed since the run was kept aside: that copy stays for the next start.
        EXPECT_EQ(store->savesAside, 1);
        // The copy kept aside is removed once the history holds the run. While saving fails it is
        // the remaining record and has to stay.
        EXPECT_EQ(store->removed, stillFailing ? QStringList() : QStringList{QStringLiteral("aside")});
    }
}

// A quit brings a running session up to its instant, and the next start brings it back paused
// from there; a crash leaves the focus the last change saved. A paused session's focus stands
// still, so a quit has nothing to add.
TEST_F(SessionManagerTest, AQuitSavesARunningSessionsFocusUpToTheQuitAndACrashUpToTheLastChange)
{
    // The focused value serves two checks: what is stored after the stop and what the next manager
    // reports. savesAtQuit counts the saves made by saveAtQuit() alone.
    struct Case {
        const char *name;
        std::optional<double> pausedAt;
        bool quits;
        double focused; // stored, and after the next start
        int savesAtQuit;
    };
    const Case cases[] = {
        {"running, quit", std::nullopt, true, 1200, 1},
        {"running, crash", std::nullopt, false, 0, 0},
        {"paused, quit", 300, true, 300, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round left the clock well past t0, and the expectations below are counted
        // from it.
        m_clock.setNow(t0);
        SessionManager &manager = make();
        // The plan of 1500 s is longer than the 1200 s that pass, so the clock cannot complete the
        // session before it is stopped.
        manager.start(test::mode(QStringLiteral("Work")), 1500);
        if (c.pausedAt) {
            m_clock.advance(*c.pausedAt);
            manager.pause(PauseReason::user);
        }
        // Brings the total to 1200 s in each case: a pause at 300 is followed by another 900.
        m_clock.advance(1200 - c.pausedAt.value_or(0));
        const int saves = m_store->saves;
        if (c.quits) {
            EXPECT_TRUE(manager.saveAtQuit().ok());
        }
        EXPECT_EQ(m_store->saves - saves, c.savesAtQuit);
        // Destroying the manager without saveAtQuit() stands for the crash: with no failed save
        // outstanding it writes nothing, so the stored focus stays at 0.
        m_manager.reset();
        ASSERT_EQ(m_store->stored().sessions.size(), 1);
        const Session stored = m_store->stored().sessions.first();
        EXPECT_EQ(stored.focusedDuration, c.focused);
        // Started at 0, it stopped at its focused time.
        EXPECT_EQ(stored.lastSeenAt, t(c.focused));

        // An hour passes between the runs. None of it may show up in the recovered session's
        // focus.
        m_clock.advance(3600);
        // The archive is passed by value, so it is copied before make() replaces the store it
        // comes from.
        SessionManager &next = make(m_store->stored());
        ASSERT_TRUE(next.currentSession());
        const Session &back = *next.currentSession();
        EXPECT_EQ(back.status, SessionStatus::paused);
        EXPECT_EQ(back.liveFocusedDuration(m_clock.now()), c.focused);
        // One interval in each case: recovery adds a pause to a session that was running and keeps
        // the existing one of a session already paused.
        ASSERT_EQ(back.pauseIntervals.size(), 1);
        EXPECT_EQ(back.pauseIntervals.first().start, t(c.focused)) << "paused from the moment it stopped";
    }
}

// Uses the JSON store on real files to check that an unreadable history is left as it is and that
// each run goes to a file of its own.
TEST_F(SessionManagerTest, AHistoryThatCannotBeReadIsNeverReplacedAndTheRunIsKeptAside)
{
    // history.json is there but reads with an error (a link to a folder here).
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("history.json"));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("real"))));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("real")), path));
    auto store = std::make_shared<JSONSessionStore>(path, m_clock);

    test::LogCapture log;
    SessionManager manager(store, m_preferences, m_clock);
    ASSERT_TRUE(manager.loadError());
    EXPECT_TRUE(manager.loadError()->message.contains(QStringLiteral("could not be read")));
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines()[0].startsWith(
        QStringLiteral("stillwick.session critical: could not load the history (")));

    int changes = 0;
    manager.onStateChanged = [&] { ++changes; };
    manager.start(test::mode(QStringLiteral("Work")));
    manager.end(false);
    // One change for the start and one for the end, the same as with a readable history.
    EXPECT_EQ(changes, 2) << "the engine keeps working in memory";
    EXPECT_EQ(manager.archive().sessions.size(), 1);
    // The path is still the link made above, so nothing was written in its place.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    // Not saving over the history is intended here and must not be logged as a failed save.
    EXPECT_FALSE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("failed")));

    // The run's sessions are in a file of their own beside the history, the user's alone.
    ASSERT_TRUE(manager.unsavedRunFile());
    EXPECT_EQ(QFileInfo(*manager.unsavedRunFile()).absolutePath(), QFileInfo(path).absolutePath());
    EXPECT_TRUE(
        QFileInfo(*manager.unsavedRunFile()).fileName().startsWith(QStringLiteral("history.unsaved-")));
    EXPECT_EQ(test::modeOf(*manager.unsavedRunFile()), 0600);
    // Reads the kept file with a second store, which shows that it is a complete history in the
    // usual format.
    EXPECT_EQ(JSONSessionStore(*manager.unsavedRunFile(), m_clock).load(), manager.archive());
    EXPECT_TRUE(log.contains(QStringLiteral("stillwick.session warning: this run's sessions are kept in ") +
                             *manager.unsavedRunFile()));
    EXPECT_EQ(manager.loadError(), store->protectedFileError()) << "the reason stays for the diagnostics";

    // A later run (here within the same second) that still cannot read the history keeps its
    // own file; neither replaces the other.
    SessionManager next(std::make_shared<JSONSessionStore>(path, m_clock), m_preferences, m_clock);
    next.start(test::mode(QStringLiteral("Study")));
    ASSERT_TRUE(next.unsavedRunFile());
    EXPECT_NE(next.unsavedRunFile(), manager.unsavedRunFile());
    EXPECT_EQ(JSONSessionStore(*manager.unsavedRunFile(), m_clock).load(), manager.archive());
}

TEST_F(SessionManagerTest, AFailedLoadNeverSavesOverTheStoreAndKeepsEveryChangeAside)
{
    // Declared before the manager because the wrapper below holds a plain reference to it.
    RecordingStore store;
    // Fails the load and passes the other calls on, so that a save made by mistake would show up
    // in the inner store's count.
    class Unreadable final : public SessionStore {
    public:
        explicit Unreadable(RecordingStore &inner) : m_inner(inner) {}
        Result<SessionArchive> load() override { return Error{QStringLiteral("disk on fire")}; }
        Result<void> save(const SessionArchive &archive) override { return m_inner.save(archive); }
        Result<QString> saveAside(const SessionArchive &archive) override
        {
            return m_inner.saveAside(archive);
        }

    private:
        RecordingStore &m_inner;
    };
    SessionManager manager(std::make_shared<Unreadable>(store), m_preferences, m_clock);
    EXPECT_EQ(manager.loadError(), Error{QStringLiteral("disk on fire")});
    manager.start(test::mode(QStringLiteral("Work")));
    manager.pause(PauseReason::user);
    EXPECT_EQ(store.saves, 0);
    // One copy for the start and one for the pause, while the history itself is not written at
    // all.
    EXPECT_EQ(store.savesAside, 2);
    EXPECT_EQ(manager.unsavedRunFile(), QStringLiteral("aside"));
}

// With the history unreadable the run is only kept aside: when that fails too, nothing holds
// the run, and the views say so until a copy is kept again (at the next change or retry).
TEST_F(SessionManagerTest, AFailedLoadWhoseRunCannotBeKeptAsideSaysSoUntilItIs)
{
    class Unreadable final : public SessionStore {
    public:
        Result<SessionArchive> load() override { return Error{QStringLiteral("disk on fire")}; }
        // Succeeds without being counted, so the error this test expects can come from saveAside()
        // alone.
        Result<void> save(const SessionArchive &) override { return {}; }
        Result<QString> saveAside(const SessionArchive &) override
        {
            // Counts failed attempts too, which lets the test see a retry whatever its outcome.
            ++asides;
            if (asideFails)
                return Error{QStringLiteral("no room aside")};
            return QStringLiteral("aside");
        }
        bool asideFails = true;
        int asides = 0;
    };
    auto store = std::make_shared<Unreadable>();
    test::LogCapture log;
    SessionManager manager(store, m_preferences, m_clock);
    int notices = 0;
    QObject::connect(&manager, &SessionManager::lastSaveErrorChanged, [&] { ++notices; });

    manager.start(test::mode(QStringLiteral("Work")));
    EXPECT_EQ(manager.lastSaveError(), Error{QStringLiteral("no room aside")});
    // Announced once when the copy fails and once more when it succeeds, which makes the two at
    // the end.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(manager.unsavedRunFile(), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "stillwick.session critical: failed to keep this run's sessions aside: no room aside")));

    store->asideFails = false;
    const int asides = store->asides;
    m_clock.advance(SessionManager::saveRetryInterval);
    // In the failed-save test the clock's retry left the current copy alone. Here no copy exists
    // yet, so the retry has to make one.
    EXPECT_EQ(store->asides, asides + 1) << "tried again without a change";
    EXPECT_EQ(manager.lastSaveError(), std::nullopt);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(manager.unsavedRunFile(), QStringLiteral("aside"));
}

// The hub's planner-driven starts and the app's own links, as the popover, the timer screen,
// the link strip and the app's delegate use them: the routed start, a break ended first, a
// link only moved, nothing for the task already running; links held, refused or started.
#include "HubFixture.h"
#include "LogCapture.h"
#include "PlannerSignIn.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleDeepLink.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "shell/FocusLinks.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace stillwick;
using test::testMode;

namespace {

// The day is fixed to match the clock that build() sets: index 2 is Monday, with Saturday as 0 and
// Tuesday as 3 in the task list test. A test that needs another day changes dayIndex afterwards.
VerdaleTask plannerTask(const QString &id, const QString &title, std::optional<QString> master = std::nullopt)
{
    VerdaleTask task;
    task.id = id;
    task.title = title;
    task.masterID = std::move(master);
    task.dayIndex = 2; // Monday
    task.dayID = QStringLiteral("mon");
    return task;
}

// Arguments left out stay empty in the link, and the tests lean on that: no uid means the link
// names no account, no minutes leaves the length to the mode, and no title leads to the fallback
// title.
VerdaleDeepLink focusLink(const QString &taskID, std::optional<int> minutes = std::nullopt,
                          std::optional<QString> uid = std::nullopt,
                          std::optional<QString> title = std::nullopt)
{
    VerdaleDeepLink::Focus focus;
    focus.taskID = taskID;
    focus.minutes = minutes;
    focus.uid = std::move(uid);
    focus.title = std::move(title);
    return VerdaleDeepLink::focus(focus);
}

class PlannerStartsTest : public ::testing::Test {
protected:
    // Each test calls this first, since the hub exists only after m.build(). The signed-in state
    // and stored email are laid down before that call so the hub finds them as it is built. The
    // closing assertion confirms that the sign-in state took.
    void build(bool signedIn)
    {
        // 2 March 2026 is a Monday, which makes the tasks from plannerTask() today's tasks.
        m.fakes.clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
        if (signedIn) {
            test::leaveSignIn(m.fakes);
            m.fakes.defaults->set(QString::fromLatin1(VerdaleAuth::emailKey),
                                  QStringLiteral("ada@example.com"));
        }
        m.build();
        // Pinning the zone to UTC keeps the host's own zone from moving 09:00 into another day or
        // hour.
        hub().preferences().setTimeZone(QTimeZone::utc());
        // Work is the only focus mode here, so a start that names no mode is expected to land on
        // it with 25 minutes.
        hub().modes().setModes({work, rest});
        hub().onShowMainWindow = [this] { ++windowRequests; };
        ASSERT_EQ(hub().verdaleAuth().isSignedIn(), signedIn);
    }
    AppModel &hub() { return m.hub(); }
    const std::optional<Session> &current() { return hub().sessions().currentSession(); }

    test::Hub m;
    FocusMode work = testMode(QStringLiteral("Work"), ModeKind::focus, 25);
    FocusMode rest = testMode(QStringLiteral("Break"), ModeKind::rest, 5);
    int windowRequests = 0;
};

TEST_F(PlannerStartsTest, AnOpenLinkOnlyBringsTheMainWindowForward)
{
    build(false);
    hub().handle(VerdaleDeepLink::open());
    EXPECT_EQ(windowRequests, 1);
    EXPECT_FALSE(current());
    EXPECT_FALSE(hub().focusLinks().pending());
}

// There is one place for a held link, so t2 pushes out t1 even though t1 is the one in the task
// list. Replaying while still signed out must leave the held link where it is.
TEST_F(PlannerStartsTest, FocusLinksWhileSignedOutAreHeldTheNewestWins)
{
    build(false);
    test::LogCapture log("stillwick.app");
    hub().setVerdaleTasks({plannerTask(QStringLiteral("t1"), QStringLiteral("Report"))});
    hub().handle(focusLink(QStringLiteral("t1")));
    hub().handle(focusLink(QStringLiteral("t2")));
    EXPECT_EQ(windowRequests, 2) << "the window comes forward for every link";
    ASSERT_TRUE(hub().focusLinks().pending());
    EXPECT_EQ(hub().focusLinks().pending()->taskID, QStringLiteral("t2"));
    EXPECT_FALSE(current()) << "nothing starts";
    EXPECT_EQ(log.messages(), QStringList(2, QStringLiteral("deep link held until sign-in")));
    hub().focusLinks().replayPending();
    EXPECT_TRUE(hub().focusLinks().pending()) << "replayed only once signed in";
}

TEST_F(PlannerStartsTest, ALinkForAnotherAccountIsRefusedWithANotice)
{
    build(true);
    test::LogCapture log("stillwick.app");
    // The signed-in account is uid-ada, as the next test's accepted link shows. The notice carries
    // the email of the account signed in here, not the one the link names.
    hub().handle(focusLink(QStringLiteral("t1"), std::nullopt, QStringLiteral("uid-bob")));
    EXPECT_EQ(hub().focusLinks().accountMismatch(), QStringLiteral("ada@example.com"));
    EXPECT_FALSE(current());
    EXPECT_FALSE(hub().focusLinks().pending()) << "not held either";
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral(
                               "stillwick.app critical: deep link is for a different Verdale account")});

    // The next accepted link clears the notice; a link naming no account is accepted.
    hub().handle(focusLink(QStringLiteral("t1")));
    EXPECT_FALSE(hub().focusLinks().accountMismatch());
    EXPECT_TRUE(current());
}

TEST_F(PlannerStartsTest, AnAcceptedLinkStartsItsTaskForItsMinutesOrOnItsTitle)
{
    build(true);
    hub().setVerdaleTasks({plannerTask(QStringLiteral("t1"), QStringLiteral("Report"))});
    // 90 minutes becomes 5400 seconds, against the 1500 that Work would give.
    hub().handle(focusLink(QStringLiteral("t1"), 90, QStringLiteral("uid-ada")));
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->plannedDuration, 90 * 60) << "the link's length wins over the rules";
    EXPECT_EQ(current()->currentLink()->title, QStringLiteral("Report"));
    // The session has to end first: a link naming no account, like the next one, would otherwise
    // ask before replacing it.
    hub().sessions().end(true);

    test::LogCapture log("stillwick.app");
    // This id is not in the list and the link has no title, so the session gets the generic title
    // but still keeps the link's task id.
    hub().handle(focusLink(QStringLiteral("elsewhere")));
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->currentLink()->title, QStringLiteral("Verdale task"));
    EXPECT_EQ(current()->currentLink()->taskID, QStringLiteral("elsewhere"));
    EXPECT_EQ(current()->modeName, QStringLiteral("Work"));
    EXPECT_TRUE(log.messages().contains(
        QStringLiteral("deep-linked task is not in this week's list; starting on its title")));
}

TEST_F(PlannerStartsTest, StartingATaskEndsABreakMovesALinkOrDoesNothing)
{
    build(false);
    const VerdaleTask report = plannerTask(QStringLiteral("t1"), QStringLiteral("Report"));
    const VerdaleTask slides = plannerTask(QStringLiteral("t2"), QStringLiteral("Slides"));
    hub().setVerdaleTasks({report, slides});

    hub().startSession(rest);
    hub().startOnVerdale(report);
    EXPECT_EQ(hub().sessions().archive().sessions.first().status, SessionStatus::cancelled)
        << "the break ended";
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->modeName, QStringLiteral("Work"));
    const QUuid session = current()->id;

    // The break mode and the 10 minutes are both ignored, because the running session is already
    // linked to t1. The link count staying at 1 shows that no second entry was added.
    hub().startOnVerdale(report, rest, 10);
    EXPECT_EQ(current()->id, session) << "the same task already runs: nothing happens";
    EXPECT_EQ(current()->links.size(), 1);

    // The session keeps its 1500 planned seconds; the 600 asked for here would count only for a
    // new session.
    hub().startOnVerdale(slides, std::nullopt, 10);
    EXPECT_EQ(current()->id, session) << "another task moves the link only";
    EXPECT_EQ(current()->plannedDuration, 25 * 60) << "the length given does not apply to a moved link";
    EXPECT_EQ(current()->currentLink()->title, QStringLiteral("Slides"));

    hub().sessions().pause(PauseReason::user);
    hub().startOnVerdale(slides);
    EXPECT_EQ(current()->id, session) << "a paused session counts as running";
}

// A link naming no account asks before it replaces the running session; once that session has
// ended the question is about nothing and goes, and the link starts nothing. A pause keeps it.
TEST_F(PlannerStartsTest, ALinksQuestionGoesWithTheSessionItAsksAbout)
{
    build(true);
    struct Case {
        const char *what;
        std::function<void()> change;
        bool asks; // the question still stands after the change
    };
    // Advancing 25 minutes uses up the whole Work session, so it completes by itself. The lambdas
    // run inside the loop, each against the session that pass has just started.
    const Case cases[] = {
        {"paused", [&] { hub().sessions().pause(PauseReason::user); }, true},
        {"completed", [&] { m.fakes.clock.advance(25 * 60); }, false},
        {"ended", [&] { hub().sessions().end(true); }, false},
        {"replaced by a start", [&] { hub().startSession(rest); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hub().startSession(work);
        hub().handle(focusLink(QStringLiteral("t1")));
        ASSERT_TRUE(hub().focusLinks().awaitingConfirmation());
        // The capture begins after the question is raised, so the exact match below sees only what
        // the change itself logs.
        test::LogCapture log("stillwick.app");
        c.change();
        EXPECT_EQ(hub().focusLinks().awaitingConfirmation().has_value(), c.asks);
        if (!c.asks) {
            EXPECT_EQ(log.messages(), QStringList{QStringLiteral(
                                          "the focus link's question went with the session it asked about")});
        }
        // Lets queued work run first, so a start that was merely posted would be caught by the
        // next check.
        QCoreApplication::processEvents();
        // A session may still be running here, either the paused Work or the new break, but it
        // must carry no link.
        EXPECT_FALSE(current() && current()->currentLink()) << "the link started nothing";
        // The paused case still has its question open, and it must not reach the next pass.
        hub().focusLinks().decline();
        // Pausing and replacing both leave a session running, and the next pass needs to start
        // from none.
        if (current())
            hub().sessions().end(true);
    }
}

// The task itself says 600 seconds and the week's figures say 900, so 900 is taken. The 120
// seconds just worked are added on top, giving 1020; adding both planner figures would give 1620.
TEST_F(PlannerStartsTest, ATasksSpentTimeIsThePlannersLargerFigurePlusWhatIsOnItsWay)
{
    build(false);
    VerdaleTask report = plannerTask(QStringLiteral("t1"), QStringLiteral("Report"));
    report.spentSeconds = 600;
    VerdaleWeekFocus week;
    week.secondsByTask.insert(QStringLiteral("t1"), 900);
    hub().setVerdaleWeekFocus(week);
    hub().startOnVerdale(report);
    m.fakes.clock.advance(120);
    hub().sessions().end(true);
    EXPECT_DOUBLE_EQ(hub().routingTarget(report).spentSeconds, 1020);
}

// With today at index 2, t1 is the only undone task for Monday. The done one is left out although
// it is today's, Saturday at index 0 counts as earlier, and Tuesday at index 3 belongs to neither
// list.
TEST_F(PlannerStartsTest, TheTaskListsAreTodaysAndTheEarlierDaysUndone)
{
    build(false);
    VerdaleTask done = plannerTask(QStringLiteral("done"), QStringLiteral("Done"));
    done.done = true;
    VerdaleTask saturday = plannerTask(QStringLiteral("sat"), QStringLiteral("Saturday"));
    saturday.dayIndex = 0;
    VerdaleTask tuesday = plannerTask(QStringLiteral("tue"), QStringLiteral("Tuesday"));
    tuesday.dayIndex = 3;
    hub().setVerdaleTasks(
        {plannerTask(QStringLiteral("t1"), QStringLiteral("Report")), done, saturday, tuesday});
    ASSERT_EQ(hub().verdaleTasksForToday().size(), 1);
    EXPECT_EQ(hub().verdaleTasksForToday().first().id, QStringLiteral("t1"));
    ASSERT_EQ(hub().verdaleTasksEarlierThisWeek().size(), 1);
    EXPECT_EQ(hub().verdaleTasksEarlierThisWeek().first().id, QStringLiteral("sat"));
}

} // namespace

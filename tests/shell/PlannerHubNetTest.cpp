// The hub's planner half against the fake planner over real HTTP, on a moved clock: the
// refresh and its throttles, signing in and out while the app runs, and links.
#include "../planner/FakePlannerProcess.h"
#include "AwaitTask.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "planner/KeychainStore.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleClient.h"
#include "planner/VerdalePresence.h"
#include "planner/VerdaleSync.h"
#include "planner/VerdaleWeek.h"
#include "platform/fake/FakePlatform.h"
#include "sessions/CycleSettings.h"
#include "sessions/JSONSessionStore.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "shell/FocusLinks.h"
#include "testing/Fixtures.h"
#include "testing/TaskOutcome.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// 9:00 UTC on Monday 2 March 2026: planner day "mon" (index 2).
const QDateTime startInstant = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

class PlannerHubNetTest : public ::testing::Test {
protected:
    PlannerHubNetTest()
        : m_previousDataHome(qgetenv("XDG_DATA_HOME")), fakes(m_home.path() + QStringLiteral("/config"))
    {
        qputenv("XDG_DATA_HOME", (m_home.path() + QStringLiteral("/data")).toLocal8Bit());
        fakes.clock.setNow(startInstant);
    }

    ~PlannerHubNetTest() override
    {
        hub.reset();
        // A write still held by the planner wakes its waiters from the event loop as the hub
        // goes; let them end.
        QCoreApplication::processEvents();
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    }

    void SetUp() override
    {
        ASSERT_TRUE(fake.isRunning());
        Defaults &defaults = *fakes.defaults;
        defaults.set(QStringLiteral("verdaleAPIBaseURL"), fake.apiBase());
        defaults.set(QStringLiteral("verdaleFirebaseAPIKey"),
                     QString::fromLatin1(FakePlannerProcess::apiKey));
        defaults.set(QStringLiteral("verdaleIdentitySignInURL"), fake.origin());
        defaults.set(QStringLiteral("verdaleIdentityTokenURL"), fake.origin());
        defaults.set(QStringLiteral("verdaleDesktopAuthURL"),
                     QString(fake.origin() + QStringLiteral("/desktop-auth")));
        const QString week = VerdaleWeek::weekID(startInstant, QTimeZone::utc());
        weekPath = QStringLiteral("/api/planner/") + week;
        focusPath = QStringLiteral("/api/planner/focus/week/") + week;
        QByteArray seed = R"({"planner": {"WEEK": {
            "masterTasks": [{"id": "m1", "categoryId": "work", "estimateMin": 50}],
            "days": [{"id": "sat", "tasks": [{"id": "t0", "text": "Saturday's", "order": 1}]},
                     {"id": "mon", "tasks": [{"id": "t1", "text": "Essay", "order": 1, "masterId": "m1"},
                                             {"id": "t2", "text": "Done one", "order": 2, "done": true}]}]}},
            "habits": [{"id": "h1", "name": "Read"}],
            "categories": [{"id": "c1", "label": "Thesis", "color": "#123456"}]})";
        seed.replace("WEEK", week.toLatin1());
        fake.seed(QJsonDocument::fromJson(seed).object());
    }

    void build()
    {
        hub = std::make_unique<AppModel>(fakes.seams());
        hub->preferences().setTimeZone(QTimeZone::utc());
        ASSERT_TRUE(waitUntil([&] { return hub->isStartupFinished(); }));
    }

    void signIn(const char *email = FakePlannerProcess::email,
                const char *password = FakePlannerProcess::password)
    {
        await(hub->verdaleAuth().signIn(QString::fromLatin1(email), QString::fromLatin1(password)));
        ASSERT_TRUE(hub->verdaleAuth().isSignedIn());
    }

    int count(const QString &method, const QString &path)
    {
        int n = 0;
        for (const QJsonObject &request : fake.requests()) {
            if (request.value(QLatin1String("method")).toString() == method &&
                request.value(QLatin1String("path")).toString() == path)
                ++n;
        }
        return n;
    }

    // This computer's live record on the planner; empty when there is none.
    QJsonObject liveRecord()
    {
        const QString device = VerdalePresence::deviceID(*fakes.defaults);
        for (const QJsonValue &record : fake.state().value(QLatin1String("live")).toArray()) {
            if (record.toObject().value(QLatin1String("deviceId")).toString() == device)
                return record.toObject();
        }
        return {};
    }

    // The hub goes as the app's end destroys it, without its quit (a crash, or an older version).
    void dropHub()
    {
        hub.reset();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QStringList taskIDs(const QList<VerdaleTask> &tasks)
    {
        QStringList ids;
        for (const VerdaleTask &task : tasks)
            ids.append(task.id);
        return ids;
    }

private:
    QTemporaryDir m_home;
    QByteArray m_previousDataHome;

protected:
    FakePlannerProcess fake{FakePlannerProcess::twoAccounts()};
    FakePlatform fakes;
    std::unique_ptr<AppModel> hub;
    QString weekPath;
    QString focusPath;
};

const QString habitsPath = QStringLiteral("/api/habits");
const QString categoriesPath = QStringLiteral("/api/planner/categories/list");
const QString livePath = QStringLiteral("/api/planner/focus/live");
const QString devicesPath = QStringLiteral("/api/planner/focus/devices");

} // namespace

TEST_F(PlannerHubNetTest, RefreshFillsTheListsWithinItsThrottles)
{
    build();
    await(hub->refreshVerdale(false));
    EXPECT_TRUE(hub->verdaleTasks().isEmpty()) << "signed out: nothing fetched";
    signIn();
    fake.clearRequests();

    await(hub->refreshVerdale(false));
    EXPECT_EQ(taskIDs(hub->verdaleTasks()),
              (QStringList{QStringLiteral("t0"), QStringLiteral("t1"), QStringLiteral("t2")}));
    EXPECT_EQ(taskIDs(hub->verdaleTasksForToday()), QStringList{QStringLiteral("t1")})
        << "done tasks are left out";
    EXPECT_EQ(taskIDs(hub->verdaleTasksEarlierThisWeek()), QStringList{QStringLiteral("t0")});
    ASSERT_EQ(hub->verdaleHabits().size(), 1);
    ASSERT_EQ(hub->verdaleCategories().size(), 1);
    EXPECT_EQ(hub->verdaleRefreshedAt(), startInstant);
    EXPECT_FALSE(hub->isLoadingVerdale());
    const QList<VerdaleCategory> catalogue = hub->verdaleCategoryCatalogue();
    EXPECT_EQ(catalogue.size(), VerdaleCategory::defaults().size() + 1) << "built-in, then the planner's own";
    EXPECT_EQ(count(QStringLiteral("GET"), focusPath), 1);

    // 19.9 s later nothing; at 20 s the lists again, the categories not before 600 s.
    fakes.clock.advance(19.9);
    await(hub->refreshVerdale(false));
    EXPECT_EQ(count(QStringLiteral("GET"), weekPath), 1);
    fakes.clock.advance(0.1);
    await(hub->refreshVerdale(false));
    EXPECT_EQ(count(QStringLiteral("GET"), weekPath), 2);
    EXPECT_EQ(count(QStringLiteral("GET"), categoriesPath), 1);
    await(hub->refreshVerdale(true));
    EXPECT_EQ(count(QStringLiteral("GET"), weekPath), 3) << "forced";
    fakes.clock.advance(600);
    await(hub->refreshVerdale(false));
    EXPECT_EQ(count(QStringLiteral("GET"), categoriesPath), 2);

    // A clock set back refreshes nothing until 20 s past the stored instant.
    const QDateTime refreshed = *hub->verdaleRefreshedAt();
    fakes.clock.setNow(refreshed.addSecs(-3600));
    await(hub->refreshVerdale(false));
    EXPECT_EQ(count(QStringLiteral("GET"), weekPath), 4);

    // A refresh while one loads is dropped, forced or not.
    fake.clearRequests();
    fakes.clock.setNow(refreshed.addSecs(60));
    QCoro::Task<void> first = hub->refreshVerdale(false);
    EXPECT_TRUE(hub->isLoadingVerdale());
    await(hub->refreshVerdale(true));
    await(std::move(first));
    EXPECT_EQ(count(QStringLiteral("GET"), weekPath), 1);
}

TEST_F(PlannerHubNetTest, AFailedHabitFetchShowsItsMessageAndKeepsTheNewTasks)
{
    build();
    signIn();
    VerdaleRouting routing = hub->preferences().verdaleRouting();
    routing.setModeForTask(hub->modes().modes().first().id, QStringLiteral("gone"));
    hub->preferences().setVerdaleRouting(routing);

    fake.fail(habitsPath, QStringLiteral("503"));
    await(hub->refreshVerdale(true));
    EXPECT_EQ(hub->verdaleLoadError(), QStringLiteral("Verdale replied with 503."));
    EXPECT_EQ(hub->verdaleTasks().size(), 3);
    EXPECT_TRUE(hub->verdaleHabits().isEmpty());
    EXPECT_EQ(hub->verdaleRefreshedAt(), std::nullopt);
    EXPECT_TRUE(hub->preferences().verdaleRouting().taskModeIDs.contains(QStringLiteral("gone")))
        << "pins are not pruned after a failure";
    EXPECT_FALSE(hub->isLoadingVerdale());

    await(hub->refreshVerdale(false));
    EXPECT_EQ(hub->verdaleLoadError(), std::nullopt);
    EXPECT_FALSE(hub->preferences().verdaleRouting().taskModeIDs.contains(QStringLiteral("gone")))
        << "a pin whose master task is not in the week goes";
}

// The hub may go while a refresh waits for the planner (at quit): the reply that its destruction
// aborts wakes the refresh at once, which then stops instead of reaching the members already gone.
TEST_F(PlannerHubNetTest, TheHubCanGoWhileARefreshWaitsForThePlanner)
{
    build();
    signIn();
    fake.clearRequests();
    fake.fail(categoriesPath, QStringLiteral("slow"), 1, QJsonObject{{QStringLiteral("delayMs"), 30000}});
    hub->refreshVerdale(true);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("GET"), categoriesPath) == 1; }));
    hub.reset();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(count(QStringLiteral("GET"), focusPath), 0) << "the refresh stopped with its hub";
}

// The same at the start: a quit while the start's first planner request (the token for the
// device's registration) waits. The start's later steps stop with the hub.
TEST_F(PlannerHubNetTest, TheHubCanGoWhileItsStartWaitsForThePlanner)
{
    build();
    signIn();
    hub.reset(); // the token stays in the keyring for the next run
    fake.clearRequests();
    fake.fail(QStringLiteral("/v1/token"), QStringLiteral("slow"), 1,
              QJsonObject{{QStringLiteral("delayMs"), 30000}});
    hub = std::make_unique<AppModel>(fakes.seams());
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("POST"), QStringLiteral("/v1/token")) == 1; }));
    ASSERT_FALSE(hub->isStartupFinished());
    dropHub();
    EXPECT_EQ(fake.requests().size(), 1) << "nothing after the token";
}

// Signing in while the app runs registers this device (again after a failure), and with the
// app active starts the poll and the 60-second refresh, also after a sign-out ended the loop.
TEST_F(PlannerHubNetTest, ASignInWhileTheAppRunsRegistersAndStartsPolling)
{
    build();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(hub->verdalePresence()->isPolling());
    fake.fail(devicesPath, QStringLiteral("500"));
    signIn();
    EXPECT_TRUE(hub->verdalePresence()->isPolling());
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("POST"), devicesPath) == 1; }));
    EXPECT_FALSE(hub->verdalePresence()->isRegistered());
    // The failed registration ends (its clean-up included) before the retry waits its 15 s.
    ASSERT_TRUE(waitUntil([&] { return fakes.clock.secondsUntilNext() == 15; }))
        << fakes.clock.secondsUntilNext();
    fakes.clock.advance(15);
    ASSERT_TRUE(waitUntil([&] { return hub->verdalePresence()->isRegistered(); }));

    fake.clearRequests();
    fakes.clock.advance(60);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("GET"), weekPath) == 1; }))
        << "the ticker refreshes";

    // Signed out, the loop ends at its next pass; signing in again, still active, starts a new one.
    await(hub->signOutOfVerdale());
    EXPECT_FALSE(hub->verdalePresence()->isPolling());
    fakes.clock.advance(60);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    signIn();
    EXPECT_TRUE(hub->verdalePresence()->isPolling());
    fake.clearRequests();
    fakes.clock.advance(60);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("GET"), weekPath) == 1; }))
        << "the new account's ticker refreshes";
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
}

// Sign-out deletes this device's live record with the account's token before the tokens go;
// a planner that does not answer in time does not keep the account signed in.
TEST_F(PlannerHubNetTest, SignOutDeletesTheLiveRecordFirstAndDoesNotWaitForever)
{
    build();
    signIn();
    hub->startSession(test::mode(QStringLiteral("Work")), 1500);
    ASSERT_TRUE(waitUntil([&] { return hub->verdalePresence()->lastPublishedAt().has_value(); }));
    await(hub->refreshVerdale(true));
    fake.clearRequests();

    await(hub->signOutOfVerdale());
    EXPECT_FALSE(hub->verdaleAuth().isSignedIn());
    EXPECT_TRUE(hub->verdaleTasks().isEmpty());
    int deletes = 0;
    for (const QJsonObject &request : fake.requests()) {
        if (request.value(QLatin1String("method")).toString() == QLatin1String("DELETE")) {
            ++deletes;
            EXPECT_TRUE(request.value(QLatin1String("headers"))
                            .toObject()
                            .value(QLatin1String("authorization"))
                            .toString()
                            .startsWith(QLatin1String("Bearer ")));
        }
    }
    EXPECT_EQ(deletes, 1);
    EXPECT_TRUE(fake.state().value(QLatin1String("live")).toArray().isEmpty());

    signIn();
    hub->sessions().pause(PauseReason::user); // publishes the record again
    ASSERT_TRUE(waitUntil([&] { return hub->verdalePresence()->lastPublishedAt().has_value(); }));
    fake.fail(livePath + QStringLiteral("/*"), QStringLiteral("slow"), 1,
              QJsonObject{{QStringLiteral("delayMs"), 30000}});
    QCoro::Task<void> signingOut = hub->signOutOfVerdale();
    // The fake holds the delete back for 30 real seconds; the moved clock ends the wait first.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(hub->verdaleAuth().isSignedIn()) << "still waiting for the delete";
    fakes.clock.advance(AppModel::signOutClearLimit);
    await(std::move(signingOut));
    EXPECT_FALSE(hub->verdaleAuth().isSignedIn());
}

// A session started on a task is on that task from its first live record: the planner never
// shows the mode's name as what this computer works on.
TEST_F(PlannerHubNetTest, TheFirstLiveRecordOfAStartOnATaskNamesTheTask)
{
    build();
    signIn();
    await(hub->refreshVerdale(true));
    ASSERT_EQ(taskIDs(hub->verdaleTasksForToday()), QStringList{QStringLiteral("t1")});
    fake.clearRequests();

    hub->startOnVerdale(hub->verdaleTasksForToday().constFirst(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return hub->verdalePresence()->lastPublishedAt().has_value(); }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QList<QJsonObject> records;
    for (const QJsonObject &request : fake.requestsTo(livePath)) {
        if (request.value(QLatin1String("method")).toString() == QLatin1String("PUT"))
            records.append(
                QJsonDocument::fromJson(request.value(QLatin1String("body")).toString().toUtf8()).object());
    }
    ASSERT_FALSE(records.isEmpty());
    for (const QJsonObject &record : records) {
        EXPECT_EQ(record.value(QLatin1String("taskTitle")).toString(), QStringLiteral("Essay"));
        EXPECT_EQ(record.value(QLatin1String("taskId")).toString(), QStringLiteral("t1"));
    }
    EXPECT_EQ(records.size(), 1) << "one start, one record";
}

// A held link is compared with the account at replay; a link naming no account asks before it
// replaces a running session, and starts only once the user agrees.
TEST_F(PlannerHubNetTest, LinksAreComparedAtReplayAndAskBeforeReplacingASession)
{
    build();
    VerdaleDeepLink::Focus foreign;
    foreign.taskID = QStringLiteral("t1");
    foreign.uid = QStringLiteral("uid-2");
    hub->handle(VerdaleDeepLink::focus(foreign));
    EXPECT_EQ(hub->focusLinks().pending(), foreign) << "held until sign-in";
    signIn();
    hub->focusLinks().replayPending();
    EXPECT_EQ(hub->focusLinks().accountMismatch(), QString::fromLatin1(FakePlannerProcess::email));
    EXPECT_FALSE(hub->sessions().currentSession()) << "a link for another account starts nothing";

    hub->startSession(test::mode(QStringLiteral("Work")), 1500);
    const QUuid running = hub->sessions().currentSession()->id;
    VerdaleDeepLink::Focus anonymous;
    anonymous.taskID = QStringLiteral("t1");
    anonymous.minutes = 240;
    hub->handle(VerdaleDeepLink::focus(anonymous));
    EXPECT_EQ(hub->focusLinks().awaitingConfirmation(), anonymous);
    EXPECT_EQ(hub->sessions().currentSession()->id, running) << "nothing replaced unasked";
    // What the question words: a focus session only takes the link.
    EXPECT_EQ(hub->focusLinks().action(anonymous).kind, VerdaleRouter::Action::Kind::switchLink);
    hub->focusLinks().decline();
    EXPECT_EQ(hub->focusLinks().awaitingConfirmation(), std::nullopt);
    EXPECT_EQ(hub->sessions().currentSession()->id, running);

    hub->handle(VerdaleDeepLink::focus(anonymous));
    hub->focusLinks().confirm();
    // A focus session on no task: the link moves to the task, the session and its clock stay.
    ASSERT_TRUE(waitUntil([&] {
        const auto link = hub->sessions().currentSession()->currentLink();
        return link && link->taskID == QStringLiteral("t1");
    }));
    EXPECT_EQ(hub->sessions().currentSession()->id, running);
    EXPECT_EQ(hub->focusLinks().action(anonymous).kind, VerdaleRouter::Action::Kind::alreadyRunning);
    hub->startSession(test::mode(QStringLiteral("Pause"), ModeKind::rest, 5), 300);
    EXPECT_EQ(hub->focusLinks().action(anonymous).kind, VerdaleRouter::Action::Kind::endBreakAndStart);
    EXPECT_EQ(hub->focusLinks().action(anonymous).route->minutes, 240) << "the link's length";
}

namespace {

// What runs as a focus link arrives, what changes while the link waits for the week's list, and
// what the link does once the list is back.
struct LinkTiming {
    const char *name;
    bool namesAccount; // the link carries the signed-in account's id
    enum class Before { nothing, focus, focusOnTheTask, loopCountingDownToABreak } before;
    enum class Meanwhile { nothing, userStartsAFocus, userStartsTheTask, loopStartsTheBreak } meanwhile;
    bool asks;      // asked about the session running once the list is back
    bool answerYes; // the answer to that question
};

void PrintTo(const LinkTiming &timing, std::ostream *out)
{
    *out << timing.name;
}

class LinkTimingTest : public PlannerHubNetTest, public ::testing::WithParamInterface<LinkTiming> {
protected:
    std::optional<Session> runningSession() const
    {
        const std::optional<Session> &current = hub->sessions().currentSession();
        return current && isActive(current->status) ? current : std::nullopt;
    }
    int cancelledSessions() const
    {
        const QList<Session> sessions = hub->sessions().archive().sessions;
        return int(std::count_if(sessions.cbegin(), sessions.cend(),
                                 [](const Session &s) { return s.status == SessionStatus::cancelled; }));
    }
    std::optional<QString> runningTaskID() const
    {
        const std::optional<Session> current = runningSession();
        if (!current || !current->currentLink())
            return std::nullopt;
        return current->currentLink()->taskID;
    }
    // The link acts as the refresh it waits for ends; a refresh a finished session asked for is
    // over too.
    [[nodiscard]] bool listCameBack()
    {
        return waitUntil([&] { return !hub->isLoadingVerdale(); });
    }
};

using Before = LinkTiming::Before;
using Meanwhile = LinkTiming::Meanwhile;

} // namespace

TEST_P(LinkTimingTest, ALinkIsJudgedAgainstTheSessionRunningWhenItActs)
{
    const LinkTiming &c = GetParam();
    const QString task = QStringLiteral("t1");
    build();
    signIn();
    await(hub->refreshVerdale(true));
    ASSERT_EQ(taskIDs(hub->verdaleTasksForToday()), QStringList{task});
    const VerdaleTask essay = hub->verdaleTasksForToday().constFirst();

    switch (c.before) {
    case Before::nothing:
        break;
    case Before::focus:
        hub->startSession(test::mode(QStringLiteral("Work")), 1500);
        break;
    case Before::focusOnTheTask:
        hub->startOnVerdale(essay);
        break;
    case Before::loopCountingDownToABreak: {
        CycleSettings loop = hub->preferences().cycle();
        loop.isEnabled = true;
        hub->preferences().setCycle(loop);
        const int lists = count(QStringLiteral("GET"), weekPath);
        hub->startSession(test::mode(QStringLiteral("Work"), ModeKind::focus, 1), 60);
        fakes.clock.advance(60);
        ASSERT_TRUE(hub->autoStartDeadline()) << "the loop counts down to its break";
        // The finished session's own refresh ends before the link comes.
        ASSERT_TRUE(waitUntil(
            [&] { return count(QStringLiteral("GET"), weekPath) > lists && !hub->isLoadingVerdale(); }));
        break;
    }
    }
    const bool ranAtArrival = runningSession().has_value();

    VerdaleDeepLink::Focus link;
    link.taskID = task;
    if (c.namesAccount) {
        link.uid = hub->verdaleAuth().uid();
        ASSERT_TRUE(link.uid);
    }
    hub->handle(VerdaleDeepLink::focus(link));
    if (!c.namesAccount && ranAtArrival) {
        // Asked at once, as always for a link without an account over a running session; the
        // user agrees to what runs now.
        ASSERT_EQ(hub->focusLinks().awaitingConfirmation(), link);
        hub->focusLinks().confirm();
    }
    // The list's reply is read only once the event loop runs: what follows happens while it is
    // held.
    ASSERT_TRUE(hub->isLoadingVerdale()) << "the link waits for the week's list";
    switch (c.meanwhile) {
    case Meanwhile::nothing:
        break;
    case Meanwhile::userStartsAFocus:
        hub->startSession(test::mode(QStringLiteral("Write")), 1500);
        break;
    case Meanwhile::userStartsTheTask:
        hub->restartOnVerdale(essay);
        break;
    case Meanwhile::loopStartsTheBreak:
        fakes.clock.advance(double(fakes.clock.now().msecsTo(*hub->autoStartDeadline())) / 1000);
        ASSERT_EQ(hub->sessions().currentSession()->effectiveKind(), ModeKind::rest);
        break;
    }
    const std::optional<Session> before = runningSession();
    const std::optional<QString> taskBefore = runningTaskID();
    const int cancelled = cancelledSessions();

    ASSERT_TRUE(listCameBack());
    EXPECT_EQ(hub->focusLinks().awaitingConfirmation().has_value(), c.asks);
    if (c.asks) {
        EXPECT_EQ(hub->focusLinks().awaitingConfirmation(), link);
        ASSERT_TRUE(before && runningSession());
        EXPECT_EQ(runningSession()->id, before->id) << "nothing replaced before the answer";
        EXPECT_EQ(runningTaskID(), taskBefore) << "nothing moved before the answer";
        EXPECT_EQ(cancelledSessions(), cancelled) << "nothing ended before the answer";
        if (!c.answerYes) {
            hub->focusLinks().decline();
            EXPECT_FALSE(hub->focusLinks().awaitingConfirmation());
            ASSERT_TRUE(runningSession());
            EXPECT_EQ(runningSession()->id, before->id) << "the session runs on";
            EXPECT_EQ(runningSession()->status, SessionStatus::running);
            EXPECT_EQ(runningTaskID(), taskBefore);
            EXPECT_EQ(cancelledSessions(), cancelled);
            return;
        }
        hub->focusLinks().confirm();
        ASSERT_TRUE(listCameBack());
        EXPECT_FALSE(hub->focusLinks().awaitingConfirmation()) << "the answer was about what runs";
    }
    // Done as the user agreed or as nothing stood in its way: a break ends for the task, a focus
    // session only takes its link, and with nothing running it starts.
    EXPECT_EQ(runningTaskID(), task);
    const bool endsBreak = before && before->effectiveKind() == ModeKind::rest;
    EXPECT_EQ(cancelledSessions(), cancelled + (endsBreak ? 1 : 0));
    if (before && !endsBreak) {
        EXPECT_EQ(runningSession()->id, before->id);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(PlannerHubNet, LinkTimingTest, ::testing::Values(
    // Nothing runs as the link arrives.
    LinkTiming{"UserStartsASessionDeclined",      false, Before::nothing, Meanwhile::userStartsAFocus,   true,  false},
    LinkTiming{"UserStartsASessionAgreed",        true,  Before::nothing, Meanwhile::userStartsAFocus,   true,  true},
    LinkTiming{"LoopStartsABreakAgreed",          false, Before::loopCountingDownToABreak, Meanwhile::loopStartsTheBreak, true, true},
    LinkTiming{"LoopStartsABreakDeclined",        true,  Before::loopCountingDownToABreak, Meanwhile::loopStartsTheBreak, true, false},
    LinkTiming{"NothingHappensItStarts",          false, Before::nothing, Meanwhile::nothing,            false, false},
    LinkTiming{"UserStartsTheTaskItself",         true,  Before::nothing, Meanwhile::userStartsTheTask,  false, false},
    // A session runs as the link arrives: the link was agreed for that one only.
    LinkTiming{"AgreedSessionReplacedDeclined",   false, Before::focus,          Meanwhile::userStartsAFocus, true,  false},
    LinkTiming{"OwnSessionReplacedDeclined",      true,  Before::focus,          Meanwhile::userStartsAFocus, true,  false},
    LinkTiming{"TaskRunningReplacedAgreed",       true,  Before::focusOnTheTask, Meanwhile::userStartsAFocus, true,  true},
    LinkTiming{"AgreedSessionRunsOnItMoves",      false, Before::focus,          Meanwhile::nothing,          false, false},
    LinkTiming{"OwnSessionRunsOnItMoves",         true,  Before::focus,          Meanwhile::nothing,          false, false}),
    [](const ::testing::TestParamInfo<LinkTiming> &row) { return std::string(row.param.name); });
// clang-format on

// Links act in the order they came: a link still waiting for the week's list when a newer one
// arrives is dropped, so it never takes the newer link's question, nor asks again once the user
// has answered that one.
TEST_F(PlannerHubNetTest, AnOlderLinkNeverTakesTheQuestionOfANewerOne)
{
    for (const bool answeredFirst : {false, true}) {
        SCOPED_TRACE(answeredFirst ? "the user keeps the session before the list is back"
                                   : "the question is up as the list comes back");
        build();
        signIn();
        await(hub->refreshVerdale(true));
        // The planner holds the week's list for the older link while the user goes on.
        fake.fail(weekPath, QStringLiteral("slow"), 1, QJsonObject{{QStringLiteral("delayMs"), 1500}});
        const int lists = count(QStringLiteral("GET"), weekPath);
        VerdaleDeepLink::Focus older;
        older.taskID = QStringLiteral("t1");
        older.uid = hub->verdaleAuth().uid();
        hub->handle(VerdaleDeepLink::focus(older));
        ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("GET"), weekPath) > lists; }));
        hub->startSession(test::mode(QStringLiteral("Work")), 1500);
        const QUuid running = hub->sessions().currentSession()->id;
        VerdaleDeepLink::Focus newer;
        newer.taskID = QStringLiteral("t0");
        hub->handle(VerdaleDeepLink::focus(newer));
        ASSERT_EQ(hub->focusLinks().awaitingConfirmation(), newer);
        ASSERT_TRUE(hub->isLoadingVerdale()) << "the older link still waits";
        if (answeredFirst)
            hub->focusLinks().decline();

        LogCapture log("stillwick.app");
        ASSERT_TRUE(waitUntil([&] { return !hub->isLoadingVerdale(); }, 10000));
        EXPECT_TRUE(log.messages().contains(
            QStringLiteral("an older focus link was dropped: a newer one came while it waited")));
        const std::optional<Session> current = hub->sessions().currentSession();
        ASSERT_TRUE(current);
        EXPECT_EQ(current->id, running);
        EXPECT_FALSE(current->currentLink()) << "the older link moved nothing";
        if (answeredFirst) {
            EXPECT_FALSE(hub->focusLinks().awaitingConfirmation()) << "not asked again";
        } else {
            EXPECT_EQ(hub->focusLinks().awaitingConfirmation(), newer) << "the question shows its own link";
            hub->focusLinks().confirm();
            ASSERT_TRUE(waitUntil([&] {
                const auto link = hub->sessions().currentSession()->currentLink();
                return link && !hub->isLoadingVerdale();
            }));
            EXPECT_EQ(hub->sessions().currentSession()->currentLink()->taskID, newer.taskID)
                << "Open Link opens the link it showed";
            EXPECT_EQ(hub->sessions().currentSession()->id, running);
            EXPECT_FALSE(hub->focusLinks().awaitingConfirmation());
        }
        // The next case starts with nothing to bring back.
        hub->sessions().end(true);
        dropHub();
    }
}

// The user's answer to a question is newer than any link still waiting for its list: Open Link
// opens the link the question showed, and a link that came before the answer is dropped.
TEST_F(PlannerHubNetTest, AnAnswerIsNewerThanALinkStillWaitingForItsList)
{
    build();
    signIn();
    await(hub->refreshVerdale(true));
    hub->startSession(test::mode(QStringLiteral("Work")), 1500);
    const QUuid running = hub->sessions().currentSession()->id;
    VerdaleDeepLink::Focus asked;
    asked.taskID = QStringLiteral("t0");
    hub->handle(VerdaleDeepLink::focus(asked));
    ASSERT_EQ(hub->focusLinks().awaitingConfirmation(), asked);

    // A link for this account, opened over the running session, waits for its list.
    fake.fail(weekPath, QStringLiteral("slow"), 1, QJsonObject{{QStringLiteral("delayMs"), 1500}});
    const int lists = count(QStringLiteral("GET"), weekPath);
    VerdaleDeepLink::Focus waiting;
    waiting.taskID = QStringLiteral("t1");
    waiting.uid = hub->verdaleAuth().uid();
    hub->handle(VerdaleDeepLink::focus(waiting));
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("GET"), weekPath) > lists; }));
    ASSERT_EQ(hub->focusLinks().awaitingConfirmation(), asked) << "the question still shows its link";

    LogCapture log("stillwick.app");
    hub->focusLinks().confirm();
    ASSERT_TRUE(waitUntil([&] { return !hub->isLoadingVerdale(); }, 10000));
    EXPECT_TRUE(log.messages().contains(
        QStringLiteral("an older focus link was dropped: a newer one came while it waited")));
    const std::optional<SessionLink> link = hub->sessions().currentSession()->currentLink();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->taskID, asked.taskID) << "the link the user opened";
    EXPECT_EQ(hub->sessions().currentSession()->id, running);
}

// The links' keeper may go while a link waits for the week's list, the hub staying: the list
// coming back wakes the link's step, which must leave the keeper alone and start nothing.
TEST_F(PlannerHubNetTest, ALinkWhoseKeeperWentWhileItsListLoadedActsOnNothing)
{
    build();
    signIn();
    await(hub->refreshVerdale(true));
    fake.fail(weekPath, QStringLiteral("slow"), 1, QJsonObject{{QStringLiteral("delayMs"), 1500}});
    const int lists = count(QStringLiteral("GET"), weekPath);
    auto links = std::make_unique<FocusLinks>(*hub);
    VerdaleDeepLink::Focus focus;
    focus.taskID = QStringLiteral("t1");
    focus.uid = hub->verdaleAuth().uid();
    links->open(focus);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("GET"), weekPath) > lists; }));
    links.reset();

    ASSERT_TRUE(waitUntil([&] { return !hub->isLoadingVerdale(); }, 10000));
    EXPECT_TRUE(taskIDs(hub->verdaleTasks()).contains(QStringLiteral("t1")))
        << "the link's task is listed: only its keeper's going keeps it from starting";
    EXPECT_FALSE(hub->sessions().currentSession()) << "the link went with its keeper";
}

// The keyring may answer after the app became active (a window shown at launch). That activation
// found no account; the account the keyring then brings gets its lists, its loop and the poll.
TEST_F(PlannerHubNetTest, AnAccountTheKeyringBringsAfterActivationIsRefreshedAndPolled)
{
    build();
    signIn();
    hub.reset(); // the token stays in the keyring for the next run
    fakes.secretStore.setHoldReads(true);
    hub = std::make_unique<AppModel>(fakes.seams());
    hub->preferences().setTimeZone(QTimeZone::utc());
    ASSERT_TRUE(waitUntil([&] { return fakes.secretStore.heldReadCount() == 1; }));
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(hub->verdaleAuth().isSignedIn());
    fake.clearRequests();

    fakes.secretStore.releaseReads();
    ASSERT_TRUE(waitUntil([&] { return hub->isStartupFinished(); }));
    ASSERT_TRUE(hub->verdaleAuth().isSignedIn());
    ASSERT_TRUE(waitUntil([&] {
        return count(QStringLiteral("GET"), habitsPath) == 1 && !hub->isLoadingVerdale();
    })) << "refreshed when the account arrived, not a minute later";
    EXPECT_EQ(count(QStringLiteral("GET"), weekPath), 1);
    EXPECT_EQ(taskIDs(hub->verdaleTasksForToday()), QStringList{QStringLiteral("t1")});
    EXPECT_TRUE(hub->verdalePresence()->isPolling());
    fakes.clock.advance(60);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("GET"), weekPath) == 2; })) << "the loop runs";
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
}

// The live record follows the engine's session from a start on: a session the last run left
// running (a crash) comes back paused from its last save, and so does its record; a quit during
// a session leaves the record the next start will bring back, its focus up to the quit.
TEST_F(PlannerHubNetTest, TheLiveRecordSaysWhatAStartBringsBackAndAQuitLeavesTheSame)
{
    build();
    signIn();
    await(hub->refreshVerdale(true));
    hub->startOnVerdale(hub->verdaleTasksForToday().constFirst(), std::nullopt);
    ASSERT_TRUE(
        waitUntil([&] { return liveRecord().value(QLatin1String("state")) == QLatin1String("running"); }));
    fakes.clock.advance(300);
    dropHub();
    EXPECT_EQ(liveRecord().value(QLatin1String("state")).toString(), QStringLiteral("running"))
        << "what the run that ended left";

    fakes.clock.advance(300);
    build();
    ASSERT_EQ(hub->sessions().currentSession()->status, SessionStatus::paused);
    ASSERT_TRUE(waitUntil([&] {
        return liveRecord().value(QLatin1String("state")) == QLatin1String("paused");
    })) << QJsonDocument(liveRecord()).toJson().toStdString();
    EXPECT_EQ(liveRecord().value(QLatin1String("elapsedSec")).toInt(), 0)
        << "nothing was saved after the start";
    EXPECT_EQ(liveRecord().value(QLatin1String("taskId")).toString(), QStringLiteral("t1"));

    // Running again from 9:10; saved at 9:15 (a distraction), quit at 9:16:40.
    hub->sessions().resume();
    fakes.clock.advance(300);
    hub->sessions().recordDistraction(QStringLiteral("org.example.Game"), QStringLiteral("Game"));
    fakes.clock.advance(100);
    ASSERT_TRUE(
        waitUntil([&] { return liveRecord().value(QLatin1String("state")) == QLatin1String("running"); }));
    await(hub->prepareToQuit());
    QJsonObject atQuit = liveRecord();
    EXPECT_EQ(atQuit.value(QLatin1String("state")).toString(), QStringLiteral("paused"));
    EXPECT_EQ(atQuit.value(QLatin1String("elapsedSec")).toInt(), 400) << "focus up to the quit";
    EXPECT_EQ(atQuit.value(QLatin1String("taskId")).toString(), QStringLiteral("t1"));
    EXPECT_FALSE(hub->verdalePresence()->isHeartbeating());
    dropHub();

    fake.clearRequests();
    fakes.clock.advance(3600);
    build();
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("PUT"), livePath) == 1; }));
    QJsonObject atStart = liveRecord();
    atStart.remove(QLatin1String("updatedAt"));
    atQuit.remove(QLatin1String("updatedAt"));
    EXPECT_EQ(atStart, atQuit) << "the start publishes what the quit said";
}

// Signed out at the start, the record follows the session once the account signs in.
TEST_F(PlannerHubNetTest, ASignInPublishesTheSessionAStartBroughtBack)
{
    build();
    hub->startSession(test::mode(QStringLiteral("Work")), 1500);
    fakes.clock.advance(60);
    dropHub();
    build();
    ASSERT_TRUE(hub->sessions().currentSession());
    signIn();
    ASSERT_TRUE(waitUntil([&] { return !liveRecord().isEmpty(); }));
    EXPECT_EQ(liveRecord().value(QLatin1String("state")).toString(), QStringLiteral("paused"));
    EXPECT_EQ(liveRecord().value(QLatin1String("taskTitle")).toString(), QStringLiteral("Work"));
}

// A planner that never answers holds the quit up for quitWaitLimit seconds of the app's clock,
// not longer.
TEST_F(PlannerHubNetTest, AQuitWaitsForAHangingPlannerOnlyUpToItsLimit)
{
    build();
    signIn();
    // The sign-in's registration brings the record in line once it is through: the session's
    // record then goes out once, and the quit's is the only write after it.
    ASSERT_TRUE(waitUntil([&] { return hub->verdalePresence()->isRegistered(); }));
    hub->startSession(test::mode(QStringLiteral("Work")), 1500);
    ASSERT_TRUE(waitUntil([&] { return hub->verdalePresence()->lastPublishedAt().has_value(); }));
    fake.clearRequests();
    // From here the planner holds every live record without an answer, however long the test takes.
    fake.fail(livePath, QStringLiteral("slow"), -1, QJsonObject{{QStringLiteral("delayMs"), 30000}});

    const auto quitting = test::start(hub->prepareToQuit());
    const auto quitRecordArrived = [&] {
        for (const QJsonObject &request : fake.requestsTo(livePath)) {
            const QJsonObject record =
                QJsonDocument::fromJson(request.value(QLatin1String("body")).toString().toUtf8()).object();
            if (request.value(QLatin1String("method")).toString() == QLatin1String("PUT") &&
                record.value(QLatin1String("state")).toString() == QLatin1String("paused"))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(quitRecordArrived)) << "the quit's record, the session paused";
    EXPECT_EQ(count(QStringLiteral("PUT"), livePath), 1);
    fakes.clock.advance(AppModel::quitWaitLimit - 0.01);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(quitting->done) << "waiting for the planner";
    fakes.clock.advance(0.01);
    EXPECT_TRUE(waitUntil([&] { return quitting->done; }));
}

// The display goes while a quit waits for the planner, and Qt ends the app there: the history
// keeps what the quit saved, its focus up to the quit as the planner is told, not up to the loss.
TEST_F(PlannerHubNetTest, ADisplayLostWhileAQuitWaitsForThePlannerKeepsTheQuitsFigures)
{
    build();
    signIn();
    ASSERT_TRUE(waitUntil([&] { return hub->verdalePresence()->isRegistered(); }));
    hub->startSession(test::mode(QStringLiteral("Work")), 1500);
    ASSERT_TRUE(waitUntil([&] { return hub->verdalePresence()->lastPublishedAt().has_value(); }));
    fake.fail(livePath, QStringLiteral("slow"), -1, QJsonObject{{QStringLiteral("delayMs"), 30000}});
    fakes.clock.advance(300);
    const QDateTime quitAt = fakes.clock.now();

    const auto quitting = test::start(hub->prepareToQuit());
    fakes.clock.advance(0.6);
    ASSERT_FALSE(quitting->done) << "waiting for the planner";
    (void)hub->saveAtExit();
    const Result<SessionArchive> saved =
        JSONSessionStore(JSONSessionStore::defaultFileURL().value(), fakes.clock).load();
    ASSERT_TRUE(saved.ok()) << saved.error().message.toStdString();
    ASSERT_EQ(saved->sessions.size(), 1);
    EXPECT_EQ(saved->sessions.first().focusedDuration, 300);
    EXPECT_EQ(saved->sessions.first().lastSeenAt, quitAt);

    fakes.clock.advance(AppModel::quitWaitLimit);
    EXPECT_TRUE(waitUntil([&] { return quitting->done; }));
}

// Session sync and live presence against the fake planner over real HTTP, with a real history
// file and a moved clock.
#include "PlannerNetFixture.h"
#include "planner/VerdalePresence.h"
#include "planner/VerdaleSync.h"
#include "sessions/JSONSessionStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "testing/Fixtures.h"

#include <QRandomGenerator>
#include <QSysInfo>

using namespace stillwick;
using namespace stillwick::test;

namespace {

const QString sessionsPath = QStringLiteral("/api/planner/sessions");
// Both paths serve as prefixes in requestCount(), so a count for livePath also takes in the record
// of one device below it, livePath/<deviceId>, which is where the DELETE requests go.
const QString livePath = QStringLiteral("/api/planner/focus/live");

// The fake logs a request's body as a string, so it is parsed again here. A body that is no JSON
// object gives an empty object, and every look-up in it then yields an empty string or 0.
QJsonObject bodyOf(const QJsonObject &request)
{
    return QJsonDocument::fromJson(request.value(QLatin1String("body")).toString().toUtf8()).object();
}

// QUuid writes lower-case letters in braces, while rows travel under upper-case ids without them.
// Ids are turned into that form before they are compared with a request's id or with a key of
// accepts().
QString text(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

SessionLink taskLink(const QString &taskID)
{
    // The qualifier is needed: inside this namespace the one-argument taskLink() hides the
    // two-argument helper of the same name, and an unqualified call would not compile.
    return test::taskLink(taskID, QStringLiteral("Task ") + taskID);
}

// Sync and presence on a real history file, wired as the hub wires them.
class SyncNetTest : public PlannerNetTest {
protected:
    void SetUp() override
    {
        PlannerNetTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so SetUp() has to ask after
        // each base call whether to go on. Without this, the services would be built on a client
        // or an account that is not there.
        if (HasFatalFailure())
            return;
        signIn();
        if (HasFatalFailure())
            return;
        // The path is fixed once for the whole test. A restart finds its history through it, and
        // storedHistory() and writeHistory() open the same file beside the running services.
        m_historyPath = m_historyDir.filePath(QStringLiteral("history.json"));
        // The preferences live as long as the test and are handed to each new set of services.
        // They have a store of their own, apart from the one deviceDefaults() opens in the same
        // directory.
        m_preferences = std::make_unique<PreferencesStore>(
            std::make_shared<Defaults>(m_historyDir.path(), QStringLiteral("preferences")));
        startServices();
    }

    // The services have to go here and not with the members: m_preferences is declared after them
    // and so would be destroyed first, while the manager was built on it.
    void TearDown() override { stopServices(); }

    // As after a restart: new services on the same history file and account.
    void startServices()
    {
        // The old services go before new ones are made. Assigning the new manager directly would
        // destroy the old one while the old sync and presence were still attached to it.
        stopServices();
        manager = std::make_unique<SessionManager>(std::make_shared<JSONSessionStore>(m_historyPath, clock),
                                                   *m_preferences, clock);
        // Sync and presence get the same defaults object, which is why a row's deviceId can be
        // compared with VerdalePresence::deviceID() of those defaults.
        sync =
            std::make_unique<VerdaleSync>(*client, *auth, *manager, *m_preferences, clock, deviceDefaults());
        presence = std::make_unique<VerdalePresence>(*client, *auth, *manager, *m_preferences, clock,
                                                     deviceDefaults());
        // The callback sits on the manager, and this manager is new, so a test that wired presence
        // once needs it wired again after each restart.
        if (m_presenceWired)
            wirePresence();
    }

    // As the hub does: every saved change of the engine reaches the presence service.
    void wirePresence()
    {
        m_presenceWired = true;
        // The callback looks up `presence` when it is called and does not keep the pointer, so it
        // reaches whichever service is current and does nothing while there is none.
        manager->onStateChanged = [this] {
            if (presence)
                presence->sessionDidChange();
        };
    }

    // The clock's instant as the history file keeps it (whole seconds).
    QDateTime storedNow() const
    {
        // The fraction of a second is cut off, not rounded: 12:00:05.700 becomes 12:00:05. Times
        // read back from the file are compared with this, times held by a live service with
        // clock.now() itself.
        return QDateTime::fromSecsSinceEpoch(clock.now().toSecsSinceEpoch(), Qt::UTC);
    }

    void stopServices()
    {
        // The callback is taken off first, so nothing the manager does from here on reaches
        // presence. The two services that use the manager then go before it. Each step is harmless
        // on a null pointer, as in the first call from SetUp().
        if (manager)
            manager->onStateChanged = nullptr;
        presence.reset();
        sync.reset();
        manager.reset();
    }

    std::shared_ptr<Defaults> deviceDefaults()
    {
        // Created on first use and then kept across restarts, so that the device keeps its id when
        // the services are rebuilt.
        if (!m_deviceDefaults)
            m_deviceDefaults = std::make_shared<Defaults>(m_historyDir.path(), QStringLiteral("standard"));
        return m_deviceDefaults;
    }

    // The history as a fresh reader of the file sees it.
    SessionArchive storedHistory()
    {
        // A store made for this one read has nothing in memory, so what comes back is what was
        // really written to disk.
        Result<SessionArchive> archive = JSONSessionStore(m_historyPath, clock).load();
        EXPECT_TRUE(archive.ok());
        // A failed load marks the test as failed and gives an empty archive, so a caller that
        // indexes into the sessions does well to assert their number first.
        return std::move(archive).valueOr(SessionArchive{});
    }

    // This replaces the whole file behind the back of a running manager. Call startServices()
    // afterwards, so that a new manager is built on the new content.
    void writeHistory(const SessionArchive &archive)
    {
        ASSERT_TRUE(JSONSessionStore(m_historyPath, clock).save(archive).ok());
    }

    // How often the fake accepted each row, by row id. A value of 1 means exactly once, a higher
    // one a repeated delivery, and a row that was never accepted has no entry.
    QMap<QString, int> accepts()
    {
        QMap<QString, int> counts;
        const QJsonObject object = fake.state().value(QLatin1String("sessionAccepts")).toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            counts.insert(it.key(), it.value().toInt());
        return counts;
    }

    QList<QJsonObject> liveRecords()
    {
        QList<QJsonObject> records;
        for (const QJsonValue &value : fake.state().value(QLatin1String("live")).toArray())
            records.append(value.toObject());
        return records;
    }

    int requestCount(const QString &method, const QString &path)
    {
        int count = 0;
        for (const QJsonObject &request : fake.requests()) {
            // Only the start of the path is compared, and only requests logged since the last
            // clearRequests() are there to count. A test that checks for a given number therefore
            // clears the log at the point it counts from.
            if (request.value(QLatin1String("method")).toString() == method &&
                request.value(QLatin1String("path")).toString().startsWith(path))
                ++count;
        }
        return count;
    }

    bool waitForIdleSync()
    {
        // The wait runs in real time and leaves the test's clock alone. A retry that is still
        // waiting does not count as syncing, so this returns with the retry in place and not yet
        // fired.
        return waitUntil([&] { return !sync->isSyncing(); }, 15000);
    }

    // Moves the clock in steps short of the request time-out, letting a run that a retry started
    // meanwhile finish in real time: a request is never timed out by the test's own clock.
    void advanceCalmly(double seconds)
    {
        while (seconds > 0) {
            // Twelve seconds, for example, go as steps of 5, 5 and 2. Zero or a negative amount
            // leaves the clock where it is.
            const double step = std::min(seconds, 5.0);
            clock.advance(step);
            seconds -= step;
            ASSERT_TRUE(waitForIdleSync());
        }
    }

    // A session of `minutes` on the moved clock, switching to a new task link at each offset
    // (in minutes); ends completed unless `cancelled`. Returns its id.
    QUuid runSession(int minutes, QList<int> switches = {}, bool cancelled = false,
                     ModeKind kind = ModeKind::focus)
    {
        // The planned length is ten minutes more than the session will run: 10 minutes are planned
        // as 1200 s and ended at 600 s. The end thus comes from the call to end() below and not
        // from the time running out.
        manager->start(
            test::mode(kind == ModeKind::rest ? QStringLiteral("Break") : QStringLiteral("Work"), kind),
            minutes * 60.0 + 600);
        const QUuid id = manager->currentSession()->id;
        int at = 0;
        for (int offset : switches) {
            // Offsets count from the start of the session and must ascend. With 30 minutes and {0,
            // 10} the clock moves 0 s, 600 s and, after the loop, 1200 s, which gives link t0 ten
            // minutes and link t10 twenty.
            advanceCalmly((offset - at) * 60.0);
            at = offset;
            manager->switchLink(taskLink(QStringLiteral("t%1").arg(offset)));
        }
        // `minutes` must not be less than the last offset, or the final stretch has no length and
        // the session ends at the moment of its last switch.
        advanceCalmly((minutes - at) * 60.0);
        manager->end(cancelled);
        return id;
    }

    std::unique_ptr<SessionManager> manager;
    std::unique_ptr<VerdaleSync> sync;
    std::unique_ptr<VerdalePresence> presence;

private:
    QTemporaryDir m_historyDir;
    QString m_historyPath;
    std::unique_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<Defaults> m_deviceDefaults;
    // Remembered apart from the callback, because stopServices() removes the callback and
    // startServices() has to know whether to put it back.
    bool m_presenceWired = false;
};

} // namespace

TEST_F(SyncNetTest, RowsArePostedOnceEachAndMarkedInTheHistoryFile)
{
    // The optional can be read without a check because SetUp() signed in and stopped the test if
    // that failed.
    const QDateTime since = *auth->connectedSince();
    // From before the first connection: an unlinked session stays home, a linked one does not.
    Session old = test::session(SessionType::work, since.addSecs(-7200), 600, SessionStatus::completed);
    // Started 7200 s and ended 6600 s before the connection, so the 600 s of this session lie
    // wholly before it.
    old.endedAt = since.addSecs(-6600);
    old.focusedDuration = 600;
    Session oldLinked = old;
    // The copy needs an id of its own, or the history would hold two sessions under one id.
    oldLinked.id = QUuid::createUuid();
    SessionLink oldLink = taskLink(QStringLiteral("old"));
    oldLink.startedAt = old.startedAt;
    oldLink.endedAt = old.endedAt;
    oldLinked.links = {oldLink};
    SessionArchive archive;
    archive.sessions = {old, oldLinked};
    writeHistory(archive);
    startServices();

    const QUuid linked = runSession(30, {0, 10}, true);
    const QUuid plain = runSession(5);
    manager->start(test::mode(QStringLiteral("Work")), 3600);
    manager->switchLink(taskLink(QStringLiteral("a")));
    clock.advance(300);
    manager->switchLink(taskLink(QStringLiteral("b"))); // "a" is owed now, "b" still runs
    // Five rows are owed: the link of oldLinked, t0 and t10 of the cancelled session, the plain
    // session, and "a". The unlinked session from before the connection and the running "b" are
    // not among them.
    EXPECT_EQ(sync->pendingCount(), 5);

    fake.clearRequests();
    await(sync->syncPending());
    EXPECT_EQ(sync->pendingCount(), 0);
    EXPECT_EQ(sync->pushedCount(), 5);
    EXPECT_EQ(sync->lastSyncedAt(), clock.now());
    EXPECT_EQ(sync->lastError(), std::nullopt);

    const SessionArchive stored = storedHistory();
    // The order is fixed and used by index below: 0 is the old unlinked session, 1 the old linked
    // one, 2 the cancelled one, 3 the plain one and 4 the one still running.
    ASSERT_EQ(stored.sessions.size(), 5);
    EXPECT_EQ(stored.sessions[0].verdaleSyncedAt, std::nullopt) << "before the connection";
    // The link of oldLinked is added again in the loop, which the set absorbs. With t0, t10 and
    // "a" it comes to five ids, the same number as the pending count before the run.
    QSet<QString> expected = {text(oldLink.id), text(plain)};
    for (const Session &session : stored.sessions) {
        for (const SessionLink &link : session.links) {
            // Link "b" has no end yet, so it is owed nothing and must not turn up among the
            // accepted rows.
            if (!link.endedAt)
                continue;
            EXPECT_EQ(link.syncedAt, storedNow()) << qPrintable(link.title);
            expected.insert(text(link.id));
        }
    }
    EXPECT_EQ(stored.sessions[3].verdaleSyncedAt, storedNow());
    EXPECT_EQ(expected.size(), 5);
    const QMap<QString, int> counts = accepts();
    EXPECT_EQ(QSet<QString>(counts.keyBegin(), counts.keyEnd()), expected);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << qPrintable(it.key());

    // Each row arrives with its own stretch and its session's mode name.
    struct Sent {
        QDateTime start;
        QDateTime end;
        std::optional<QString> modeName;
    };
    QHash<QString, Sent> rows;
    for (const Session &session : stored.sessions) {
        // A session without links is one row under its own id. A session with links gives one row
        // for each link and none under the session's id, so each row is checked against its own
        // start and end.
        if (session.links.isEmpty())
            rows.insert(text(session.id),
                        {session.startedAt, session.endedAt.value_or(QDateTime()), session.modeName});
        // The running link "b" gets an entry too, with an invalid end. That does no harm, as the
        // entries are only looked up by the ids that were posted.
        for (const SessionLink &link : session.links)
            rows.insert(text(link.id),
                        {link.startedAt, link.endedAt.value_or(QDateTime()), session.modeName});
    }
    int named = 0;
    for (const QJsonObject &request : fake.requestsTo(sessionsPath)) {
        const QJsonObject body = bodyOf(request);
        const QString id = body.value(QLatin1String("id")).toString();
        ASSERT_TRUE(rows.contains(id)) << qPrintable(id);
        const Sent &row = rows[id];
        EXPECT_EQ(body.value(QLatin1String("startedAt")).toString(), row.start.toUTC().toString(Qt::ISODate));
        EXPECT_EQ(body.value(QLatin1String("endedAt")).toString(), row.end.toUTC().toString(Qt::ISODate));
        if (row.modeName)
            ++named;
        // A missing key reads as Undefined, which differs from both null and an empty string. A
        // row without a mode name must therefore leave the key out altogether.
        EXPECT_EQ(body.value(QLatin1String("modeName")),
                  row.modeName ? QJsonValue(*row.modeName) : QJsonValue(QJsonValue::Undefined))
            << qPrintable(id);
    }
    // Five rows are sent and one of them, the link of oldLinked, was built by hand without a mode
    // name.
    EXPECT_EQ(named, 4) << "the sessions run here are named after their mode";

    // The cancelled session's last stretch is abandoned; every row names this device.
    const Session &cancelled = stored.sessions[2];
    ASSERT_EQ(cancelled.id, linked);
    for (const QJsonObject &request : fake.requestsTo(sessionsPath)) {
        const QJsonObject body = bodyOf(request);
        EXPECT_EQ(body.value(QLatin1String("deviceId")).toString(),
                  VerdalePresence::deviceID(*deviceDefaults()));
        EXPECT_EQ(body.value(QLatin1String("source")).toString(), QStringLiteral("desktop"));
        // links[1] is the stretch t10, from minute 10 to minute 30, hence the 1200 s. The outcome
        // of the earlier stretch t0 is not checked here.
        if (body.value(QLatin1String("id")).toString() == text(cancelled.links[1].id)) {
            EXPECT_EQ(body.value(QLatin1String("outcome")).toString(), QStringLiteral("abandoned"));
            EXPECT_EQ(body.value(QLatin1String("durationSec")).toInt(), 20 * 60);
            EXPECT_EQ(body.value(QLatin1String("taskId")).toString(), QStringLiteral("t10"));
        }
    }

    // Later saves of the running session and later runs send nothing again.
    const QDateTime syncedAt = clock.now();
    manager->pause(PauseReason::user);
    fake.clearRequests();
    // The clock moves so that a run with nothing to send would show up if it touched
    // lastSyncedAt(): with the clock standing still, old and new time would be equal.
    clock.advance(5);
    await(sync->syncPending());
    EXPECT_EQ(requestCount(QStringLiteral("POST"), sessionsPath), 0);
    EXPECT_EQ(sync->lastSyncedAt(), syncedAt) << "a run with nothing to send";

    // The running session ends and owes its last stretch: a run that sends that one row is a
    // sync like any other.
    manager->end(false);
    clock.advance(5);
    await(sync->syncPending());
    EXPECT_EQ(requestCount(QStringLiteral("POST"), sessionsPath), 1);
    // The count goes on from the five rows of the first run, since the service has not been
    // rebuilt in between.
    EXPECT_EQ(sync->pushedCount(), 6);
    EXPECT_EQ(sync->lastSyncedAt(), clock.now()) << "one row sent";
}

// Rows recorded under one account never reach the next account signed in on this computer;
// rows of a history written before accounts were recorded go to whoever is signed in.
TEST_F(SyncNetTest, RowsGoOnlyToTheAccountTheyWereRecordedUnder)
{
    const QDateTime since = *auth->connectedSince();
    Session legacy = test::session(SessionType::work, since.addSecs(60), 600, SessionStatus::completed);
    legacy.endedAt = since.addSecs(660);
    SessionLink legacyLink = taskLink(QStringLiteral("legacy"));
    // The link starts and ends at the same instant. A stretch of no length is still a row and has
    // to be sent. It carries no account, as in a history from before accounts were recorded.
    legacyLink.startedAt = *legacy.endedAt;
    legacyLink.endedAt = *legacy.endedAt;
    legacy.links = {legacyLink};
    SessionArchive archive;
    archive.sessions = {legacy};
    writeHistory(archive);
    startServices();
    // The hand-made session ends 660 s after the connection, so an hour's step puts it safely in
    // the past before new sessions are recorded.
    clock.advance(3600);

    const QUuid adasLinked = runSession(10, {0});
    runSession(5);
    SessionArchive stored = storedHistory();
    ASSERT_EQ(stored.sessions.size(), 3);
    // The account is kept where the row is: on each link of a linked session, and on the session
    // itself when it has no links.
    EXPECT_EQ(stored.sessions[1].links[0].uid, QStringLiteral("uid-1"));
    EXPECT_EQ(stored.sessions[2].verdaleUID, QStringLiteral("uid-1"));

    auth->signOut();
    signInAsTheOtherAccount();
    EXPECT_EQ(auth->uid(), QStringLiteral("uid-2"));
    // Three rows are still unsent in the file, but the two recorded under uid-1 are neither
    // counted nor sent while uid-2 is signed in.
    EXPECT_EQ(sync->pendingCount(), 1) << "only the row from before accounts were recorded";
    fake.clearRequests();
    await(sync->syncPending());
    QStringList sent;
    for (const QJsonObject &request : fake.requestsTo(sessionsPath))
        sent.append(bodyOf(request).value(QLatin1String("id")).toString());
    EXPECT_EQ(sent, QStringList{text(legacyLink.id)});

    // Recorded under the second account and deliberately left unsynced, so that it is still unsent
    // when the first account comes back.
    const QUuid beasPlain = runSession(5);
    EXPECT_EQ(storedHistory().sessions.last().verdaleUID, QStringLiteral("uid-2"));
    // Signing in again starts a new connection, and that matters below: the first account's
    // unlinked session is now older than the connection and is held back, while its linked row
    // still goes.
    auth->signOut();
    signIn();
    fake.clearRequests();
    await(sync->syncPending());
    sent.clear();
    for (const QJsonObject &request : fake.requestsTo(sessionsPath))
        sent.append(bodyOf(request).value(QLatin1String("id")).toString());
    stored = storedHistory();
    // Unlinked sessions from before this connection stay home whatever their account.
    EXPECT_EQ(sent, QStringList{text(stored.sessions[1].links[0].id)})
        << "back under the first account, its own row goes, and nothing of the second's";
    EXPECT_EQ(stored.sessions[1].id, adasLinked);
    EXPECT_EQ(stored.sessions.last().id, beasPlain);
    EXPECT_EQ(stored.sessions.last().verdaleSyncedAt, std::nullopt);
}

TEST_F(SyncNetTest, FailedRunsRetryOnTheBackOffSchedule)
{
    LogCapture log;
    runSession(10, {0});
    // A count of -1 keeps the fault in place until the DELETE control request below removes it, so
    // each retry in the loop fails as well.
    fake.fail(sessionsPath, QStringLiteral("500"), -1);
    await(sync->syncPending());
    EXPECT_EQ(sync->lastError(), QStringLiteral("Verdale replied with 500."));
    EXPECT_TRUE(log.contains(
        QStringLiteral("stillwick.verdale-sync critical: sync stopped: Verdale replied with 500.")))
        << qPrintable(log.lines().join(QLatin1Char('\n')));

    // The waits double from 15 s up to 120 s, then stay at 300 s. The last value stands twice to
    // show that the schedule stops growing and does not run out.
    for (double delay : {15.0, 30.0, 60.0, 120.0, 300.0, 300.0}) {
        ASSERT_TRUE(sync->hasPendingRetry());
        ASSERT_EQ(clock.secondsUntilNext(), delay);
        const int before = requestCount(QStringLiteral("POST"), sessionsPath);
        // The wait is split to test both sides of the deadline: for 15 s nothing is posted at
        // second 14, and the one queued row is posted at second 15.
        clock.advance(delay - 1);
        EXPECT_EQ(requestCount(QStringLiteral("POST"), sessionsPath), before) << "not before its time";
        clock.advance(1);
        ASSERT_TRUE(waitForIdleSync());
        EXPECT_EQ(requestCount(QStringLiteral("POST"), sessionsPath), before + 1) << delay;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("stillwick.verdale-sync info: retrying the queue in 300s")));

    // syncNow starts over at the bottom of the schedule.
    sync->syncNow();
    ASSERT_TRUE(waitForIdleSync());
    // The fault is still in place, so the run that syncNow() started fails too. The next wait is
    // 15 s and not 300 s because that call put the back-off at its first step.
    EXPECT_EQ(clock.secondsUntilNext(), 15);

    // The planner recovers: the retry sends the row, and the back-off resets.
    fake.control("DELETE", QStringLiteral("fail"));
    clock.advance(15);
    ASSERT_TRUE(waitForIdleSync());
    EXPECT_EQ(sync->pendingCount(), 0);
    EXPECT_FALSE(sync->hasPendingRetry());
    EXPECT_EQ(sync->retryIndex(), 0);
    EXPECT_EQ(sync->lastError(), std::nullopt);
    // No wait of any kind is left on the clock, so a forgotten timer cannot fire later in a test.
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(SyncNetTest, ARetryCancelledAtQuitSendsNothing)
{
    runSession(10);
    fake.fail(sessionsPath, QStringLiteral("500"), -1);
    await(sync->syncPending());
    ASSERT_TRUE(sync->hasPendingRetry());
    // The planner answers normally again before the quit, so a retry that outlived the service
    // would get through and be counted.
    fake.control("DELETE", QStringLiteral("fail"));
    fake.clearRequests();

    stopServices(); // the app quits while the retry waits
    EXPECT_EQ(clock.pendingCount(), 0) << "the retry's wait is gone";
    clock.advance(15);
    // A request to the planner that was sent would have been logged before this one.
    await(client->send(QStringLiteral("/habits"), QStringLiteral("GET")));
    EXPECT_EQ(requestCount(QStringLiteral("POST"), sessionsPath), 0);
}

TEST_F(SyncNetTest, NothingIsSentWhileSignedOut)
{
    runSession(10, {0});
    auth->signOut();
    fake.clearRequests();
    await(sync->syncPending());
    EXPECT_EQ(requestCount(QStringLiteral("POST"), sessionsPath), 0);
    EXPECT_EQ(sync->lastError(), std::nullopt) << "being signed out is no failure";
    EXPECT_FALSE(sync->hasPendingRetry());
    // The count depends on the account. The row is still unsent in the history, but it belongs to
    // uid-1 and nobody is signed in, so it becomes 1 again only after the sign-in below.
    EXPECT_EQ(sync->pendingCount(), 0) << "no account, no rows owed to it";
    signIn();
    EXPECT_EQ(sync->pendingCount(), 1) << "the row waited for its account to come back";
}

// A row recorded with no account could go to anyone who signs in, but not while nobody is.
TEST_F(SyncNetTest, RowsRecordedWithNoAccountWaitWhileSignedOut)
{
    // Signed out before the session is recorded, so its link is stored without an account. In the
    // test above the link was recorded first and carries one.
    auth->signOut();
    runSession(10, {0});
    ASSERT_EQ(storedHistory().sessions.value(0).links.value(0).uid, std::nullopt);
    fake.clearRequests();
    await(sync->syncPending());
    EXPECT_EQ(requestCount(QStringLiteral("POST"), sessionsPath), 0);
    EXPECT_EQ(sync->lastError(), std::nullopt) << "being signed out is no failure";
    EXPECT_FALSE(sync->hasPendingRetry());

    signIn();
    await(sync->syncPending());
    EXPECT_EQ(requestCount(QStringLiteral("POST"), sessionsPath), 1);
    EXPECT_EQ(sync->pendingCount(), 0);
}

// One retry waits at a time, and only while a run has failed: a failed run replaces the
// waiting retry and a run that succeeded drops it, so nothing is sent at a stale deadline.
TEST_F(SyncNetTest, ARetryIsReplacedOrDroppedNeverDoubled)
{
    runSession(10, {0});
    // Two failures: the first run uses one at second 0, the second run uses the other at second 5.
    // The third post then succeeds.
    fake.fail(sessionsPath, QStringLiteral("500"), 2);
    await(sync->syncPending());
    ASSERT_EQ(clock.secondsUntilNext(), 15);
    clock.advance(5);
    await(sync->syncPending()); // fails again while the retry waits
    EXPECT_EQ(clock.pendingCount(), 1);
    EXPECT_EQ(clock.secondsUntilNext(), 30) << "the next step of the back-off, from now";
    const int posts = requestCount(QStringLiteral("POST"), sessionsPath);
    // The first retry was due at second 15 and its replacement is due at second 35. These 29 s
    // lead to second 34, well past the old deadline, and the second after them reaches the new
    // one.
    clock.advance(29);
    ASSERT_TRUE(waitForIdleSync());
    EXPECT_EQ(requestCount(QStringLiteral("POST"), sessionsPath), posts) << "nothing at the old deadline";
    clock.advance(1);
    ASSERT_TRUE(waitForIdleSync());
    EXPECT_EQ(requestCount(QStringLiteral("POST"), sessionsPath), posts + 1);
    EXPECT_EQ(sync->pendingCount(), 0);

    // A run asked for by someone else succeeds while a retry waits: the retry is gone.
    runSession(1, {0});
    fake.fail(sessionsPath, QStringLiteral("500"), 1);
    await(sync->syncPending());
    ASSERT_TRUE(sync->hasPendingRetry());
    // The single fault was used up by the run before, so this one succeeds while the retry of that
    // run is still waiting.
    await(sync->syncPending());
    EXPECT_EQ(sync->pendingCount(), 0);
    EXPECT_FALSE(sync->hasPendingRetry());
    EXPECT_EQ(clock.pendingCount(), 0);
    manager->start(test::mode(QStringLiteral("Work")), 600);
    // This row is owed but no sync is asked for. If the dropped retry were still alive, the 60 s
    // below would reach its 15 s deadline and send the row.
    manager->switchLink(taskLink(QStringLiteral("late")));
    clock.advance(5);
    manager->end(false);
    const int sent = requestCount(QStringLiteral("POST"), sessionsPath);
    clock.advance(60);
    ASSERT_TRUE(waitForIdleSync());
    EXPECT_EQ(requestCount(QStringLiteral("POST"), sessionsPath), sent)
        << "the new row waits for its own sync";
}

TEST_F(SyncNetTest, TransientFailuresLoseNothing)
{
    // `times` is how many answers are spoiled and `extra` holds settings for the fault, such as
    // the status to reply with. `error` is the text that lastError() must give after the run.
    struct Case {
        const char *kind;
        int times;
        QJsonObject extra;
        const char *error;
    };
    // Each count has to be used up by one run, because the retry below must succeed. That holds
    // for the two 401 replies as well: with one left over, the retry would run into it.
    const QList<Case> cases = {
        {"500", 1, {}, "Verdale replied with 500."},
        {"429", 1, {}, "Verdale asked us to slow down."},
        // The network stack tries a dropped request once more by itself.
        {"drop", 2, {}, "No connection to Verdale."},
        {"status", 1, {{QStringLiteral("status"), 408}}, "Verdale replied with 408."},
        {"status", 1, {{QStringLiteral("status"), 503}}, "Verdale replied with 503."},
        {"401", 2, {}, "Sign in to Verdale first."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // Switches at 0 and 5 make two rows, t0 and t5. Both still count as pending after the
        // failure, because the run stops at the first and never tries the second.
        runSession(10, {0, 5});
        ASSERT_EQ(sync->pendingCount(), 2);
        fake.fail(sessionsPath, QString::fromLatin1(c.kind), c.times, c.extra);
        await(sync->syncPending());
        EXPECT_EQ(sync->lastError(), QString::fromLatin1(c.error));
        EXPECT_EQ(sync->pendingCount(), 2) << "the failing row stops the run";
        ASSERT_TRUE(sync->hasPendingRetry());
        // The retry brings the queue to zero and clears the error, so the next case starts from an
        // empty queue.
        clock.advance(clock.secondsUntilNext());
        ASSERT_TRUE(waitForIdleSync());
        EXPECT_EQ(sync->pendingCount(), 0);
        EXPECT_EQ(sync->lastError(), std::nullopt);
    }
    const QMap<QString, int> counts = accepts();
    // Six cases with two rows each make 12 ids. The task ids repeat from case to case, but every
    // link has an id of its own, and that is what the planner counts by.
    EXPECT_EQ(counts.size(), 2 * cases.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << qPrintable(it.key());
}

TEST_F(SyncNetTest, SlowRepliesLoseNothing)
{
    // Slow but in time: accepted in the same run.
    runSession(10, {0});
    // The delay passes in real time while the test's clock stands still, so the request cannot
    // time out however slow the machine is.
    fake.fail(sessionsPath, QStringLiteral("slow"), 1, QJsonObject{{QStringLiteral("delayMs"), 300}});
    await(sync->syncPending());
    EXPECT_EQ(sync->pendingCount(), 0);

    // Too slow: the request times out and the row goes again, under the same id.
    runSession(10, {0});
    const QString id = text(manager->archive().sessions.last().links[0].id);
    fake.clearRequests();
    fake.fail(sessionsPath, QStringLiteral("slow"), 1, QJsonObject{{QStringLiteral("delayMs"), 2000}});
    // Not awaited: the request has to be under way when the clock is moved past its time-out.
    sync->syncPending();
    // The clock may move only once the fake has logged the request. Moved earlier, it could end
    // the attempt before anything reached the planner, and the two posts expected below would be
    // one.
    ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("POST"), sessionsPath) == 1; }));
    clock.advance(VerdaleClient::requestTimeout);
    ASSERT_TRUE(waitForIdleSync());
    EXPECT_EQ(sync->lastError(), QStringLiteral("No connection to Verdale."));
    EXPECT_EQ(sync->pendingCount(), 1);
    clock.advance(clock.secondsUntilNext());
    ASSERT_TRUE(waitForIdleSync());
    EXPECT_EQ(sync->pendingCount(), 0);
    const auto posts = fake.requestsTo(sessionsPath);
    // The second post must repeat the id of the first. The planner may have taken the row although
    // the reply came too late, and only the id shows it that both posts mean the same row.
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(bodyOf(posts[0]).value(QLatin1String("id")).toString(), id);
    EXPECT_EQ(bodyOf(posts[1]).value(QLatin1String("id")).toString(), id);
    EXPECT_TRUE(storedHistory().sessions.last().links[0].syncedAt);
}

TEST_F(SyncNetTest, ARowRefusedForGoodIsMarkedAndTheOthersGoOn)
{
    const QUuid first = runSession(10, {0});
    runSession(10, {0});
    const QUuid plain = runSession(5);
    // Only the next request gets this reply, so the first row is refused and the two after it are
    // accepted in the same run.
    fake.respond(sessionsPath, 422,
                 QJsonObject{{QStringLiteral("error"), QStringLiteral("weekId is not a week")}});
    await(sync->syncPending());

    EXPECT_EQ(sync->pendingCount(), 0);
    // The refused row is no longer pending, but it does not count as pushed either.
    EXPECT_EQ(sync->pushedCount(), 2);
    EXPECT_FALSE(sync->hasPendingRetry()) << "nothing left that a retry could send";
    // The error of the refused row stays visible although later rows of the same run were
    // accepted.
    EXPECT_EQ(sync->lastError(), QStringLiteral("Verdale replied with 422."));
    ASSERT_EQ(sync->rejectedRows().size(), 1);
    EXPECT_EQ(sync->rejectedRows()[0].sessionID, first);

    const SessionArchive stored = storedHistory();
    const SessionLink refused = stored.sessions[0].links[0];
    EXPECT_EQ(refused.rejectedAt, storedNow());
    EXPECT_EQ(refused.rejectionMessage, QStringLiteral("Verdale replied with 422."));
    EXPECT_EQ(refused.syncedAt, std::nullopt);
    EXPECT_TRUE(stored.sessions[1].links[0].syncedAt);
    EXPECT_EQ(stored.sessions[2].id, plain);
    EXPECT_TRUE(stored.sessions[2].verdaleSyncedAt);

    // It stays refused across runs and restarts, visible, until the rows are sent again on purpose.
    startServices();
    fake.clearRequests();
    await(sync->syncPending());
    EXPECT_EQ(requestCount(QStringLiteral("POST"), sessionsPath), 0);
    EXPECT_EQ(sync->rejectedRows().size(), 1);
    sync->retryRejected();
    ASSERT_TRUE(waitForIdleSync());
    EXPECT_TRUE(sync->rejectedRows().isEmpty());
    EXPECT_TRUE(storedHistory().sessions[0].links[0].syncedAt);
    // The reply of 422 was not an acceptance, so the row counts once, from the post that
    // retryRejected() caused.
    EXPECT_EQ(accepts().value(text(refused.id)), 1);
}

TEST_F(SyncNetTest, OnlyAnAnswerThatTheRowIsMalformedRefusesIt)
{
    for (int status : {400, 422, 403, 404, 405, 408, 409, 413, 429, 500}) {
        SCOPED_TRACE(status);
        runSession(10, {0});
        fake.respond(sessionsPath, status, QJsonObject{});
        await(sync->syncPending());
        // Only 400 and 422 say something about the row itself. The other codes may come from a
        // proxy, a wrong address or a busy server, so the row stays queued and a retry is set.
        const bool refused = status == 400 || status == 422;
        // The first `!` turns the optional into a plain bool. Both sides are negated, so the line
        // demands that rejectedAt is set exactly when the row is refused.
        EXPECT_EQ(!storedHistory().sessions.last().links[0].rejectedAt, !refused);
        EXPECT_EQ(sync->hasPendingRetry(), !refused);
        // The planned reply served for one request only, so a row that was kept is accepted now
        // and its retry is gone before the next status is tried.
        sync->syncNow(); // clears the way for the next case
        ASSERT_TRUE(waitForIdleSync());
    }
}

TEST_F(SyncNetTest, AWrongBasePathOrAProxysRefusalKeepsTheWholeQueue)
{
    runSession(10, {0, 5});
    runSession(5);
    // Every request answered 404, as under a wrong base path, then 403, as from a proxy.
    const QStringList bases = {fake.origin() + QStringLiteral("/wrong"),
                               fake.origin() + QStringLiteral("/api")};
    for (const QString &base : bases) {
        SCOPED_TRACE(qPrintable(base));
        // The order matters: rebuild() replaces the client and the account that the services were
        // built on, so they are stopped before it and started again only after the new sign-in.
        stopServices();
        rebuild(VerdaleConfig(base, QString::fromLatin1(FakePlannerProcess::apiKey), fake.origin(),
                              fake.origin()));
        signIn();
        startServices();
        // The first base yields 404 by itself, as nothing is served under it. The second needs the
        // 403 planted, and for every request, as a proxy would give it.
        if (base.endsWith(QLatin1String("/api")))
            fake.respond(sessionsPath, 403, QJsonObject{{QStringLiteral("error"), QStringLiteral("proxy")}},
                         -1);
        fake.clearRequests();
        await(sync->syncPending());
        EXPECT_EQ(sync->pendingCount(), 3);
        EXPECT_TRUE(sync->rejectedRows().isEmpty());
        EXPECT_TRUE(sync->hasPendingRetry());
        // All requests are counted, whatever their path, because those under the wrong base do not
        // start with sessionsPath. One request for three waiting rows shows that the run did not
        // go on to the second.
        EXPECT_EQ(fake.requests().size(), 1) << "the run stops at the first refusal";
        // The services are new for each base, so their back-off begins at its first step again.
        EXPECT_EQ(clock.secondsUntilNext(), 15);
    }

    // Once the planner answers again, every row goes.
    fake.control("DELETE", QStringLiteral("fail"));
    clock.advance(clock.secondsUntilNext());
    ASSERT_TRUE(waitForIdleSync());
    EXPECT_EQ(sync->pendingCount(), 0);
    EXPECT_EQ(accepts().size(), 3);
}

TEST_F(SyncNetTest, RowsPendingAtARestartAreSent)
{
    runSession(10, {0, 3});
    runSession(5);
    fake.fail(sessionsPath, QStringLiteral("drop"), -1);
    await(sync->syncPending());
    EXPECT_EQ(sync->pendingCount(), 3);
    EXPECT_TRUE(sync->hasPendingRetry());

    fake.control("DELETE", QStringLiteral("fail"));
    // The restart drops the waiting retry along with the old service. The queue survives because
    // it is worked out from the unsent rows in the history file and not kept in memory.
    startServices();
    EXPECT_EQ(sync->pendingCount(), 3);
    await(sync->syncPending());
    EXPECT_EQ(sync->pendingCount(), 0);
    EXPECT_EQ(accepts().size(), 3);
}

TEST_F(SyncNetTest, ASyncAskedForDuringARunRunsOnceMore)
{
    runSession(10, {0});
    // This second session is unlinked and runs while the first one's row is being sent, so it owes
    // nothing until it ends.
    manager->start(test::mode(QStringLiteral("Work")), 1200);
    clock.advance(300);
    // A reply delayed by 400 ms holds the run open long enough for the session to end and for the
    // second request for a sync to find it busy.
    fake.fail(sessionsPath, QStringLiteral("slow"), 1, QJsonObject{{QStringLiteral("delayMs"), 400}});
    sync->syncPending();
    ASSERT_TRUE(sync->isSyncing());
    // A session ends while the run is under way; the hub asks for a sync, which finds the run.
    manager->end(false);
    // The second call returns at once and only notes that another pass is wanted. That is why the
    // service is still syncing after this await.
    await(sync->syncPending());
    EXPECT_TRUE(sync->isSyncing());
    ASSERT_TRUE(waitForIdleSync());
    EXPECT_EQ(sync->pendingCount(), 0) << "the run went once more for the new row";
    EXPECT_FALSE(sync->hasPendingRetry());
    // One row is the link of the first session, the other the whole second session, which ended
    // after the run had begun.
    EXPECT_EQ(accepts().size(), 2);
}

TEST_F(SyncNetTest, HabitTicksAreSentOnceAndFailuresKept)
{
    fake.seed(QJsonObject{{QStringLiteral("habits"),
                           QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("h1")},
                                                  {QStringLiteral("name"), QStringLiteral("Read")}}}}});
    await(sync->markHabitDone(QStringLiteral("h1")));
    const QJsonObject habit = fake.state().value(QLatin1String("habits")).toArray().at(0).toObject();
    const QJsonObject history = habit.value(QLatin1String("history")).toObject();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.begin().value().toObject().value(QLatin1String("status")).toString(),
              QStringLiteral("completed"));
    EXPECT_EQ(sync->lastError(), std::nullopt);

    fake.clearRequests();
    // A tick that fails is reported and then left: no retry is set and no second request is made.
    // That differs from session rows, which stay queued in the history.
    await(sync->markHabitDone(QStringLiteral("missing")));
    EXPECT_EQ(sync->lastError(), QStringLiteral("Verdale replied with 404."));
    EXPECT_FALSE(sync->hasPendingRetry());
    EXPECT_EQ(fake.requests().size(), 1);
}

TEST_F(SyncNetTest, LiveRecordFollowsTheSession)
{
    wirePresence();
    const QString device = VerdalePresence::deviceID(*deviceDefaults());
    manager->start(test::mode(QStringLiteral("Work")), 1500);
    // Publishing goes over the network after start() has returned, so the test waits for its
    // result before it reads the planner's state.
    ASSERT_TRUE(waitUntil([&] { return presence->lastPublishedAt().has_value(); }));
    QList<QJsonObject> live = liveRecords();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0].value(QLatin1String("deviceId")).toString(), device);
    EXPECT_EQ(live[0].value(QLatin1String("state")).toString(), QStringLiteral("running"));
    EXPECT_EQ(live[0].value(QLatin1String("source")).toString(), QStringLiteral("desktop"));
    EXPECT_EQ(live[0].value(QLatin1String("deviceName")).toString(),
              VerdalePresence::deviceName(QSysInfo::machineHostName()));

    // Every 30 s while it lasts.
    for (int beat = 1; beat <= 2; ++beat) {
        fake.clearRequests();
        clock.advance(30);
        // Two waits are needed: the fake logs a request before its reply has arrived, and
        // lastPublishedAt() changes only with the reply. Moving the clock between the two could
        // bring the next beat into an unfinished publish.
        ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("PUT"), livePath) == 1; }));
        ASSERT_TRUE(waitUntil([&] { return presence->lastPublishedAt() == clock.now(); }));
        // The clock moves only in these steps, so the planner shows 30 s after the first beat and
        // 60 s after the second.
        EXPECT_EQ(liveRecords().value(0).value(QLatin1String("elapsedSec")).toInt(), 30 * beat);
    }

    manager->pause(PauseReason::user);
    ASSERT_TRUE(waitUntil([&] {
        return liveRecords().value(0).value(QLatin1String("state")).toString() == QLatin1String("paused");
    }));

    // Ended: the record goes, the heartbeat stops.
    fake.clearRequests();
    manager->end(false);
    ASSERT_TRUE(waitUntil([&] { return liveRecords().isEmpty(); }));
    EXPECT_FALSE(presence->isHeartbeating());
    ASSERT_TRUE(waitUntil([&] { return !presence->lastPublishedAt(); }));
    EXPECT_EQ(requestCount(QStringLiteral("DELETE"), livePath + QLatin1Char('/') + device), 1);

    // Saves while nothing runs (a sync of the rows, a skipped prompt) delete nothing.
    manager->recordSkip();
    manager->recordSkip();
    await(sync->syncPending());
    await(presence->refreshOthers());
    // A heartbeat still running would fire twice in these 60 s. The awaited reads on both sides
    // give a stray request time to reach the log before it is counted.
    clock.advance(60);
    await(presence->refreshOthers());
    // The log was cleared just before the session ended, so this one DELETE is the one already
    // seen above and the saves since then have added none.
    EXPECT_EQ(requestCount(QStringLiteral("DELETE"), livePath), 1);
    EXPECT_EQ(requestCount(QStringLiteral("PUT"), livePath), 0);
}

TEST_F(SyncNetTest, ARecordLeftByAFailedDeleteIsDeletedAfterTheNextStart)
{
    wirePresence();
    const QString device = VerdalePresence::deviceID(*deviceDefaults());
    const QString record = livePath + QLatin1Char('/') + device;
    manager->start(mode(QStringLiteral("Work")), 1500);
    ASSERT_TRUE(waitUntil([&] { return liveRecords().size() == 1; }));
    // The fault is tied to the DELETE method and to this device's own path, and it is good for one
    // request. Publishing and the later delete work normally.
    fake.fail(record, QStringLiteral("500"), 1,
              QJsonObject{{QStringLiteral("method"), QStringLiteral("DELETE")}});
    manager->end(false);
    ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("DELETE"), record) == 1; }));
    // The local time is cleared even though the delete failed, so it cannot serve as proof that
    // the planner's record is gone. liveRecords() is asked for that.
    ASSERT_TRUE(waitUntil([&] { return !presence->lastPublishedAt(); }));
    EXPECT_EQ(liveRecords().size(), 1) << "the delete failed";

    // The app quits and starts again: the start-up registration deletes the record, once.
    startServices();
    fake.clearRequests();
    await(presence->register_());
    EXPECT_TRUE(liveRecords().isEmpty());
    EXPECT_EQ(requestCount(QStringLiteral("DELETE"), record), 1);
    startServices();
    await(presence->register_());
    // The log has not been cleared since the first registration, so a count of 1 means that this
    // second one sent no delete.
    EXPECT_EQ(requestCount(QStringLiteral("DELETE"), record), 1) << "nothing left to delete";

    // A session that runs at the start is published anew instead.
    manager->start(mode(QStringLiteral("Work")), 1500);
    ASSERT_TRUE(waitUntil([&] { return liveRecords().size() == 1; }));
    // The session is still running when the services are replaced, and the new manager takes it up
    // from the history file. Registration must then leave the record alone.
    startServices();
    fake.clearRequests();
    await(presence->register_());
    EXPECT_EQ(requestCount(QStringLiteral("DELETE"), record), 0);
}

TEST_F(SyncNetTest, APublishThatFinishesLateDoesNotOutliveTheClear)
{
    wirePresence();
    int changes = 0;
    // The signal is counted because the value is empty both before the publish and after the
    // clear. Only two changes prove that it was set in between.
    QObject::connect(presence.get(), &VerdalePresence::lastPublishedAtChanged, [&] { ++changes; });
    fake.fail(
        livePath, QStringLiteral("slow"), 1,
        QJsonObject{{QStringLiteral("method"), QStringLiteral("PUT")}, {QStringLiteral("delayMs"), 500}});
    manager->start(test::mode(QStringLiteral("Work")), 1500);
    // The session ends while its publish is held up for 500 ms. If the delete were sent at once,
    // it could be handled first, and the late publish would leave a record behind for good.
    manager->end(true);
    // The publish lands, then the delete: set, then cleared.
    ASSERT_TRUE(waitUntil([&] { return changes >= 2; }));
    EXPECT_EQ(presence->lastPublishedAt(), std::nullopt);
    EXPECT_TRUE(liveRecords().isEmpty());
    const auto requests = fake.requests();
    QStringList order;
    for (const QJsonObject &request : requests) {
        if (request.value(QLatin1String("path")).toString().startsWith(livePath))
            order.append(request.value(QLatin1String("method")).toString());
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("PUT"), QStringLiteral("DELETE")}));

    // A change that comes while a write is under way replaces the ones queued before it.
    fake.fail(
        livePath, QStringLiteral("slow"), 1,
        QJsonObject{{QStringLiteral("method"), QStringLiteral("PUT")}, {QStringLiteral("delayMs"), 300}});
    fake.clearRequests();
    // The first start begins a slow write, and the four changes that follow come while it is under
    // way. Pause, resume and end are each replaced by the next change, so only the start of
    // "Reading" is written: two PUTs in all.
    manager->start(test::mode(QStringLiteral("Work")), 1500);
    manager->pause(PauseReason::user);
    manager->resume();
    manager->end(false);
    manager->start(test::mode(QStringLiteral("Reading")), 1500);
    ASSERT_TRUE(waitUntil([&] {
        const auto live = liveRecords();
        return live.size() == 1 &&
               live[0].value(QLatin1String("modeName")).toString() == QLatin1String("Reading");
    }));
    ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("PUT"), livePath) == 2; }));
    EXPECT_EQ(requestCount(QStringLiteral("DELETE"), livePath), 0)
        << "the delete was overtaken before it went";
}

TEST_F(SyncNetTest, TheWebTimerIsNoticedBeforeOtherDevices)
{
    auto record = [](const char *device, const char *source, const char *state) {
        return QJsonObject{{QStringLiteral("deviceId"), QString::fromLatin1(device)},
                           {QStringLiteral("source"), QString::fromLatin1(source)},
                           {QStringLiteral("state"), QString::fromLatin1(state)},
                           {QStringLiteral("taskTitle"), QStringLiteral("Essay")}};
    };
    // The fake lists records by device id: the other desktop comes first.
    fake.seed(QJsonObject{{QStringLiteral("live"), QJsonArray{record("a-desktop", "desktop", "running"),
                                                              record("z-web", "web", "paused")}}});
    // The first read comes with the call itself: the clock has not moved when the record is waited
    // for.
    presence->startPolling();
    ASSERT_TRUE(waitUntil([&] { return presence->otherLive().has_value(); }));
    EXPECT_EQ(presence->otherLive()->deviceID, QStringLiteral("z-web"));
    EXPECT_TRUE(presence->webIsFocusing()) << "a paused web timer still counts";

    fake.seed(QJsonObject{{QStringLiteral("live"), QJsonArray{record("z-web", "web", "break")}}});
    fake.clearRequests();
    clock.advance(VerdalePresence::pollInterval);
    // otherLive() already has a value from the first read, so the wait has to be for the new state
    // and not merely for a record.
    ASSERT_TRUE(waitUntil(
        [&] { return presence->otherLive() && presence->otherLive()->state == QLatin1String("break"); }));
    EXPECT_FALSE(presence->webIsFocusing());
    EXPECT_EQ(requestCount(QStringLiteral("GET"), livePath), 1);

    presence->stopPolling();
    fake.clearRequests();
    // Three poll intervals pass after polling has stopped. With the timer still alive, its reads
    // would be counted on top of the one asked for below.
    clock.advance(VerdalePresence::pollInterval * 3);
    await(presence->refreshOthers());
    EXPECT_EQ(requestCount(QStringLiteral("GET"), livePath), 1) << "only the read asked for here";
    EXPECT_EQ(presence->otherLive()->deviceID, QStringLiteral("z-web"))
        << "our own record is never the other one";

    // A failed read keeps the last answer.
    fake.fail(livePath, QStringLiteral("500"));
    await(presence->refreshOthers());
    EXPECT_TRUE(presence->otherLive().has_value());
}

TEST_F(SyncNetTest, RegistrationAndTheClearAtSignOut)
{
    wirePresence();
    // One failure is planted, so the first registration fails and the same call made again
    // succeeds: a failed attempt does not block a later one.
    fake.fail(QStringLiteral("/api/planner/focus/devices"), QStringLiteral("500"));
    await(presence->register_());
    EXPECT_FALSE(presence->isRegistered());
    await(presence->register_());
    EXPECT_TRUE(presence->isRegistered());
    const QJsonObject device = fake.state().value(QLatin1String("devices")).toArray().at(0).toObject();
    EXPECT_EQ(device.value(QLatin1String("deviceId")).toString(),
              VerdalePresence::deviceID(*deviceDefaults()));
    EXPECT_EQ(device.value(QLatin1String("platform")).toString(), QStringLiteral("linux"));
    EXPECT_EQ(device.value(QLatin1String("name")).toString(),
              VerdalePresence::deviceName(QSysInfo::machineHostName()));

    manager->start(test::mode(QStringLiteral("Work")), 1500);
    ASSERT_TRUE(waitUntil([&] { return liveRecords().size() == 1; }));
    // Sign-out: the record is gone by the time clear() returns, before the tokens are dropped.
    presence->stopPolling();
    await(presence->clear());
    EXPECT_TRUE(liveRecords().isEmpty());
    auth->signOut();
    // The callback is still wired, so ending the session tells presence about a change while
    // nobody is signed in. That, the second clear() and the sync must all pass without an account
    // and leave nothing running.
    manager->end(false);
    await(presence->clear());
    await(sync->syncPending());
    EXPECT_FALSE(presence->isHeartbeating());
    EXPECT_EQ(presence->lastPublishedAt(), std::nullopt);
}

// Sessions keep ending while the planner fails at random; once it recovers, every row has
// been accepted exactly once and is marked in the history file.
TEST_F(SyncNetTest, SoakRandomFailuresThenRecovery)
{
    // The default seed makes every ordinary run draw the same numbers. The trace below prints the
    // seed with a failure, and setting the variable to it brings the same draws back.
    const quint32 seed = qEnvironmentVariableIsSet("STILLWICK_SOAK_SEED")
                             ? quint32(qEnvironmentVariableIntValue("STILLWICK_SOAK_SEED"))
                             : 20261214u;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    wirePresence();
    const QStringList kinds = {QStringLiteral("500"), QStringLiteral("429"), QStringLiteral("drop"),
                               QStringLiteral("slow"), QStringLiteral("status")};

    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(waitForIdleSync());
        QList<int> switches;
        // Zero to three switches, each one to five minutes after the last, so the offsets always
        // ascend as runSession() needs. Draws of 3, 1 and 5 give {3, 4, 9}.
        for (int at = 0, n = int(random.bounded(4)); n > 0; --n) {
            at += int(random.bounded(1, 6));
            switches.append(at);
        }
        const bool rest = random.bounded(5) == 0;
        // The session ends one to four minutes after its last switch, so the last stretch has some
        // length: {3, 4, 9} runs for 10 to 13 minutes. Without switches it lasts 5 minutes and is
        // a row of its own.
        runSession(switches.isEmpty() ? 5 : switches.last() + int(random.bounded(1, 5)), switches,
                   random.bounded(4) == 0, rest ? ModeKind::rest : ModeKind::focus);
        // Up to two faults a round, about a quarter of them on the live record. The status is 503
        // because a 400 or 422 would refuse a row for good, and the check for an empty
        // rejectedRows() at the end could not hold.
        for (int n = int(random.bounded(3)); n > 0; --n) {
            const QString kind = kinds[random.bounded(int(kinds.size()))];
            fake.fail(random.bounded(4) == 0 ? livePath : sessionsPath, kind, 1,
                      QJsonObject{{QStringLiteral("delayMs"), 40}, {QStringLiteral("status"), 503}});
        }
        // Not awaited, so faults and further requests meet a run in progress. The next round
        // begins by waiting for it.
        sync->syncPending();
        if (random.bounded(3) == 0)
            sync->syncPending(); // asked again while that run is under way
        if (random.bounded(3) == 0) {
            // In about a third of the rounds the clock jumps to the waiting retry. In the others a
            // retry is left to fire while a later session moves the clock.
            ASSERT_TRUE(waitForIdleSync());
            if (sync->hasPendingRetry())
                clock.advance(clock.secondsUntilNext());
        }
    }

    // The planner recovers.
    fake.control("DELETE", QStringLiteral("fail"));
    // The number of attempts is limited so that a queue that never empties fails the checks below
    // and does not hang the test.
    for (int attempt = 0; attempt < 20 && sync->pendingCount() > 0; ++attempt) {
        ASSERT_TRUE(waitForIdleSync());
        if (sync->pendingCount() == 0)
            break;
        // A waiting retry is brought forward by the clock, which exercises the back-off itself.
        // syncNow() is for the case where rows are left and no retry is set.
        if (sync->hasPendingRetry())
            clock.advance(clock.secondsUntilNext());
        else
            sync->syncNow();
    }
    ASSERT_TRUE(waitForIdleSync());
    EXPECT_EQ(sync->pendingCount(), 0);
    EXPECT_TRUE(sync->rejectedRows().isEmpty());

    // The expected ids are rebuilt from the file and compared as a whole set. That catches a row
    // that was lost as well as one the planner has and the history does not.
    QSet<QString> expected;
    for (const Session &session : storedHistory().sessions) {
        if (session.links.isEmpty()) {
            EXPECT_TRUE(session.verdaleSyncedAt) << qPrintable(text(session.id));
            expected.insert(text(session.id));
        }
        // Time before the first switch has no link and so no row: a session with switches {3, 4,
        // 9} owes three rows and none for its first three minutes.
        for (const SessionLink &link : session.links) {
            EXPECT_TRUE(link.syncedAt) << qPrintable(text(link.id));
            expected.insert(text(link.id));
        }
    }
    const QMap<QString, int> counts = accepts();
    EXPECT_EQ(QSet<QString>(counts.keyBegin(), counts.keyEnd()), expected);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << "accepted more than once: " << qPrintable(it.key());
    // Each of the 40 rounds yields at least one row, so more than 40 shows that some sessions
    // really had several links.
    EXPECT_GT(expected.size(), 40);
}

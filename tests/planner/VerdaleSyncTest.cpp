// The sync and presence services' pure parts: which rows are owed, what a row and a live record
// carry, which answers refuse a row for good, and whose live record is shown.
#include "planner/VerdaleSync.h"

#include "planner/VerdaleAuth.h"
#include "planner/VerdaleClient.h"
#include "planner/VerdalePresence.h"
#include "planner/VerdaleWeek.h"
#include "platform/Defaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/MemorySecretStore.h"
#include "platform/fake/RecordingUrlOpener.h"
#include "sessions/InMemorySessionStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "testing/Fixtures.h"
#include "testing/TaskOutcome.h"

#include <QNetworkAccessManager>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// Takes ISO text with or without milliseconds. The inputs in this file end in Z, so they name UTC
// instants whatever the machine's zone.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

// The planned length is in seconds and may carry a fraction, which the rounding checks below rely
// on.
Session session(const QDateTime &start, double planned, SessionStatus status = SessionStatus::running)
{
    return test::session(SessionType::work, start, planned, status);
}

// The task id doubles as the title. Without an end the link stays open, which matters both for the
// rows owed and for the live record.
SessionLink link(const QString &taskID, const QDateTime &start, std::optional<QDateTime> end = std::nullopt)
{
    SessionLink l = test::taskLink(taskID, taskID, start);
    l.endedAt = end;
    return l;
}

// Wires the real services to fake or in-memory parts: a clock, a secret store, a URL opener, a
// session store and settings in a temporary folder. Sync and presence share one auth, client,
// manager, preferences, clock and defaults, so what one of them stores there the other sees. The
// auth gets std::nullopt as its first argument, and the client then reports that it is not
// configured.
class VerdaleSyncTest : public ::testing::Test {
protected:
    VerdaleSyncTest()
        : defaults(std::make_shared<Defaults>(dir.path(), QStringLiteral("test"))), preferences(defaults),
          manager(std::make_shared<InMemorySessionStore>(), preferences, clock),
          auth(std::nullopt, network,
               KeychainStore(secrets, QStringLiteral("test"), QStringLiteral("refreshToken")), defaults,
               clock, opener),
          client(auth, network, clock), sync(client, auth, manager, preferences, clock, defaults),
          presence(client, auth, manager, preferences, clock, defaults)
    {
        // Berlin is two hours ahead of UTC on the August dates used here, so a day or hour taken
        // from the UTC time by mistake shows up in the late-evening payload test.
        preferences.setTimeZone(QTimeZone("Europe/Berlin"));
    }

    // Members are built in the order they are declared, not in the order of the initializer list.
    // The folder must come before the defaults, which take its path, and the auth, client and
    // manager before the two services built from them.
    QTemporaryDir dir;
    FakeClock clock{utc("2026-08-28T12:00:00Z")};
    std::shared_ptr<Defaults> defaults;
    PreferencesStore preferences;
    SessionManager manager;
    QNetworkAccessManager network;
    MemorySecretStore secrets;
    RecordingUrlOpener opener;
    VerdaleAuth auth;
    VerdaleClient client;
    VerdaleSync sync;
    VerdalePresence presence;
};

} // namespace

// Covers the two kinds of row: one per ended link, and one for a whole session that has no links.
// They follow different rules about the moment the account was connected.
TEST_F(VerdaleSyncTest, RowsOwedBySessionsAndLinks)
{
    const QDateTime since = utc("2026-08-28T09:00:00Z");

    // The session starts an hour before the connection and is still running, yet its ended links
    // are owed. Link rows depend neither on the connection time nor on the session being over.
    Session linked = session(since.addSecs(-3600), 3600);
    linked.links = {link(QStringLiteral("a"), since.addSecs(-3600), since.addSecs(-3000)),
                    link(QStringLiteral("b"), since.addSecs(-3000), since.addSecs(-2400)),
                    link(QStringLiteral("c"), since.addSecs(-2400))};
    EXPECT_EQ(VerdaleSync::unsyncedRows(linked, since).size(), 2)
        << "the open link is no row, the connection plays no part";
    EXPECT_EQ(VerdaleSync::unsyncedRows(linked, std::nullopt).size(), 2)
        << "signed out: ended links still owed";
    // Either stamp alone settles a row: the first link is marked accepted, the second refused, and
    // the third is still open, so nothing is left to send.
    linked.links[0].syncedAt = since;
    linked.links[1].rejectedAt = since;
    EXPECT_TRUE(VerdaleSync::unsyncedRows(linked, since).isEmpty())
        << "accepted and refused rows are not sent";

    Session plain = session(since, 600, SessionStatus::completed);
    plain.type = SessionType::breakTime;
    plain.endedAt = since.addSecs(600);
    // A session without links is owed from its start time on: it must start at or after the
    // connection. The limit is inclusive, so starting at 09:00:00 counts for 09:00:00 but not for
    // 09:00:01.
    const auto rows = VerdaleSync::unsyncedRows(plain, since);
    ASSERT_EQ(rows.size(), 1) << "starting exactly at the connection counts";
    // The row for a whole session borrows the session's own id, which is why later tests pass the
    // same id twice when they mark such a row.
    EXPECT_EQ(rows[0].id, plain.id);
    EXPECT_EQ(rows[0].title, QStringLiteral("Break"));
    EXPECT_TRUE(VerdaleSync::unsyncedRows(plain, since.addSecs(1)).isEmpty())
        << "a second before the connection";
    // With no connection time a whole session is not owed, unlike the ended links above.
    EXPECT_TRUE(VerdaleSync::unsyncedRows(plain, std::nullopt).isEmpty());
    // The mode's name takes precedence over the title "Break", which stood in while the session
    // had no mode name.
    plain.modeName = QStringLiteral("Deep Work");
    EXPECT_EQ(VerdaleSync::unsyncedRows(plain, since)[0].title, QStringLiteral("Deep Work"));
    // A session without links has no link to carry the refusal, so the stamp sits on the session
    // itself.
    plain.verdaleRejectedAt = since;
    EXPECT_TRUE(VerdaleSync::unsyncedRows(plain, since).isEmpty());
}

// A row goes only to the account it was recorded under; one recorded before accounts were
// goes to whoever is signed in, and with no account known only such rows go.
TEST_F(VerdaleSyncTest, RowsBelongToTheAccountTheyWereRecordedUnder)
{
    const QDateTime since = utc("2026-08-28T09:00:00Z");
    const std::optional<QString> none;
    const std::optional<QString> ada = QStringLiteral("uid-1");
    const std::optional<QString> bea = QStringLiteral("uid-2");
    struct Case {
        std::optional<QString> recorded;
        std::optional<QString> signedIn;
        bool sent;
    };
    // Each case reads recorded account, signed-in account, sent. The last one matters when signed
    // out: a row recorded under a known account stays back instead of going out with no account to
    // match.
    const Case cases[] = {
        {none, ada, true}, {none, none, true}, {ada, ada, true}, {ada, bea, false}, {ada, none, false}};
    for (const Case &c : cases) {
        // This session is finished and starts exactly at the connection, so it would also qualify
        // as a whole-session row. The expected size of 1 shows that a session with links yields
        // its link rows and no extra row for the whole.
        Session linked = session(since, 600, SessionStatus::completed);
        linked.endedAt = since.addSecs(600);
        linked.links = {link(QStringLiteral("a"), since, since.addSecs(600))};
        linked.links[0].uid = c.recorded;
        Session plain = session(since, 600, SessionStatus::completed);
        plain.endedAt = since.addSecs(600);
        // Link rows are matched by the link's uid, whole sessions by verdaleUID, so both fields
        // are set to the same account and must give the same answer.
        plain.verdaleUID = c.recorded;
        const QString label = c.recorded.value_or(QStringLiteral("-")) + QStringLiteral(" to ") +
                              c.signedIn.value_or(QStringLiteral("-"));
        EXPECT_EQ(VerdaleSync::unsyncedRows(linked, since, c.signedIn).size(), c.sent ? 1 : 0)
            << qPrintable(label);
        const QList<SessionLink> whole = VerdaleSync::unsyncedRows(plain, since, c.signedIn);
        EXPECT_EQ(whole.size(), c.sent ? 1 : 0) << qPrintable(label);
        if (!whole.isEmpty()) {
            // The row keeps the account it was recorded under. One recorded without an account
            // stays without one, even when somebody is signed in.
            EXPECT_EQ(whole[0].uid, c.recorded);
        }
    }
}

TEST_F(VerdaleSyncTest, RowPayloadInThePreferredZone)
{
    // 23:30 on Friday 2026-08-28 in Berlin; its week began on Saturday the 22nd.
    const QDateTime start = utc("2026-08-28T21:30:00Z");
    Session s = session(start, 1800.5, SessionStatus::cancelled);
    // The first row covers seconds 0 to 600, the second 600 to 1200, where the session ends. The
    // pauses and distractions below are placed around the border at 600.
    s.links = {link(QStringLiteral("a"), start, start.addSecs(600)),
               link(QStringLiteral("b"), start.addSecs(600))};
    s.endedAt = start.addSecs(1200);
    s.links[1].endedAt = s.endedAt;
    // The first pause overlaps the first row for 60 s, giving 600 - 60 = 540 s. The second begins
    // at the row's end and takes nothing off. Counting pauses goes the other way: the first began
    // before the row and is left out, the second begins at 600 and counts.
    s.pauseIntervals = {PauseInterval{start.addSecs(-60), start.addSecs(60)}, // began before the row
                        PauseInterval{start.addSecs(600), start.addSecs(700)}};
    // One distraction falls on the row's last second and one a second later, so the first row must
    // count 1 and not 2.
    s.distractions = {
        DistractionEvent{
            QUuid::createUuid(), s.id, start.addSecs(600), QStringLiteral("x"), QStringLiteral("X"), {}},
        DistractionEvent{
            QUuid::createUuid(), s.id, start.addSecs(601), QStringLiteral("x"), QStringLiteral("X"), {}}};

    // Start from here when changing the payload: day, weekday, hour and week all come from the
    // row's start in the preferred zone, 21:30 UTC being 23:30 in Berlin.
    const FocusSessionPayload first = sync.payload(s.links[0], s);
    EXPECT_EQ(first.id, s.links[0].id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(first.dayID, QStringLiteral("fri"));
    EXPECT_EQ(first.localDow, 5);
    EXPECT_EQ(first.localHour, 23);
    EXPECT_EQ(first.weekID, VerdaleWeek::weekID(utc("2026-08-22T10:00:00Z"), QTimeZone("Europe/Berlin")));
    EXPECT_EQ(first.durationSec, 540) << "less the pause's minute inside the row";
    EXPECT_EQ(first.plannedSec, 1801) << "halves away from zero";
    EXPECT_EQ(first.distractions, 1) << "a distraction at the row's very end counts";
    EXPECT_EQ(first.pauses, 1) << "a pause counts by its start only";
    // The session was cancelled, but the link that ended before it did is still reported as
    // completed. The link that ran up to the cancelled end is the abandoned one.
    EXPECT_EQ(first.outcome, QStringLiteral("completed"));
    EXPECT_EQ(first.mode, QStringLiteral("focus"));
    // Rows and live records are tied to the same stored device id, so the planner gets one id per
    // installation from both services.
    EXPECT_EQ(first.deviceID, defaults->stringValue(QString::fromLatin1(VerdalePresence::deviceIDKey)));
    EXPECT_EQ(sync.payload(s.links[1], s).outcome, QStringLiteral("abandoned"));

    Session whole = session(start, 1500, SessionStatus::completed);
    whole.modeKind = ModeKind::rest;
    whole.endedAt = start.addSecs(1500);
    // The session spans 1500 s, but the row takes its length from focusedDuration: 1499.5 rounds
    // up to 1500, 1499.49 down to 1499. Using the span would fail the second pair.
    for (const auto &[focused, expected] : {std::pair{1499.5, 1500LL}, std::pair{1499.49, 1499LL}}) {
        whole.focusedDuration = focused;
        const FocusSessionPayload body = sync.payload(VerdaleSync::wholeSessionRow(whole), whole);
        EXPECT_EQ(body.durationSec, expected) << focused;
        EXPECT_EQ(body.mode, QStringLiteral("break"));
        EXPECT_EQ(body.taskID, std::nullopt);
    }
}

TEST_F(VerdaleSyncTest, NothingIsSentWithoutAPlannerToSendTo)
{
    // The rest of the test means nothing with a configured client, so it stops here if that ever
    // changes.
    ASSERT_FALSE(client.isConfigured());
    manager.start(test::mode(QStringLiteral("Work")), 600);
    manager.switchLink(test::taskLink(QStringLiteral("a"), QStringLiteral("A")));
    clock.advance(60);
    // Ending the session closes the open link after 60 s, and that makes it a pending row. Without
    // it, the checks below would pass merely because there was nothing to send.
    manager.end(false);
    ASSERT_EQ(sync.pendingCount(), 1);

    const auto run = test::start(sync.syncPending());
    // The task is already done when it is looked at, without the test turning an event loop, so
    // the run must end early rather than wait for an answer.
    EXPECT_TRUE(run->done);
    EXPECT_EQ(sync.lastError(), std::nullopt) << "no planner set up is no failure";
    EXPECT_FALSE(sync.hasPendingRetry());
    EXPECT_EQ(sync.pushedCount(), 0);
}

TEST_F(VerdaleSyncTest, TheLatestAcceptanceAndTheRefusedRowsOverTheWholeHistory)
{
    const QDateTime t = clock.now();
    // Runs one session to its end, giving each link 60 s before the next takes over, and returns
    // its id from the end of the archive. An empty list makes a session without links.
    auto finish = [&](const QList<SessionLink> &links) {
        manager.start(test::mode(QStringLiteral("Work")), 3600);
        for (const SessionLink &link : links) {
            manager.switchLink(link);
            clock.advance(60);
        }
        clock.advance(60);
        manager.end(false);
        return manager.archive().sessions.last().id;
    };
    const SessionLink a1 = test::taskLink(QStringLiteral("a1"), QStringLiteral("A1"));
    const SessionLink a2 = test::taskLink(QStringLiteral("a2"), QStringLiteral("A2"));
    const QUuid linked = finish({a1, a2});
    const QUuid plain = finish({});
    const QUuid refused = finish({});

    // The planner accepted the rows in another order than the history lists them.
    manager.markLinkSynced(linked, a2.id, t.addSecs(300));
    manager.markLinkSynced(linked, a1.id, t.addSecs(100));
    manager.markLinkSynced(plain, plain, t.addSecs(200));
    // The newest time wins, 300 out of 300, 100 and 200. It was neither marked last nor does it
    // belong to the last session, so taking the final entry of either order would fail.
    EXPECT_EQ(sync.lastAcceptedAt(), t.addSecs(300));

    const QString message = QStringLiteral("Verdale replied with 400.");
    // The refusal is later than every acceptance, at 400, so it would show if refusals leaked into
    // lastAcceptedAt.
    manager.markLinkRejected(refused, refused, t.addSecs(400), message);
    const QList<VerdaleSync::RejectedRow> rows = sync.rejectedRows();
    ASSERT_EQ(rows.size(), 1) << "a whole session without links is one refused row";
    EXPECT_EQ(rows[0].sessionID, refused);
    EXPECT_EQ(rows[0].row.id, refused);
    EXPECT_EQ(rows[0].row.rejectedAt, t.addSecs(400));
    EXPECT_EQ(rows[0].row.rejectionMessage, message);
    EXPECT_EQ(sync.lastAcceptedAt(), t.addSecs(300)) << "a refusal is no acceptance";
}

TEST_F(VerdaleSyncTest, WhichAnswersRefuseARowForGood)
{
    // Refusal is decided by exact status, not by the 4xx range: 401, 404, 409, 413 and 429 below
    // are not refusals. Widening the rule would give up rows for good over answers that may
    // change.
    for (int status : {400, 422})
        EXPECT_TRUE(VerdaleSync::isRejection(status)) << status;
    for (int status : {0, 200, 302, 401, 403, 404, 405, 408, 409, 410, 413, 429, 499, 500, 502, 503})
        EXPECT_FALSE(VerdaleSync::isRejection(status)) << status;
}

TEST_F(VerdaleSyncTest, LiveRecordOfASession)
{
    const QDateTime start = utc("2026-08-28T08:00:00Z"); // 10:00 in Berlin
    Session s = session(start, 1500.5);
    s.pauseIntervals = {PauseInterval{start.addSecs(300), start.addSecs(600)}};
    // 1200.4 s after the start. Less the 300 s pause that leaves 900.4 s, reported as 900, while
    // the planned 1500.5 s becomes 1501.
    const QDateTime now = start.addMSecs(1200 * 1000 + 400);

    LiveSessionPayload live = presence.payload(s, now);
    EXPECT_EQ(live.state, QStringLiteral("running"));
    EXPECT_EQ(live.elapsedSec, 900);
    EXPECT_EQ(live.plannedSec, 1501);
    EXPECT_EQ(live.taskTitle, QStringLiteral("Work")) << "no link, no mode name";
    EXPECT_EQ(live.modeName, std::nullopt);
    EXPECT_EQ(live.dayID, QStringLiteral("fri"));
    EXPECT_TRUE(live.deviceID.startsWith(QStringLiteral("linux-")));
    EXPECT_EQ(live.deviceName, VerdalePresence::deviceName(QSysInfo::machineHostName()));

    s.status = SessionStatus::paused;
    EXPECT_EQ(presence.payload(s, now).state, QStringLiteral("paused"));
    // The status is still paused here, so a rest mode takes precedence over it and the record says
    // break.
    s.modeKind = ModeKind::rest;
    EXPECT_EQ(presence.payload(s, now).state, QStringLiteral("break"));

    s.modeKind = ModeKind::focus;
    s.modeName = QStringLiteral("Deep Work");
    // The open link supplies the task, master id and title, not the ended link listed before it.
    // The link's title also wins over the mode name, which is still sent in its own field.
    SessionLink open = link(QStringLiteral("task-7"), start.addSecs(60));
    open.masterID = QStringLiteral("m-7");
    open.title = QStringLiteral("Essay");
    s.links = {link(QStringLiteral("task-1"), start, start.addSecs(60)), open};
    live = presence.payload(s, now);
    EXPECT_EQ(live.taskID, QStringLiteral("task-7"));
    EXPECT_EQ(live.masterID, QStringLiteral("m-7"));
    EXPECT_EQ(live.taskTitle, QStringLiteral("Essay"));
    EXPECT_EQ(live.modeName, QStringLiteral("Deep Work"));

    // Two open pauses from the very start, each counted up to now, add up to 2400.8 s against a
    // session of 1200.4 s. The elapsed time must stop at 0 instead of going negative.
    s.pauseIntervals = {PauseInterval{start, std::nullopt}, PauseInterval{start, std::nullopt}};
    EXPECT_EQ(presence.payload(s, now).elapsedSec, 0) << "pauses longer than the session";
}

TEST_F(VerdaleSyncTest, OtherDeviceWebTimerFirst)
{
    auto record = [](const char *device, const char *source) {
        VerdaleLiveSession live;
        live.deviceID = QString::fromLatin1(device);
        live.source = QString::fromLatin1(source);
        return live;
    };
    const QString own = QStringLiteral("linux-OWN");
    const auto desktop = record("linux-OTHER", "desktop");
    const auto web = record("web-1", "web");
    // The web timer is picked although a desktop record comes before it. Among desktop records the
    // first in the list is taken, as the next check shows.
    EXPECT_EQ(VerdalePresence::otherDevice({record("linux-OWN", "desktop"), desktop, web}, own), web);
    EXPECT_EQ(VerdalePresence::otherDevice({desktop, record("linux-THIRD", "desktop")}, own), desktop);
    // A record with the own device id is dropped before the source is looked at, so even a web
    // source does not bring it back.
    EXPECT_EQ(VerdalePresence::otherDevice({record("linux-OWN", "web")}, own), std::nullopt);
    EXPECT_EQ(VerdalePresence::otherDevice({}, own), std::nullopt);
}

TEST_F(VerdaleSyncTest, DeviceIdentity)
{
    const QString key = QString::fromLatin1(VerdalePresence::deviceIDKey);
    // An empty stored value counts as no id, so the call below must make one and write it back for
    // later calls to find.
    defaults->set(key, QString());
    const QString id = VerdalePresence::deviceID(*defaults);
    EXPECT_TRUE(id.startsWith(QStringLiteral("linux-"))) << qPrintable(id);
    // Six characters of "linux-" and eighteen after them.
    EXPECT_EQ(id.size(), 24);
    EXPECT_EQ(defaults->stringValue(key), id);
    EXPECT_EQ(VerdalePresence::deviceID(*defaults), id);
    // The stored id is returned as it is, even with a prefix this platform would not give.
    // Replacing it would make the installation look like another device.
    defaults->set(key, QStringLiteral("mac-KEPT"));
    EXPECT_EQ(VerdalePresence::deviceID(*defaults), QStringLiteral("mac-KEPT"))
        << "a stored id never changes";

    // An empty or blank host name falls back to "Linux", so a live record does not show a nameless
    // device.
    EXPECT_EQ(VerdalePresence::deviceName(QString()), QStringLiteral("Linux"));
    EXPECT_EQ(VerdalePresence::deviceName(QStringLiteral("  ")), QStringLiteral("Linux"));
    EXPECT_EQ(VerdalePresence::deviceName(QStringLiteral("desk")), QStringLiteral("desk"));
}

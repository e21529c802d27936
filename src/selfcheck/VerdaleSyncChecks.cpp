// Checks of the planner sync and presence: segments of a session, the rows owed and their
// payloads, the task lists, the sync timing and the live record.
#include "Checks.h"
#include "SelfCheckRun.h"
#include "planner/KeychainStore.h"
#include "planner/LiveSessionPayload.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleClient.h"
#include "planner/VerdaleConfig.h"
#include "planner/VerdalePresence.h"
#include "planner/VerdaleSync.h"
#include "planner/VerdaleTaskLists.h"
#include "planner/VerdaleWeek.h"
#include "platform/Defaults.h"
#include "platform/fake/MemorySecretStore.h"
#include "platform/fake/RecordingUrlOpener.h"
#include "platform/linux/SystemClock.h"
#include "sessions/InMemorySessionStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/UuidText.h"
#include "testing/Fixtures.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTimeZone>
#include <algorithm>

namespace stillwick {
namespace {

// The time is fixed in UTC, so the instants used in the checks do not depend on the computer's
// time zone.
QDateTime secondsAfter1970(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// What refreshDerived() would store as the session's own time at `asOf`.
double ownTime(const Session &session, const QDateTime &asOf)
{
    // Works on a copy because refreshDerived writes its result into the session, and callers go on
    // using theirs.
    Session copy = session;
    copy.refreshDerived(asOf);
    return copy.focusedDuration;
}

// Adds up the segments one by one, each measured at the same asOf. The sum equals ownTime only if
// the links cover the whole session without gaps or overlaps, since time outside a link is not
// counted here.
double segmentSum(const Session &session, const QDateTime &asOf)
{
    double total = 0;
    for (const SessionLink &link : session.links)
        total += session.focusedDurationOf(link, asOf);
    return total;
}

// Used as the connection date where that date should not matter: every session in these checks
// starts after year 1, so none is held back for being too old.
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

// One task row of a day, as the planner sends it.
QJsonObject taskRow(const QString &title, bool done, int order)
{
    // The title doubles as the id, so titles have to differ within a week for the rows to stay
    // distinct.
    return QJsonObject{{QStringLiteral("id"), title},
                       {QStringLiteral("text"), title},
                       {QStringLiteral("done"), done},
                       {QStringLiteral("order"), order}};
}

// Whether the task reader skips a row whose text is `text`.
bool readerSkips(const QString &text)
{
    // Apart from its text this is an ordinary row, so an empty result from the reader can be put
    // down to the text.
    const QJsonObject row{{QStringLiteral("id"), QStringLiteral("row-1")},
                          {QStringLiteral("text"), text},
                          {QStringLiteral("order"), 0}};
    const QJsonObject day{{QStringLiteral("id"), QStringLiteral("sat")},
                          {QStringLiteral("tasks"), QJsonArray{row}}};
    // The reader expects the days under data, next to masterTasks. That list stays empty, so the
    // only possible source of a task is the single row.
    const QJsonObject answer{
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("masterTasks"), QJsonArray{}},
                                             {QStringLiteral("days"), QJsonArray{day}}}}};
    return VerdaleClient::tasks(answer).isEmpty();
}

} // namespace

void checks::verdaleSegments(SelfCheckRun &run)
{
    // All times are offsets in seconds from t0, and e is the end of the 1800 second session.
    const QDateTime t0 = secondsAfter1970(2000000);
    auto at = [&](int n) { return t0.addSecs(n); };
    const QDateTime e = at(1800);

    // Each switch closes the open segment and starts the next at the same second: A runs 0 to 600,
    // B 600 to 1200, C 1200 to 1800. The later sessions s2, s3 and s6 are copies of this one.
    Session s1 = test::session(SessionType::work, t0, 1800);
    s1.switchLink(test::taskLink(QStringLiteral("A"), QStringLiteral("A")), at(0));
    s1.switchLink(test::taskLink(QStringLiteral("B"), QStringLiteral("B")), at(600));
    s1.switchLink(test::taskLink(QStringLiteral("C"), QStringLiteral("C")), at(1200));
    // C has no following switch to end it, so it is closed by hand at the session's end.
    s1.closeCurrentLink(e);
    // A missing segment gives -1, a value no check expects, so the check fails instead of reading
    // past the end of the list.
    auto worth = [&](const Session &s, int index, const QDateTime &asOf) {
        return index < s.links.size() ? s.focusedDurationOf(s.links[index], asOf) : -1.0;
    };

    run.expect(s1.links.size() == 3, QStringLiteral("three switches leave three segments"));
    run.expect(worth(s1, 0, e) == 600, QStringLiteral("A keeps its 10 minutes"));
    run.expect(worth(s1, 1, e) == 600, QStringLiteral("B keeps its 10 minutes"));
    run.expect(worth(s1, 2, e) == 600, QStringLiteral("C keeps its 10 minutes"));
    // The total is also compared with 1800, because two equal sums could both be wrong. Whole
    // seconds are exact in a double, so plain equality works.
    run.expect(segmentSum(s1, e) == ownTime(s1, e) && ownTime(s1, e) == 1800,
               QStringLiteral("the segments add up to the session"));

    // The pause from 700 to 1000 lies wholly inside B: 600 - 300 leaves 300, and the session drops
    // from 1800 to 1500.
    Session s2 = s1;
    s2.pauseIntervals = {PauseInterval{at(700), at(1000)}};
    run.expect(worth(s2, 0, e) == 600, QStringLiteral("the pause does not touch A"));
    run.expect(worth(s2, 1, e) == 300, QStringLiteral("B loses exactly the paused 5 minutes"));
    run.expect(worth(s2, 2, e) == 600, QStringLiteral("and C is untouched"));
    run.expect(segmentSum(s2, e) == ownTime(s2, e) && ownTime(s2, e) == 1500,
               QStringLiteral("segments still add up once a pause is involved"));

    // This pause runs across the switch at 600. Each segment may lose only its own overlap, 500 to
    // 600 for A and 600 to 700 for B; taking off the whole 200 seconds twice would break the sum.
    Session s3 = s1;
    s3.pauseIntervals = {PauseInterval{at(500), at(700)}};
    run.expect(worth(s3, 0, e) == 500, QStringLiteral("A loses its 100s"));
    run.expect(worth(s3, 1, e) == 500, QStringLiteral("B loses its 100s"));

    // The pause covers 0 to 600 and the segment only 100 to 200. Its time must stop at zero:
    // taking off the full pause would give 100 - 600, a negative time.
    Session s4 = test::session(SessionType::work, t0, 600);
    s4.pauseIntervals = {PauseInterval{at(0), at(600)}};
    s4.switchLink(test::taskLink(QStringLiteral("A"), QStringLiteral("A")), at(100));
    s4.closeCurrentLink(at(200));
    run.expect(worth(s4, 0, at(600)) == 0, QStringLiteral("a segment inside a pause is worth zero"));

    // Both switches happen at second 0, so A would last no time at all. Only B may remain, or a
    // row of zero seconds could later be owed for A.
    Session s5 = test::session(SessionType::work, t0, 600);
    s5.switchLink(test::taskLink(QStringLiteral("A"), QStringLiteral("A")), at(0));
    s5.switchLink(test::taskLink(QStringLiteral("B"), QStringLiteral("B")), at(0));
    run.expect(s5.links.size() == 1 && s5.links[0].title == QLatin1String("B"),
               QStringLiteral("an empty segment is dropped rather than filed"));

    // The links in this copy are already closed at e, so a switch to nothing must also cope with
    // having no open segment to close.
    Session s6 = s1;
    s6.switchLink(std::nullopt, e);
    run.expect(!s6.currentLink(), QStringLiteral("switching to nothing leaves no open segment"));
}

void checks::verdalePayloads(SelfCheckRun &run)
{
    SystemClock clock;
    PreferencesStore preferences(run.scratchDefaults());
    SessionManager manager(std::make_shared<InMemorySessionStore>(), preferences, clock);
    QNetworkAccessManager network;
    // Handed over, never read, written or deleted.
    MemorySecretStore secrets;
    RecordingUrlOpener opener;
    // The user's own settings are never touched: a sync's payloads write a device id.
    const std::shared_ptr<Defaults> settings = run.scratchDefaults();
    VerdaleAuth auth(std::nullopt, network,
                     KeychainStore(secrets, QString::fromLatin1(KeychainStore::selfCheckService),
                                   QString::fromLatin1(KeychainStore::refreshTokenAccount)),
                     settings, clock, opener);
    VerdaleClient client(auth, network, clock);
    // Only payload needs this instance. The other VerdaleSync calls are static and work from the
    // session alone.
    const VerdaleSync sync(client, auth, manager, preferences, clock, settings);

    const QDateTime t0 = secondsAfter1970(2000000);
    auto at = [&](int n) { return t0.addSecs(n); };
    const QDateTime past = distantPast();

    // Two segments of 900 seconds each. The first carries task, master and category ids, so the
    // payload checks can follow all three; the second is given only a task id.
    Session p = test::session(SessionType::work, t0, 1800);
    SessionLink a = test::taskLink(QStringLiteral("task-a"), QStringLiteral("A"));
    a.masterID = QStringLiteral("master-a");
    a.categoryID = QStringLiteral("cat-1");
    p.switchLink(a, at(0));
    p.switchLink(test::taskLink(QStringLiteral("task-b"), QStringLiteral("B")), at(900));
    p.closeCurrentLink(at(1800));
    // The session is ended by hand: last link closed, end time and status set, and refreshDerived
    // last so that the stored durations match the finished session.
    p.endedAt = at(1800);
    p.status = SessionStatus::completed;
    p.refreshDerived(at(1800));
    const QList<SessionLink> rows = VerdaleSync::unsyncedRows(p, past);

    run.expect(rows.size() == 2, QStringLiteral("a two-task session owes two rows"));
    // Every check is recorded whatever came back: a missing row is an empty one, which fails them.
    const SessionLink first = rows.value(0);
    const SessionLink second = rows.value(1);
    // Two blank links could compare equal, so the null test comes first. The checks below include
    // this flag so that they cannot pass on an empty row.
    const bool firstIsA = !first.id.isNull() && first.id == p.links.value(0).id;
    const FocusSessionPayload body = sync.payload(first, p);
    const QJsonObject json = body.jsonObject();
    // The id is made from the segment and not for each attempt, so sending the row again names the
    // same row instead of adding another.
    run.expect(firstIsA && body.id == uuidText(first.id),
               QStringLiteral("the row id is the segment id, so a retry is free"));
    run.expect(body.taskID == QStringLiteral("task-a") && body.masterID == QStringLiteral("master-a") &&
                   body.categoryID == QStringLiteral("cat-1"),
               QStringLiteral("the task's ids travel with it"));
    // The segment runs from 0 to 900, half of the session. The planned 1800 in the next check
    // belongs to the whole session, so the two values must not be taken from the same place.
    run.expect(firstIsA && body.durationSec == 900,
               QStringLiteral("the row carries that segment's own time"));
    run.expect(firstIsA && body.plannedSec == 1800, QStringLiteral("and the session's planned duration"));
    run.expect(firstIsA && body.mode == QLatin1String("focus") && body.outcome == QLatin1String("completed"),
               QStringLiteral("mode and outcome come from the session"));
    // The first segment starts at t0, so t0 decides the week. The expected text is worked out in
    // the computer's own zone, because a fixed week could differ near a week's edge from one zone
    // to another.
    run.expect(firstIsA && json.value(QLatin1String("weekId")).toString() ==
                               VerdaleWeek::weekID(t0, QTimeZone::systemTimeZone()),
               QStringLiteral("the row is filed under the segment's week"));
    run.expect(firstIsA && body.source == QLatin1String("desktop"),
               QStringLiteral("every row this app pushes says so \u2014 Verdale defaults a row to web"));
    // The field was checked above; this looks at the JSON, where a value could still be left out
    // or put under another key.
    run.expect(firstIsA && json.value(QLatin1String("source")) == QJsonValue(QStringLiteral("desktop")),
               QStringLiteral("and it reaches the wire"));
    run.expect(firstIsA && body.modeName == p.modeName,
               QStringLiteral("the mode's name travels for the website's split"));

    // Only the status differs from p. The first segment was closed by the switch at 900, the
    // second together with the session at 1800, and that difference decides the outcome of each.
    Session q = p;
    q.status = SessionStatus::cancelled;
    run.expect(firstIsA && sync.payload(first, q).outcome == QLatin1String("completed"),
               QStringLiteral("the stretch switched away from still counts as completed"));
    run.expect(!second.id.isNull() && second.id == p.links.value(1).id &&
                   sync.payload(second, q).outcome == QLatin1String("abandoned"),
               QStringLiteral("the stretch a cancelled session ended on says abandoned"));

    // This session has no links, so there is no segment to report. The single row takes the
    // session's id, and its 600 seconds come from the session as a whole.
    Session w = test::session(SessionType::work, t0, 600);
    w.endedAt = at(600);
    w.status = SessionStatus::completed;
    w.refreshDerived(*w.endedAt);
    const QList<SessionLink> whole = VerdaleSync::unsyncedRows(w, past);
    run.expect(whole.size() == 1 && whole[0].id == w.id,
               QStringLiteral("an unlinked session reports under its own id"));
    run.expect(!whole.isEmpty() && sync.payload(whole[0], w).durationSec == 600,
               QStringLiteral("and carries the whole session's time"));

    // Rows are marked where they come from: a segment has its own syncedAt, while a session
    // without links uses verdaleSyncedAt. With the first of two segments marked, one row is still
    // owed.
    Session pSynced = p;
    if (!pSynced.links.isEmpty())
        pSynced.links[0].syncedAt = clock.now();
    run.expect(VerdaleSync::unsyncedRows(pSynced, past).size() == 1,
               QStringLiteral("a synced segment leaves the queue"));
    Session wSynced = w;
    wSynced.verdaleSyncedAt = clock.now();
    run.expect(VerdaleSync::unsyncedRows(wSynced, past).isEmpty(),
               QStringLiteral("so does a synced unlinked session"));

    // The link is still open and the session has no end time, so its duration is not final and no
    // row may be made from it yet.
    Session x = test::session(SessionType::work, t0, 600);
    x.switchLink(test::taskLink(QStringLiteral("A"), QStringLiteral("A")), at(0));
    run.expect(VerdaleSync::unsyncedRows(x, past).isEmpty(),
               QStringLiteral("a running session is not pushed"));

    run.expect(VerdaleConfig(VerdaleConfig::webOrigin() + QStringLiteral("/api"), QStringLiteral("k"))
                   .isTransportSafe(),
               QStringLiteral("the real API is HTTPS"));
    run.expect(
        !VerdaleConfig(QStringLiteral("http://planner.example/api"), QStringLiteral("k")).isTransportSafe(),
        QStringLiteral("plain HTTP to a remote host is refused"));
    // The scheme is the same as in the refused case above, so the host must be what makes the
    // difference.
    run.expect(
        VerdaleConfig(QStringLiteral("http://localhost:4000/api"), QStringLiteral("k")).isTransportSafe(),
        QStringLiteral("except loopback, for local development"));
    // Only a part of the sentence is compared, which leaves the rest of the wording free to
    // change.
    run.expect(VerdaleAuth::readableFirebaseError(QStringLiteral("INVALID_LOGIN_CREDENTIALS"))
                   .contains(QStringLiteral("don't match")),
               QStringLiteral("a wrong password says so plainly"));
    // Text follows the error code here, so the code has to be recognised at the start of the
    // message; comparing the whole string would miss it.
    run.expect(VerdaleAuth::readableFirebaseError(QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER : more"))
                   .contains(QStringLiteral("Try again")),
               QStringLiteral("a rate limit says to wait"));
}

void checks::verdaleTaskList(SelfCheckRun &run)
{
    const QStringList &ids = VerdaleWeek::dayIDs();
    // Looking each id up again shows that it is unique: a repeated id would be found at its
    // earlier place and give a smaller index than i.
    for (int i = 0; i < 7; ++i)
        run.expect(ids.indexOf(ids.value(i)) == i,
                   ids.value(i) + QStringLiteral(" is day ") + QString::number(i));

    const QTimeZone zone = QTimeZone::systemTimeZone();
    // 22 August 2026 is a Saturday, the first day of the planner's week. The text has no zone and
    // is read as local time, which matches the zone passed to dayIndex.
    const QDateTime weekStart = QDateTime::fromString(QStringLiteral("2026-08-22T10:00:00"),
                                                      QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")); // local time
    for (int i = 0; i < 7; ++i) {
        // Adds blocks of 24 hours, not calendar days. Starting at 10:00 leaves enough room for a
        // clock change of an hour to stay on the expected date.
        const QDateTime day = weekStart.addSecs(qint64(i) * 86400);
        const int index = VerdaleWeek::dayIndex(day, zone);
        run.expect(index == i, QStringLiteral("day %1 after the week start is index %1").arg(i));
        run.expect(ids.value(index) == ids.value(i), QStringLiteral("and reads as ") + ids.value(i));
    }

    // An empty string, plain spaces and a line break, each with the name of its check.
    const QList<QPair<QString, QString>> blanks = {
        {QString(), QStringLiteral("a seeded row with no text counts as blank")},
        {QStringLiteral("   "), QStringLiteral("a seeded row with only whitespace text counts as blank")},
        {QStringLiteral("\n"), QStringLiteral("a seeded row with only whitespace text counts as blank")},
    };
    // The first condition shows that the sample really is blank once trimmed, the second that the
    // reader drops it.
    for (const auto &[text, name] : blanks)
        run.expect(text.trimmed().isEmpty() && readerSkips(text), name);

    // The week as the planner sends it, read by the task reader: its rows in the website's order.
    auto day = [](const QString &id, const QJsonArray &rows) {
        return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("tasks"), rows}};
    };
    // The rows are out of order on purpose. Monday lists order 2 before order 1, and its finished
    // row has order 0, so it would come first if it were not removed. Saturday lies before today
    // and Thursday after it.
    const QJsonArray days{
        day(QStringLiteral("sat"), {taskRow(QStringLiteral("late report"), false, 0),
                                    taskRow(QStringLiteral("done thing"), true, 0)}),
        day(QStringLiteral("mon"), {taskRow(QStringLiteral("second today"), false, 2),
                                    taskRow(QStringLiteral("first today"), false, 1),
                                    taskRow(QStringLiteral("done today"), true, 0)}),
        day(QStringLiteral("thu"), {taskRow(QStringLiteral("later this week"), false, 0)}),
    };
    const QList<VerdaleTask> tasks = VerdaleClient::tasks(
        QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("masterTasks"), QJsonArray{}},
                                                         {QStringLiteral("days"), days}}}});
    // Index 2 is Monday, as the week counts from Saturday at 0.
    const int today = 2;
    const QList<VerdaleTask> todays = VerdaleTaskLists::today(tasks, today);
    const QList<VerdaleTask> earlier = VerdaleTaskLists::earlierThisWeek(tasks, today);
    // Monday has three rows and one of them is done. The count comes first because none_of is also
    // true for an empty list, so the next check would prove nothing alone.
    run.expect(todays.size() == 2, QStringLiteral("today keeps only its own unfinished tasks"));
    run.expect(
        std::none_of(todays.cbegin(), todays.cend(), [](const VerdaleTask &task) { return task.done; }),
        QStringLiteral("nothing already done shows up in today"));
    // Passing needs both steps: the finished row with order 0 is dropped, and order 1 is sorted
    // before order 2 although it arrived later.
    run.expect(!todays.isEmpty() && todays.first().title == QLatin1String("first today"),
               QStringLiteral("tasks follow the order set on the website"));
    // Saturday has two rows, both with order 0; the finished one goes and late report is left.
    // Monday's own tasks must not appear here, or the size would be more than one.
    run.expect(earlier.size() == 1 && earlier.first().title == QLatin1String("late report"),
               QStringLiteral("earlier this week is unfinished, earlier days only"));
    run.expect(
        std::none_of(earlier.cbegin(), earlier.cend(),
                     [](const VerdaleTask &task) { return task.title == QLatin1String("later this week"); }),
        QStringLiteral("and never a day that has not arrived yet"));
}

void checks::verdaleSyncTiming(SelfCheckRun &run)
{
    const QDateTime t1 = secondsAfter1970(3000000);
    auto at = [&](int n) { return t1.addSecs(n); };
    const QDateTime past = distantPast();
    // The second argument is the connection date. Passing nullopt means there is none, which is
    // not the same as passing a very early date.
    auto rows = [](const Session &session, const std::optional<QDateTime> &since) {
        return VerdaleSync::unsyncedRows(session, since);
    };

    Session t = test::session(SessionType::work, t1, 3600);
    t.switchLink(test::taskLink(QStringLiteral("task-a"), QStringLiteral("A")), at(0));
    run.expect(rows(t, past).isEmpty(),
               QStringLiteral("an open segment is not pushed while it is still running"));
    // The switch closes A at 600 and opens B, while the session itself has no end time. A's time
    // can no longer change, so its row is owed now; B's has to wait.
    t.switchLink(test::taskLink(QStringLiteral("task-b"), QStringLiteral("B")), at(600));
    const QList<SessionLink> midway = rows(t, past);
    run.expect(midway.size() == 1 && midway[0].taskID == QStringLiteral("task-a"),
               QStringLiteral("a closed segment is owed immediately, mid-session"));
    // Closing the link gives B its end, and the end time and status finish the session. A is still
    // unsynced, so both rows are now owed.
    t.closeCurrentLink(at(1200));
    t.endedAt = at(1200);
    t.status = SessionStatus::completed;
    run.expect(rows(t, past).size() == 2, QStringLiteral("ending settles the open segment as well"));

    // Only the status changes, so tc and t share the same two segments and any difference in
    // outcome comes from the cancelling.
    Session tc = t;
    tc.status = SessionStatus::cancelled;
    // value returns an empty link when the index is missing, so a short list makes a check fail
    // and does not stop the run.
    const SessionLink l0 = tc.links.value(0);
    const SessionLink l1 = tc.links.value(1);
    run.expect(VerdaleSync::outcome(l0, tc) == QLatin1String("completed"),
               QStringLiteral("a segment left behind by a switch is completed"));
    run.expect(VerdaleSync::outcome(l1, tc) == QLatin1String("abandoned"),
               QStringLiteral("only the stretch a cancelled session ended on is abandoned"));
    run.expect(VerdaleSync::outcome(l1, t) == QLatin1String("completed"),
               QStringLiteral("and a completed session's last stretch is completed"));

    // Without links there is no closed segment to report early, so nothing is owed until the
    // session itself has ended.
    Session u = test::session(SessionType::work, t1, 600);
    run.expect(rows(u, past).isEmpty(), QStringLiteral("a running unlinked session owes nothing"));
    u.endedAt = at(600);
    u.status = SessionStatus::completed;
    run.expect(rows(u, past).size() == 1, QStringLiteral("once ended it owes its own row"));

    // Starts a full day before t1 and ends 600 seconds later, at -85800. With t1 as the connection
    // date, the whole session lies before it.
    Session v = test::session(SessionType::work, at(-86400), 600);
    v.endedAt = at(-85800);
    v.status = SessionStatus::completed;
    run.expect(rows(v, t1).isEmpty(), QStringLiteral("a session from before the connection is never pushed"));
    // A missing date must hold unlinked sessions back. Treating it as no limit would send all the
    // history from before the connection.
    run.expect(rows(v, std::nullopt).isEmpty(),
               QStringLiteral("and with no connection date, nothing unlinked is pushed at all"));

    // Starts 60 seconds after t1, just on the other side of the date from v. It has no links
    // either, so the start time is what lets it through.
    Session y = test::session(SessionType::work, at(60), 600);
    y.endedAt = at(660);
    y.status = SessionStatus::completed;
    run.expect(rows(y, t1).size() == 1, QStringLiteral("a session started after the connection is pushed"));

    // The delays are in seconds: the first is 15 and the last is 300, which is five minutes.
    const auto &delays = VerdaleSync::retryDelays;
    run.expect(delays.front() == 15, QStringLiteral("the first retry is soon"));
    run.expect(std::is_sorted(delays.cbegin(), delays.cend()),
               QStringLiteral("each retry waits longer than the last"));
    // Checks every step against the limit and also that the last one reaches it, since a list that
    // stopped at a shorter wait would pass the first half.
    run.expect(std::all_of(delays.cbegin(), delays.cend(), [](double d) { return d <= 300; }) &&
                   delays.back() == 300,
               QStringLiteral("and they cap at five minutes"));
    run.expect(delays.size() == 5, QStringLiteral("with enough steps to ride out a short outage"));
}

void checks::verdalePresencePayload(SelfCheckRun &run)
{
    // The fields are filled in by hand, so the week and day need not agree with startedAt; only
    // the conversion to JSON is under test. No source is set here, so the desktop value checked
    // below has to come from the payload itself.
    LiveSessionPayload live;
    live.deviceID = QStringLiteral("linux-1");
    live.deviceName = QStringLiteral("Test computer");
    live.state = QStringLiteral("running");
    live.weekID = QStringLiteral("2026-W34");
    live.dayID = QStringLiteral("sat");
    live.taskID = QStringLiteral("task-a");
    live.masterID = QStringLiteral("master-a");
    live.categoryID = QStringLiteral("study");
    live.taskTitle = QStringLiteral("read chapter 3");
    live.modeName = QStringLiteral("Deep Work");
    live.startedAt = secondsAfter1970(3000000);
    live.plannedSec = 1500;
    live.elapsedSec = 600;
    const QJsonObject j = live.jsonObject();

    run.expect(j.value(QLatin1String("source")) == QJsonValue(QStringLiteral("desktop")),
               QStringLiteral("a live row from this app always says desktop"));
    run.expect(j.value(QLatin1String("deviceId")) == QJsonValue(QStringLiteral("linux-1")),
               QStringLiteral("and names the device"));
    // 600 of the 1500 planned seconds have run. The value must arrive as a JSON number, so its
    // type is tested along with its amount.
    const QJsonValue elapsed = j.value(QLatin1String("elapsedSec"));
    run.expect(elapsed.isDouble() && elapsed.toDouble() == 600,
               QStringLiteral("banked seconds travel, so the mirror can freeze"));
    // Only the type is tested. An instant is written as text, while a count of seconds would be a
    // number and fail here.
    run.expect(j.value(QLatin1String("startedAt")).isString(),
               QStringLiteral("the start instant is sent, not a counter"));

    // A new scratch store holds no id yet, so this call has to make one, and the prefix shows
    // which platform made it.
    const std::shared_ptr<Defaults> first = run.scratchDefaults();
    run.expect(VerdalePresence::deviceID(*first).startsWith(QStringLiteral("linux-")),
               QStringLiteral("a device id is generated on demand"));
    // A second store keeps this apart from the id made above. The first read creates the id and
    // must save it, or the next read would make a different one and the comparison would fail.
    const std::shared_ptr<Defaults> second = run.scratchDefaults();
    const QString once = VerdalePresence::deviceID(*second);
    run.expect(once == VerdalePresence::deviceID(*second),
               QStringLiteral("and is stable across reads, so one computer is one row forever"));
}

} // namespace stillwick

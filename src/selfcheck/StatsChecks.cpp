// The "Stats" and "Export" groups: the statistics over a fixed week in a pinned zone, and the
// CSV export.
#include "Checks.h"
#include "SelfCheckRun.h"
#include "platform/linux/SystemClock.h"
#include "stats/HistoryExporter.h"
#include "stats/StatsCalculator.h"
#include "testing/Fixtures.h"

#include <QUuid>
#include <algorithm>
#include <cmath>

namespace stillwick {
namespace {

// A made-up application id that names no installed application.
const QString placeholderApp = QStringLiteral("org.example.selfcheck");

// A bare session with its end and focused time.
Session bareSession(SessionType type, SessionStatus status, const QDateTime &start,
                    const std::optional<QDateTime> &end, double planned, double focused)
{
    Session session = test::session(type, start, planned, status);
    session.endedAt = end;
    session.focusedDuration = focused;
    return session;
}

// The event takes over the session's id, so the session has to exist, with its final id, before
// its distractions are made.
DistractionEvent distraction(const Session &session, const QDateTime &at, const QString &bundleIdentifier,
                             const QString &appName)
{
    return DistractionEvent{QUuid::createUuid(), session.id, at, bundleIdentifier, appName, std::nullopt};
}

} // namespace

// Builds one archive by hand and compares each statistic with a figure worked out from it. The
// present is pinned to noon on 17 August 2026 and passed to the calculator, so the results don't
// depend on the day the checks are run.
void checks::statsMath(SelfCheckRun &run)
{
    QTimeZone zone(QByteArrayLiteral("Africa/Cairo"));
    // The system's time zone data may lack this zone. Offset zero then takes its place, and the
    // checks still hold because the sessions are laid out relative to the same zone the calculator
    // gets.
    if (!zone.isValid())
        zone = QTimeZone(0);
    const QDateTime now(QDate(2026, 8, 17), QTime(12, 0), zone);

    SessionArchive archive;
    // Sessions on 17, 16 and 15 August, then on 12 and 11 August. The gap on the 13th and 14th
    // splits them into runs of three and two days, so both the longest and the current streak are
    // 3. All five lie within the seven days from the 11th to the 17th.
    for (int d : {0, 1, 2, 5, 6}) {
        const QDateTime start = now.addDays(-d).toUTC();
        archive.sessions.append(bareSession(SessionType::study, SessionStatus::completed, start,
                                            start.addSecs(1500), 1500, 1500));
    }
    // A cancelled session today, there to be left out. Counted in, it would make today's total 2,
    // the focused time 126 minutes instead of 5 * 1500 / 60 = 125, and the average 7560 / 6 = 1260
    // s instead of 1500 s.
    archive.sessions.append(
        bareSession(SessionType::work, SessionStatus::cancelled, now.toUTC(), std::nullopt, 3000, 60));
    // The first entry is the session of day 0. The reference points into the list, so no session
    // may be appended to the archive while it is in use.
    Session &today = archive.sessions.first();
    for (int i = 0; i < 3; ++i)
        today.distractions.append(
            distraction(today, now.toUTC(), QStringLiteral("slack"), QStringLiteral("Slack")));
    today.distractions.append(
        distraction(today, now.toUTC(), QStringLiteral("org.gnome.Evolution"), QStringLiteral("Mail")));
    archive.skips.append(SkipEvent{QUuid::createUuid(), now.toUTC()});

    const StatsCalculator stats(archive, zone, now.toUTC());
    run.expect(stats.completedToday() == 1, QStringLiteral("only today's completed session counts today"));
    run.expect(stats.sessions(7).size() == 5, QStringLiteral("the last 7 days hold 5 completed sessions"));
    double focused = 0;
    for (const Session &session : archive.completedSessions())
        focused += session.focusedDuration;
    run.expect(std::round(focused / 60) == 125,
               QStringLiteral("focused minutes exclude the cancelled session"));
    run.expect(std::trunc(stats.averageSessionDuration()) == 1500,
               QStringLiteral("average uses completed sessions only"));
    run.expect(stats.longestStreak() == 3, QStringLiteral("longest streak spans the 3 consecutive days"));
    run.expect(stats.currentStreak() == 3, QStringLiteral("current streak counts back from today"));
    run.expect(archive.allDistractions().size() == 4, QStringLiteral("all distractions are counted"));
    run.expect(archive.skips.size() == 1, QStringLiteral("skips are counted"));

    const QList<StatsCalculator::AppTally> top = stats.topDistractingApps(5);
    run.expect(!top.isEmpty() && top.first().appName == QLatin1String("Slack") && top.first().count == 3,
               QStringLiteral("Slack ranks first with 3"));
    run.expect(top.size() == 2, QStringLiteral("only apps with events are listed"));

    const QList<StatsCalculator::DayBucket> buckets = stats.dailyBuckets(7);
    run.expect(buckets.size() == 7, QStringLiteral("the series always has 7 days"));
    run.expect(!buckets.isEmpty() && buckets.last().distractions == 4,
               QStringLiteral("today's bucket holds today's distractions"));
    // All four distractions belong to today, so the other six buckets have to be present with a
    // count of zero.
    run.expect(std::any_of(buckets.cbegin(), buckets.cend(),
                           [](const StatsCalculator::DayBucket &bucket) { return bucket.distractions == 0; }),
               QStringLiteral("quiet days are zero-filled, not dropped"));
    QList<QDateTime> days;
    for (const StatsCalculator::DayBucket &bucket : buckets)
        days.append(bucket.day);
    QList<QDateTime> sortedDays = days;
    std::sort(sortedDays.begin(), sortedDays.end());
    run.expect(days == sortedDays, QStringLiteral("buckets run oldest to newest"));

    // The session starts at 23:30 and ends at 23:40, short of midnight, while the calculator's
    // present remains noon of that day. It has to be counted by its calendar date, although it
    // starts later than that present.
    const QDateTime late = QDateTime(QDate(2026, 8, 17), QTime(23, 30), zone).toUTC();
    SessionArchive lateArchive;
    lateArchive.sessions.append(
        bareSession(SessionType::study, SessionStatus::completed, late, late.addSecs(600), 600, 600));
    const StatsCalculator lateStats(lateArchive, zone, now.toUTC());
    run.expect(lateStats.completedToday() == 1,
               QStringLiteral("a 23:30 session lands on that day in the pinned zone"));
}

// Exports a single session whose one distraction has an app name with a comma in it, the character
// that would split the field in two if it were written unquoted.
void checks::csvExport(SelfCheckRun &run)
{
    const QDateTime now = SystemClock().now();
    Session session =
        bareSession(SessionType::work, SessionStatus::completed, now, now.addSecs(1500), 1500, 1500);
    session.distractions.append(distraction(session, now, placeholderApp, QStringLiteral("Comma, Inc")));
    SessionArchive archive;
    archive.sessions.append(session);

    const QString text = HistoryExporter::csv(archive, QTimeZone(0), now);
    // Empty parts are skipped so that a line break at the end of the text doesn't count as a third
    // line.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.expect(lines.size() == 2, QStringLiteral("a header plus one row per session"));
    run.expect(!lines.isEmpty() && lines.first().startsWith(QLatin1String("id,type,status")),
               QStringLiteral("the header names the columns"));
    // value() returns an empty string when there is no second line, so the checks below fail
    // instead of reading past the end of the list.
    const QString row = lines.value(1);
    run.expect(row.contains(QLatin1String("\"Comma, Inc\"")),
               QStringLiteral("fields containing commas are quoted"));
    // The commas on both sides make this match a complete field: 15000 or 1500.0 would not pass.
    run.expect(row.contains(QLatin1String(",1500,")), QStringLiteral("durations are written in seconds"));
}

} // namespace stillwick

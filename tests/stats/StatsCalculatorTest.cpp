/*
 * Checks the figures StatsCalculator derives from a session archive: today's count, recent
 * sessions, average length, top distractions, streaks and daily chart buckets. Each test builds
 * sessions with the support helpers, wraps them with archiveOf, and hands the calculator that
 * archive, a time zone and a fixed "now", so expected values can be written out as constants. The
 * streak cases are a table run through one parameterised test; the other tests stand alone and
 * share no state. Much of the data sits on day boundaries, especially in zones where a clock
 * change removes midnight or a whole date, because a day here is a local calendar day and not 24
 * hours.
 */
#include "StatsTestSupport.h"

#include <gtest/gtest.h>

namespace stillwick {
namespace {

using namespace test;

// An average over no sessions has to come out as 0, not as the NaN that 0.0 / 0 would give. The
// chart differs from the lists: days without entries still get a bucket, so an empty history
// yields seven zero buckets, not an empty result.
TEST(StatsCalculatorTest, EmptyHistoryGivesZeroFiguresAndSevenEmptyDays)
{
    const QTimeZone berlin = zone("Europe/Berlin");
    const StatsCalculator stats({}, berlin, local(berlin, 2026, 8, 17));
    EXPECT_EQ(stats.completedToday(), 0);
    EXPECT_TRUE(stats.sessions(7).isEmpty());
    EXPECT_EQ(stats.averageSessionDuration(), 0);
    EXPECT_TRUE(stats.topDistractingApps(5).isEmpty());
    EXPECT_EQ(stats.longestStreak(), 0);
    EXPECT_EQ(stats.currentStreak(), 0);
    const auto buckets = stats.dailyBuckets(7);
    // ASSERT stops the test on a wrong size, so a loop over an empty list cannot pass without
    // checking a single bucket.
    ASSERT_EQ(buckets.size(), 7);
    for (const auto &bucket : buckets) {
        EXPECT_EQ(bucket.distractions, 0);
        EXPECT_EQ(bucket.focusedMinutes, 0);
    }
}

// Active days and the figures they give. Every session is a completed one at the local time
// given; "now" is a local time too.
struct DayCase {
    // Doubles as the test name suffix, so it must be unique in the table and use just letters,
    // digits and underscores, as GoogleTest requires.
    const char *name;
    const char *zone;
    QList<int> now; // year, month, day, hour, minute
    // Same layout as "now". Rows list their starts both oldest first and newest first, so the
    // expected figures must not depend on the input order.
    QList<QList<int>> starts;
    qint64 today;
    // Counts sessions, not active days. In two_sessions_one_day_inside_a_run, 15 August holds two
    // sessions, so this is 5 while the streak over the same dates is 4.
    qint64 lastSevenDays;
    qint64 longest;
    // A run still counts as current when its last day is yesterday: with "now" on 17 August,
    // sessions on the 16th and 15th give 2. If the last active day is the 15th, the value is 0,
    // although the longest streak stays 2.
    qint64 current;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of DayCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const DayCase &c, std::ostream *out)
{
    *out << c.name;
}

class StreakTest : public testing::TestWithParam<DayCase> {};

// Turns a row's number list into a local time. Year, month and day are required, since they are
// read by plain index; hour and minute may be left out and become 12:00, so {2026, 8, 17} means
// noon on that day.
QDateTime localFrom(const QTimeZone &zone, const QList<int> &parts)
{
    return local(zone, parts[0], parts[1], parts[2], parts.value(3, 12), parts.value(4, 0));
}

// Runs once per table row. Rows far from UTC catch days taken from the UTC date: 23:30 on 17
// August in Los Angeles is already 06:30 on the 18th in UTC, yet counts for the 17th. That session
// is also later than the row's "now" of 09:00 and still counts as today's.
TEST_P(StreakTest, CountsDaysInThePinnedZone)
{
    const DayCase &c = GetParam();
    const QTimeZone pinned = zone(c.zone);
    // Stops the row if the system's time zone data does not know the id; the expectations below
    // would otherwise fail with misleading numbers.
    ASSERT_TRUE(pinned.isValid()) << c.zone;
    QList<Session> sessions;
    for (const auto &start : c.starts)
        sessions.append(completed(localFrom(pinned, start)));
    const StatsCalculator stats(archiveOf(sessions), pinned, localFrom(pinned, c.now));
    EXPECT_EQ(stats.completedToday(), c.today);
    EXPECT_EQ(stats.sessions(7).size(), c.lastSevenDays);
    EXPECT_EQ(stats.longestStreak(), c.longest);
    EXPECT_EQ(stats.currentStreak(), c.current);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Days, StreakTest,
    testing::Values(
        //      name                                    zone              now                      starts                                                                  today 7d longest current
        DayCase{"today_and_1_2_5_6_days_before",         "Europe/Berlin",  {2026, 8, 17},           {{2026, 8, 17}, {2026, 8, 16}, {2026, 8, 15}, {2026, 8, 12}, {2026, 8, 11}}, 1, 5, 3, 3},
        DayCase{"ended_yesterday_just_after_midnight",   "Europe/Berlin",  {2026, 8, 17, 0, 0},     {{2026, 8, 16}, {2026, 8, 15}},                                         0, 2, 2, 2},
        DayCase{"ended_yesterday_late_today",            "Europe/Berlin",  {2026, 8, 17, 23, 59},   {{2026, 8, 16}, {2026, 8, 15}},                                         0, 2, 2, 2},
        DayCase{"last_active_two_days_ago",              "Europe/Berlin",  {2026, 8, 17},           {{2026, 8, 15}, {2026, 8, 14}},                                         0, 2, 2, 0},
        DayCase{"several_sessions_one_day_count_once",   "Europe/Berlin",  {2026, 8, 17},           {{2026, 8, 17, 8}, {2026, 8, 17, 10}, {2026, 8, 17, 11}},               3, 3, 1, 1},
        DayCase{"two_sessions_one_day_inside_a_run",     "Europe/Berlin",  {2026, 8, 17},           {{2026, 8, 14}, {2026, 8, 15, 9}, {2026, 8, 15, 18}, {2026, 8, 16}, {2026, 8, 17}}, 1, 5, 4, 4},
        DayCase{"longest_run_in_the_past",               "Europe/Berlin",  {2026, 8, 17},           {{2026, 8, 1}, {2026, 8, 2}, {2026, 8, 3}, {2026, 8, 4}, {2026, 8, 16}, {2026, 8, 17}}, 1, 2, 4, 2},
        DayCase{"across_a_month_end",                    "Europe/Berlin",  {2026, 2, 2},            {{2026, 1, 30}, {2026, 1, 31}, {2026, 2, 1}, {2026, 2, 2}},             1, 4, 4, 4},
        DayCase{"across_a_year_end",                     "Europe/Berlin",  {2026, 1, 2},            {{2025, 12, 30}, {2025, 12, 31}, {2026, 1, 1}, {2026, 1, 2}},           1, 4, 4, 4},
        DayCase{"february_end_in_a_common_year",         "Europe/Berlin",  {2026, 3, 1},            {{2026, 2, 27}, {2026, 2, 28}, {2026, 3, 1}},                           1, 3, 3, 3},
        DayCase{"through_a_leap_day",                    "Europe/Berlin",  {2028, 3, 1},            {{2028, 2, 28}, {2028, 2, 29}, {2028, 3, 1}},                           1, 3, 3, 3},
        DayCase{"a_missed_leap_day_breaks_the_run",      "Europe/Berlin",  {2028, 3, 1},            {{2028, 2, 28}, {2028, 3, 1}},                                          1, 2, 1, 1},
        // Egypt's clocks jump from 00:00 to 01:00 on 24 April 2026: that day begins at 01:00.
        DayCase{"cairo_through_a_day_without_midnight",  "Africa/Cairo",   {2026, 4, 25},           {{2026, 4, 23, 23, 59}, {2026, 4, 24, 1, 0}, {2026, 4, 25, 0, 30}},     1, 3, 3, 3},
        DayCase{"cairo_today_has_no_midnight",           "Africa/Cairo",   {2026, 4, 24, 1, 0},     {{2026, 4, 22}, {2026, 4, 23, 23, 59}, {2026, 4, 24, 1, 0}},            1, 3, 3, 3},
        DayCase{"cairo_yesterday_counts_on_that_day",    "Africa/Cairo",   {2026, 4, 24, 1, 0},     {{2026, 4, 22}, {2026, 4, 23}},                                         0, 2, 2, 2},
        DayCase{"cairo_repeated_hour_stays_on_its_day",  "Africa/Cairo",   {2026, 10, 30},          {{2026, 10, 29, 23, 30}, {2026, 10, 30, 0, 10}},                        1, 2, 2, 2},
        DayCase{"santiago_through_a_day_without_midnight", "America/Santiago", {2026, 9, 7},        {{2026, 9, 5, 23, 30}, {2026, 9, 6, 1, 0}, {2026, 9, 7, 0, 0}},         1, 3, 3, 3},
        DayCase{"beirut_through_a_day_without_midnight", "Asia/Beirut",    {2026, 3, 30},           {{2026, 3, 28, 23, 30}, {2026, 3, 29, 1, 0}, {2026, 3, 30, 0, 0}},      1, 3, 3, 3},
        // UTC+3: 01:30 local is 22:30 UTC the day before, yet belongs to the local day.
        DayCase{"ahead_of_utc_early_morning",            "Europe/Moscow",  {2026, 8, 17},           {{2026, 8, 17, 1, 30}, {2026, 8, 16, 23, 30}},                          1, 2, 2, 2},
        DayCase{"behind_utc_late_evening",               "America/Los_Angeles", {2026, 8, 17, 9},   {{2026, 8, 17, 23, 30}, {2026, 8, 16, 0, 5}},                           1, 2, 2, 2}),
    [](const auto &testCase) { return std::string(testCase.param.name); });
// clang-format on

TEST(StatsCalculatorTest, ADayWithoutMidnightBeginsAtItsFirstHour)
{
    const QTimeZone cairo = zone("Africa/Cairo");
    // One second separates the two instants, but they lie on different local dates, which is why
    // two sessions this close together make a streak of 2.
    const QDateTime justBefore = utc("2026-04-23T21:59:59Z"); // 23:59:59 on the 23rd
    const QDateTime dayStart = utc("2026-04-23T22:00:00Z");   // 01:00 on the 24th
    // Checks the zone data and Qt's own answer first. If this fails, the cause is the installed
    // time zone rules and not the calculator.
    EXPECT_EQ(QDate(2026, 4, 24).startOfDay(cairo).toUTC(), dayStart);
    const StatsCalculator stats(archiveOf({completed(justBefore), completed(dayStart)}), cairo, dayStart);
    // "Now" equals the start of the day and of the second session, so the lower bound of today
    // must be inclusive.
    EXPECT_EQ(stats.completedToday(), 1);
    EXPECT_EQ(stats.longestStreak(), 2);
}

// Today is the whole local day, not the part up to "now". With "now" at 12:00 the completed
// sessions at 09:00 and 20:00 count, while the one at 00:00 on the 18th does not, so the end of
// the day is exclusive. The cancelled, running and paused sessions add nothing, which leaves 2.
TEST(StatsCalculatorTest, CompletedTodayIgnoresOtherStatusesButCountsLaterToday)
{
    const QTimeZone berlin = zone("Europe/Berlin");
    const QDateTime now = local(berlin, 2026, 8, 17, 12);
    const StatsCalculator stats(archiveOf({
                                    completed(local(berlin, 2026, 8, 17, 9)),
                                    completed(local(berlin, 2026, 8, 17, 20)), // clock set back
                                    session(SessionStatus::cancelled, local(berlin, 2026, 8, 17, 10)),
                                    session(SessionStatus::running, local(berlin, 2026, 8, 17, 11)),
                                    session(SessionStatus::paused, local(berlin, 2026, 8, 17, 11, 30)),
                                    completed(local(berlin, 2026, 8, 18, 0, 0)),
                                }),
                                berlin, now);
    EXPECT_EQ(stats.completedToday(), 2);
}

// Seven days include today, so with "now" on 17 August the window opens at 00:00 on the 11th:
// windowStart is in, and tooEarly, one minute before, is out. There is no upper limit, so
// tomorrow's session is kept and comes first. The cancelled session lies inside the window but is
// left out.
TEST(StatsCalculatorTest, LastDaysIsARollingWindowNewestFirstWithoutUpperBound)
{
    const QTimeZone berlin = zone("Europe/Berlin");
    const Session tooEarly = completed(local(berlin, 2026, 8, 10, 23, 59));
    const Session windowStart = completed(local(berlin, 2026, 8, 11, 0, 0));
    const Session tieA = completed(local(berlin, 2026, 8, 14));
    const Session tieB = completed(local(berlin, 2026, 8, 14));
    const Session tomorrow = completed(local(berlin, 2026, 8, 18));
    const Session cancelled = session(SessionStatus::cancelled, local(berlin, 2026, 8, 16));
    const StatsCalculator stats(archiveOf({tieA, windowStart, tooEarly, tomorrow, tieB, cancelled}), berlin,
                                local(berlin, 2026, 8, 17));
    const QList<Session> recent = stats.sessions(7);
    QList<QUuid> ids;
    for (const Session &s : recent)
        ids.append(s.id);
    // tieA and tieB start at the same moment and are expected in the order they were given to
    // archiveOf, so a sort by start time has to be stable.
    EXPECT_EQ(ids, (QList<QUuid>{tomorrow.id, tieA.id, tieB.id, windowStart.id}));
    EXPECT_EQ(stats.sessions(1).size(), 1); // only tomorrow's: today has none
}

// Seven days back from 30 April reach the 24th, which begins at 01:00 in Cairo. The two sessions
// are one minute apart in real time, 23:59 and 01:00, and the window must open exactly between
// them.
TEST(StatsCalculatorTest, LastDaysWindowStartsWhereADayWithoutMidnightBegins)
{
    const QTimeZone cairo = zone("Africa/Cairo");
    const StatsCalculator stats(archiveOf({
                                    completed(local(cairo, 2026, 4, 23, 23, 59)),
                                    completed(local(cairo, 2026, 4, 24, 1, 0)),
                                }),
                                cairo, local(cairo, 2026, 4, 30));
    // Guards the first() call below, which must not be made on an empty list.
    ASSERT_EQ(stats.sessions(7).size(), 1);
    EXPECT_EQ(stats.sessions(7).first().startedAt, utc("2026-04-23T22:00:00Z"));
}

// Two completed sessions of 1000 and 1001 seconds average 1000.5, so integer division, giving
// 1000, would fail. Had the cancelled 9000 or the running 7000 been included, the result would be
// far higher.
TEST(StatsCalculatorTest, AverageUsesCompletedSessionsUnrounded)
{
    const QDateTime t = utc("2026-08-17T10:00:00Z");
    const StatsCalculator stats(
        archiveOf({completed(t, 1000), completed(t, 1001), session(SessionStatus::cancelled, t, 9000),
                   session(SessionStatus::running, t, 7000)}),
        QTimeZone::utc(), t);
    EXPECT_DOUBLE_EQ(stats.averageSessionDuration(), 1000.5);
}

// Unlike the average, the tally takes distractions from cancelled and running sessions too. A
// website takes the place of the application: Firefox and Chromium on video.example merge into one
// entry with 2. Without a website the application counts, and "Slack Beta" shares the id slack, so
// it joins the two "Slack" entries to make 3.
TEST(StatsCalculatorTest, DistractionsTallyByWebsiteOrApplicationFromEverySession)
{
    const QDateTime t = utc("2026-08-17T10:00:00Z");
    // The sessions are not const because each is first created and then passed to distraction() to
    // build its own list.
    Session done = completed(t);
    Session cancelled = session(SessionStatus::cancelled, t);
    Session running = session(SessionStatus::running, t);
    done.distractions = {distraction(done, t, QStringLiteral("slack"), QStringLiteral("Slack")),
                         distraction(done, t, QStringLiteral("slack"), QStringLiteral("Slack Beta")),
                         distraction(done, t, QStringLiteral("org.gnome.Evolution"), QStringLiteral("Mail"))};
    cancelled.distractions = {distraction(cancelled, t, QStringLiteral("slack"), QStringLiteral("Slack")),
                              distraction(cancelled, t, QStringLiteral("org.mozilla.firefox"),
                                          QStringLiteral("Firefox"), QStringLiteral("video.example"))};
    running.distractions = {distraction(running, t, QStringLiteral("chromium"), QStringLiteral("Chromium"),
                                        QStringLiteral("video.example"))};
    const StatsCalculator stats(archiveOf({done, cancelled, running}), QTimeZone::utc(), t);

    using Tally = StatsCalculator::AppTally;
    EXPECT_EQ(stats.topDistractingApps(5), (QList<Tally>{{QStringLiteral("Slack"), 3},
                                                         {QStringLiteral("video.example"), 2},
                                                         {QStringLiteral("Mail"), 1}}));
    EXPECT_EQ(stats.topDistractingApps(1), (QList<Tally>{{QStringLiteral("Slack"), 3}}));
    // A limit of zero or below gives an empty list; a negative value must not be taken to mean "no
    // limit".
    EXPECT_TRUE(stats.topDistractingApps(0).isEmpty());
    EXPECT_TRUE(stats.topDistractingApps(-1).isEmpty());
}

// Names with equal counts are ordered by Unicode code point after canonical composition, with
// upper case before lower case, so "Zed" precedes "beta". Uncomposed, "Émile" would start with a
// plain E and land between "Alpha" and "Zed".
TEST(StatsCalculatorTest, EqualCountsSortByCanonicalNameInScalarOrder)
{
    const QDateTime t = utc("2026-08-17T10:00:00Z");
    Session s = completed(t);
    const QString decomposedEmile = QStringLiteral("E\u0301mile"); // sorts as U+00C9 "Émile"
    // In UTF-16 this character starts with the surrogate 0xD83D, which is below 0xFF21. Comparing
    // QStrings by code unit would therefore place it before the full-width A.
    const QString emoji = QStringLiteral("\U0001F600");            // U+1F600: after U+FF21
    const QString fullWidthA = QStringLiteral("\uFF21");
    int n = 0;
    for (const QString &name : {QStringLiteral("beta"), emoji, QStringLiteral("Zed"), decomposedEmile,
                                fullWidthA, QStringLiteral("Alpha")})
        s.distractions.append(distraction(s, t, QStringLiteral("app%1").arg(++n), name));
    // Two entries lift Slack to the top of the list, showing that the count is compared before the
    // name.
    s.distractions.append(distraction(s, t, QStringLiteral("slack"), QStringLiteral("Slack")));
    s.distractions.append(distraction(s, t, QStringLiteral("slack"), QStringLiteral("Slack")));
    const StatsCalculator stats(archiveOf({s}), QTimeZone::utc(), t);
    QStringList names;
    for (const auto &tally : stats.topDistractingApps(10))
        names.append(tally.appName);
    // The decomposed spelling is expected back unchanged: the composed form serves for ordering
    // and must not replace the name shown.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Slack"), QStringLiteral("Alpha"), QStringLiteral("Zed"),
                                  QStringLiteral("beta"), decomposedEmile, fullWidthA, emoji}));
}

// A distraction is placed by its own time, not by its session's start: the cancelled session of
// the 15th has a second distraction at 00:00 on the 16th, and that one lands in the 16th's bucket.
// Cancelled sessions contribute distractions but no focused minutes, so their 1200 seconds do not
// appear.
TEST(StatsCalculatorTest, DailyBucketsRunOldestToTodayWithZeroDays)
{
    const QTimeZone berlin = zone("Europe/Berlin");
    const QDateTime now = local(berlin, 2026, 8, 17, 15);
    Session today = completed(local(berlin, 2026, 8, 17, 9), 1800);
    Session today2 = completed(local(berlin, 2026, 8, 17, 10), 1800);
    Session today3 = completed(local(berlin, 2026, 8, 17, 11), 1800);
    Session cancelled = session(SessionStatus::cancelled, local(berlin, 2026, 8, 15, 9), 1200);
    Session old = completed(local(berlin, 2026, 8, 10, 9), 600); // eight days ago: outside
    today.distractions = {distraction(today, local(berlin, 2026, 8, 17, 9, 5), QStringLiteral("slack"),
                                      QStringLiteral("Slack"))};
    cancelled.distractions = {distraction(cancelled, local(berlin, 2026, 8, 15, 9, 5),
                                          QStringLiteral("slack"), QStringLiteral("Slack")),
                              distraction(cancelled, local(berlin, 2026, 8, 16, 0, 0),
                                          QStringLiteral("slack"), QStringLiteral("Slack"))};
    old.distractions = {
        distraction(old, local(berlin, 2026, 8, 10, 9, 5), QStringLiteral("slack"), QStringLiteral("Slack"))};
    const StatsCalculator stats(archiveOf({old, cancelled, today, today2, today3}), berlin, now);

    const auto buckets = stats.dailyBuckets(7);
    ASSERT_EQ(buckets.size(), 7);
    // A bucket's day is the UTC instant at which the local day starts. For 11 August in Berlin,
    // two hours ahead of UTC, that is 22:00 UTC on the 10th.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(buckets[i].day, QDate(2026, 8, 11 + i).startOfDay(berlin).toUTC()) << i;
    QList<qint64> distractions, minutes;
    for (const auto &bucket : buckets) {
        distractions.append(bucket.distractions);
        minutes.append(bucket.focusedMinutes);
    }
    EXPECT_EQ(distractions, (QList<qint64>{0, 0, 0, 0, 1, 1, 1}));
    // Three completed sessions of 1800 seconds make 5400 seconds, hence 90 minutes for today, the
    // last bucket.
    EXPECT_EQ(minutes, (QList<qint64>{0, 0, 0, 0, 0, 0, 90}));

    EXPECT_TRUE(stats.dailyBuckets(0).isEmpty());
    EXPECT_TRUE(stats.dailyBuckets(-3).isEmpty());
    ASSERT_EQ(stats.dailyBuckets(1).size(), 1);
    EXPECT_EQ(stats.dailyBuckets(1).first(), buckets.last());
}

// The clock set back leaves entries dated after today: they belong to no day of the chart,
// however far ahead they lie.
TEST(StatsCalculatorTest, EntriesDatedAfterTodayFallOutsideTheChart)
{
    const QTimeZone berlin = zone("Europe/Berlin");
    const QDateTime now = local(berlin, 2026, 8, 17, 15);
    Session today = completed(local(berlin, 2026, 8, 17, 9), 1800);
    // The second distraction belongs to today's session but is dated 00:05 tomorrow, so it must
    // drop out while the session itself still counts.
    today.distractions = {distraction(today, local(berlin, 2026, 8, 17, 9, 5), QStringLiteral("slack"),
                                      QStringLiteral("Slack")),
                          distraction(today, local(berlin, 2026, 8, 18, 0, 5), QStringLiteral("slack"),
                                      QStringLiteral("Slack"))};
    QList<Session> sessions{today};
    // The starts run from the first instant after today to the year 9000. Using the day offset
    // from the chart's start as a list index without a range check would run past the end for all
    // of them.
    for (const QDateTime &start : {local(berlin, 2026, 8, 18, 0, 0), local(berlin, 2026, 8, 24, 9),
                                   local(berlin, 2027, 8, 17, 9), local(berlin, 9000, 1, 1, 9)}) {
        Session ahead = completed(start, 600);
        ahead.distractions = {distraction(ahead, start, QStringLiteral("slack"), QStringLiteral("Slack"))};
        sessions.append(ahead);
    }
    const StatsCalculator stats(archiveOf(sessions), berlin, now);

    for (const qint64 days : {1, 7}) {
        const auto buckets = stats.dailyBuckets(days);
        ASSERT_EQ(buckets.size(), days);
        for (qint64 i = 0; i < days; ++i) {
            const bool isToday = i == days - 1;
            // The last bucket is today for either length: with 7 days, i = 0 gives 11 August and i
            // = 6 gives the 17th; with 1 day, i = 0 is already the 17th.
            EXPECT_EQ(buckets[i].day, QDate(2026, 8, 17).addDays(i + 1 - days).startOfDay(berlin).toUTC())
                << i;
            EXPECT_EQ(buckets[i].distractions, isToday ? 1 : 0) << days << ' ' << i;
            EXPECT_EQ(buckets[i].focusedMinutes, isToday ? 30 : 0) << days << ' ' << i;
        }
    }
    EXPECT_EQ(stats.completedToday(), 1);
    // The 18th is an active day next to today, but the current streak must not run on into it.
    EXPECT_EQ(stats.currentStreak(), 1);
}

// 30 seconds is half a minute and must give 1, where rounding half to even would give 0. Just
// below, 29.999 still gives 0. The huge value is capped at the largest qint64, since converting an
// out-of-range double to an integer is undefined in C++.
TEST(StatsCalculatorTest, FocusedMinutesRoundHalfAwayFromZero)
{
    const QDateTime t = utc("2026-08-17T10:00:00Z");
    for (const auto &[seconds, minutes] :
         QList<std::pair<double, qint64>>{{89, 1},
                                          {90, 2},
                                          {29, 0},
                                          {30, 1},
                                          {29.999, 0},
                                          {5400, 90},
                                          {1e30, std::numeric_limits<qint64>::max()}}) {
        const StatsCalculator stats(archiveOf({completed(t, seconds)}), QTimeZone::utc(), t);
        // value(0) returns a default bucket if the list is empty, so a missing bucket cannot cause
        // an out-of-range read.
        EXPECT_EQ(stats.dailyBuckets(1).value(0).focusedMinutes, minutes) << seconds;
    }
}

// The session's 600 seconds count as 10 minutes on the 23rd, where it starts, while its second
// distraction falls on the 24th. The 24th lasts just 23 hours, so chart days must be stepped by
// date: adding 24 hours each time would put the start of the 25th an hour late.
TEST(StatsCalculatorTest, BucketsAroundADayWithoutMidnight)
{
    const QTimeZone cairo = zone("Africa/Cairo");
    Session s = completed(local(cairo, 2026, 4, 23, 23, 0), 600);
    s.distractions = {
        distraction(s, local(cairo, 2026, 4, 23, 23, 59), QStringLiteral("slack"), QStringLiteral("Slack")),
        distraction(s, local(cairo, 2026, 4, 24, 1, 5), QStringLiteral("slack"), QStringLiteral("Slack"))};
    // The short day is tried as the last bucket (18 to 24 April) and inside the chart (20 to 26
    // April), where later days follow the clock change.
    for (const int today : {24, 26}) {
        const StatsCalculator stats(archiveOf({s}), cairo, local(cairo, 2026, 4, today, 12));
        const auto buckets = stats.dailyBuckets(7);
        ASSERT_EQ(buckets.size(), 7) << today;
        for (int i = 0; i < 7; ++i) {
            const QDate date(2026, 4, today - 6 + i);
            EXPECT_EQ(buckets[i].day, date.startOfDay(cairo).toUTC())
                << date.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(buckets[i].distractions, date.day() == 23 || date.day() == 24 ? 1 : 0)
                << date.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(buckets[i].focusedMinutes, date.day() == 23 ? 10 : 0)
                << date.toString(Qt::ISODate).toStdString();
        }
    }
    const StatsCalculator onTheDay(archiveOf({s}), cairo, local(cairo, 2026, 4, 24, 12));
    EXPECT_EQ(onTheDay.dailyBuckets(1).value(0).day, utc("2026-04-23T22:00:00Z")); // 01:00 local
}

TEST(StatsCalculatorTest, ADayTheZoneSkippedWholeHasNoBucket)
{
    // Samoa moved across the date line: 29 December 2011 was followed by the 31st.
    const QTimeZone apia = zone("Pacific/Apia");
    const StatsCalculator stats(
        archiveOf({completed(local(apia, 2011, 12, 29, 12)), completed(local(apia, 2011, 12, 31, 12))}), apia,
        local(apia, 2011, 12, 31, 18));
    const auto buckets = stats.dailyBuckets(3);
    // Three days are asked for and two come back, so the result's size can be smaller than the
    // argument, and code that indexes buckets has to go by the actual size.
    ASSERT_EQ(buckets.size(), 2);
    EXPECT_EQ(buckets[0].day, QDate(2011, 12, 29).startOfDay(apia).toUTC());
    EXPECT_EQ(buckets[1].day, QDate(2011, 12, 31).startOfDay(apia).toUTC());
    // No duration is passed above, so this relies on the default of completed() amounting to 25
    // minutes.
    EXPECT_EQ(buckets[0].focusedMinutes, 25);
}

} // namespace
} // namespace stillwick

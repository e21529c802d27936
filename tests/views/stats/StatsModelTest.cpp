// What the statistics screen derives: its tiles, the planner week, the chart's days and axis.
#include "HubTestSupport.h"
#include "StatsViewsTestSupport.h"
#include "ViewsTestSupport.h"
#include "sessions/ModeStore.h"
#include "sessions/SessionManager.h"
#include "views/stats/DistractionChartView.h"

#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;
using namespace Qt::StringLiterals;
using Tile = StatsModel::Tile;

namespace {

// Checks what StatsModel and DistractionChartView derive from a history against results written
// out as literals. Where a history is needed, sessions built by hand go through archiveOf into a
// StatsCalculator with an explicit zone and an explicit now, so the figures depend neither on the
// clock nor on the machine. The one exception drives a live hub and reads the model again after
// each batch of distractions. Most checks run over tables of cases, and new edge cases belong
// there as further rows.
const QTimeZone utcZone = QTimeZone::utc();

// The end is the start plus the whole seconds of `focused`; a fraction is cut from endedAt but
// kept in focusedDuration. Distractions fall one second apart from the start on, so three of them
// lie at 0, 1 and 2 seconds.
Session ended(SessionStatus status, const QDateTime &start, double focused, int distractions = 0)
{
    Session s = test::session(SessionType::work, start, focused, status);
    s.endedAt = start.addSecs(qint64(focused));
    s.focusedDuration = focused;
    for (int i = 0; i < distractions; ++i)
        s.distractions.append(
            test::distraction(s, start.addSecs(i), QStringLiteral("chat"), QStringLiteral("Chat")));
    return s;
}

SessionArchive archiveOf(const QList<Session> &sessions)
{
    SessionArchive archive;
    archive.sessions = sessions;
    return archive;
}

// Keeps the tiles' order, since the expected lists are matched by position.
QStringList values(const QList<Tile> &tiles)
{
    QStringList result;
    for (const Tile &tile : tiles)
        result.append(tile.value);
    return result;
}

TEST(StatsModelTiles, AnEmptyHistoryShowsZeroEverywhere)
{
    // With no sessions there is nothing to divide the average by; it must still come out as "0s".
    const StatsCalculator stats({}, utcZone, utcAt("2026-03-04T12:00:00Z"));
    const QList<Tile> expected{
        {QStringLiteral("Today"), QStringLiteral("0"), QStringLiteral("sessions")},
        {QStringLiteral("This week"), QStringLiteral("0"), QStringLiteral("sessions")},
        {QStringLiteral("Focused"), QStringLiteral("0"), QStringLiteral("minutes total")},
        {QStringLiteral("Average"), QStringLiteral("0s"), QStringLiteral("per session")},
        {QStringLiteral("Streak"), QStringLiteral("0"), QStringLiteral("longest \u00b7 0 current")},
        {QStringLiteral("Distractions"), QStringLiteral("0"), QStringLiteral("all time")},
    };
    // Compares whole tiles, which pins titles, captions and order; the next test leans on that
    // order and looks at little more than the values.
    EXPECT_EQ(StatsModel::summaryTiles(stats), expected);
}

TEST(StatsModelTiles, FiguresOfCompletedSessionsOnlyButDistractionsOfAll)
{
    const QDateTime now = utcAt("2026-03-10T18:00:00Z");
    // Six hours before 18:00 puts each session at noon UTC, well away from midnight, so
    // `daysBefore` alone decides its day.
    auto day = [&](int daysBefore, double focused, SessionStatus status = SessionStatus::completed,
                   int distractions = 0) {
        return ended(status, now.addDays(-daysBefore).addSecs(-3600 * 6), focused, distractions);
    };
    struct Case {
        const char *name;
        QList<Session> sessions;
        QStringList values; // Today, This week, Focused, Average, Streak, Distractions
        QString streakCaption;
    };
    // "This week" is the last seven days, today included, not the calendar week: in "longest above
    // current" days 0, 1, 3, 4, 5 and 6 give 6 and day 7 drops out. There days 3 to 7 make the
    // longest streak of 5, while days 0 and 1 make the current 2. In the rounding case 30 seconds
    // are half a minute and show as 1.
    const Case cases[] = {
        {"25 and 35 minutes",
         {day(0, 1500), day(1, 2100)},
         {u"1"_s, u"2"_s, u"60"_s, u"30m"_s, u"2"_s, u"0"_s},
         QStringLiteral("longest \u00b7 2 current")},
        {"10 and 20 seconds round half up",
         {day(0, 10), day(0, 20)},
         {u"2"_s, u"2"_s, u"1"_s, u"15s"_s, u"1"_s, u"0"_s},
         QStringLiteral("longest \u00b7 1 current")},
        {"a cancelled session counts only its distractions",
         {day(0, 1500), day(0, 900, SessionStatus::cancelled, 3)},
         {u"1"_s, u"1"_s, u"25"_s, u"25m"_s, u"1"_s, u"3"_s},
         QStringLiteral("longest \u00b7 1 current")},
        {"longest above current",
         {day(0, 60), day(1, 60), day(3, 60), day(4, 60), day(5, 60), day(6, 60), day(7, 60)},
         {u"1"_s, u"6"_s, u"7"_s, u"1m"_s, u"5"_s, u"0"_s},
         QStringLiteral("longest \u00b7 2 current")},
        {"a week ago is outside the week",
         {day(7, 60), day(8, 60)},
         {u"0"_s, u"0"_s, u"2"_s, u"1m"_s, u"2"_s, u"0"_s},
         QStringLiteral("longest \u00b7 0 current")},
    };
    for (const Case &c : cases) {
        const StatsCalculator stats(archiveOf(c.sessions), utcZone, now);
        const QList<Tile> tiles = StatsModel::summaryTiles(stats);
        EXPECT_EQ(values(tiles), c.values) << c.name;
        // Tile 4 is the streak: its value is the longest run, and the current run appears only in
        // the caption.
        EXPECT_EQ(tiles[4].caption, c.streakCaption) << c.name;
    }
}

TEST(StatsModelTiles, PlannerWeek)
{
    auto task = [](bool done) {
        VerdaleTask t;
        t.done = done;
        return t;
    };
    auto week = [](qint64 linked, qint64 unlinked) {
        VerdaleWeekFocus w;
        // Without linked time the map stays empty, rather than holding a task with zero seconds.
        if (linked > 0)
            w.secondsByTask.insert(QStringLiteral("t1"), linked);
        w.unlinkedSeconds = unlinked;
        return w;
    };
    struct Case {
        QList<VerdaleTask> tasks;
        VerdaleWeekFocus week;
        int pending;
        QList<Tile> tiles;
        std::optional<QString> sentence;
    };
    // Recorded adds linked and unlinked time: 2700 + 2700 seconds are 5400, shown as "1h 30m", of
    // which the sentence names the unlinked 45m. No time at all shows a dash instead of "0s", and
    // without unlinked seconds there is no sentence.
    const Case cases[] = {
        {{},
         week(0, 0),
         0,
         {{QStringLiteral("Planner"), QStringLiteral("0/0"), QStringLiteral("tasks done this week")},
          {QStringLiteral("Recorded"), QStringLiteral("\u2014"), QStringLiteral("focused, both apps")},
          {QStringLiteral("Queued"), QStringLiteral("0"), QStringLiteral("everything sent")}},
         std::nullopt},
        {{task(true), task(false), task(true)},
         week(2700, 2700),
         3,
         {{QStringLiteral("Planner"), QStringLiteral("2/3"), QStringLiteral("tasks done this week")},
          {QStringLiteral("Recorded"), QStringLiteral("1h 30m"), QStringLiteral("focused, both apps")},
          {QStringLiteral("Queued"), QStringLiteral("3"), QStringLiteral("waiting to sync")}},
         QStringLiteral("45m of that was focused without a planner task attached.")},
        {{task(false)},
         week(1, 0),
         1,
         {{QStringLiteral("Planner"), QStringLiteral("0/1"), QStringLiteral("tasks done this week")},
          {QStringLiteral("Recorded"), QStringLiteral("1s"), QStringLiteral("focused, both apps")},
          {QStringLiteral("Queued"), QStringLiteral("1"), QStringLiteral("waiting to sync")}},
         std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StatsModel::plannerTiles(c.tasks, c.week, c.pending), c.tiles);
        EXPECT_EQ(StatsModel::unlinkedSentence(c.week), c.sentence);
    }
}

// The seven days are cut and named in the pinned zone, whatever the system's zone is: here the
// system is 22 hours behind the pinned zone, so naming a day by the system's calendar would
// give every bar the weekday before its own.
TEST(StatsModelChart, DaysAreBinnedAndNamedInThePinnedZone)
{
    const SystemZone system("America/Los_Angeles");
    const QTimeZone pinned(QByteArrayLiteral("Pacific/Kiritimati"));
    ASSERT_TRUE(pinned.isValid());
    // Thursday 5 March, 10:00 in Kiritimati; still Wednesday noon in Los Angeles.
    const QDateTime now = utcAt("2026-03-04T20:00:00Z");
    // Makes sure the two calendars really disagree at `now`: noon on Wednesday, day 3, at UTC-8 is
    // already Thursday at UTC+14. If they agreed, naming days by the wrong zone would go
    // unnoticed.
    ASSERT_EQ(now.toLocalTime().date().dayOfWeek(), 3);

    // The session starts on Tuesday 3 March at 23:00 pinned, yet Tuesday's bar is expected to be
    // 0: a distraction counts on the day of its own time, not its session's. Being cancelled does
    // not keep the session out of the chart.
    Session s = ended(SessionStatus::cancelled, utcAt("2026-03-03T09:00:00Z"), 60);
    for (const char *at : {"2026-03-04T11:00:00Z",  // Thu 01:00 pinned, Wed 03:00 system
                           "2026-03-04T09:59:59Z",  // Wed 23:59:59 pinned
                           "2026-03-04T09:00:00Z",  // Wed 23:00 pinned
                           "2026-02-26T10:00:00Z"}) // Fri 27 Feb 00:00 pinned: the first day
        s.distractions.append(
            test::distraction(s, utcAt(at), QStringLiteral("chat"), QStringLiteral("Chat")));
    const StatsCalculator stats(archiveOf({s}), pinned, now);

    // The locale is given so that the weekday names stay English on any machine.
    const QList<StatsModel::Bar> bars =
        StatsModel::bars(stats.dailyBuckets(StatsModel::chartDays), pinned, QLocale(QLocale::English));
    // Oldest day first and today last; days without distractions keep a bar of 0, so there are
    // always seven.
    const QList<StatsModel::Bar> expected{
        {QDate(2026, 2, 27), QStringLiteral("Fri"), 1}, {QDate(2026, 2, 28), QStringLiteral("Sat"), 0},
        {QDate(2026, 3, 1), QStringLiteral("Sun"), 0},  {QDate(2026, 3, 2), QStringLiteral("Mon"), 0},
        {QDate(2026, 3, 3), QStringLiteral("Tue"), 0},  {QDate(2026, 3, 4), QStringLiteral("Wed"), 2},
        {QDate(2026, 3, 5), QStringLiteral("Thu"), 1},
    };
    EXPECT_EQ(bars, expected);
}

TEST(StatsModelChart, AxisHasAboutFourRoundMarks)
{
    struct Case {
        qint64 largest;
        StatsModel::Axis axis;
    };
    // Each pair is the axis' top and the distance between marks. Above 4 the step is a round
    // number no smaller than a quarter of the largest value, and the top is the next multiple of
    // it: for 21 a quarter is 5.25, the step 10 and the top 30. Up to 4, and below zero, the axis
    // stays at 4 so that marks fall on whole counts.
    const Case cases[] = {
        {0, {4, 1}},   {1, {4, 1}},    {4, {4, 1}},      {5, {6, 2}},      {8, {8, 2}},         {9, {10, 5}},
        {20, {20, 5}}, {21, {30, 10}}, {100, {100, 25}}, {101, {150, 50}}, {1000, {1000, 250}}, {-3, {4, 1}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StatsModel::axis(c.largest), c.axis) << c.largest;
        EXPECT_GE(StatsModel::axis(c.largest).maximum, c.largest);
    }
    // Both ends count: 0, 25, 50, 75 and 100.
    EXPECT_EQ(StatsModel::axis(100).tickCount(), 5);
}

// The screen's axis is sized to its tallest day, so a busy day is not drawn as tall as a day of
// four.
TEST(StatsModelChart, TheAxisFollowsTheBusiestDayOfTheWeek)
{
    ViewsHub hub;
    StatsModel model(*hub);
    // Before anything is recorded the axis already has its least height.
    EXPECT_EQ(model.state().axis, (StatsModel::Axis{4, 1}));

    hub->sessions().start(hub->modes().modes().first(), 1500);
    const struct {
        int distractions; // in all so far, all today
        StatsModel::Axis axis;
    } steps[] = {{4, {4, 1}}, {5, {6, 2}}, {9, {10, 5}}, {21, {30, 10}}};
    int recorded = 0;
    for (const auto &step : steps) {
        // `recorded` carries over between steps, so only the difference is added: 4, then 1, 4 and
        // 12 more. The same model must show each new total.
        for (; recorded < step.distractions; ++recorded)
            hub->sessions().recordDistraction(u"chat"_s, u"Chat"_s, std::nullopt);
        EXPECT_EQ(model.state().bars.last().distractions, step.distractions);
        EXPECT_EQ(model.state().axis, step.axis) << step.distractions;
    }
}

TEST(StatsModelChart, TheChartReadsOutEachDayAndItsCount)
{
    // The names come from the bars' own labels, in the bars' order.
    EXPECT_EQ(StatsModel::chartDescription({{QDate(2026, 3, 1), QStringLiteral("Sun"), 0},
                                            {QDate(2026, 3, 2), QStringLiteral("Mon"), 12}}),
              QStringLiteral("Sun: 0, Mon: 12"));
    EXPECT_EQ(StatsModel::chartDescription({}), QString());
}

// Seven bars in a 700 by 140 plot on an axis up to 4: 0.6 of each day's width, centred on it,
// as tall as their share; rounded by 5, less where a bar is too small for that.
TEST(StatsModelChart, BarsStandInTheirDaysWithRoundedCorners)
{
    // The plot starts away from the origin so that a rectangle that forgets the offset fails.
    const QRectF plot(50, 10, 700, 140);
    const QList<QRectF> bars = DistractionChartView::barRects(plot, {0, 1, 2, 4, 9, 0, -1}, 4);
    ASSERT_EQ(bars.size(), 7);
    struct Case {
        int day;
        QRectF rect;
        qreal radius;
    };
    // Each day is 700 / 7 = 100 wide and its bar 60, leaving 20 on either side: day 1 starts at 50
    // + 100 + 20 = 170. Bars stand on the plot's bottom at 150, so a quarter of 140 is 35 high
    // with its top at 115.
    const Case cases[] = {
        {0, {70, 150, 60, 0}, 0},                               // no distractions: nothing to draw
        {1, {170, 115, 60, 35}, 5},                             // a quarter of the height
        {2, {270, 80, 60, 70}, 5},  {3, {370, 10, 60, 140}, 5}, // the axis' top
        {4, {470, 10, 60, 140}, 5},                             // above the axis: held at its top
        {6, {670, 150, 60, 0}, 0},                              // below zero: none
    };
    for (const Case &c : cases) {
        // QRectF compares with a tolerance for rounding, which the computed edges may need.
        EXPECT_EQ(bars[c.day], c.rect) << c.day;
        EXPECT_EQ(DistractionChartView::cornerRadius(bars[c.day]), c.radius) << c.day;
    }
    EXPECT_EQ(DistractionChartView::cornerRadius(QRectF(0, 0, 60, 6)), 3) << "half a low bar's height";
    EXPECT_EQ(DistractionChartView::cornerRadius(QRectF(0, 0, 4, 60)), 2) << "half a thin bar's width";
    // No days give no bars, and an axis of zero gives a flat bar: neither may end in a division by
    // zero.
    EXPECT_TRUE(DistractionChartView::barRects(plot, {}, 4).isEmpty());
    EXPECT_EQ(DistractionChartView::barRects(plot, {3}, 0).first().height(), 0) << "an axis of nothing";
}

} // namespace

/*
 * Turns the session archive and the planner's data into ready-to-show texts and numbers for the
 * statistics screen. The static functions each work out one part from their arguments, while
 * refresh() fetches the inputs from the hub, passes them through those functions into a new State
 * and swaps it in. The constructor ties refresh() to the signals of its sources and runs it once,
 * so state() is filled from the start. Listeners hear changed() only when the new state differs
 * from the held one, and then read it through state().
 */
#include "StatsModel.h"

#include "planner/VerdaleAuth.h"
#include "planner/VerdaleSync.h"
#include "platform/Clock.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/TimeFormatting.h"
#include "shell/AppModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace stillwick {
namespace {

const auto kToday = QStringLiteral("Today");
const auto kThisWeek = QStringLiteral("This week");
const auto kSessions = QStringLiteral("sessions");
const auto kFocused = QStringLiteral("Focused");
const auto kMinutesTotal = QStringLiteral("minutes total");
const auto kAverage = QStringLiteral("Average");
const auto kPerSession = QStringLiteral("per session");
const auto kStreak = QStringLiteral("Streak");
// With kCurrent this makes a caption such as "longest · 2 current": the first word belongs to the
// large value above it, the number is the running streak.
const auto kLongest = QStringLiteral("longest \u00b7 ");
const auto kCurrent = QStringLiteral(" current");
const auto kDistractions = QStringLiteral("Distractions");
const auto kAllTime = QStringLiteral("all time");
const auto kPlannerHeading = QStringLiteral("This week in Verdale");
const auto kPlanner = QStringLiteral("Planner");
const auto kTasksDone = QStringLiteral("tasks done this week");
const auto kRecorded = QStringLiteral("Recorded");
const auto kNoRecord = QStringLiteral("\u2014");
const auto kBothApps = QStringLiteral("focused, both apps");
const auto kQueued = QStringLiteral("Queued");
const auto kWaiting = QStringLiteral("waiting to sync");
const auto kAllSent = QStringLiteral("everything sent");
const auto kUnlinked = QStringLiteral(" of that was focused without a planner task attached.");
const auto kChartHeading = QStringLiteral("Distractions \u00b7 last 7 days");
const auto kChartDay = QStringLiteral("%1: %2");
const auto kTopAppsHeading = QStringLiteral("Most distracting apps");
const auto kNothingLogged = QStringLiteral("Nothing logged yet.");

// Half away from zero; sums no history can reach are held at the range's end.
qint64 roundedMinutes(double seconds)
{
    const double minutes = std::round(seconds / 60.0);
    // Comparisons with NaN are false, so it would slip past both limits below and reach the cast.
    if (std::isnan(minutes))
        return 0;
    // As a double this literal is 2^63, one more than the largest qint64, so the test must be >=
    // to keep that value from the cast, which is undefined out of range.
    if (minutes >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (minutes <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(minutes);
}

} // namespace

QString StatsModel::plannerHeading()
{
    return kPlannerHeading;
}
QString StatsModel::chartHeading()
{
    return kChartHeading;
}
QString StatsModel::topAppsHeading()
{
    return kTopAppsHeading;
}
QString StatsModel::nothingLogged()
{
    return kNothingLogged;
}

QList<StatsModel::Tile> StatsModel::summaryTiles(const StatsCalculator &stats)
{
    // Seconds are summed first and rounded once: three sessions of 20 s show 1 minute, where
    // rounding each would show 0.
    double focusedSeconds = 0;
    qint64 distractions = 0;
    for (const Session &session : stats.archive().sessions) {
        // Only completed sessions add focused time, but distractions count from every session,
        // whatever its status.
        if (session.status == SessionStatus::completed)
            focusedSeconds += session.focusedDuration;
        distractions += session.distractions.size();
    }
    return {
        {kToday, QString::number(stats.completedToday()), kSessions},
        {kThisWeek, QString::number(stats.sessions(chartDays).size()), kSessions},
        {kFocused, QString::number(roundedMinutes(focusedSeconds)), kMinutesTotal},
        {kAverage, TimeFormatting::compact(stats.averageSessionDuration()), kPerSession},
        {kStreak, QString::number(stats.longestStreak()),
         kLongest + QString::number(stats.currentStreak()) + kCurrent},
        {kDistractions, QString::number(distractions), kAllTime},
    };
}

QList<StatsModel::Tile> StatsModel::plannerTiles(const QList<VerdaleTask> &tasks,
                                                 const VerdaleWeekFocus &week, int pendingCount)
{
    const auto done =
        std::count_if(tasks.cbegin(), tasks.cend(), [](const VerdaleTask &t) { return t.done; });
    const qint64 total = week.totalSeconds();
    // A week with under a second recorded shows a dash instead of a zero duration; an empty task
    // list shows 0/0.
    return {
        {kPlanner, QString::number(done) + QLatin1Char('/') + QString::number(tasks.size()), kTasksDone},
        {kRecorded, total < 1 ? kNoRecord : TimeFormatting::compact(double(total)), kBothApps},
        {kQueued, QString::number(pendingCount), pendingCount != 0 ? kWaiting : kAllSent},
    };
}

std::optional<QString> StatsModel::unlinkedSentence(const VerdaleWeekFocus &week)
{
    if (week.unlinkedSeconds < 1)
        return std::nullopt;
    return TimeFormatting::compact(double(week.unlinkedSeconds)) + kUnlinked;
}

QList<StatsModel::Bar> StatsModel::bars(const QList<StatsCalculator::DayBucket> &buckets,
                                        const QTimeZone &zone, const QLocale &locale)
{
    QList<Bar> result;
    result.reserve(buckets.size());
    for (const StatsCalculator::DayBucket &bucket : buckets) {
        // The same instant can fall on two dates: midnight at UTC+9 is 15:00 of the day before in
        // UTC. The date is therefore taken after converting to `zone`.
        const QDate date = bucket.day.toTimeZone(zone).date();
        result.append({date, locale.dayName(date.dayOfWeek(), QLocale::ShortFormat), bucket.distractions});
    }
    return result;
}

QString StatsModel::chartDescription(const QList<Bar> &bars)
{
    QStringList days;
    for (const Bar &bar : bars)
        days.append(kChartDay.arg(bar.label).arg(bar.distractions));
    return days.join(QStringLiteral(", "));
}

StatsModel::Axis StatsModel::axis(qint64 largest)
{
    // A quarter of the largest value, rounded up, is the least step that reaches it in four. For
    // 23 that is (23 + 3) / 4 = 6, and the search below settles on 10.
    const qint64 wanted = std::max<qint64>(1, (std::max<qint64>(largest, 0) + 3) / 4);
    // 1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, ...
    qint64 step = 1;
    for (qint64 scale = 1;; scale *= 10) {
        // Candidates never fall within a scale, so the first that fits is the smallest. At scale 1
        // the 2.5 step would not be whole, so 2 is repeated; at scale 10 it is 25.
        const qint64 candidates[] = {scale, 2 * scale, scale >= 10 ? 25 * scale / 10 : 2 * scale, 5 * scale};
        const auto found =
            std::find_if(std::begin(candidates), std::end(candidates), [&](qint64 c) { return c >= wanted; });
        if (found != std::end(candidates)) {
            step = *found;
            break;
        }
        // Leaves before the next scale and its multiples could overflow. Such an axis has one
        // step, with marks at 0 and at the largest value.
        if (scale > std::numeric_limits<qint64>::max() / 100)
            return {std::max<qint64>(largest, 1), std::max<qint64>(largest, 1)};
    }
    // A short or empty chart still gets its four marks.
    const qint64 marks = std::max<qint64>(4 / step, (std::max<qint64>(largest, 0) + step - 1) / step);
    // The maximum is a whole number of steps, so the last mark falls on it: 23 with step 10 takes
    // 3 steps and ends at 30, while 0 with step 1 takes 4 and ends at 4.
    return {std::max<qint64>(marks, 1) * step, step};
}

StatsModel::StatsModel(AppModel &hub, QObject *parent) : QObject(parent), m_hub(hub)
{
    auto refreshNow = [this] { refresh(); };
    connect(&hub.sessions(), &SessionManager::archiveChanged, this, refreshNow);
    connect(&hub.preferences(), &PreferencesStore::timeZoneChanged, this, refreshNow);
    connect(&hub.verdaleAuth(), &VerdaleAuth::signedInChanged, this, refreshNow);
    connect(&hub, &AppModel::verdaleTasksChanged, this, refreshNow);
    connect(&hub, &AppModel::verdaleWeekFocusChanged, this, refreshNow);
    // The hub may have no sync object, and refresh() then counts 0 rows waiting.
    if (VerdaleSync *sync = hub.verdaleSync())
        connect(sync, &VerdaleSync::rowsChanged, this, refreshNow);
    refresh();
}

void StatsModel::refresh()
{
    const QTimeZone zone = m_hub.preferences().timeZone();
    const StatsCalculator stats(m_hub.sessions().archive(), zone, m_hub.clock().now());

    // Starts empty each time, so after a sign-out the planner tiles and the sentence are gone
    // without being cleared.
    State next;
    next.summary = summaryTiles(stats);
    next.showsPlannerWeek = m_hub.verdaleAuth().isSignedIn();
    if (next.showsPlannerWeek) {
        const VerdaleSync *sync = m_hub.verdaleSync();
        next.plannerWeek =
            plannerTiles(m_hub.verdaleTasks(), m_hub.verdaleWeekFocus(), sync ? sync->pendingCount() : 0);
        next.unlinkedSentence = unlinkedSentence(m_hub.verdaleWeekFocus());
    }
    // Bucketed and named in the calculator's zone: the pinned one, whatever the system's is.
    next.bars = bars(stats.dailyBuckets(chartDays), stats.timeZone());
    qint64 largest = 0;
    for (const Bar &bar : next.bars)
        largest = std::max(largest, bar.distractions);
    next.axis = axis(largest);
    for (const StatsCalculator::AppTally &tally : stats.topDistractingApps(topAppsLimit))
        next.topApps.append({tally.appName, QString::number(tally.count)});

    if (next == m_state)
        return;
    // The state is replaced before the signal, because listeners read state() from inside their
    // slot.
    m_state = std::move(next);
    Q_EMIT changed();
}

} // namespace stillwick

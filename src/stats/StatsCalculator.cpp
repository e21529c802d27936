/*
 * Computes the statistics figures by walking the archive's sessions afresh on each call and
 * reading instants as calendar days of one zone. Session figures count completed sessions, while
 * distraction tallies take sessions of any status. Day-based figures work on integer day numbers
 * from ZoneOffsets, so streaks and bucket positions are plain subtraction. Both streaks are read
 * from activeDays(), and the windows that end today are anchored on the instant given at
 * construction, not on the running clock. No method changes the members, so they can be called in
 * any order.
 */
#include "StatsCalculator.h"

#include "ZoneOffsets.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>

namespace stillwick {
namespace {

bool isCompleted(const Session &session)
{
    return session.status == SessionStatus::completed;
}

// Rounded half away from zero; values beyond the 64-bit range are held at its ends.
qint64 roundedToInt64(double value)
{
    const double rounded = std::round(value);
    // NaN fails both range tests below and has no defined conversion to an integer, so it is
    // caught first.
    if (std::isnan(rounded))
        return 0;
    // As a double this literal becomes 2^63, one past the largest qint64, so the test must be >=
    // for 2^63 itself to be held back from the cast.
    if (rounded >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (rounded <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(rounded);
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

QString canonical(const QString &text)
{
    // Composed and decomposed spellings (U+00E9, or "e" with U+0301) become the same text. ASCII
    // is already in this form and skips the work.
    return isAscii(text) ? text : text.normalized(QString::NormalizationForm_C);
}

// Orders texts by Unicode scalar value. UTF-16 order differs from it only where a surrogate
// meets a unit from U+E000 on, so those two ranges swap places before comparing.
bool scalarLess(const QString &a, const QString &b)
{
    // Units from U+E000 on move down to 0xD800-0xF7FF and surrogates move up to 0xF800-0xFFFF. So
    // 0xFFFD ranks as 0xF7FD, below the surrogate 0xD83D, which ranks as 0xF83D.
    auto rank = [](char16_t unit) -> char32_t {
        if (unit >= 0xE000)
            return unit - 0x800;
        if (unit >= 0xD800)
            return unit + 0x2000;
        return unit;
    };
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return rank(x) < rank(y);
    }
    // A prefix sorts before the longer text, and equal texts give false, as std::sort requires of
    // its comparison.
    return a.size() < b.size();
}

} // namespace

StatsCalculator::StatsCalculator(SessionArchive archive, QTimeZone timeZone, QDateTime now)
    : m_archive(std::move(archive)), m_timeZone(timeZone.isValid() ? std::move(timeZone) : QTimeZone::utc()),
      m_now(std::move(now))
{
}

qint64 StatsCalculator::today() const
{
    return ZoneOffsets(m_timeZone).dayOf(m_now.toMSecsSinceEpoch());
}

qint64 StatsCalculator::completedToday() const
{
    // One object serves the whole loop, so the zone stretch it remembers carries over from session
    // to session.
    ZoneOffsets zone(m_timeZone);
    const qint64 day = zone.dayOf(m_now.toMSecsSinceEpoch());
    qint64 count = 0;
    for (const Session &session : m_archive.sessions) {
        if (isCompleted(session) && zone.dayOf(session.startedAt.toMSecsSinceEpoch()) == day)
            ++count;
    }
    return count;
}

QList<Session> StatsCalculator::sessions(qint64 inLastDays) const
{
    // A window that would begin beyond every date (1 - inLastDays would overflow).
    if (inLastDays <= std::numeric_limits<qint64>::min() / 2)
        return {};
    // A value of 1 starts at today and 7 starts six days earlier; 0 starts tomorrow.
    const QDate first = ZoneOffsets::dateOfDay(today()).addDays(1 - inLastDays);
    // The first instant of the day in the zone, which is later than midnight where a clock change
    // skips midnight.
    const QDateTime start = first.isValid() ? first.startOfDay(m_timeZone) : QDateTime();
    if (!start.isValid())
        return {};
    const qint64 startMs = start.toMSecsSinceEpoch();
    QList<Session> recent;
    for (const Session &session : m_archive.sessions) {
        if (isCompleted(session) && session.startedAt.toMSecsSinceEpoch() >= startMs)
            recent.append(session);
    }
    // The order of SessionArchive::completedSessions(), sorting only what is kept.
    std::stable_sort(recent.begin(), recent.end(),
                     [](const Session &a, const Session &b) { return a.startedAt > b.startedAt; });
    return recent;
}

double StatsCalculator::averageSessionDuration() const
{
    double total = 0;
    qint64 count = 0;
    for (const Session &session : m_archive.sessions) {
        if (isCompleted(session)) {
            total += session.focusedDuration;
            ++count;
        }
    }
    return count == 0 ? 0 : total / double(count);
}

QList<StatsCalculator::AppTally> StatsCalculator::topDistractingApps(qint64 limit) const
{
    if (limit <= 0)
        return {};
    // The sort name is filled in after counting, so each name is normalized once and not again in
    // every comparison.
    struct Entry {
        QString name;
        qint64 count = 0;
        QString sortName;
    };
    std::vector<Entry> entries;
    // Holds positions in `entries`, not pointers, because the vector may move its elements as it
    // grows.
    QHash<QString, qsizetype> indexByKey;
    for (const Session &session : m_archive.sessions) {
        for (const DistractionEvent &event : session.distractions) {
            // Websites group by host whichever browser showed them; applications by identifier,
            // named by the first name seen.
            const QString &key = event.site ? *event.site : event.bundleIdentifier;
            auto found = indexByKey.constFind(key);
            if (found == indexByKey.constEnd()) {
                // The size is read before the push, so it is the position the new entry is about
                // to take.
                found = indexByKey.insert(key, qsizetype(entries.size()));
                entries.push_back(Entry{event.site ? *event.site : event.appName, 0, {}});
            }
            ++entries[size_t(*found)].count;
        }
    }
    for (Entry &entry : entries)
        entry.sortName = canonical(entry.name);
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        // The higher count comes first; counts of 3 for "Mail" and "Chat" put "Chat" ahead.
        if (a.count != b.count)
            return a.count > b.count;
        return scalarLess(a.sortName, b.sortName);
    });
    QList<AppTally> top;
    // Compared as signed 64-bit values, so a limit of 10 with three entries keeps three.
    const size_t kept = size_t(std::min<qint64>(limit, qint64(entries.size())));
    top.reserve(qsizetype(kept));
    for (size_t i = 0; i < kept; ++i)
        top.append(AppTally{entries[i].name, entries[i].count});
    return top;
}

std::vector<qint64> StatsCalculator::activeDays() const
{
    ZoneOffsets zone(m_timeZone);
    std::vector<qint64> days;
    days.reserve(size_t(m_archive.sessions.size()));
    for (const Session &session : m_archive.sessions) {
        if (isCompleted(session))
            days.push_back(zone.dayOf(session.startedAt.toMSecsSinceEpoch()));
    }
    // std::unique removes only neighbouring duplicates, so the days must be sorted first. Both
    // streak methods also rely on this order.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

qint64 StatsCalculator::longestStreak() const
{
    const std::vector<qint64> days = activeDays();
    // No day gives 0 and a single day gives 1; from here on there is a first day for `run` to
    // start from.
    if (days.size() < 2)
        return qint64(days.size());
    qint64 best = 1;
    qint64 run = 1;
    for (size_t i = 1; i < days.size(); ++i) {
        // Days 10, 11, 13, 14, 15 give runs of 1, 2, 1, 2, 3, so the best is 3. The days are
        // distinct, so a difference is never 0.
        run = days[i] - days[i - 1] == 1 ? run + 1 : 1;
        best = std::max(best, run);
    }
    return best;
}

qint64 StatsCalculator::currentStreak() const
{
    const std::vector<qint64> days = activeDays();
    auto holds = [&](qint64 day) { return std::binary_search(days.begin(), days.end(), day); };
    qint64 cursor = today();
    // A streak that ended yesterday is still current until today is over.
    if (!holds(cursor))
        --cursor;
    qint64 count = 0;
    // With days 18 and 19 active and today 20, the cursor steps back to 19, counts 19 and 18, and
    // stops at 17 with 2. If neither today nor yesterday is active, the count stays 0.
    while (holds(cursor)) {
        ++count;
        --cursor;
    }
    return count;
}

QList<StatsCalculator::DayBucket> StatsCalculator::dailyBuckets(qint64 days) const
{
    if (days <= 0)
        return {};
    ZoneOffsets zone(m_timeZone);
    const qint64 last = zone.dayOf(m_now.toMSecsSinceEpoch());
    // Both ends are included: 7 days ending on day 20000 begin on day 19994.
    const qint64 first = last - (days - 1);
    std::vector<qint64> distractions(size_t(days), 0);
    std::vector<double> focused(size_t(days), 0.0);
    // Gives the position in the two vectors, or -1 for an instant before the first day or after
    // today, so callers must test it before indexing.
    auto slot = [&](const QDateTime &instant) -> qint64 {
        const qint64 offset = zone.dayOf(instant.toMSecsSinceEpoch()) - first;
        return offset >= 0 && offset < days ? offset : -1;
    };
    for (const Session &session : m_archive.sessions) {
        // Distractions fall on the day of their own timestamp, so a session across midnight can
        // spread them over two days. Its focused time goes wholly to the day it started.
        for (const DistractionEvent &event : session.distractions) {
            if (const qint64 at = slot(event.timestamp); at >= 0)
                ++distractions[size_t(at)];
        }
        if (isCompleted(session)) {
            if (const qint64 at = slot(session.startedAt); at >= 0)
                focused[size_t(at)] += session.focusedDuration;
        }
    }
    QList<DayBucket> buckets;
    buckets.reserve(qsizetype(days));
    for (qint64 offset = 0; offset < days; ++offset) {
        const QDate date = ZoneOffsets::dateOfDay(first + offset);
        const QDateTime start = date.isValid() ? date.startOfDay(m_timeZone) : QDateTime();
        // A day the calendar cannot give (out of range, or skipped whole by its zone) has no bucket.
        if (!start.isValid() || start.toTimeZone(m_timeZone).date() != date)
            continue;
        // Seconds are summed first and rounded once: two sessions of 40 seconds give 80 / 60,
        // which is 1 minute, where rounding each would give 2.
        buckets.append(DayBucket{start.toUTC(), distractions[size_t(offset)],
                                 roundedToInt64(focused[size_t(offset)] / 60.0)});
    }
    return buckets;
}

} // namespace stillwick

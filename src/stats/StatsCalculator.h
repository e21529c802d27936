#pragma once

#include "sessions/SessionArchive.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <vector>

namespace stillwick {

// The figures of the statistics screen, computed from one archive as of one instant. Days are
// the calendar days of `timeZone` (the zone the user pins), worked out on calendar dates, so a
// day whose midnight is skipped by daylight saving still follows the day before it.
//
// A plain value: nothing is cached, every figure walks the archive again.
class StatsCalculator {
public:
    // One row of the distraction ranking.
    struct AppTally {
        QString appName; // a website host, or an application name
        qint64 count = 0;

        bool operator==(const AppTally &) const = default;
    };

    // One day of the daily series.
    struct DayBucket {
        QDateTime day; // the first instant of the day, in UTC
        qint64 distractions = 0;
        qint64 focusedMinutes = 0;

        bool operator==(const DayBucket &) const = default;
    };

    // An invalid zone counts as UTC.
    StatsCalculator(SessionArchive archive, QTimeZone timeZone, QDateTime now);

    const SessionArchive &archive() const { return m_archive; }
    const QTimeZone &timeZone() const { return m_timeZone; }
    const QDateTime &now() const { return m_now; }

    // Completed sessions that started on today's date (later today included).
    qint64 completedToday() const;
    // Completed sessions started on or after the start of the day `days` - 1 days before today,
    // newest first (equal starts in archive order); no upper bound.
    QList<Session> sessions(qint64 inLastDays) const;
    // Mean focused seconds of the completed sessions; 0 without any.
    double averageSessionDuration() const;
    // Distractions of sessions of any status, tallied by website, else by application, most
    // first; ties by name. A negative limit gives nothing.
    QList<AppTally> topDistractingApps(qint64 limit) const;
    // Longest run of consecutive days with a completed session.
    qint64 longestStreak() const;
    // The run of active days ending today, or yesterday while today has none yet.
    qint64 currentStreak() const;
    // One bucket per day for the `days` days ending today, oldest first; none for days <= 0.
    QList<DayBucket> dailyBuckets(qint64 days) const;

private:
    // Distinct day numbers (ZoneOffsets) of completed sessions, ascending.
    std::vector<qint64> activeDays() const;
    qint64 today() const;

    SessionArchive m_archive;
    QTimeZone m_timeZone;
    QDateTime m_now;
};

} // namespace stillwick

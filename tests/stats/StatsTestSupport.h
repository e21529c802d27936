/*
 * Gives the statistics tests short builders for zones, instants, sessions and archives, and
 * GoogleTest printers for two result types. Instants from local() or utc() start the sessions,
 * which archiveOf() wraps for a calculation. The printers stand in the namespace around
 * StatsCalculator because GoogleTest finds PrintTo by argument-dependent lookup.
 */
#pragma once

#include "QtPrinters.h"
#include "TestSupport.h"
#include "sessions/SessionArchive.h"
#include "stats/StatsCalculator.h"
#include "testing/Fixtures.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>
#include <ostream>

namespace stillwick {

inline void PrintTo(const StatsCalculator::AppTally &tally, std::ostream *out)
{
    *out << '{' << tally.appName.toStdString() << ", " << tally.count << '}';
}

inline void PrintTo(const StatsCalculator::DayBucket &bucket, std::ostream *out)
{
    *out << '{' << bucket.day.toString(Qt::ISODate).toStdString() << ", " << bucket.distractions << ", "
         << bucket.focusedMinutes << '}';
}

namespace test {

// An unknown id gives an invalid zone, not an error; isValid() tells.
inline QTimeZone zone(const char *id)
{
    return QTimeZone(QByteArray(id));
}

// The instant of a wall-clock time in the zone, in UTC.
inline QDateTime local(const QTimeZone &zone, int year, int month, int day, int hour = 12, int minute = 0,
                       int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), zone).toUTC();
}

inline QDateTime utc(const char *iso)
{
    // The text needs its Z or an offset: without one it is read in the machine's own time zone.
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

inline Session session(SessionStatus status, const QDateTime &start, double focused = 1500,
                       SessionType type = SessionType::work)
{
    Session s = test::session(type, start, 1500, status);
    // Only these two statuses get their end here. The cast drops part seconds: 90.5 focused
    // seconds end the session 90 seconds after its start.
    if (status == SessionStatus::completed || status == SessionStatus::cancelled)
        s.endedAt = start.addSecs(qint64(focused));
    s.focusedDuration = focused;
    return s;
}

inline Session completed(const QDateTime &start, double focused = 1500)
{
    return session(SessionStatus::completed, start, focused);
}

inline SessionArchive archiveOf(QList<Session> sessions)
{
    SessionArchive archive;
    archive.sessions = std::move(sessions);
    return archive;
}

} // namespace test
} // namespace stillwick

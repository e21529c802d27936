#pragma once

#include <QDate>
#include <QTimeZone>
#include <QtGlobal>

namespace stillwick {

// Offsets and calendar days of instants in one zone, fast enough to walk a long history: the
// stretch between two transitions of the last instant asked about is remembered, and histories
// are read mostly in time order, so most instants need no zone look-up at all.
//
// An invalid zone is read as UTC.
class ZoneOffsets {
public:
    explicit ZoneOffsets(const QTimeZone &zone);

    const QTimeZone &zone() const { return m_zone; }

    // Seconds ahead of UTC at the instant (milliseconds since 1970 in UTC).
    int offsetAt(qint64 msecs);
    // The instant's calendar day in the zone, counted in days since 1970-01-01.
    qint64 dayOf(qint64 msecs);

    static QDate dateOfDay(qint64 day) { return QDate::fromJulianDay(day + julianDayOf1970); }
    static qint64 dayOfDate(QDate date) { return date.toJulianDay() - julianDayOf1970; }

private:
    static constexpr qint64 julianDayOf1970 = 2440588;

    QTimeZone m_zone;
    // The offset holds for instants in [m_from, m_until); empty at first.
    qint64 m_from = 1;
    qint64 m_until = 0;
    int m_offset = 0;
};

// Floor division by a positive divisor.
constexpr qint64 floorDiv(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor < 0) ? quotient - 1 : quotient;
}

} // namespace stillwick

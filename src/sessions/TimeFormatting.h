#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace stillwick::TimeFormatting {

// A short length: 45s, 25m, 1h, 1h 5m (no day unit; leftover seconds are not shown).
QString compact(double seconds);
// A clock text: 24:59 below an hour, 1:05:00 from an hour on.
QString countdown(double seconds);
// Day, month and 24-hour time of an instant in the zone, in the current locale ("5 Aug, 14:03").
QString dayAndClock(const QDateTime &date, const QTimeZone &timeZone);

} // namespace stillwick::TimeFormatting

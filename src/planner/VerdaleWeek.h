#pragma once

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

namespace stillwick {

// The planner's calendar: weeks run Saturday to Friday on a UTC grid, the Saturday chosen by
// the local date in the user's zone. Week numbers count on from the first week of 2026 and
// do not restart with the year.
namespace VerdaleWeek {

// "sat" ... "fri"; a day index is a position in this list.
const QStringList &dayIDs();
// Saturday 2026-01-03 00:00:00 UTC, the start of week 1.
QDateTime anchor();

QDateTime weekStart(const QDateTime &instant, const QTimeZone &timeZone);
// "%04d-W%02d": the year of the week's Saturday and the week number (at least 1).
QString weekID(const QDateTime &instant, const QTimeZone &timeZone);
// 0 (Saturday) to 6 (Friday) in the given zone.
int dayIndex(const QDateTime &instant, const QTimeZone &timeZone);
// The local date as "yyyy-MM-dd".
QString dateString(const QDateTime &instant, const QTimeZone &timeZone);

} // namespace VerdaleWeek
} // namespace stillwick

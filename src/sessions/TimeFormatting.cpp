/*
 * Turns lengths in seconds and points in time into display text. Both length formats round to
 * whole seconds first and then use integer division, so a fraction can carry a value over into the
 * next unit.
 */
#include "TimeFormatting.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace stillwick::TimeFormatting {
namespace {

// Halves away from zero. Every whole value below 2^63 in magnitude converts exactly; values
// no caller produces (not finite, beyond 64 bits) become 0 or the nearest bound.
qint64 wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    constexpr double limit = 9223372036854775808.0; // 2^63
    const double rounded = std::round(seconds);
    // The two bounds differ because 2^63 itself does not fit in a qint64 while -2^63 does.
    if (rounded >= limit)
        return std::numeric_limits<qint64>::max();
    if (rounded < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(rounded);
}

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

} // namespace

// Rounding precedes the choice of unit: 59.6 becomes 60 and reads "1m". 3900 leaves a rest of 300
// and reads "1h 5m"; 3630 leaves 30, under a minute, and reads "1h". Negative lengths stay in
// seconds, so -90 reads "-90s".
QString compact(double seconds)
{
    const qint64 s = wholeSeconds(seconds);
    if (s < 60)
        return QString::number(s) + QLatin1Char('s');
    if (s < 3600)
        return QString::number(s / 60) + QLatin1Char('m');
    const qint64 hours = s / 3600;
    const qint64 rest = s % 3600;
    if (rest < 60)
        return QString::number(hours) + QLatin1Char('h');
    return QString::number(hours) + QStringLiteral("h ") + QString::number(rest / 60) + QLatin1Char('m');
}

QString countdown(double seconds)
{
    // A countdown that has run past its end shows "00:00" rather than a negative time.
    const qint64 s = std::max<qint64>(0, wholeSeconds(seconds));
    const qint64 minutes = (s % 3600) / 60;
    const qint64 secs = s % 60;
    if (s < 3600)
        return twoDigits(minutes) + QLatin1Char(':') + twoDigits(secs);
    return QString::number(s / 3600) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') +
           twoDigits(secs);
}

QString dayAndClock(const QDateTime &date, const QTimeZone &timeZone)
{
    return QLocale().toString(date.toTimeZone(timeZone), QStringLiteral("d MMM, HH:mm"));
}

} // namespace stillwick::TimeFormatting

/*
 * Turns an instant into planner week, day and date values, starting from its local date in the
 * given zone. weekStart() relabels that week's Saturday as midnight UTC, and weekID() counts from
 * the anchor to it, so daylight-saving shifts stay out of the count.
 */
#include "VerdaleWeek.h"

namespace stillwick::VerdaleWeek {
namespace {

constexpr qint64 anchorSeconds = 1767398400;

// Qt counts Monday = 1 ... Sunday = 7; Saturday must become 0.
int saturdayBased(int qtDayOfWeek)
{
    // Saturday gives (6 + 1) % 7 = 0, Sunday (7 + 1) % 7 = 1.
    return (qtDayOfWeek + 1) % 7;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division truncates toward zero: -1 / 7 is 0, but the floor is -1.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

const QStringList &dayIDs()
{
    static const QStringList ids = {QStringLiteral("sat"), QStringLiteral("sun"), QStringLiteral("mon"),
                                    QStringLiteral("tue"), QStringLiteral("wed"), QStringLiteral("thu"),
                                    QStringLiteral("fri")};
    return ids;
}

QDateTime anchor()
{
    return QDateTime::fromSecsSinceEpoch(anchorSeconds, Qt::UTC);
}

QDateTime weekStart(const QDateTime &instant, const QTimeZone &timeZone)
{
    const QDate local = instant.toTimeZone(timeZone).date();
    if (!local.isValid())
        return instant;
    const QDateTime dayStart(local, QTime(0, 0), Qt::UTC);
    return dayStart.addDays(-saturdayBased(local.dayOfWeek()));
}

QString weekID(const QDateTime &instant, const QTimeZone &timeZone)
{
    const QDateTime start = weekStart(instant, timeZone);
    const qint64 delta = start.toSecsSinceEpoch() - anchorSeconds;
    const qint64 days = floorDiv(delta, 86400);
    // Weeks before the anchor come out below 1 and are all numbered 1.
    const qint64 number = std::max<qint64>(1, floorDiv(days, 7) + 1);
    // Friday 2027-01-01 belongs to the Saturday 2026-12-26, so it gets "2026-W52".
    const int year = start.toUTC().date().year();
    return QString::asprintf("%04d-W%02lld", year, static_cast<long long>(number));
}

int dayIndex(const QDateTime &instant, const QTimeZone &timeZone)
{
    return saturdayBased(instant.toTimeZone(timeZone).date().dayOfWeek());
}

QString dateString(const QDateTime &instant, const QTimeZone &timeZone)
{
    return instant.toTimeZone(timeZone).date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace stillwick::VerdaleWeek

/*
 * Turns instants into zone offsets and day numbers, consulting the zone data only when an instant
 * lies outside the remembered stretch. Instants may come in any order; jumping about only costs
 * more look-ups. Even a query rewrites the remembered stretch, so one object must not be used from
 * several threads without locking.
 */
#include "ZoneOffsets.h"

#include <QDateTime>
#include <limits>

namespace stillwick {

ZoneOffsets::ZoneOffsets(const QTimeZone &zone) : m_zone(zone.isValid() ? zone : QTimeZone::utc()) {}

int ZoneOffsets::offsetAt(qint64 msecs)
{
    if (msecs >= m_from && msecs < m_until)
        return m_offset;
    constexpr qint64 earliest = std::numeric_limits<qint64>::min();
    constexpr qint64 latest = std::numeric_limits<qint64>::max();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    m_offset = m_zone.offsetFromUtc(at);
    if (!m_zone.hasTransitions()) {
        m_from = earliest;
        m_until = latest;
        return m_offset;
    }
    // The last transition at or before the instant, and the first after it.
    const QTimeZone::OffsetData before = m_zone.previousTransition(at.addMSecs(1));
    const QTimeZone::OffsetData after = m_zone.nextTransition(at);
    // A missing transition leaves that end of the stretch open.
    m_from = before.atUtc.isValid() ? before.atUtc.toMSecsSinceEpoch() : earliest;
    m_until = after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch() : latest;
    const bool consistent =
        m_from <= msecs && msecs < m_until && (!before.atUtc.isValid() || before.offsetFromUtc == m_offset);
    if (!consistent) {
        // Remember nothing the zone data do not vouch for.
        m_from = msecs;
        m_until = msecs + 1;
    }
    return m_offset;
}

qint64 ZoneOffsets::dayOf(qint64 msecs)
{
    // Shifting to local time first makes the day change at local midnight. Flooring puts the last
    // millisecond before 1970 in UTC on day -1, where plain division would give 0.
    return floorDiv(msecs + qint64(offsetAt(msecs)) * 1000, 86'400'000);
}

} // namespace stillwick

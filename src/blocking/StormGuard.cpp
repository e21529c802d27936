/*
 * Counts the recent hides of each id in a sliding window that ends at the newest one.
 */
#include "StormGuard.h"

namespace stillwick {

int StormGuard::record(const QString &id, const QDateTime &at)
{
    QList<QDateTime> list = recent.value(id);
    list.append(at);
    const qint64 windowMs = qint64(window * 1000);
    list.removeIf([&](const QDateTime &instant) { return instant.msecsTo(at) > windowMs; });
    recent.insert(id, list);
    // With a limit of 6, the seventh hide in the window gives up.
    if (list.size() > limit)
        surrendered.insert(id);
    return int(list.size());
}

} // namespace stillwick

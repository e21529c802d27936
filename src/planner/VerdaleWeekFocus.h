#pragma once

#include <QMap>
#include <QString>

namespace stillwick {

// The focused time the planner counts for one week.
struct VerdaleWeekFocus {
    QString weekID;
    QMap<QString, qint64> secondsByTask;
    qint64 unlinkedSeconds = 0;

    static VerdaleWeekFocus empty() { return {}; }
    qint64 totalSeconds() const
    {
        qint64 total = unlinkedSeconds;
        for (qint64 seconds : secondsByTask)
            total += seconds;
        return total;
    }

    bool operator==(const VerdaleWeekFocus &) const = default;
};

} // namespace stillwick

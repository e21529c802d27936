#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

namespace stillwick {

// Stops the blocker from fighting an application that keeps coming back: more than `limit`
// hides of one application within `window` seconds give up on it until the guard is cleared.
struct StormGuard {
    int limit = 6;
    double window = 10;
    QMap<QString, QList<QDateTime>> recent;
    QSet<QString> surrendered;

    // Records a hide of `id` at `at`; returns how many hides of it fall within the window,
    // this one included. Instants exactly `window` seconds old still count.
    int record(const QString &id, const QDateTime &at);
};

} // namespace stillwick

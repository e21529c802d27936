/*
 * Prints statistics and history values field by field when a GoogleTest expectation fails, and
 * sets the process's time zone for tests that depend on it. The printers sit in stillwick, not in
 * its nested test namespace, because GoogleTest finds PrintTo by looking in the namespace of the
 * printed type.
 */
#pragma once

#include "QtPrinters.h"
#include "views/history/HistoryListModel.h"
#include "views/history/HistoryModel.h"
#include "views/stats/StatsModel.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <ctime>
#include <ostream>

namespace stillwick {

inline void PrintTo(const StatsModel::Tile &tile, std::ostream *out)
{
    *out << '{' << tile.title.toStdString() << ", " << tile.value.toStdString() << ", "
         << tile.caption.toStdString() << '}';
}

inline void PrintTo(const StatsModel::Bar &bar, std::ostream *out)
{
    *out << '{' << bar.date.toString(Qt::ISODate).toStdString() << ' ' << bar.label.toStdString() << ' '
         << bar.distractions << '}';
}

inline void PrintTo(const StatsModel::Axis &axis, std::ostream *out)
{
    *out << "{up to " << axis.maximum << " by " << axis.step << '}';
}

inline void PrintTo(const HistoryModel::Detail &detail, std::ostream *out)
{
    *out << '{' << detail.label.toStdString() << ": " << detail.value.toStdString() << '}';
}

inline void PrintTo(const HistoryListModel::Row &row, std::ostream *out)
{
    *out << '{' << row.name.toStdString() << " | " << row.started.toStdString() << " | "
         << row.focused.toStdString() << " | " << row.status.toStdString() << " | "
         << row.symbol.toStdString() << '}';
}

namespace test {

// The system's zone for as long as it lives (the process's TZ), put back after.
class SystemZone {
public:
    explicit SystemZone(const char *id)
        : m_hadZone(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", id);
        // The C library keeps the zone it last read, so each change of TZ is followed by tzset().
        tzset();
    }
    ~SystemZone()
    {
        if (m_hadZone)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    SystemZone(const SystemZone &) = delete;
    SystemZone &operator=(const SystemZone &) = delete;

private:
    // Tells an unset TZ from an empty one, as qgetenv() returns an empty array for both.
    bool m_hadZone;
    QByteArray m_previous;
};

inline QDateTime utcAt(const char *iso)
{
    // Text ending in Z is read as UTC; text without an offset is read in the system's zone, so a
    // living SystemZone shifts the result.
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

} // namespace test
} // namespace stillwick

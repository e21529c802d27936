#pragma once

#include "planner/VerdaleTask.h"
#include "planner/VerdaleWeekFocus.h"
#include "stats/StatsCalculator.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace stillwick {

class AppModel;

// What the statistics screen shows: the summary tiles, the planner week (signed in only), the
// seven-day distraction chart and the most distracting applications. Every figure comes from a
// calculator built afresh over the engine's archive in the pinned zone, each time anything it
// reads changes; the model keeps nothing else and changes nothing.
class StatsModel : public QObject {
    Q_OBJECT
public:
    struct Tile {
        QString title;
        QString value;
        QString caption;

        bool operator==(const Tile &) const = default;
    };

    // One day of the chart: its date and weekday in the pinned zone.
    struct Bar {
        QDate date;
        QString label;
        qint64 distractions = 0;

        bool operator==(const Bar &) const = default;
    };

    // The chart's value axis: from 0 to `maximum`, a mark every `step`.
    struct Axis {
        qint64 maximum = 0;
        qint64 step = 1;

        int tickCount() const { return int(maximum / step) + 1; }
        bool operator==(const Axis &) const = default;
    };

    struct AppRow {
        QString name;
        QString count;

        bool operator==(const AppRow &) const = default;
    };

    struct State {
        QList<Tile> summary;
        bool showsPlannerWeek = false;
        QList<Tile> plannerWeek;
        std::optional<QString> unlinkedSentence;
        QList<Bar> bars;
        Axis axis;
        QList<AppRow> topApps; // empty: "Nothing logged yet."

        bool operator==(const State &) const = default;
    };

    static constexpr qint64 chartDays = 7;
    static constexpr qint64 topAppsLimit = 5;

    explicit StatsModel(AppModel &hub, QObject *parent = nullptr);

    const State &state() const { return m_state; }

    // The headings and fixed texts of the screen.
    static QString plannerHeading();
    static QString chartHeading();
    static QString topAppsHeading();
    static QString nothingLogged();

    // The six summary tiles of an archive as of the calculator's instant.
    static QList<Tile> summaryTiles(const StatsCalculator &stats);
    // The planner week's three tiles: tasks done of all, the week's recorded focus, rows waiting.
    static QList<Tile> plannerTiles(const QList<VerdaleTask> &tasks, const VerdaleWeekFocus &week,
                                    int pendingCount);
    // The sentence on time focused without a task, when there is at least a second of it.
    static std::optional<QString> unlinkedSentence(const VerdaleWeekFocus &week);
    // The chart's bars: each bucket's day named by its weekday in `zone`, the zone the buckets
    // were cut in, so a bar never carries the name of the day before or after.
    static QList<Bar> bars(const QList<StatsCalculator::DayBucket> &buckets, const QTimeZone &zone,
                           const QLocale &locale = QLocale());
    // What the chart shows, read out to those who cannot see it: each day with its count.
    static QString chartDescription(const QList<Bar> &bars);
    // About four round marks (1, 2, 2.5 or 5 times a power of ten) up to at least `largest`, and
    // at least up to 4.
    static Axis axis(qint64 largest);

    // Builds the state again from the hub.
    void refresh();

Q_SIGNALS:
    void changed();

private:
    AppModel &m_hub;
    State m_state;
};

} // namespace stillwick

#pragma once

#include "StatsModel.h"

#include <QScrollArea>

class QLabel;
class QVBoxLayout;

namespace stillwick {

class DistractionChartView;
class StatTile;

// The statistics screen: summary tiles, the planner week while signed in, the seven-day
// distraction chart and the most distracting applications, top to bottom in a scroll area.
class StatsView : public QScrollArea {
public:
    explicit StatsView(StatsModel &model, QWidget *parent = nullptr);

    void render(const StatsModel::State &state);

private:
    QWidget *heading(const QString &text, const QString &name);
    QWidget *tileGrid(QList<StatTile *> &tiles, int count, const QString &name);

    StatsModel &m_model;
    QList<StatTile *> m_summary;
    QWidget *m_plannerWeek;
    QList<StatTile *> m_plannerTiles;
    QLabel *m_unlinked;
    DistractionChartView *m_chart;
    QLabel *m_nothingLogged;
    QWidget *m_topAppRows;
    QVBoxLayout *m_topAppLayout;
};

} // namespace stillwick

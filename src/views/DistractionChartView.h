#pragma once

#include "StatsModel.h"

#include <QWidget>

class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QValueAxis;

namespace stillwick {

// The seven-day distraction bars: one bar per day in the accent colour, each day named by the
// weekday the model gives, and a value axis with round marks.
class DistractionChartView : public QWidget {
public:
    static constexpr int chartHeight = 180;

    explicit DistractionChartView(QWidget *parent = nullptr);

    void render(const QList<StatsModel::Bar> &bars, const StatsModel::Axis &axis);

    // What is drawn, for tests.
    QStringList dayLabels() const;
    QList<qreal> values() const;
    qreal axisMaximum() const;
    int axisTickCount() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    QChartView *m_view;
    QChart *m_chart;
    QBarSeries *m_series;
    QBarSet *m_set;
    QBarCategoryAxis *m_days;
    QValueAxis *m_counts;
};

} // namespace stillwick

#pragma once

#include "StatsModel.h"

#include <QWidget>

namespace stillwick {

class BarChart;
class BarChartFactory;

// The seven-day distraction bars: one bar per day in the accent colour, each day named by the
// weekday the model gives, and a value axis with round marks. Drawn by the chart plugin; where
// it cannot be loaded, a line says so in the chart's place.
class DistractionChartView : public QWidget {
public:
    static constexpr int chartHeight = 180;

    explicit DistractionChartView(QWidget *parent = nullptr);

    void render(const QList<StatsModel::Bar> &bars, const StatsModel::Axis &axis);

    // The chart plugin, loaded on first use; null (and said once in the log) when missing.
    static BarChartFactory *charts();

    // What is drawn, for tests.
    bool hasChart() const { return m_chart != nullptr; }
    QStringList dayLabels() const;
    QList<qreal> values() const;
    qreal axisMaximum() const;
    int axisTickCount() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    BarChart *m_chart = nullptr;
};

} // namespace stillwick

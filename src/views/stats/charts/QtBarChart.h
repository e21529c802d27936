/*
 * Implements the BarChart interface with a Qt Charts widget and exports its factory as a Qt
 * plugin, so that a program can load it at run time and work through the two interfaces alone.
 */
#pragma once

#include "views/stats/BarChart.h"

#include <QObject>
#include <QWidget>

class QBarCategoryAxis;
class QBarSet;
class QValueAxis;

namespace stillwick {

class QtBarChart : public QWidget, public BarChart {
public:
    QtBarChart(int height, QWidget *parent);

    QWidget *widget() override { return this; }
    void setLook(const Look &look) override;
    void setBars(const QStringList &labels, const QList<qreal> &values) override;
    void setAxis(qreal maximum, int tickCount) override;

    QStringList labels() const override;
    QList<qreal> values() const override;
    qreal axisMaximum() const override;
    int axisTickCount() const override;

private:
    // None of these is deleted here: the set belongs to its series and the axes to the chart.
    QBarSet *m_set;
    QBarCategoryAxis *m_days;
    QValueAxis *m_counts;
};

class QtBarChartFactory : public QObject, public BarChartFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID StillwickBarChartFactory_iid)
    Q_INTERFACES(stillwick::BarChartFactory)
public:
    BarChart *create(int height, QWidget *parent) override;
};

} // namespace stillwick

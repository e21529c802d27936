#pragma once

#include "StatsModel.h"

#include <QRectF>
#include <QWidget>

namespace stillwick {

// The seven-day distraction bars, drawn here: one bar per day in the accent colour's gradient
// with rounded corners, each day named below it by the weekday the model gives, and a value axis
// with round marks and their grid lines on the left.
class DistractionChartView : public QWidget {
public:
    static constexpr int chartHeight = 180;
    static constexpr qreal barCornerRadius = 5;
    // Of the width each day has.
    static constexpr qreal barWidthRatio = 0.6;

    explicit DistractionChartView(QWidget *parent = nullptr);

    void render(const QList<StatsModel::Bar> &bars, const StatsModel::Axis &axis);

    QStringList dayLabels() const;
    QList<qreal> values() const;
    qreal axisMaximum() const { return qreal(m_axis.maximum); }
    int axisTickCount() const { return m_axis.tickCount(); }

    // Where the bars stand now, for tests.
    QList<QRectF> barRects() const;

    // The bars of `values` in the plot area, on an axis from 0 to `maximum`.
    static QList<QRectF> barRects(const QRectF &plot, const QList<qint64> &values, qint64 maximum);
    // The corner radius a bar is drawn with: 5, less for a bar too small for it.
    static qreal cornerRadius(const QRectF &bar);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRectF plotArea() const;
    QList<qint64> counts() const;

    QList<StatsModel::Bar> m_bars;
    StatsModel::Axis m_axis;
};

} // namespace stillwick

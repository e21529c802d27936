/*
 * Shows one set of bars over named categories with Qt Charts. The constructor joins set, series,
 * axes, chart and view into one ownership chain, and the setters then change the set and the two
 * axes in place. Labels and values are read back from those same Qt objects, so no second copy can
 * drift from what is drawn.
 */
#include "QtBarChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLinearGradient>
#include <QVBoxLayout>
#include <QValueAxis>

namespace stillwick {

QtBarChart::QtBarChart(int height, QWidget *parent)
    : QWidget(parent), m_set(new QBarSet(QString())), m_days(new QBarCategoryAxis), m_counts(new QValueAxis)
{
    auto *chart = new QChart;
    auto *series = new QBarSeries;
    // The series now owns the set, as the chart below comes to own the series and both axes, and
    // the view the chart.
    series->append(m_set);
    series->setBarWidth(0.6);
    chart->addSeries(series);
    chart->addAxis(m_days, Qt::AlignBottom);
    chart->addAxis(m_counts, Qt::AlignLeft);
    // A series can be attached only to axes its chart already has, so this follows both addAxis
    // calls.
    series->attachAxis(m_days);
    series->attachAxis(m_counts);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 4, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_counts->setLabelFormat(QStringLiteral("%d"));
    m_counts->setMinorTickCount(0);

    auto *view = new QChartView(chart, this);
    view->setObjectName(QStringLiteral("chartView"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(Qt::NoBrush);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    view->setFixedHeight(height);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
}

void QtBarChart::setLook(const Look &look)
{
    QLinearGradient gradient(0, 0, 0, 1);
    // Coordinates from 0 to 1 span each bar's own box, so a short bar runs through the whole
    // gradient too.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, look.barTop);
    gradient.setColorAt(1, look.bar);
    m_set->setBrush(gradient);
    m_set->setPen(Qt::NoPen);
    for (QAbstractAxis *axis :
         {static_cast<QAbstractAxis *>(m_days), static_cast<QAbstractAxis *>(m_counts)}) {
        axis->setLabelsBrush(look.label);
        axis->setLabelsFont(look.labelFont);
        axis->setGridLinePen(QPen(look.grid, 1));
        axis->setLinePen(QPen(look.grid, 1));
    }
    // Must follow the loop, which gave both axes labelFont.
    m_counts->setLabelsFont(look.valueFont);
}

void QtBarChart::setBars(const QStringList &labels, const QList<qreal> &values)
{
    // Unchanged labels or values are left alone, sparing the chart an update. Labels must be
    // distinct, since the category axis drops repeats.
    if (labels != m_days->categories()) {
        m_days->clear();
        m_days->append(labels);
    }
    if (values != this->values()) {
        m_set->remove(0, m_set->count());
        m_set->append(values);
    }
}

void QtBarChart::setAxis(qreal maximum, int tickCount)
{
    m_counts->setRange(0, maximum);
    // The count includes both ends: a maximum of 30 with 4 ticks marks 0, 10, 20 and 30.
    m_counts->setTickCount(tickCount);
}

QStringList QtBarChart::labels() const
{
    return m_days->categories();
}

QList<qreal> QtBarChart::values() const
{
    QList<qreal> result;
    for (int i = 0; i < m_set->count(); ++i)
        result.append(m_set->at(i));
    return result;
}

qreal QtBarChart::axisMaximum() const
{
    return m_counts->max();
}

int QtBarChart::axisTickCount() const
{
    return m_counts->tickCount();
}

// The parent owns the chart; without one, the caller has to delete it.
BarChart *QtBarChartFactory::create(int height, QWidget *parent)
{
    return new QtBarChart(height, parent);
}

} // namespace stillwick

/*
 * Shows daily distraction counts as a Qt Charts bar chart whose single bar set and two axes are
 * made once and reused. render() replaces the data and the value range, while applyColors()
 * handles the look, at construction and again on palette or font changes. The chart objects
 * themselves hold the current labels and values, which render() compares against and the accessors
 * read back.
 */
#include "DistractionChartView.h"

#include "Theme.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGraphicsLayout>
#include <QLinearGradient>
#include <QVBoxLayout>
#include <QValueAxis>

namespace stillwick {

DistractionChartView::DistractionChartView(QWidget *parent)
    : QWidget(parent), m_chart(new QChart), m_series(new QBarSeries), m_set(new QBarSet(QString())),
      m_days(new QBarCategoryAxis), m_counts(new QValueAxis)
{
    // The set passes to the series, and the series and axes pass to the chart, so none of them is
    // deleted here.
    m_series->append(m_set);
    m_series->setBarWidth(0.6);
    m_chart->addSeries(m_series);
    m_chart->addAxis(m_days, Qt::AlignBottom);
    m_chart->addAxis(m_counts, Qt::AlignLeft);
    // An axis can be attached only after both the series and the axis have been added to the
    // chart.
    m_series->attachAxis(m_days);
    m_series->attachAxis(m_counts);
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->setBackgroundVisible(false);
    m_chart->setMargins(QMargins(0, 4, 0, 0));
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_counts->setLabelFormat(QStringLiteral("%d"));
    m_counts->setMinorTickCount(0);

    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("chartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setBackgroundBrush(Qt::NoBrush);
    m_view->setStyleSheet(QStringLiteral("background: transparent"));
    m_view->setFixedHeight(chartHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // changeEvent() reacts only to later changes, so the first styling is applied here.
    applyColors();
}

void DistractionChartView::render(const QList<StatsModel::Bar> &bars, const StatsModel::Axis &axis)
{
    QStringList labels;
    QList<qreal> values;
    for (const StatsModel::Bar &bar : bars) {
        labels.append(bar.label);
        values.append(qreal(bar.distractions));
    }
    // The axis takes only distinct categories, so the bars' labels must differ from one another.
    // Unchanged labels are left in place.
    if (labels != m_days->categories()) {
        m_days->clear();
        m_days->append(labels);
    }
    // Equal values leave the bar set untouched, which spares the chart needless updates.
    if (values != this->values()) {
        m_set->remove(0, m_set->count());
        m_set->append(values);
    }
    m_counts->setRange(0, qreal(axis.maximum));
    // The count includes both ends of the range: 5 ticks from 0 to 20 stand at 0, 5, 10, 15 and
    // 20.
    m_counts->setTickCount(axis.tickCount());
}

QStringList DistractionChartView::dayLabels() const
{
    return m_days->categories();
}

QList<qreal> DistractionChartView::values() const
{
    QList<qreal> result;
    for (int i = 0; i < m_set->count(); ++i)
        result.append(m_set->at(i));
    return result;
}

qreal DistractionChartView::axisMaximum() const
{
    return m_counts->max();
}
int DistractionChartView::axisTickCount() const
{
    return m_counts->tickCount();
}

void DistractionChartView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyColors();
}

void DistractionChartView::applyColors()
{
    const QPalette colors = palette();
    const QColor accent = Theme::color(ColorRole::accent, colors);
    // The accent's gradient: lighter at the top of each bar.
    QLinearGradient gradient(0, 0, 0, 1);
    // Coordinates from 0 to 1 then span each bar's own box, so a short bar shows the whole
    // gradient too.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, accent.lighter(125));
    gradient.setColorAt(1, accent);
    m_set->setBrush(gradient);
    m_set->setPen(Qt::NoPen);

    const QColor label = Theme::color(ColorRole::secondary, colors);
    const QColor grid = Theme::color(ColorRole::separator, colors);
    const QFont font = Theme::font(FontRole::caption);
    // The casts give the list one element type, as the two axis classes differ.
    for (QAbstractAxis *axis :
         {static_cast<QAbstractAxis *>(m_days), static_cast<QAbstractAxis *>(m_counts)}) {
        axis->setLabelsBrush(label);
        axis->setLabelsFont(font);
        axis->setGridLinePen(QPen(grid, 1));
        axis->setLinePen(QPen(grid, 1));
    }
    // Must follow the loop, which gives both axes the plain caption font and would overwrite this
    // one.
    m_counts->setLabelsFont(Theme::font(FontRole::caption, true));
}

} // namespace stillwick

/*
 * Paints a bar chart of distraction counts with QPainter alone. render() stores the bars and axis
 * and schedules a repaint; paintEvent() then draws the value axis, the day grid with its names and
 * finally the bars. Both the grid and the bars take their geometry from plotArea(), which is
 * worked out afresh from the fonts, the axis and the widget size, so they stay aligned without any
 * cached layout.
 */
#include "DistractionChartView.h"

#include "views/common/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace stillwick {
namespace {

// Between a value label and the plot, and between the plot and the day labels.
constexpr qreal labelGap = 6;
constexpr qreal topMargin = 4;

QFont dayFont()
{
    return Theme::font(FontRole::caption);
}

QFont valueFont()
{
    return Theme::font(FontRole::caption, true);
}

QString markText(qint64 value)
{
    return QString::number(value);
}

} // namespace

DistractionChartView::DistractionChartView(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(chartHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(StatsModel::chartHeading());
}

void DistractionChartView::render(const QList<StatsModel::Bar> &bars, const StatsModel::Axis &axis)
{
    // Equal data returns early, which spares a repaint and a needless change to the accessible
    // description.
    if (bars == m_bars && axis == m_axis)
        return;
    m_bars = bars;
    m_axis = axis;
    setAccessibleDescription(StatsModel::chartDescription(bars));
    update();
}

QStringList DistractionChartView::dayLabels() const
{
    QStringList labels;
    for (const StatsModel::Bar &bar : m_bars)
        labels.append(bar.label);
    return labels;
}

QList<qreal> DistractionChartView::values() const
{
    QList<qreal> result;
    for (const StatsModel::Bar &bar : m_bars)
        result.append(qreal(bar.distractions));
    return result;
}

QList<qint64> DistractionChartView::counts() const
{
    QList<qint64> result;
    for (const StatsModel::Bar &bar : m_bars)
        result.append(bar.distractions);
    return result;
}

// Uses the same plotArea() as the painting, so the rectangles match what is drawn at the current
// size.
QList<QRectF> DistractionChartView::barRects() const
{
    return barRects(plotArea(), counts(), m_axis.maximum);
}

// Gives one rectangle per value, in order, even for a zero count. For 7 values in a plot 350 wide
// and 200 high, a day is 50 wide and the first bar is centred 25 from the left; with a maximum of
// 10, a value of 4 gets a height of 80.
QList<QRectF> DistractionChartView::barRects(const QRectF &plot, const QList<qint64> &values, qint64 maximum)
{
    QList<QRectF> rects;
    if (values.isEmpty())
        return rects;
    const qreal day = plot.width() / qreal(values.size());
    const qreal width = day * barWidthRatio;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // The clamp keeps a value above the maximum inside the plot, and a maximum of zero gives
        // flat bars instead of a division by zero.
        const qreal share = maximum > 0 ? std::clamp(qreal(values[i]) / qreal(maximum), 0.0, 1.0) : 0.0;
        const qreal height = plot.height() * share;
        const qreal centre = plot.left() + day * (qreal(i) + 0.5);
        rects.append(QRectF(centre - width / 2, plot.bottom() - height, width, height));
    }
    return rects;
}

// Half the width and half the height cap the radius, so a bar 4 high gets at most 2 and its
// corners never overlap.
qreal DistractionChartView::cornerRadius(const QRectF &bar)
{
    return std::max(0.0, std::min({barCornerRadius, bar.width() / 2, bar.height() / 2}));
}

// The left margin fits the widest mark label, so a longer number narrows the plot. Marks start at
// zero: 4 ticks with a step of 5 are measured as 0, 5, 10 and 15.
QRectF DistractionChartView::plotArea() const
{
    const QFontMetricsF values(valueFont());
    const QFontMetricsF days(dayFont());
    qreal labelWidth = 0;
    for (int i = 0; i < m_axis.tickCount(); ++i)
        labelWidth = std::max(labelWidth, values.horizontalAdvance(markText(qint64(i) * m_axis.step)));
    // The top mark's label is centred on the top line.
    const qreal top = std::max(topMargin, values.height() / 2);
    const qreal left = labelWidth + labelGap;
    const qreal bottom = days.height() + labelGap;
    // The 1 taken off the width leaves room for the last grid line: in a widget 400 wide the plot
    // ends at 399, and the line drawn at 399.5 still shows. The lower bounds of 0 stop a tiny
    // widget from giving a negative size.
    return QRectF(left, top, std::max(0.0, width() - left - 1), std::max(0.0, height() - top - bottom));
}

QSize DistractionChartView::sizeHint() const
{
    return {400, chartHeight};
}

QSize DistractionChartView::minimumSizeHint() const
{
    return {200, chartHeight};
}

void DistractionChartView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colors = palette();
    const QRectF plot = plotArea();
    const QColor grid = Theme::color(ColorRole::separator, colors);
    const QColor label = Theme::color(ColorRole::secondary, colors);
    // Hairlines on pixel centres stay sharp.
    const auto crisp = [](qreal at) { return std::floor(at) + 0.5; };

    // The value axis: a line and a label for each mark.
    painter.setFont(valueFont());
    const QFontMetricsF valueMetrics(painter.font());
    for (int i = 0; i < m_axis.tickCount(); ++i) {
        const qint64 value = qint64(i) * m_axis.step;
        // With a maximum of 20 and a step of 5, mark 2 has the value 10 and sits halfway up.
        const qreal share = m_axis.maximum > 0 ? qreal(value) / qreal(m_axis.maximum) : 0;
        const qreal y = crisp(plot.bottom() - plot.height() * share);
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(label);
        const QRectF text(0, y - valueMetrics.height() / 2, plot.left() - labelGap, valueMetrics.height());
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, markText(value));
    }

    // The days: a line at each day's edge, its name under its middle.
    const qsizetype count = m_bars.size();
    if (count > 0) {
        const qreal day = plot.width() / qreal(count);
        painter.setPen(QPen(grid, 1));
        // Runs to count inclusive, as 7 days have 8 edges.
        for (qsizetype i = 0; i <= count; ++i) {
            const qreal x = crisp(plot.left() + day * qreal(i));
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
        painter.setFont(dayFont());
        const QFontMetricsF dayMetrics(painter.font());
        painter.setPen(label);
        for (qsizetype i = 0; i < count; ++i) {
            const QRectF text(plot.left() + day * qreal(i), plot.bottom() + labelGap / 2, day,
                              dayMetrics.height());
            // Cutting the name to the day's width keeps it from running into its neighbour.
            painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop,
                             dayMetrics.elidedText(m_bars[i].label, Qt::ElideRight, day));
        }
    }

    // The bars, in the accent's gradient: lighter at the top.
    const QColor accent = Theme::color(ColorRole::accent, colors);
    painter.setPen(Qt::NoPen);
    for (const QRectF &bar : barRects()) {
        // barRects() keeps zero-height entries, which have nothing to paint.
        if (bar.height() <= 0)
            continue;
        // The gradient spans this bar's own height, so a short bar also runs through the full
        // colour range.
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        fill.setColorAt(0, accent.lighter(125));
        fill.setColorAt(1, accent);
        const qreal radius = cornerRadius(bar);
        QPainterPath shape;
        shape.addRoundedRect(bar, radius, radius);
        painter.fillPath(shape, fill);
    }
}

void DistractionChartView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Colours and fonts are looked up during painting, so a repaint is enough to pick up the
    // change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
}

} // namespace stillwick

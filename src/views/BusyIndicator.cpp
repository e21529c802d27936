/*
 * Paints a quarter arc over a full circle and turns it with a looping animation. Each animation
 * step stores the angle and asks for a repaint, and painting only reads that angle. The animation
 * is stopped while the widget is hidden.
 */
#include "BusyIndicator.h"

#include "Motion.h"
#include "Theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace stillwick {
namespace {

constexpr int turnMilliseconds = 1000;
constexpr qreal stroke = 3;
// The arc covers a quarter of the circle.
constexpr int arcSpan = 90 * 16;

} // namespace

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent), m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("busyIndicator"));
    setFixedSize(side, side);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(turnMilliseconds);
    // A count of -1 loops until stop() is called.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asked at each showing, so a changed setting takes effect the next time the widget is shown.
    if (Motion::isEnabled())
        m_turn->start();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the outline, so the inset keeps its outer half inside the widget.
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    painter.setPen(QPen(Theme::color(ColorRole::quaternary, palette()), stroke));
    painter.drawEllipse(box);
    painter.setPen(QPen(Theme::color(ColorRole::secondary, palette()), stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt measures in sixteenths of a degree, anticlockwise from three o'clock. Angle 0 thus starts
    // at the top, angle 90 at three o'clock, and the negative span runs clockwise.
    painter.drawArc(box, int((90 - m_angle) * 16), -arcSpan);
}

} // namespace stillwick

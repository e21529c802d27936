/*
 * A looping animation drives the arc: each value it emits becomes the arc's angle and asks for a
 * repaint. Showing the widget starts the loop and hiding stops it, so a hidden indicator costs no
 * frames. With motion off when it is shown, the arc stays at its last angle, 0 at first.
 */
#include "BusyIndicator.h"

#include "Motion.h"
#include "Theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace stillwick {
namespace {

constexpr int turnMilliseconds = 1000;
// The arc covers a quarter of the circle.
constexpr int arcSpan = 90 * 16;

} // namespace

BusyIndicator::BusyIndicator(QWidget *parent, int pixels)
    : QWidget(parent), m_turn(new QVariantAnimation(this)), m_side(pixels)
{
    setObjectName(QStringLiteral("busyIndicator"));
    setFixedSize(pixels, pixels);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(turnMilliseconds);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void BusyIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

bool BusyIndicator::isTurning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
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
    const qreal stroke = m_side >= side ? 3 : 2;
    // Inset by a whole stroke, as the pen straddles the outline: 3 pixels wide, it reaches 1.5
    // past it.
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QColor track = m_color.isValid() ? m_color : Theme::color(ColorRole::quaternary, palette());
    if (m_color.isValid())
        track.setAlphaF(0.3);
    const QColor arc = m_color.isValid() ? m_color : Theme::color(ColorRole::secondary, palette());
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(box);
    painter.setPen(QPen(arc, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree anticlockwise from three o'clock; the minus signs make it
    // clockwise from the top. At an angle of 90 the arc runs from three to six o'clock.
    painter.drawArc(box, int((90 - m_angle) * 16), -arcSpan);
}

} // namespace stillwick

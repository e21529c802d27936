#include "CountdownTransition.h"

#include "Motion.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

namespace stillwick {

CountdownTransition::CountdownTransition(QObject *parent)
    : QObject(parent), m_animation(new QVariantAnimation(this))
{
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        if (onFrame)
            onFrame();
    });
}

void CountdownTransition::setText(const QString &text, bool roll)
{
    if (text == m_text)
        return;
    const bool first = m_text.isEmpty();
    m_previous = m_text;
    m_text = text;
    if (first || !roll) {
        m_animation->stop();
        m_progress = 1;
        if (onFrame)
            onFrame();
        return;
    }
    Motion::play(m_animation, 0.0, 1.0, Motion::digitMilliseconds, QEasingCurve(QEasingCurve::OutCubic));
}

bool CountdownTransition::isRolling() const
{
    return m_progress < 1;
}

void CountdownTransition::paint(QPainter &painter, const QRectF &box, const QFont &font,
                                const QColor &color) const
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    const qreal baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    const qreal travel = Motion::digitTravelEm * (font.pixelSize() > 0 ? font.pixelSize() : metrics.height());

    auto drawAt = [&](const QString &text, qreal left, qreal dy, qreal opacity) {
        painter.setOpacity(opacity);
        painter.drawText(QPointF(left, baseline + dy), text);
    };
    auto leftOf = [&](const QString &text) {
        return box.left() + (box.width() - metrics.horizontalAdvance(text)) / 2;
    };

    const qreal p = m_progress;
    if (p >= 1 || m_previous.isEmpty()) {
        drawAt(m_text, leftOf(m_text), 0, 1);
    } else if (m_previous.size() != m_text.size()) {
        drawAt(m_previous, leftOf(m_previous), travel * p, 1 - p);
        drawAt(m_text, leftOf(m_text), -travel * (1 - p), p);
    } else {
        const qreal left = leftOf(m_text);
        for (qsizetype i = 0; i < m_text.size(); ++i) {
            const qreal x = left + metrics.horizontalAdvance(m_text.left(i));
            const QString now(m_text.at(i));
            if (m_previous.at(i) == m_text.at(i)) {
                drawAt(now, x, 0, 1);
                continue;
            }
            drawAt(QString(m_previous.at(i)), x, travel * p, 1 - p);
            drawAt(now, x, -travel * (1 - p), p);
        }
    }
    painter.restore();
}

} // namespace stillwick

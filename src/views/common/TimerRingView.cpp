#include "TimerRingView.h"

#include "CountdownTransition.h"
#include "Motion.h"
#include "Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>
#include <cmath>

namespace stillwick {
namespace {

const QString remainingSuffix = QStringLiteral(" remaining");

// Space between the countdown and the caption.
constexpr qreal rowSpacing = 2;

} // namespace

qreal TimerRing::lineWidth(qreal diameter)
{
    return qMax(0.075 * diameter, 6.0);
}

qreal TimerRing::arcFraction(double progress)
{
    return qMax(qMin(progress, 1.0), 0.001);
}

qreal TimerRing::arcOpacity(bool isPaused)
{
    return isPaused ? 0.45 : 1.0;
}

QString TimerRing::accessibleName(const QString &caption, const QString &countdown)
{
    return caption + QStringLiteral(", ") + countdown + remainingSuffix;
}

TimerRingView::TimerRingView(QWidget *parent)
    : QWidget(parent), m_arc(new QVariantAnimation(this)), m_countdown(new CountdownTransition(this))
{
    setObjectName(QStringLiteral("timerRing"));
    connect(m_arc, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownFraction = value.toReal();
        update();
    });
    m_countdown->onFrame = [this] { update(m_countdownBox.toAlignedRect().adjusted(-1, -1, 1, 1)); };
    setFixedSize(sizeHint());
}

void TimerRingView::render(const TimerRingState &state)
{
    if (m_hasState && state == m_state)
        return;
    const bool first = !m_hasState;
    const qreal target = TimerRing::arcFraction(state.progress);
    const bool moves = first || target != TimerRing::arcFraction(m_state.progress);
    m_state = state;
    m_hasState = true;

    setFixedSize(sizeHint());
    setAccessibleName(TimerRing::accessibleName(state.caption, state.countdown));
    // A ring nobody sees (its window closed) skips the frames: it is drawn as it stands when shown.
    const bool seen = isVisible();
    m_countdown->setText(state.countdown, seen);
    if (first || !seen ||
        (moves && !isSpringing() &&
         std::abs(target - m_shownFraction) * M_PI * state.diameter * devicePixelRatioF() < 1)) {
        // A move the eye cannot see (each second's tick of a long session) is not worth half a
        // second of frames.
        m_arc->stop();
        m_shownFraction = target;
    } else if (moves) {
        // A new target while the spring runs continues from where the arc is now.
        Motion::play(m_arc, m_shownFraction, target, Motion::springMilliseconds, Motion::springCurve());
    }
    update();
}

bool TimerRingView::isSpringing() const
{
    return m_arc->state() == QAbstractAnimation::Running;
}

QSize TimerRingView::sizeHint() const
{
    const int side = qCeil(m_state.diameter);
    return {side, side};
}

const QPixmap &TimerRingView::ringPicture(const RingKey &key)
{
    if (!m_ring.isNull() && key == m_ringKey)
        return m_ring;
    m_ringKey = key;
    const qreal d = key.diameter;
    const qreal w = TimerRing::lineWidth(d);
    const int side = qCeil(d * key.pixelRatio);
    m_ring = QPixmap(side, side);
    m_ring.setDevicePixelRatio(key.pixelRatio);
    m_ring.fill(Qt::transparent);
    QPainter painter(&m_ring);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(w / 2, w / 2, d - w, d - w);

    QPen track(key.track, w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    track.setMiterLimit(10);
    painter.setPen(track);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);

    painter.setPen(QPen(key.arc, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // From the top, clockwise: Qt's angles run counter-clockwise from three o'clock.
    painter.drawArc(circle, 90 * 16, -key.arcSpan);
    return m_ring;
}

void TimerRingView::paintEvent(QPaintEvent *)
{
    const qreal d = m_state.diameter;
    const qreal w = TimerRing::lineWidth(d);
    const QPalette &pal = palette();
    QColor arcColor = Theme::color(Theme::role(m_state.tint), pal);
    arcColor.setAlphaF(arcColor.alphaF() * TimerRing::arcOpacity(m_state.isPaused));
    const QPixmap &ring = ringPicture({d, devicePixelRatioF(), qRound(m_shownFraction * 360 * 16),
                                       Theme::color(ColorRole::quaternary, pal), arcColor});

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, ring);

    const QFont countdownFont = Theme::ringCountdownFont(d);
    const QFont captionFont = Theme::font(FontRole::caption);
    const QFontMetricsF countdownMetrics(countdownFont);
    const QFontMetricsF captionMetrics(captionFont);
    const qreal height = countdownMetrics.height() + rowSpacing + captionMetrics.height();
    const qreal top = (d - height) / 2;
    const qreal opening = d - 2 * w;
    const QRectF countdownBox(w, top, opening, countdownMetrics.height());
    m_countdownBox = countdownBox;
    m_countdown->paint(painter, countdownBox, countdownFont, Theme::color(ColorRole::primary, pal));

    painter.setFont(captionFont);
    painter.setPen(Theme::color(ColorRole::secondary, pal));
    const QRectF captionBox(w, countdownBox.bottom() + rowSpacing, opening, captionMetrics.height());
    painter.drawText(captionBox, Qt::AlignHCenter | Qt::AlignTop,
                     captionMetrics.elidedText(m_state.caption, Qt::ElideRight, opening * 0.9));
}

} // namespace stillwick

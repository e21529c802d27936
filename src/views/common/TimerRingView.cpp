#include "TimerRingView.h"

#include "CountdownTransition.h"
#include "Motion.h"
#include "Theme.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtMath>
#include <cmath>
#include <utility>

namespace stillwick {
namespace {

const QString remainingSuffix = QStringLiteral(" remaining");

// Space between the countdown and the caption.
constexpr qreal rowSpacing = 2;

// The arc's end moves at most this far (in sixteenths of a degree) to be drawn again alone.
constexpr int endMoveSpan = 10 * 16;

// The arc is made of pieces of this span from the top, the last one shorter.
constexpr int arcPieceSpan = 10 * 16;

// The point `span` sixteenths of a degree clockwise from the top of a circle, and the direction
// the arc runs there.
std::pair<QPointF, QPointF> onCircle(const QPointF &centre, qreal radius, qreal span)
{
    const qreal angle = qDegreesToRadians(span / 16);
    return {QPointF(centre.x() + radius * qSin(angle), centre.y() - radius * qCos(angle)),
            QPointF(qCos(angle), qSin(angle))};
}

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

QRectF TimerRing::endArea(qreal diameter, int fromSpan, int toSpan)
{
    const qreal w = lineWidth(diameter);
    const qreal r = (diameter - w) / 2;
    const QPointF centre(diameter / 2, diameter / 2);
    // The last piece of the shorter arc on to the end of the longer one: the pieces before it
    // are the same in both.
    const int from = qMin(fromSpan, toSpan) / arcPieceSpan * arcPieceSpan;
    const int to = qMax(fromSpan, toSpan);
    QList<QPointF> points{onCircle(centre, r, from).first, onCircle(centre, r, to).first};
    // The circle's outermost points that the stretch passes.
    for (int quarter = (from / (90 * 16) + 1) * 90 * 16; quarter < to; quarter += 90 * 16)
        points.append(onCircle(centre, r, quarter).first);
    qreal left = points[0].x(), right = left, top = points[0].y(), bottom = top;
    for (const QPointF &p : std::as_const(points)) {
        left = qMin(left, p.x());
        right = qMax(right, p.x());
        top = qMin(top, p.y());
        bottom = qMax(bottom, p.y());
    }
    // The round cap, and a pixel or two of antialiasing.
    const qreal margin = w / 2 + 2;
    return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-margin, -margin, margin, margin);
}

QPainterPath TimerRing::arcPath(const QRectF &circle, int span)
{
    const QPointF centre = circle.center();
    const qreal r = circle.width() / 2;
    QPainterPath path(onCircle(centre, r, 0).first);
    for (int from = 0; from < span; from += arcPieceSpan) {
        const int to = qMin(from + arcPieceSpan, span);
        const auto [start, startDirection] = onCircle(centre, r, from);
        const auto [end, endDirection] = onCircle(centre, r, to);
        // The cubic that follows a circle's arc of this angle closest.
        const qreal handle = 4.0 / 3 * qTan(qDegreesToRadians((to - from) / 16.0) / 4) * r;
        path.cubicTo(start + handle * startDirection, end - handle * endDirection, end);
    }
    return path;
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
        const qreal before = std::exchange(m_shownFraction, value.toReal());
        updateArc(before, m_shownFraction);
    });
    // A frame of the roll repaints the characters that roll, the rest of the ring stands still. It
    // paints at once: a posted update would wake the event loop a second time for each frame.
    m_countdown->onFrame = [this] {
        if (m_text)
            repaint(m_countdown->changedArea(m_text->countdownBox).toAlignedRect().adjusted(-1, -1, 1, 1));
        else
            update();
    };
    setFixedSize(sizeHint());
}

void TimerRingView::render(const TimerRingState &state)
{
    if (m_hasState && state == m_state)
        return;
    const bool first = !m_hasState;
    const qreal target = TimerRing::arcFraction(state.progress);
    const bool moves = first || target != TimerRing::arcFraction(m_state.progress);
    // Only the arc's end and the countdown change on a tick; anything else is drawn anew.
    const bool whole = first || state.caption != m_state.caption || state.tint != m_state.tint ||
                       state.isPaused != m_state.isPaused || state.diameter != m_state.diameter;
    const qreal shownBefore = m_shownFraction;
    m_state = state;
    m_hasState = true;

    setFixedSize(sizeHint());
    setAccessibleName(TimerRing::accessibleName(state.caption, state.countdown));
    // A ring nobody sees (its window closed) skips the frames: it is drawn as it stands when shown.
    const bool seen = isVisible();
    m_countdown->setText(state.countdown, seen && !first);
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
    if (whole)
        update();
    else
        updateArc(shownBefore, m_shownFraction);
}

void TimerRingView::clear()
{
    m_hasState = false;
}

void TimerRingView::setOverWindowBackground(bool over)
{
    setAttribute(Qt::WA_OpaquePaintEvent, over);
}

void TimerRingView::updateArc(qreal from, qreal to)
{
    const int fromSpan = qRound(from * 360 * 16);
    const int toSpan = qRound(to * 360 * 16);
    if (fromSpan == toSpan)
        return;
    if (qAbs(toSpan - fromSpan) > endMoveSpan)
        update();
    else
        update(TimerRing::endArea(m_state.diameter, fromSpan, toSpan).toAlignedRect());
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
    const qreal d = key.diameter;
    const qreal w = TimerRing::lineWidth(d);
    const QRectF circle(w / 2, w / 2, d - w, d - w);
    // A tick moves only the arc's end: the picture is drawn again around the end alone, which
    // keeps the strokes' pixels few (a whole ring's are split among worker threads). The arc's
    // pieces before the end are drawn to the pixels they had, so the picture is the one a whole
    // drawing makes.
    RingKey sameEnd = key;
    sameEnd.arcSpan = m_ringKey.arcSpan;
    const bool endOnly =
        !m_ring.isNull() && sameEnd == m_ringKey && qAbs(key.arcSpan - m_ringKey.arcSpan) <= endMoveSpan;
    const QRect area = TimerRing::endArea(d, m_ringKey.arcSpan, key.arcSpan).toAlignedRect();
    m_ringKey = key;
    const int side = qCeil(d * key.pixelRatio);
    if (!endOnly) {
        m_ring = QPixmap(side, side);
        m_ring.setDevicePixelRatio(key.pixelRatio);
        m_ring.fill(Qt::transparent);
        m_track = QPixmap(side, side);
        m_track.setDevicePixelRatio(key.pixelRatio);
        m_track.fill(Qt::transparent);
        QPainter trackPainter(&m_track);
        trackPainter.setRenderHint(QPainter::Antialiasing);
        QPen track(key.track, w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        track.setMiterLimit(10);
        trackPainter.setPen(track);
        trackPainter.setBrush(Qt::NoBrush);
        trackPainter.drawEllipse(circle);
    }
    QPainter painter(&m_ring);
    // The track's pixels, copied: the whole picture at first, only the end's area on a tick.
    if (endOnly)
        painter.setClipRect(area);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, m_track);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(QPen(key.arc, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(TimerRing::arcPath(circle, key.arcSpan));
    return m_ring;
}

const TimerRingView::TextLayout &TimerRingView::textLayout()
{
    const qreal d = m_state.diameter;
    const QFont countdownFont = Theme::ringCountdownFont(d);
    const QFont captionFont = Theme::font(FontRole::caption);
    if (m_text && m_text->diameter == d && m_text->caption == m_state.caption &&
        m_text->countdownFont == countdownFont && m_text->captionFont == captionFont)
        return *m_text;
    const qreal w = TimerRing::lineWidth(d);
    const QFontMetricsF countdownMetrics(countdownFont);
    const QFontMetricsF captionMetrics(captionFont);
    const qreal height = countdownMetrics.height() + rowSpacing + captionMetrics.height();
    const qreal top = (d - height) / 2;
    const qreal opening = d - 2 * w;
    const QRectF countdownBox(w, top, opening, countdownMetrics.height());
    const QRectF captionBox(w, countdownBox.bottom() + rowSpacing, opening, captionMetrics.height());
    m_text = TextLayout{d,
                        m_state.caption,
                        countdownFont,
                        captionFont,
                        countdownBox,
                        captionBox,
                        captionMetrics.elidedText(m_state.caption, Qt::ElideRight, opening * 0.9)};
    return *m_text;
}

void TimerRingView::paintEvent(QPaintEvent *event)
{
    const qreal d = m_state.diameter;
    const QPalette &pal = palette();
    QColor arcColor = Theme::color(Theme::role(m_state.tint), pal);
    arcColor.setAlphaF(arcColor.alphaF() * TimerRing::arcOpacity(m_state.isPaused));
    const QPixmap &ring = ringPicture({d, devicePixelRatioF(), qRound(m_shownFraction * 360 * 16),
                                       Theme::color(ColorRole::quaternary, pal), arcColor});

    QPainter painter(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        painter.fillRect(event->rect(), pal.color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, ring);

    const TextLayout &text = textLayout();
    m_countdown->paint(painter, text.countdownBox, text.countdownFont, Theme::color(ColorRole::primary, pal));
    // A frame of the rolling digits repaints only their box.
    if (!event->region().intersects(text.captionBox.toAlignedRect()))
        return;
    painter.setFont(text.captionFont);
    painter.setPen(Theme::color(ColorRole::secondary, pal));
    painter.drawText(text.captionBox, Qt::AlignHCenter | Qt::AlignTop, text.shownCaption);
}

} // namespace stillwick

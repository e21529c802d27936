#include "CountdownTransition.h"

#include "Motion.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QtMath>

namespace stillwick {
namespace {

// Sub-pixel offsets of a character's picture, in the text engine's fixed-point steps.
constexpr int subPixelSteps = 64;
// Room around a character's ink for its antialiased edge.
constexpr int pictureMargin = 2;
// Room either side of a rolling character's column, in pixels.
constexpr qreal columnMargin = 2;
// The opacities frames tell apart, in the paint engine's 256 steps.
constexpr int opacityStep = 8;
// More pictures than a countdown needs in one place.
constexpr qsizetype maximumPictures = 96;

// An opacity as the paint engine weighs it (in 256 steps), taken in steps of 1/32: a smaller
// step of a 300 ms fade is not seen, and a frame costs as much as any other.
int steppedAlpha(qreal opacity)
{
    return int(opacity * 256) / opacityStep * opacityStep;
}

} // namespace

CountdownTransition::CountdownTransition(QObject *parent)
    : QObject(parent), m_animation(new QVariantAnimation(this))
{
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        if (m_progress >= 1)
            m_cutShort = false;
        // The end of the curve moves less than a pixel and a step of opacity a frame: such a
        // frame would draw what is on the screen already.
        const std::optional<Look> now = look(m_progress);
        if (now && now == m_shownLook)
            return;
        m_shownLook = now;
        if (onFrame)
            onFrame();
    });
}

void CountdownTransition::setText(const QString &text, bool roll)
{
    if (text == m_text)
        return;
    const bool first = m_text.isEmpty();
    m_cutShort = isRolling();
    // A roll's first frame shows the old text where it stood.
    m_shownLook = m_cutShort ? std::nullopt : look(0);
    m_previous = m_text;
    m_text = text;
    m_changedArea.reset();
    if (first || !roll) {
        m_animation->stop();
        m_progress = 1;
        if (onFrame)
            onFrame();
        m_cutShort = false;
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
    const QTransform &device = painter.deviceTransform();
    const qreal ratio = device.m11();
    if (font != m_font || color != m_color || ratio != m_ratio) {
        if (font != m_font) {
            m_placements[0] = {};
            m_placements[1] = {};
            m_changedArea.reset();
        }
        m_font = font;
        m_color = color;
        m_ratio = ratio;
        m_pictures.clear();
    }

    painter.save();
    // A frame repaints the box only: a rolling character's top or foot drawn outside it by a
    // whole repaint would stay on the screen through the frames after it.
    painter.setClipRect(box.toAlignedRect(), Qt::IntersectClip);
    // Pictures placed pixel for pixel: a smooth transform would send them through the slow path.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QFontMetricsF metrics(font);
    const qreal baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    const qreal travel = Motion::digitTravelEm * (font.pixelSize() > 0 ? font.pixelSize() : metrics.height());
    const QTransform toLogical = device.inverted();
    m_travel = travel;
    m_baselineOnDevice = device.map(QPointF(box.left(), baseline)).y();

    auto drawAt = [&](const QString &text, qreal dy, qreal opacity) {
        const Placement &at = placement(text);
        const qreal left = box.left() + (box.width() - at.width) / 2;
        for (qsizetype i = 0; i < text.size(); ++i)
            drawCharacter(painter, toLogical, text.at(i), QPointF(left + at.x.at(i), baseline), dy, opacity);
    };

    const qreal p = m_progress;
    // At the opacities of the frame's look, so that a frame left out because it looks the same
    // as the one shown is what a repaint at its time draws.
    const qreal outgoing = steppedAlpha(1 - p) / 256.0;
    const qreal incoming = steppedAlpha(p) / 256.0;
    if (p >= 1 || m_previous.isEmpty()) {
        drawAt(m_text, 0, 1);
    } else if (m_previous.size() != m_text.size()) {
        drawAt(m_previous, travel * p, outgoing);
        drawAt(m_text, -travel * (1 - p), incoming);
    } else {
        const Placement &at = placement(m_text);
        const qreal left = box.left() + (box.width() - at.width) / 2;
        for (qsizetype i = 0; i < m_text.size(); ++i) {
            const qreal x = left + at.x.at(i);
            if (m_previous.at(i) == m_text.at(i)) {
                drawCharacter(painter, toLogical, m_text.at(i), QPointF(x, baseline), 0, 1);
                continue;
            }
            drawCharacter(painter, toLogical, m_previous.at(i), QPointF(x, baseline), travel * p, outgoing);
            drawCharacter(painter, toLogical, m_text.at(i), QPointF(x, baseline), -travel * (1 - p),
                          incoming);
        }
    }
    painter.restore();
}

std::optional<CountdownTransition::Look> CountdownTransition::look(qreal progress) const
{
    if (m_ratio == 0)
        return std::nullopt;
    const qreal p = qMin<qreal>(progress, 1);
    // As drawCharacter() places a character, and as paint() fades it.
    const auto row = [&](qreal dy) { return qRound(m_baselineOnDevice + dy * m_ratio); };
    Look now{row(m_travel * p), steppedAlpha(1 - p), row(-m_travel * (1 - p)), steppedAlpha(p)};
    // A character drawn at no opacity is not drawn, wherever it would be.
    if (now.outgoingAlpha == 0)
        now.outgoingRow = 0;
    return now;
}

QRectF CountdownTransition::changedArea(const QRectF &box) const
{
    if (m_ratio == 0 || m_cutShort || m_previous.size() != m_text.size())
        return box;
    // The same for every frame of a roll.
    if (m_changedArea && m_changedArea->first == box)
        return m_changedArea->second;
    const Placement &at = placement(m_text);
    // A character that stays but stands elsewhere in the new text (a font that kerns) moves.
    const Placement &before = placement(m_previous);
    if (before.x != at.x || before.width != at.width) {
        m_changedArea = {box, box};
        return box;
    }
    const qreal left = box.left() + (box.width() - at.width) / 2;
    const QFontMetricsF metrics(m_font);
    QRectF area;
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        if (m_previous.at(i) == m_text.at(i))
            continue;
        // The ink of both characters, which may reach past their advance, and its soft edge.
        const QRectF ink = metrics.boundingRect(m_text.at(i)).united(metrics.boundingRect(m_previous.at(i)));
        const qreal x = left + at.x.at(i);
        area |= QRectF(QPointF(x + qMin<qreal>(ink.left(), 0) - columnMargin, box.top()),
                       QPointF(x + qMax(ink.right(), metrics.horizontalAdvance(m_text.at(i))) + columnMargin,
                               box.bottom()));
    }
    m_changedArea = {box, area};
    return area;
}

void CountdownTransition::drawCharacter(QPainter &painter, const QTransform &toLogical, QChar character,
                                        const QPointF &pen, qreal dy, qreal opacity) const
{
    if (opacity <= 0)
        return;
    // The pen in device pixels, split into whole pixels and the sub-pixel offset the picture is
    // drawn at. A rolling character moves by whole pixels from its place, so it shares that
    // place's picture.
    const QPointF onDevice = painter.deviceTransform().map(pen);
    const auto split = [](qreal at, int &whole) {
        // In 64ths of a pixel, cut off as the text engine's fixed point takes a position.
        const qint64 fixed = qint64(at * subPixelSteps);
        whole = int(fixed >> 6);
        return int(fixed & (subPixelSteps - 1));
    };
    int x = 0;
    int y = 0;
    const int subX = split(onDevice.x(), x);
    const int subY = split(onDevice.y(), y);
    // Whole pixels, as the text engine rounds a glyph's place (from the place of the still one).
    y += qRound(onDevice.y() + dy * m_ratio) - qRound(onDevice.y());
    const Picture &drawn = picture(character, subX, subY);
    painter.setOpacity(opacity);
    painter.drawImage(toLogical.map(QPointF(x - drawn.origin.x(), y - drawn.origin.y())), drawn.image);
}

const CountdownTransition::Picture &CountdownTransition::picture(QChar character, int subX, int subY) const
{
    const quint64 key = (quint64(character.unicode()) << 16) | quint64(subX) << 8 | quint64(subY);
    if (const auto found = m_pictures.constFind(key); found != m_pictures.cend())
        return *found;
    // The places a countdown's characters take are few; a long run of other sizes starts afresh.
    if (m_pictures.size() >= maximumPictures)
        m_pictures.clear();
    ++m_picturesDrawn;
    const QRectF ink = QFontMetricsF(m_font).boundingRect(character);
    const qreal fractionX = qreal(subX) / subPixelSteps;
    const qreal fractionY = qreal(subY) / subPixelSteps;
    const int left = qFloor(fractionX + qMin<qreal>(ink.left(), 0) * m_ratio) - pictureMargin;
    const int right = qCeil(fractionX + ink.right() * m_ratio) + pictureMargin;
    const int top = qFloor(fractionY + ink.top() * m_ratio) - pictureMargin;
    const int bottom = qCeil(fractionY + ink.bottom() * m_ratio) + pictureMargin;
    Picture drawn{QImage(qMax(1, right - left), qMax(1, bottom - top), QImage::Format_ARGB32_Premultiplied),
                  QPoint(-left, -top)};
    drawn.image.setDevicePixelRatio(m_ratio);
    drawn.image.fill(Qt::transparent);
    QPainter painter(&drawn.image);
    painter.setFont(m_font);
    painter.setPen(m_color);
    painter.drawText(QPointF((fractionX - left) / m_ratio, (fractionY - top) / m_ratio), QString(character));
    painter.end();
    return *m_pictures.insert(key, drawn);
}

const CountdownTransition::Placement &CountdownTransition::placement(const QString &text) const
{
    for (const Placement &kept : m_placements) {
        if (kept.text == text && kept.x.size() == text.size())
            return kept;
    }
    // The slot of neither text in use now.
    Placement &slot = m_placements[0].text == m_text || m_placements[0].text == m_previous ? m_placements[1]
                                                                                           : m_placements[0];
    // Shaped whole, as drawn text is: a pair's kerning moves the second character ("11").
    QTextLayout layout(text, m_font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QList<QPointF> glyphs;
    for (const QGlyphRun &run : layout.glyphRuns())
        glyphs.append(run.positions());
    slot.text = text;
    slot.x.clear();
    for (qsizetype i = 0; i < text.size(); ++i)
        slot.x.append(glyphs.size() == text.size() ? glyphs.at(i).x() : line.cursorToX(int(i)));
    slot.width = QFontMetricsF(m_font).horizontalAdvance(text);
    return slot;
}

} // namespace stillwick

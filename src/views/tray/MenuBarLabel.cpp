#include "MenuBarLabel.h"

#include "sessions/TimeFormatting.h"
#include "views/common/SessionFigures.h"
#include "views/common/SymbolProvider.h"
#include "views/common/Theme.h"

#include <QFontMetricsF>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>
#include <cmath>

namespace stillwick {
namespace {

const QString appName = QStringLiteral("Stillwick");
const QString pausedPrefix = QStringLiteral("Paused \u00b7 ");
const QString leftSuffix = QStringLiteral(" left");
const QString pauseSymbol = QStringLiteral("pause.fill");
const QString markFallbackSymbol = QStringLiteral("timer");

// Parts of the height each part takes.
constexpr qreal rowMarkHeight = 0.8;
constexpr qreal rowGlyphHeight = 0.6;
constexpr qreal rowTextPixels = 0.62;
constexpr qreal glanceGlyphBand = 0.3;
constexpr qreal glanceGap = 0.06;
// The size of the seconds' unit to their number's, and the room between them.
constexpr qreal glanceUnitSize = 0.6;
constexpr qreal glanceUnitGap = 0.05;
// The seconds' digits, narrower, so that with their unit they stand nearly as tall as two of
// the minutes.
constexpr int secondsStretch = 75;
// Room for the glyphs' edge: a pixel of a 22-pixel item.
constexpr qreal glanceInset = 1.0 / 22;

qreal markAspect()
{
    return MenuBarIcon::size.width() / MenuBarIcon::size.height();
}

qreal textWidth(const QString &text, qreal pixels)
{
    return QFontMetricsF(MenuBarLabel::countdownFont(pixels)).horizontalAdvance(text);
}

qreal rowWidthOf(bool pauseGlyph, const std::optional<QString> &countdown, qreal height)
{
    qreal width = height * rowMarkHeight * markAspect();
    if (pauseGlyph)
        width += MenuBarLabel::spacing + height * rowGlyphHeight;
    if (countdown)
        width += MenuBarLabel::spacing + textWidth(*countdown, height * rowTextPixels);
    return width;
}

QPixmap tinted(const QPixmap &source, const QColor &color)
{
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(source.devicePixelRatio());
    return result;
}

void drawMark(QPainter &painter, const QRectF &box, qreal ratio, const QColor &color,
              const std::optional<MenuBarImage> &mark)
{
    const QSize pixels = (box.size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    QPixmap drawn;
    if (mark && !mark->scalablePath.isEmpty() && pixels.height() > 3 * mark->size.height()) {
        // Larger than the largest PNG: drawn from the artwork's SVG rather than blown up.
        QSvgRenderer svg(mark->scalablePath);
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter svgPainter(&image);
        svgPainter.setRenderHint(QPainter::Antialiasing);
        svg.render(&svgPainter,
                   QRectF(QPointF(0, 0), QSizeF(mark->size).scaled(QSizeF(pixels), Qt::KeepAspectRatio)));
        svgPainter.end();
        drawn = tinted(QPixmap::fromImage(image), color);
    } else if (mark) {
        // The closest of its scales, brought to the box.
        const QImage source = mark->imageFor(pixels.height());
        drawn = tinted(
            QPixmap::fromImage(source.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)), color);
    } else {
        const int side = qMin(pixels.width(), pixels.height());
        drawn = SymbolProvider::icon(markFallbackSymbol, color).pixmap(QSize(side, side));
    }
    drawn.setDevicePixelRatio(ratio);
    const QSizeF logical = drawn.size() / ratio;
    painter.drawPixmap(
        QPointF(box.center().x() - logical.width() / 2, box.center().y() - logical.height() / 2), drawn);
}

// The glyphs with an edge of `radius` device pixels around them, under them.
QPixmap withEdge(const QPixmap &glyphs, const QColor &edge, int radius)
{
    // In device pixels throughout: the pixmap's ratio is set again at the end.
    QImage source = glyphs.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(1);
    QImage edgeShape = source;
    QPainter tint(&edgeShape);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(edgeShape.rect(), edge);
    tint.end();
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (dx * dx + dy * dy <= radius * radius + 1)
                painter.drawImage(QPoint(dx, dy), edgeShape);
        }
    }
    painter.drawImage(QPoint(0, 0), source);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(result);
    pixmap.setDevicePixelRatio(glyphs.devicePixelRatio());
    return pixmap;
}

// Whole seconds left as the countdown rounds them, so that the texts agree.
qint64 secondsLeft(double seconds)
{
    return std::isfinite(seconds) ? qMax<qint64>(0, std::llround(qMin(seconds, 1e15))) : 0;
}

// The time left by the minute begun, as the glance counts it (by the second in the last minute):
// a tray host may read the whole item, pictures and all, at each new tooltip, so it changes once
// a minute rather than each second.
QString timeLeft(double seconds)
{
    const qint64 left = secondsLeft(seconds);
    return TimeFormatting::compact(double(left < 60 ? left : (left + 59) / 60 * 60)) + leftSuffix;
}

class LabelIconEngine : public QIconEngine {
public:
    LabelIconEngine(MenuBarLabelState state, MenuBarInk ink, std::optional<MenuBarImage> mark)
        : m_state(std::move(state)), m_ink(std::move(ink)), m_mark(std::move(mark))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QPixmap drawn = MenuBarLabel::render(m_state, rect.size(), ratio, color(mode), m_mark);
        painter->drawPixmap(rect.topLeft(), drawn);
        Q_UNUSED(state)
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        return MenuBarLabel::render(m_state, size, 1.0, color(mode), m_mark);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return MenuBarLabel::iconSizes(); }
    QString key() const override { return QStringLiteral("stillwick.menubarlabel"); }
    QIconEngine *clone() const override { return new LabelIconEngine(m_state, m_ink, m_mark); }

private:
    MenuBarInk color(QIcon::Mode mode) const
    {
        MenuBarInk ink = m_ink;
        if (mode == QIcon::Disabled)
            ink.glyph.setAlphaF(ink.glyph.alphaF() * Theme::opacity(ColorRole::tertiary));
        return ink;
    }

    MenuBarLabelState m_state;
    MenuBarInk m_ink;
    std::optional<MenuBarImage> m_mark;
};

} // namespace

MenuBarLabelState MenuBarLabel::state(const std::optional<Session> &session, const QDateTime &now)
{
    MenuBarLabelState state;
    if (!session) {
        state.toolTip = appName;
        return state;
    }
    const double remaining = SessionFigures::remaining(*session, now);
    const QString countdown = TimeFormatting::countdown(remaining);
    state.showsPauseGlyph = session->status == SessionStatus::paused;
    state.countdown = countdown;
    state.glance = glance(remaining);
    state.toolTip = (state.showsPauseGlyph ? pausedPrefix : QString()) + timeLeft(remaining);
    state.label = countdown;
    state.labelGuide = countdown;
    for (QChar &c : state.labelGuide) {
        if (c.isDigit())
            c = QLatin1Char('0');
    }
    return state;
}

QString MenuBarLabel::glance(double seconds)
{
    const qint64 left = secondsLeft(seconds);
    if (left < 60)
        return QString::number(left) + QLatin1Char('s');
    const qint64 minutes = (left + 59) / 60;
    if (minutes <= 99)
        return QString::number(minutes);
    return QString::number((minutes + 59) / 60) + QLatin1Char('h');
}

QFont MenuBarLabel::countdownFont(qreal pixels)
{
    QFont font;
    font.setFamilies({Theme::digitsFamily()});
    font.setPixelSize(qMax(1, qFloor(pixels)));
    font.setWeight(pixels < 14 ? QFont::Bold : QFont::Medium);
    return font;
}

QFont MenuBarLabel::secondsFont(qreal pixels)
{
    QFont font = glanceFont(pixels);
    font.setStretch(secondsStretch);
    return font;
}

QFont MenuBarLabel::glanceFont(qreal pixels)
{
    QFont font = countdownFont(pixels);
    font.setWeight(QFont::Bold);
    return font;
}

qreal MenuBarLabel::rowWidth(const MenuBarLabelState &state, qreal height)
{
    return rowWidthOf(state.showsPauseGlyph, state.countdown, height);
}

MenuBarLabel::Face MenuBarLabel::face(const MenuBarLabelState &state, const QSizeF &size)
{
    Face result;
    result.pauseGlyph = state.showsPauseGlyph;
    if (!state.countdown && !state.showsPauseGlyph) {
        result.mark = true;
        return result;
    }
    if (rowWidth(state, size.height()) <= size.width() || !state.glance) {
        result.mark = true;
        result.text = state.countdown;
        return result;
    }
    result.glance = true;
    result.text = state.glance;
    return result;
}

QList<QSize> MenuBarLabel::iconSizes()
{
    return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
}

MenuBarLabel::Layout MenuBarLabel::layout(const MenuBarLabelState &state, const QSizeF &size)
{
    return layout(face(state, size), size);
}

MenuBarLabel::Layout MenuBarLabel::layout(const Face &face, const QSizeF &size)
{
    Layout result;
    const qreal w = size.width();
    const qreal h = size.height();
    const auto fitMark = [](const QRectF &box) {
        const qreal height = qMin(box.height(), box.width() / markAspect());
        const qreal width = height * markAspect();
        return QRectF(box.center().x() - width / 2, box.center().y() - height / 2, width, height);
    };

    if (face.mark && !face.text && !face.pauseGlyph) {
        result.mark = fitMark(QRectF(QPointF(0, 0), size).adjusted(w * 0.05, h * 0.05, -w * 0.05, -h * 0.05));
        return result;
    }

    if (!face.glance) {
        const qreal row = rowWidthOf(face.pauseGlyph, face.text, h);
        qreal x = (w - row) / 2;
        const qreal markHeight = h * rowMarkHeight;
        result.mark = QRectF(x, (h - markHeight) / 2, markHeight * markAspect(), markHeight);
        x = result.mark->right();
        if (face.pauseGlyph) {
            const qreal side = h * rowGlyphHeight;
            result.pauseGlyph = QRectF(x + spacing, (h - side) / 2, side, side);
            x = result.pauseGlyph->right();
        }
        if (face.text) {
            result.textPixels = h * rowTextPixels;
            const QFontMetricsF metrics(countdownFont(result.textPixels));
            result.text = QRectF(x + spacing, (h - metrics.height()) / 2,
                                 metrics.horizontalAdvance(*face.text), metrics.height());
            result.baseline = QPointF(result.text->left(), result.text->top() + metrics.ascent());
        }
        return result;
    }

    // The glance: the pause glyph in a band at the top, the text as large as its ink fits.
    result.glance = true;
    const qreal inset = qMax(w, h) * glanceInset;
    QRectF box = QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset);
    if (face.pauseGlyph) {
        const qreal side = h * glanceGlyphBand;
        result.pauseGlyph = QRectF(box.center().x() - side / 2, box.top(), side, side);
        box.setTop(result.pauseGlyph->bottom() + h * glanceGap);
    }
    // The text as large as it fits. The seconds' "s" is smaller beside their number: three
    // characters of one size would leave the digits too small to read on a light panel, their
    // edges merging.
    const QString &text = *face.text;
    const bool seconds = text.endsWith(QLatin1Char('s'));
    const QString number = seconds ? text.chopped(1) : text;
    const QString unit = seconds ? text.right(1) : QString();
    // A single digit takes the room of two, so that the size holds from "10" to "9".
    const QString widest = number.size() < 2 ? QStringLiteral("00") : number;
    const auto numberFont = [seconds](qreal pixels) {
        return seconds ? secondsFont(pixels) : glanceFont(pixels);
    };
    // The ink of a number and its unit, drawn from a baseline at the origin; and where the unit
    // starts.
    const auto ink = [&](const QString &n, qreal pixels, qreal *unitLeft = nullptr) {
        const QFontMetricsF numberMetrics(numberFont(pixels));
        QRectF shape = numberMetrics.tightBoundingRect(n);
        if (!unit.isEmpty()) {
            // From the number's ink rather than its advance: the room is counted in pixels here.
            const QFontMetricsF unitMetrics(glanceFont(pixels * glanceUnitSize));
            const QRectF unitInk = unitMetrics.tightBoundingRect(unit);
            const qreal left = shape.right() + pixels * glanceUnitGap - unitInk.left();
            const QRectF unitShape = unitInk.translated(left, 0);
            shape = shape.united(unitShape);
            if (unitLeft)
                *unitLeft = left;
        }
        return shape;
    };
    const auto scale = [&](qreal pixels) {
        return qMax(box.width() > 0 ? ink(widest, pixels).width() / box.width() : 1.0,
                    box.height() > 0 ? ink(number, pixels).height() / box.height() : 1.0);
    };
    qreal pixels = qFloor(100 / scale(100));
    while (pixels > 1 && scale(pixels) > 1)
        pixels -= 1;
    qreal unitLeft = 0;
    const QRectF shape = ink(number, pixels, &unitLeft);
    result.textPixels = pixels;
    result.baseline = QPointF(box.center().x() - shape.center().x(), box.center().y() - shape.center().y());
    result.unit = unit;
    result.unitPixels = pixels * glanceUnitSize;
    result.unitBaseline = result.baseline + QPointF(unitLeft, 0);
    result.text = shape.translated(result.baseline);
    return result;
}

QPixmap MenuBarLabel::render(const MenuBarLabelState &state, const QSize &size, qreal devicePixelRatio,
                             const MenuBarInk &ink, const std::optional<MenuBarImage> &mark)
{
    if (size.isEmpty())
        return {};
    const QColor &color = ink.glyph;
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    // Nothing of the state but its face is drawn.
    const Face shown = face(state, size);
    const Layout parts = layout(shown, size);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (parts.mark)
        drawMark(painter, *parts.mark, devicePixelRatio, color, mark);
    if (parts.pauseGlyph) {
        const QRectF &box = *parts.pauseGlyph;
        const int side = qMax(1, qRound(box.height()));
        const QPixmap glyph =
            SymbolProvider::icon(pauseSymbol, color).pixmap(QSize(side, side), devicePixelRatio);
        painter.drawPixmap(QPointF(box.center().x() - side / 2.0, box.center().y() - side / 2.0), glyph);
    }
    if (parts.text) {
        painter.setFont(!parts.glance          ? countdownFont(parts.textPixels)
                        : parts.unit.isEmpty() ? glanceFont(parts.textPixels)
                                               : secondsFont(parts.textPixels));
        painter.setPen(color);
        // On whole device pixels, which keeps the digits' strokes sharp at small sizes.
        const auto onPixels = [devicePixelRatio](const QPointF &point) {
            return QPointF(qRound(point.x() * devicePixelRatio) / devicePixelRatio,
                           qRound(point.y() * devicePixelRatio) / devicePixelRatio);
        };
        const QString &text = *shown.text;
        painter.drawText(onPixels(parts.baseline), text.left(text.size() - parts.unit.size()));
        if (!parts.unit.isEmpty()) {
            painter.setFont(glanceFont(parts.unitPixels));
            painter.drawText(onPixels(parts.unitBaseline), parts.unit);
        }
    }
    painter.end();
    if (!ink.edge)
        return pixmap;
    // About one pixel of a 22-pixel item, more on larger and denser ones.
    const int radius = qMax(1, qRound(devicePixelRatio * size.height() / 22.0));
    return withEdge(pixmap, *ink.edge, radius);
}

QIcon MenuBarLabel::icon(const MenuBarLabelState &state, const MenuBarInk &ink,
                         const std::optional<MenuBarImage> &mark)
{
    return QIcon(new LabelIconEngine(state, ink, mark));
}

} // namespace stillwick

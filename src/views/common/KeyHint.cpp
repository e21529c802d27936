/*
 * Draws a one-line hint that floats over the anchor's window as a plain child outside any layout.
 * The owner calls place() before showing it; from then on an event filter on the anchor and its
 * window repeats the placement. It takes neither mouse nor focus, so input goes on to what lies
 * beneath.
 */
#include "KeyHint.h"

#include "Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace stillwick {
namespace {

constexpr int padding = 8;
constexpr int gap = 12;
constexpr qreal radius = 6;

} // namespace

const QString KeyHint::text = QStringLiteral("Press Tab to see where Return acts");

KeyHint::KeyHint(QWidget *anchor) : QLabel(text, anchor->window()), m_anchor(anchor)
{
    setObjectName(QStringLiteral("keyHint"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(Theme::font(FontRole::callout));
    setContentsMargins(padding, padding / 2, padding, padding / 2);
    setAlignment(Qt::AlignCenter);
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, Theme::color(ColorRole::secondary, palette()));
    setPalette(secondary);
    anchor->installEventFilter(this);
    window()->installEventFilter(this);
}

void KeyHint::place()
{
    QWidget *window = parentWidget();
    if (!m_anchor || !window)
        return;
    const QSize size = sizeHint();
    // What the widget shows, which may sit in the middle of a larger surface.
    const QRect shown = m_anchor->childrenRect().isEmpty() ? m_anchor->rect() : m_anchor->childrenRect();
    const QRect anchor(m_anchor->mapTo(window, shown.topLeft()), shown.size());
    // QRect::bottom() is the last row inside, hence the + 1. In a window 300 high, an anchor
    // bottom of 289 and a hint 24 high give y = 302, which does not fit, so the hint goes to 254.
    int y = anchor.bottom() + 1 + gap;
    // No room under it in the window: at its foot, inside it.
    if (y + size.height() > window->height())
        y = qMin(anchor.bottom(), window->height() - 1) + 1 - gap - size.height();
    setGeometry(QRect(QPoint(anchor.center().x() - size.width() / 2, y), size));
    raise();
}

bool KeyHint::eventFilter(QObject *, QEvent *event)
{
    // While hidden it skips the work, since place() runs again before the next showing.
    if (isVisible() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return false;
}

void KeyHint::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half pixel inset keeps the one pixel outline whole inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, palette().color(QPalette::Window));
    painter.setPen(QPen(Theme::color(ColorRole::separator, palette()), 1));
    painter.drawPath(shape);
    // QLabel paints the text over this with its own painter, so this one must end first.
    painter.end();
    QLabel::paintEvent(event);
}

} // namespace stillwick

#include "FocusRing.h"

#include "KeyKind.h"
#include "Theme.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <algorithm>

namespace stillwick {
namespace {

// The corner radius of the control: the style sheet's button shapes, else the style's.
qreal controlRadius(const QWidget *control)
{
    if (const QVariant radius = control->property(FocusRing::radiusProperty); radius.isValid())
        return radius.toReal();
    const QString style = control->property("buttonStyle").toString();
    if (style == QLatin1String("bordered") || style == QLatin1String("prominent")) {
        const QString size = control->property("controlSize").toString();
        return size == QLatin1String("small") ? 5 : size == QLatin1String("large") ? 8 : 6;
    }
    return 4;
}

// Whether `parent` is one control drawn round `part`, as a field is round its text: it hands the
// focus to that part alone. A box of buttons hands it to its first button too, yet each is a
// control of its own.
bool isDrawnRound(const QWidget *parent, const QWidget *part)
{
    if (qobject_cast<const QAbstractSpinBox *>(parent) || qobject_cast<const QComboBox *>(parent))
        return true;
    if (parent->focusProxy() != part)
        return false;
    const QList<QWidget *> children = parent->findChildren<QWidget *>();
    return std::none_of(children.cbegin(), children.cend(), [part](const QWidget *child) {
        return child != part && !part->isAncestorOf(child) && child->focusPolicy() != Qt::NoFocus;
    });
}

} // namespace

QWidget *FocusRing::controlOf(QWidget *widget)
{
    while (widget && !widget->isWindow()) {
        QWidget *parent = widget->parentWidget();
        if (!parent || !isDrawnRound(parent, widget))
            break;
        widget = parent;
    }
    return widget;
}

namespace {

constexpr const char *heldBackProperty = "stillwickKeysHeldBack";

} // namespace

// Watches the keys, the mouse and the focus of the whole application, and keeps one ring over
// the focused control while the keyboard is in use.
class FocusRingTracker : public QObject {
public:
    explicit FocusRingTracker(QObject *parent) : QObject(parent)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            m_target = now ? FocusRing::controlOf(now) : nullptr;
            // A key that hands the focus on (Return in the minutes field leaves it on Pause)
            // moved it as much as Tab does: the keys are in use, wherever the pointer left it.
            if (m_inKeyEvent && now)
                m_keyboard = true;
            place();
        });
    }

    static FocusRingTracker *instance()
    {
        static QPointer<FocusRingTracker> tracker;
        if (!tracker && qApp)
            tracker = new FocusRingTracker(qApp);
        return tracker;
    }

    bool keyboard() const { return m_keyboard; }
    void place()
    {
        QWidget *target = m_target;
        const bool show = m_keyboard && target && FocusRing::marks(target) && target->isVisible() &&
                          target->isEnabled() && !FocusRing::heldBack(target->window());
        if (!show) {
            if (m_ring)
                m_ring->hide();
            return;
        }
        QWidget *window = target->window();
        if (!m_ring)
            m_ring = new FocusRing(window);
        else if (m_ring->parentWidget() != window)
            m_ring->setParent(window);
        m_ring->follow(target);
    }

    void markKeys()
    {
        m_keyboard = true;
        place();
    }
    FocusRing *ring() const { return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Until the event has been handled (a button clicks on Space's release): a filter
            // sees it before its receiver does, and again for each parent it goes on to.
            if (!m_inKeyEvent) {
                m_inKeyEvent = true;
                QMetaObject::invokeMethod(
                    this, [this] { m_inKeyEvent = false; }, Qt::QueuedConnection);
            }
            if (event->type() == QEvent::KeyPress && !m_keyboard &&
                navigatesFocus(static_cast<QKeyEvent *>(event)->key())) {
                m_keyboard = true;
                place();
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            // The key before it may still be winding up in this pass of the event loop: a focus
            // move from now on is the pointer's.
            m_inKeyEvent = false;
            if (m_keyboard) {
                m_keyboard = false;
                place();
            }
            break;
        case QEvent::Polish:
            // A page that scrolls only holds controls: Tab goes on to them.
            if (auto *page = qobject_cast<QScrollArea *>(watched))
                page->setFocusPolicy(Qt::NoFocus);
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::EnabledChange:
            // The control, or something it sits in, moved: a scrolled page, a new layout.
            if (m_target && watched != m_ring && watched->isWidgetType() &&
                (watched == m_target || static_cast<QWidget *>(watched)->isAncestorOf(m_target)))
                place();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_target;
    QPointer<FocusRing> m_ring;
    bool m_keyboard = false;
    bool m_inKeyEvent = false;
};

FocusRing::FocusRing(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void FocusRing::install()
{
    FocusRingTracker::instance();
}

FocusRing *FocusRing::shown()
{
    FocusRingTracker *tracker = FocusRingTracker::instance();
    return tracker ? tracker->ring() : nullptr;
}

bool FocusRing::keyboardNavigation()
{
    FocusRingTracker *tracker = FocusRingTracker::instance();
    return tracker && tracker->keyboard();
}

void FocusRing::holdBack(QWidget *window)
{
    window->setProperty(heldBackProperty, true);
    if (FocusRingTracker *tracker = FocusRingTracker::instance())
        tracker->place();
}

void FocusRing::listen(QWidget *window, bool markKeys)
{
    window->setProperty(heldBackProperty, QVariant());
    FocusRingTracker *tracker = FocusRingTracker::instance();
    if (!tracker)
        return;
    if (markKeys)
        tracker->markKeys();
    else
        tracker->place();
}

void FocusRing::release(QWidget *window)
{
    window->setProperty(heldBackProperty, QVariant());
}

bool FocusRing::heldBack(const QWidget *window)
{
    return window && window->property(heldBackProperty).toBool();
}

bool FocusRing::marks(const QWidget *widget)
{
    return widget && !widget->isWindow() && !qobject_cast<const QAbstractItemView *>(widget) &&
           !qobject_cast<const QMenu *>(widget) && !qobject_cast<const QMenuBar *>(widget);
}

void FocusRing::paint(QPainter *painter, const QRectF &rect, qreal radius, const QColor &color)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(color, lineWidth));
    painter->setBrush(Qt::NoBrush);
    const qreal half = lineWidth / 2.0;
    painter->drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
    painter->restore();
}

void FocusRing::paintRow(QPainter *painter, const QRect &row, const QPalette &palette, bool selected)
{
    if (keyboardNavigation())
        paint(painter, QRectF(row).adjusted(1, 1, -1, -1), rowRadius,
              palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight));
}

void FocusRing::follow(QWidget *target)
{
    m_target = target;
    QWidget *window = parentWidget();
    const int outset = gap + lineWidth;
    const QRect control(target->mapTo(window, QPoint(0, 0)), target->size());
    QRect ring = control.adjusted(-outset, -outset, outset, outset);
    // A page scrolled under its viewport shows the part of the ring over the viewport; at the
    // window's edge the ring keeps inside it. A control wholly in view keeps its whole ring past
    // the viewport's edge, which a grid of cards fills to: cut at that edge, the ring would lie on
    // the control's own border.
    QRect clip = window->rect();
    for (QWidget *w = target->parentWidget(); w && w != window; w = w->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w->parentWidget());
        if (!area || area->viewport() != w)
            continue;
        const QRect viewport(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!viewport.contains(control))
            clip &= viewport;
    }
    ring &= clip;
    if (ring.isEmpty()) {
        hide();
        return;
    }
    m_radius = controlRadius(target) + outset - lineWidth / 2.0;
    setGeometry(ring);
    raise();
    show();
    update();
}

void FocusRing::paintEvent(QPaintEvent *)
{
    if (!m_target)
        return;
    QPainter painter(this);
    paint(&painter, rect(), m_radius, Theme::color(ColorRole::accent, m_target->palette()));
}

} // namespace stillwick

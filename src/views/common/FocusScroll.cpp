#include "FocusScroll.h"

#include "FocusRing.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace stillwick::FocusScroll {
namespace {

constexpr int ringOutset = FocusRing::gap + FocusRing::lineWidth;

// The scroll areas the widget sits in, innermost first.
QList<QScrollArea *> areasAround(const QWidget *widget)
{
    QList<QScrollArea *> areas;
    for (QWidget *w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(w);
        if (area && area->widget() && area->widget()->isAncestorOf(widget))
            areas.append(area);
    }
    return areas;
}

// Where the control stands in each page around it, and how large the pages and their viewports
// are: scrolling changes none of it, a new layout does.
QList<QRect> placeOf(const QWidget *control)
{
    QList<QRect> place;
    for (const QScrollArea *area : areasAround(control)) {
        place.append(QRect(control->mapTo(area->widget(), QPoint(0, 0)), control->size()));
        place.append(area->widget()->rect());
        place.append(area->viewport()->rect());
    }
    return place;
}

void bringIntoView(QWidget *control)
{
    for (QScrollArea *area : areasAround(control)) {
        const QRect wanted = QRect(control->mapTo(area->widget(), QPoint(0, 0)), control->size())
                                 .adjusted(-ringOutset, -ringOutset, ringOutset, ringOutset);
        // The margins reach from the middle to the far edges: the middle of an even size lies
        // nearer the start.
        const QPoint middle = wanted.center();
        area->ensureVisible(middle.x(), middle.y(), wanted.right() + 1 - middle.x(),
                            wanted.bottom() + 1 - middle.y());
    }
}

class FocusScroller : public QObject {
public:
    explicit FocusScroller(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            focusIn(watched, static_cast<QFocusEvent *>(event)->reason());
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            // The pointer's user scrolls for themselves.
            setControl(nullptr);
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::LayoutRequest:
            if (m_control && watched->isWidgetType() &&
                (watched == m_control || static_cast<QWidget *>(watched)->isAncestorOf(m_control)))
                followLater();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void focusIn(QObject *watched, Qt::FocusReason reason)
    {
        if (!watched->isWidgetType() || watched != QApplication::focusWidget())
            return;
        QWidget *control = FocusRing::controlOf(static_cast<QWidget *>(watched));
        switch (reason) {
        case Qt::MouseFocusReason:
            setControl(nullptr);
            return;
        case Qt::PopupFocusReason:
        case Qt::ActiveWindowFocusReason:
            // Back from a menu or another window: the page stays where it was left.
            if (control != m_control)
                setControl(nullptr);
            return;
        default:
            break;
        }
        setControl(control);
        follow();
    }

    void setControl(QWidget *control)
    {
        for (const QMetaObject::Connection &moved : std::as_const(m_userMoves))
            disconnect(moved);
        m_userMoves.clear();
        m_control = control;
        if (!control)
            return;
        // Once the user moves a page around the control themselves (the wheel, the page keys,
        // the scroll bar), the page stays where they put it. Their moves come to a scroll bar as
        // actions; the following's own, as a new value only.
        for (QScrollArea *area : areasAround(control)) {
            for (QScrollBar *bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
                m_userMoves.append(
                    connect(bar, &QAbstractSlider::actionTriggered, this, [this] { setControl(nullptr); }));
        }
    }

    void followLater()
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_pending = false;
                if (m_control && placeOf(m_control) != m_place)
                    follow();
            },
            Qt::QueuedConnection);
    }

    void follow()
    {
        if (!m_control->isVisible())
            return;
        bringIntoView(m_control);
        m_place = placeOf(m_control);
    }

    QPointer<QWidget> m_control;
    QList<QMetaObject::Connection> m_userMoves;
    QList<QRect> m_place;
    bool m_pending = false;
};

} // namespace

void install()
{
    static QPointer<FocusScroller> scroller;
    if (!scroller && qApp)
        scroller = new FocusScroller(qApp);
}

} // namespace stillwick::FocusScroll

#include "PageKeys.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <optional>

namespace stillwick::PageKeys {
namespace {

bool turnsPage(const QKeyEvent *key)
{
    return key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown;
}

// The scroll bar's own action for the key.
std::optional<QAbstractSlider::SliderAction> actionOf(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_PageUp:
        return QAbstractSlider::SliderPageStepSub;
    case Qt::Key_PageDown:
        return QAbstractSlider::SliderPageStepAdd;
    case Qt::Key_Home:
        return QAbstractSlider::SliderToMinimum;
    case Qt::Key_End:
        return QAbstractSlider::SliderToMaximum;
    default:
        return std::nullopt;
    }
}

bool canMove(const QAbstractScrollArea *page, const QKeyEvent *key)
{
    const QScrollBar *bar = page->verticalScrollBar();
    const bool back = key->key() == Qt::Key_PageUp || key->key() == Qt::Key_Home;
    return back ? bar->value() > bar->minimum() : bar->value() < bar->maximum();
}

// A closed picker would change its item with any of the keys, a stepper step with Page Up and
// Down; both leave all four to the page. An editable picker's text keeps Home and End for its
// caret, as a text field does. An open picker's list has the keys itself.
bool keepsValue(const QObject *control, const QKeyEvent *key)
{
    if (const auto *picker = qobject_cast<const QComboBox *>(control))
        return turnsPage(key) || !picker->isEditable();
    return qobject_cast<const QAbstractSpinBox *>(control) != nullptr;
}

// A picker or a stepper leaves the page keys that would change its value to the page around it.
class ValueKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!scrollsPage(key) || !keepsValue(watched, key))
            return false;
        // On to the page around it, as from a control with no use for the key.
        key->ignore();
        return true;
    }
};

// A page hears the keys its controls leave, on their way to the window.
class PageKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        auto *page = qobject_cast<QScrollArea *>(watched);
        if (!page || !scrollsPage(key))
            return false;
        if (!canMove(page, key)) {
            // At its end the page passes the key on, where its own handling would keep it.
            key->ignore();
            return true;
        }
        // A scroll area pages by itself; Home and End it leaves.
        if (turnsPage(key))
            return false;
        key->setAccepted(scroll(page, key));
        return true;
    }
};

// A screen hears the keys its controls leave, those beside its page included.
class ScreenKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || watched != parent())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!scrollsPage(key))
            return false;
        scroll(pageOf(static_cast<QWidget *>(watched)), key);
        return true;
    }
};

bool scrolls(const QAbstractScrollArea *page)
{
    const QScrollBar *bar = page->verticalScrollBar();
    return page->isVisible() && bar->maximum() > bar->minimum();
}

} // namespace

bool scrollsPage(const QKeyEvent *key)
{
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

bool scroll(QAbstractScrollArea *page, const QKeyEvent *key)
{
    const std::optional<QAbstractSlider::SliderAction> action = actionOf(key);
    if (!page || !action || !canMove(page, key))
        return false;
    page->verticalScrollBar()->triggerAction(*action);
    return true;
}

QAbstractScrollArea *pageOf(QWidget *screen)
{
    QList<QAbstractScrollArea *> pages = screen->findChildren<QAbstractScrollArea *>();
    if (auto *own = qobject_cast<QAbstractScrollArea *>(screen))
        pages.prepend(own);
    QAbstractScrollArea *found = nullptr;
    for (QAbstractScrollArea *page : pages) {
        if (!scrolls(page))
            continue;
        // A page inside one that scrolls is a part of it (the timer screen's modes).
        bool inner = false;
        for (QWidget *w = page->parentWidget(); w && !inner && w != screen->parentWidget();
             w = w->parentWidget()) {
            auto *outer = qobject_cast<QAbstractScrollArea *>(w);
            inner = outer && scrolls(outer);
        }
        if (!inner && (!found || page->height() > found->height()))
            found = page;
    }
    return found;
}

void scrollFrom(QWidget *screen)
{
    screen->installEventFilter(new ScreenKeyFilter(screen));
    auto *pages = new PageKeyFilter(screen);
    QList<QScrollArea *> areas = screen->findChildren<QScrollArea *>();
    if (auto *own = qobject_cast<QScrollArea *>(screen))
        areas.prepend(own);
    for (QScrollArea *area : std::as_const(areas))
        area->installEventFilter(pages);
}

void keepValue(QWidget *control)
{
    control->installEventFilter(new ValueKeyFilter(control));
}

} // namespace stillwick::PageKeys

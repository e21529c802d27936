#include "PageKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace stillwick::PageKeys {
namespace {

// A page hears the keys its controls leave, on their way to the window.
class PageKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *page = qobject_cast<QScrollArea *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        if (!page || !scrollsPage(key))
            return false;
        // At its end the page passes the key on, where its own handling would keep it.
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

void install()
{
    static QPointer<PageKeyFilter> filter;
    if (!filter && qApp) {
        filter = new PageKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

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
    if (!page)
        return false;
    QScrollBar *bar = page->verticalScrollBar();
    int to = bar->value();
    switch (key->key()) {
    case Qt::Key_PageUp:
        to -= bar->pageStep();
        break;
    case Qt::Key_PageDown:
        to += bar->pageStep();
        break;
    case Qt::Key_Home:
        to = bar->minimum();
        break;
    case Qt::Key_End:
        to = bar->maximum();
        break;
    default:
        return false;
    }
    to = qBound(bar->minimum(), to, bar->maximum());
    if (to == bar->value())
        return false;
    bar->setValue(to);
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
}

} // namespace stillwick::PageKeys

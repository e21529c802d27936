#pragma once

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMouseEvent>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace stillwick::test {

// Types into a field as a user does, replacing what it holds.
inline void typeInto(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    if (!field->text().isEmpty())
        QCoreApplication::sendEvent(field, &erase);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
    }
}

inline void pressReturn(QLineEdit *field)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &press);
}

// A left click at a point of a widget.
inline void clickAt(QWidget *widget, const QPoint &at)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// A click on a row of an item view.
inline void clickRow(QAbstractItemView *view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    clickAt(view->viewport(), view->visualRect(index).center());
}

// Lets deleted widgets go and queued calls run.
inline void settle()
{
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// A widget as a failure names it: its class and object name.
inline std::string describe(const QObject *widget)
{
    return QString(QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('/') +
                   widget->objectName())
        .toStdString();
}

// The layout requests and queued calls that reach widgets: the work a screen does after a
// change. A screen at rest gets none.
class LayoutWork : public QObject {
public:
    LayoutWork() { QCoreApplication::instance()->installEventFilter(this); }
    ~LayoutWork() override { QCoreApplication::instance()->removeEventFilter(this); }
    // The widgets that got work since the last call.
    std::string take()
    {
        const std::vector<std::string> receivers = std::exchange(m_receivers, {});
        std::string named;
        for (std::size_t i = 0; i < std::min<std::size_t>(receivers.size(), 8); ++i)
            named += receivers[i] + ' ';
        return receivers.size() > 8 ? named + "and " + std::to_string(receivers.size() - 8) + " more" : named;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->isWidgetType() &&
            (event->type() == QEvent::LayoutRequest || event->type() == QEvent::MetaCall))
            m_receivers.push_back(describe(watched) +
                                  (event->type() == QEvent::LayoutRequest ? " (layout)" : " (queued call)"));
        return false;
    }

private:
    std::vector<std::string> m_receivers;
};

// Runs the event loop for a while, timers and all, as the app's own runs.
inline void runLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// After a change the widgets settle within a few short stretches of the loop (Qt's own deferred
// adjustments among them), and then do nothing for a second: no layout pass, no queued pass.
inline void expectComesToRest()
{
    LayoutWork work;
    const int stretches = 10;
    std::string last;
    int stretch = 0;
    for (; stretch < stretches; ++stretch) {
        runLoop(50);
        last = work.take();
        if (last.empty())
            break;
    }
    EXPECT_LT(stretch, stretches) << "still at work after " << stretches
                                  << " stretches of the loop: " << last;
    runLoop(1000);
    EXPECT_EQ(work.take(), std::string()) << "at work a second after settling";
}

// Everything shown on a scroll area's page has its room: the page as wide as the viewport,
// each widget inside its parent, each wrapped text as tall as its width needs, apart from the
// texts kept short on purpose.
inline void expectNothingCutOff(QScrollArea *scroll, const QList<const QWidget *> &keptShort = {})
{
    QWidget *page = scroll->widget();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width(), scroll->viewport()->width());
    EXPECT_GE(page->height(), scroll->viewport()->height());
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(page))
            continue;
        // What scrolls inside the page (a row of choices) is meant to be wider than its window.
        QWidget *parent = widget->parentWidget();
        const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
        if (!area || area->viewport() != parent) {
            EXPECT_TRUE(parent->rect().contains(widget->geometry()))
                << describe(widget) << " sticks out of " << describe(parent);
        }
        if (auto *label = qobject_cast<QLabel *>(widget);
            label && label->wordWrap() && !keptShort.contains(label)) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << describe(widget) << " is cut: " << label->text().toStdString();
        }
    }
}

} // namespace stillwick::test

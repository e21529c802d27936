#pragma once

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

namespace stillwick::test {

// One notch of a mouse wheel over the middle of a widget, delivered as the window system
// delivers it: to the widget under the pointer first, then on to its parents while ignored.
// Positive notches turn it away from the user (up).
inline void turnWheel(QWidget *over, int notches)
{
    QWidget *top = over->window();
    ASSERT_NE(top->windowHandle(), nullptr) << "the window is shown";
    const QPoint centre = over->rect().center();
    QWindowSystemInterface::handleWheelEvent(top->windowHandle(), QPointF(over->mapTo(top, centre)),
                                             QPointF(over->mapToGlobal(centre)), QPoint(),
                                             QPoint(0, 120 * notches));
    QCoreApplication::processEvents();
}

// A click of the left button over the middle of a widget, delivered as the window system
// delivers it: the press gives the widget the focus its policy allows, as a real click does.
inline void clickOver(QWidget *over)
{
    QWidget *top = over->window();
    ASSERT_NE(top->windowHandle(), nullptr) << "the window is shown";
    const QPoint centre = over->rect().center();
    const QPointF local(over->mapTo(top, centre));
    const QPointF global(over->mapToGlobal(centre));
    QWindowSystemInterface::handleMouseEvent(top->windowHandle(), local, global, Qt::LeftButton,
                                             Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent(top->windowHandle(), local, global, Qt::NoButton, Qt::LeftButton,
                                             QEvent::MouseButtonRelease);
    QCoreApplication::processEvents();
}

// A picker or a stepper just clicked, as a user does before turning the wheel: the click gives it
// the focus (and opens a picker's list, closed again with nothing chosen).
inline void clickInto(QWidget *control)
{
    control->window()->activateWindow();
    QApplication::setActiveWindow(control->window());
    clickOver(control);
    if (auto *picker = qobject_cast<QComboBox *>(control); picker && picker->view()->isVisible())
        picker->hidePopup();
    QCoreApplication::processEvents();
}

// What a combo box or spin box shows.
inline QString shownValue(QWidget *control)
{
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText() + QLatin1Char('#') + QString::number(combo->currentIndex());
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
        return spin->text();
    return {};
}

// Every combo box and spin box of a scrolling page: a wheel turn over it scrolls the page and
// leaves its value alone, whether it has no focus (the wheel never gives it any) or was just
// clicked and has it.
inline void expectWheelScrollsPastControls(QScrollArea *scroll)
{
    const QList<QWidget *> controls = [&] {
        QList<QWidget *> found;
        for (QComboBox *combo : scroll->widget()->findChildren<QComboBox *>())
            found.append(combo);
        for (QAbstractSpinBox *spin : scroll->widget()->findChildren<QAbstractSpinBox *>())
            found.append(spin);
        return found;
    }();
    ASSERT_FALSE(controls.isEmpty());
    QScrollBar *bar = scroll->verticalScrollBar();
    int tried = 0;
    for (QWidget *control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus) << "a wheel turn does not give it the focus";
        if (!control->isVisibleTo(scroll))
            continue;
        ++tried;
        for (const bool clicked : {false, true}) {
            SCOPED_TRACE(clicked ? "clicked first" : "without the focus");
            scroll->ensureWidgetVisible(control);
            QCoreApplication::processEvents();
            if (clicked)
                clickInto(control);
            else
                control->clearFocus();
            ASSERT_EQ(control->hasFocus(), clicked);
            const QString before = shownValue(control);
            const int position = bar->value();
            // Towards the end that has room left.
            const int notches = position < bar->maximum() ? -1 : 1;
            turnWheel(control, notches);
            EXPECT_EQ(shownValue(control), before);
            EXPECT_EQ(control->hasFocus(), clicked);
            if (bar->maximum() > 0) {
                EXPECT_NE(bar->value(), position) << "the page scrolled";
            }
        }
        control->clearFocus();
    }
    EXPECT_GT(tried, 0);
}

} // namespace stillwick::test

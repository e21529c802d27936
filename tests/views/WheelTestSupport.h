#pragma once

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

// What a combo box or spin box shows.
inline QString shownValue(QWidget *control)
{
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText() + QLatin1Char('#') + QString::number(combo->currentIndex());
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
        return spin->text();
    return {};
}

// Every combo box and spin box of a scrolling page: the wheel never gives it the focus, and
// while it has none a wheel turn over it scrolls the page and leaves its value alone.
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
        scroll->ensureWidgetVisible(control);
        QCoreApplication::processEvents();
        control->clearFocus();
        const QString before = shownValue(control);
        const int position = bar->value();
        // Towards the end that has room left.
        const int notches = position < bar->maximum() ? -1 : 1;
        turnWheel(control, notches);
        EXPECT_EQ(shownValue(control), before);
        EXPECT_FALSE(control->hasFocus());
        if (bar->maximum() > 0) {
            EXPECT_NE(bar->value(), position) << "the page scrolled";
        }
    }
    EXPECT_GT(tried, 0);
}

} // namespace stillwick::test

#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace stillwick::test {

// Brings the keyboard focus onto a control as a person does: from the control before it in
// its window's Tab order, with the Tab key (from the one after it, with Shift+Tab, when it is
// the first). True when the control, or a part of it, has the focus then.
inline bool tabTo(QWidget *control)
{
    QWidget *window = control->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    const auto takesTab = [control](QWidget *w) {
        return w != control && !control->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) &&
               w->isVisibleTo(w->window()) && w->isEnabled() && !w->isWindow();
    };
    QWidget *from = control->previousInFocusChain();
    while (from != control && !takesTab(from))
        from = from->previousInFocusChain();
    Qt::Key key = Qt::Key_Tab;
    if (from == control) {
        key = Qt::Key_Backtab;
        from = control->nextInFocusChain();
        while (from != control && !takesTab(from))
            from = from->nextInFocusChain();
    }
    // When it is the only control that takes Tab, the key brings it back to itself.
    from->setFocus(Qt::OtherFocusReason);
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : window->focusWidget();
    if (focus) {
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
    }
    focus = QApplication::focusWidget() ? QApplication::focusWidget() : window->focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus));
}

// Presses a key where the keyboard is: the focused widget has it first, and the widgets around
// it what it leaves.
inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target =
        QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
}

// Makes the pointer the last thing used, as a press of the mouse does: the keyboard's focus
// marks go until the keys move the focus again.
inline void usePointer()
{
    QWidget scratch;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&scratch, &press);
}

// Makes the keyboard the last thing used, as a Tab does: focus marks show again.
inline void useKeys()
{
    QWidget scratch;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(&scratch, &tab);
}

} // namespace stillwick::test

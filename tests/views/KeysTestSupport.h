#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <optional>
#include <qpa/qwindowsysteminterface.h>

namespace stillwick::test {

// A key as the keyboard delivers it: through the window system to the window's QWindow first,
// then to its focused control and on to the widgets around it while they leave it. `type` is
// QEvent::KeyPress or QEvent::KeyRelease; a held key repeats its press. `time` is the display's
// stamp on it (QKeyEvent::timestamp()), by default the window system's own count.
inline void keyFromKeyboard(QWidget *window, QEvent::Type type, Qt::Key key,
                            Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false,
                            std::optional<ulong> time = std::nullopt)
{
    ASSERT_NE(window->windowHandle(), nullptr) << "the window is shown";
    QString text;
    if (key == Qt::Key_Space)
        text = QStringLiteral(" ");
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        text = QStringLiteral("\r");
    else if (key >= Qt::Key_A && key <= Qt::Key_Z && !(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        text = QChar(u'a' + (key - Qt::Key_A));
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        text = QChar(u'0' + (key - Qt::Key_0));
    if (time)
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            window->windowHandle(), *time, type, key, modifiers, text, autoRepeat);
    else
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            window->windowHandle(), type, key, modifiers, text, autoRepeat);
}

// A press and release of a key, from the keyboard, in the active window.
inline void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *window = QApplication::activeWindow();
    ASSERT_TRUE(window) << "a window has the keyboard";
    keyFromKeyboard(window, QEvent::KeyPress, key, modifiers);
    keyFromKeyboard(window, QEvent::KeyRelease, key, modifiers);
}

} // namespace stillwick::test

#include "KeyGate.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace stillwick {

KeyGate::KeyGate(QWidget *widget, Clock &clock) : QObject(widget), m_widget(widget), m_clock(clock)
{
    // A key reaches the window's QWindow first, then the focused control and the widgets around
    // it: only the application sees them all.
    qApp->installEventFilter(this);
    restart();
}

KeyGate::~KeyGate() = default;

void KeyGate::restart()
{
    m_wait = m_clock.callAfter(quietSeconds, [this] { m_wait.reset(); });
}

bool KeyGate::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::Show &&
        type != QEvent::WindowActivate)
        return false;
    QWidget *window = m_widget ? m_widget->window() : nullptr;
    if (!window)
        return false;
    if (type == QEvent::Show || type == QEvent::WindowActivate) {
        // The keyboard comes to the window now: what was typed before went elsewhere unseen.
        if (watched == window)
            restart();
        return false;
    }
    if (isOpen() || !event->spontaneous())
        return false;
    const bool inWindow = watched->isWidgetType() ? static_cast<QWidget *>(watched)->window() == window
                                                  : watched == window->windowHandle();
    if (!inWindow)
        return false;
    restart();
    return true;
}

} // namespace stillwick

#include "KeyGate.h"

#include "FocusRing.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace stillwick {
namespace {

// The display's clock counts milliseconds in 32 bits and wraps: `a` came before `b` when `b` is
// less than half the circle after it.
bool before(quint64 a, quint64 b)
{
    return qint32(quint32(b) - quint32(a)) > 0;
}

} // namespace

KeyGate::KeyGate(QWidget *widget, Clock &clock, KeyboardActivity &keyboard, Lasting lasting)
    : QObject(widget), m_widget(widget), m_clock(clock), m_keyboard(keyboard), m_lasting(lasting)
{
    connect(&m_keyboard, &KeyboardActivity::keyPressed, this, &KeyGate::desktopKey);
    connect(&m_keyboard, &KeyboardActivity::keyboardReturned, this, &KeyGate::keyboardReturned);
    // A key reaches the window's QWindow first, then the focused control and the widgets around
    // it, and a shortcut goes to whatever widget owns it: only the application sees them all.
    qApp->installEventFilter(this);
    if (QWidget *w = window(); w && w->isVisible())
        m_watch = m_keyboard.watch();
    holdBack();
}

KeyGate::~KeyGate() = default;

bool KeyGate::isActionKey(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Escape:
        // Shift+Tab moves back; with Ctrl, Alt or Super it is a chord, which types.
        return (modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
    default:
        return false;
    }
}

bool KeyGate::isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

QWidget *KeyGate::window() const
{
    return m_widget ? m_widget->window() : nullptr;
}

bool KeyGate::inWindow(QObject *watched, QWidget *window) const
{
    return watched->isWidgetType() ? static_cast<QWidget *>(watched)->window() == window
                                   : watched == window->windowHandle();
}

void KeyGate::holdBack()
{
    m_listening = false;
    m_unmatched.clear();
    m_match.reset();
    m_wait = m_clock.callAfter(quietSeconds, [this] { listen(); });
    if (QWidget *w = window())
        FocusRing::holdBack(w);
}

void KeyGate::listen()
{
    m_wait.reset();
    m_listening = true;
    // The ring shows where the keys go now, in the window that has them.
    if (QWidget *w = window())
        FocusRing::listen(w, w->isActiveWindow());
}

void KeyGate::aim()
{
    m_aimed = true;
    m_wait.reset();
    m_match.reset();
    m_unmatched.clear();
    // The mouse was used last: the ring waits for the keys to move the focus.
    if (QWidget *w = window())
        FocusRing::listen(w, false);
}

void KeyGate::end()
{
    m_ended = true;
    m_wait.reset();
    m_match.reset();
    m_watch.reset();
    qApp->removeEventFilter(this);
    if (QWidget *w = window())
        FocusRing::listen(w, false);
    deleteLater();
}

bool KeyGate::endIfUntilUsed()
{
    if (m_lasting != Lasting::untilUsed)
        return false;
    end();
    return true;
}

void KeyGate::desktopKey(quint64 time, bool modifier)
{
    if (!m_watch || modifier || m_aimed)
        return;
    // The window had this key first, or one typed after it: it was judged there.
    if (m_lastKey && !before(*m_lastKey, time))
        return;
    if (!m_listening) {
        holdBack();
        return;
    }
    // The window's own event of it may be on its way: wait a moment before calling it typing.
    m_unmatched.append(time);
    if (!m_match) {
        m_match = m_clock.callAfter(matchSeconds, [this] {
            m_match.reset();
            if (!m_unmatched.isEmpty())
                holdBack();
        });
    }
}

void KeyGate::keyboardReturned()
{
    if (!m_watch)
        return;
    m_aimed = false;
    holdBack();
}

bool KeyGate::judge(QKeyEvent *event)
{
    const int key = event->key();
    if (isModifierKey(key))
        return !isOpen();
    const quint64 time = event->timestamp();
    if (event->type() == QEvent::KeyRelease) {
        // A key let through ends as it began, whatever came since, at each widget it goes on to.
        if (m_released == std::pair(key, time))
            return false;
        if (event->isAutoRepeat())
            return !m_down.contains(key);
        if (!m_down.remove(key))
            return true;
        m_released = {key, time};
        return false;
    }
    m_released.reset();
    const bool press = event->type() == QEvent::KeyPress;
    if (time != 0 && (!m_lastKey || before(*m_lastKey, time)))
        m_lastKey = time;
    if (m_aimed) {
        if (press)
            m_down.insert(key);
        return false;
    }
    // Its desktop report comes after it, or came: any key reported before it went elsewhere.
    m_unmatched.removeAll(time);
    const bool elsewhere = std::any_of(m_unmatched.cbegin(), m_unmatched.cend(),
                                       [time](quint64 other) { return before(other, time); });
    if (elsewhere)
        holdBack();
    else if (m_unmatched.isEmpty())
        m_match.reset();
    if (m_listening && isActionKey(key, event->modifiers()) &&
        (!event->isAutoRepeat() || m_down.contains(key))) {
        if (press)
            m_down.insert(key);
        return false;
    }
    holdBack();
    return true;
}

bool KeyGate::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        break;
    default:
        return false;
    }
    QWidget *window = this->window();
    if (!window || m_ended)
        return false;
    switch (type) {
    case QEvent::Show:
        if (watched == window) {
            if (!m_watch)
                m_watch = m_keyboard.watch();
            // The keyboard comes to the window now: what was typed before went elsewhere unseen.
            holdBack();
        }
        return false;
    case QEvent::Hide:
        if (watched == window && !endIfUntilUsed()) {
            // Nothing to wait for until it shows again.
            m_watch.reset();
            m_wait.reset();
            m_match.reset();
            m_listening = false;
            m_aimed = false;
        }
        return false;
    case QEvent::WindowActivate:
        // A click that brought the window forward aimed the keys at it already.
        if (watched == window && !m_aimed)
            holdBack();
        return false;
    case QEvent::WindowDeactivate:
        if (watched == window && !endIfUntilUsed()) {
            m_aimed = false;
            holdBack();
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        if (event->spontaneous() && inWindow(watched, window) && !endIfUntilUsed())
            aim();
        return false;
    case QEvent::Shortcut:
        // Sent by the app's shortcut map, never from the keyboard itself.
        return !isOpen() && inWindow(watched, window);
    case QEvent::ShortcutOverride:
        // The shortcut map asks first whether the focused control takes the key as a key: taking
        // it keeps the shortcut from firing, and the key comes on to be held back.
        if (!inWindow(watched, window) || !judge(static_cast<QKeyEvent *>(event)))
            return false;
        event->accept();
        return true;
    default:
        if (!event->spontaneous() || !inWindow(watched, window))
            return false;
        return judge(static_cast<QKeyEvent *>(event));
    }
}

} // namespace stillwick

#include "KeyGate.h"

#include "FocusRing.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace stillwick {

KeyGate::Rule KeyGate::rule(State state, KeyKind kind)
{
    using S = State;
    // Held back, and the keyboard must be still again: the user is typing.
    constexpr Rule typed{false, true, S::heldBack};
    constexpr Rule heldBackStill{false, false, S::heldBack};
    // Through, the state as it was.
    const Rule goes{true, false, state};
    // One row per state; the columns are the kinds of key: a modifier alone, a move, an answer,
    // typing.
    const Rule table[][4] = {
        /* heldBack  */ {heldBackStill, typed, typed, typed},
        /* needsMove */ {goes, {true, false, S::listening}, typed, typed},
        /* listening */ {goes, goes, goes, typed},
        /* aimed     */ {goes, goes, goes, goes},
        /* ended     */ {goes, goes, goes, goes},
    };
    return table[int(state)][int(kind)];
}

KeyGate::KeyGate(QWidget *widget, Clock &clock, KeyboardActivity &keyboard, Lasting lasting)
    : QObject(widget), m_widget(widget), m_clock(clock), m_keyboard(keyboard), m_lasting(lasting),
      m_matcher(clock, [this] { typing(); })
{
    connect(&m_keyboard, &KeyboardActivity::keyPressed, this, &KeyGate::desktopKey);
    connect(&m_keyboard, &KeyboardActivity::keyboardReturned, this, &KeyGate::keyboardReturned);
    // A key reaches the window's QWindow first, then the focused control and the widgets around
    // it, and a shortcut goes to whatever widget owns it: only the application sees them all.
    qApp->installEventFilter(this);
    if (QWidget *w = window(); w && w->isVisible()) {
        m_watch = m_keyboard.watch();
        // Already up, and brought forward now.
        cameUp(true);
    }
    holdBack();
}

KeyGate::~KeyGate() = default;

void KeyGate::broughtForward()
{
    if (m_state == State::ended)
        return;
    cameUp(true);
    if (m_state != State::aimed)
        holdBack();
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

void KeyGate::enter(State state, bool markKeys)
{
    m_state = state;
    QWidget *w = window();
    if (!w)
        return;
    switch (state) {
    case State::heldBack:
    case State::needsMove:
        // Return would act nowhere: no ring says it would.
        FocusRing::holdBack(w);
        break;
    case State::listening:
        FocusRing::listen(w, markKeys);
        break;
    case State::aimed:
    case State::ended:
        // The mouse was used last: the ring waits for the keys to move the focus.
        FocusRing::listen(w, false);
        break;
    }
}

void KeyGate::typing()
{
    m_seenTyping = true;
    holdBack();
}

void KeyGate::holdBack()
{
    enter(State::heldBack);
    m_matcher.clear();
    m_wait = m_clock.callAfter(quietSeconds, [this] { still(); });
}

void KeyGate::still()
{
    m_wait.reset();
    // The ring shows where the keys go now, in the window that has them.
    QWidget *w = window();
    enter(m_seenTyping ? State::needsMove : State::listening, w && w->isActiveWindow());
}

void KeyGate::cameUp(bool onScreen)
{
    if (onScreen)
        m_cameUpAt = m_clock.now();
    // The display's idle time counts the pointer too, which errs on the safe side.
    const std::optional<double> idle = m_keyboard.secondsSinceInput();
    if (idle && *idle < typingBeforeSeconds)
        m_seenTyping = true;
}

bool KeyGate::inFirstMoment() const
{
    return m_cameUpAt && m_cameUpAt->msecsTo(m_clock.now()) < qint64(firstMomentSeconds * 1000);
}

bool KeyGate::endIfUntilUsed(bool leaving)
{
    if (m_lasting != Lasting::untilUsed)
        return false;
    finish(leaving);
    return true;
}

void KeyGate::end()
{
    finish(false);
}

void KeyGate::finish(bool leaving)
{
    m_wait.reset();
    m_matcher.clear();
    m_watch.reset();
    qApp->removeEventFilter(this);
    m_state = State::ended;
    if (QWidget *w = window()) {
        // A window on its way out (hidden, or losing the keys as it is destroyed) gets no ring
        // now, only its keys back.
        if (leaving)
            FocusRing::release(w);
        else
            FocusRing::listen(w, false);
    }
    deleteLater();
}

void KeyGate::desktopKey(quint64 time, bool modifier)
{
    if (!m_watch || modifier || m_state == State::aimed || m_state == State::ended)
        return;
    // The window had this key first, or one typed after it: it was judged there.
    if (m_matcher.seen(time))
        return;
    if (m_state == State::heldBack) {
        typing();
        return;
    }
    // The window's own event of it may be on its way: wait a moment before calling it typing.
    m_matcher.expect(time);
}

void KeyGate::keyboardReturned()
{
    if (!m_watch || m_state == State::ended)
        return;
    // Whatever was typed into the grab (a password, its Return) was the user's typing.
    cameUp(false);
    holdBack();
}

bool KeyGate::judge(QKeyEvent *event)
{
    const int key = event->key();
    const KeyKind kind = keyKind(key, event->modifiers());
    if (kind == KeyKind::modifier)
        return !rule(m_state, kind).passes;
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
    // Its desktop report comes after it, or came: any key reported before it went elsewhere.
    if (m_matcher.got(time) && m_state != State::aimed)
        typing();
    Rule verdict = rule(m_state, kind);
    // A key held down whose press was held back goes on typing as it repeats.
    if (verdict.passes && event->isAutoRepeat() && !m_down.contains(key) && m_state != State::aimed)
        verdict = rule(State::heldBack, KeyKind::typing);
    if (verdict.types) {
        typing();
        return true;
    }
    if (!verdict.passes)
        return true;
    if (event->type() == QEvent::KeyPress)
        m_down.insert(key);
    const bool used = kind == KeyKind::move && (m_state == State::needsMove || m_state == State::listening);
    if (verdict.next != m_state)
        enter(verdict.next, true);
    // A move made once the keyboard was still is the user's own: from then on the window is theirs.
    if (used)
        endIfUntilUsed();
    return false;
}

bool KeyGate::filterMouse(QObject *watched, QEvent *event, QWidget *window)
{
    if (!event->spontaneous() || !inWindow(watched, window))
        return false;
    const Qt::MouseButton button =
        event->type() == QEvent::TouchBegin ? Qt::LeftButton : static_cast<QMouseEvent *>(event)->button();
    if (event->type() == QEvent::MouseButtonRelease) {
        if (!(m_swallowed & button))
            return false;
        m_swallowed &= ~button;
        return true;
    }
    // Meant for what was there a moment ago: it neither presses a control nor aims the keys.
    if (inFirstMoment()) {
        m_swallowed |= button;
        return true;
    }
    m_swallowed &= ~button;
    if (!endIfUntilUsed()) {
        m_wait.reset();
        m_matcher.clear();
        enter(State::aimed);
    }
    return false;
}

bool KeyGate::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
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
    if (!window || m_state == State::ended)
        return false;
    switch (type) {
    case QEvent::Show:
        if (watched == window) {
            if (!m_watch)
                m_watch = m_keyboard.watch();
            // The keyboard comes to the window now: what was typed before went elsewhere unseen.
            cameUp(true);
            holdBack();
        }
        return false;
    case QEvent::Hide:
        if (watched == window && !endIfUntilUsed(true)) {
            // Nothing to wait for until it shows again, which starts afresh.
            m_watch.reset();
            m_wait.reset();
            m_matcher.clear();
            m_state = State::heldBack;
            m_seenTyping = false;
            m_cameUpAt.reset();
            m_swallowed = {};
        }
        return false;
    case QEvent::WindowActivate:
        // A click that brought the window forward aimed the keys at it already.
        if (watched == window && m_state != State::aimed) {
            cameUp(false);
            holdBack();
        }
        return false;
    case QEvent::WindowDeactivate:
        if (watched == window && !endIfUntilUsed(true))
            holdBack();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
        return filterMouse(watched, event, window);
    case QEvent::InputMethod: {
        // An input method's text (a dead key's letter, all of it with ibus or fcitx) is typed as
        // keys are, though it comes as an event of its own.
        if (!inWindow(watched, window) || m_state == State::aimed)
            return false;
        const auto *input = static_cast<QInputMethodEvent *>(event);
        if (!input->commitString().isEmpty() || !input->preeditString().isEmpty())
            typing();
        return true;
    }
    case QEvent::Shortcut:
        // Sent by the app's shortcut map, never from the keyboard itself.
        return !isOpen() && inWindow(watched, window);
    case QEvent::ShortcutOverride:
        // The shortcut map asks first whether the focused control takes the key as a key: taking
        // it keeps the shortcut from firing, and the key comes on to be held back. One the app sent
        // itself carries no time.
        if (!inWindow(watched, window) || static_cast<QKeyEvent *>(event)->timestamp() == 0 ||
            !judge(static_cast<QKeyEvent *>(event)))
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

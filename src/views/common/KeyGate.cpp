#include "KeyGate.h"

#include "FocusRing.h"
#include "KeyHint.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

namespace stillwick {
namespace {

using Input = InputPolicy::Input;

Qt::MouseButton buttonOf(const QInputEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        return static_cast<const QMouseEvent *>(event)->button();
    default:
        // A touch stands in for the left button.
        return Qt::LeftButton;
    }
}

} // namespace

KeyGate::KeyGate(QWidget *widget, KeyboardActivity &keyboard, Lasting lasting, HintPlace hintPlace)
    : QObject(widget), m_widget(widget), m_keyboard(keyboard), m_lasting(lasting), m_hintPlace(hintPlace),
      m_policy(lasting),
      m_matcher(keyboard, [this](quint64 stamp) { take(Input::typing, m_keyboard.timeOf(stamp)); })
{
    connect(&m_keyboard, &KeyboardActivity::keyPressed, this, &KeyGate::desktopKey);
    connect(&m_keyboard, &KeyboardActivity::keyboardTaken, this, &KeyGate::updateView);
    connect(&m_keyboard, &KeyboardActivity::keyboardReturned, this, &KeyGate::updateView);
    connect(&m_keyboard, &KeyboardActivity::screenBlankChanged, this, &KeyGate::updateView);
    // A key reaches the window's QWindow first, then the focused control and the widgets around
    // it, and a shortcut goes to whatever widget owns it: only the application sees them all.
    qApp->installEventFilter(this);
    if (QWidget *w = window(); w && w->isVisible()) {
        m_watch = m_keyboard.watch();
        // Already up, and brought forward now.
        updateView();
        if (m_onViewSince)
            comeUp(m_keyboard.readDisplayTime());
    }
    show();
}

KeyGate::~KeyGate()
{
    delete m_hint.data();
}

QWidget *KeyGate::window() const
{
    return m_widget ? m_widget->window() : nullptr;
}

KeyGate::State KeyGate::state() const
{
    return m_policy.stateAt(m_keyboard.displayTime());
}

bool KeyGate::isOpen() const
{
    const State now = state();
    return now == State::listening || now == State::aimed || now == State::ended;
}

bool KeyGate::inWindow(QObject *watched) const
{
    QWidget *guarded = window();
    if (!guarded)
        return false;
    if (watched->isWindowType()) {
        if (watched == guarded->windowHandle())
            return true;
        // A popup's QWindow: judged with its widget.
        QWidget *top = QWidget::find(static_cast<QWindow *>(watched)->winId());
        return top && top != guarded && inWindow(top);
    }
    if (!watched->isWidgetType())
        return false;
    // A menu or list the window opened is judged as the window.
    for (QWidget *w = static_cast<QWidget *>(watched)->window(); w; w = w->parentWidget()->window()) {
        if (w == guarded)
            return true;
        if (w->windowType() != Qt::Popup || !w->parentWidget())
            return false;
    }
    return false;
}

void KeyGate::broughtForward()
{
    if (m_policy.isUsed())
        return;
    updateView();
    if (m_onViewSince)
        comeUp(m_keyboard.readDisplayTime());
}

void KeyGate::end()
{
    finish(Leaving::no);
}

bool KeyGate::inputBefore(qint64 time) const
{
    const qint64 from = time - InputPolicy::seenTypingMs;
    if (const std::optional<qint64> typed = m_policy.lastTyping(); typed && *typed >= from)
        return true;
    // The desktop's own reports, where they reach back far enough, count keys and clicks alone: a
    // pointer moved or a video's screen saver heartbeat aims at nothing.
    // A lone modifier is input too: the Shift that woke a blank screen was on its way to what was
    // there.
    const std::optional<qint64> since = m_keyboard.watchedSince();
    if (m_keyboard.seesWholeDesktop() && since && *since <= from)
        return m_keyboard.lastAnyInput().value_or(from - 1) >= from;
    // Else the display's idle time stands in, which counts the pointer too.
    if (const std::optional<double> idle = m_keyboard.secondsSinceInput())
        return *idle < InputPolicy::seenTypingMs / 1000.0;
    return m_keyboard.lastAnyInput().value_or(from - 1) >= from;
}

void KeyGate::comeUp(qint64 time)
{
    take(inputBefore(time) ? Input::cameUpAfterInput : Input::cameUpQuiet, time);
}

void KeyGate::updateView()
{
    QWidget *w = window();
    if (!w || m_policy.isUsed())
        return;
    const bool onView = w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed() &&
                        !m_keyboard.isKeyboardHeldElsewhere() && !m_keyboard.isScreenBlank();
    if (onView == m_onViewSince.has_value())
        return;
    if (onView) {
        // Read off the display: an estimate of its clock could run ahead, and a click the user made
        // as the window came could count as seen.
        const qint64 now = m_keyboard.readDisplayTime();
        m_onViewSince = now;
        comeUp(now);
    } else {
        m_onViewSince.reset();
        take(Input::wentOffView, m_keyboard.displayTime());
    }
}

bool KeyGate::take(InputPolicy::Input input, qint64 time)
{
    const InputPolicy::Rule verdict = m_policy.take(input, time);
    if (m_policy.isUsed()) {
        // A gate until used ends with what the user did: that input acts.
        finish(Leaving::no);
        return true;
    }
    show();
    return verdict.acts;
}

void KeyGate::show()
{
    QWidget *w = window();
    if (!w)
        return;
    const qint64 now = m_keyboard.displayTime();
    const State state = m_policy.stateAt(now);
    if (state != m_shown) {
        const bool ringBefore = m_shown && InputPolicy::showsRing(*m_shown);
        m_shown = state;
        if (state == State::listening || state == State::looking) {
            // The window listens from now on: the ring shows where the keys go, in the window that
            // has them.
            FocusRing::listen(w, !ringBefore && w->isActiveWindow());
        } else if (state == State::aimed) {
            // The mouse was used last: the ring waits for the keys to move the focus.
            FocusRing::listen(w, false);
        } else {
            // Return would act nowhere: no ring says it would.
            FocusRing::holdBack(w);
        }
    }
    showHint(m_policy.hintAt(now));
    // Time alone changes what shows next at this moment: the gate wakes then, and only then.
    m_wake.reset();
    if (const std::optional<qint64> due = m_policy.nextChange(now)) {
        m_wake = m_keyboard.callAt(*due, [this] {
            m_wake.reset();
            // A look after a move made a window until used the user's.
            if (m_policy.stateAt(m_keyboard.displayTime()) == State::ended)
                finish(Leaving::no);
            else
                show();
        });
    }
}

void KeyGate::showHint(bool shown)
{
    if (shown == m_hintShown)
        return;
    m_hintShown = shown;
    if (m_hintPlace == HintPlace::underWidget && m_widget) {
        if (shown && !m_hint)
            m_hint = new KeyHint(m_widget);
        if (m_hint) {
            if (shown)
                m_hint->place();
            m_hint->setVisible(shown);
        }
    }
    Q_EMIT hintChanged(shown);
}

void KeyGate::reset()
{
    m_watch.reset();
    m_wake.reset();
    m_matcher.clear();
    m_policy = InputPolicy(m_lasting);
    m_onViewSince.reset();
    m_shown.reset();
    m_down.clear();
    m_swallowed = {};
    m_swallowedAt.reset();
    m_judged.reset();
    showHint(false);
}

void KeyGate::finish(Leaving leaving)
{
    m_wake.reset();
    m_matcher.clear();
    m_watch.reset();
    qApp->removeEventFilter(this);
    disconnect(&m_keyboard, nullptr, this, nullptr);
    showHint(false);
    if (QWidget *w = window()) {
        // A window on its way out (hidden, or losing the keys as it is destroyed) gets no ring
        // now, only its keys back.
        if (leaving == Leaving::yes)
            FocusRing::release(w);
        else
            FocusRing::listen(w, false);
    }
    deleteLater();
}

void KeyGate::desktopKey(quint64 stamp, bool modifier)
{
    if (!m_watch || modifier)
        return;
    // The window had this key first, or one typed after it: it was judged there.
    if (m_matcher.seen(stamp))
        return;
    // The window's own event of it may be on its way: wait a moment before calling it typing.
    m_matcher.expect(stamp);
}

InputPolicy::Input KeyGate::keyInput(const QKeyEvent *event, QEvent::Type type) const
{
    const int key = event->key();
    const KeyKind kind = keyKind(key, event->modifiers());
    if (type == QEvent::KeyRelease)
        return m_down.contains(key) ? Input::continuation : Input::heldContinuation;
    if (kind == KeyKind::modifier)
        return Input::modifier;
    if (event->isAutoRepeat()) {
        // A key held down whose press was held back goes on typing as it repeats.
        if (!m_down.contains(key))
            return Input::typing;
        return kind == KeyKind::move ? Input::moveRepeat : Input::continuation;
    }
    switch (kind) {
    case KeyKind::move:
        return Input::move;
    case KeyKind::answer:
        return Input::answer;
    case KeyKind::modifier:
    case KeyKind::typing:
        break;
    }
    return Input::typing;
}

bool KeyGate::filterKey(QKeyEvent *event, QEvent::Type type)
{
    const quint64 stamp = event->timestamp();
    const int key = event->key();
    if (m_judged && m_judged->type == type && m_judged->key == key && m_judged->stamp == stamp &&
        m_judged->autoRepeat == event->isAutoRepeat())
        return !m_judged->acts;
    const qint64 time = m_keyboard.timeOf(stamp);
    // Its desktop report comes after it, or came: any key reported before it went elsewhere.
    if (type == QEvent::KeyPress && m_matcher.got(stamp))
        take(Input::typing, time);
    if (m_policy.isUsed())
        return false;
    const Input input = keyInput(event, type);
    const bool acts = take(input, time);
    if (acts && type == QEvent::KeyPress && !event->isAutoRepeat())
        m_down.insert(key);
    else if (type == QEvent::KeyRelease && !event->isAutoRepeat())
        m_down.remove(key);
    m_judged = Judged{type, key, stamp, event->isAutoRepeat(), acts};
    return !acts;
}

bool KeyGate::filterMouse(QInputEvent *event)
{
    const QEvent::Type type = event->type();
    const Qt::MouseButton button = buttonOf(event);
    const quint64 stamp = event->timestamp();
    const QEvent::Type judgedAs = type == QEvent::TouchBegin ? QEvent::MouseButtonPress : type;
    // The window's QWindow has it first, then each widget it goes on to, as an event of its own.
    if (m_judged && m_judged->type == judgedAs && m_judged->key == int(button) && m_judged->stamp == stamp)
        return !m_judged->acts;
    const qint64 time = m_keyboard.timeOf(stamp);
    bool acts = true;
    if (type == QEvent::MouseButtonRelease) {
        if (m_swallowed & button) {
            m_swallowed &= ~button;
            acts = take(Input::clickUnseen, time);
        } else {
            acts = take(Input::continuation, time);
        }
    } else {
        // The rest of a double click whose first click was held back goes the same way. A press held
        // back whose release never came (it went elsewhere) holds back no later click: the button was
        // let go in between.
        const bool rest = m_swallowedAt &&
                          time - *m_swallowedAt < QGuiApplication::styleHints()->mouseDoubleClickInterval();
        if (!rest)
            m_swallowed &= ~button;
        const Input input =
            rest ? Input::clickUnseen : InputPolicy::click(time, m_onViewSince, m_policy.cameUpAt());
        acts = take(input, time);
        if (!acts) {
            m_swallowed |= button;
            m_swallowedAt = time;
        }
    }
    m_judged = Judged{judgedAs, int(button), stamp, false, acts};
    return !acts;
}

bool KeyGate::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    QWidget *w = window();
    if (!w || m_policy.isUsed())
        return false;
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        // One the app sent itself carries no time.
        if (!event->spontaneous() || key->timestamp() == 0 || !inWindow(watched))
            return false;
        return filterKey(key, type);
    }
    case QEvent::ShortcutOverride: {
        // The shortcut map asks the focused control first whether it takes the key as a key: taking
        // it keeps the shortcut from firing, and the key comes on as a press, judged the same.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->timestamp() == 0 || !inWindow(watched) || !filterKey(key, QEvent::KeyPress))
            return false;
        event->accept();
        return true;
    }
    case QEvent::Shortcut:
        // Sent by the app's shortcut map for the key judged last, never from the keyboard itself.
        return inWindow(watched) && m_judged && !m_judged->acts;
    case QEvent::InputMethod: {
        // An input method's text (a dead key's letter, all of it with ibus or fcitx) is typed as
        // keys are, though it comes as an event of its own, without a time.
        const auto *input = static_cast<QInputMethodEvent *>(event);
        if (!inWindow(watched) || (input->commitString().isEmpty() && input->preeditString().isEmpty()))
            return false;
        return !take(Input::typing, m_keyboard.displayTime());
    }
    case QEvent::ContextMenu:
        // The Menu key, or Shift+F10 where a control takes it: a menu from the keyboard is typing.
        // One from the mouse comes after its click, which was judged.
        if (static_cast<QContextMenuEvent *>(event)->reason() != QContextMenuEvent::Keyboard ||
            !inWindow(watched))
            return false;
        return !take(Input::typing, m_keyboard.displayTime());
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
        if (!event->spontaneous() || !inWindow(watched))
            return false;
        return filterMouse(static_cast<QInputEvent *>(event));
    case QEvent::Expose:
        if (watched == w->windowHandle())
            updateView();
        return false;
    case QEvent::Show:
        if (watched == w) {
            if (!m_watch)
                m_watch = m_keyboard.watch();
            updateView();
        }
        return false;
    case QEvent::Hide:
        if (watched != w)
            return false;
        // A window until used that the user closed was used; any other starts afresh when shown.
        if (m_lasting == Lasting::untilUsed) {
            finish(Leaving::yes);
            return false;
        }
        reset();
        show();
        return false;
    case QEvent::WindowActivate:
        // A click that brought the window forward aimed the keys at it already.
        if (watched == w && m_onViewSince && state() != State::aimed)
            comeUp(m_keyboard.readDisplayTime());
        return false;
    case QEvent::WindowDeactivate:
        if (watched == w)
            take(Input::lostKeyboard, m_keyboard.displayTime());
        return false;
    default:
        return false;
    }
}

} // namespace stillwick

#pragma once

#include "KeyKind.h"
#include "KeyMatcher.h"
#include "platform/KeyboardActivity.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <memory>
#include <optional>
#include <utility>

class QKeyEvent;
class QWidget;

namespace stillwick {

class Clock;
class ClockTimer;

// Keeps input the user meant for another window from acting in a window that comes up, or comes
// forward, unasked: a prompt appearing while the user types or clicks elsewhere, a window a link
// brings forward. Keys count from the keyboard of the whole desktop (every key the display sees,
// in any window or a screen locker's grab), and from how long it was still before the window came.
//
// The window listens once the keyboard has been still for `quietSeconds`, counted from when it is
// shown, becomes active or gets the keyboard back from another client's grab; until then its keys,
// the shortcuts and mnemonics they would trigger and an input method's text are held back. A
// window that has seen typing (keys in the `typingBeforeSeconds` before it came, or any typing
// since) then needs a deliberate move before it answers: Tab or an arrow, which shows the ring
// where the keys go. Any typing starts this over; the rules are the table in KeyGate.cpp. A click
// aims the keys at the window: any key acts at once until it loses the keyboard. For its first
// `firstMomentSeconds` on screen the window takes no click at all: that one was aimed at what was
// there before. The focus ring shows only where Return would act. Only keys from the keyboard
// count: one the app sends itself was aimed by the app.
class KeyGate : public QObject {
    Q_OBJECT
public:
    static constexpr double quietSeconds = 1.0;
    static constexpr double matchSeconds = KeyMatcher::matchSeconds;
    // Input this recent when the window comes up was on its way elsewhere.
    static constexpr double typingBeforeSeconds = 2.0;
    // Browsers' security questions wait about a second before a click counts.
    static constexpr double firstMomentSeconds = 0.75;

    enum class State {
        // Keys came a moment ago: they wait for the keyboard to be still.
        heldBack,
        // Still after typing: only a move goes through, and makes it listen.
        needsMove,
        // The keys that act go through; typing holds them back again.
        listening,
        // A click put the keys here: every key goes through.
        aimed,
        // A gate until used was used: nothing is held back any more.
        ended,
    };

    enum class Lasting {
        // For as long as the widget lives.
        always,
        // Until the user uses the window: a click in it, a move it lets through once still, or
        // its losing the keyboard (any later activation is the user's own). Then the gate goes.
        untilUsed,
    };

    // What a key from the keyboard does in a state: whether it goes through, whether it is typing
    // (which holds the keys back until the keyboard is still again), and the state after.
    struct Rule {
        bool passes;
        bool types;
        State next;
    };
    static Rule rule(State state, KeyKind kind);

    // Guards the window that `widget` is in (then, or once it is put in one).
    KeyGate(QWidget *widget, Clock &clock, KeyboardActivity &keyboard, Lasting lasting = Lasting::always);
    ~KeyGate() override;

    State state() const { return m_state; }
    // Whether Return acts now: the window listens, or was clicked.
    bool isOpen() const { return m_state == State::listening || m_state == State::aimed; }
    bool isAimed() const { return m_state == State::aimed; }
    // Whether the window has seen typing: it then answers only after a move.
    bool hasSeenTyping() const { return m_seenTyping; }

    // The app brought the window forward again: its first moment begins anew.
    void broughtForward();
    // The user asked for the window: it holds nothing back any more, and the gate goes.
    void end();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window() const;
    bool inWindow(QObject *watched, QWidget *window) const;
    void enter(State state, bool markKeys = false);
    // Input came: holds the keys back until the keyboard is still again.
    void typing();
    void holdBack();
    void still();
    // The window came up or back: what was typed just before it went elsewhere.
    void cameUp(bool onScreen);
    bool inFirstMoment() const;
    // The user used the window, or it lost the keys (`leaving`): a gate until used ends here.
    bool endIfUntilUsed(bool leaving = false);
    void finish(bool leaving);
    bool judge(QKeyEvent *event);
    bool filterMouse(QObject *watched, QEvent *event, QWidget *window);
    void desktopKey(quint64 time, bool modifier);
    void keyboardReturned();

    QPointer<QWidget> m_widget;
    Clock &m_clock;
    KeyboardActivity &m_keyboard;
    const Lasting m_lasting;
    State m_state = State::heldBack;
    bool m_seenTyping = false;
    std::unique_ptr<ClockTimer> m_wait;
    KeyMatcher m_matcher;
    // When the window came up or forward: a click this soon was meant for what was there.
    std::optional<QDateTime> m_cameUpAt;
    // Mouse buttons whose press was swallowed: their release goes the same way.
    Qt::MouseButtons m_swallowed;
    // Keys whose press went through: their repeats and release go through too.
    QSet<int> m_down;
    // The release of one of them, as it goes from widget to widget.
    std::optional<std::pair<int, quint64>> m_released;
    // While the window is shown.
    std::unique_ptr<KeyboardActivity::Watch> m_watch;
};

} // namespace stillwick

#pragma once

#include "platform/KeyboardActivity.h"

#include <QList>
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

// Keeps keys the user meant for another window from acting in a window that takes the keyboard
// unasked, as a prompt does when it comes up while the user types elsewhere. The window listens
// once the keyboard of the whole desktop (every key the display sees, in any window or a screen
// locker's grab) has been still for `quietSeconds`, counted from when it is shown, becomes active
// or gets the keyboard back from another client's grab. Until then its keys, and the shortcuts and
// mnemonics they would trigger, are held back. Once it listens, the keys that act on it (Tab, the
// arrows, Return, Enter, Space, Escape) keep it listening; any other key, typed there or anywhere
// else, is typing and shuts it until the next still moment. A modifier pressed alone is neither.
// A click in the window aims the keyboard there: its keys act at once, any key, until the window
// loses the keyboard. The focus ring shows while it listens, and never while it holds keys back.
// Only keys from the keyboard count: one the app sends itself was aimed by the app.
class KeyGate : public QObject {
    Q_OBJECT
public:
    static constexpr double quietSeconds = 1.0;
    // How long a key the desktop reports may wait for the window's own event of it before it
    // counts as typed elsewhere. The two come over different connections, in either order.
    static constexpr double matchSeconds = 0.25;

    enum class Lasting {
        // For as long as the widget lives.
        always,
        // Until the user acts in the window: a press of the mouse in it, or its losing the
        // keyboard (any later activation is the user's own). Then the gate goes.
        untilUsed,
    };

    // Guards the window that `widget` is in (then, or once it is put in one).
    KeyGate(QWidget *widget, Clock &clock, KeyboardActivity &keyboard, Lasting lasting = Lasting::always);
    ~KeyGate() override;

    // Whether keys act now: the window listens, or was clicked.
    bool isOpen() const { return m_listening || m_aimed; }
    // Whether a click aimed the keyboard at the window.
    bool isAimed() const { return m_aimed; }

    // The keys that act on a window that listens, and keep it listening.
    static bool isActionKey(int key, Qt::KeyboardModifiers modifiers);
    // A modifier on its own, or a lock: it types nothing.
    static bool isModifierKey(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window() const;
    bool inWindow(QObject *watched, QWidget *window) const;
    // Keys typed: holds them back and waits for the keyboard to be still again.
    void holdBack();
    void listen();
    void aim();
    void end();
    // The user used the window, or it went: a gate until used ends here.
    bool endIfUntilUsed();
    bool judge(QKeyEvent *event);
    void desktopKey(quint64 time, bool modifier);
    void keyboardReturned();

    QPointer<QWidget> m_widget;
    Clock &m_clock;
    KeyboardActivity &m_keyboard;
    const Lasting m_lasting;
    std::unique_ptr<ClockTimer> m_wait;
    std::unique_ptr<ClockTimer> m_match;
    bool m_listening = false;
    bool m_aimed = false;
    bool m_ended = false;
    // Keys the desktop reported while the window listened, not yet seen in the window.
    QList<quint64> m_unmatched;
    // The latest key from the keyboard that reached the window (the app's own carry no time).
    std::optional<quint64> m_lastKey;
    // Keys whose press went through: their repeats and release go through too.
    QSet<int> m_down;
    // The release of one of them, as it goes from widget to widget.
    std::optional<std::pair<int, quint64>> m_released;
    // While the window is shown.
    std::unique_ptr<KeyboardActivity::Watch> m_watch;
};

} // namespace stillwick

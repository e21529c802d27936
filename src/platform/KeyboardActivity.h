#pragma once

#include "platform/Clock.h"
#include "platform/DisplayState.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace stillwick {

// The user at the desktop, as much as tells whether input was aimed at a window the app put up by
// itself: that a key or a mouse button went down and when, wherever it went (another
// application, a screen locker's grab), whether another client holds the keyboard, whether the
// screen is blanked, how long the keyboard and pointer have been still, and the display's own
// clock, which stamps every key and click. Never which key, only whether it was a modifier on its
// own. Key and button reports come only while someone watches.
class KeyboardActivity : public QObject {
    Q_OBJECT
public:
    // Keeps the reports coming for as long as it lives; watches may overlap.
    class Watch {
    public:
        ~Watch();
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;

    private:
        friend class KeyboardActivity;
        Watch(KeyboardActivity *activity, bool keys);
        QPointer<KeyboardActivity> m_activity;
        bool m_keys;
    };

    using QObject::QObject;

    [[nodiscard]] std::unique_ptr<Watch> watch();
    bool isWatched() const { return m_watches > 0; }
    // Keeps the button presses reported, without the keys: a click that another program relays
    // without its time (a tray host's) is known by the press before it.
    [[nodiscard]] std::unique_ptr<Watch> watchPresses();
    bool arePressesWatched() const { return m_watches > 0 || m_pressWatches > 0; }
    // Reads what the display has reported so far: a press made before a call that came another way
    // (a tray host's, over D-Bus) is reported by the time this returns.
    virtual void readPending() {}
    // Whether keys and clicks that go to other applications are reported; when not, only the
    // input that reaches the app's own windows tells that someone types.
    virtual bool seesWholeDesktop() const = 0;
    // How long ago the desktop last saw a key or the pointer move, wherever they went, as the
    // display counts; none where it does not say. Asked as a window comes up, without watching:
    // what was typed just before was on its way to the window that was there.
    virtual std::optional<double> secondsSinceInput() const = 0;

    // The display's clock now, in milliseconds: the clock its key and mouse events are stamped
    // with, widened so that it does not wrap.
    virtual qint64 displayTime() const = 0;
    // When an input event stamped `stamp` (QInputEvent::timestamp()) was made, on displayTime()'s
    // clock.
    virtual qint64 timeOf(quint64 stamp) const = 0;
    // The display's clock now, read off the display itself where it can be (a round trip): the time
    // a window came on view is taken from it, never from an estimate that may run ahead.
    virtual qint64 readDisplayTime() { return displayTime(); }
    // Calls `fire` once the display's clock reads `time`, or soon after; at once when it has.
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> callAt(qint64 time, std::function<void()> fire) = 0;

    // The last key (not a modifier on its own) or button press reported, on the display's clock,
    // and since when the reports have come without a break: input before then was not seen.
    std::optional<qint64> lastInput() const { return m_lastInput; }
    // The same, a lone modifier too, and input the display delivered to the app's own windows: what
    // woke a blank screen or ended another client's hold counts, whatever it was.
    std::optional<qint64> lastAnyInput() const { return m_lastAnyInput; }
    std::optional<qint64> watchedSince() const { return m_watchedSince; }

    // Whether another client holds the keyboard (a screen locker's grab) while one of the app's
    // windows has the focus: what it covers is out of the user's sight.
    bool isKeyboardHeldElsewhere() const { return m_display.isHeldElsewhere(); }
    // Whether the screen is blanked: the screen saver is on, or the display powered down.
    bool isScreenBlank() const { return m_display.isBlank(); }

Q_SIGNALS:
    // A key went down, stamped `time` by the display (what QKeyEvent::timestamp() reads for a key
    // from the keyboard), so that a key the app's own window got can be told from one that went
    // elsewhere. `modifier`: a modifier key (Shift, Ctrl, Alt, Super, a lock), which types nothing
    // on its own.
    void keyPressed(quint64 time, bool modifier);
    // A mouse button went down, anywhere on the desktop, stamped `time` by the display.
    void buttonPressed(quint64 time);
    // Another client took the keyboard (a screen locker's grab) while one of the app's windows had
    // the focus, or the focus came to one of them under such a grab.
    void keyboardTaken();
    // That client let go: the keyboard is back with the app's window.
    void keyboardReturned();
    // The screen blanked, or came back.
    void screenBlankChanged(bool blank);

protected:
    // The first watch began, the last one ended.
    virtual void startWatching() = 0;
    virtual void stopWatching() = 0;
    // The first watch of the presses alone began, or the last one ended.
    virtual void pressWatchChanged() {}
    // Reports a key or button from the display, remembering when the last input came.
    void reportKey(quint64 stamp, bool modifier);
    void reportButton(quint64 stamp);
    // A key or click the display delivered to one of the app's windows, stamped `stamp`: nobody else
    // holds the keyboard, and the screen shows.
    void reportDelivered(quint64 stamp);
    // What the display says of the app's windows, as the backend reads it; tellDisplay() signals
    // what changed since it last did.
    DisplayState &display() { return m_display; }
    void tellDisplay();

private:
    int m_watches = 0;
    int m_pressWatches = 0;
    std::optional<qint64> m_lastInput;
    std::optional<qint64> m_lastAnyInput;
    std::optional<qint64> m_watchedSince;
    DisplayState m_display;
    bool m_toldHeld = false;
    bool m_toldBlank = false;
};

} // namespace stillwick

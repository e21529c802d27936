#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace stillwick {

// The keyboard of the whole desktop, as much of it as tells whether the user is typing: that a
// key went down and when, wherever it went (another application, a screen locker's grab), and
// when the keyboard comes back to the app after another client held it. Never which key, only
// whether it was a modifier on its own, and how long the keyboard and pointer have been still.
// Reports come only while someone watches.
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
        explicit Watch(KeyboardActivity *activity);
        QPointer<KeyboardActivity> m_activity;
    };

    using QObject::QObject;

    [[nodiscard]] std::unique_ptr<Watch> watch();
    bool isWatched() const { return m_watches > 0; }
    // Whether keys that go to other applications are reported; when not, only the keys that
    // reach the app's own windows tell that someone types.
    virtual bool seesWholeDesktop() const = 0;
    // How long ago the desktop last saw a key or the pointer move, wherever they went, as the
    // display counts; none where it does not say. Asked as a window comes up, without watching:
    // what was typed just before was on its way to the window that was there.
    virtual std::optional<double> secondsSinceInput() const = 0;

Q_SIGNALS:
    // A key went down at `time`, on the clock the display stamps its key events with (what
    // QKeyEvent::timestamp() reads for a key from the keyboard), so that a key the app's own
    // window got can be told from one that went elsewhere. `modifier`: a modifier key (Shift,
    // Ctrl, Alt, Super, a lock), which types nothing on its own.
    void keyPressed(quint64 time, bool modifier);
    // Another client held the keyboard (a screen locker's grab) while one of the app's windows had
    // the focus, and let go: the keyboard is back with that window.
    void keyboardReturned();

protected:
    // The first watch began, the last one ended.
    virtual void startWatching() = 0;
    virtual void stopWatching() = 0;

private:
    int m_watches = 0;
};

} // namespace stillwick

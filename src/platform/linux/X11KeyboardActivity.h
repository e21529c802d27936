#pragma once

#include "platform/KeyboardActivity.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <memory>

namespace stillwick {

// The user at an X11 desktop. While watched, a connection of its own selects the XInput 2 raw key
// and button presses on the root window, which the server sends for every key and click it sees,
// also for those that go into another client's grab (a screen locker's); each carries the server's
// time, which Qt's input events carry too. The keycode only tells whether the key is a modifier,
// by the server's modifier mapping; nothing of the key is kept or logged. Where the server has no
// XInput 2.2, only the app's own windows tell. The same connection hears the screen saver blank
// and unblank the screen (MIT-SCREEN-SAVER), asks the DPMS extension whether the display is
// powered down, and tells how long the desktop has been still (the screen saver's idle time, which
// counts keys and pointer motion alike), asked when wanted. The server's clock is read by a property
// change on a window of its own, at the start and whenever a window comes on view, and followed on
// the monotonic clock in between, set forward by each event stamped later than it reckoned.
// Another client taking the keyboard and giving it back is seen on Qt's own connection, by the
// focus events of the app's windows and the keys and clicks the display delivers to them.
class X11KeyboardActivity final : public KeyboardActivity, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Connects to `display`, or to $DISPLAY when empty.
    explicit X11KeyboardActivity(QObject *parent = nullptr, const QByteArray &display = {});
    ~X11KeyboardActivity() override;

    bool seesWholeDesktop() const override;
    std::optional<double> secondsSinceInput() const override;
    qint64 displayTime() const override;
    qint64 timeOf(quint64 stamp) const override;
    std::unique_ptr<ClockTimer> callAt(qint64 time, std::function<void()> fire) override;
    void readPending() override;
    qint64 readDisplayTime() override;

protected:
    void startWatching() override;
    void stopWatching() override;
    void pressWatchChanged() override;

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    // Reads the events that came, then says what changed.
    void readEvents();
    void drain();
    // `event`: an xcb_generic_event_t.
    void handle(const void *event);
    // Selects the raw events that are watched now.
    void select();
    // A key or a click stamped `stamp` came from the display.
    void heard(quint32 stamp);
    // The display delivered a key or a click stamped `stamp` to one of the app's windows.
    void delivered(quint32 stamp);
    void deliveredThroughXInput(const void *event);
    void settle();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace stillwick

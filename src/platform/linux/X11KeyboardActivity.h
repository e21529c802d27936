#pragma once

#include "platform/KeyboardActivity.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <memory>

namespace stillwick {

// The keyboard of an X11 desktop. While watched, a connection of its own selects the XInput 2 raw
// key presses on the root window, which the server sends for every key it sees, also for the keys
// typed into another client's grab (a screen locker's); each carries the server's time, which Qt's
// key events carry too. The keycode only tells whether the key is a modifier, by the server's
// modifier mapping; nothing of the key is kept or logged. Where the server has no XInput 2.2, only
// the app's own windows tell. How long the desktop has been still is the screen saver's idle time
// (MIT-SCREEN-SAVER), which counts keys and pointer motion alike, asked when wanted. The keyboard
// coming back is seen on Qt's own connection: one of the app's windows gets the focus back as a
// grab it did not make ends.
class X11KeyboardActivity final : public KeyboardActivity, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Connects to `display`, or to $DISPLAY when empty.
    explicit X11KeyboardActivity(QObject *parent = nullptr, const QByteArray &display = {});
    ~X11KeyboardActivity() override;

    bool seesWholeDesktop() const override;
    std::optional<double> secondsSinceInput() const override;

protected:
    void startWatching() override;
    void stopWatching() override;

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void readEvents();
    void select(bool keys);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace stillwick

#pragma once

#include <QtGlobal>

namespace stillwick {

// What the full-screen overlays and the tray's popover need of the window system beyond Qt's
// window flags: whether translucent windows blend with what lies behind them, keeping a window on
// every workspace, bringing a window to the front for the user, and where the focus is. Windows are named by
// their native id (QWidget::winId()). A window manager may refuse any of these; the overlay then still covers
// its screen.
class WindowManager {
public:
    virtual ~WindowManager() = default;

    // Whether a compositing manager runs, so that a translucent window shows what lies behind
    // it. Asked each time an overlay comes up: a compositor may start or stop at any time.
    virtual bool isCompositing() const = 0;
    // Before the window is first shown: put it on every workspace.
    virtual void showOnEveryWorkspace(quintptr window) = 0;
    // Puts the window above the others and gives it the focus, as the user's own choice would.
    virtual void activate(quintptr window) = 0;
    // Whether the window has the keyboard focus of the desktop now. Another client's grab (a
    // screen locker's) takes the keys but leaves the focus where it was. False where the window
    // system does not say.
    virtual bool hasFocus(quintptr window) const = 0;
};

} // namespace stillwick

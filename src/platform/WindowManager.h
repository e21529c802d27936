#pragma once

#include <QList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace stillwick {

// What the full-screen overlays and the tray's popover need of the window system beyond Qt's
// window flags: whether translucent windows blend with what lies behind them, keeping a window on
// every workspace or out of the task bar, bringing a window to the front for the user, and where
// the focus is. Windows are named by their native id (QWidget::winId()). A window manager may
// refuse any of these; the overlay then still covers its screen.
class WindowManager {
public:
    virtual ~WindowManager() = default;

    // Whether a compositing manager runs, so that a translucent window shows what lies behind
    // it. Asked each time an overlay comes up: a compositor may start or stop at any time.
    virtual bool isCompositing() const = 0;
    // Before the window is first shown: put it on every workspace.
    virtual void showOnEveryWorkspace(quintptr window) = 0;
    // Before the window is shown, each time (a window manager drops the state of a window it no
    // longer shows): keeps it out of the task bar and the pager, a part of the tray rather than a
    // window of its own.
    virtual void keepOutOfTaskBar(quintptr window) = 0;
    // Puts the window above the others and gives it the focus, as the user's own choice would.
    virtual void activate(quintptr window) = 0;
    // The application window with the keyboard focus of the desktop now, 0 while none has it (the
    // window manager may hold it a moment, between two windows); nothing where the window system
    // does not say. Another client's grab (a screen locker's) takes the keys but leaves the focus
    // where it was.
    virtual std::optional<quintptr> focusedWindow() const = 0;
    // Whether the window has the keyboard focus of the desktop now; false where the window system
    // does not say.
    bool hasFocus(quintptr window) const { return window && focusedWindow() == window; }

    // The window manager handing the keyboard to an application window (0: to nobody).
    struct FocusChange {
        // The display's stamp of the change, as an input event's (KeyboardActivity::timeOf() reads
        // it); none for where the focus was as the record began.
        std::optional<quint64> stamp;
        quintptr window = 0;
    };
    // The latest changes of the focus, oldest first, from where it was as the record began: what
    // tells, however late the app reads it, where the keys went before and after a click. Empty where
    // the window system does not say.
    virtual QList<FocusChange> focusChanges() const { return {}; }

    // Held while a window's focus losses matter; they stop being reported once it goes.
    class FocusWatch {
    public:
        virtual ~FocusWatch() = default;
    };
    // Calls `lost` after each time the window loses the keyboard focus as the window system tells
    // it, also where the toolkit says nothing (the focus moved on while another client held the
    // keyboard). Never from within the call, nor after the watch is gone. Where the window system
    // does not tell, nothing is reported.
    virtual std::unique_ptr<FocusWatch> watchFocusLoss(quintptr window, std::function<void()> lost) = 0;
};

} // namespace stillwick

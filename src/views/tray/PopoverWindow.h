#pragma once

#include "platform/KeyboardActivity.h"
#include "platform/WindowManager.h"

#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace stillwick {

class Clock;
class ClockTimer;
class MenuBarContentView;

// The tray's popover: a frameless tool window holding the popover's content, placed against the
// tray item (or the cursor). Once on view it takes the focus as the user's own choice, however
// long the window manager took to show it, unless another window took the keyboard after the
// click (the user's next choice, or another program's): then it closes without taking it back.
// It closes when it loses the focus (the user clicked or chose another window, as Qt or the window
// system tells it) or is still without it once the window manager has had time to hand it over,
// on a press anywhere outside it (a panel's empty part moves no focus), on Escape and on a click
// on the item; the tray click that closed it does not open it again at once. It holds no grab,
// which would keep a screen locker from taking the keyboard for as long as the popover stays open.
class PopoverWindow : public QWidget {
public:
    // A tray click this soon after the popover closed is the click that closed it.
    static constexpr qint64 reopenGuardMilliseconds = 400;
    // How long the window manager may take to hand the popover the focus once it is on view: one
    // without it then closes.
    static constexpr double focusGraceSeconds = 1.5;

    // The content is built by `buildContent` when the popover first opens: an app that starts
    // in the tray shows its item without it. `keyboard` tells of the presses outside it.
    PopoverWindow(std::function<MenuBarContentView *()> buildContent, Clock &clock,
                  WindowManager &windowManager, KeyboardActivity &keyboard, QWidget *parent = nullptr);
    ~PopoverWindow() override;

    // Null while the popover is closed (from the event loop's next turn after it closed).
    MenuBarContentView *content() const { return m_content; }

    // The tray item was clicked: opens at `anchor`, or closes when open.
    void toggle(const QRect &anchor);
    void open(const QRect &anchor);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fit();
    // Its window's first expose since it was shown: it takes the focus, or closes.
    void cameOnView();
    // Closes it unless it has the focus, in Qt's eyes or the window system's.
    void closeUnlessFocused();
    // A mouse button went down somewhere on the desktop.
    void pressed(quint64 stamp);
    // Whether the pointer is over the popover or a window of its own (its menus).
    bool isUnderPointer() const;

    std::function<MenuBarContentView *()> m_buildContent;
    MenuBarContentView *m_content = nullptr;
    Clock &m_clock;
    WindowManager &m_windowManager;
    KeyboardActivity &m_keyboard;
    QRect m_anchor;
    // On the clock's monotonic reading: a step of the wall clock neither lengthens nor ends it.
    std::optional<qint64> m_closedAt;
    // Where the keyboard was as the item was clicked, when the window system says.
    std::optional<quintptr> m_focusAtClick;
    // On the display's clock.
    qint64 m_openedAt = 0;
    bool m_onView = false;
    std::unique_ptr<ClockTimer> m_focusDeadline;
    std::unique_ptr<WindowManager::FocusWatch> m_focusWatch;
    std::unique_ptr<KeyboardActivity::Watch> m_pressWatch;
};

} // namespace stillwick

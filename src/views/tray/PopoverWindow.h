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
// click (the user's next choice, or another program's), judged at the click's own time however
// late the app got to it: then it closes without taking it back. It closes when it loses the focus
// (the user clicked or chose another window, as Qt or the window system tells it) or is still
// without it once the window manager has had time to hand it over, on a press anywhere outside it
// (a panel's empty part moves no focus), on Escape and on a click on the item; a click on the item
// made while it was open does not open it again once it reaches the app. It holds no grab, which
// would keep a screen locker from taking the keyboard for as long as the popover stays open.
class PopoverWindow : public QWidget {
public:
    // How late a tray host may relay the click of a press, as its call reaches the app: a call
    // later than that came with no click (the item activated from the keyboard, or by a program).
    static constexpr qint64 relayedClickReachMilliseconds = 2000;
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

    // The tray item was clicked, its press stamped `time` by the display (0 when not known): opens at
    // `anchor`, or closes when open.
    void toggle(const QRect &anchor, quint64 time = 0);
    // Opens at `anchor`, asked now.
    void open(const QRect &anchor);
    // The item's clicks come without their time (a status notifier host relays them): the desktop's
    // presses are watched from now on, and a click is known by the press before it.
    void knowClicksByTheirPresses();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // A click on the item: when the user made it, on the display's clock, where that is known, and
    // when it reached the app, on the clock's monotonic reading.
    struct Click {
        std::optional<qint64> made;
        qint64 reached = 0;
    };
    Click clickOf(quint64 stamp);
    void open(const QRect &anchor, const Click &click);
    // Whether the click was made on the popover open before, which it closed.
    bool closedBy(const Click &click) const;
    void fit();
    // Its window's first expose since it was shown: it takes the focus, or closes.
    void cameOnView();
    // Whether another window took the keyboard after the click.
    bool raced() const;
    // Closes it unless it has the focus, in Qt's eyes or the window system's.
    void closeUnlessFocused();
    // Closes it, left by the user at `time` on the display's clock.
    void closeAt(qint64 time);
    // When the keyboard last went elsewhere, as the window manager tells, or else now.
    qint64 focusLeftAt() const;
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
    // The click that opened it, on the display's clock: when it was made, or else when it reached the
    // app.
    qint64 m_openedBy = 0;
    bool m_openingMadeKnown = false;
    // Where the keyboard was as the app opened it, when the window system says.
    std::optional<quintptr> m_focusAtOpening;
    // The last opening and when it closed: on the display's clock, and on the monotonic reading (a
    // step of the wall clock neither lengthens nor ends it).
    struct Closed {
        qint64 openedBy = 0;
        qint64 at = 0;
        qint64 monotonicAt = 0;
    };
    std::optional<Closed> m_closed;
    // When the user left it, for a closing that knows (a press outside, the focus gone elsewhere).
    std::optional<qint64> m_closingAt;
    // The last press on the desktop, on the display's clock, while the item's clicks are known by
    // their presses; taken by the click it made.
    std::optional<qint64> m_lastPress;
    bool m_onView = false;
    std::unique_ptr<ClockTimer> m_focusDeadline;
    std::unique_ptr<WindowManager::FocusWatch> m_focusWatch;
    std::unique_ptr<KeyboardActivity::Watch> m_pressWatch;
    std::unique_ptr<KeyboardActivity::Watch> m_clickPresses;
};

} // namespace stillwick

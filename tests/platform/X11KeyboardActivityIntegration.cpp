// The desktop's keyboard on a real X server with a window manager (Xvfb and openbox), keys and
// clicks made with xdotool: while watched, every key the server sees is reported, on the clock Qt's
// key events carry, also the keys typed into another client's grab; a modifier is told from other
// keys; clicks are reported, the wheel is not; the display's clock is read as the events stamp it;
// another client's grab taking the keyboard and giving it back is reported, the app's own popup's
// is not, and no hold outlasts the grab, however the app reads it, nor comes from another client's
// word; the screen saver's blank is heard; once the watch ends nothing more comes. An X server
// without them says so once, and only the app's own windows tell. A server busy as the app starts
// leaves its clock behind the display's, never ahead.
#include "FocusEvents.h"
#include "HeldKeys.h"
#include "LogCapture.h"
#include "ScreenLocker.h"
#include "StalledServer.h"
#include "TestSupport.h"
#include "XcbTestSupport.h"
#include "platform/linux/X11KeyboardActivity.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// A window of the app's own that keeps the stamps of the keys it gets.
class Stamps : public QWidget {
public:
    Stamps()
    {
        setFocusPolicy(Qt::StrongFocus);
        resize(300, 200);
    }

    QList<quint64> presses;

protected:
    void keyPressEvent(QKeyEvent *event) override { presses.append(event->timestamp()); }
};

// What the desktop reported.
struct Reports {
    explicit Reports(KeyboardActivity &keyboard)
    {
        QObject::connect(&keyboard, &KeyboardActivity::keyPressed, &keyboard,
                         [this](quint64 time, bool modifier) {
                             keys.append({time, modifier});
                         });
        QObject::connect(&keyboard, &KeyboardActivity::keyboardReturned, &keyboard, [this] { ++returned; });
    }

    QList<std::pair<quint64, bool>> keys;
    int returned = 0;
};

void type(const char *what)
{
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(what)}), 0);
}

// Until the window has the keys, as Qt and the X server both have it: Qt may count it active
// before the window manager has moved the server's focus there.
bool activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    return waitUntil([&] {
        return QApplication::activeWindow() == window && window->hasFocus() &&
               inputFocus() == window->winId();
    });
}

// What the keyboard said of other clients' holds, in order: true as one took it, false as it came
// back.
struct Holds {
    explicit Holds(KeyboardActivity &keyboard)
    {
        QObject::connect(&keyboard, &KeyboardActivity::keyboardTaken, &keyboard,
                         [this] { said.append(true); });
        QObject::connect(&keyboard, &KeyboardActivity::keyboardReturned, &keyboard,
                         [this] { said.append(false); });
    }
    // Nothing said, or the keyboard back last: a prompt watching takes it as free.
    bool endFree() const { return said.isEmpty() || !said.last(); }

    QList<bool> said;
};

// Another client of the same X server, on a connection of its own.
class OtherClient {
public:
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (!isConnected())
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        // Unmanaged, so that the window manager gives it nothing of its own accord.
        const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 8, 8, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, m_window);
        sync();
    }
    ~OtherClient() { xcb_disconnect(m_connection); }
    OtherClient(const OtherClient &) = delete;
    OtherClient &operator=(const OtherClient &) = delete;

    bool isConnected() const { return !xcb_connection_has_error(m_connection); }

    // Sends `window` a focus event of its own making, as any client may (SendEvent).
    void forgeFocus(const QWidget &window, uint8_t type, uint8_t mode)
    {
        xcb_focus_in_event_t event{};
        event.response_type = type;
        event.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
        event.event = xcb_window_t(window.winId());
        event.mode = mode;
        // No mask: it goes to the client that made the window.
        xcb_send_event(m_connection, 0, event.event, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&event));
        sync();
    }

    // Grabs the keyboard as a window manager's key binding does, gives the focus to a window of its
    // own meanwhile, and lets go; true once the server has done it all.
    bool grabAndMoveTheFocus()
    {
        std::unique_ptr<xcb_grab_keyboard_reply_t, Free> grab(
            xcb_grab_keyboard_reply(m_connection,
                                    xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr));
        if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS)
            return false;
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, m_window, XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        sync();
        return true;
    }

    // The display's clock now, read off the display: a property changed on its window comes back
    // stamped with it.
    quint32 displayClock()
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                            8, 0, nullptr);
        xcb_flush(m_connection);
        while (std::unique_ptr<xcb_generic_event_t, Free> event{xcb_wait_for_event(m_connection)}) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
            if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY && notify->window == m_window)
                return notify->time;
        }
        return 0;
    }

private:
    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_window = XCB_NONE;
};

} // namespace

TEST(X11KeyboardActivity, ReportsEveryKeyTheServerSeesWhileWatched)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    X11KeyboardActivity keyboard;
    ASSERT_TRUE(keyboard.seesWholeDesktop());
    Reports reports(keyboard);
    Stamps window;
    ASSERT_TRUE(activate(&window));
    type("a");
    ASSERT_TRUE(waitUntil([&] { return window.presses.size() == 1; }));

    std::unique_ptr<KeyboardActivity::Watch> watch = keyboard.watch();
    type("b");
    ASSERT_TRUE(waitUntil([&] { return window.presses.size() == 2 && reports.keys.size() == 1; }));
    EXPECT_EQ(reports.keys[0].first, window.presses[1]) << "the same clock as Qt's key events";
    EXPECT_FALSE(reports.keys[0].second);
    for (const char *modifier : {"Shift_L", "Control_L", "Alt_L"}) {
        SCOPED_TRACE(modifier);
        const qsizetype before = reports.keys.size();
        type(modifier);
        ASSERT_TRUE(waitUntil([&] { return reports.keys.size() == before + 1; }));
        EXPECT_TRUE(reports.keys.last().second) << "a modifier";
    }
    type("shift+Tab");
    ASSERT_TRUE(waitUntil([&] { return reports.keys.size() == 6; }));
    EXPECT_EQ(reports.keys[4].second, true);
    EXPECT_EQ(reports.keys[5].second, false) << "Tab with Shift held";

    // Into a screen locker's grab: the app's window gets nothing, the desktop's keyboard reports
    // each key, and the locker letting go gives the keyboard back.
    const qsizetype got = window.presses.size();
    {
        ScreenLocker locker;
        ASSERT_TRUE(locker.lock());
        type("p");
        type("w");
        ASSERT_TRUE(waitUntil([&] { return reports.keys.size() == 8; }));
        locker.unlock();
        EXPECT_TRUE(waitUntil([&] { return reports.returned == 1; })) << "the keyboard came back";
    }
    EXPECT_EQ(window.presses.size(), got) << "nothing typed into the grab reached the window";

    // A locker that took the keyboard before the window came: the window manager gives the
    // window the focus under the grab, and the keyboard comes to it only as the grab ends.
    {
        ScreenLocker locker;
        ASSERT_TRUE(locker.lock());
        Stamps later;
        later.show();
        later.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &later; }));
        locker.unlock();
        EXPECT_TRUE(waitUntil([&] { return reports.returned == 2; })) << "the keyboard came to it";
        ASSERT_TRUE(activate(&window));
    }

    // The app's own popup holds the grab while it is open: its closing gives back nothing new.
    {
        QMenu menu;
        menu.addAction(QStringLiteral("An item"));
        menu.popup(window.mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(
            waitUntil([&] { return menu.isVisible() && QApplication::activePopupWidget() == &menu; }));
        type("Down");
        type("Escape");
        ASSERT_TRUE(waitUntil([&] { return !menu.isVisible(); }));
        // A key typed after it comes after its focus events, on the same connection.
        const qsizetype before = window.presses.size();
        type("x");
        ASSERT_TRUE(waitUntil([&] { return window.presses.size() == before + 1; }));
        EXPECT_EQ(reports.returned, 2) << "the popup's end gave back nothing";
    }

    // Once the watch ends, nothing: another watcher sees the next key, this one does not.
    watch.reset();
    const qsizetype reported = reports.keys.size();
    X11KeyboardActivity other;
    Reports otherReports(other);
    const std::unique_ptr<KeyboardActivity::Watch> otherWatch = other.watch();
    type("c");
    ASSERT_TRUE(waitUntil([&] { return otherReports.keys.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.keys.size(), reported);
}

// An X server whose XInput sends no raw events (the Generic Event Extension turned off, which they
// travel in): the keyboard says it sees only the app's own windows, and the log says why, once.
TEST(X11KeyboardActivity, WithoutRawKeysSaysSoOnce)
{
    QProcess server;
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-extension"),
                  QStringLiteral("Generic Event Extension")});
    ASSERT_TRUE(server.waitForReadyRead(10000)) << "Xvfb started";
    const QByteArray display = ':' + server.readLine().trimmed();
    LogCapture log("stillwick.platform");
    {
        X11KeyboardActivity keyboard(nullptr, display);
        EXPECT_FALSE(keyboard.seesWholeDesktop());
        const std::unique_ptr<KeyboardActivity::Watch> watch = keyboard.watch();
        EXPECT_TRUE(keyboard.isWatched());
    }
    EXPECT_EQ(log.messages().size(), 1) << log.messages().join(u'\n').toStdString();
    EXPECT_TRUE(
        log.messages().value(0).startsWith(QLatin1String("keys typed in other applications are not seen")));
    server.terminate();
    server.waitForFinished(5000);
}

// The display's clock as the app reads it: a key's stamp, read on it, is the moment it was made,
// a moment before the app got it; the clock does not go back. The desktop's clicks are reported,
// the wheel's steps are not, and the last key or click is remembered with when the watch began.
TEST(X11KeyboardActivity, ReadsTheDisplaysClockAndItsClicks)
{
    X11KeyboardActivity keyboard;
    Stamps window;
    ASSERT_TRUE(activate(&window));
    QList<quint64> clicks;
    QObject::connect(&keyboard, &KeyboardActivity::buttonPressed, &keyboard,
                     [&](quint64 time) { clicks.append(time); });
    const qint64 before = keyboard.displayTime();
    const std::unique_ptr<KeyboardActivity::Watch> watch = keyboard.watch();
    const qint64 began = keyboard.displayTime();
    ASSERT_TRUE(keyboard.watchedSince());
    EXPECT_TRUE(*keyboard.watchedSince() >= before && *keyboard.watchedSince() <= began);
    EXPECT_FALSE(keyboard.lastInput());
    type("k");
    ASSERT_TRUE(waitUntil([&] { return !window.presses.isEmpty(); }));
    const qint64 now = keyboard.displayTime();
    const qint64 made = keyboard.timeOf(window.presses.last());
    EXPECT_LE(made, now) << "made before the app got it";
    EXPECT_GT(made, now - 1000) << "a moment before";
    EXPECT_GE(made, before);
    ASSERT_TRUE(waitUntil([&] { return keyboard.lastInput() == made; })) << "the last input";

    for (const char *button : {"1", "4", "3"})
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QString::fromLatin1(button)});
    ASSERT_TRUE(waitUntil([&] { return clicks.size() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks.size(), 2) << "the left and right buttons, not the wheel";
    EXPECT_EQ(keyboard.lastInput(), keyboard.timeOf(clicks.last()));
    EXPECT_GE(keyboard.displayTime(), now) << "the clock goes on";
}

// The screen saver blanks the screen and the next key brings it back; a locker's grab takes the
// keyboard from the app's window, and gives it back.
TEST(X11KeyboardActivity, HearsTheScreenBlankAndTheKeyboardTaken)
{
    X11KeyboardActivity keyboard;
    Stamps window;
    ASSERT_TRUE(activate(&window));
    const std::unique_ptr<KeyboardActivity::Watch> watch = keyboard.watch();
    QList<bool> blanks;
    int taken = 0;
    int returned = 0;
    QObject::connect(&keyboard, &KeyboardActivity::screenBlankChanged, &keyboard,
                     [&](bool blank) { blanks.append(blank); });
    QObject::connect(&keyboard, &KeyboardActivity::keyboardTaken, &keyboard, [&] { ++taken; });
    QObject::connect(&keyboard, &KeyboardActivity::keyboardReturned, &keyboard, [&] { ++returned; });
    EXPECT_FALSE(keyboard.isScreenBlank());
    ASSERT_EQ(QProcess::execute(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("activate")}),
              0);
    ASSERT_TRUE(waitUntil([&] { return keyboard.isScreenBlank(); })) << "blanked";
    type("space");
    ASSERT_TRUE(waitUntil([&] { return !keyboard.isScreenBlank(); })) << "woken by the key";
    EXPECT_EQ(blanks, (QList<bool>{true, false}));

    ScreenLocker locker;
    ASSERT_TRUE(locker.lock());
    ASSERT_TRUE(waitUntil([&] { return taken == 1; })) << "taken";
    EXPECT_TRUE(keyboard.isKeyboardHeldElsewhere());
    locker.unlock();
    ASSERT_TRUE(waitUntil([&] { return returned == 1; })) << "given back";
    EXPECT_FALSE(keyboard.isKeyboardHeldElsewhere());

    // The app's own popup takes nothing.
    QMenu menu;
    menu.addAction(QStringLiteral("An item"));
    menu.popup(window.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == &menu; }));
    type("Escape");
    ASSERT_TRUE(waitUntil([&] { return !menu.isVisible(); }));
    type("x");
    ASSERT_TRUE(waitUntil([&] { return window.presses.size() >= 2; }));
    EXPECT_EQ(taken, 1);
    EXPECT_FALSE(keyboard.isKeyboardHeldElsewhere());
}

// Any X client may send any window a focus event of its own making: what another client says
// neither takes the keyboard from the app nor gives it back, only the server's own events do.
TEST(X11KeyboardActivity, FocusEventsAnotherClientSendsTellNothing)
{
    const struct {
        const char *what;
        uint8_t type;
        uint8_t mode;
        bool lockerHolds;
    } cases[] = {
        {"a focus out as of a grab beginning", XCB_FOCUS_OUT, XCB_NOTIFY_MODE_GRAB, false},
        {"a focus in under a grab", XCB_FOCUS_IN, XCB_NOTIFY_MODE_WHILE_GRABBED, false},
        {"a focus in as of a grab ending, while a locker holds the keyboard", XCB_FOCUS_IN,
         XCB_NOTIFY_MODE_UNGRAB, true},
    };
    OtherClient other;
    ASSERT_TRUE(other.isConnected());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        X11KeyboardActivity keyboard;
        const std::unique_ptr<KeyboardActivity::Watch> watch = keyboard.watch();
        Holds holds(keyboard);
        Stamps window;
        ASSERT_TRUE(activate(&window));
        FocusEvents focus(window);
        ScreenLocker locker;
        if (c.lockerHolds) {
            ASSERT_TRUE(locker.lock());
            ASSERT_TRUE(waitUntil([&] { return keyboard.isKeyboardHeldElsewhere(); }));
        }
        other.forgeFocus(window, c.type, c.mode);
        ASSERT_TRUE(focus.handled(c.type, c.mode, true)) << "the app read it";
        EXPECT_EQ(keyboard.isKeyboardHeldElsewhere(), c.lockerHolds) << "held elsewhere";
        EXPECT_EQ(holds.said, c.lockerHolds ? QList<bool>{true} : QList<bool>{});
        if (c.lockerHolds) {
            locker.unlock();
            EXPECT_TRUE(waitUntil([&] { return !keyboard.isKeyboardHeldElsewhere(); })) << "given back";
        }
    }
}

// A global shortcut tapped while the app is busy: its grab begins and ends before the app reads
// either, and the app reads both at once. The keyboard is back with the app's window.
TEST(X11KeyboardActivity, AGrabReadTogetherWithItsEndHoldsNothing)
{
    X11KeyboardActivity keyboard;
    const std::unique_ptr<KeyboardActivity::Watch> watch = keyboard.watch();
    Holds holds(keyboard);
    Stamps window;
    ASSERT_TRUE(activate(&window));
    FocusEvents focus(window);
    {
        ScreenLocker shortcut;
        ASSERT_TRUE(shortcut.lock());
        shortcut.unlock();
    }
    // A round trip on Qt's connection: both focus events are in, to be handled in one go.
    inputFocus();
    ASSERT_TRUE(focus.handled(XCB_FOCUS_IN, XCB_NOTIFY_MODE_UNGRAB)) << "the grab's end came";
    EXPECT_FALSE(keyboard.isKeyboardHeldElsewhere());
    EXPECT_TRUE(holds.endFree()) << "said: " << ::testing::PrintToString(holds.said);
}

// A window manager's key binding moves the focus while its grab holds the keyboard: the grab's end
// goes to the window that has the focus then, not the app's. Once the app's window has the keys
// again, nothing holds them.
TEST(X11KeyboardActivity, AGrabThatMovedTheFocusAwayHoldsNothingOnceTheFocusIsBack)
{
    // Each takes the keys from the app's window that has them, which loses them under the grab.
    const struct {
        const char *what;
        std::function<void(QWidget &window)> away;
    } cases[] = {
        {"openbox's Ctrl+Alt+Right goes to the next desktop, and the user comes back",
         [](QWidget &window) {
             FocusEvents left(window);
             ASSERT_TRUE(holdKeys("ctrl+alt+Right"));
             ASSERT_TRUE(left.handled(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_WHILE_GRABBED)) << "left under the grab";
             ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                         {QStringLiteral("set_desktop"), QStringLiteral("0")}),
                       0);
         }},
        {"openbox's Alt+F4 closes the app's window, and the user opens another",
         [](QWidget &window) {
             window.hide();
             Stamps closed;
             ASSERT_TRUE(activate(&closed));
             FocusEvents left(closed);
             ASSERT_TRUE(holdKeys("alt+F4"));
             ASSERT_FALSE(closed.isVisible()) << "closed";
             ASSERT_TRUE(left.handled(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_WHILE_GRABBED)) << "left under the grab";
         }},
        {"a client's grab gives the focus to its own window before it lets go",
         [](QWidget &window) {
             FocusEvents left(window);
             OtherClient other;
             ASSERT_TRUE(other.grabAndMoveTheFocus());
             ASSERT_TRUE(left.handled(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_WHILE_GRABBED)) << "left under the grab";
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        X11KeyboardActivity keyboard;
        const std::unique_ptr<KeyboardActivity::Watch> watch = keyboard.watch();
        Holds holds(keyboard);
        Stamps window;
        ASSERT_TRUE(activate(&window));
        c.away(window);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(activate(&window)) << "the window has the keys again";
        // Until the app has read the focus coming back.
        EXPECT_TRUE(waitUntil([&] { return !keyboard.isKeyboardHeldElsewhere(); })) << "held elsewhere";
        EXPECT_TRUE(holds.endFree()) << "said: " << ::testing::PrintToString(holds.said);
    }
}

// The X server stopped for 0.6 s just as the app first asks it for its clock: the clock the app
// reckons lags the display's, never leads it, and read off the display it is the display's.
TEST(X11KeyboardActivity, AServerBusyAtTheStartLeavesTheClockBehindNotAhead)
{
    // The server's clock ticks coarser than the app's: it may read a few milliseconds behind it.
    constexpr qint64 tickMs = 10;
    StalledServer server(std::chrono::milliseconds(600));
    ASSERT_FALSE(server.name().isEmpty()) << "a display in front of the server";
    X11KeyboardActivity keyboard(nullptr, server.name());
    ASSERT_TRUE(server.hasStalled()) << "the server stopped as the app first asked it";
    OtherClient display;
    ASSERT_TRUE(display.isConnected());

    const qint64 reckoned = keyboard.displayTime();
    const qint64 after = keyboard.timeOf(display.displayClock());
    EXPECT_LE(reckoned, after + tickMs)
        << "the reckoned clock leads the display's by " << reckoned - after << " ms";

    const qint64 before = keyboard.timeOf(display.displayClock());
    const qint64 read = keyboard.readDisplayTime();
    const qint64 later = keyboard.timeOf(display.displayClock());
    EXPECT_LE(read, later) << "read ahead of the display's clock by " << read - later << " ms";
    EXPECT_GE(read, before - tickMs) << "read behind the display's clock by " << before - read << " ms";
}

// The grab's end went to another client's window, and the keys stay there: a click the display
// delivers to one of the app's windows (one that takes no focus, so that nothing else tells) shows
// that nobody holds the keyboard.
TEST(X11KeyboardActivity, AClickTheDisplayDeliversEndsAHoldWhoseEndWentElsewhere)
{
    X11KeyboardActivity keyboard;
    const std::unique_ptr<KeyboardActivity::Watch> watch = keyboard.watch();
    Holds holds(keyboard);
    Stamps window;
    ASSERT_TRUE(activate(&window));
    QWidget board(nullptr,
                  Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    board.setAttribute(Qt::WA_ShowWithoutActivating);
    board.setGeometry(400, 300, 100, 100);
    board.show();
    ASSERT_TRUE(waitUntil([&] { return board.windowHandle() && board.windowHandle()->isExposed(); }));

    OtherClient other;
    ASSERT_TRUE(other.grabAndMoveTheFocus());
    ASSERT_TRUE(waitUntil([&] { return keyboard.isKeyboardHeldElsewhere(); }))
        << "the focus lost to the grab";

    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("450"),
                                 QStringLiteral("350"), QStringLiteral("click"), QStringLiteral("1")}),
              0);
    EXPECT_TRUE(waitUntil([&] { return !keyboard.isKeyboardHeldElsewhere(); })) << "held elsewhere";
    EXPECT_TRUE(holds.endFree()) << "said: " << ::testing::PrintToString(holds.said);
    EXPECT_NE(inputFocus(), xcb_window_t(window.winId())) << "the keys never came back to tell it";
    EXPECT_NE(inputFocus(), xcb_window_t(board.winId()));
}

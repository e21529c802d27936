// The window system on a real X server with a window manager (Xvfb and openbox), on Qt's own
// connection: each request names its atoms without asking the server for them again, so that
// opening the tray's popover costs no round trip of interning; the focus is an application
// window's, listed by the window manager yet or not, or nobody's while the window manager holds it
// on a window of its own; the record of where the window manager handed the keyboard tells, after
// the fact, where it was at an input.
#include "TestSupport.h"
#include "XcbTestSupport.h"
#include "platform/linux/DesktopWindowManager.h"
#include "platform/linux/X11KeyboardActivity.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// How many requests `call` sends on Qt's connection: the sequence numbers of two markers around it.
unsigned requestsOf(const std::function<void()> &call)
{
    const unsigned before = xcb_get_input_focus(connection()).sequence;
    call();
    const unsigned after = xcb_get_input_focus(connection()).sequence;
    xcb_discard_reply(connection(), before);
    xcb_discard_reply(connection(), after);
    return after - before - 1;
}

// The application windows as the window manager lists them on the root, and that list rewritten.
QList<xcb_window_t> clientList()
{
    std::unique_ptr<xcb_get_property_reply_t, Free> reply(xcb_get_property_reply(
        connection(),
        xcb_get_property(connection(), 0, root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    return QList<xcb_window_t>(windows, windows + xcb_get_property_value_length(reply.get()) / 4);
}

void setClientList(const QList<xcb_window_t> &windows)
{
    xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, root(), atom("_NET_CLIENT_LIST"),
                        XCB_ATOM_WINDOW, 32, uint32_t(windows.size()), windows.constData());
    xcb_flush(connection());
}

TEST(DesktopWindowManager, AskedAgainItSendsOnlyTheRequestItselfAndInternsNoAtom)
{
    DesktopWindowManager windowManager;
    QWidget window;
    const quintptr id = window.winId();
    const struct {
        const char *name;
        std::function<void()> call;
        // The state's read and write; one event; one property; one question.
        unsigned requests;
    } cases[] = {
        {"keep out of the task bar", [&] { windowManager.keepOutOfTaskBar(id); }, 2},
        {"activate", [&] { windowManager.activate(id); }, 1},
        {"every workspace", [&] { windowManager.showOnEveryWorkspace(id); }, 1},
        {"compositing", [&] { (void)windowManager.isCompositing(); }, 1},
    };
    for (const auto &c : cases)
        c.call();
    for (const auto &c : cases)
        EXPECT_EQ(requestsOf(c.call), c.requests) << c.name;
}

// A click on the desktop: openbox takes the focus from the window onto one of its own, which is
// nobody's.
TEST(DesktopWindowManager, TheFocusIsAnApplicationWindowsOrNobodys)
{
    DesktopWindowManager windowManager;
    QWidget window;
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    // The server's focus, which focusedWindow() reads. Qt counts the window active as soon as its own
    // request for the keyboard comes back to it, before the window manager has acted on it.
    ASSERT_TRUE(waitUntil([&] { return inputFocus() == xcb_window_t(window.winId()); }));
    EXPECT_EQ(windowManager.focusedWindow(), std::optional<quintptr>(window.winId()));

    const QRect screen = window.screen()->geometry();
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QString::number(screen.right() - 5),
                                 QString::number(screen.bottom() - 5), QStringLiteral("click"),
                                 QStringLiteral("1")}),
              0);
    ASSERT_TRUE(waitUntil([&] { return inputFocus() != xcb_window_t(window.winId()); }));
    EXPECT_NE(inputFocus(), xcb_window_t(XCB_NONE)) << "on a window of openbox's own";
    EXPECT_EQ(windowManager.focusedWindow(), std::optional<quintptr>(0));
}

// openbox hands a window it maps the keyboard a moment before it lists the window in
// _NET_CLIENT_LIST, and a loaded machine may read the focus in between. That moment, set up by hand
// once openbox is done with the window (it rewrites the list only as windows come and go): the
// window has the keys and is marked as its client, but is not listed.
TEST(DesktopWindowManager, AWindowHandedTheKeyboardBeforeItIsListedIsTheApplications)
{
    DesktopWindowManager windowManager;
    QWidget window;
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    const auto id = xcb_window_t(window.winId());
    ASSERT_TRUE(waitUntil([&] { return inputFocus() == id && clientList().contains(id); }));
    const QList<xcb_window_t> listed = clientList();
    QList<xcb_window_t> notYet = listed;
    notYet.removeAll(id);
    setClientList(notYet);
    const auto listedAgain = qScopeGuard([&] { setClientList(listed); });
    ASSERT_EQ(clientList(), notYet);
    ASSERT_EQ(inputFocus(), id);
    EXPECT_EQ(windowManager.focusedWindow(), std::optional<quintptr>(id));
}

// A window that keeps the stamps of the keys it gets.
class KeyStamps : public QWidget {
public:
    QList<quint64> presses;

protected:
    void keyPressEvent(QKeyEvent *event) override { presses.append(event->timestamp()); }
};

// The user types a key, and another window then takes the keyboard: the window manager's record,
// read after the fact, says which window had it at the key and that the other took it after, each
// change stamped with the server's time. The presses alone are watched: a click is heard, the key
// before it is not.
TEST(DesktopWindowManager, ItsRecordTellsWhereTheKeyboardWasAtAnInputAndWhoTookItAfter)
{
    DesktopWindowManager windowManager;
    X11KeyboardActivity keyboard;
    const std::unique_ptr<KeyboardActivity::Watch> presses = keyboard.watchPresses();
    int clicks = 0;
    int keys = 0;
    QObject::connect(&keyboard, &KeyboardActivity::buttonPressed, &keyboard, [&] { ++clicks; });
    QObject::connect(&keyboard, &KeyboardActivity::keyPressed, &keyboard, [&] { ++keys; });
    KeyStamps first;
    QWidget second;
    first.setGeometry(20, 40, 200, 100);
    second.setGeometry(400, 40, 200, 100);
    // Each up and with the keyboard in turn, as recorded: a change the app handles late is read as
    // the window manager's word stands then.
    for (QWidget *window : {static_cast<QWidget *>(&second), static_cast<QWidget *>(&first)}) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] {
            const QList<WindowManager::FocusChange> changes = windowManager.focusChanges();
            return QApplication::activeWindow() == window && changes.constLast().window == window->winId();
        }));
    }

    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("a")}), 0);
    ASSERT_TRUE(waitUntil([&] { return first.presses.size() == 1; }));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                 QString::number(second.winId())}),
              0);
    ASSERT_TRUE(waitUntil([&] { return windowManager.focusChanges().constLast().window == second.winId(); }));
    const qint64 typed = keyboard.timeOf(first.presses.constFirst());
    std::optional<quintptr> atKey;
    bool takenAfter = false;
    for (const WindowManager::FocusChange &change : windowManager.focusChanges()) {
        if (!change.stamp || keyboard.timeOf(*change.stamp) <= typed)
            atKey = change.window;
        else if (change.window == second.winId())
            takenAfter = true;
    }
    EXPECT_EQ(atKey, std::optional<quintptr>(first.winId()));
    EXPECT_TRUE(takenAfter);

    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}),
              0);
    // Reported in order: the key would have come before the click.
    ASSERT_TRUE(waitUntil([&] { return clicks == 1; }));
    EXPECT_EQ(keys, 0);
}

} // namespace

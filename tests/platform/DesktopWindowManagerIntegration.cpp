// The window system on a real X server with a window manager (Xvfb and openbox), on Qt's own
// connection: each request names its atoms without asking the server for them again, so that
// opening the tray's popover costs no round trip of interning; the focus is an application
// window's, or nobody's while the window manager holds it on a window of its own.
#include "TestSupport.h"
#include "XcbTestSupport.h"
#include "platform/linux/DesktopWindowManager.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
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
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));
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

} // namespace

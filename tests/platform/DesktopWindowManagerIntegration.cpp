// The window system's requests on a real X server with a window manager (Xvfb and openbox), on
// Qt's own connection: each request names its atoms without asking the server for them again, so
// that opening the tray's popover costs no round trip of interning.
#include "XcbTestSupport.h"
#include "platform/linux/DesktopWindowManager.h"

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

} // namespace

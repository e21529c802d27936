// The main window on a real X server with a window manager (Xvfb and openbox) on a 1440 x 900
// screen under a top panel, at the scale the run gives (QT_SCALE_FACTOR): at twice the scale it
// opened 900 x 620 points on a screen of 720 x 450, up and left of it with its title bar out of
// reach, and at 1.5 it ran under the panel. It opens with its frame inside the screen's
// available area and asks for no more than that area.
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "X11TestSupport.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// A desktop panel along the top of the screen: a dock window that keeps `height` pixels.
xcb_window_t addTopPanel(uint32_t height)
{
    xcb_connection_t *c = connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t panel = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, panel, screen->root, 0, 0, screen->width_in_pixels,
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &dock);
    const uint32_t strut[] = {0, 0, height, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                        strut);
    const uint32_t partial[] = {0, 0, height, 0, 0, 0, 0, 0, 0, uint32_t(screen->width_in_pixels - 1), 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32,
                        12, partial);
    xcb_map_window(c, panel);
    xcb_flush(c);
    return panel;
}

QString text(const QRect &r)
{
    return QStringLiteral("(%1, %2) %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

TEST(MainWindowOnTheDesktop, OpensInsideTheAvailableArea)
{
    useFixedLook();
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->geometry().size() * screen->devicePixelRatio(), QSize(1440, 900))
        << "run with STILLWICK_X11_SCREEN=1440x900x24";
    const xcb_window_t panel = addTopPanel(36);
    ASSERT_TRUE(waitUntil([&] { return screen->availableGeometry().top() > 0; }))
        << "the window manager keeps the panel's strip";
    const QRect available = screen->availableGeometry();

    ViewsHub hub;
    MainWindowController controller(*hub);
    controller.show();
    MainWindow *window = controller.window();
    ASSERT_TRUE(waitUntil([&] {
        return window->windowHandle()->isExposed() && !window->windowHandle()->frameMargins().isNull();
    })) << "the window manager frames and shows the window";
    // Its frame settles where the window manager puts it: the same over ten turns of the loop.
    QRect frame;
    int same = 0;
    waitUntil([&] {
        const QRect now = window->frameGeometry();
        same = now == frame ? same + 1 : 0;
        frame = now;
        return same >= 10;
    });
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << "frame " << text(window->frameGeometry()).toStdString() << " on " << text(available).toStdString();
    EXPECT_LE(window->minimumWidth(), available.width());
    EXPECT_LE(window->minimumHeight(), available.height());
    xcb_destroy_window(connection(), panel);
    xcb_flush(connection());
}

#include "DesktopWindowManager.h"

#include "platform/linux/XcbReply.h"

#include <QByteArray>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace stillwick {
namespace {

// Every workspace, in EWMH's words.
constexpr uint32_t allDesktops = 0xFFFFFFFF;
// The request comes as if from a pager: the user's own choice, which window managers honour.
constexpr uint32_t sourcePager = 2;

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The screen number of $DISPLAY (":0.1" is screen 1), as Qt's own connection takes it.
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (colon < 0 || dot < 0)
        return 0;
    bool ok = false;
    const int number = display.mid(dot + 1).toInt(&ok);
    return ok && number >= 0 ? number : 0;
}

xcb_window_t rootWindow(xcb_connection_t *conn)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = screenNumber(); it.rem > 0 && i > 0; --i)
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data->root : XCB_NONE;
}

xcb_atom_t atom(xcb_connection_t *conn, const QByteArray &name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

} // namespace

DesktopWindowManager::DesktopWindowManager()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") && connection())
        m_kind = Kind::x11;
    else if (platform.startsWith(QLatin1String("wayland")))
        m_kind = Kind::wayland;
    else
        m_kind = Kind::other;
}

bool DesktopWindowManager::isCompositing() const
{
    switch (m_kind) {
    case Kind::wayland:
        return true;
    case Kind::other:
        return false;
    case Kind::x11:
        break;
    }
    xcb_connection_t *conn = connection();
    const xcb_atom_t selection = atom(conn, "_NET_WM_CM_S" + QByteArray::number(screenNumber()));
    if (selection == XCB_NONE)
        return false;
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

void DesktopWindowManager::showOnEveryWorkspace(quintptr window)
{
    if (m_kind != Kind::x11 || !window)
        return;
    xcb_connection_t *conn = connection();
    const xcb_atom_t desktop = atom(conn, "_NET_WM_DESKTOP");
    if (desktop == XCB_NONE)
        return;
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, xcb_window_t(window), desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    xcb_flush(conn);
}

void DesktopWindowManager::activate(quintptr window)
{
    if (m_kind != Kind::x11 || !window)
        return;
    xcb_connection_t *conn = connection();
    const xcb_window_t root = rootWindow(conn);
    const xcb_atom_t active = atom(conn, "_NET_ACTIVE_WINDOW");
    if (root == XCB_NONE || active == XCB_NONE)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = active;
    event.data.data32[0] = sourcePager;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(conn);
}

bool DesktopWindowManager::hasFocus(quintptr window) const
{
    if (m_kind != Kind::x11 || !window)
        return false;
    xcb_connection_t *conn = connection();
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    return focus && focus->focus == xcb_window_t(window);
}

} // namespace stillwick

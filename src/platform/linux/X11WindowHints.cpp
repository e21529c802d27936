/*
 * Marks a window, given by its id, as one to show on every desktop and above the others, by
 * writing two EWMH properties on Qt's own X connection. The atoms are looked up first and nothing
 * is written unless all of them came, so a window does not get half of the hints. The state
 * property is read, merged with the wanted atoms and written back.
 */
#include "X11WindowHints.h"

#include <QGuiApplication>
#include <QList>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace stillwick {
namespace {

// Waits for the server's answer. The atom is created if it does not exist yet (only-if-exists is
// 0), so XCB_NONE means that the request failed.
xcb_atom_t intern(xcb_connection_t *connection, const char *name)
{
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_NONE);
}

} // namespace

void X11WindowHints::showOnEveryWorkspaceAbove(quintptr windowId)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || windowId == 0)
        return;
    const auto window = xcb_window_t(windowId);
    const xcb_atom_t desktop = intern(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = intern(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = intern(connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t above = intern(connection, "_NET_WM_STATE_ABOVE");
    if (desktop == XCB_NONE || state == XCB_NONE || sticky == XCB_NONE || above == XCB_NONE)
        return;

    // Read by the window manager when the window is mapped. Some managers make a window
    // sticky from its desktop (openbox), others from its state.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    // Added to what is there: Qt merges its own states into the property when it maps the window.
    QList<xcb_atom_t> states;
    const auto cookie = xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 64);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // A property that is not set comes back with type None and format 0, and leaves the list
    // empty.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        // The length is in bytes and an atom takes 4: 12 bytes are 3 atoms.
        for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
            states.append(atoms[i]);
    }
    for (const xcb_atom_t wanted : {sticky, above}) {
        if (!states.contains(wanted))
            states.append(wanted);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.constData());
    // Qt's connection may hold the requests in its buffer; the flush sends them now.
    xcb_flush(connection);
}

} // namespace stillwick

// Plain requests to the X server the test's own application is connected to (Xvfb in the
// desktop tests), on Qt's own connection.
#pragma once

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace stillwick::test {

// Frees what xcb hands over.
struct Free {
    void operator()(void *p) const { std::free(p); }
};

inline xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

inline xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

inline xcb_atom_t atom(const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, Free> reply(xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// The window that has the X server's keyboard now, where a key typed goes.
inline xcb_window_t inputFocus()
{
    std::unique_ptr<xcb_get_input_focus_reply_t, Free> reply(
        xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
    return reply ? reply->focus : xcb_window_t(XCB_NONE);
}

} // namespace stillwick::test

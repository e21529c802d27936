// A stand-in for an X screen locker: a client of its own that holds the keyboard grab on the root
// window, as i3lock or slock do, so that every key typed goes to it and none to anyone else.
#pragma once

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace stillwick::test {

class ScreenLocker {
public:
    ScreenLocker() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~ScreenLocker() { xcb_disconnect(m_connection); }
    ScreenLocker(const ScreenLocker &) = delete;
    ScreenLocker &operator=(const ScreenLocker &) = delete;

    // Takes the keyboard; true once the server granted it.
    bool lock()
    {
        if (xcb_connection_has_error(m_connection))
            return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> reply(
            xcb_grab_keyboard_reply(m_connection,
                                    xcb_grab_keyboard(m_connection, 0, root, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr),
            &std::free);
        return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    }

    // Lets the keyboard go, and returns once the server has done so.
    void unlock()
    {
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // Whether it could lock now: takes the keyboard and lets it go at once. Fails while another
    // client holds it.
    bool grabsKeyboard()
    {
        const bool locked = lock();
        unlock();
        return locked;
    }

    // The same for the pointer, which a locker takes too.
    bool grabsPointer()
    {
        if (xcb_connection_has_error(m_connection))
            return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&std::free)> reply(
            xcb_grab_pointer_reply(m_connection,
                                   xcb_grab_pointer(m_connection, 0, root, XCB_EVENT_MASK_BUTTON_PRESS,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                                    XCB_NONE, XCB_CURRENT_TIME),
                                   nullptr),
            &std::free);
        xcb_ungrab_pointer(m_connection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    }

private:
    xcb_connection_t *m_connection;
};

} // namespace stillwick::test

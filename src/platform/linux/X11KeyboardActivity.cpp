#include "X11KeyboardActivity.h"

#include "platform/linux/Logging.h"
#include "platform/linux/XcbReply.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>
#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <utility>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace stillwick {
namespace {

// Raw events reach a client during another client's grab from this version on.
constexpr uint32_t xiMajor = 2;
constexpr uint32_t xiMinor = 2;

bool isAppWindow(xcb_window_t id)
{
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [id](const QWindow *window) {
        return window->handle() && xcb_window_t(window->winId()) == id;
    });
}

} // namespace

struct X11KeyboardActivity::Private {
    xcb_connection_t *conn = nullptr;
    xcb_window_t root = XCB_NONE;
    uint8_t xiOpcode = 0;
    bool rawKeys = false;
    bool idleTime = false;
    bool selected = false;
    bool lost = false;
    QSocketNotifier *notifier = nullptr;
    // The keycodes the server maps to a modifier (Shift, Lock, Control, Mod1 to Mod5).
    std::bitset<256> modifiers;
    // A grab made by one of the app's own windows (a menu, a popup) is under way, or has just
    // ended: its end gives back nothing the app did not have.
    bool ownGrab = false;
    bool ownUngrab = false;

    ~Private()
    {
        if (conn)
            xcb_disconnect(conn);
    }

    void readModifierMapping()
    {
        XcbReply<xcb_get_modifier_mapping_reply_t> reply(
            xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr));
        modifiers.reset();
        if (!reply)
            return;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply.get());
        const int count = xcb_get_modifier_mapping_keycodes_length(reply.get());
        for (int i = 0; i < count; ++i) {
            if (codes[i] != 0)
                modifiers.set(codes[i]);
        }
    }
};

X11KeyboardActivity::X11KeyboardActivity(QObject *parent, const QByteArray &display)
    : KeyboardActivity(parent), d(new Private)
{
    // Qt's own connection tells when the keyboard comes back to one of the app's windows.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QCoreApplication::instance()->installNativeEventFilter(this);

    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    QString missing;
    if (name.isEmpty()) {
        missing = QStringLiteral("there is no X display");
    } else {
        int screen = 0;
        d->conn = xcb_connect(name.constData(), &screen);
        if (xcb_connection_has_error(d->conn)) {
            xcb_disconnect(d->conn);
            d->conn = nullptr;
            missing = QStringLiteral("the X display cannot be opened");
        } else {
            xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d->conn));
            for (int i = 0; i < screen && it.rem; ++i)
                xcb_screen_next(&it);
            d->root = it.data ? it.data->root : XCB_NONE;
        }
    }
    if (d->conn) {
        const xcb_query_extension_reply_t *screenSaver = xcb_get_extension_data(d->conn, &xcb_screensaver_id);
        d->idleTime = screenSaver && screenSaver->present;
        if (!d->idleTime)
            qCWarning(lcPlatform,
                      "the X server does not say how long its input has been still (no MIT-SCREEN-SAVER): "
                      "a window that comes up takes the keyboard as still until it sees a key");
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(d->conn, &xcb_input_id);
        // XInput 2's events travel as generic events: a server without them answers the version
        // query all the same, and sends nothing.
        static constexpr char genericEvents[] = "Generic Event Extension";
        XcbReply<xcb_query_extension_reply_t> generic(xcb_query_extension_reply(
            d->conn, xcb_query_extension(d->conn, uint16_t(sizeof(genericEvents) - 1), genericEvents),
            nullptr));
        if (!generic || !generic->present) {
            missing = QStringLiteral("the X server has no generic events");
        } else if (!extension || !extension->present) {
            missing = QStringLiteral("the X server has no XInput extension");
        } else {
            d->xiOpcode = extension->major_opcode;
            XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
                d->conn, xcb_input_xi_query_version(d->conn, xiMajor, xiMinor), nullptr));
            d->rawKeys = version && (version->major_version > xiMajor || (version->major_version == xiMajor &&
                                                                          version->minor_version >= xiMinor));
            if (!d->rawKeys)
                missing = QStringLiteral("the X server's XInput is older than 2.2");
        }
    }
    if (!d->rawKeys) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("keys typed in other applications are not seen (%1): a prompt judges the "
                              "typing by the keys that reach it")
                   .arg(missing);
        return;
    }
    d->notifier = new QSocketNotifier(xcb_get_file_descriptor(d->conn), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &X11KeyboardActivity::readEvents);
}

X11KeyboardActivity::~X11KeyboardActivity()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11KeyboardActivity::seesWholeDesktop() const
{
    return d->rawKeys && !d->lost;
}

std::optional<double> X11KeyboardActivity::secondsSinceInput() const
{
    if (!d->idleTime || d->lost)
        return std::nullopt;
    XcbReply<xcb_screensaver_query_info_reply_t> info(
        xcb_screensaver_query_info_reply(d->conn, xcb_screensaver_query_info(d->conn, d->root), nullptr));
    if (!info)
        return std::nullopt;
    return info->ms_since_user_input / 1000.0;
}

void X11KeyboardActivity::startWatching()
{
    if (!seesWholeDesktop())
        return;
    // Read now and again on each change, never per key.
    d->readModifierMapping();
    select(true);
}

void X11KeyboardActivity::stopWatching()
{
    if (seesWholeDesktop())
        select(false);
}

void X11KeyboardActivity::select(bool keys)
{
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, keys ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS) : 0u};
    // Checked: once it returns, the server sends every key it sees from then on.
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(d->conn, xcb_input_xi_select_events_checked(d->conn, d->root, 1, &mask.head)));
    d->selected = keys && !error;
    if (error)
        qCWarning(lcPlatform, "the X server refused the raw key events (error %d)", int(error->error_code));
    // The round trip may have brought events that the socket will not announce again.
    QMetaObject::invokeMethod(this, &X11KeyboardActivity::readEvents, Qt::QueuedConnection);
}

void X11KeyboardActivity::readEvents()
{
    if (!d->conn || d->lost)
        return;
    while (xcb_generic_event_t *event = xcb_poll_for_event(d->conn)) {
        XcbReply<xcb_generic_event_t> owned(event);
        const uint8_t type = event->response_type & ~0x80;
        if (type == XCB_MAPPING_NOTIFY) {
            if (d->selected)
                d->readModifierMapping();
            continue;
        }
        if (type != XCB_GE_GENERIC)
            continue;
        const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
        if (generic->extension != d->xiOpcode || generic->event_type != XCB_INPUT_RAW_KEY_PRESS)
            continue;
        const auto *raw = reinterpret_cast<const xcb_input_raw_key_press_event_t *>(event);
        // Events sent before the selection ended may still come.
        if (d->selected && isWatched())
            Q_EMIT keyPressed(raw->time, raw->detail < d->modifiers.size() && d->modifiers.test(raw->detail));
    }
    if (xcb_connection_has_error(d->conn)) {
        d->lost = true;
        d->notifier->setEnabled(false);
        qCWarning(lcPlatform, "keys typed in other applications are no longer seen: the X connection broke");
    }
}

bool X11KeyboardActivity::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & ~0x80;
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT)
        return false;
    // Focus in and focus out have the same layout.
    const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
    if (focus->detail == XCB_NOTIFY_DETAIL_POINTER || !isAppWindow(focus->event))
        return false;
    // A grab's window gets the focus as the grab begins and loses it as it ends: a grab made by
    // another client does that with its own windows, so one seen on the app's windows is the
    // app's own (a menu, a popup).
    if (type == XCB_FOCUS_OUT) {
        if (focus->mode == XCB_NOTIFY_MODE_UNGRAB)
            d->ownUngrab = true;
        return false;
    }
    if (focus->mode == XCB_NOTIFY_MODE_GRAB) {
        d->ownGrab = true;
        return false;
    }
    const bool own = std::exchange(d->ownUngrab, false) || std::exchange(d->ownGrab, false);
    if (focus->mode == XCB_NOTIFY_MODE_UNGRAB && !own && isWatched())
        Q_EMIT keyboardReturned();
    return false;
}

} // namespace stillwick

#include "X11KeyboardActivity.h"

#include "platform/DisplayState.h"
#include "platform/linux/Logging.h"
#include "platform/linux/XcbReply.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <limits>
#include <qguiapplication_platform.h>
#include <utility>
#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace stillwick {
namespace {

// Raw events reach a client during another client's grab from this version on.
constexpr uint32_t xiMajor = 2;
constexpr uint32_t xiMinor = 2;
// The wheel's steps come as presses of these buttons: a scroll is no click.
constexpr uint32_t firstWheelButton = 4;
constexpr uint32_t lastWheelButton = 7;

bool isAppWindow(xcb_window_t id)
{
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [id](const QWindow *window) {
        return window->handle() && xcb_window_t(window->winId()) == id;
    });
}

// The X server stamps its events on the monotonic clock, which, unlike the boot time clock, stops
// while the machine sleeps.
qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The 64-bit time nearest to `near` that the display's 32-bit stamp names: its clock wraps every
// 49 days.
qint64 widen(quint64 stamp, qint64 near)
{
    return near + qint32(quint32(stamp) - quint32(quint64(near)));
}

class TimerHandle final : public ClockTimer {
public:
    TimerHandle(qint64 delayMs, std::function<void()> fire) : m_fire(std::move(fire))
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The call may destroy this handle.
            const std::function<void()> call = m_fire;
            call();
        });
        m_timer.start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

} // namespace

struct X11KeyboardActivity::Private {
    xcb_connection_t *conn = nullptr;
    xcb_window_t root = XCB_NONE;
    // A window of its own whose property changes come back stamped with the server's clock.
    xcb_window_t clockWindow = XCB_NONE;
    uint8_t xiOpcode = 0;
    // XInput's opcode on Qt's own connection, whose events tell what the display delivered.
    std::optional<uint8_t> qtXiOpcode;
    uint8_t screenSaverEvent = 0;
    bool rawInput = false;
    bool idleTime = false;
    bool dpms = false;
    bool selected = false;
    bool lost = false;
    QSocketNotifier *notifier = nullptr;
    // The display's clock is the monotonic clock moved by this much, once read.
    qint64 offset = 0;
    bool clockRead = false;
    // The keycodes the server maps to a modifier (Shift, Lock, Control, Mod1 to Mod5).
    std::bitset<256> modifiers;
    // Events that came while a reply was awaited, read before any newer.
    std::deque<XcbReply<xcb_generic_event_t>> kept;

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

    // Reads the server's clock off the server: a property changed on the window of our own comes
    // back stamped with it. Taken as of the moment the answer came, the reckoning lags by the time
    // the answer took, never leads, however busy the server was. The events that come before it
    // are kept for readEvents().
    std::optional<qint64> readClock()
    {
        if (clockWindow == XCB_NONE) {
            clockWindow = xcb_generate_id(conn);
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(conn, XCB_COPY_FROM_PARENT, clockWindow, root, -1, -1, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        }
        xcb_change_property(conn, XCB_PROP_MODE_APPEND, clockWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(conn);
        while (XcbReply<xcb_generic_event_t> event{xcb_wait_for_event(conn)}) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
            if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY || notify->window != clockWindow) {
                kept.push_back(std::move(event));
                continue;
            }
            const qint64 received = monotonicMs();
            const qint64 time = widen(notify->time, received + offset);
            offset = clockRead ? std::max(offset, time - received) : time - received;
            clockRead = true;
            return time;
        }
        return std::nullopt;
    }

    qint64 now() const { return monotonicMs() + offset; }

    // An event stamped later than the clock reckoned sets it forward: the reckoning lags by what
    // delayed the events it was set by, never leads.
    void follow(quint64 stamp)
    {
        const qint64 at = monotonicMs();
        offset = std::max(offset, widen(stamp, at + offset) - at);
    }

    bool readPoweredDown()
    {
        if (!dpms)
            return false;
        XcbReply<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(conn, xcb_dpms_info(conn), nullptr));
        return info && isPoweredDown(info->state, info->power_level);
    }
};

X11KeyboardActivity::X11KeyboardActivity(QObject *parent, const QByteArray &displayName)
    : KeyboardActivity(parent), d(new Private)
{
    // Qt's own connection tells when another client takes the keyboard from the app's windows,
    // and what the display delivers to them.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QCoreApplication::instance()->installNativeEventFilter(this);

    const QByteArray name = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName;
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
    const auto unseen = [&missing] {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("keys typed in other applications are not seen (%1): a prompt judges the "
                              "typing by the keys that reach it")
                   .arg(missing);
    };
    if (!d->conn) {
        unseen();
        return;
    }
    d->readClock();
    const xcb_query_extension_reply_t *screenSaver = xcb_get_extension_data(d->conn, &xcb_screensaver_id);
    d->idleTime = screenSaver && screenSaver->present;
    if (d->idleTime) {
        d->screenSaverEvent = screenSaver->first_event;
        // Heard at all times: a window that comes up asks whether the screen shows it.
        xcb_screensaver_select_input(d->conn, d->root, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
        XcbReply<xcb_screensaver_query_info_reply_t> info(
            xcb_screensaver_query_info_reply(d->conn, xcb_screensaver_query_info(d->conn, d->root), nullptr));
        display().screenSaver(
            info && (info->state == XCB_SCREENSAVER_STATE_ON || info->state == XCB_SCREENSAVER_STATE_CYCLE));
    } else {
        qCWarning(lcPlatform,
                  "the X server does not say how long its input has been still (no MIT-SCREEN-SAVER): "
                  "a window that comes up takes the keyboard as still until it sees a key");
    }
    const xcb_query_extension_reply_t *dpms = xcb_get_extension_data(d->conn, &xcb_dpms_id);
    d->dpms = dpms && dpms->present;
    display().poweredDown(d->readPoweredDown());
    tellDisplay();

    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(d->conn, &xcb_input_id);
    // XInput 2's events travel as generic events: a server without them answers the version
    // query all the same, and sends nothing.
    static constexpr char genericEvents[] = "Generic Event Extension";
    XcbReply<xcb_query_extension_reply_t> generic(xcb_query_extension_reply(
        d->conn, xcb_query_extension(d->conn, uint16_t(sizeof(genericEvents) - 1), genericEvents), nullptr));
    if (!generic || !generic->present) {
        missing = QStringLiteral("the X server has no generic events");
    } else if (!extension || !extension->present) {
        missing = QStringLiteral("the X server has no XInput extension");
    } else {
        d->xiOpcode = extension->major_opcode;
        XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
            d->conn, xcb_input_xi_query_version(d->conn, xiMajor, xiMinor), nullptr));
        d->rawInput = version && (version->major_version > xiMajor ||
                                  (version->major_version == xiMajor && version->minor_version >= xiMinor));
        if (!d->rawInput)
            missing = QStringLiteral("the X server's XInput is older than 2.2");
    }
    if (!d->rawInput)
        unseen();
    d->notifier = new QSocketNotifier(xcb_get_file_descriptor(d->conn), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &X11KeyboardActivity::readEvents);
    // The round trips above may have brought events that the socket will not announce again.
    QMetaObject::invokeMethod(this, &X11KeyboardActivity::readEvents, Qt::QueuedConnection);
}

X11KeyboardActivity::~X11KeyboardActivity()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11KeyboardActivity::seesWholeDesktop() const
{
    return d->rawInput && !d->lost;
}

std::optional<double> X11KeyboardActivity::secondsSinceInput() const
{
    if (!d->idleTime || d->lost)
        return std::nullopt;
    XcbReply<xcb_screensaver_query_info_reply_t> info(
        xcb_screensaver_query_info_reply(d->conn, xcb_screensaver_query_info(d->conn, d->root), nullptr));
    // Reports read while it waited for the reply wait in xcb's queue, unannounced by the socket.
    QMetaObject::invokeMethod(const_cast<X11KeyboardActivity *>(this), &X11KeyboardActivity::readEvents,
                              Qt::QueuedConnection);
    if (!info)
        return std::nullopt;
    return info->ms_since_user_input / 1000.0;
}

qint64 X11KeyboardActivity::displayTime() const
{
    return d->now();
}

qint64 X11KeyboardActivity::timeOf(quint64 stamp) const
{
    return widen(stamp, d->now());
}

std::unique_ptr<ClockTimer> X11KeyboardActivity::callAt(qint64 time, std::function<void()> fire)
{
    return std::make_unique<TimerHandle>(time - d->now(), std::move(fire));
}

qint64 X11KeyboardActivity::readDisplayTime()
{
    if (!d->conn || d->lost)
        return displayTime();
    const std::optional<qint64> time = d->readClock();
    if (!d->kept.empty())
        QMetaObject::invokeMethod(this, &X11KeyboardActivity::readEvents, Qt::QueuedConnection);
    return time.value_or(displayTime());
}

void X11KeyboardActivity::startWatching()
{
    if (!seesWholeDesktop())
        return;
    // Read now and again on each change, never per key.
    d->readModifierMapping();
    select();
}

void X11KeyboardActivity::stopWatching()
{
    if (seesWholeDesktop())
        select();
}

void X11KeyboardActivity::pressWatchChanged()
{
    if (seesWholeDesktop() && !isWatched())
        select();
}

void X11KeyboardActivity::readPending()
{
    if (!d->conn || d->lost || !d->selected)
        return;
    // Its reply comes after every event the server sent before it.
    XcbReply<xcb_get_input_focus_reply_t> marker(
        xcb_get_input_focus_reply(d->conn, xcb_get_input_focus(d->conn), nullptr));
    readEvents();
}

void X11KeyboardActivity::select()
{
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           (isWatched() ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS) : 0u) |
               (arePressesWatched() ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) : 0u)};
    // Checked: once it returns, the server sends every key and click it sees from then on.
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(d->conn, xcb_input_xi_select_events_checked(d->conn, d->root, 1, &mask.head)));
    d->selected = mask.mask != 0 && !error;
    if (error)
        qCWarning(lcPlatform, "the X server refused the raw key events (error %d)", int(error->error_code));
    // The round trip may have brought events that the socket will not announce again.
    QMetaObject::invokeMethod(this, &X11KeyboardActivity::readEvents, Qt::QueuedConnection);
}

void X11KeyboardActivity::heard(quint32 stamp)
{
    d->follow(stamp);
    // Input wakes a display DPMS powered down, which says so only when asked.
    if (isScreenBlank())
        display().poweredDown(d->readPoweredDown());
}

void X11KeyboardActivity::readEvents()
{
    if (!d->conn || d->lost)
        return;
    const bool wasBlank = isScreenBlank();
    drain();
    // The screen saver says the screen woke before the server reports the key that woke it: that
    // key is read first, so that it counts as input before the window came back on view. The reply
    // comes after every event sent before it.
    if (wasBlank && !isScreenBlank() && !xcb_connection_has_error(d->conn)) {
        XcbReply<xcb_get_input_focus_reply_t> marker(
            xcb_get_input_focus_reply(d->conn, xcb_get_input_focus(d->conn), nullptr));
        drain();
    }
    tellDisplay();
    if (xcb_connection_has_error(d->conn)) {
        d->lost = true;
        d->notifier->setEnabled(false);
        qCWarning(lcPlatform, "keys typed in other applications are no longer seen: the X connection broke");
    }
}

void X11KeyboardActivity::drain()
{
    for (;;) {
        XcbReply<xcb_generic_event_t> event;
        if (!d->kept.empty()) {
            event = std::move(d->kept.front());
            d->kept.pop_front();
        } else if (xcb_generic_event_t *polled = xcb_poll_for_event(d->conn)) {
            event.reset(polled);
        } else {
            return;
        }
        handle(event.get());
    }
}

void X11KeyboardActivity::handle(const void *message)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY) {
        if (d->selected)
            d->readModifierMapping();
        return;
    }
    if (d->idleTime && type == d->screenSaverEvent + XCB_SCREENSAVER_NOTIFY) {
        const auto *notify = reinterpret_cast<const xcb_screensaver_notify_event_t *>(event);
        d->follow(notify->time);
        display().screenSaver(notify->state == XCB_SCREENSAVER_STATE_ON ||
                              notify->state == XCB_SCREENSAVER_STATE_CYCLE);
        // A display powered down by DPMS may stay down after the saver ends, on a server that keeps
        // the two apart.
        display().poweredDown(d->readPoweredDown());
        return;
    }
    if (type != XCB_GE_GENERIC)
        return;
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    if (generic->extension != d->xiOpcode)
        return;
    // Events sent before the selection ended may still come: only what is watched is reported.
    const bool reporting = d->selected;
    if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
        const auto *raw = reinterpret_cast<const xcb_input_raw_key_press_event_t *>(event);
        heard(raw->time);
        if (reporting)
            reportKey(raw->time, raw->detail < d->modifiers.size() && d->modifiers.test(raw->detail));
    } else if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
        const auto *raw = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
        heard(raw->time);
        if (reporting && (raw->detail < firstWheelButton || raw->detail > lastWheelButton))
            reportButton(raw->time);
    }
}

void X11KeyboardActivity::settle()
{
    display().settle();
    tellDisplay();
}

void X11KeyboardActivity::delivered(quint32 stamp)
{
    d->follow(stamp);
    reportDelivered(stamp);
}

bool X11KeyboardActivity::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // One another client sent (SendEvent) proves nothing of the display.
    const bool synthetic = event->response_type & 0x80;
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_KEY_PRESS || type == XCB_BUTTON_PRESS) {
        // Key and button events have the same layout.
        const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
        const bool wheel =
            type == XCB_BUTTON_PRESS && press->detail >= firstWheelButton && press->detail <= lastWheelButton;
        if (!synthetic && !wheel && isAppWindow(press->event))
            delivered(press->time);
        return false;
    }
    if (type == XCB_GE_GENERIC) {
        deliveredThroughXInput(event);
        return false;
    }
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT)
        return false;
    // Focus in and focus out have the same layout.
    const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
    if (focus->detail == XCB_NOTIFY_DETAIL_POINTER || !isAppWindow(focus->event))
        return false;
    DisplayState::FocusMode mode = DisplayState::FocusMode::normal;
    switch (focus->mode) {
    case XCB_NOTIFY_MODE_GRAB:
        mode = DisplayState::FocusMode::grab;
        break;
    case XCB_NOTIFY_MODE_UNGRAB:
        mode = DisplayState::FocusMode::ungrab;
        break;
    case XCB_NOTIFY_MODE_WHILE_GRABBED:
        mode = DisplayState::FocusMode::whileGrabbed;
        break;
    default:
        break;
    }
    if (type == XCB_FOCUS_OUT) {
        display().focusOut(mode, synthetic);
        // Who took the focus is told once the events at hand are read: the app's own popup takes it
        // at once.
        if (display().isSettling())
            QMetaObject::invokeMethod(this, &X11KeyboardActivity::settle, Qt::QueuedConnection);
    } else {
        display().focusIn(mode, synthetic);
    }
    tellDisplay();
    return false;
}

void X11KeyboardActivity::deliveredThroughXInput(const void *message)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if (!d->qtXiOpcode) {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        const xcb_query_extension_reply_t *extension =
            x11 ? xcb_get_extension_data(x11->connection(), &xcb_input_id) : nullptr;
        d->qtXiOpcode = extension && extension->present ? extension->major_opcode : 0;
    }
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    if (*d->qtXiOpcode == 0 || generic->extension != *d->qtXiOpcode)
        return;
    // Key, button and touch events share the device event's layout.
    const auto *device = reinterpret_cast<const xcb_input_button_press_event_t *>(event);
    switch (generic->event_type) {
    case XCB_INPUT_BUTTON_PRESS:
        if (device->detail >= firstWheelButton && device->detail <= lastWheelButton)
            return;
        break;
    case XCB_INPUT_KEY_PRESS:
    case XCB_INPUT_TOUCH_BEGIN:
        break;
    default:
        return;
    }
    if (isAppWindow(device->event))
        delivered(device->time);
}

} // namespace stillwick

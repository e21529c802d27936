#include "X11KeyboardActivity.h"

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
#include <limits>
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
    uint8_t xiOpcode = 0;
    uint8_t screenSaverEvent = 0;
    bool rawInput = false;
    bool idleTime = false;
    bool dpms = false;
    bool selected = false;
    bool lost = false;
    QSocketNotifier *notifier = nullptr;
    // The display's clock is the monotonic clock moved by this much.
    qint64 offset = 0;
    // The keycodes the server maps to a modifier (Shift, Lock, Control, Mod1 to Mod5).
    std::bitset<256> modifiers;
    bool saverOn = false;
    bool poweredDown = false;
    // Another client holds the keyboard from the app's focused window.
    bool heldElsewhere = false;
    // The app's own grab (a menu, a popup) holds the keyboard, or has just ended.
    bool ownGrab = false;
    bool ownUngrab = false;
    // The app's window lost the focus to a grab, whose owner is told by what follows.
    bool grabPending = false;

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

    // Reads the server's clock: a property changed on a window of our own comes back stamped
    // with it.
    void readServerTime()
    {
        const xcb_window_t window = xcb_generate_id(conn);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(conn, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(conn);
        const qint64 asked = monotonicMs();
        while (XcbReply<xcb_generic_event_t> event{xcb_wait_for_event(conn)}) {
            if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
            if (notify->window != window)
                continue;
            offset = widen(notify->time, asked) - asked;
            break;
        }
        xcb_destroy_window(conn, window);
        xcb_flush(conn);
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
        return info && info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    }
};

X11KeyboardActivity::X11KeyboardActivity(QObject *parent, const QByteArray &display)
    : KeyboardActivity(parent), d(new Private)
{
    // Qt's own connection tells when another client takes the keyboard from the app's windows.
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
    d->readServerTime();
    const xcb_query_extension_reply_t *screenSaver = xcb_get_extension_data(d->conn, &xcb_screensaver_id);
    d->idleTime = screenSaver && screenSaver->present;
    if (d->idleTime) {
        d->screenSaverEvent = screenSaver->first_event;
        // Heard at all times: a window that comes up asks whether the screen shows it.
        xcb_screensaver_select_input(d->conn, d->root, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
        XcbReply<xcb_screensaver_query_info_reply_t> info(
            xcb_screensaver_query_info_reply(d->conn, xcb_screensaver_query_info(d->conn, d->root), nullptr));
        d->saverOn =
            info && (info->state == XCB_SCREENSAVER_STATE_ON || info->state == XCB_SCREENSAVER_STATE_CYCLE);
    } else {
        qCWarning(lcPlatform,
                  "the X server does not say how long its input has been still (no MIT-SCREEN-SAVER): "
                  "a window that comes up takes the keyboard as still until it sees a key");
    }
    const xcb_query_extension_reply_t *dpms = xcb_get_extension_data(d->conn, &xcb_dpms_id);
    d->dpms = dpms && dpms->present;
    d->poweredDown = d->readPoweredDown();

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

bool X11KeyboardActivity::isKeyboardHeldElsewhere() const
{
    return d->heldElsewhere;
}

bool X11KeyboardActivity::isScreenBlank() const
{
    return d->saverOn || d->poweredDown;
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

void X11KeyboardActivity::setBlank(bool saverOn)
{
    const bool was = isScreenBlank();
    d->saverOn = saverOn;
    // A display powered down by DPMS may stay down after the saver ends, on a server that keeps
    // the two apart.
    d->poweredDown = d->readPoweredDown();
    if (isScreenBlank() != was)
        Q_EMIT screenBlankChanged(isScreenBlank());
}

void X11KeyboardActivity::heard(quint32 stamp)
{
    d->follow(stamp);
    // Input wakes a display DPMS powered down, which says so only when asked.
    if (d->poweredDown)
        setBlank(d->saverOn);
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
        if (d->idleTime && type == d->screenSaverEvent + XCB_SCREENSAVER_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_screensaver_notify_event_t *>(event);
            d->follow(notify->time);
            setBlank(notify->state == XCB_SCREENSAVER_STATE_ON ||
                     notify->state == XCB_SCREENSAVER_STATE_CYCLE);
            continue;
        }
        if (type != XCB_GE_GENERIC)
            continue;
        const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
        if (generic->extension != d->xiOpcode)
            continue;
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
    if (xcb_connection_has_error(d->conn)) {
        d->lost = true;
        d->notifier->setEnabled(false);
        qCWarning(lcPlatform, "keys typed in other applications are no longer seen: the X connection broke");
    }
}

void X11KeyboardActivity::decideTaken()
{
    if (!std::exchange(d->grabPending, false) || d->ownGrab || d->heldElsewhere)
        return;
    d->heldElsewhere = true;
    if (isWatched())
        Q_EMIT keyboardTaken();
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
    // app's own (a menu, a popup). The app's window losing the focus to a grab is told apart once
    // the events at hand are read: the app's own popup takes it at once.
    if (type == XCB_FOCUS_OUT) {
        if (focus->mode == XCB_NOTIFY_MODE_UNGRAB) {
            // The app's own grab ends; the focus it gives back follows at once, if to the app.
            d->ownGrab = false;
            d->ownUngrab = true;
            QMetaObject::invokeMethod(
                this, [this] { d->ownUngrab = false; }, Qt::QueuedConnection);
        } else if (focus->mode == XCB_NOTIFY_MODE_GRAB && !d->ownGrab) {
            d->grabPending = true;
            QMetaObject::invokeMethod(this, &X11KeyboardActivity::decideTaken, Qt::QueuedConnection);
        }
        return false;
    }
    switch (focus->mode) {
    case XCB_NOTIFY_MODE_GRAB:
        d->ownGrab = true;
        d->grabPending = false;
        break;
    case XCB_NOTIFY_MODE_WHILE_GRABBED:
        // The window manager gave it the focus under a grab: another client's, unless the app's.
        if (!d->ownGrab && !d->heldElsewhere) {
            d->heldElsewhere = true;
            if (isWatched())
                Q_EMIT keyboardTaken();
        }
        break;
    case XCB_NOTIFY_MODE_UNGRAB: {
        const bool own = std::exchange(d->ownUngrab, false) || std::exchange(d->ownGrab, false);
        if (own && !d->heldElsewhere)
            break;
        d->heldElsewhere = false;
        if (isWatched())
            Q_EMIT keyboardReturned();
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace stillwick

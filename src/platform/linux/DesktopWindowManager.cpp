#include "DesktopWindowManager.h"

#include "platform/linux/XcbReply.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QObject>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

namespace stillwick {
namespace {

// Every workspace, in EWMH's words.
constexpr uint32_t allDesktops = 0xFFFFFFFF;
// The request comes as if from a pager: the user's own choice, which window managers honour.
constexpr uint32_t sourcePager = 2;
// The input focus that follows the pointer (X's PointerRoot, which xcb does not name).
constexpr xcb_window_t pointerRoot = 1;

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

// Whether a window's WM_STATE says the window manager manages it: Normal or Iconic, not Withdrawn.
bool isClientState(const xcb_get_property_reply_t *state)
{
    if (!state || state->format != 32 || xcb_get_property_value_length(state) < 4)
        return false;
    return *static_cast<const uint32_t *>(xcb_get_property_value(state)) != XCB_ICCCM_WM_STATE_WITHDRAWN;
}

// Reads the FocusOut events Qt's connection receives for the window, which Qt already asks for on
// its windows. Qt itself passes over those of a grab's coming and going, and those sent while a
// grab holds the keyboard.
class X11FocusWatch final : public WindowManager::FocusWatch, private QAbstractNativeEventFilter {
public:
    X11FocusWatch(xcb_window_t window, std::function<void()> lost) : m_window(window), m_lost(std::move(lost))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11FocusWatch() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & ~0x80) != XCB_FOCUS_OUT)
            return false;
        const auto *out = reinterpret_cast<const xcb_focus_out_event_t *>(event);
        // Into one of its own children is no loss.
        if (out->event != m_window || out->detail == XCB_NOTIFY_DETAIL_INFERIOR)
            return false;
        // From the event loop, after Qt has handled the event, and not once the watch is gone.
        QTimer::singleShot(0, &m_context, [this] { m_lost(); });
        return false;
    }

    xcb_window_t m_window;
    std::function<void()> m_lost;
    QObject m_context;
};

} // namespace

struct DesktopWindowManager::Atoms {
    xcb_connection_t *conn = nullptr;
    xcb_atom_t compositor = XCB_NONE;
    xcb_atom_t desktop = XCB_NONE;
    xcb_atom_t state = XCB_NONE;
    xcb_atom_t skipTaskbar = XCB_NONE;
    xcb_atom_t skipPager = XCB_NONE;
    xcb_atom_t active = XCB_NONE;
    xcb_atom_t clientList = XCB_NONE;
    xcb_atom_t wmState = XCB_NONE;
};

// Where the window manager handed the keyboard, as it says on the root's _NET_ACTIVE_WINDOW: each
// change comes to Qt's connection, which hears the root's property changes, stamped with the
// server's time. The window is read as each change is handled, so a change the app handles late
// may name the window of a later one; the times are each change's own.
class DesktopWindowManager::FocusRecord final : private QAbstractNativeEventFilter {
public:
    FocusRecord(xcb_connection_t *conn, xcb_window_t root, xcb_atom_t active)
        : m_conn(conn), m_root(root), m_active(active)
    {
        m_changes.append({std::nullopt, read()});
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~FocusRecord() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    FocusRecord(const FocusRecord &) = delete;
    FocusRecord &operator=(const FocusRecord &) = delete;

    const QList<WindowManager::FocusChange> &changes() const { return m_changes; }

private:
    // Enough to reach back over the few seconds a busy app may be late to a click.
    static constexpr qsizetype kept = 32;

    quintptr read() const
    {
        XcbReply<xcb_get_property_reply_t> value(xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, m_root, m_active, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!value || value->format != 32 || xcb_get_property_value_length(value.get()) != 4)
            return 0;
        return *static_cast<const xcb_window_t *>(xcb_get_property_value(value.get()));
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->window != m_root || notify->atom != m_active)
            return false;
        m_changes.append({quint64(notify->time), read()});
        if (m_changes.size() > kept)
            m_changes.remove(0, m_changes.size() - kept);
        return false;
    }

    xcb_connection_t *m_conn;
    xcb_window_t m_root;
    xcb_atom_t m_active;
    QList<WindowManager::FocusChange> m_changes;
};

DesktopWindowManager::~DesktopWindowManager() = default;

const DesktopWindowManager::Atoms &DesktopWindowManager::atoms() const
{
    xcb_connection_t *conn = connection();
    if (m_atoms && m_atoms->conn == conn)
        return *m_atoms;
    auto atoms = std::make_unique<Atoms>();
    atoms->conn = conn;
    const QByteArray compositor = "_NET_WM_CM_S" + QByteArray::number(screenNumber());
    const std::pair<QByteArray, xcb_atom_t *> wanted[] = {
        {compositor, &atoms->compositor},
        {"_NET_WM_DESKTOP", &atoms->desktop},
        {"_NET_WM_STATE", &atoms->state},
        {"_NET_WM_STATE_SKIP_TASKBAR", &atoms->skipTaskbar},
        {"_NET_WM_STATE_SKIP_PAGER", &atoms->skipPager},
        {"_NET_ACTIVE_WINDOW", &atoms->active},
        {"_NET_CLIENT_LIST", &atoms->clientList},
        {"WM_STATE", &atoms->wmState},
    };
    QList<xcb_intern_atom_cookie_t> cookies;
    for (const auto &named : wanted)
        cookies.append(xcb_intern_atom(conn, 0, uint16_t(named.first.size()), named.first.constData()));
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn, cookies.at(i), nullptr));
        *wanted[i].second = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    }
    m_atoms = std::move(atoms);
    return *m_atoms;
}

DesktopWindowManager::DesktopWindowManager()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") && connection())
        m_kind = Kind::x11;
    else if (platform.startsWith(QLatin1String("wayland")))
        m_kind = Kind::wayland;
    else
        m_kind = Kind::other;
    // From the start: a click is judged against the changes before it.
    if (m_kind == Kind::x11 && QCoreApplication::instance()) {
        xcb_connection_t *conn = connection();
        const xcb_window_t root = rootWindow(conn);
        if (root != XCB_NONE && atoms().active != XCB_NONE)
            m_focusRecord = std::make_unique<FocusRecord>(conn, root, atoms().active);
    }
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
    const xcb_atom_t selection = atoms().compositor;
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
    const xcb_atom_t desktop = atoms().desktop;
    if (desktop == XCB_NONE)
        return;
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, xcb_window_t(window), desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    xcb_flush(conn);
}

void DesktopWindowManager::keepOutOfTaskBar(quintptr window)
{
    if (m_kind != Kind::x11 || !window)
        return;
    xcb_connection_t *conn = connection();
    const auto id = xcb_window_t(window);
    const xcb_atom_t state = atoms().state;
    const xcb_atom_t skip[] = {atoms().skipTaskbar, atoms().skipPager};
    if (state == XCB_NONE || skip[0] == XCB_NONE || skip[1] == XCB_NONE)
        return;
    // Read by the window manager as it maps the window. Qt adds its own states to those it finds
    // there as it shows the window, so both are kept.
    XcbReply<xcb_get_property_reply_t> held(
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr));
    QList<xcb_atom_t> states;
    if (held && held->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(held.get()));
        states = QList<xcb_atom_t>(atoms, atoms + xcb_get_property_value_length(held.get()) / 4);
    }
    for (const xcb_atom_t wanted : skip) {
        if (!states.contains(wanted))
            states.append(wanted);
    }
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()),
                        states.constData());
    xcb_flush(conn);
}

void DesktopWindowManager::activate(quintptr window)
{
    if (m_kind != Kind::x11 || !window)
        return;
    xcb_connection_t *conn = connection();
    const xcb_window_t root = rootWindow(conn);
    const xcb_atom_t active = atoms().active;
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

std::optional<quintptr> DesktopWindowManager::focusedWindow() const
{
    if (m_kind != Kind::x11)
        return std::nullopt;
    xcb_connection_t *conn = connection();
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    if (!focus)
        return std::nullopt;
    const xcb_window_t root = rootWindow(conn);
    // PointerRoot: the keys go wherever the pointer is, to no window in particular.
    if (focus->focus == XCB_NONE || focus->focus == pointerRoot || focus->focus == root)
        return 0;
    // The application windows, as the window manager lists them: between two of them it may hold the
    // focus on a window of its own, which is nobody's.
    const xcb_atom_t list = atoms().clientList;
    XcbReply<xcb_get_property_reply_t> clients(
        list == XCB_NONE
            ? nullptr
            : xcb_get_property_reply(conn, xcb_get_property(conn, 0, root, list, XCB_ATOM_WINDOW, 0, 16384),
                                     nullptr));
    if (!clients || clients->format != 32 || clients->type != XCB_ATOM_WINDOW)
        return quintptr(focus->focus);
    const auto *listed = static_cast<const xcb_window_t *>(xcb_get_property_value(clients.get()));
    const QList<xcb_window_t> windows(listed, listed + xcb_get_property_value_length(clients.get()) / 4);
    const xcb_atom_t wmState = atoms().wmState;
    // The focus may be on a window inside the application's.
    for (xcb_window_t at = focus->focus; at != XCB_NONE && at != root;) {
        if (windows.contains(at))
            return quintptr(at);
        // A window the window manager has just handed the keyboard as it maps it is in its list only
        // a moment later; it marks the window as its client (ICCCM's WM_STATE) before either. Both
        // asked at once: one round trip for each window up the tree.
        const std::optional<xcb_get_property_cookie_t> state =
            wmState == XCB_NONE
                ? std::nullopt
                : std::optional(xcb_get_property(conn, 0, at, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 1));
        const xcb_query_tree_cookie_t parent = xcb_query_tree(conn, at);
        XcbReply<xcb_get_property_reply_t> managed(state ? xcb_get_property_reply(conn, *state, nullptr)
                                                         : nullptr);
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, parent, nullptr));
        if (isClientState(managed.get()))
            return quintptr(at);
        at = tree ? tree->parent : xcb_window_t(XCB_NONE);
    }
    return 0;
}

QList<WindowManager::FocusChange> DesktopWindowManager::focusChanges() const
{
    return m_focusRecord ? m_focusRecord->changes() : QList<FocusChange>();
}

std::unique_ptr<WindowManager::FocusWatch> DesktopWindowManager::watchFocusLoss(quintptr window,
                                                                                std::function<void()> lost)
{
    if (m_kind != Kind::x11 || !window || !QCoreApplication::instance())
        return std::make_unique<FocusWatch>();
    return std::make_unique<X11FocusWatch>(xcb_window_t(window), std::move(lost));
}

} // namespace stillwick

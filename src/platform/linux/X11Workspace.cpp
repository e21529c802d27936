/*
 * Follows the active window of an X11 desktop and tells, hides and shows applications, over an X
 * connection of its own. Window ids from the window manager are turned into application identities
 * by way of a desktop entry index, and these are cached per window. Events are first taken from
 * the queue and noted as flags; the signals are sent afterwards from the event loop, so that
 * queries and hide requests do not emit from inside the call. Methods that wait for replies
 * schedule such a pass at their end. Whether the display can be used is settled once in the
 * constructor, and later calls do nothing without it or once the connection is lost.
 */
#include "X11Workspace.h"

#include "platform/ApplicationIdentity.h"
#include "platform/Paths.h"
#include "platform/linux/Logging.h"
#include "platform/linux/XcbReply.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdlib>
#include <unistd.h>
#include <utility>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

namespace stillwick {
namespace {

constexpr uint32_t iconicState = 3; // ICCCM IconicState

// Window managers pass the focus through None between two windows (openbox does at every
// switch); only a None that lasts means that no window has the focus.
constexpr int noFocusSettleMs = 400;

// The name given to the application's own windows, which are recognized by their pid and not
// looked up in the desktop entries.
QString ownName()
{
    return QStringLiteral("Stillwick");
}

} // namespace

// The connection, the caches and the blocking requests. Most helpers here wait for the server, and
// while they wait xcb may put arriving events in its own queue.
struct X11Workspace::Private {
    // What is remembered of a window. A pid of 0 means that it could not be learned.
    struct WindowInfo {
        ApplicationIdentity identity;
        qint64 pid = 0;
        bool hideable = true;
    };

    xcb_connection_t *conn = nullptr;
    xcb_ewmh_connection_t ewmh{};
    // Set once the EWMH atoms have come; the destructor wipes the EWMH data only then.
    bool ewmhReady = false;
    int screen = 0;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t wmState = XCB_NONE;
    xcb_atom_t wmChangeState = XCB_NONE;
    xcb_atom_t gtkApplicationId = XCB_NONE;
    bool hasResourceExtension = false;
    // Why the display cannot be used, set in the constructor alone; empty when it can. A
    // connection that breaks later is told by `lost` instead.
    QString reason;
    bool lost = false;
    QSocketNotifier *notifier = nullptr;
    QFileSystemWatcher *watcher = nullptr;
    // Filled by info(); emptied when the desktop entries are scanned again, and thinned out when
    // windows go.
    QHash<xcb_window_t, WindowInfo> windows;
    DesktopEntryIndex index;
    // True at the start, so the first window looked at triggers the first scan; set again when a
    // watched folder changes.
    bool indexDirty = true;
    // The application last reported in front; nothing once no window has had the focus for a
    // moment (and before any window had it).
    std::optional<RunningApplication> front;
    QTimer *noFocus = nullptr;
    // Windows hide() iconified, with the request that did it: only these are shown again.
    QHash<xcb_window_t, uint32_t> hiddenByUs;
    bool activeChanged = false;  // _NET_ACTIVE_WINDOW changed since it was last followed
    bool clientsChanged = false; // _NET_CLIENT_LIST changed since it was last reported
    bool drainScheduled = false;
    const qint64 ownPid = qint64(::getpid());

    // Wiping frees what the EWMH setup allocated but leaves the connection open, so that is closed
    // separately.
    ~Private()
    {
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
        if (conn)
            xcb_disconnect(conn);
    }

    bool usable() const { return conn && reason.isEmpty() && !lost; }

    xcb_atom_t intern(const char *name)
    {
        auto cookie = xcb_intern_atom(conn, 0, uint16_t(qstrlen(name)), name);
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn, cookie, nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    // Asks the server anew at each call. A failed request and a desktop without an active window
    // both give XCB_NONE.
    xcb_window_t activeWindow()
    {
        xcb_window_t window = XCB_NONE;
        if (!xcb_ewmh_get_active_window_reply(&ewmh, xcb_ewmh_get_active_window(&ewmh, screen), &window,
                                              nullptr))
            return XCB_NONE;
        return window;
    }

    // The windows the window manager handles, read anew at each call; empty when the property
    // cannot be read.
    QList<xcb_window_t> clientList()
    {
        QList<xcb_window_t> list;
        xcb_ewmh_get_windows_reply_t reply;
        if (!xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, screen), &reply, nullptr))
            return list;
        for (uint32_t i = 0; i < reply.windows_len; ++i)
            list.append(reply.windows[i]);
        xcb_ewmh_get_windows_reply_wipe(&reply);
        return list;
    }

    // The limit of 1024 counts units of 32 bits, so up to 4096 bytes are read. A missing property,
    // a window that is gone or data that is not made of bytes gives an empty string.
    QString textProperty(xcb_window_t window, xcb_atom_t atom)
    {
        auto cookie = xcb_get_property(conn, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(conn, cookie, nullptr));
        if (!reply || reply->format != 8)
            return {};
        const int length = xcb_get_property_value_length(reply.get());
        return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
    }

    qint64 pidOf(xcb_window_t window)
    {
        // The server knows the pid of local clients for certain; _NET_WM_PID is the client's word.
        if (hasResourceExtension) {
            xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            auto cookie = xcb_res_query_client_ids(conn, 1, &spec);
            XcbReply<xcb_res_query_client_ids_reply_t> reply(
                xcb_res_query_client_ids_reply(conn, cookie, nullptr));
            if (reply) {
                for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
                     xcb_res_client_id_value_next(&it)) {
                    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                        xcb_res_client_id_value_value_length(it.data) >= 1)
                        return qint64(*xcb_res_client_id_value_value(it.data));
                }
            }
        }
        // Reached without the extension, or when it gave no pid, as for a client that is not
        // local.
        uint32_t pid = 0;
        if (xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, window), &pid, nullptr))
            return qint64(pid);
        return 0;
    }

    // Goes through the window's types in their order of preference and lets the first one known
    // here decide. An unknown type followed by DOCK and NORMAL gives false, since DOCK is met
    // first; a list with no known type counts as a normal window. The loop is left by break, not
    // return, so that the reply is still wiped.
    bool isHideableType(xcb_window_t window)
    {
        xcb_ewmh_get_atoms_reply_t types;
        if (!xcb_ewmh_get_wm_window_type_reply(&ewmh, xcb_ewmh_get_wm_window_type(&ewmh, window), &types,
                                               nullptr))
            return true; // no type: a normal window
        bool hideable = true;
        for (uint32_t i = 0; i < types.atoms_len; ++i) {
            const xcb_atom_t type = types.atoms[i];
            if (type == ewmh._NET_WM_WINDOW_TYPE_NORMAL || type == ewmh._NET_WM_WINDOW_TYPE_DIALOG) {
                hideable = true;
                break;
            }
            if (type == ewmh._NET_WM_WINDOW_TYPE_DESKTOP || type == ewmh._NET_WM_WINDOW_TYPE_DOCK ||
                type == ewmh._NET_WM_WINDOW_TYPE_TOOLBAR || type == ewmh._NET_WM_WINDOW_TYPE_MENU ||
                type == ewmh._NET_WM_WINDOW_TYPE_UTILITY || type == ewmh._NET_WM_WINDOW_TYPE_SPLASH) {
                hideable = false;
                break;
            }
        }
        xcb_ewmh_get_atoms_reply_wipe(&types);
        return hideable;
    }

    // Scans the desktop entries if a change was noted since the last scan. A burst of folder
    // changes thus costs one scan, made when a window is next looked at. The watch list is
    // replaced as a whole to match the folders just scanned.
    void refreshIndex()
    {
        if (!indexDirty)
            return;
        const QStringList folders = DesktopEntry::applicationFolders();
        index = DesktopEntryIndex::scan(folders);
        indexDirty = false;
        windows.clear(); // identities may have changed with the entries
        if (!watcher->directories().isEmpty())
            watcher->removePaths(watcher->directories());
        for (const QString &folder : folders) {
            if (QFileInfo(folder).isDir())
                watcher->addPath(folder);
        }
    }

    // Cached per window until it is destroyed: window ids are reused by later clients.
    WindowInfo info(xcb_window_t window)
    {
        // Must come before the lookup, because a new scan empties the cache.
        refreshIndex();
        if (auto it = windows.constFind(window); it != windows.cend())
            return *it;
        // Asked for before the window is examined, so that its destruction from here on is
        // reported and takeEvents() can drop the entry. The same selection brings the map events
        // that tell when a hidden window is shown again.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        const auto watch = xcb_change_window_attributes_checked(conn, window, XCB_CW_EVENT_MASK, &mask);
        // Waits for the outcome of the request; an error here means that the window could not be
        // watched. Checking it also keeps the error out of the event queue.
        XcbReply<xcb_generic_error_t> gone(xcb_request_check(conn, watch));
        WindowInfo info;
        info.pid = pidOf(window);
        info.hideable = isHideableType(window);
        if (info.pid == ownPid) {
            info.identity = {QString::fromLatin1(Paths::applicationId), ownName()};
        } else {
            // Collects what is known of the window and leaves the choice to the index; facts that
            // cannot be read stay empty.
            WindowFacts facts;
            if (gtkApplicationId != XCB_NONE)
                facts.gtkApplicationId = textProperty(window, gtkApplicationId);
            xcb_icccm_get_wm_class_reply_t wmClass;
            if (xcb_icccm_get_wm_class_reply(conn, xcb_icccm_get_wm_class(conn, window), &wmClass, nullptr)) {
                // The strings belong to the reply, so they are copied before it is wiped.
                facts.wmInstance = QString::fromUtf8(wmClass.instance_name);
                facts.wmClass = QString::fromUtf8(wmClass.class_name);
                xcb_icccm_get_wm_class_reply_wipe(&wmClass);
            }
            if (info.pid > 0) {
                // When the file of a running program has been removed or replaced, Linux ends the
                // link's target with " (deleted)": "/usr/bin/foo (deleted)" becomes
                // "/usr/bin/foo". If that path exists its canonical form is used, otherwise the
                // path as it stands. A link that cannot be read gives an empty path.
                QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(info.pid));
                target.remove(QLatin1String(" (deleted)"));
                const QString canonical = QFileInfo(target).canonicalFilePath();
                facts.executable = canonical.isEmpty() ? target : canonical;
            }
            info.identity = index.identify(facts);
        }
        if (!gone) // a window already destroyed tells nothing worth keeping
            windows.insert(window, info);
        return info;
    }

    // Builds the public description from the cached facts, looking the window up first if it is
    // new.
    RunningApplication applicationOf(xcb_window_t window)
    {
        const WindowInfo i = info(window);
        return {i.identity.id, i.identity.name, i.pid};
    }

    // An empty id matches nothing; otherwise it would gather windows that have no identity in
    // common. With `hideableOnly`, panels, docks and the like are left out.
    QList<xcb_window_t> windowsOf(const QString &id, bool hideableOnly)
    {
        QList<xcb_window_t> result;
        if (id.isEmpty())
            return result;
        for (xcb_window_t window : clientList()) {
            const WindowInfo i = info(window);
            if (i.identity.id == id && (!hideableOnly || i.hideable))
                result.append(window);
        }
        return result;
    }

    // True if the window manager has marked the window iconic and it is not on view at the moment.
    // Both requests are sent before either reply is awaited, which saves a round trip. A window
    // that is gone or carries no state counts as not iconic.
    bool isIconic(xcb_window_t window)
    {
        auto stateCookie = xcb_get_property(conn, 0, window, wmState, wmState, 0, 2);
        auto attributesCookie = xcb_get_window_attributes(conn, window);
        XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(conn, stateCookie, nullptr));
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(conn, attributesCookie, nullptr));
        if (!state || !attributes || state->format != 32 || xcb_get_property_value_length(state.get()) < 4)
            return false;
        const uint32_t value = *static_cast<const uint32_t *>(xcb_get_property_value(state.get()));
        return value == iconicState && attributes->map_state != XCB_MAP_STATE_VIEWABLE;
    }

    // Reads every event that has arrived and keeps the books: windows gone, windows shown
    // again. A change of the active window is only noted, for the caller to report.
    void takeEvents()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(conn)) {
            XcbReply<xcb_generic_event_t> owned(event);
            // The top bit only marks events sent by another client; without it the types compare
            // equal.
            const uint8_t type = event->response_type & ~0x80;
            if (type == XCB_DESTROY_NOTIFY) {
                const xcb_window_t window = reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window;
                windows.remove(window);
                hiddenByUs.remove(window);
            } else if (type == XCB_MAP_NOTIFY) {
                // Shown again since we hid it (by the user, or by the application itself): it
                // is no longer ours to restore. Events from before the hiding do not count.
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
                const auto hidden = hiddenByUs.constFind(window);
                // The difference is taken as signed so that it holds when the 32-bit counter
                // wraps. For a hide request numbered 500, a map event at 498 gives -2 and is
                // ignored, while one at 503 gives 3 and ends our claim. With a request at
                // 0xFFFFFFFE and an event at 2 the difference is 4, still later.
                if (hidden != hiddenByUs.cend() && qint32(event->full_sequence - *hidden) >= 0)
                    hiddenByUs.erase(hidden);
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
                if (property->window != root)
                    continue;
                if (property->atom == ewmh._NET_CLIENT_LIST) {
                    pruneWindows();
                    clientsChanged = true;
                } else if (property->atom == ewmh._NET_ACTIVE_WINDOW)
                    activeChanged = true;
            }
        }
    }

    // Drops cached windows that the window manager no longer lists; they are examined afresh if
    // they return. `hiddenByUs` is left alone: its entries end with a destroy or map event, or in
    // unhide().
    void pruneWindows()
    {
        const QList<xcb_window_t> list = clientList();
        const QSet<xcb_window_t> alive(list.cbegin(), list.cend());
        for (auto it = windows.begin(); it != windows.end();) {
            if (alive.contains(it.key()))
                ++it;
            else
                it = windows.erase(it);
        }
    }
};

// Goes through the conditions in turn, and the first that fails leaves its reason. With a reason
// set it returns before the timer and the notifier exist, so code that uses them must check
// usable() first.
X11Workspace::X11Workspace(QObject *parent, const QByteArray &display) : Workspace(parent), d(new Private)
{
    d->watcher = new QFileSystemWatcher(this);
    connect(d->watcher, &QFileSystemWatcher::directoryChanged, this, [this] { d->indexDirty = true; });

    // A display passed by the caller takes precedence over the environment.
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    if (name.isEmpty()) {
        d->reason = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                        ? QStringLiteral("there is no X display ($DISPLAY is not set)")
                        : QStringLiteral("this is a Wayland session without X11");
    } else {
        d->conn = xcb_connect(name.constData(), &d->screen);
        if (xcb_connection_has_error(d->conn)) {
            // xcb returns a connection object even when connecting fails, and it has to be
            // released. The pointer is then cleared so that the destructor does not do it again.
            xcb_disconnect(d->conn);
            d->conn = nullptr;
            d->reason = QStringLiteral("the X display %1 cannot be opened").arg(QString::fromLocal8Bit(name));
        }
    }
    if (d->conn) {
        xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(d->conn, &d->ewmh);
        d->ewmhReady = xcb_ewmh_init_atoms_replies(&d->ewmh, cookies, nullptr);
        // The screen number comes from the display name: ":0.1" gives 1, which is refused where
        // there is a single screen, numbered 0.
        if (!d->ewmhReady || d->screen >= d->ewmh.nb_screens) {
            d->reason = QStringLiteral("the X display gives no EWMH screen");
        } else {
            d->root = d->ewmh.screens[d->screen]->root;
            d->wmState = d->intern("WM_STATE");
            d->wmChangeState = d->intern("WM_CHANGE_STATE");
            d->gtkApplicationId = d->intern("_GTK_APPLICATION_ID");

            xcb_window_t check = XCB_NONE;
            xcb_ewmh_get_atoms_reply_t supported;
            bool reportsActive = false;
            if (xcb_ewmh_get_supported_reply(&d->ewmh, xcb_ewmh_get_supported(&d->ewmh, d->screen),
                                             &supported, nullptr)) {
                for (uint32_t i = 0; i < supported.atoms_len; ++i)
                    reportsActive = reportsActive || supported.atoms[i] == d->ewmh._NET_ACTIVE_WINDOW;
                xcb_ewmh_get_atoms_reply_wipe(&supported);
            }
            // Tested ahead of the active-window support, since without a window manager that
            // answer means little and the reason would mislead.
            if (!xcb_ewmh_get_supporting_wm_check_reply(
                    &d->ewmh, xcb_ewmh_get_supporting_wm_check(&d->ewmh, d->root), &check, nullptr) ||
                check == XCB_NONE)
                d->reason = QStringLiteral("no EWMH window manager is running");
            else if (!reportsActive)
                d->reason = QStringLiteral("the window manager does not report the active window");
        }
    }
    if (!d->reason.isEmpty()) {
        qCWarning(lcPlatform).noquote() << "front-application monitoring and hiding are off:" << d->reason;
        return;
    }
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qCInfo(lcPlatform) << "Wayland session: only applications running under X11 are seen";

    const xcb_query_extension_reply_t *res = xcb_get_extension_data(d->conn, &xcb_res_id);
    if (res && res->present) {
        // Asking a client for its pid came with version 1.2 of the extension; without it pidOf()
        // relies on the window's own property.
        XcbReply<xcb_res_query_version_reply_t> version(
            xcb_res_query_version_reply(d->conn, xcb_res_query_version(d->conn, 1, 2), nullptr));
        d->hasResourceExtension = version && (version->server_major > 1 || version->server_minor >= 2);
    }

    // Selected before the active window is first read, so that a change right after the reading
    // still arrives as an event.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(d->conn, d->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(d->conn);

    // The application in front at the start is recorded without a signal; later reports are made
    // against it.
    if (xcb_window_t active = d->activeWindow(); active != XCB_NONE)
        d->front = d->applicationOf(active);

    d->noFocus = new QTimer(this);
    d->noFocus->setSingleShot(true);
    d->noFocus->setInterval(noFocusSettleMs);
    connect(d->noFocus, &QTimer::timeout, this, &X11Workspace::noFocusSettled);

    d->notifier = new QSocketNotifier(xcb_get_file_descriptor(d->conn), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &X11Workspace::readEvents);
    // The requests above waited for replies, so events may be queued already.
    scheduleDrain();
}

X11Workspace::~X11Workspace() = default;

bool X11Workspace::isSupported() const
{
    return d->usable();
}

// A lost connection is named first, because `reason` stays empty for a display that once worked.
QString X11Workspace::unsupportedReason() const
{
    if (d->lost)
        return QStringLiteral("the connection to the X display was lost");
    return d->reason;
}

// Takes the waiting events, then reports what they changed, and looks at the state of the
// connection last, so that events which came before it broke are still handled.
void X11Workspace::readEvents()
{
    if (!d->conn)
        return;
    d->takeEvents();
    // The flag is cleared before the work starts, so that a change noted while a receiver of the
    // signal runs is kept for the next pass.
    if (std::exchange(d->activeChanged, false))
        followActiveWindow();
    if (std::exchange(d->clientsChanged, false))
        Q_EMIT applicationsChanged();
    if (xcb_connection_has_error(d->conn) && !d->lost) {
        d->lost = true;
        // A closed socket stays readable and would wake the event loop again and again.
        d->notifier->setEnabled(false);
        qCWarning(lcPlatform)
            << "front-application monitoring stopped: the connection to the X display was lost";
    }
}

// Compares the active window's application with the one last reported and emits only if they
// differ, so a switch between two windows of one application is silent. The window is read from
// the server rather than from the event, so several quick changes end in one report of the latest.
void X11Workspace::followActiveWindow()
{
    const xcb_window_t active = d->activeWindow();
    if (active == XCB_NONE) {
        // Judged once the None has lasted: the next window may be on its way.
        if (d->front && !d->noFocus->isActive())
            d->noFocus->start();
        return;
    }
    d->noFocus->stop();
    const RunningApplication application = d->applicationOf(active);
    if (d->front && *d->front == application)
        return;
    d->front = application;
    Q_EMIT applicationActivated(application);
}

// Reads the active window once more, as it may have changed without its event having been handled
// yet. Only if there is still none is the front cleared and that reported; `front` is then empty,
// so it is not reported twice.
void X11Workspace::noFocusSettled()
{
    if (!d->usable())
        return;
    if (d->activeWindow() != XCB_NONE) {
        followActiveWindow();
        return;
    }
    if (!d->front)
        return;
    d->front.reset();
    Q_EMIT frontApplicationCleared();
}

void X11Workspace::drainQueued()
{
    d->drainScheduled = false;
    if (!d->usable())
        return;
    // Replies read from the socket may have brought events with them that the socket
    // notifier will never announce; handle them through the normal path.
    readEvents();
}

// Queues one pass through the event loop, however often it is called before that pass runs. It is
// const because the const queries need it too; the signals come later, outside the query. With
// this object as the context, Qt drops the call if the object is destroyed first.
void X11Workspace::scheduleDrain() const
{
    if (d->drainScheduled || !d->usable())
        return;
    d->drainScheduled = true;
    QMetaObject::invokeMethod(
        const_cast<X11Workspace *>(this), [self = const_cast<X11Workspace *>(this)] { self->drainQueued(); },
        Qt::QueuedConnection);
}

// Asks the server directly and may thus be ahead of the signals. `front` is not updated here, so
// the activation is still reported when its event is handled.
std::optional<RunningApplication> X11Workspace::frontmostApplication() const
{
    if (!d->usable())
        return std::nullopt;
    const xcb_window_t active = d->activeWindow();
    scheduleDrain();
    if (active != XCB_NONE)
        return d->applicationOf(active);
    // A None that has not lasted yet is a switch in progress: the last application still
    // counts, as it does for the reports.
    if (d->front && !d->noFocus->isActive())
        d->noFocus->start();
    return d->front;
}

// Gives one entry for each process that has windows under this id. Windows whose pid is unknown
// share the pid 0 and so make a single entry.
QList<RunningApplication> X11Workspace::runningApplications(const QString &id) const
{
    QList<RunningApplication> result;
    if (!d->usable())
        return result;
    QList<qint64> seen;
    for (xcb_window_t window : d->windowsOf(id, false)) {
        const RunningApplication application = d->applicationOf(window);
        if (!seen.contains(application.pid)) {
            seen.append(application.pid);
            result.append(application);
        }
    }
    scheduleDrain();
    return result;
}

// Groups the listed windows by application id, in the order in which each id first appears; name
// and pid come from that first window. Windows without an id are left out.
QList<WorkspaceApplication> X11Workspace::applications() const
{
    QList<WorkspaceApplication> result;
    if (!d->usable())
        return result;
    // Holds places in the list rather than pointers, which would not survive its growth.
    QHash<QString, qsizetype> position;
    for (xcb_window_t window : d->clientList()) {
        const Private::WindowInfo info = d->info(window);
        const QString &id = info.identity.id;
        if (id.isEmpty())
            continue;
        auto it = position.constFind(id);
        if (it == position.cend()) {
            it = position.insert(id, result.size());
            // Hidden until one of its ordinary windows shows.
            result.append({{id, info.identity.name, info.pid}, false, true});
        }
        WorkspaceApplication &application = result[*it];
        if (info.hideable) {
            application.regular = true;
            // Stays true only while each ordinary window so far is iconic: one iconic and one
            // visible window give false. Once it is false the server is not asked about further
            // windows.
            application.hidden = application.hidden && d->isIconic(window);
        }
    }
    // An application with nothing but panels or similar windows never had its initial true tested,
    // so it is set to false here.
    for (WorkspaceApplication &application : result)
        application.hidden = application.regular && application.hidden;
    scheduleDrain();
    return result;
}

// Asks the window manager to iconify each ordinary window of the application that is not iconic
// yet, and remembers these for unhide(). Windows that were iconic before are not recorded, so the
// user's own choice is kept.
void X11Workspace::hide(const QString &id)
{
    if (!d->usable())
        return;
    d->takeEvents(); // what was hidden or shown meanwhile
    for (xcb_window_t window : d->windowsOf(id, true)) {
        if (d->isIconic(window))
            continue; // hidden already, by us or by the user
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = d->wmChangeState;
        message.data.data32[0] = iconicState;
        // Sent to the root window with the redirect masks, which is how the window manager
        // receives it; the window itself is not touched. The number of this request is kept so
        // that takeEvents() can tell later map events from earlier ones.
        const xcb_void_cookie_t sent = xcb_send_event(
            d->conn, 0, d->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&message));
        d->hiddenByUs.insert(window, sent.sequence);
    }
    xcb_flush(d->conn);
    scheduleDrain();
}

// Shows again the windows that hide() iconified and that are still iconic. Their entries are
// removed as they are met, so a second call finds nothing to restore.
void X11Workspace::unhide(const QString &id)
{
    if (!d->usable())
        return;
    d->takeEvents(); // windows the user has shown again since are no longer ours
    // Must be read before the requests below, which change the active window.
    const xcb_window_t previous = d->activeWindow();
    QList<xcb_window_t> shown;
    for (xcb_window_t window : d->windowsOf(id, true)) {
        // The entry is removed first, so it is forgotten even when the window turns out to be on
        // view already.
        if (!d->hiddenByUs.remove(window) || !d->isIconic(window))
            continue;
        xcb_ewmh_request_change_active_window(&d->ewmh, d->screen, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                              XCB_CURRENT_TIME, previous);
        shown.append(window);
    }
    // Showing a window activates it; give the front back to whoever had it, so that
    // restoring hidden applications does not pull them in front of the user's work.
    if (!shown.isEmpty() && previous != XCB_NONE && !shown.contains(previous) &&
        d->clientList().contains(previous))
        xcb_ewmh_request_change_active_window(&d->ewmh, d->screen, previous,
                                              XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_NONE);
    // Sends the requests in the order in which they were made, with the previous window last.
    xcb_flush(d->conn);
    scheduleDrain();
}

// True if the application has ordinary windows and all of them are iconic, whoever iconified them.
// An id without such windows is not hidden, which is why the start value depends on the list.
bool X11Workspace::isHidden(const QString &id) const
{
    if (!d->usable())
        return false;
    const QList<xcb_window_t> windows = d->windowsOf(id, true);
    bool hidden = !windows.isEmpty();
    for (xcb_window_t window : windows)
        hidden = hidden && d->isIconic(window);
    scheduleDrain();
    return hidden;
}

} // namespace stillwick

/*
 * Posts notices through the service's Notify call and turns its signals into actionInvoked and
 * noticeClosed. The first post asks for the server's capabilities, which settle whether bodies are
 * escaped. Signals may concern other applications' notices, so deliver() passes on only ids in
 * m_ours. A signal can also arrive before the Notify reply that tells its id; such signals wait in
 * m_early until no post is pending and are then sorted out. Code after each wait first checks that
 * the object still exists.
 */
#include "FreedesktopNotifications.h"

#include "DBusReply.h"
#include "platform/Paths.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace stillwick {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString appName = QStringLiteral("Stillwick");
// Let the server decide how long a notice stays.
constexpr int serverDefaultTimeout = -1;

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(service, path, interface, method);
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QObject *parent)
    : FreedesktopNotifications(QDBusConnection::sessionBus(), parent)
{
}

FreedesktopNotifications::FreedesktopNotifications(const QDBusConnection &bus, QObject *parent)
    : Notifications(parent), m_bus(bus)
{
    // Without a bus nothing is subscribed, and capabilities() and post() report the missing bus
    // instead of calling.
    if (!m_bus.isConnected())
        return;
    // Before anything is posted, so no answer to one of our notices can be missed.
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(handleActionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(handleNotificationClosed(uint, uint)));
    m_bus.connect(service, path, interface, QStringLiteral("ActivationToken"), this,
                  SLOT(handleActivationToken(uint, QString)));
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

bool FreedesktopNotifications::canConnect() const
{
    return m_bus.isConnected();
}

// The urgency hint is a D-Bus byte, hence the uchar: a plain int would be sent as a different
// type.
QVariantMap FreedesktopNotifications::hints()
{
    return {
        {QStringLiteral("desktop-entry"), QString::fromLatin1(Paths::applicationId)},
        {QStringLiteral("suppress-sound"), true},
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))},
    };
}

QStringList FreedesktopNotifications::actionList(const QList<Action> &actions)
{
    QStringList list;
    for (const Action &action : actions)
        list << action.identifier << action.title;
    return list;
}

QCoro::Task<Notifications::Capabilities> FreedesktopNotifications::capabilities()
{
    if (!m_bus.isConnected())
        co_return Capabilities{false, false,
                               QStringLiteral("no session bus: %1").arg(m_bus.lastError().message())};
    QPointer<FreedesktopNotifications> self(this);
    const QDBusMessage reply = co_await dbusReply(m_bus.asyncCall(call(QStringLiteral("GetCapabilities"))));
    // A failed query leaves m_bodyMarkup unset, so the next post asks again.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return Capabilities{false, false, reply.errorMessage()};
    const QStringList offered = reply.arguments().constFirst().toStringList();
    if (self)
        self->m_bodyMarkup = offered.contains(QStringLiteral("body-markup"));
    co_return Capabilities{true, offered.contains(QStringLiteral("actions")), {}};
}

QCoro::Task<Notifications::Delivery> FreedesktopNotifications::post(Notice notice)
{
    if (!m_bus.isConnected())
        co_return Delivery{std::nullopt, QStringLiteral("no session bus")};
    QPointer<FreedesktopNotifications> self(this);
    // Asked until one query succeeds, then the remembered answer serves all later posts.
    if (!m_bodyMarkup) {
        const Capabilities offered = co_await capabilities();
        // The object went away during the wait: the delivery carries neither id nor error, and no
        // member may be touched.
        if (!self)
            co_return Delivery{};
        if (!offered.available)
            co_return Delivery{std::nullopt, offered.error};
    }
    QDBusMessage notify = call(QStringLiteral("Notify"));
    // Where markup is rendered, a body such as "1 < 2" must have its < escaped or it could be read
    // as a tag; a server without markup would show the escape itself, so there the text goes out
    // as it is.
    const QString body = m_bodyMarkup.value_or(false) ? notice.body.toHtmlEscaped() : notice.body;
    // The second argument is the id to replace, and 0 asks for a new notice. If a tag's last
    // notice got id 7 and is still open, 7 is sent and that notice is replaced. An empty tag is
    // never stored, so it always gives 0.
    notify << appName << m_tagIds.value(notice.tag, 0u) << QString() << notice.title << body
           << actionList(notice.actions) << hints() << serverDefaultTimeout;
    // Counted before the call goes out, so that a signal with an unknown id is queued from then on
    // instead of dropped.
    ++m_pendingPosts;
    const QDBusMessage reply = co_await dbusReply(m_bus.asyncCall(notify));
    if (!self)
        co_return Delivery{};
    --self->m_pendingPosts;
    Delivery delivery;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const quint32 id = reply.arguments().constFirst().toUInt();
        delivery.id = id;
        // Recorded before the queue is replayed below, since deliver() ignores ids that are not in
        // the set.
        self->m_ours.insert(id);
        if (!notice.tag.isEmpty())
            self->m_tagIds.insert(notice.tag, id);
    } else {
        delivery.error = reply.errorMessage();
    }
    // Waits for the last pending post: with two under way, the first reply leaves the count at 1,
    // and a queued signal with an unknown id may still belong to the second.
    if (self->m_pendingPosts == 0) {
        // Signals that came before our id was known: pass on those that turn out to be ours.
        const QList<Early> early = std::exchange(self->m_early, {});
        // The queue was emptied into a local list first, so a listener that posts again cannot
        // change the list being walked.
        for (const Early &signal : early)
            self->deliver(signal);
    }
    co_return delivery;
}

// While a post is pending an unknown id may turn out to be ours, so its token is kept as well.
void FreedesktopNotifications::handleActivationToken(uint id, const QString &token)
{
    // Kept for the ActionInvoked that follows; another application's is not ours to keep.
    if (m_ours.contains(id) || m_pendingPosts > 0)
        m_activationTokens.insert(id, token);
}

// Taking the token removes it, so it goes with one action only; without one the token is empty. It
// travels inside the queued entry if the action has to wait.
void FreedesktopNotifications::handleActionInvoked(uint id, const QString &action)
{
    const QString token = m_activationTokens.take(id);
    if (!m_ours.contains(id) && m_pendingPosts > 0) {
        m_early.append({id, action, token});
        return;
    }
    deliver({id, action, token});
}

// A close drops any token left by an action that never came. When queued, it is marked by having
// no action.
void FreedesktopNotifications::handleNotificationClosed(uint id, uint)
{
    if (!m_ours.contains(id) && m_pendingPosts > 0) {
        m_early.append({id, std::nullopt, {}});
        return;
    }
    m_activationTokens.remove(id);
    deliver({id, std::nullopt, {}});
}

void FreedesktopNotifications::deliver(const Early &signal)
{
    if (!m_ours.contains(signal.id))
        return; // another application's notice
    // An action leaves the id in m_ours: the notice counts as open until its own close signal
    // arrives.
    if (signal.action) {
        Q_EMIT actionInvoked(signal.id, *signal.action, signal.activationToken);
        return;
    }
    m_ours.remove(signal.id);
    // Forgets the tags that point to the closed notice, so their next notice is sent with 0 and
    // opens anew. erase() returns the following entry, so the iterator moves on only when nothing
    // was erased.
    for (auto it = m_tagIds.begin(); it != m_tagIds.end();) {
        if (it.value() == signal.id)
            it = m_tagIds.erase(it);
        else
            ++it;
    }
    // Emitted after the clean-up, so a listener that posts under the same tag does not name the
    // closed id.
    Q_EMIT noticeClosed(signal.id);
}

// Tries each name in turn and takes the first it knows: for "ubuntu:GNOME", UBUNTU matches nothing
// and GNOME gives gnome-control-center with its notifications page. An empty or unknown desktop
// gives an empty list.
QStringList FreedesktopNotifications::settingsCommand(const QString &currentDesktop)
{
    // XDG_CURRENT_DESKTOP is a colon-separated list, most specific first.
    for (const QString &desktop : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString name = desktop.trimmed().toUpper();
        if (name == QLatin1String("GNOME") || name == QLatin1String("UNITY") ||
            name == QLatin1String("BUDGIE"))
            return {QStringLiteral("gnome-control-center"), QStringLiteral("notifications")};
        if (name == QLatin1String("KDE"))
            return {QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")};
        if (name == QLatin1String("XFCE"))
            return {QStringLiteral("xfce4-notifyd-config")};
        if (name == QLatin1String("X-CINNAMON") || name == QLatin1String("CINNAMON"))
            return {QStringLiteral("cinnamon-settings"), QStringLiteral("notifications")};
        if (name == QLatin1String("MATE"))
            return {QStringLiteral("mate-notification-properties")};
        if (name == QLatin1String("LXQT"))
            return {QStringLiteral("lxqt-config-notificationd")};
    }
    return {};
}

bool FreedesktopNotifications::hasSettings() const
{
    const QStringList command = settingsCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    // Knowing the desktop is not enough, as its settings program may not be installed.
    return !command.isEmpty() && !QStandardPaths::findExecutable(command.constFirst()).isEmpty();
}

bool FreedesktopNotifications::openSettings()
{
    // Also ensures that the command is not empty, which takeFirst() below requires.
    if (!hasSettings())
        return false;
    QStringList command = settingsCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    const QString program = command.takeFirst();
    // The program runs on independently of the app; true says that it started, not that it showed
    // the page.
    return QProcess::startDetached(program, command);
}

} // namespace stillwick

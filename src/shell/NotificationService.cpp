/*
 * Turns the end of a session into a desktop notice, and a press on one of its buttons into the
 * next session. What the desktop offers arrives asynchronously and is kept as the authorization
 * and the support for buttons, which decide whether a session's notice is posted and what it
 * carries. A session that cannot be posted, or whose delivery fails, goes to onFallback. Button
 * presses are heard only after configure() has run with a connection available. Notices about
 * unsaved data at a quit share the posting but neither the stored authorization nor the fallback.
 */
#include "NotificationService.h"

#include "platform/Notifications.h"
#include "sessions/TimeFormatting.h"
#include "sessions/UuidText.h"
#include "shell/Logging.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

namespace stillwick {
namespace {

// What the user reads.
const QString titleSuffix = QStringLiteral(" session done");
const QString focusedSuffix = QStringLiteral(" focused");
const QString distractionsSeparator = QStringLiteral(" \u00B7 ");
const QString startBreakTitle = QStringLiteral("Start break");
const QString startAnotherTitle = QStringLiteral("Start another");
const QString unsavedTitle = QStringLiteral("Stillwick could not save your sessions");
// %1 takes the error's message and %2 the place of the copy; unsavedBody() fills both.
const QString unsavedKeptBody =
    QStringLiteral("The history could not be written (%1). A copy of this run's "
                   "sessions is in %2; Stillwick takes it in when it starts again.");
const QString unsavedKeptUntilLogoutBody = QStringLiteral(
    "The history could not be written (%1). A copy of this run's sessions is in %2, a folder "
    "that is emptied when you log out: copy it somewhere else to keep it. Stillwick takes it in "
    "when it starts again before then.");
const QString unsavedLostBody = QStringLiteral(
    "The history could not be written (%1), and no copy of this run's sessions could be kept.");
const QString unsavedTag = QStringLiteral("unsaved-history");
const QString unsavedSettingsTitle = QStringLiteral("Stillwick could not save your settings");
const QString unsavedSettingsText = QStringLiteral(
    "The settings could not be written (%1). The changes made to them since they were last saved are lost.");
const QString unsavedSettingsTag = QStringLiteral("unsaved-settings");

} // namespace

QString toString(NotificationService::Authorization authorization)
{
    switch (authorization) {
    case NotificationService::Authorization::unknown:
        return QStringLiteral("unknown");
    case NotificationService::Authorization::authorized:
        return QStringLiteral("authorized");
    case NotificationService::Authorization::denied:
        return QStringLiteral("denied");
    case NotificationService::Authorization::unavailable:
        return QStringLiteral("unavailable");
    }
    return QStringLiteral("unknown");
}

// Compares with what toString() gives, so the two directions cannot drift apart. The match is
// exact: "denied" is found, "Denied" and an empty text give none. A new enumerator has to be added
// to this list as well.
std::optional<NotificationService::Authorization> authorizationFromString(const QString &raw)
{
    using Authorization = NotificationService::Authorization;
    for (Authorization value : {Authorization::unknown, Authorization::authorized, Authorization::denied,
                                Authorization::unavailable}) {
        if (raw == toString(value))
            return value;
    }
    return std::nullopt;
}

// Only a reference is kept, and running coroutines hold a plain pointer to the same object, so it
// must outlive both the service and the calls under way.
NotificationService::NotificationService(Notifications &notifications, QObject *parent)
    : QObject(parent), m_notifications(notifications)
{
}

// Tells only whether a connection can be made. Whether a notification service answers on it shows
// later, in the result of capabilities() or post().
bool NotificationService::isAvailable() const
{
    return m_notifications.canConnect();
}

void NotificationService::configure()
{
    if (!isAvailable()) {
        setAuthorization(Authorization::unavailable);
        qCCritical(lcNotifications, "no notification center available (no session bus)");
        return;
    }
    // A second connection would make one button press start two sessions. The flag is set only
    // past the availability check, so a call that found no connection can be repeated later.
    if (!m_configured) {
        m_configured = true;
        connect(&m_notifications, &Notifications::actionInvoked, this,
                [this](quint32, const QString &action, const QString &activationToken) {
                    handleAction(action, activationToken);
                });
    }
    // The answer comes later: the authorization may still be unknown when configure() returns.
    refreshAuthorization();
}

void NotificationService::requestAuthorizationIfNeeded()
{
    if (m_didRequest)
        return;
    if (!isAvailable()) {
        setAuthorization(Authorization::unavailable);
        return;
    }
    // Set before the wait, so a second call while the desktop has yet to answer does not ask
    // again; set after the availability check, so a call without a connection does not use up the
    // run's one request.
    m_didRequest = true;
    // The lambda captures nothing, because its object is gone once this statement ends, while the
    // coroutine may resume later. Parameters are copied into the coroutine's frame and stay valid.
    // The dropped task runs on by itself.
    [](QPointer<NotificationService> self, Notifications *notifications) -> QCoro::Task<void> {
        const Notifications::Capabilities offered = co_await notifications->capabilities();
        if (!self)
            co_return;
        if (!offered.available) {
            self->setAuthorization(Authorization::unavailable);
            qCCritical(lcNotifications, "authorization failed: %s", qUtf8Printable(offered.error));
            co_return;
        }
        // Buttons first, then the authorization: whoever reacts to the change to authorized
        // already reads the right actionsSupported().
        self->setActionsSupported(offered.actions);
        self->setAuthorization(Authorization::authorized);
    }(this, &m_notifications);
}

void NotificationService::refreshAuthorization()
{
    (void)refreshAuthorizationAndWait();
}

QCoro::Task<void> NotificationService::refreshAuthorizationAndWait()
{
    if (!isAvailable()) {
        setAuthorization(Authorization::unavailable);
        co_return;
    }
    // Taken before the wait, since the service may be destroyed during it and `this` could not be
    // tested afterwards.
    QPointer<NotificationService> self(this);
    const Notifications::Capabilities offered = co_await m_notifications.capabilities();
    if (!self)
        co_return;
    // Without an answer the last known value stays; it has no effect then, as notifySessionEnded()
    // checks the authorization first.
    if (offered.available)
        setActionsSupported(offered.actions);
    setAuthorization(offered.available ? Authorization::authorized : Authorization::unavailable);
}

QString NotificationService::title(const Session &session)
{
    return session.shownName() + titleSuffix;
}

QString NotificationService::body(const Session &session)
{
    // No distractions leaves out the separator too; 1 adds "1 distraction" and 2 adds "2
    // distractions".
    QString text = TimeFormatting::compact(session.focusedDuration) + focusedSuffix;
    const qsizetype count = session.distractions.size();
    if (count > 0)
        text += distractionsSeparator + QString::number(count) + QStringLiteral(" distraction") +
                (count == 1 ? QString() : QStringLiteral("s"));
    return text;
}

void NotificationService::notifySessionEnded(const Session &session)
{
    // Stored before the paths part, so it is right for a session that goes to onFallback as well.
    // A button on an older notice also uses this newest kind.
    m_lastFinishedKind = session.effectiveKind();
    // Unknown counts as not authorized: a session that ends before the desktop's first answer goes
    // to onFallback. The connection is checked anew because it may have gone since that answer.
    if (m_authorization != Authorization::authorized || !isAvailable()) {
        if (onFallback)
            onFallback(session);
        return;
    }
    Notifications::Notice notice;
    notice.title = title(session);
    notice.body = body(session);
    notice.tag = uuidText(session.id);
    if (m_actionsSupported)
        notice.actions = {{QString::fromLatin1(startBreakAction), startBreakTitle},
                          {QString::fromLatin1(startAnotherAction), startAnotherTitle}};
    // The notice and the session go in by value: the caller's session may no longer exist when a
    // delivery fails.
    [](QPointer<NotificationService> self, Notifications *notifications, Notifications::Notice posted,
       Session announced) -> QCoro::Task<void> {
        const Notifications::Delivery delivery = co_await notifications->post(posted);
        // An id means the notice was delivered. With the service gone there is no onFallback left
        // to call.
        if (delivery.id || !self)
            co_return;
        qCCritical(lcNotifications, "delivery failed: %s", qUtf8Printable(delivery.error));
        if (self->onFallback)
            self->onFallback(announced);
    }(this, &m_notifications, notice, session);
}

QString NotificationService::unsavedBody(const Error &why, const std::optional<QString> &copy,
                                         bool copyGoesAtLogout)
{
    if (!copy)
        return unsavedLostBody.arg(why.message);
    // One arg() call with both texts replaces them in a single pass. With two chained calls, a
    // "%2" inside the error's message would be replaced by the copy's place.
    return (copyGoesAtLogout ? unsavedKeptUntilLogoutBody : unsavedKeptBody).arg(why.message, *copy);
}

QCoro::Task<bool> NotificationService::notifyUnsaved(Error why, std::optional<QString> copy,
                                                     bool copyGoesAtLogout)
{
    Notifications::Notice notice;
    notice.title = unsavedTitle;
    notice.body = unsavedBody(why, copy, copyGoesAtLogout);
    notice.tag = unsavedTag;
    // The phrase carries its own verb, as the log line continues with "not saved"; the settings
    // pass "were".
    co_return co_await postAtQuit(notice, QStringLiteral("the history was"));
}

QString NotificationService::unsavedSettingsBody(const Error &why)
{
    return unsavedSettingsText.arg(why.message);
}

QCoro::Task<bool> NotificationService::notifySettingsUnsaved(Error why)
{
    Notifications::Notice notice;
    notice.title = unsavedSettingsTitle;
    notice.body = unsavedSettingsBody(why);
    notice.tag = unsavedSettingsTag;
    co_return co_await postAtQuit(notice, QStringLiteral("the settings were"));
}

QCoro::Task<bool> NotificationService::postAtQuit(Notifications::Notice notice, QString what)
{
    if (!isAvailable()) {
        qCCritical(lcNotifications, "cannot tell that %s not saved: no notification service",
                   qUtf8Printable(what));
        co_return false;
    }
    // After this wait only the coroutine's own parameters and locals are used, which is why no
    // QPointer guards it. Using a member below would need one.
    const Notifications::Delivery delivery = co_await m_notifications.post(notice);
    if (!delivery.id)
        qCCritical(lcNotifications, "cannot tell that %s not saved: %s", qUtf8Printable(what),
                   qUtf8Printable(delivery.error));
    co_return delivery.id.has_value();
}

void NotificationService::handleAction(const QString &identifier, const QString &activationToken)
{
    // With nothing to start a session, the app is not brought forward either.
    if (!onStartSession)
        return;
    if (identifier == QLatin1String(startBreakAction))
        onStartSession(ModeKind::rest);
    else if (identifier == QLatin1String(startAnotherAction))
        onStartSession(m_lastFinishedKind.value_or(ModeKind::focus));
    else
        return;
    if (onBringForward)
        onBringForward(activationToken);
}

bool NotificationService::hasSystemNotificationSettings() const
{
    return m_notifications.hasSettings();
}

bool NotificationService::openSystemNotificationSettings()
{
    return m_notifications.openSettings();
}

void NotificationService::setAuthorization(Authorization value)
{
    // An unchanged value emits nothing, so repeated refreshes do not disturb listeners.
    if (m_authorization == value)
        return;
    m_authorization = value;
    Q_EMIT authorizationChanged();
}

// Shares its signal with the authorization. When both change, listeners hear it twice, the first
// time with the old authorization still in place.
void NotificationService::setActionsSupported(bool value)
{
    if (m_actionsSupported == value)
        return;
    m_actionsSupported = value;
    Q_EMIT authorizationChanged();
}

} // namespace stillwick

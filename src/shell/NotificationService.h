#pragma once

#include "platform/Notifications.h"
#include "platform/Result.h"
#include "sessions/ModeKind.h"
#include "sessions/Session.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace stillwick {

// Announces the end of a session through the desktop's notifications, with "Start break" and
// "Start another" buttons that start the next session, and keeps track of whether notices can
// be shown. When one cannot (no notification service, a failed delivery) the finished session
// goes to onFallback, and the hub shows the in-app banner instead. Main thread only.
//
// On this desktop a running notification service counts as authorized: it may lack action
// buttons (actionsSupported() is then false and notices go without them), and the user's own
// switch for our notices in the desktop's settings cannot be read, so "denied" never comes.
class NotificationService : public QObject {
    Q_OBJECT
public:
    enum class Authorization { unknown, authorized, denied, unavailable };

    static constexpr const char *categoryIdentifier = "SESSION_ENDED";
    static constexpr const char *startBreakAction = "START_BREAK";
    static constexpr const char *startAnotherAction = "START_ANOTHER";

    explicit NotificationService(Notifications &notifications, QObject *parent = nullptr);

    Authorization authorization() const { return m_authorization; }
    // Whether the desktop's service shows action buttons.
    bool actionsSupported() const { return m_actionsSupported; }
    // The permission request was made during this run.
    bool didRequest() const { return m_didRequest; }
    // The kind of the last session announced.
    std::optional<ModeKind> lastFinishedKind() const { return m_lastFinishedKind; }

    // Run when the user picks an action of a notice; assigned by the hub.
    std::function<void(ModeKind)> onStartSession;
    // Run when a session-end notice cannot be shown; assigned by the hub.
    std::function<void(const Session &)> onFallback;
    // Run after an action has started its session: brings the app forward (the window or the
    // overlay the session leads to), with the token the notification service sent for it
    // (empty when none came). Assigned by the app, which owns the windows.
    std::function<void(const QString &activationToken)> onBringForward;

    // Listens for the notices' actions and reads what the desktop offers; once, by the hub.
    void configure();
    // Asks the desktop once per run (later calls do nothing).
    void requestAuthorizationIfNeeded();
    // Reads again what the desktop offers.
    void refreshAuthorization();
    // The same, resuming once the desktop has answered (a notification server may have come or
    // gone since the last answer).
    QCoro::Task<void> refreshAuthorizationAndWait();
    // Announces a completed session, or hands it to onFallback.
    void notifySessionEnded(const Session &session);
    // Tells the user, as the app quits, that this run's sessions are not in the history and
    // where their copy is (none when none could be kept; `copyGoesAtLogout` when it lies in
    // the runtime folder). Whether the desktop showed it; there is no fallback at a quit.
    QCoro::Task<bool> notifyUnsaved(Error why, std::optional<QString> copy, bool copyGoesAtLogout);
    // The same for the settings, whose changes live in memory only: they are lost.
    QCoro::Task<bool> notifySettingsUnsaved(Error why);
    // Applies a notice's action: "START_BREAK" asks for a break, "START_ANOTHER" for another
    // session of the kind last announced (focus when none was), then the app is brought
    // forward; anything else does nothing.
    void handleAction(const QString &identifier, const QString &activationToken = {});
    // Whether the desktop has notification settings that openSystemNotificationSettings() opens.
    bool hasSystemNotificationSettings() const;
    // Opens the desktop's notification settings; false when this desktop has none we know.
    bool openSystemNotificationSettings();

    // The notice's texts for a session.
    static QString title(const Session &session);
    static QString body(const Session &session);
    static QString unsavedBody(const Error &why, const std::optional<QString> &copy, bool copyGoesAtLogout);
    static QString unsavedSettingsBody(const Error &why);

Q_SIGNALS:
    void authorizationChanged();

private:
    bool isAvailable() const;
    // Posts a notice of what a quit could not save (`what` names it in the log); there is no
    // fallback at a quit.
    QCoro::Task<bool> postAtQuit(Notifications::Notice notice, QString what);
    void setAuthorization(Authorization value);
    void setActionsSupported(bool value);

    Notifications &m_notifications;
    Authorization m_authorization = Authorization::unknown;
    bool m_actionsSupported = false;
    bool m_configured = false;
    bool m_didRequest = false;
    std::optional<ModeKind> m_lastFinishedKind;
};

QString toString(NotificationService::Authorization authorization);
std::optional<NotificationService::Authorization> authorizationFromString(const QString &raw);

} // namespace stillwick

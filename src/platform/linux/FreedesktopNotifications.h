#pragma once

#include "platform/Notifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>

namespace stillwick {

// Notices through the desktop's org.freedesktop.Notifications service on the session bus. The
// service's ActionInvoked and NotificationClosed signals are heard from construction on,
// before any notice is posted, and only those of notices posted here are passed on. Every
// call is asynchronous.
class FreedesktopNotifications final : public Notifications {
    Q_OBJECT
public:
    // On the session bus.
    explicit FreedesktopNotifications(QObject *parent = nullptr);
    // On a given connection (tests).
    explicit FreedesktopNotifications(const QDBusConnection &bus, QObject *parent = nullptr);
    ~FreedesktopNotifications() override;

    bool canConnect() const override;
    QCoro::Task<Capabilities> capabilities() override;
    QCoro::Task<Delivery> post(Notice notice) override;
    bool hasSettings() const override;
    bool openSettings() override;

    // The hints every notice carries: our desktop entry, no sound of the server's own, normal urgency.
    static QVariantMap hints();
    // The actions argument of Notify: identifier, title, identifier, title...
    static QStringList actionList(const QList<Action> &actions);
    // The command that opens this desktop's notification settings (program first), or none.
    static QStringList settingsCommand(const QString &currentDesktop);

private Q_SLOTS:
    void handleActionInvoked(uint id, const QString &action);
    void handleActivationToken(uint id, const QString &token);
    void handleNotificationClosed(uint id, uint reason);

private:
    struct Early {
        uint id;
        std::optional<QString> action; // none: closed
        QString activationToken;
    };
    void deliver(const Early &signal);

    QDBusConnection m_bus;
    // Ids of our notices still on screen, and the id that a tag's next notice replaces.
    QSet<quint32> m_ours;
    QHash<QString, quint32> m_tagIds;
    // The token the service sent just before it reports the action it goes with.
    QHash<quint32, QString> m_activationTokens;
    // Whether the server renders markup in bodies, so plain text must be escaped; none: not asked yet.
    std::optional<bool> m_bodyMarkup;
    // Signals that came while a Notify was still waiting for its id.
    int m_pendingPosts = 0;
    QList<Early> m_early;
};

} // namespace stillwick

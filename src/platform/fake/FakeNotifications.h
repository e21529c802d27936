#pragma once

#include "platform/Notifications.h"

#include <functional>

namespace stillwick {

// A notification service in memory, for unit tests and the self-check: it answers at once,
// keeps every notice it was given, and plays the user picking an action.
class FakeNotifications final : public Notifications {
    Q_OBJECT
public:
    using Notifications::Notifications;

    bool canConnect() const override { return m_canConnect; }
    QCoro::Task<Capabilities> capabilities() override;
    QCoro::Task<Delivery> post(Notice notice) override;
    bool hasSettings() const override { return m_settingsKnown; }
    bool openSettings() override;

    // No session bus at all.
    void setCanConnect(bool value) { m_canConnect = value; }
    // What capabilities() answers; a running service with actions by default.
    void setCapabilities(const Capabilities &capabilities) { m_capabilities = capabilities; }
    // The next post fails with this error.
    void failNextPost(const QString &error) { m_nextError = error; }
    void setSettingsKnown(bool known) { m_settingsKnown = known; }

    // The user picks `action` on the notice with that id (the last one posted by default).
    void invoke(const QString &action, std::optional<quint32> id = std::nullopt,
                const QString &activationToken = {});
    void close(quint32 id) { Q_EMIT noticeClosed(id); }

    const QList<Notice> &posted() const { return m_posted; }
    // Run when the capabilities are asked for, and for every notice shown, as it is shown.
    std::function<void()> onCapabilities;
    std::function<void(const Notice &)> onPost;
    int capabilityQueries() const { return m_capabilityQueries; }
    int settingsOpened() const { return m_settingsOpened; }

private:
    bool m_canConnect = true;
    Capabilities m_capabilities{true, true, {}};
    std::optional<QString> m_nextError;
    bool m_settingsKnown = true;
    QList<Notice> m_posted;
    quint32 m_nextId = 1;
    int m_capabilityQueries = 0;
    int m_settingsOpened = 0;
};

} // namespace stillwick

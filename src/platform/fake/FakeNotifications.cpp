/*
 * Answers capability and post requests from plain members; neither coroutine waits, so a test sets
 * the outcome before it calls.
 */
#include "FakeNotifications.h"

namespace stillwick {

QCoro::Task<Notifications::Capabilities> FakeNotifications::capabilities()
{
    ++m_capabilityQueries;
    if (onCapabilities)
        onCapabilities();
    co_return m_canConnect ? m_capabilities : Capabilities{false, false, QStringLiteral("no session bus")};
}

QCoro::Task<Notifications::Delivery> FakeNotifications::post(Notice notice)
{
    // Taking the error also clears it, so just one post fails, and it does so ahead of the
    // connection check.
    if (m_nextError) {
        const QString error = *std::exchange(m_nextError, std::nullopt);
        co_return Delivery{std::nullopt, error};
    }
    if (!m_canConnect || !m_capabilities.available)
        co_return Delivery{std::nullopt, QStringLiteral("no notification service")};
    m_posted.append(notice);
    if (onPost)
        onPost(notice);
    co_return Delivery{m_nextId++, {}};
}

bool FakeNotifications::openSettings()
{
    ++m_settingsOpened;
    return m_settingsKnown;
}

void FakeNotifications::invoke(const QString &action, std::optional<quint32> id,
                               const QString &activationToken)
{
    // m_nextId is already one ahead: after posts 1 and 2 it is 3, and the default is 2.
    Q_EMIT actionInvoked(id.value_or(m_nextId - 1), action, activationToken);
}

} // namespace stillwick

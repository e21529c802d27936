/*
 * Turns D-Bus signals into the sleep and wake signals of SleepWakeSource. start() subscribes on
 * both buses and asks logind for the delay lock; after that the slots do the work as signals
 * arrive. The lock comes back asynchronously as a file descriptor, and it is held for as long as
 * m_inhibitor keeps that descriptor open. The two buses are handled independently, so losing one
 * leaves the signals of the other working.
 */
#include "LogindSleepWakeSource.h"

#include "platform/linux/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace stillwick {
namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

// How the lock shows in `systemd-inhibit --list`.
const QString inhibitWho = QStringLiteral("Stillwick");
const QString inhibitWhy = QStringLiteral("Pausing the running focus session before the computer sleeps");

} // namespace

LogindSleepWakeSource::LogindSleepWakeSource(QObject *parent)
    : LogindSleepWakeSource(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent)
{
}

LogindSleepWakeSource::LogindSleepWakeSource(const QDBusConnection &systemBus,
                                             const QDBusConnection &sessionBus, QObject *parent)
    : SleepWakeSource(parent), m_systemBus(systemBus), m_sessionBus(sessionBus)
{
}

LogindSleepWakeSource::~LogindSleepWakeSource() = default;

void LogindSleepWakeSource::start()
{
    if (m_started)
        return;
    m_started = true;

    // Both failure branches leave m_systemSleep false and keep the reason for unsupportedReason().
    if (!m_systemBus.isConnected()) {
        m_unsupportedReason = QStringLiteral("no system bus (%1)").arg(m_systemBus.lastError().message());
        qCWarning(lcPlatform, "system sleep will not pause sessions: %s",
                  qUtf8Printable(m_unsupportedReason));
    } else if (!m_systemBus.connect(login1Service, login1Path, login1Manager,
                                    QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)))) {
        m_unsupportedReason =
            QStringLiteral("cannot watch logind: %1").arg(m_systemBus.lastError().message());
        qCWarning(lcPlatform, "system sleep will not pause sessions: %s",
                  qUtf8Printable(m_unsupportedReason));
    } else {
        m_systemSleep = true;
        // Requested at once, because logind waits only for locks that are already held when it
        // announces a sleep.
        takeSleepDelay();
    }

    if (m_sessionBus.isConnected()) {
        // Any sender and path: desktops put their screen saver object in different places.
        for (const QString &interface :
             {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")})
            m_sessionBus.connect(QString(), QString(), interface, QStringLiteral("ActiveChanged"), this,
                                 SLOT(screenSaverActiveChanged(bool)));
    } else {
        qCInfo(lcPlatform, "no session bus: display sleep will not pause sessions");
    }
}

void LogindSleepWakeSource::prepareForSleep(bool sleeping)
{
    if (sleeping) {
        // Slots run here, before the lock is let go: the pause is saved before the system sleeps.
        Q_EMIT willSleep();
        releaseSleepDelay();
    } else {
        // The previous lock was given up before the sleep, so the next one needs a new request.
        takeSleepDelay();
        Q_EMIT didWake();
    }
}

void LogindSleepWakeSource::screenSaverActiveChanged(bool active)
{
    if (active)
        Q_EMIT screensDidSleep();
    else
        Q_EMIT screensDidWake();
}

void LogindSleepWakeSource::takeSleepDelay()
{
    // The pending flag covers the time before the reply, when m_inhibitor is still invalid: a wake
    // arriving then would otherwise send a second request.
    if (m_inhibitor.isValid() || m_inhibitPending)
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("Inhibit"));
    // Inhibit takes what, who, why and mode in this order. "delay" postpones sleep up to logind's
    // own time limit, where "block" would prevent it.
    call << QStringLiteral("sleep") << inhibitWho << inhibitWhy << QStringLiteral("delay");
    m_inhibitPending = true;
    auto *watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        m_inhibitPending = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isError()) {
            // Sleep is still announced without the lock, but does not wait for the slots. The next
            // attempt comes with the next wake.
            qCWarning(lcPlatform, "cannot hold sleep back until a pause is saved: %s",
                      qUtf8Printable(reply.error().message()));
            return;
        }
        // The member shares ownership of the descriptor, so the lock outlives the reply and its
        // watcher.
        m_inhibitor = reply.value();
    });
}

void LogindSleepWakeSource::releaseSleepDelay()
{
    // Closing our descriptor is what lets logind go on.
    m_inhibitor = QDBusUnixFileDescriptor();
}

} // namespace stillwick

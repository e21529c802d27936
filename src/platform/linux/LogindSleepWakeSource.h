#pragma once

#include "platform/SleepWakeSource.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

namespace stillwick {

// System sleep from logind's PrepareForSleep on the system bus, holding a "delay" inhibitor
// from start-up so the sleep handlers finish before the machine sleeps; the lock is let go
// once they have run and taken again after the wake. Display sleep from the screen savers'
// ActiveChanged (freedesktop and GNOME) on the session bus. Without a system bus it logs once
// and reports no system sleep; everything else keeps working.
class LogindSleepWakeSource final : public SleepWakeSource {
    Q_OBJECT
public:
    explicit LogindSleepWakeSource(QObject *parent = nullptr);
    // On given connections (tests).
    LogindSleepWakeSource(const QDBusConnection &systemBus, const QDBusConnection &sessionBus,
                          QObject *parent = nullptr);
    ~LogindSleepWakeSource() override;

    void start() override;
    bool systemSleepSupported() const override { return m_systemSleep; }
    QString unsupportedReason() const override { return m_unsupportedReason; }

    // Whether the delay lock is held right now.
    bool holdsSleepDelay() const { return m_inhibitor.isValid(); }

private Q_SLOTS:
    void prepareForSleep(bool sleeping);
    void screenSaverActiveChanged(bool active);

private:
    void takeSleepDelay();
    void releaseSleepDelay();

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    bool m_started = false;
    bool m_systemSleep = false;
    QString m_unsupportedReason;
    QDBusUnixFileDescriptor m_inhibitor;
    bool m_inhibitPending = false;
};

} // namespace stillwick

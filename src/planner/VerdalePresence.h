#pragma once

#include "LiveSessionPayload.h"
#include "VerdaleLiveSession.h"
#include "platform/CancelToken.h"
#include "platform/Coroutines.h"
#include "sessions/Session.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace stillwick {

class Clock;
class Defaults;
class PreferencesStore;
class SessionManager;
class VerdaleAuth;
class VerdaleClient;

// Tells the planner what this computer is timing (one live record per device, published on
// every change and every 30 s while a session runs or is paused, deleted when none does) and
// reads the other devices' records every 30 s while polling, above all the planner's web
// timer. This computer's live-record writes go out one at a time and the latest wins: a write
// that a newer one has replaced before it started is dropped. Main thread only.
class VerdalePresence final : public QObject {
    Q_OBJECT
public:
    static constexpr double heartbeatInterval = 30;
    static constexpr double pollInterval = 30;
    static constexpr const char *deviceIDKey = "stillwickDeviceID";
    // Kept across launches: a live record of this computer may be on the planner.
    static constexpr const char *liveRecordKey = "verdaleLiveRecordMayExist";

    // `defaults` is where this computer's device id lives (the standard suite in the app).
    VerdalePresence(VerdaleClient &client, VerdaleAuth &auth, SessionManager &manager,
                    PreferencesStore &preferences, Clock &clock, std::shared_ptr<Defaults> defaults,
                    QObject *parent = nullptr);
    ~VerdalePresence() override;

    // Another device's live record from the last good read; a web timer's record is preferred.
    const std::optional<VerdaleLiveSession> &otherLive() const { return m_otherLive; }
    // When this computer's record was last accepted; none after a clear.
    std::optional<QDateTime> lastPublishedAt() const { return m_lastPublishedAt; }
    bool isRegistered() const { return m_isRegistered; }
    bool webIsFocusing() const;
    bool isHeartbeating() const { return m_heartbeat.has_value(); }
    bool isPolling() const { return m_poll.has_value(); }

    // Registers this device once per run (a failure is only logged), then brings the live
    // record in line with the engine: the running or paused session (a start brings one back
    // paused) is published, else the record that a delete failing before the last quit may
    // have left is deleted.
    QCoro::Task<void> register_();
    // The next account registers this device anew (at sign-out).
    void forgetRegistration();
    QCoro::Task<void> refreshOthers();
    // Called after every saved change of the session engine.
    void sessionDidChange();
    void startPolling();
    void stopPolling();
    // Deletes this computer's live record; returns once that write (or a later one) is done.
    QCoro::Task<void> clear();
    // The app quits: the heartbeat and the poll stop, and a running or paused session's record
    // says what the next start brings back (the session paused, its focus up to its last
    // saved moment). Returns once that write is done; the caller bounds the wait.
    QCoro::Task<void> recordQuit();

    // "linux-" and 18 characters of a new UUID, created once and kept under deviceIDKey.
    static QString deviceID(Defaults &defaults);
    // The host name, or "Linux" when there is none.
    static QString deviceName(const QString &hostName);
    static std::optional<QString> appVersion();
    // The live record of `session` as of `now`.
    LiveSessionPayload payload(const Session &session, const QDateTime &now) const;
    // The record to show of another device: the first web timer's, else the first other one.
    static std::optional<VerdaleLiveSession> otherDevice(const QList<VerdaleLiveSession> &records,
                                                         const QString &ownDeviceID);

Q_SIGNALS:
    void otherLiveChanged();
    void lastPublishedAtChanged();
    void isRegisteredChanged();

private:
    struct Write {
        std::optional<Session> session; // none: delete the record
    };
    struct Waiter {
        quint64 ticket;
        Completion done;
    };

    quint64 enqueue(Write write);
    QCoro::Task<void> drainWrites();
    QCoro::Task<void> perform(Write write);
    // Waits until every write queued up to `ticket` has been sent or replaced.
    Completion::Awaiter settled(quint64 ticket);
    void wakeWaiters(bool all);
    void startHeartbeat();
    void stopHeartbeat();
    QCoro::Task<void> heartbeat(CancelToken token, quint64 generation);
    QCoro::Task<void> poll(CancelToken token);
    bool canReachPlanner() const;
    void setOtherLive(const std::optional<VerdaleLiveSession> &live);
    void setLastPublishedAt(const std::optional<QDateTime> &instant);
    void setRecordMayExist(bool value);

    VerdaleClient &m_client;
    VerdaleAuth &m_auth;
    SessionManager &m_manager;
    PreferencesStore &m_preferences;
    Clock &m_clock;
    std::shared_ptr<Defaults> m_defaults;

    std::optional<VerdaleLiveSession> m_otherLive;
    std::optional<QDateTime> m_lastPublishedAt;
    bool m_isRegistered = false;

    // The last change showed an active session.
    bool m_wasActive = false;
    // A publish may have reached the planner since the last delete that did; also kept under
    // liveRecordKey, so a record left by the last run is deleted in this one.
    bool m_recordMayExist = false;

    std::optional<Write> m_nextWrite;
    bool m_isWriting = false;
    quint64 m_writesQueued = 0;
    quint64 m_writesSettled = 0;
    QList<Waiter> m_waiters;

    std::optional<CancelToken> m_heartbeat;
    quint64 m_heartbeatGeneration = 0;
    std::optional<CancelToken> m_poll;
};

} // namespace stillwick

#pragma once

#include "FocusSessionPayload.h"
#include "platform/CancelToken.h"
#include "sessions/Session.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <array>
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

// Sends finished focused time to the planner, one row at a time: each ended link of a session,
// or one row for a whole unlinked session that began after the account was connected. The
// history is the queue: a row leaves it when its sync mark is stored. A failed run is retried
// with a growing back-off; a row the planner calls malformed is marked refused and the others
// go on. Main thread only.
class VerdaleSync final : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<double, 5> retryDelays{15, 30, 60, 120, 300};

    // A row the planner refused for good, with the session it belongs to.
    struct RejectedRow {
        QUuid sessionID;
        SessionLink row; // carries rejectedAt and rejectionMessage
    };

    // `defaults` is where this computer's device id lives (the standard suite in the app).
    VerdaleSync(VerdaleClient &client, VerdaleAuth &auth, SessionManager &manager,
                PreferencesStore &preferences, Clock &clock, std::shared_ptr<Defaults> defaults,
                QObject *parent = nullptr);
    ~VerdaleSync() override;

    // When a run last completed after sending at least one row.
    std::optional<QDateTime> lastSyncedAt() const { return m_lastSyncedAt; }
    // The message of the last failure (a run, a refused row or a habit tick).
    std::optional<QString> lastError() const { return m_lastError; }
    bool isSyncing() const { return m_isSyncing; }
    // Rows accepted since launch.
    int pushedCount() const { return m_pushedCount; }
    // Rows still to send, over the whole history (refused rows are not among them).
    int pendingCount() const;
    // The latest sync mark anywhere in the history.
    std::optional<QDateTime> lastAcceptedAt() const;
    QList<RejectedRow> rejectedRows() const;
    int retryIndex() const { return m_retryIndex; }
    bool hasPendingRetry() const { return m_retryToken.has_value(); }

    // Sends every unsent row. A call made while a run is under way makes that run go once more
    // when it ends, so a row that became due meanwhile is not left to the next occasion.
    QCoro::Task<void> syncPending();
    // Resets the back-off, drops a waiting retry and runs at once.
    void syncNow();
    // Ticks the planner habit done today. Not retried.
    QCoro::Task<void> markHabitDone(QString habitID);
    // Forgets every refusal and sends those rows again (after the planner was mended).
    void retryRejected();

    FocusSessionPayload payload(const SessionLink &row, const Session &session) const;
    // The rows of `session` still owed to the signed-in account `uid`: a row recorded under
    // another account is never sent to this one (one recorded before accounts were, is).
    static QList<SessionLink> unsyncedRows(const Session &session,
                                           const std::optional<QDateTime> &connectedSince,
                                           const std::optional<QString> &uid = std::nullopt);
    static bool belongsTo(const std::optional<QString> &recordedUID, const std::optional<QString> &uid);
    // "abandoned" for the stretch a cancelled session ended on (or its whole row), else "completed".
    static QString outcome(const SessionLink &row, const Session &session);
    static int distractions(const SessionLink &row, const Session &session, const QDateTime &asOf);
    static int pauses(const SessionLink &row, const Session &session, const QDateTime &asOf);
    // The row standing for a whole session without links.
    static SessionLink wholeSessionRow(const Session &session);
    // Whether the planner's answer refuses the row for good: 400 or 422, the row is malformed.
    static bool isRejection(int status);

Q_SIGNALS:
    void lastSyncedAtChanged();
    void lastErrorChanged();
    void isSyncingChanged();
    void pushedCountChanged();
    // The history changed, so pendingCount, lastAcceptedAt and rejectedRows may have.
    void rowsChanged();

private:
    enum class RunResult { done, failed, skipped };
    QCoro::Task<RunResult> runOnce();
    void scheduleRetry();
    QCoro::Task<void> retryAfter(double delay, CancelToken token);
    void cancelRetry();
    void setLastError(const std::optional<QString> &error);
    void setSyncing(bool value);
    void recordUnderCurrentAccount();

    VerdaleClient &m_client;
    VerdaleAuth &m_auth;
    SessionManager &m_manager;
    PreferencesStore &m_preferences;
    Clock &m_clock;
    std::shared_ptr<Defaults> m_defaults;

    std::optional<QDateTime> m_lastSyncedAt;
    std::optional<QString> m_lastError;
    bool m_isSyncing = false;
    bool m_runAgain = false;
    int m_pushedCount = 0;
    int m_retryIndex = 0;
    std::optional<CancelToken> m_retryToken;
};

} // namespace stillwick

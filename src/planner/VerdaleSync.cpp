/*
 * Works through the session history as a queue, posting each owed row to the planner and storing
 * the answer as a mark on that row. unsyncedRows decides what is owed, both for a run and for
 * pendingCount, and payload builds the body. syncPending admits one run at a time and repeats it
 * on request, while runOnce does the sending. A failure that does not condemn the row ends the run
 * and arms one delayed retry, which enters through syncPending again. Coroutines can outlive the
 * object, so they check a QPointer after each wait before touching members.
 */
#include "VerdaleSync.h"

#include "PlannerTexts.h"
#include "VerdaleAuth.h"
#include "VerdaleClient.h"
#include "VerdalePresence.h"
#include "VerdaleWeek.h"
#include "planner/Logging.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/UuidText.h"

#include <QPointer>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace stillwick {
namespace {

// Whole seconds, halves away from zero.
qint64 wholeSeconds(double seconds)
{
    return std::llround(seconds);
}

// Both ends are included, so an event at the exact moment one link ends and the next starts is
// counted for both.
bool within(const QDateTime &instant, const QDateTime &from, const QDateTime &to)
{
    return instant >= from && instant <= to;
}

// Status 0 means no HTTP failure status is known; isRejection(0) is false, so such a failure stops
// the run instead of marking the row.
struct Failure {
    QString message;
    int status = 0; // the planner's HTTP status when it answered with a failure
};

} // namespace

VerdaleSync::VerdaleSync(VerdaleClient &client, VerdaleAuth &auth, SessionManager &manager,
                         PreferencesStore &preferences, Clock &clock, std::shared_ptr<Defaults> defaults,
                         QObject *parent)
    : QObject(parent), m_client(client), m_auth(auth), m_manager(manager), m_preferences(preferences),
      m_clock(clock), m_defaults(std::move(defaults))
{
    connect(&m_manager, &SessionManager::archiveChanged, this, &VerdaleSync::rowsChanged);
    // Rows are kept for the account they were recorded under, so they never reach the next one.
    recordUnderCurrentAccount();
    // The new account is set before the signal goes out, so listeners that recount already find it
    // in place.
    connect(&m_auth, &VerdaleAuth::uidChanged, this, [this] {
        recordUnderCurrentAccount();
        Q_EMIT rowsChanged();
    });
}

void VerdaleSync::recordUnderCurrentAccount()
{
    m_manager.setRecordingAccount(m_auth.uid());
}

bool VerdaleSync::belongsTo(const std::optional<QString> &recordedUID, const std::optional<QString> &uid)
{
    // A row without an account matches everyone, even when nobody is signed in; a row with one
    // never matches an empty uid.
    return !recordedUID || recordedUID == uid;
}

VerdaleSync::~VerdaleSync()
{
    // Wakes a sleeping retry, which then finds the token cancelled and ends without us.
    cancelRetry();
}

bool VerdaleSync::isRejection(int status)
{
    // Only these say the row itself is malformed. Any other refusal (403, 404 from a wrong
    // base path or a proxy, 409, 413...) would refuse every row alike: the run stops instead.
    return status == 400 || status == 422;
}

SessionLink VerdaleSync::wholeSessionRow(const Session &session)
{
    SessionLink row;
    // The row borrows the session's id, so for an unlinked session the marking calls receive the
    // same id as session and as row.
    row.id = session.id;
    row.kind = LinkKind::task;
    row.title = session.shownName();
    row.startedAt = session.startedAt;
    row.endedAt = session.endedAt;
    row.rejectedAt = session.verdaleRejectedAt;
    row.rejectionMessage = session.verdaleRejectionMessage;
    row.uid = session.verdaleUID;
    return row;
}

QList<SessionLink> VerdaleSync::unsyncedRows(const Session &session,
                                             const std::optional<QDateTime> &connectedSince,
                                             const std::optional<QString> &uid)
{
    QList<SessionLink> rows;
    // A session with links never yields a whole-session row, even when nothing in it is owed,
    // since that would report the same time twice. A link needs only its own end, so it can be
    // sent while the session still runs.
    if (!session.links.isEmpty()) {
        for (const SessionLink &link : session.links) {
            if (link.endedAt && !link.syncedAt && !link.rejectedAt && belongsTo(link.uid, uid))
                rows.append(link);
        }
        return rows;
    }
    const bool finished =
        session.status == SessionStatus::completed || session.status == SessionStatus::cancelled;
    // The start decides: with the account connected at 10:00, a session from 09:50 to 10:15 is
    // left out, and one begun at exactly 10:00 is sent.
    if (connectedSince && finished && session.endedAt && session.startedAt >= *connectedSince &&
        !session.verdaleSyncedAt && !session.verdaleRejectedAt && belongsTo(session.verdaleUID, uid))
        rows.append(wholeSessionRow(session));
    return rows;
}

QString VerdaleSync::outcome(const SessionLink &row, const Session &session)
{
    // In a cancelled session with links A and B, A is reported as completed and B as abandoned.
    if (session.status == SessionStatus::cancelled &&
        (session.links.isEmpty() || row.id == session.links.last().id))
        return QStringLiteral("abandoned");
    return QStringLiteral("completed");
}

int VerdaleSync::distractions(const SessionLink &row, const Session &session, const QDateTime &asOf)
{
    const QDateTime from = std::max(session.startedAt, row.startedAt);
    const QDateTime to = row.endedAt.value_or(asOf);
    return int(
        std::count_if(session.distractions.cbegin(), session.distractions.cend(),
                      [&](const DistractionEvent &event) { return within(event.timestamp, from, to); }));
}

int VerdaleSync::pauses(const SessionLink &row, const Session &session, const QDateTime &asOf)
{
    // A pause counts by its start alone, so one that begins in this row and runs into the next
    // belongs to this row.
    const QDateTime from = std::max(session.startedAt, row.startedAt);
    const QDateTime to = row.endedAt.value_or(asOf);
    return int(std::count_if(session.pauseIntervals.cbegin(), session.pauseIntervals.cend(),
                             [&](const PauseInterval &pause) { return within(pause.start, from, to); }));
}

FocusSessionPayload VerdaleSync::payload(const SessionLink &row, const Session &session) const
{
    const QTimeZone zone = m_preferences.timeZone();
    // An open row falls back to the session's end, then to the present. Duration, distractions and
    // pauses are all measured up to this same moment.
    const QDateTime end = row.endedAt ? *row.endedAt : session.endedAt.value_or(m_clock.now());
    const QDateTime localStart = row.startedAt.toTimeZone(zone);

    FocusSessionPayload body;
    body.id = uuidText(row.id);
    // Week, day, hour and weekday all follow the start in the preferred time zone, so a row from
    // 23:50 to 00:20 there has localHour 23.
    body.weekID = VerdaleWeek::weekID(row.startedAt, zone);
    body.dayID = VerdaleWeek::dayIDs().value(VerdaleWeek::dayIndex(row.startedAt, zone));
    body.taskID = row.taskID;
    body.masterID = row.masterID;
    body.categoryID = row.categoryID;
    body.startedAt = row.startedAt;
    body.endedAt = end;
    // A link gets only its own share of the focused time, but plannedSec below is the whole
    // session's plan and repeats on each of its links.
    body.durationSec =
        wholeSeconds(session.links.isEmpty() ? session.focusedDuration : session.focusedDurationOf(row, end));
    body.plannedSec = wholeSeconds(session.plannedDuration);
    body.mode = session.effectiveKind() == ModeKind::rest ? QStringLiteral("break") : QStringLiteral("focus");
    body.outcome = outcome(row, session);
    body.localHour = localStart.time().hour();
    // Sunday becomes 0, and Monday to Saturday stay 1 to 6.
    body.localDow = localStart.date().dayOfWeek() % 7; // Qt counts Monday 1 to Sunday 7
    body.source = QStringLiteral("desktop");
    body.deviceID = VerdalePresence::deviceID(*m_defaults);
    body.modeName = session.modeName;
    body.distractions = distractions(row, session, end);
    body.pauses = pauses(row, session, end);
    return body;
}

int VerdaleSync::pendingCount() const
{
    const std::optional<QDateTime> since = m_auth.connectedSince();
    const std::optional<QString> uid = m_auth.uid();
    int count = 0;
    for (const Session &session : m_manager.archive().sessions)
        count += int(unsyncedRows(session, since, uid).size());
    return count;
}

std::optional<QDateTime> VerdaleSync::lastAcceptedAt() const
{
    std::optional<QDateTime> latest;
    auto consider = [&](const std::optional<QDateTime> &instant) {
        if (instant && (!latest || *instant > *latest))
            latest = instant;
    };
    for (const Session &session : m_manager.archive().sessions) {
        consider(session.verdaleSyncedAt);
        for (const SessionLink &link : session.links)
            consider(link.syncedAt);
    }
    return latest;
}

QList<VerdaleSync::RejectedRow> VerdaleSync::rejectedRows() const
{
    // Refusals are listed whatever account they were recorded under.
    QList<RejectedRow> rows;
    for (const Session &session : m_manager.archive().sessions) {
        if (session.links.isEmpty()) {
            if (session.verdaleRejectedAt)
                rows.append({session.id, wholeSessionRow(session)});
            continue;
        }
        for (const SessionLink &link : session.links) {
            if (link.rejectedAt)
                rows.append({session.id, link});
        }
    }
    return rows;
}

QCoro::Task<void> VerdaleSync::syncPending()
{
    if (!m_auth.isSignedIn() || !m_client.isConfigured())
        co_return;
    // A caller that arrives during a run gets its task back finished at once, not when its rows
    // are sent.
    if (m_isSyncing) {
        // The rows that made the caller ask may have become due after this run took its snapshot.
        m_runAgain = true;
        co_return;
    }
    QPointer<VerdaleSync> self(this);
    setSyncing(true);
    RunResult result = RunResult::done;
    do {
        // Cleared before the run, so that a request made while it is waiting survives until the
        // loop condition reads it.
        m_runAgain = false;
        result = co_await runOnce();
        if (!self)
            co_return;
        // After a failure the armed retry sends everything that is due, at the back-off's pace.
    } while (result == RunResult::done && m_runAgain && m_auth.isSignedIn() && m_client.isConfigured());
    m_runAgain = false;
    setSyncing(false);
}

// Sends rows one after another in history order. An accepted row is marked synced, a malformed one
// is marked refused and passed over, and any other failure ends the run with a retry armed.
QCoro::Task<VerdaleSync::RunResult> VerdaleSync::runOnce()
{
    QPointer<VerdaleSync> self(this);
    const std::optional<QDateTime> since = m_auth.connectedSince();
    const std::optional<QString> uid = m_auth.uid();
    // Sessions added while the run is under way wait for a later run.
    const QList<Session> snapshot = m_manager.archive().sessions;
    int sent = 0;
    bool refused = false;
    // Both loops walk copies, so their references stay valid while the archive changes during a
    // wait.
    for (const Session &session : snapshot) {
        for (const SessionLink &row : unsyncedRows(session, since, uid)) {
            const QJsonObject body = payload(row, session).jsonObject();
            std::optional<Failure> failure;
            try {
                co_await m_client.send(QStringLiteral("/planner/sessions"), QStringLiteral("POST"), body,
                                       false);
            } catch (const VerdaleClient::ClientError &error) {
                // Only an answer from the server brings a status.
                failure =
                    Failure{error.message(),
                            error.kind() == VerdaleClient::ClientError::Kind::server ? error.status() : 0};
            } catch (const PlannerError &error) {
                failure = Failure{error.message()};
            } catch (const std::exception &error) {
                failure = Failure{QString::fromUtf8(error.what())};
            } catch (...) {
                failure = Failure{plannertexts::text(plannertexts::syncFailed)};
            }
            if (!self)
                co_return RunResult::failed;
            const QString rowID = uuidText(row.id);
            if (!failure) {
                // This mark takes the row out of the queue. If the app ended after the planner
                // accepted the row but before this point, the row would be sent again under the
                // same id.
                m_manager.markLinkSynced(session.id, row.id, m_clock.now());
                ++sent;
                ++m_pushedCount;
                Q_EMIT pushedCountChanged();
                continue;
            }
            if (isRejection(failure->status)) {
                // Sending it again would only be refused again and hold back every row after it.
                m_manager.markLinkRejected(session.id, row.id, m_clock.now(), failure->message);
                qCCritical(lcVerdaleSync, "row %s refused: %s", qUtf8Printable(rowID),
                           qUtf8Printable(failure->message));
                setLastError(failure->message);
                refused = true;
                continue;
            }
            // Rows already marked stay marked, so the next run resumes with this row instead of
            // repeating the earlier ones.
            setLastError(failure->message);
            qCCritical(lcVerdaleSync, "sync stopped: %s", qUtf8Printable(failure->message));
            scheduleRetry();
            co_return RunResult::failed;
        }
    }
    // A refusal in this run keeps its message showing; only a run without one clears the last
    // error.
    if (!refused)
        setLastError(std::nullopt);
    // Reaching the end counts as success even with refused rows, so the back-off starts over and a
    // waiting retry is dropped.
    m_retryIndex = 0;
    cancelRetry();
    if (sent > 0) {
        m_lastSyncedAt = m_clock.now();
        Q_EMIT lastSyncedAtChanged();
        qCInfo(lcVerdaleSync, "synced pending sessions");
    }
    co_return RunResult::done;
}

void VerdaleSync::scheduleRetry()
{
    if (pendingCount() < 1)
        return;
    // At most one retry waits at a time.
    cancelRetry();
    const std::size_t last = retryDelays.size() - 1;
    const double delay = retryDelays[std::min<std::size_t>(std::size_t(m_retryIndex), last)];
    // Repeated failures wait 15, 30, 60, 120 and 300 s; the index then stays at 4, so each later
    // wait is 300 s as well.
    m_retryIndex = int(std::min<std::size_t>(std::size_t(m_retryIndex) + 1, last));
    qCInfo(lcVerdaleSync, "retrying the queue in %llds", static_cast<long long>(delay));
    CancelToken token;
    m_retryToken = token;
    // The task is not awaited: it runs on by itself, and cancelRetry reaches it through the token
    // kept in m_retryToken.
    retryAfter(delay, token);
}

QCoro::Task<void> VerdaleSync::retryAfter(double delay, CancelToken token)
{
    QPointer<VerdaleSync> self(this);
    const bool slept = co_await m_clock.sleep(delay, token);
    if (!slept || token.isCancelled() || !self)
        co_return;
    // Let go before the run, so hasPendingRetry is false meanwhile and the run's own cancelRetry
    // does not cancel the retry it was started from.
    self->m_retryToken.reset();
    co_await self->syncPending();
}

void VerdaleSync::cancelRetry()
{
    // The member is emptied before the cancel, so whatever the cancel wakes finds no retry
    // pending. Without a waiting retry this does nothing.
    if (auto token = std::exchange(m_retryToken, std::nullopt))
        token->cancel();
}

void VerdaleSync::syncNow()
{
    // A failure of this run waits 15 s again. If a run is already under way, the call below only
    // asks it to go round once more.
    m_retryIndex = 0;
    cancelRetry();
    syncPending();
}

void VerdaleSync::retryRejected()
{
    if (m_manager.clearRejections() > 0)
        syncNow();
}

// The id is taken by value because a reference could dangle once the coroutine suspends.
QCoro::Task<void> VerdaleSync::markHabitDone(QString habitID)
{
    if (!m_auth.isSignedIn() || !m_client.isConfigured())
        co_return;
    QPointer<VerdaleSync> self(this);
    std::optional<QString> failure;
    try {
        co_await m_client.markHabitDone(habitID, m_clock.now(), m_preferences.timeZone(), QJsonObject{});
    } catch (const PlannerError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = plannertexts::text(plannertexts::syncFailed);
    }
    if (!self)
        co_return;
    // A failed tick leaves only this message, which the next run without refusals clears. A
    // successful tick does not clear an earlier error.
    if (failure)
        setLastError(failure);
    else
        qCInfo(lcVerdaleSync, "habit ticked in Verdale");
}

void VerdaleSync::setLastError(const std::optional<QString> &error)
{
    // The same message twice in a row sends no second signal.
    if (m_lastError == error)
        return;
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}

void VerdaleSync::setSyncing(bool value)
{
    if (m_isSyncing == value)
        return;
    m_isSyncing = value;
    Q_EMIT isSyncingChanged();
}

} // namespace stillwick

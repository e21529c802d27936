/*
 * Mirrors the local session to the planner as this device's live record, and polls for the records
 * of other devices. Session changes, the heartbeat, quitting and clearing all feed a single
 * pending slot, which drainWrites() empties one request at a time through perform(); callers that
 * need to wait hold a ticket and await settled(). Polling runs beside this and touches only the
 * other device's record. The object may be destroyed while a coroutine is suspended, so each holds
 * a QPointer to it and checks that before using members again.
 */
#include "VerdalePresence.h"

#include "PlannerError.h"
#include "VerdaleAuth.h"
#include "VerdaleClient.h"
#include "VerdaleWeek.h"
#include "planner/Logging.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/UuidText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace stillwick {
namespace {

const char *devicePrefix = "linux-";
const char *fallbackDeviceName = "Linux";

} // namespace

VerdalePresence::VerdalePresence(VerdaleClient &client, VerdaleAuth &auth, SessionManager &manager,
                                 PreferencesStore &preferences, Clock &clock,
                                 std::shared_ptr<Defaults> defaults, QObject *parent)
    : QObject(parent), m_client(client), m_auth(auth), m_manager(manager), m_preferences(preferences),
      m_clock(clock), m_defaults(std::move(defaults))
{
    // A flag left by an earlier run lets the first idle sessionDidChange() queue a delete, though
    // nothing was active in this run.
    m_recordMayExist = m_defaults->boolValue(QString::fromLatin1(liveRecordKey)).value_or(false);
}

VerdalePresence::~VerdalePresence()
{
    stopHeartbeat();
    stopPolling();
    // Callers waiting on a write resume, find the service gone and return.
    wakeWaiters(true);
}

// Created on first use and then stored, because publishing, deleting and filtering out our own
// record must all use the same ID. An empty stored value counts as none.
QString VerdalePresence::deviceID(Defaults &defaults)
{
    if (const auto stored = defaults.stringValue(QString::fromLatin1(deviceIDKey));
        stored && !stored->isEmpty())
        return *stored;
    const QString id = QString::fromLatin1(devicePrefix) + uuidText(QUuid::createUuid()).left(18);
    defaults.set(QString::fromLatin1(deviceIDKey), id);
    return id;
}

QString VerdalePresence::deviceName(const QString &hostName)
{
    const QString name = hostName.trimmed();
    return name.isEmpty() ? QString::fromUtf8(fallbackDeviceName) : name;
}

std::optional<QString> VerdalePresence::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

// A paused web timer still counts; only a break does not.
bool VerdalePresence::webIsFocusing() const
{
    return m_otherLive && m_otherLive->source == QLatin1String("web") &&
           m_otherLive->state != QLatin1String("break");
}

// With records own, phone, web the result is web; with own, phone, tablet it is phone, the first
// that is not ours.
std::optional<VerdaleLiveSession> VerdalePresence::otherDevice(const QList<VerdaleLiveSession> &records,
                                                               const QString &ownDeviceID)
{
    std::optional<VerdaleLiveSession> first;
    for (const VerdaleLiveSession &record : records) {
        if (record.deviceID == ownDeviceID)
            continue;
        // The web timer is the one a second timer here would collide with.
        if (record.source == QLatin1String("web"))
            return record;
        if (!first)
            first = record;
    }
    return first;
}

LiveSessionPayload VerdalePresence::payload(const Session &session, const QDateTime &now) const
{
    const QTimeZone zone = m_preferences.timeZone();
    const std::optional<SessionLink> link = session.currentLink();
    // An ended session is measured up to its end, so its elapsed time no longer grows with the
    // clock.
    const QDateTime end = session.endedAt.value_or(now);

    LiveSessionPayload body;
    body.deviceID = deviceID(*m_defaults);
    body.deviceName = deviceName(QSysInfo::machineHostName());
    // Rest is tested before the status, so a paused rest is reported as "break", not "paused".
    if (session.effectiveKind() == ModeKind::rest)
        body.state = QStringLiteral("break");
    else
        body.state =
            session.status == SessionStatus::paused ? QStringLiteral("paused") : QStringLiteral("running");
    // Week and day follow the start, so a session running past midnight stays with the day it
    // began on.
    body.weekID = VerdaleWeek::weekID(session.startedAt, zone);
    body.dayID = VerdaleWeek::dayIDs().value(VerdaleWeek::dayIndex(session.startedAt, zone));
    if (link) {
        body.taskID = link->taskID;
        body.masterID = link->masterID;
        body.categoryID = link->categoryID;
        body.taskTitle = link->title;
    } else {
        body.taskTitle = session.shownName();
    }
    body.modeName = session.modeName;
    body.startedAt = session.startedAt;
    body.plannedSec = std::llround(session.plannedDuration);
    // Started 600 s ago with 120 s of pauses gives 480. The floor of zero covers a clock set back
    // behind the start.
    body.elapsedSec =
        std::llround(std::max(0.0, secondsBetween(session.startedAt, end) - session.pausedDuration(end)));
    return body;
}

// Asked again in perform(), since the account or configuration can change while a write waits its
// turn.
bool VerdalePresence::canReachPlanner() const
{
    return m_auth.isSignedIn() && m_client.isConfigured();
}

// A failed registration is logged and leaves the flag as it was; the session record is still
// brought up to date afterwards.
QCoro::Task<void> VerdalePresence::register_()
{
    if (!canReachPlanner())
        co_return;
    QPointer<VerdalePresence> self(this);
    std::exception_ptr error;
    try {
        co_await m_client.registerDevice(deviceID(*m_defaults), deviceName(QSysInfo::machineHostName()),
                                         appVersion());
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        qCInfo(lcVerdalePresence, "device registration deferred: %s",
               qUtf8Printable(describePlannerFailure(error)));
    } else if (!m_isRegistered) {
        m_isRegistered = true;
        Q_EMIT isRegisteredChanged();
    }
    // The record follows the engine from here on: the session a start brought back (paused)
    // replaces what the last run left, and with none that record goes.
    const quint64 queued = m_writesQueued;
    sessionDidChange();
    // The counter moves only if sessionDidChange() queued a write; otherwise there is nothing to
    // wait for.
    if (m_writesQueued != queued)
        co_await settled(m_writesQueued);
}

// Purely local: nothing is sent to the planner.
void VerdalePresence::forgetRegistration()
{
    if (!m_isRegistered)
        return;
    m_isRegistered = false;
    Q_EMIT isRegisteredChanged();
}

QCoro::Task<void> VerdalePresence::refreshOthers()
{
    if (!canReachPlanner()) {
        setOtherLive(std::nullopt);
        co_return;
    }
    QPointer<VerdalePresence> self(this);
    std::optional<QList<VerdaleLiveSession>> records;
    std::exception_ptr error;
    try {
        records = co_await m_client.liveSessions();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // A failed read keeps the last known record, unlike being signed out, which clears it above.
    if (error) {
        qCDebug(lcVerdalePresence, "live read failed: %s", qUtf8Printable(describePlannerFailure(error)));
        co_return;
    }
    setOtherLive(otherDevice(*records, deviceID(*m_defaults)));
}

// While a session is active each change publishes a full copy and makes sure the heartbeat runs;
// otherwise the heartbeat stops and the record may need deleting.
void VerdalePresence::sessionDidChange()
{
    const std::optional<Session> &current = m_manager.currentSession();
    if (current && isActive(current->status)) {
        m_wasActive = true;
        enqueue(Write{*current});
        startHeartbeat();
        return;
    }
    stopHeartbeat();
    // Saves while nothing runs (sync marks, skips) have no record to delete.
    const bool ended = std::exchange(m_wasActive, false);
    // The first flag covers a session that ended in this run, the second a record from an earlier
    // run or one whose delete failed, so the next idle change tries again.
    if ((ended || m_recordMayExist) && canReachPlanner())
        enqueue(Write{std::nullopt});
}

// The loops stop first, since a heartbeat firing now could replace the final write in the pending
// slot. Returns once that write has been attempted.
QCoro::Task<void> VerdalePresence::recordQuit()
{
    stopHeartbeat();
    stopPolling();
    const std::optional<Session> &current = m_manager.currentSession();
    if (!current || !isActive(current->status) || !canReachPlanner())
        co_return;
    const quint64 ticket = enqueue(Write{current->recovered()});
    co_await settled(ticket);
}

// Deletes whether or not a record is believed to exist, and returns after the attempt even if it
// failed.
QCoro::Task<void> VerdalePresence::clear()
{
    if (!canReachPlanner())
        co_return;
    const quint64 ticket = enqueue(Write{std::nullopt});
    co_await settled(ticket);
}

quint64 VerdalePresence::enqueue(Write write)
{
    // Only the newest write matters: the record should end up as the latest change left it.
    m_nextWrite = std::move(write);
    // Counted before drainWrites() starts, because that coroutine runs at once up to its first
    // suspension and takes this number as the ticket it covers.
    const quint64 ticket = ++m_writesQueued;
    if (!m_isWriting)
        drainWrites();
    return ticket;
}

// One drain runs at a time, guarded by m_isWriting, so requests cannot overtake each other. A
// write queued during a request is picked up by the next turn of the loop.
QCoro::Task<void> VerdalePresence::drainWrites()
{
    QPointer<VerdalePresence> self(this);
    m_isWriting = true;
    while (m_nextWrite) {
        Write write = *std::exchange(m_nextWrite, std::nullopt);
        // Read before the await, so later writes are not counted as done. If 5 and 6 are queued
        // while 4 is being sent, only 6 goes out next, and settling 6 wakes the waiters of both.
        const quint64 covered = m_writesQueued;
        co_await perform(std::move(write));
        if (!self)
            co_return;
        // Settled means attempted, not stored: perform() handles request failures itself and
        // reports none here.
        m_writesSettled = covered;
        wakeWaiters(false);
    }
    m_isWriting = false;
}

// A write without a session deletes the record; one with a session publishes it.
QCoro::Task<void> VerdalePresence::perform(Write write)
{
    if (!canReachPlanner())
        co_return;
    QPointer<VerdalePresence> self(this);
    const QString device = deviceID(*m_defaults);
    std::exception_ptr error;
    if (!write.session) {
        try {
            co_await m_client.clearLive(device);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        // After a failed delete the flag stays set, which lets a later idle change or another run
        // try again.
        if (!error)
            setRecordMayExist(false);
        setLastPublishedAt(std::nullopt);
        co_return;
    }
    // Taken once, so the published elapsed time and the publish instant shown afterwards agree.
    const QDateTime now = m_clock.now();
    const LiveSessionPayload body = payload(*write.session, now);
    // The planner may store it even when its answer never arrives.
    setRecordMayExist(true);
    try {
        co_await m_client.send(QStringLiteral("/planner/focus/live"), QStringLiteral("PUT"),
                               body.jsonObject(), false);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // No retry here: the next heartbeat or session change sends a fresher copy anyway.
    if (error) {
        qCInfo(lcVerdalePresence, "live publish failed: %s", qUtf8Printable(describePlannerFailure(error)));
        co_return;
    }
    setLastPublishedAt(now);
}

// A ticket already reached completes at once; any other waits in m_waiters until wakeWaiters()
// finds it covered or the destructor releases it.
Completion::Awaiter VerdalePresence::settled(quint64 ticket)
{
    Completion done;
    if (m_writesSettled >= ticket)
        done.complete(Wake::now);
    else
        m_waiters.append({ticket, done});
    return done.wait();
}

void VerdalePresence::wakeWaiters(bool all)
{
    QList<Waiter> waiting;
    // The index moves only when nothing was taken out, as takeAt() shifts the next waiter into its
    // place. All ready waiters leave the list before the first is completed, so whatever resumes
    // finds m_waiters consistent.
    for (qsizetype i = 0; i < m_waiters.size();) {
        if (all || m_waiters[i].ticket <= m_writesSettled)
            waiting.append(m_waiters.takeAt(i));
        else
            ++i;
    }
    for (Waiter &waiter : waiting)
        waiter.done.complete(Wake::later);
}

// Does nothing while a heartbeat runs, so repeated session changes do not restart the interval.
void VerdalePresence::startHeartbeat()
{
    if (m_heartbeat)
        return;
    CancelToken token;
    m_heartbeat = token;
    heartbeat(token, ++m_heartbeatGeneration);
}

// The member is emptied before cancelling, so a following start creates a fresh token.
void VerdalePresence::stopHeartbeat()
{
    if (auto token = std::exchange(m_heartbeat, std::nullopt))
        token->cancel();
}

QCoro::Task<void> VerdalePresence::heartbeat(CancelToken token, quint64 generation)
{
    QPointer<VerdalePresence> self(this);
    while (!token.isCancelled()) {
        // Sleeps first, because sessionDidChange() has just queued a write when it starts the
        // loop.
        const bool slept = co_await m_clock.sleep(heartbeatInterval, token);
        if (!slept || token.isCancelled() || !self)
            co_return;
        const std::optional<Session> &current = m_manager.currentSession();
        if (!current || !isActive(current->status)) {
            // A newer heartbeat may have taken over m_heartbeat; only the loop that still owns it
            // may clear it.
            if (m_heartbeatGeneration == generation)
                m_heartbeat.reset();
            co_return;
        }
        const quint64 ticket = enqueue(Write{*current});
        // Waiting for the write starts the next interval after it, so slow requests do not pile
        // up.
        co_await settled(ticket);
        if (!self)
            co_return;
    }
}

void VerdalePresence::startPolling()
{
    if (m_poll)
        return;
    CancelToken token;
    m_poll = token;
    poll(token);
}

void VerdalePresence::stopPolling()
{
    if (auto token = std::exchange(m_poll, std::nullopt))
        token->cancel();
}

// Reads at once and then after each interval. The token is the coroutine's own copy and stays
// usable when the object is gone.
QCoro::Task<void> VerdalePresence::poll(CancelToken token)
{
    QPointer<VerdalePresence> self(this);
    while (!token.isCancelled()) {
        co_await refreshOthers();
        if (!self || token.isCancelled())
            co_return;
        const bool slept = co_await m_clock.sleep(pollInterval, token);
        if (!slept || !self)
            co_return;
    }
}

// Equality covers every field, so a record whose elapsed time or update instant moved on also
// emits the signal.
void VerdalePresence::setOtherLive(const std::optional<VerdaleLiveSession> &live)
{
    if (m_otherLive == live)
        return;
    m_otherLive = live;
    Q_EMIT otherLiveChanged();
}

// Defaults are touched only on a change, not at each heartbeat. False is stored by removing the
// key, which the constructor reads back as false.
void VerdalePresence::setRecordMayExist(bool value)
{
    if (m_recordMayExist == value)
        return;
    m_recordMayExist = value;
    if (value)
        m_defaults->set(QString::fromLatin1(liveRecordKey), true);
    else
        m_defaults->remove(QString::fromLatin1(liveRecordKey));
}

void VerdalePresence::setLastPublishedAt(const std::optional<QDateTime> &instant)
{
    if (m_lastPublishedAt == instant)
        return;
    m_lastPublishedAt = instant;
    Q_EMIT lastPublishedAtChanged();
}

} // namespace stillwick

/*
 * Runs the session life cycle and gets each change into the history. A change edits a copy of the
 * current session, publishes it through setCurrentSession and then calls persist, which refreshes
 * the figures, puts the session into the archive, saves and calls onStateChanged. The archive
 * therefore holds its own copy of the current session, and code that edits stored sessions must
 * edit both. A save that fails starts a retry timer and leads to a copy kept aside, and the next
 * one that succeeds clears both. The setters signal only when their value differs.
 */
#include "SessionManager.h"

#include "platform/Clock.h"
#include "sessions/Logging.h"
#include "sessions/PreferencesStore.h"

#include <QSignalBlocker>
#include <QTimeZone>
#include <algorithm>

namespace stillwick {
namespace {

// How the log shows an instant: "2026-08-01 10:05:00 +0000".
QByteArray logText(const QDateTime &instant)
{
    // The conversion to UTC is what makes the fixed "+0000" true for an instant held in another
    // zone.
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() + " +0000";
}

} // namespace

SessionManager::SessionManager(std::shared_ptr<SessionStore> store, PreferencesStore &preferences,
                               Clock &clock, QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_preferences(preferences), m_clock(clock),
      m_now(clock.now())
{
    // A load can succeed and still have set an undecodable file aside, so that location is asked
    // for on this path only.
    if (Result<SessionArchive> loaded = m_store->load(); loaded.ok()) {
        m_archive = std::move(loaded).value();
        m_setAsideHistory = m_store->setAsideFile();
    } else {
        m_archive = SessionArchive::empty();
        m_loadError = loaded.error();
        qCCritical(
            lcSession,
            "could not load the history (%s); it is left as it is and this run's sessions are kept aside",
            qUtf8Printable(m_loadError->message));
    }
    if (!m_loadError)
        takeInKeptRuns();
    // Recovery comes after the merge so that an active session from a kept run can be found too.
    // Ticking is set up last because it depends on whether a session was brought back.
    recoverInterruptedSession();
    m_now = m_clock.now();
    updateTicking();
}

SessionManager::~SessionManager()
{
    // Without a failed save there is nothing to write: each change was saved as it was made.
    if (m_lastSaveError)
        save(true);
}

Result<void> SessionManager::saveAtQuit()
{
    const Result<void> saved = saveAtEnd(true);
    // Set even when the save failed. A later saveAtExit() then tries the write again without
    // adding focus time gained since the quit.
    m_savedForQuit = true;
    return saved;
}

Result<void> SessionManager::saveAtExit()
{
    // Blocks this object's signals until the method returns. onStateChanged stays silent as well,
    // since saveAtEnd() calls save() directly and not persist().
    const QSignalBlocker quiet(this);
    m_exiting = true;
    // After a quit's save its figures stand: they are what the planner was told.
    return saveAtEnd(!m_savedForQuit);
}

Result<void> SessionManager::saveAtEnd(bool focusUpToNow)
{
    // A paused session gains no focus, so what its last change saved is still right and only a
    // running one needs new figures.
    if (focusUpToNow && m_currentSession && m_currentSession->status == SessionStatus::running) {
        // Focus has gone on since the last change: the file gets it up to now, and the next
        // start brings the session back paused from this instant.
        recordCurrent();
        // With an error already standing, another failure is logged as a retry and not as a new
        // problem.
        save(m_lastSaveError.has_value());
    } else if (m_lastSaveError) {
        save(true);
    }
    // The member is read here, not a result of save(), because the write may have gone to the
    // store or aside, and both report through it.
    if (m_lastSaveError)
        return *m_lastSaveError;
    return {};
}

bool SessionManager::start(const FocusMode &mode, std::optional<double> duration,
                           const std::optional<SessionLink> &link)
{
    // The old session goes through the full end, with its save and onSessionCancelled, before
    // anything of the new one exists.
    if (m_currentSession)
        end(true);
    // A given duration is in seconds, the mode's default in minutes: 25 minutes become 1500
    // seconds.
    const double planned = duration ? *duration : double(mode.defaultMinutes) * 60.0;
    const QDateTime t0 = m_clock.now();
    Session session;
    session.id = QUuid::createUuid();
    session.type = mode.kind == ModeKind::rest ? SessionType::breakTime : SessionType::work;
    session.modeID = mode.id;
    session.modeName = mode.name;
    session.modeKind = mode.kind;
    session.status = SessionStatus::running;
    session.startedAt = t0;
    session.lastSeenAt = t0;
    session.plannedDuration = planned;
    session.verdaleUID = m_recordingAccount;
    // Linked in the same change as the start: whoever watches the changes never sees the
    // session without the task it was started for.
    if (link) {
        // A link that already names an account keeps it; only one without gets the account now
        // being recorded.
        SessionLink recorded = *link;
        if (!recorded.uid)
            recorded.uid = m_recordingAccount;
        // The link list is still empty, so this only appends the link, with its start set to t0.
        // Session and link then begin at the same instant and no focused time falls between them.
        session.switchLink(recorded, t0);
    }
    // The clock reads the start before the session is shown: no tick moved it while nothing
    // ran, and a countdown drawn against it would add the idle time to the session's length.
    setNow(t0);
    setCurrentSession(session);
    setActiveMode(mode);
    setPausedBySleep(false);
    qCInfo(lcSession, "started %s session for %llds", qUtf8Printable(mode.name), qint64(planned));
    if (link)
        qCInfo(lcSession, "session link -> %s", qUtf8Printable(link->title));
    updateTicking();
    persist();
    // A copy, so that the handler's argument stays the same even if the handler changes or ends
    // the current session.
    const Session started = *m_currentSession;
    if (onSessionStarted)
        onSessionStarted(started);
    return true;
}

bool SessionManager::pause(PauseReason reason)
{
    // The guard runs first, so a refused pause leaves the intervals, the sleep flag and the file
    // untouched. It also sets the new status, which the copy below picks up.
    if (!transition(SessionStatus::paused))
        return false;
    Session session = *m_currentSession;
    session.openPause(m_clock.now());
    setCurrentSession(session);
    setPausedBySleep(reason == PauseReason::systemSleep);
    qCInfo(lcSession, "paused (%s)", qUtf8Printable(toString(reason)));
    persist();
    return true;
}

bool SessionManager::resume()
{
    if (!transition(SessionStatus::running))
        return false;
    Session session = *m_currentSession;
    // Ends the interval that pause() or recovery opened. From here the time counts as focus again.
    session.closePause(m_clock.now());
    setCurrentSession(session);
    setPausedBySleep(false);
    qCInfo(lcSession, "resumed");
    persist();
    return true;
}

bool SessionManager::end(bool cancelled)
{
    if (!m_currentSession)
        return false;
    if (!transition(cancelled ? SessionStatus::cancelled : SessionStatus::completed))
        return false;
    // One instant closes the pause, the link and the session, so their ends agree exactly.
    // Separate clock reads could leave a sliver of time between them.
    const QDateTime t = m_clock.now();
    Session session = *m_currentSession;
    session.closePause(t);
    session.closeCurrentLink(t);
    // Setting the end fixes the focused time used below. With a plan of 1500 seconds, 1499 focused
    // seconds count as interrupted and 1500 do not.
    session.endedAt = t;
    // Reaching the plan exactly is not an interruption.
    session.wasInterrupted = session.plannedDuration > session.liveFocusedDuration(t);
    // persist() refreshes again a moment later, but with an end set the result no longer depends
    // on the clock.
    session.refreshDerived(t);
    setCurrentSession(session);
    qCInfo(lcSession, "ended %s session as %s", qUtf8Printable(toString(session.type)),
           cancelled ? "cancelled" : "completed");
    // The save and onStateChanged still see the ended session as current.
    persist();
    // Copied before the current session is cleared, since the handlers below still need it. They
    // run with no session current, so one of them can start the next session without cancelling
    // this one.
    const Session ended = *m_currentSession;
    setCurrentSession(std::nullopt);
    setActiveMode(std::nullopt);
    setPausedBySleep(false);
    updateTicking();
    if (cancelled) {
        if (onSessionCancelled)
            onSessionCancelled(ended);
    } else if (onSessionCompleted) {
        onSessionCompleted(ended);
    }
    return true;
}

void SessionManager::tick(const QDateTime &at)
{
    // The clock moves while paused too, but only a running session is completed. Focused time
    // leaves out pauses, so a 1500 second plan with a 300 second pause completes 1800 seconds
    // after its start.
    setNow(at);
    if (m_currentSession && m_currentSession->status == SessionStatus::running &&
        m_currentSession->liveFocusedDuration(at) >= m_currentSession->plannedDuration)
        end(false);
}

std::optional<SessionLink> SessionManager::switchLink(const std::optional<SessionLink> &link)
{
    if (!m_currentSession || !isActive(m_currentSession->status))
        return std::nullopt;
    // Taken before the switch, so the returned link has no end set. It is returned even if the
    // switch drops it from the session for holding no focused time.
    const std::optional<SessionLink> previous = m_currentSession->currentLink();
    Session session = *m_currentSession;
    std::optional<SessionLink> recorded = link;
    // Filled in on the copy; the caller's link is not changed.
    if (recorded && !recorded->uid)
        recorded->uid = m_recordingAccount;
    session.switchLink(recorded, m_clock.now());
    setCurrentSession(session);
    qCInfo(lcSession, "session link -> %s", link ? qUtf8Printable(link->title) : "nothing");
    persist();
    return previous;
}

void SessionManager::recordDistraction(const QString &bundleIdentifier, const QString &appName,
                                       const std::optional<QString> &site)
{
    if (!m_currentSession || m_currentSession->status != SessionStatus::running)
        return;
    Session session = *m_currentSession;
    session.distractions.append(
        DistractionEvent{QUuid::createUuid(), session.id, m_clock.now(), bundleIdentifier, appName, site});
    setCurrentSession(session);
    qCInfo(lcSession, "distraction: %s", qUtf8Printable(site.value_or(appName)));
    persist();
}

void SessionManager::recordSkip()
{
    // A skip belongs to the history and not to a session, so it is recorded whether or not one is
    // current.
    m_archive.skips.append(SkipEvent{QUuid::createUuid(), m_clock.now()});
    qCInfo(lcSession, "wake prompt skipped");
    persist();
}

void SessionManager::markLinkSynced(const QUuid &sessionID, const QUuid &linkID, const QDateTime &at)
{
    // Both actions are handed over because the id alone does not say whether the row stands for a
    // link or for a whole session; markRow() finds out and runs one of them at most.
    markRow(
        sessionID, linkID, [&](Session &session) { session.verdaleSyncedAt = at; },
        [&](SessionLink &link) { link.syncedAt = at; });
}

void SessionManager::markLinkRejected(const QUuid &sessionID, const QUuid &linkID, const QDateTime &at,
                                      const QString &message)
{
    markRow(
        sessionID, linkID,
        [&](Session &session) {
            session.verdaleRejectedAt = at;
            session.verdaleRejectionMessage = message;
        },
        [&](SessionLink &link) {
            link.rejectedAt = at;
            link.rejectionMessage = message;
        });
}

void SessionManager::markRow(const QUuid &sessionID, const QUuid &linkID,
                             const std::function<void(Session &)> &markSession,
                             const std::function<void(SessionLink &)> &markLink)
{
    // Links are searched first. The session itself is marked only when no link matches and the two
    // ids are equal; any other id changes nothing.
    auto mark = [&](Session &session) {
        for (SessionLink &link : session.links) {
            if (link.id == linkID) {
                markLink(link);
                return;
            }
        }
        if (linkID == sessionID)
            markSession(session);
    };
    auto stored = std::find_if(m_archive.sessions.begin(), m_archive.sessions.end(),
                               [&](const Session &session) { return session.id == sessionID; });
    // An unknown session ends here without a save or a callback. The current session is found as
    // well, since each change puts its copy into the archive.
    if (stored == m_archive.sessions.end())
        return;
    mark(*stored);
    // The save writes the current session over its stored copy: it must carry the mark too.
    if (m_currentSession && m_currentSession->id == sessionID) {
        Session session = *m_currentSession;
        mark(session);
        setCurrentSession(session);
    }
    persist();
}

// Clears refusals in the archive and in the live session, counting only the archive's. A refused
// link of the current session exists in both copies, yet adds 1 to the result and not 2.
int SessionManager::clearRejections()
{
    int cleared = 0;
    auto clear = [&](Session &session, bool count) {
        if (session.verdaleRejectedAt || session.verdaleRejectionMessage) {
            session.verdaleRejectedAt.reset();
            session.verdaleRejectionMessage.reset();
            // `count` is a bool and adds 1 or 0.
            cleared += count;
        }
        for (SessionLink &link : session.links) {
            if (link.rejectedAt || link.rejectionMessage) {
                link.rejectedAt.reset();
                link.rejectionMessage.reset();
                cleared += count;
            }
        }
    };
    for (Session &session : m_archive.sessions)
        clear(session, true);
    // With no refusal stored, the file is not rewritten and nobody is notified.
    if (cleared == 0)
        return 0;
    // Without this, persist() would write the live copy over the stored one and bring its refusals
    // back.
    if (m_currentSession) {
        Session session = *m_currentSession;
        clear(session, false);
        setCurrentSession(session);
    }
    persist();
    return cleared;
}

// Sums over links only, so a session without links adds nothing. An open link is measured up to
// `asOf`, less its pauses.
double SessionManager::unsyncedFocusedDuration(const QString &taskID, const QDateTime &asOf) const
{
    double total = 0;
    auto add = [&](const Session &session) {
        for (const SessionLink &link : session.links) {
            // A refused row is not on its way; it counts again once it is sent again.
            if (link.taskID == taskID && !link.syncedAt && !link.rejectedAt)
                total += session.focusedDurationOf(link, asOf);
        }
    };
    // The current session's stored copy is left out and the live one added below. Counting both
    // would turn 600 seconds of focus into 1200.
    for (const Session &session : m_archive.sessions) {
        if (!m_currentSession || session.id != m_currentSession->id)
            add(session);
    }
    if (m_currentSession)
        add(*m_currentSession);
    return total;
}

QList<Session> SessionManager::sessionsCompletedToday() const
{
    const QTimeZone zone = m_preferences.timeZone();
    const QDate today = m_now.toTimeZone(zone).date();
    // The day's bounds as instants: a year of history is compared, not converted and copied.
    const QDateTime dayStart = today.startOfDay(zone);
    // Taken from the calendar and not as 24 hours on, because a day on which the clocks change can
    // last 23 or 25 hours.
    const QDateTime dayEnd = today.addDays(1).startOfDay(zone);
    QList<Session> result;
    for (const Session &session : m_archive.sessions) {
        // The start bound is included and the end bound is not, so a session begun exactly at
        // midnight belongs to one day only. One that runs past midnight counts for the day it
        // started.
        if (session.status == SessionStatus::completed && session.startedAt.isValid() &&
            session.startedAt >= dayStart && session.startedAt < dayEnd)
            result.append(session);
    }
    // Newest first, in the archive's order where two started at once.
    std::stable_sort(result.begin(), result.end(),
                     [](const Session &a, const Session &b) { return a.startedAt > b.startedAt; });
    return result;
}

// Changes the status and nothing else. The caller still has to set the times, publish them and
// persist, so a new transition needs those steps too.
bool SessionManager::transition(SessionStatus next)
{
    if (!m_currentSession) {
        qCCritical(lcSession, "rejected transition to %s: no active session", qUtf8Printable(toString(next)));
        return false;
    }
    if (!canTransition(m_currentSession->status, next)) {
        qCCritical(lcSession, "rejected transition %s -> %s",
                   qUtf8Printable(toString(m_currentSession->status)), qUtf8Printable(toString(next)));
        return false;
    }
    Session session = *m_currentSession;
    session.status = next;
    setCurrentSession(session);
    return true;
}

void SessionManager::recordCurrent()
{
    // The figures are refreshed before the upsert, so the stored copy carries the latest focused
    // time and lastSeenAt, the instant recovery would pause from.
    if (m_currentSession) {
        Session session = *m_currentSession;
        session.refreshDerived(m_clock.now());
        setCurrentSession(session);
        m_archive.upsert(session);
    }
    Q_EMIT archiveChanged();
    m_keptAsideIsCurrent = false;
}

void SessionManager::persist()
{
    // The archive must be up to date before save() writes it. The callback comes last, so it sees
    // the outcome in lastSaveError().
    recordCurrent();
    save();
    if (onStateChanged)
        onStateChanged();
}

void SessionManager::save(bool retrying)
{
    // After a failed load the archive in memory lacks the stored history, and saving it would
    // replace that history with this run alone.
    if (m_loadError) {
        keepAside();
        return;
    }
    const Result<void> saved = m_store->save(m_archive);
    if (saved.hasError()) {
        // A retry that fails again said nothing new.
        if (retrying)
            qCDebug(lcSession, "failed to save history again: %s", qUtf8Printable(saved.error().message));
        else
            qCCritical(lcSession, "failed to save history: %s", qUtf8Printable(saved.error().message));
        // This starts the retry timer if none is running. The check that follows spares each retry
        // from writing an unchanged archive aside again, as the flag is cleared only when the
        // archive changes.
        setLastSaveError(saved.error());
        // Until a save goes through, a quit or a crash must not lose the run.
        if (!m_keptAsideIsCurrent)
            keepAside();
        return;
    }
    if (m_lastSaveError)
        qCInfo(lcSession, "saved the history again");
    // The history now holds everything the kept files held.
    QStringList kept = std::exchange(m_takenIn, {});
    // This run's own aside file is now redundant too. Forgetting its location also makes
    // unsavedRunFile() empty again.
    if (m_unsavedRunFile)
        kept.append(*std::exchange(m_unsavedRunFile, std::nullopt));
    // Deleting comes only after the successful save, so the sessions are on disk in at least one
    // place throughout. A file that cannot be deleted is logged and does not turn the save into a
    // failure.
    for (const QString &location : std::as_const(kept)) {
        if (const Result<void> removed = m_store->removeKeptRun(location); removed.hasError())
            qCWarning(lcSession, "%s", qUtf8Printable(removed.error().message));
    }
    setLastSaveError(std::nullopt);
}

void SessionManager::keepAside()
{
    const Result<QString> kept = m_store->saveAside(m_archive);
    if (kept.hasError()) {
        qCCritical(lcSession, "failed to keep this run's sessions aside: %s",
                   qUtf8Printable(kept.error().message));
        // Without a loaded history the aside copy is the only one, so failing to write it is the
        // save error and gets retried. Otherwise save() has already recorded the store's error,
        // which stays.
        if (m_loadError)
            setLastSaveError(kept.error());
        return;
    }
    m_keptAsideIsCurrent = true;
    if (m_loadError)
        setLastSaveError(std::nullopt);
    // An empty location means the run is not kept in a file. The warning appears once per
    // location, not at each write.
    if (!kept->isEmpty() && m_unsavedRunFile != *kept) {
        m_unsavedRunFile = *kept;
        qCWarning(lcSession, "this run's sessions are kept in %s", qUtf8Printable(*kept));
    }
}

void SessionManager::takeInKeptRuns()
{
    const QList<SessionStore::KeptRun> runs = m_store->keptRuns();
    if (runs.isEmpty())
        return;
    // Each merge lets the run's copy win, so where two runs hold the same session, the later one
    // in the list decides.
    for (const SessionStore::KeptRun &run : runs) {
        const qsizetype changed = m_archive.merge(run.archive);
        qCWarning(lcSession, "took in %lld sessions from %s, which an earlier run kept aside",
                  qint64(changed), qUtf8Printable(run.location));
        m_takenIn.append(run.location);
    }
    // Deletes the kept files if it succeeds. If it fails, their locations stay in m_takenIn for
    // the next save that goes through.
    save();
}

void SessionManager::setLastSaveError(const std::optional<Error> &error)
{
    // The same error coming back from a retry sends no signal.
    if (m_lastSaveError == error)
        return;
    // The first failure starts the timer, a different one leaves it running at its pace, and a
    // success stops it.
    m_lastSaveError = error;
    // At an exit no event loop runs a timer again, and Qt's may be gone.
    if (!m_exiting && !m_lastSaveError)
        m_retryTimer.reset();
    else if (!m_exiting && !m_retryTimer)
        m_retryTimer = m_clock.callEvery(saveRetryInterval, [this] { save(true); });
    Q_EMIT lastSaveErrorChanged();
}

void SessionManager::recoverInterruptedSession()
{
    // Searches from the end, so the active session nearest to it is the one brought back, and the
    // search stops there.
    for (auto it = m_archive.sessions.crbegin(); it != m_archive.sessions.crend(); ++it) {
        if (!isActive(it->status))
            continue;
        // If the app was last seen at 10:05 and the user resumes at 11:10, the 65 minutes between
        // become a pause and not focus. A session that was already paused keeps its own open
        // pause.
        const Session session = it->recovered();
        if (it->status == SessionStatus::running)
            qCInfo(lcSession, "recovered interrupted session from %s",
                   logText(session.lastSeenAt).constData());
        setCurrentSession(session);
        setPausedBySleep(false);
        // Changes memory only; the paused state reaches the file with the next save. The flag is
        // cleared because an aside copy written during the merge's save no longer matches.
        m_archive.upsert(session);
        m_keptAsideIsCurrent = false;
        return;
    }
}

void SessionManager::updateTicking()
{
    if (m_currentSession && isActive(m_currentSession->status)) {
        // A running timer is kept, so calling this again does not shift the beat of the ticks.
        if (!m_timer)
            m_timer = m_clock.callEvery(1.0, [this] { tick(m_clock.now()); });
    } else {
        // May run inside the timer's own call (a tick that completes the session): allowed.
        m_timer.reset();
    }
}

void SessionManager::setCurrentSession(const std::optional<Session> &session)
{
    // Compares whole sessions, so a change in a single link or pause is enough to signal.
    if (m_currentSession == session)
        return;
    m_currentSession = session;
    Q_EMIT currentSessionChanged();
}

void SessionManager::setNow(const QDateTime &now)
{
    if (m_now == now)
        return;
    m_now = now;
    Q_EMIT nowChanged();
}

// The flag lives only here and not in the stored session, so a sleep pause is an ordinary pause
// after a restart.
void SessionManager::setPausedBySleep(bool value)
{
    if (m_pausedBySleep == value)
        return;
    m_pausedBySleep = value;
    Q_EMIT pausedBySleepChanged();
}

void SessionManager::setActiveMode(const std::optional<FocusMode> &mode)
{
    if (m_activeMode == mode)
        return;
    m_activeMode = mode;
    Q_EMIT activeModeChanged();
}

} // namespace stillwick

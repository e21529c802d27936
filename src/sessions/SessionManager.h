#pragma once

#include "sessions/FocusMode.h"
#include "sessions/SessionArchive.h"
#include "sessions/SessionStore.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace stillwick {

class Clock;
class ClockTimer;
class PreferencesStore;

// The one session engine: owns the current session (at most one), the in-memory history and
// the one-second session clock. Transitions are guarded (an illegal one is refused, logged
// and reported as false), and the whole history is saved after every change, never on a tick.
// On construction it loads the history and brings back the session that was running or
// paused when the app last stopped, paused. Main thread only.
//
// When the history cannot be loaded (a read error, or a damaged file that could not be moved
// aside) the engine starts empty and never saves over the stored history for the rest of the
// run: this run's sessions are kept aside instead (SessionStore::saveAside), so nothing is
// lost. loadError() says why and unsavedRunFile() where the run's sessions are, for the
// diagnostics and the main window.
//
// A save that fails (a full disk) leaves the change in memory and keeps the whole archive
// aside; lastSaveError() says why, for the views, until a save succeeds. The engine saves
// again at the next change, every saveRetryInterval seconds and as it goes away (the app
// quitting). A later run that loads the history takes in what earlier runs kept aside and
// deletes those files once it has saved them.
class SessionManager : public QObject {
    Q_OBJECT
public:
    // How often a failed save is tried again while nothing changes.
    static constexpr double saveRetryInterval = 30;

    SessionManager(std::shared_ptr<SessionStore> store, PreferencesStore &preferences, Clock &clock,
                   QObject *parent = nullptr);
    // A last save when the last one failed.
    ~SessionManager() override;

    // The save a quit makes: a running session is saved with its focus up to now (a crash
    // keeps what the last change saved), and a failed save is tried once more. Fails while
    // this run's changes are still not in the history (lastSaveError()). From then on the
    // quit's figures stand: saveAtExit() leaves them as they are.
    Result<void> saveAtQuit();
    // The same save at an exit with no event loop left (the display went away), quiet: the file
    // is written first and nothing is told of it, no signal and no timer, for what would hear
    // them may be gone already. After saveAtQuit() only a save that failed is tried once more.
    Result<void> saveAtExit();

    const SessionArchive &archive() const { return m_archive; }
    // The running or paused session.
    const std::optional<Session> &currentSession() const { return m_currentSession; }
    // The instant of the last tick (or start, or construction): what countdowns are drawn against.
    QDateTime now() const { return m_now; }
    // Whether the current pause was caused by the system going to sleep.
    bool pausedBySleep() const { return m_pausedBySleep; }
    // The mode the current session was started with; none after crash recovery.
    const std::optional<FocusMode> &activeMode() const { return m_activeMode; }
    // Whether the one-second clock runs: exactly while a session is running or paused.
    bool hasTimer() const { return m_timer != nullptr; }
    const std::optional<Error> &loadError() const { return m_loadError; }
    // Where a history that could not be decoded was set aside at the start, this run having
    // started a new one; none when the history loaded.
    const std::optional<QString> &setAsideHistory() const { return m_setAsideHistory; }
    // Where this run's sessions are kept when the history could not be loaded or saved;
    // nothing until the first of them was kept, once a save has taken them in, or when they
    // are not in a file.
    const std::optional<QString> &unsavedRunFile() const { return m_unsavedRunFile; }
    // Why the last save failed (or, without a loaded history, the last keeping aside); none
    // once one succeeds.
    const std::optional<Error> &lastSaveError() const { return m_lastSaveError; }

    // Cancels a current session, then starts `mode` for `duration` seconds (the mode's default
    // length when none is given), on `link` from its first instant when one is given. Always true.
    bool start(const FocusMode &mode, std::optional<double> duration = std::nullopt,
               const std::optional<SessionLink> &link = std::nullopt);
    bool pause(PauseReason reason);
    bool resume();
    // Ends the running or paused session as cancelled or completed.
    bool end(bool cancelled);
    // Moves the clock on; completes a running session whose focused time reached its plan.
    void tick(const QDateTime &at);
    // Ends the current planner link and begins `link` (or none); returns the link that ended.
    std::optional<SessionLink> switchLink(const std::optional<SessionLink> &link);
    // Logs a distraction on a running session; ignored otherwise.
    void recordDistraction(const QString &bundleIdentifier, const QString &appName,
                           const std::optional<QString> &site = std::nullopt);
    void recordSkip();
    // The planner accepted the row of one link, or (linkID == sessionID) of a session without links.
    void markLinkSynced(const QUuid &sessionID, const QUuid &linkID, const QDateTime &at);
    // The planner refused that row for good; it keeps `message` and is not sent again.
    void markLinkRejected(const QUuid &sessionID, const QUuid &linkID, const QDateTime &at,
                          const QString &message);
    // Forgets every refusal, so those rows are sent again; returns how many there were.
    int clearRejections();
    // Focused time on a planner task still on its way to the planner (refused rows are not).
    double unsyncedFocusedDuration(const QString &taskID, const QDateTime &asOf) const;
    // The planner account new sessions and links are recorded under (its user id), so their
    // rows go to that account only; none while no account is known.
    const std::optional<QString> &recordingAccount() const { return m_recordingAccount; }
    void setRecordingAccount(const std::optional<QString> &uid) { m_recordingAccount = uid; }
    // Completed sessions that started today (in the preferred time zone), latest first.
    QList<Session> sessionsCompletedToday() const;

    // Assigned once by the hub. Each runs after the save of the change it reports.
    std::function<void(const Session &)> onSessionStarted;
    std::function<void(const Session &)> onSessionCompleted;
    std::function<void(const Session &)> onSessionCancelled;
    // After the save of every change, whether or not it succeeded.
    std::function<void()> onStateChanged;

Q_SIGNALS:
    void archiveChanged();
    void currentSessionChanged();
    void nowChanged();
    void pausedBySleepChanged();
    void activeModeChanged();
    void lastSaveErrorChanged();

private:
    bool transition(SessionStatus next);
    void markRow(const QUuid &sessionID, const QUuid &linkID,
                 const std::function<void(Session &)> &markSession,
                 const std::function<void(SessionLink &)> &markLink);
    // The current session brought up to now in the archive, which is then to be saved.
    void recordCurrent();
    // A running session saved with its focus up to now when asked, else a failed save tried again.
    Result<void> saveAtEnd(bool focusUpToNow);
    void persist();
    // Writes the archive to the store, or aside while the store must not be written; a retry
    // writes what an earlier call failed to.
    void save(bool retrying = false);
    void keepAside();
    // Takes in the runs earlier runs kept aside and saves them into the store.
    void takeInKeptRuns();
    void setLastSaveError(const std::optional<Error> &error);
    void recoverInterruptedSession();
    void updateTicking();

    void setCurrentSession(const std::optional<Session> &session);
    void setNow(const QDateTime &now);
    void setPausedBySleep(bool value);
    void setActiveMode(const std::optional<FocusMode> &mode);

    std::shared_ptr<SessionStore> m_store;
    PreferencesStore &m_preferences;
    Clock &m_clock;
    SessionArchive m_archive;
    std::optional<Session> m_currentSession;
    QDateTime m_now;
    bool m_pausedBySleep = false;
    std::optional<FocusMode> m_activeMode;
    std::unique_ptr<ClockTimer> m_timer;
    std::optional<Error> m_loadError;
    std::optional<QString> m_setAsideHistory;
    std::optional<QString> m_unsavedRunFile;
    std::optional<Error> m_lastSaveError;
    std::unique_ptr<ClockTimer> m_retryTimer;
    // Whether the archive kept aside is the one in memory.
    bool m_keptAsideIsCurrent = false;
    // Kept runs of earlier runs that this run took in, deleted once a save holds them.
    QStringList m_takenIn;
    std::optional<QString> m_recordingAccount;
    bool m_savedForQuit = false;
    // From an exit's save on, nothing starts or stops a timer.
    bool m_exiting = false;
};

} // namespace stillwick

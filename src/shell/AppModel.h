#pragma once

#include "planner/NetworkAccess.h"
#include "planner/VerdaleCategory.h"
#include "planner/VerdaleDeepLink.h"
#include "planner/VerdaleHabit.h"
#include "planner/VerdaleRouter.h"
#include "planner/VerdaleTask.h"
#include "planner/VerdaleWeekFocus.h"
#include "platform/CancelToken.h"
#include "platform/KeyboardActivity.h"
#include "platform/NetworkReachability.h"
#include "platform/PlatformSeams.h"
#include "platform/Result.h"
#include "sessions/CycleStep.h"
#include "sessions/FocusMode.h"
#include "sessions/Session.h"
#include "sessions/SessionLink.h"
#include "shell/OverlayRoute.h"
#include "shell/OverlayRouter.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QWidget;

namespace stillwick {

class AppBlocker;
class BannerPresenter;
class ClockTimer;
class CycleCoordinator;
class Diagnostics;
class DistractionMonitor;
class FocusLinks;
class InstalledApps;
class ModeStore;
class NotificationService;
class OverlayPresenter;
class PreferencesStore;
class SessionManager;
class SiteBlocker;
class SleepWakeMonitor;
class SoundPlayer;
class VerdaleAuth;
class VerdaleClient;
class VerdalePresence;
class VerdaleSync;

// The app's hub: builds every long-lived service in a fixed order on the platform's seams,
// owns them for the life of the process, wires their callbacks to itself, and holds what no
// single service owns: the pending wake and session-end prompts, the loop's auto-start
// countdown, the blocking pause and the planner's lists. Views read it and call into it or
// into its services. Main thread only; nothing here waits on an event loop.
//
// Construction starts the observers (sleep and wake, the front application, notification
// actions, application activation, network reachability), the browser bridge, and one
// start-up task that loads the planner sign-in and sends what is waiting.
class AppModel : public QObject {
    Q_OBJECT
public:
    // Makes the view an overlay window hosts for a route: the wake prompt, the session-end
    // prompt or the break overlay. Installed by the view layer before it installs the windows.
    using OverlayContentFactory = std::function<QWidget *(const OverlayRoute &, AppModel &)>;

    static constexpr double verdaleRefreshThrottle = 20;
    static constexpr double verdaleCategoryThrottle = 600;
    // The pause asked for by a banner's "Pause blocking 5m".
    static constexpr int bannerPauseMinutes = 5;
    // How long the banner shown instead of a session-end notice stays.
    static constexpr double fallbackBannerSeconds = 6;

    explicit AppModel(PlatformSeams platform, QObject *parent = nullptr);
    ~AppModel() override;

    // The hub as a task that may outlive it holds it: gone as soon as the hub's destructor has
    // begun, not only once QObject's has run. Replies aborted while the members are destroyed
    // wake their waiters at once, and those must not reach members already gone.
    class Ref {
    public:
        explicit Ref(AppModel *hub) : m_hub(hub) {}
        explicit operator bool() const { return m_hub && !m_hub->m_destroying; }
        bool operator!() const { return !bool(*this); }
        AppModel *operator->() const { return m_hub.data(); }
        AppModel *get() const { return bool(*this) ? m_hub.data() : nullptr; }

    private:
        QPointer<AppModel> m_hub;
    };

    // The process's one hub, set by whoever creates it (the app's entry); none in the
    // self-check and in tests that do not set it. Services never use it.
    static AppModel *shared();
    static void setShared(AppModel *hub);

    // The services, built once and kept for the life of the hub.
    PreferencesStore &preferences() const { return *m_preferences; }
    ModeStore &modes() const { return *m_modes; }
    SessionManager &sessions() const { return *m_sessions; }
    NotificationService &notifications() const { return *m_notifications; }
    CycleCoordinator &cycle() const { return *m_cycle; }
    OverlayPresenter &overlay() const { return *m_overlay; }
    SoundPlayer &sounds() const { return *m_sounds; }
    InstalledApps &installedApps() const { return *m_installedApps; }
    VerdaleAuth &verdaleAuth() const { return *m_verdaleAuth; }
    // Always present once the hub is built, whether or not the planner is configured.
    VerdaleClient *verdale() const { return m_verdale.get(); }
    VerdaleSync *verdaleSync() const { return m_verdaleSync.get(); }
    VerdalePresence *verdalePresence() const { return m_verdalePresence.get(); }
    BannerPresenter &banner() const { return *m_banner; }
    AppBlocker &blocker() const { return *m_blocker; }
    SiteBlocker &siteBlocker() const { return *m_siteBlocker; }
    SleepWakeMonitor &sleepWake() const { return *m_sleepWake; }
    DistractionMonitor &distraction() const { return *m_distraction; }
    Diagnostics &diagnostics() const { return *m_diagnostics; }
    FocusLinks &focusLinks() const { return *m_focusLinks; }
    Clock &clock() const { return m_platform.clock; }
    // The desktop's keyboard, for the windows that take it unasked.
    KeyboardActivity &keyboard() const { return m_platform.keyboard; }
    const PlatformSeams &platform() const { return m_platform; }
    // The history file; none when the history lives in memory only.
    const std::optional<QString> &storeURL() const { return m_storeURL; }
    // Why the settings could not be saved, for the views, until a save goes through. They are
    // saved again at the next change, every settingsRetryInterval seconds and as the hub goes.
    const std::optional<Error> &settingsSaveError() const;
    static constexpr double settingsRetryInterval = 30;

    // The planner's data as last refreshed.
    const QList<VerdaleTask> &verdaleTasks() const { return m_verdaleTasks; }
    const QList<VerdaleHabit> &verdaleHabits() const { return m_verdaleHabits; }
    void setVerdaleTasks(const QList<VerdaleTask> &tasks);
    void setVerdaleHabits(const QList<VerdaleHabit> &habits);
    void setVerdaleWeekFocus(const VerdaleWeekFocus &focus);
    const QList<VerdaleCategory> &verdaleCategories() const { return m_verdaleCategories; }
    const VerdaleWeekFocus &verdaleWeekFocus() const { return m_verdaleWeekFocus; }
    bool isLoadingVerdale() const { return m_isLoadingVerdale; }
    // The last refresh failure shown to the user.
    const std::optional<QString> &verdaleLoadError() const { return m_verdaleLoadError; }
    const std::optional<QDateTime> &verdaleRefreshedAt() const { return m_verdaleRefreshedAt; }

    // Whether the start-up task has run through all its steps.
    bool isStartupFinished() const { return m_startupFinished; }

    // The end of the user's blocking pause as the views show it. Setting it (the blocking
    // strip's Resume sets none) changes this copy only; the monitor's copy is set beside it.
    const std::optional<QDateTime> &blockingPausedUntil() const { return m_blockingPausedUntil; }
    void setBlockingPausedUntil(const std::optional<QDateTime> &until);

    // The wake prompt waiting for its answer.
    const std::optional<WakeRequest> &pendingWake() const { return m_pendingWake; }
    // The session-end prompt not yet answered; its "Stop for now" sets none.
    const std::optional<SessionEndContext> &pendingEnd() const { return m_pendingEnd; }
    void setPendingEnd(const std::optional<SessionEndContext> &context);
    // The loop step the end prompt offers and its countdown will start.
    const std::optional<CycleStep> &queuedStep() const { return m_queuedStep; }
    // When the countdown starts the queued step; none while no countdown runs.
    const std::optional<QDateTime> &autoStartDeadline() const { return m_autoStartDeadline; }
    // Whether the countdown was armed for the end prompt on screen (at most once per prompt).
    bool countdownArmed() const { return m_countdownArmed; }

    // The one start sequence every place that starts a session runs: cancel a pending
    // auto-start, ask for notification permission once, start on the planner link (a current
    // session is cancelled first), re-arm the loop, roll its day over and plan the upcoming
    // step. `duration` none: the mode's default length.
    void startSession(const FocusMode &mode, std::optional<double> duration = std::nullopt,
                      const std::optional<SessionLink> &link = std::nullopt);
    // Pauses hiding and tab closing for `minutes` from now (both copies).
    void pauseBlocking(int minutes);
    // Seconds left of the blocking pause at `asOf`; none when there is none or it is over.
    std::optional<double> blockingPauseRemaining(const QDateTime &asOf) const;
    // A running session whose mode blocks something.
    bool isBlockingActive() const;
    // The break overlay's "Skip break": cancels a running or paused break and offers the next
    // focus step of the loop.
    void skipBreak();
    // Drops the queued step and stops its countdown.
    void cancelAutoStart();

    // Routes the overlay from the hub's state, shows it, and arms the countdown when the end
    // prompt with a queued step is on screen for the first time.
    void syncOverlay();
    // The user touched the end prompt: the countdown stops for good; the step stays offered.
    void userIsChoosing();
    void startFromEndPrompt(const FocusMode &mode, std::optional<double> duration = std::nullopt);
    // The end prompt's "Start now".
    void startQueuedStepNow();
    // Puts the wake prompt up, naming the paused session if there is one.
    void presentWakePrompt();
    // Applies the wake prompt's answer; the prompt goes away in every case.
    void handleWakeChoice(const WakeChoice &choice);
    // Shows the end prompt of a made-up 25-minute Work session with a 5-minute break queued.
    void demoSessionEndOverlay();

    void setOverlayContentFactory(OverlayContentFactory factory);

    // Brings the main window forward and activates the app; set by the app's entry, which owns
    // the window (links ask for it).
    std::function<void()> onShowMainWindow;

    // The week's undone planner tasks of today, and of the earlier days of this planner week,
    // in the hub's order; today is the current date in the preferred time zone.
    QList<VerdaleTask> verdaleTasksForToday() const;
    QList<VerdaleTask> verdaleTasksEarlierThisWeek() const;

    // One of the app's own links: the main window comes forward, and a focus link goes to
    // focusLinks().
    void handle(const VerdaleDeepLink &link);

    // Planner-driven starts: what a start on a task would use and do, and doing it.
    VerdaleRouter::Target routingTarget(const VerdaleTask &task) const;
    // The running or paused session as routing sees it.
    std::optional<VerdaleRouter::Current> routingCurrent() const;
    VerdaleRouter::Route route(const VerdaleTask &task,
                               const std::optional<FocusMode> &mode = std::nullopt) const;
    VerdaleRouter::Action action(const VerdaleTask &task,
                                 const std::optional<FocusMode> &mode = std::nullopt) const;
    void perform(const VerdaleRouter::Action &action, const SessionLink &link);
    // Starts the task by its route (a chosen mode, a length replacing the routed one), ends a
    // break first, only moves the link of a focus session on another item, or does nothing
    // when it already runs.
    void startOnVerdale(const VerdaleTask &task, const std::optional<FocusMode> &mode = std::nullopt,
                        std::optional<int> minutes = std::nullopt);
    // Moves the current session's planner link to `link` (or none); a closed link's time is
    // sent to the planner in the background, its habit ticked off first.
    void switchVerdaleLink(const std::optional<SessionLink> &link);

    // The same for habits: their route, what a start would do, and the start.
    VerdaleRouter::Route route(const VerdaleHabit &habit,
                               const std::optional<FocusMode> &mode = std::nullopt) const;
    VerdaleRouter::Action action(const VerdaleHabit &habit,
                                 const std::optional<FocusMode> &mode = std::nullopt) const;
    void startOnVerdale(const VerdaleHabit &habit, const std::optional<FocusMode> &mode = std::nullopt);
    // Always a new session on the task, whatever runs.
    void restartOnVerdale(const VerdaleTask &task, const std::optional<FocusMode> &mode = std::nullopt);
    // Pins a mode to the task's category, else to its master task; none removes the rule.
    void alwaysUse(const std::optional<FocusMode> &mode, const VerdaleTask &task);
    // The mode the category rule, else the master-task pin, names for the task.
    std::optional<FocusMode> pinnedMode(const VerdaleTask &task) const;

    // Refreshes this week's tasks, today's habits, the categories (at most every 600 s) and the
    // week's focus; unforced at most every 20 s; a call while one runs is dropped. A failure
    // becomes verdaleLoadError; never throws. Signed out: empties the lists.
    QCoro::Task<void> refreshVerdale(bool force = false);
    // When the categories were last fetched.
    const std::optional<QDateTime> &verdaleCategoriesFetchedAt() const
    {
        return m_verdaleCategoriesFetchedAt;
    }
    // The built-in categories, the planner's own, then any other seen on this week's tasks.
    QList<VerdaleCategory> verdaleCategoryCatalogue() const;
    // Stops the poll, deletes this device's live record (waiting at most signOutClearLimit
    // seconds), then signs out and forgets the lists and the held link.
    QCoro::Task<void> signOutOfVerdale();
    // Whether the 60-second refresh loop exists (running, or ended by itself).
    bool hasVerdaleTicker() const { return m_verdaleTicker.has_value(); }

    static constexpr double verdaleTickerInterval = 60;
    static constexpr double signOutClearLimit = 5;

    // What a quit does before the app ends, however it was asked for (its own Quit, a signal):
    // a running session is saved with its focus up to now, a failed save of the history is
    // tried once more, and when it fails again a notice says so and where this run's copy is;
    // settings that could not be saved are tried once more, and a notice says they are lost
    // when they still cannot be; the planner's live record of a running or paused session says
    // what the next start brings back. Waits at most quitWaitLimit seconds for the planner and
    // the notices.
    QCoro::Task<void> prepareToQuit();
    static constexpr double quitWaitLimit = 1;
    // What a quit saves, at once and logged: the running session with its focus up to now, and
    // a history or settings whose save failed, tried once more. Returns why each failed.
    struct QuitSaveErrors {
        std::optional<Error> history;
        std::optional<Error> settings;
    };
    QuitSaveErrors saveAtQuit();
    // The same saves for an end with no event loop left to tell the user or the planner (the
    // display went away), made quietly: written first and told to no view, whose animations'
    // timers are gone by then. A quit's own save already made keeps its figures.
    QuitSaveErrors saveAtExit();

Q_SIGNALS:
    void blockingPausedUntilChanged();
    void pendingWakeChanged();
    void pendingEndChanged();
    void queuedStepChanged();
    void autoStartDeadlineChanged();
    void verdaleTasksChanged();
    void verdaleHabitsChanged();
    void verdaleCategoriesChanged();
    void verdaleWeekFocusChanged();
    void isLoadingVerdaleChanged();
    void verdaleLoadErrorChanged();
    void verdaleRefreshedAtChanged();
    void settingsSaveErrorChanged();

private:
    void wireCallbacks();
    void wireOverlayContent();
    void watchForActivity();
    void followSettingsSaves();
    // Logs a quit's history save that failed, and tries the settings once more.
    QuitSaveErrors finishSaves(const Result<void> &history);
    QCoro::Task<void> startupTask();

    // Session start and end.
    void startStep(const CycleStep &step);
    FocusMode modeFor(const Session &session) const;
    void handleSessionStarted(const Session &session);
    void handleSessionCompleted(const Session &session);
    void handleSessionCancelled(const Session &session);
    void cleanUpAfter(const Session &session);
    void showFallbackBanner(const Session &session);
    void startFromNotification(ModeKind kind);
    // A running session the monitor was not told of at its start (one brought back by crash
    // recovery and resumed): hands its mode over, without the start's side effects.
    void adoptRunningSession();

    // Overlays, countdown and wake.
    OverlayRouter::State overlayState() const;
    // A running session about to end brings a prompt up: the keys and clicks of the moments before
    // it were on their way to what was there, and are watched for from a little before.
    void watchBeforePrompt();
    void armCountdown();
    QCoro::Task<void> countdownTask(QDateTime deadline, CycleStep step, CancelToken token);
    void stopCountdownTask();
    void presentEndPrompt(const Session &session, const std::optional<CycleStep> &step);
    void handleWake();
    void noteSleep();

    // The planner half: pushes a finished session, and reacts to activity and the network.
    void pushToVerdale(const Session &session);
    void handleActivation();
    // The planner's share of becoming active: a refresh, then the 60-second loop and the poll.
    QCoro::Task<void> refreshAndKeepCurrent();
    void handleResignation();
    void handleNetworkPath(NetworkReachability::Status status);
    bool isSignedIn() const;
    QCoro::Task<void> refreshVerdaleCategories();
    QCoro::Task<void> refreshVerdaleWeekFocus();
    void pruneVerdalePins();
    void startVerdaleTicker();
    QCoro::Task<void> verdaleTickerLoop(CancelToken token);
    void handleSignedInChanged();
    QCoro::Task<void> registerDevice();
    void setVerdaleCategories(const QList<VerdaleCategory> &categories);
    void setLoadingVerdale(bool loading);
    void setVerdaleLoadError(const std::optional<QString> &error);
    void setVerdaleRefreshedAt(const std::optional<QDateTime> &instant);

    void setPendingWake(const std::optional<WakeRequest> &request);
    void setQueuedStep(const std::optional<CycleStep> &step);
    void setAutoStartDeadline(const std::optional<QDateTime> &deadline);

    static inline AppModel *s_shared = nullptr;

    NetworkAccess plannerNetwork();

    PlatformSeams m_platform;
    // A child, not a member: it goes in QObject's own destructor, once the guards the hub's
    // steps hold read null, so the replies it drops wake no step into members already gone.
    QNetworkAccessManager *m_network = nullptr;

    std::unique_ptr<NotificationService> m_notifications;
    std::unique_ptr<OverlayPresenter> m_overlay;
    std::unique_ptr<InstalledApps> m_installedApps;
    std::unique_ptr<VerdaleAuth> m_verdaleAuth;
    std::unique_ptr<BannerPresenter> m_banner;
    std::unique_ptr<KeyboardActivity::Watch> m_promptWatch;
    std::unique_ptr<AppBlocker> m_blocker;
    std::unique_ptr<SiteBlocker> m_siteBlocker;
    std::unique_ptr<PreferencesStore> m_preferences;
    std::optional<QString> m_storeURL;
    std::unique_ptr<ModeStore> m_modes;
    std::unique_ptr<SessionManager> m_sessions;
    std::unique_ptr<CycleCoordinator> m_cycle;
    std::unique_ptr<SoundPlayer> m_sounds;
    std::unique_ptr<SleepWakeMonitor> m_sleepWake;
    std::unique_ptr<DistractionMonitor> m_distraction;
    std::unique_ptr<VerdaleClient> m_verdale;
    std::unique_ptr<VerdaleSync> m_verdaleSync;
    std::unique_ptr<VerdalePresence> m_verdalePresence;
    std::unique_ptr<Diagnostics> m_diagnostics;
    std::unique_ptr<FocusLinks> m_focusLinks;

    // The planner half's state.
    QList<VerdaleTask> m_verdaleTasks;
    QList<VerdaleHabit> m_verdaleHabits;
    QList<VerdaleCategory> m_verdaleCategories;
    VerdaleWeekFocus m_verdaleWeekFocus = VerdaleWeekFocus::empty();
    bool m_isLoadingVerdale = false;
    std::optional<QString> m_verdaleLoadError;
    std::optional<QDateTime> m_verdaleRefreshedAt;
    std::optional<QDateTime> m_verdaleCategoriesFetchedAt;
    std::optional<CancelToken> m_verdaleTicker;
    quint64 m_registrationGeneration = 0;
    // Cancelled as the hub goes, so a registration waiting to retry ends with it.
    CancelToken m_registrationRetry;
    std::shared_ptr<void> m_settingsSaveWatch;
    std::unique_ptr<ClockTimer> m_settingsRetry;
    // As the desktop last told us.
    bool m_destroying = false;
    bool m_applicationActive = false;
    bool m_startupFinished = false;

    std::optional<QDateTime> m_blockingPausedUntil;
    std::optional<WakeRequest> m_pendingWake;
    std::optional<SessionEndContext> m_pendingEnd;
    bool m_countdownArmed = false;
    std::optional<CycleStep> m_queuedStep;
    std::optional<QDateTime> m_autoStartDeadline;
    std::optional<CancelToken> m_autoStartTask;
    bool m_isSkippingBreak = false;

    // A wake notice after one already handled, with no sleep between, is the same wake-up
    // reported again (system and displays): it must not ask a second time.
    bool m_wakeHandled = false;
    // The session whose mode the distraction monitor was last handed.
    std::optional<QUuid> m_monitoredSessionID;
    OverlayContentFactory m_overlayContentFactory;
};

} // namespace stillwick

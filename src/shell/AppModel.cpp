// The hub: builds the services in their order, wires their callbacks to itself and starts the
// work a launch begins with.
#include "AppModel.h"

#include "blocking/AppBlocker.h"
#include "blocking/DistractionMonitor.h"
#include "blocking/InstalledApps.h"
#include "blocking/SiteBlocker.h"
#include "planner/KeychainStore.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleClient.h"
#include "planner/VerdaleConfig.h"
#include "planner/VerdalePresence.h"
#include "planner/VerdaleSync.h"
#include "platform/BrowserBridge.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Logging.h"
#include "platform/Paths.h"
#include "platform/SleepWakeSource.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/InMemorySessionStore.h"
#include "sessions/JSONSessionStore.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "sessions/SleepWakeMonitor.h"
#include "shell/BannerPresenter.h"
#include "shell/Diagnostics.h"
#include "shell/FocusLinks.h"
#include "shell/NotificationService.h"
#include "shell/OverlayPresenter.h"
#include "shell/SoundPlayer.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace stillwick {

// Null until setShared has run, and again once the registered hub has been destroyed.
AppModel *AppModel::shared()
{
    return s_shared;
}

// Only the pointer is kept: whoever created the hub still owns it, and the hub's destructor clears
// the entry.
void AppModel::setShared(AppModel *hub)
{
    s_shared = hub;
}

// Each service takes references to ones built above it, so the order of these steps is fixed by
// those dependencies. The header declares the members so that a dependent goes first: members are
// destroyed in reverse, for example m_distraction before m_sessions, m_preferences and m_blocker,
// and m_platform, which lends the clock and the seams, last of all. A new service needs its place
// in both orders.
AppModel::AppModel(PlatformSeams platform, QObject *parent) : QObject(parent), m_platform(std::move(platform))
{
    Clock &clock = m_platform.clock;
    const std::shared_ptr<Defaults> &defaults = m_platform.defaults;
    // Comes before any service is built, so a settings save that fails while they start up is
    // already followed.
    followSettingsSaves();

    m_notifications = std::make_unique<NotificationService>(m_platform.notifications);
    m_overlay = std::make_unique<OverlayPresenter>(m_platform.workspace);
    m_installedApps = std::make_unique<InstalledApps>();
    m_verdaleAuth = std::make_unique<VerdaleAuth>(
        VerdaleConfig::load(QString::fromLatin1(VerdaleConfig::resourcePath), *defaults), plannerNetwork(),
        KeychainStore(m_platform.secretStore, QString::fromLatin1(KeychainStore::verdaleService),
                      QString::fromLatin1(KeychainStore::refreshTokenAccount)),
        defaults, clock, m_platform.urlOpener);
    m_banner = std::make_unique<BannerPresenter>(clock, m_platform.keyboard);
    m_blocker = std::make_unique<AppBlocker>(m_platform.workspace, clock);
    m_siteBlocker = std::make_unique<SiteBlocker>(m_platform.workspace, m_platform.browserBridge, clock);
    m_preferences = std::make_unique<PreferencesStore>(defaults);

    std::shared_ptr<SessionStore> store;
    const Result<QString> location = JSONSessionStore::defaultFileURL();
    if (location.ok()) {
        store = std::make_shared<JSONSessionStore>(location.value(), clock,
                                                   JSONSessionStore::defaultSpareFolder(location.value()));
        // Set on this branch only: an empty m_storeURL is how storeURL() tells that the history is
        // not on disk.
        m_storeURL = location.value();
    } else {
        qCCritical(lcApp, "falling back to in-memory store: %s", qUtf8Printable(location.error().message));
        store = std::make_shared<InMemorySessionStore>(SessionArchive::empty());
    }

    m_modes = std::make_unique<ModeStore>(defaults, *m_preferences);
    m_sessions = std::make_unique<SessionManager>(store, *m_preferences, clock);
    m_cycle = std::make_unique<CycleCoordinator>(*m_preferences, defaults, clock);
    m_sounds = std::make_unique<SoundPlayer>(*m_preferences, m_platform.soundOutput);
    m_sleepWake = std::make_unique<SleepWakeMonitor>(*m_sessions, m_platform.sleepWake, clock);
    // The callback below holds this bare pointer. That holds up because m_sounds is declared
    // before m_distraction and therefore outlives it.
    SoundPlayer *sounds = m_sounds.get();
    m_distraction = std::make_unique<DistractionMonitor>(
        *m_sessions, *m_preferences, *m_modes, *m_banner,
        [sounds](const QString &name) { sounds->play(name); }, *m_blocker, *m_siteBlocker,
        m_platform.workspace, clock);
    m_distraction->wireSiteBlocker();

    // The preferences' own rule, the one the self-check runs too.
    m_preferences->seedVerdaleRoutingOnce(m_modes->modes());
    // Before the callbacks: an ended session tells it.
    m_focusLinks = std::make_unique<FocusLinks>(*this);
    wireCallbacks();
    wireOverlayContent();
    QPointer<AppModel> self(this);
    m_distraction->onPauseBlockingRequested = [self] {
        if (self)
            self->pauseBlocking(bannerPauseMinutes);
    };

    m_notifications->configure();
    m_sleepWake->start();
    // The hub's own note of a sleep, so the wake-up it ends is answered once.
    connect(&m_platform.sleepWake, &SleepWakeSource::willSleep, this, &AppModel::noteSleep);
    connect(&m_platform.sleepWake, &SleepWakeSource::screensDidSleep, this, &AppModel::noteSleep);
    // Started after both connections above, so that the first sleep it reports already reaches
    // noteSleep.
    m_platform.sleepWake.start();
    m_distraction->start();
    // The companion extension looks for a running app: be there for it.
    m_platform.browserBridge.start();
    // A session that was running before wireCallbacks() caused no onStateChanged the hub could
    // hear, so it is picked up here by hand.
    adoptRunningSession();

    m_verdale = std::make_unique<VerdaleClient>(*m_verdaleAuth, plannerNetwork(), clock);
    m_verdaleSync = std::make_unique<VerdaleSync>(*m_verdale, *m_verdaleAuth, *m_sessions, *m_preferences,
                                                  clock, defaults);
    m_verdalePresence = std::make_unique<VerdalePresence>(*m_verdale, *m_verdaleAuth, *m_sessions,
                                                          *m_preferences, clock, defaults);
    m_diagnostics = std::make_unique<Diagnostics>(*this);
    watchForActivity();
    // A sign-in while the app runs: this device and the poll follow the new account.
    connect(m_verdaleAuth.get(), &VerdaleAuth::signedInChanged, this, &AppModel::handleSignedInChanged);
    // The coroutine runs at once up to its first suspension and then goes on by itself; dropping
    // the returned task does not cancel it. It comes last because its steps use the planner
    // services and m_focusLinks.
    startupTask();
}

// The returned accessor captures the hub and creates the manager when first called, so the sign-in
// and the client, which each get an accessor of their own, end up sharing one manager.
NetworkAccess AppModel::plannerNetwork()
{
    // Built on the planner's first request: without an account there is none.
    return NetworkAccess([this]() -> QNetworkAccessManager & {
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        return *m_network;
    });
}

AppModel::~AppModel()
{
    // Set before anything is cancelled: a waiter woken by the cancels below then finds its Ref
    // already reading as gone.
    m_destroying = true;
    // If another hub has been registered since, that one stays.
    if (s_shared == this)
        s_shared = nullptr;
    stopCountdownTask();
    // The ticker sleeps on a clock that outlives the hub: cancelled, it ends now instead of
    // waiting on a timer nobody will fire.
    if (std::optional<CancelToken> ticker = std::exchange(m_verdaleTicker, std::nullopt))
        ticker->cancel();
    m_registrationRetry.cancel();
    // Callbacks of services that outlive this body must not reach a half-destroyed hub.
    m_sessions->onSessionStarted = nullptr;
    m_sessions->onSessionCompleted = nullptr;
    m_sessions->onSessionCancelled = nullptr;
    m_sessions->onStateChanged = nullptr;
    m_sleepWake->onWake = nullptr;
    m_overlay->contentBuilder = nullptr;
    // Let go before the final save below, whose outcome would otherwise run the observer and emit
    // a signal from a hub that is going away.
    m_settingsSaveWatch.reset();
    m_settingsRetry.reset();
    // The last chance for this run's settings.
    if (m_platform.defaults->lastSaveError())
        (void)m_platform.defaults->saveAgain();
}

const std::optional<Error> &AppModel::settingsSaveError() const
{
    return m_platform.defaults->lastSaveError();
}

// Ties the retry timer to the error state: the first failure starts it, further failures leave it
// running, and a save that goes through removes it. Since each retry uses the same saveAgain(),
// its outcome comes back through the same observer.
void AppModel::followSettingsSaves()
{
    const auto follow = [this] {
        // The second test keeps a failed retry from replacing the timer, so the beat of
        // settingsRetryInterval is not started afresh by every failure.
        if (!settingsSaveError())
            m_settingsRetry.reset();
        else if (!m_settingsRetry)
            m_settingsRetry = m_platform.clock.callEvery(settingsRetryInterval,
                                                         [this] { (void)m_platform.defaults->saveAgain(); });
        Q_EMIT settingsSaveErrorChanged();
    };
    // The handle keeps the observer registered; resetting it, as the destructor and saveAtExit()
    // do, ends the calls.
    m_settingsSaveWatch = m_platform.defaults->observeSaveError(follow);
    // A suite that failed before the hub was built.
    if (settingsSaveError())
        follow();
}

// The QPointer guards turn null only when QObject's own destructor runs, after the hub's members
// are gone. They do not cover the time in between, which is why the destructor also empties the
// session and wake callbacks.
void AppModel::wireCallbacks()
{
    QPointer<AppModel> self(this);
    m_sessions->onSessionStarted = [self](const Session &session) {
        if (self)
            self->handleSessionStarted(session);
    };
    m_sessions->onSessionCompleted = [self](const Session &session) {
        if (self)
            self->handleSessionCompleted(session);
    };
    m_sessions->onSessionCancelled = [self](const Session &session) {
        if (self)
            self->handleSessionCancelled(session);
    };
    m_notifications->onFallback = [self](const Session &session) {
        if (self)
            self->showFallbackBanner(session);
    };
    m_notifications->onStartSession = [self](ModeKind kind) {
        if (self)
            self->startFromNotification(kind);
    };
    m_sleepWake->onWake = [self] {
        if (self)
            self->handleWake();
    };
    connect(m_sessions.get(), &SessionManager::nowChanged, this, &AppModel::watchBeforePrompt);
    connect(m_sessions.get(), &SessionManager::currentSessionChanged, this, &AppModel::watchBeforePrompt);
    m_sessions->onStateChanged = [self] {
        if (!self)
            return;
        // These callbacks are set before the constructor builds m_verdalePresence, so a state
        // change in between arrives while it is still null.
        if (self->m_verdalePresence)
            self->m_verdalePresence->sessionDidChange();
        self->adoptRunningSession();
    };
}

void AppModel::wireOverlayContent()
{
    QPointer<AppModel> self(this);
    // The factory is looked up when an overlay asks for its content, not when this is wired, so it
    // may be installed later. Until then an empty widget stands in and the presenter is not handed
    // null.
    m_overlay->contentBuilder = [self](const OverlayRoute &route) -> QWidget * {
        if (!self || !self->m_overlayContentFactory)
            return new QWidget;
        return self->m_overlayContentFactory(route, *self);
    };
}

void AppModel::setOverlayContentFactory(OverlayContentFactory factory)
{
    m_overlayContentFactory = std::move(factory);
}

void AppModel::watchForActivity()
{
    QPointer<AppModel> self(this);
    // The cast fails under a plain QCoreApplication, which has no application state; then only the
    // network is followed.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this, previous = application->applicationState()](Qt::ApplicationState state) mutable {
                    // Only crossings of the active state count. Active to inactive calls
                    // handleResignation, a further step from inactive to hidden calls nothing, and
                    // hidden to active calls handleActivation. An application already active when
                    // this is wired gets no activation call.
                    const bool wasActive = previous == Qt::ApplicationActive;
                    previous = state;
                    if (state == Qt::ApplicationActive && !wasActive)
                        handleActivation();
                    else if (state != Qt::ApplicationActive && wasActive)
                        handleResignation();
                });
    }
    connect(&m_platform.network, &NetworkReachability::statusChanged, this, &AppModel::handleNetworkPath);
}

AppModel::QuitSaveErrors AppModel::saveAtQuit()
{
    return finishSaves(m_sessions->saveAtQuit());
}

// The watch is not set up again, so from here on a failed settings save is neither announced nor
// given a new retry timer.
AppModel::QuitSaveErrors AppModel::saveAtExit()
{
    // The settings' save would be told to the views through it.
    m_settingsSaveWatch.reset();
    return finishSaves(m_sessions->saveAtExit());
}

// Takes the outcome of a history save already made and only logs it; the settings are saved here,
// and only if their last save failed. An empty member in the result means that nothing of its kind
// is known to be unsaved.
AppModel::QuitSaveErrors AppModel::finishSaves(const Result<void> &history)
{
    QuitSaveErrors errors;
    if (history.hasError()) {
        const std::optional<QString> &copy = m_sessions->unsavedRunFile();
        // qUtf8Printable points into a temporary that lasts until this statement ends, so the
        // conversions have to stay inside the call.
        qCCritical(lcApp, "quitting with this run's sessions not in the history: %s; %s",
                   qUtf8Printable(history.error().message),
                   copy ? qUtf8Printable(QStringLiteral("a copy is in ") + *copy) : "no copy could be kept");
        errors.history = history.error();
    }
    if (m_platform.defaults->lastSaveError()) {
        if (const Result<void> saved = m_platform.defaults->saveAgain(); saved.hasError()) {
            qCCritical(lcApp, "quitting with this run's settings not saved: %s",
                       qUtf8Printable(saved.error().message));
            errors.settings = saved.error();
        }
    }
    return errors;
}

// The saves are made before the first co_await, so they are done even if the wait is cut short.
// The notices and the planner's record start as their tasks are created and run side by side under
// one limit: three of them take at most 1 second together, not 3.
QCoro::Task<void> AppModel::prepareToQuit()
{
    std::vector<QCoro::Task<void>> waits;
    const QuitSaveErrors errors = saveAtQuit();
    if (errors.history) {
        const std::optional<QString> &copy = m_sessions->unsavedRunFile();
        // The added slash keeps the match to whole folder names: with a runtime folder
        // /run/user/100, the path /run/user/1000/copy would otherwise match too.
        const bool goesAtLogout = copy && copy->startsWith(Paths::runtimeFolder() + QLatin1Char('/'));
        // Everything is passed as a parameter because a coroutine copies its parameters into its
        // own frame. Captures would live in the lambda object, which is gone at the end of this
        // statement while the task is still waiting.
        waits.push_back([](NotificationService *notifications, Error why, std::optional<QString> kept,
                           bool logout) -> QCoro::Task<void> {
            co_await notifications->notifyUnsaved(why, kept, logout);
        }(m_notifications.get(), *errors.history, copy, goesAtLogout));
    }
    if (errors.settings) {
        waits.push_back([](NotificationService *notifications, Error why) -> QCoro::Task<void> {
            co_await notifications->notifySettingsUnsaved(why);
        }(m_notifications.get(), *errors.settings));
    }
    // Without a session under way or without a sign-in no request is made, and the quit does not
    // wait for the planner.
    if (const std::optional<Session> &current = m_sessions->currentSession();
        current && isActive(current->status) && isSignedIn())
        waits.push_back(m_verdalePresence->recordQuit());
    co_await waitAtMost(m_platform.clock, quitWaitLimit, std::move(waits));
}

// The steps run strictly one after another, beginning with the sign-in the later ones rely on. The
// hub may go during any wait, so self is tested after each co_await before a member is touched.
QCoro::Task<void> AppModel::startupTask()
{
    // Holds the hub through its steps; the hub lives as long as the process.
    QPointer<AppModel> self(this);
    co_await m_verdaleAuth->prepare();
    if (!self)
        co_return;
    co_await m_verdaleSync->syncPending();
    if (!self)
        co_return;
    co_await m_verdalePresence->register_();
    if (!self)
        co_return;
    co_await m_verdalePresence->refreshOthers();
    if (!self)
        co_return;
    m_focusLinks->replayPending();
    // Says that the steps have run, not that they succeeded: their outcomes are not looked at
    // here.
    m_startupFinished = true;
}

} // namespace stillwick

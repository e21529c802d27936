/*
 * Routes front-application changes, session changes and tab reports into one judgement and carries
 * out its result. handleActivation() asks BlockRules and then either starts a grace task or hides
 * the application through a second task. Both tasks outlive the call that started them, so after
 * waiting they check that the monitor exists and that the session is still the same and running.
 * shouldLog() is the shared gate for applications and websites, and it starts a cool-down whenever
 * it lets one through. wireSiteBlocker() has to run before tab reports can arrive, and
 * sessionDidStart() has to supply the sites before a watch is useful.
 */
#include "DistractionMonitor.h"

#include "blocking/AppBlocker.h"
#include "blocking/Banner.h"
#include "blocking/BlockRules.h"
#include "blocking/Logging.h"
#include "blocking/SiteBlocker.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"

#include <QPointer>

namespace stillwick {
namespace {

// What the user reads.
const QString offFocusTitle = QStringLiteral("Off focus");
const QString offAllowListMessage = QStringLiteral("%1 isn't on your %2 list.");
const QString onBlockListMessage = QStringLiteral("%1 is on your %2 block list, so it was logged.");
const QString hiddenTitle = QStringLiteral("%1 hidden");
const QString hiddenMessage = QStringLiteral("Blocked during %1. It's still running — nothing was closed.");
const QString failedTitle = QStringLiteral("Couldn't hide %1");
const QString failedMessage =
    QStringLiteral("The desktop refused to hide it. Logged as a distraction instead.");
const QString surrenderedTitle = QStringLiteral("Still hiding %1 isn't working");
const QString surrenderedMessage =
    QStringLiteral("It keeps reopening, so Stillwick stopped hiding it for this session. It's still logged.");
const QString siteBlockedTitle = QStringLiteral("%1 blocked");
const QString siteClosedMessage = QStringLiteral("The tab was closed in %1. Your other tabs are untouched.");
const QString siteOpenTitle = QStringLiteral("%1 is blocked");
const QString sitePausedMessage =
    QStringLiteral("Blocking is paused, so the page was left open and only logged.");
const QString siteNotClosedMessage =
    QStringLiteral("Stillwick couldn't close the tab in %1, so the visit was only logged.");
const QString pauseBlockingAction = QStringLiteral("Pause blocking 5m");

const QString warningSymbol = QStringLiteral("exclamationmark.triangle");
const QString hiddenSymbol = QStringLiteral("eye.slash");
const QString siteSymbol = QStringLiteral("hand.raised");

QString displayName(const RunningApplication &application)
{
    // The result is for display only. Judging and cool-downs use the id, so two applications with
    // the same name stay apart.
    if (!application.name.isEmpty())
        return application.name;
    if (!application.id.isEmpty())
        return application.id;
    return QStringLiteral("Unknown");
}

} // namespace

DistractionMonitor::DistractionMonitor(SessionManager &manager, PreferencesStore &preferences,
                                       ModeStore &modes, Banner &banner, PlaySound playSound,
                                       AppBlocker &blocker, SiteBlocker &sites, Workspace &workspace,
                                       Clock &clock, QObject *parent)
    : QObject(parent), m_manager(manager), m_preferences(preferences), m_modes(modes), m_banner(banner),
      m_playSound(std::move(playSound)), m_blocker(blocker), m_sites(sites), m_workspace(workspace),
      m_clock(clock)
{
}

DistractionMonitor::~DistractionMonitor()
{
    // The task holds its own copy of the token, so it has to be cancelled explicitly; dropping the
    // monitor's copy would not stop it.
    if (m_graceToken)
        m_graceToken->cancel();
}

void DistractionMonitor::start()
{
    // A second round of connections would handle every activation twice.
    if (m_started)
        return;
    // Where the desktop gives no way to watch applications, the workspace has said so once.
    m_started = true;
    connect(
        &m_workspace, &Workspace::applicationActivated, this, [this](const RunningApplication &application) {
            // An empty id is passed on as no id at all, so handleActivation() can end the tab
            // watch's interest in the previous application without judging a nameless one.
            handleActivation(application.id.isEmpty() ? std::nullopt : std::optional<QString>(application.id),
                             displayName(application));
        });
    connect(&m_workspace, &Workspace::frontApplicationCleared, this,
            &DistractionMonitor::handleNoFrontApplication);
    connect(&m_manager, &SessionManager::currentSessionChanged, this,
            &DistractionMonitor::followSessionStatus);
    connect(&m_sites, &SiteBlocker::extensionsChanged, this, &DistractionMonitor::handleExtensionsChanged);
}

void DistractionMonitor::followSessionStatus()
{
    const std::optional<Session> &session = m_manager.currentSession();
    const bool running = session && session->status == SessionStatus::running;
    // The session signal may arrive for other changes too. Only a switch between running and not
    // running may touch the tab watch.
    if (running == m_sessionRunning)
        return;
    m_sessionRunning = running;
    // A pause stops the tab watch at once, not only at the next activation: a browser left in
    // front would otherwise go on closing blocked tabs that nobody logs. On resuming, the
    // browser in front is watched again.
    if (!running) {
        m_sites.stopWatching();
        return;
    }
    const std::optional<RunningApplication> front = m_workspace.frontmostApplication();
    // This takes up the tab watch alone. The application in front is not judged again here, so
    // resuming logs and hides nothing by itself.
    if (front && !front->id.isEmpty())
        m_sites.startWatching(front->id);
}

void DistractionMonitor::handleNoFrontApplication()
{
    // Nothing is in front to judge: a pending grace period ends, and so does the tab watch.
    // Whatever comes to the front next is judged afresh, even the application that was there.
    if (m_graceToken) {
        m_graceToken->cancel();
        m_graceToken.reset();
    }
    m_sites.stopWatching();
}

void DistractionMonitor::handleExtensionsChanged(const QString &browserId)
{
    // A browser that came to the front before its extension connected (one just started,
    // say) stopped its watch at the first poll; it stays in front, so no activation would
    // start the watch again. The watched browser keeps its watch.
    const std::optional<Session> &session = m_manager.currentSession();
    if (!session || session->status != SessionStatus::running)
        return;
    const std::optional<RunningApplication> front = m_workspace.frontmostApplication();
    // An extension may connect for a browser in the background, which must not take the watch away
    // from the application in front.
    if (front && front->id == browserId)
        m_sites.startWatching(browserId);
}

void DistractionMonitor::evaluateFrontmostApp()
{
    // With nothing in front this returns without touching a pending grace period. Otherwise it
    // takes the same path as a real activation, which cancels that period and may start a new one.
    const std::optional<RunningApplication> front = m_workspace.frontmostApplication();
    if (!front)
        return;
    handleActivation(front->id.isEmpty() ? std::nullopt : std::optional<QString>(front->id),
                     displayName(*front));
}

void DistractionMonitor::handleActivation(const std::optional<QString> &bundleIdentifier,
                                          const QString &appName)
{
    // Every activation ends a pending grace period.
    if (m_graceToken) {
        m_graceToken->cancel();
        m_graceToken.reset();
    }
    const std::optional<Session> &session = m_manager.currentSession();
    if (!session || session->status != SessionStatus::running) {
        m_sites.stopWatching();
        return;
    }
    // The tab watch hears of every activation before the application is judged, since a browser
    // that the mode allows can still show a blocked site. A missing id is passed on too.
    m_sites.startWatching(bundleIdentifier);
    if (!bundleIdentifier)
        return;
    // The manager's active mode takes precedence; the store is consulted only when there is none.
    // The copy is handed by value to the tasks below, so edits made to the mode during a wait do
    // not change their messages.
    const FocusMode mode = m_manager.activeMode() ? *m_manager.activeMode()
                                                  : m_modes.mode(session->modeID, session->effectiveKind());
    const bool own = *bundleIdentifier == QLatin1String(Paths::applicationId);
    switch (BlockRules::decide(*bundleIdentifier, mode, own, m_blockingPausedUntil, m_clock.now())) {
    case BlockDecision::allow:
        return;
    case BlockDecision::log:
        scheduleGrace(*bundleIdentifier, appName, session->id, mode);
        return;
    case BlockDecision::hide:
        hideAndLog(*bundleIdentifier, appName, session->id, mode);
        return;
    }
}

void DistractionMonitor::scheduleGrace(const QString &bundleIdentifier, const QString &appName,
                                       const QUuid &sessionID, const FocusMode &mode)
{
    // A negative preference is raised to 0, so -3 behaves like 0 and the task goes on without
    // waiting.
    const double period = std::max(0.0, m_preferences.distractionGracePeriod());
    // Each grace period gets a fresh token, because a cancelled one would end the new task at its
    // first check.
    m_graceToken = CancelToken();
    graceTask(bundleIdentifier, appName, sessionID, mode, period, *m_graceToken);
}

// The parameters are taken by value because the caller returns at the first wait, after which
// references to its arguments could dangle. The task is not kept by the caller; the token is the
// way to stop it.
QCoro::Task<> DistractionMonitor::graceTask(QString bundleIdentifier, QString appName, QUuid sessionID,
                                            FocusMode mode, double period, CancelToken token)
{
    QPointer<DistractionMonitor> self(this);
    if (period > 0)
        co_await m_clock.sleep(period, token);
    // Cancelled by the next activation or by reset(), or the monitor is gone.
    if (token.isCancelled() || !self)
        co_return;
    // The order matters: shouldLog() starts a cool-down when it answers true. Asked first, it
    // would do so for an application the user has already left, and a real visit within the next
    // 30 s would go unlogged.
    if (!stillCurrent(sessionID, bundleIdentifier) || !shouldLog(bundleIdentifier))
        co_return;
    m_manager.recordDistraction(bundleIdentifier, appName);
    // Both names go in through one arg() call, which replaces the markers in a single pass.
    // Chained calls would treat a %2 inside an application's name as a marker.
    const QString message = mode.rule == AppRule::allowList ? offAllowListMessage.arg(appName, mode.name)
                                                            : onBlockListMessage.arg(appName, mode.name);
    m_banner.show({offFocusTitle, message, warningSymbol, std::nullopt, {}}, graceBannerSeconds);
    playDistractionSound();
}

void DistractionMonitor::hideAndLog(const QString &bundleIdentifier, const QString &appName,
                                    const QUuid &sessionID, const FocusMode &mode)
{
    // Counted before the hiding, whatever comes of it.
    const bool logged = shouldLog(bundleIdentifier);
    if (logged)
        m_manager.recordDistraction(bundleIdentifier, appName);
    // The hide goes ahead even when the cool-down keeps it out of the history; the flag only
    // decides whether the user is told.
    hideTask(bundleIdentifier, appName, sessionID, mode, logged);
}

QCoro::Task<> DistractionMonitor::hideTask(QString bundleIdentifier, QString appName, QUuid sessionID,
                                           FocusMode mode, bool logged)
{
    QPointer<DistractionMonitor> self(this);
    const AppBlocker::HideResult result = co_await m_blocker.hide(bundleIdentifier, appName, m_clock.now());
    // No application id is passed, because a successful hide takes the application away from the
    // front. Asking for it to be there would silence exactly the hides that worked.
    if (!self || !stillCurrent(sessionID, std::nullopt) || !logged)
        co_return; // a hide during the cool-down is silent
    BannerContent content;
    switch (result.outcome.kind) {
    // The pause action is offered where hiding worked or was given up. A failed hide left the
    // application visible, so that banner carries no action.
    case AppBlocker::HideOutcome::Case::hidden:
        content = {hiddenTitle.arg(appName), hiddenMessage.arg(mode.name), hiddenSymbol, pauseBlockingAction,
                   pauseAction()};
        break;
    case AppBlocker::HideOutcome::Case::failed:
        content = {failedTitle.arg(appName), failedMessage, warningSymbol, std::nullopt, {}};
        break;
    case AppBlocker::HideOutcome::Case::surrendered:
        content = {surrenderedTitle.arg(appName), surrenderedMessage, warningSymbol, pauseBlockingAction,
                   pauseAction()};
        break;
    // The application quit before it could be hidden, so there is nothing to announce. The
    // distraction recorded by hideAndLog() stays in the history.
    case AppBlocker::HideOutcome::Case::notRunning:
        co_return;
    }
    m_banner.show(content, bannerSeconds);
    playDistractionSound();
}

void DistractionMonitor::handleBlockedSite(const QString &domain, const SupportedBrowser &browser,
                                           bool closed)
{
    const std::optional<Session> &session = m_manager.currentSession();
    if (!session || session->status != SessionStatus::running)
        return;
    // The domain is the key, so two sites in one browser cool down separately, and the browser's
    // own entry under its application id does not silence them.
    if (!shouldLog(domain))
        return;
    m_manager.recordDistraction(browser.bundleIdentifier, browser.name, domain);
    BannerContent content;
    // What happened to the tab is tested before the pause, so a tab closed just before a pause
    // began is still reported as closed.
    if (closed)
        content = {siteBlockedTitle.arg(domain), siteClosedMessage.arg(browser.name), siteSymbol,
                   pauseBlockingAction, pauseAction()};
    else if (isPaused())
        content = {siteOpenTitle.arg(domain), sitePausedMessage, siteSymbol, std::nullopt, {}};
    else
        content = {
            siteOpenTitle.arg(domain), siteNotClosedMessage.arg(browser.name), siteSymbol, std::nullopt, {}};
    m_banner.show(content, bannerSeconds);
    playDistractionSound();
}

void DistractionMonitor::sessionDidStart(const FocusMode &mode)
{
    // The sites must be in place before the front application is judged, because that judgement
    // may start the tab watch at once.
    m_sites.setBlockedSites(BlockRules::watchedSites(mode));
    evaluateFrontmostApp();
}

void DistractionMonitor::wireSiteBlocker()
{
    // The tab control keeps these callbacks and may call them after the monitor is gone. The
    // guarded pointer then makes the pause question answer false and drops the report.
    QPointer<DistractionMonitor> self(this);
    m_sites.isPaused = [self] { return self && self->isPaused(); };
    m_sites.onBlocked = [self](const QString &domain, const SupportedBrowser &browser, bool closed) {
        if (self)
            self->handleBlockedSite(domain, browser, closed);
    };
}

void DistractionMonitor::reset()
{
    if (m_graceToken) {
        m_graceToken->cancel();
        m_graceToken.reset();
    }
    // With the cool-downs gone, the next session logs an application again even if the last one
    // logged it seconds ago. The pause deadline is left as it is; it changes only through its
    // setter.
    m_lastLogged.clear();
    m_sites.stopWatching();
    m_sites.clearLastSeenURL();
    m_sites.setBlockedSites({});
}

bool DistractionMonitor::isPaused() const
{
    return m_blockingPausedUntil && m_clock.now() < *m_blockingPausedUntil;
}

// Answers whether the key may be logged now and, if so, starts its cool-down. Call it once per
// event and only when the event will really be recorded, since a second call for the same event
// would answer false.
bool DistractionMonitor::shouldLog(const QString &key)
{
    const QDateTime now = m_clock.now();
    const auto last = m_lastLogged.constFind(key);
    // A key logged at 12:00:00 is refused at 12:00:29.999, as 29999 is below 30000, and accepted
    // at 12:00:30. A refusal leaves the stored time alone, so constant switching back and forth is
    // still logged about every 30 s instead of being silenced for good.
    if (last != m_lastLogged.cend() && last->msecsTo(now) < qint64(cooldown * 1000)) {
        qCDebug(lcDistraction).noquote() << QStringLiteral("cooldown suppressed %1").arg(key);
        return false;
    }
    m_lastLogged.insert(key, now);
    return true;
}

bool DistractionMonitor::stillCurrent(const QUuid &sessionID,
                                      const std::optional<QString> &bundleIdentifier) const
{
    const std::optional<Session> &session = m_manager.currentSession();
    // The id is compared because a new session may have started during the wait, and it must not
    // receive the old one's distraction or banner.
    if (!session || session->id != sessionID || session->status != SessionStatus::running)
        return false;
    if (!bundleIdentifier)
        return true;
    const std::optional<RunningApplication> front = m_workspace.frontmostApplication();
    // Leaving and returning within the grace period also passes this test; it is the cancelled
    // token that stops the older task then.
    return front && !front->id.isEmpty() && front->id == *bundleIdentifier;
}

std::function<void()> DistractionMonitor::pauseAction()
{
    QPointer<DistractionMonitor> self(this);
    // The handler is looked up when the user clicks, not when the banner is built, so one set
    // later still runs and a monitor that is gone is skipped.
    return [self] {
        if (self && self->onPauseBlockingRequested)
            self->onPauseBlockingRequested();
    };
}

void DistractionMonitor::playDistractionSound()
{
    // The distraction sound needs its own switch and the general one, and an empty player is
    // skipped, as calling an empty std::function would throw.
    if (m_preferences.soundOnDistraction() && m_preferences.soundsEnabled() && m_playSound)
        m_playSound(m_preferences.soundName(SoundEvent::distraction));
}

} // namespace stillwick

#pragma once

#include "blocking/SupportedBrowser.h"
#include "platform/CancelToken.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace stillwick {

class AppBlocker;
class Banner;
class Clock;
class ModeStore;
class PreferencesStore;
class SessionManager;
class SiteBlocker;
class Workspace;
struct FocusMode;

// Watches which application comes to the front while a focus session runs and applies the
// session's mode to it: the switch is allowed, logged as a distraction after a grace period,
// or the application is hidden at once and logged. Drives the browser tab control too, and
// turns its reports into distractions. A cool-down of 30 s per application or website keeps
// repeats out of the history and off the screen.
class DistractionMonitor : public QObject {
    Q_OBJECT
public:
    using PlaySound = std::function<void(const QString &name)>;

    DistractionMonitor(SessionManager &manager, PreferencesStore &preferences, ModeStore &modes,
                       Banner &banner, PlaySound playSound, AppBlocker &blocker, SiteBlocker &sites,
                       Workspace &workspace, Clock &clock, QObject *parent = nullptr);
    ~DistractionMonitor() override;

    static constexpr double cooldown = 30;
    static constexpr double graceBannerSeconds = 4;
    static constexpr double bannerSeconds = 6;

    // Starts following front-application changes; once.
    void start();
    // Forgets the session's state: pending grace period, cool-downs, the tab watch and sites.
    void reset();
    // Hands the mode's websites to the tab control and judges the application in front.
    void sessionDidStart(const FocusMode &mode);
    // Connects the tab control's pause question and its reports to this monitor.
    void wireSiteBlocker();
    // The decision for an application that came to the front.
    void handleActivation(const std::optional<QString> &bundleIdentifier, const QString &appName);
    // No window has the focus any more.
    void handleNoFrontApplication();
    // An extension of that browser connected or went away.
    void handleExtensionsChanged(const QString &browserId);
    void evaluateFrontmostApp();
    void handleBlockedSite(const QString &domain, const SupportedBrowser &browser, bool closed);

    // While the current instant is earlier than this, blocking is paused. Only the hub sets it.
    std::optional<QDateTime> blockingPausedUntil() const { return m_blockingPausedUntil; }
    void setBlockingPausedUntil(const std::optional<QDateTime> &until) { m_blockingPausedUntil = until; }

    // Run by the "Pause blocking 5m" action of a banner.
    std::function<void()> onPauseBlockingRequested;

private:
    // Stops the tab watch when the session stops running and takes it up again on resuming.
    void followSessionStatus();
    bool isPaused() const;
    bool shouldLog(const QString &key);
    bool stillCurrent(const QUuid &sessionID, const std::optional<QString> &bundleIdentifier) const;
    void scheduleGrace(const QString &bundleIdentifier, const QString &appName, const QUuid &sessionID,
                       const FocusMode &mode);
    QCoro::Task<> graceTask(QString bundleIdentifier, QString appName, QUuid sessionID, FocusMode mode,
                            double period, CancelToken token);
    void hideAndLog(const QString &bundleIdentifier, const QString &appName, const QUuid &sessionID,
                    const FocusMode &mode);
    QCoro::Task<> hideTask(QString bundleIdentifier, QString appName, QUuid sessionID, FocusMode mode,
                           bool logged);
    std::function<void()> pauseAction();
    void playDistractionSound();

    SessionManager &m_manager;
    PreferencesStore &m_preferences;
    ModeStore &m_modes;
    Banner &m_banner;
    PlaySound m_playSound;
    AppBlocker &m_blocker;
    SiteBlocker &m_sites;
    Workspace &m_workspace;
    Clock &m_clock;
    bool m_started = false;
    bool m_sessionRunning = false;
    std::optional<CancelToken> m_graceToken;
    QMap<QString, QDateTime> m_lastLogged;
    std::optional<QDateTime> m_blockingPausedUntil;
};

} // namespace stillwick

/*
 * Runs the app's hub over fake platform seams and turns what it does into one ordered list of text
 * entries that a test can compare. Hub first redirects the data folder, then build() makes an
 * AppModel over the fakes and the two journalling wrappers, and recordCallbacks() puts itself
 * between that model and its handlers. Entries from both sides pass through note(), so a sound and
 * the state change around it keep their order. recordCallbacks() needs a built model and covers
 * that one; after another build() it has to be called again.
 */
#include "HubFixture.h"

#include "blocking/SiteBlocker.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/SessionManager.h"
#include "sessions/SleepWakeMonitor.h"
#include "shell/NotificationService.h"
#include "shell/OverlayPresenter.h"
#include "testing/Fixtures.h"

#include <QDir>

namespace stillwick::test {
namespace {

// Our own sounds, so the names the hub asks for are the names that play.
const bool ownSounds = [] {
    // Runs during static initialisation, so the variable is set before a test builds a hub.
    // STILLWICK_SOURCE_DIR has to be a string literal, because it is joined with the suffix at
    // compile time.
    qputenv("STILLWICK_DATA_DIR", STILLWICK_SOURCE_DIR "/resources");
    return true;
}();

QString describe(const std::optional<Session> &session)
{
    if (!session)
        return QStringLiteral("none");
    QString text = session->shownName() + QLatin1Char(':') + toString(session->status);
    if (session->currentLink())
        text += QStringLiteral(":linked");
    return text;
}

QString describe(const std::optional<OverlayRoute> &route)
{
    if (!route)
        return QStringLiteral("none");
    switch (route->type) {
    case OverlayRoute::Case::wake:
        return QStringLiteral("wake");
    case OverlayRoute::Case::sessionEnded:
        return QStringLiteral("sessionEnded:") + route->context.modeName;
    case OverlayRoute::Case::breakRunning:
        return QStringLiteral("breakRunning");
    }
    return {};
}

} // namespace

HubHome::HubHome() : m_previousDataHome(qgetenv("XDG_DATA_HOME"))
{
    // The old value was already read in the initialiser list. Hub declares its HubHome first, so
    // this redirection is in place before its other members and the model exist.
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toLocal8Bit());
}

HubHome::~HubHome()
{
    // A variable that was unset comes back empty, which the XDG base directory rules treat like
    // unset.
    qputenv("XDG_DATA_HOME", m_previousDataHome);
}

QString HubHome::historyPath() const
{
    return m_dir.path() + QStringLiteral("/data/Stillwick/history.json");
}

Hub::Hub()
    : fakes(home.path() + QStringLiteral("/config")),
      workspace(fakes.workspace, [this](const QString &e) { note(e); }),
      sounds(fakes.soundOutput, [this](const QString &e) { note(e); })
{
    fakes.notifications.onCapabilities = [this] { note(QStringLiteral("permission")); };
    fakes.notifications.onPost = [this](const Notifications::Notice &notice) {
        note(QStringLiteral("notice:") + notice.title);
    };
}

// m_hub is the last member and so is destroyed first, while the fakes, the wrappers and the
// journal it may still reach are alive. The home folder and the environment go last.
Hub::~Hub() = default;

AppModel &Hub::build(Notifications *notifications)
{
    // The old model must be gone before the new one is constructed. The assignment below alone
    // would build the second first, and for a moment two models would share the same fakes and
    // history file.
    m_hub.reset();
    m_hub = std::make_unique<AppModel>(
        PlatformSeams{fakes.clock, workspace, fakes.browserBridge, fakes.sleepWake,
                      notifications ? *notifications : fakes.notifications, sounds, fakes.secretStore,
                      fakes.urlOpener, fakes.network, fakes.keyboard, fakes.defaults});
    return *m_hub;
}

// Each callback is saved, then replaced by one that notes an entry and calls the saved one, so the
// entry stands before whatever the hub's own handler adds. The saved callbacks are called without
// a check, so the hub must have wired them all. A second call on the same model would note
// everything twice.
void Hub::recordCallbacks()
{
    AppModel &model = *m_hub;
    SessionManager &engine = model.sessions();
    auto started = engine.onSessionStarted;
    engine.onSessionStarted = [this, started](const Session &session) {
        note(QStringLiteral("started:") + session.shownName());
        started(session);
    };
    auto completed = engine.onSessionCompleted;
    engine.onSessionCompleted = [this, completed](const Session &session) {
        note(QStringLiteral("completed:") + session.shownName());
        completed(session);
    };
    auto cancelled = engine.onSessionCancelled;
    engine.onSessionCancelled = [this, cancelled](const Session &session) {
        note(QStringLiteral("cancelled:") + session.shownName());
        cancelled(session);
    };
    auto changed = engine.onStateChanged;
    engine.onStateChanged = [this, changed, &engine] {
        note(QStringLiteral("saved:") + describe(engine.currentSession()));
        changed();
    };
    auto wake = model.sleepWake().onWake;
    model.sleepWake().onWake = [this, wake] {
        note(QStringLiteral("wake"));
        wake();
    };
    auto fallback = model.notifications().onFallback;
    model.notifications().onFallback = [this, fallback](const Session &session) {
        note(QStringLiteral("fallback:") + session.shownName());
        fallback(session);
    };
    auto action = model.notifications().onStartSession;
    model.notifications().onStartSession = [this, action](ModeKind kind) {
        note(QStringLiteral("action:") + toString(kind));
        action(kind);
    };

    // These signals are only used as a cue; the new value is read back from the model when the
    // slot runs. The lambdas have no context object, so they stay connected until the sender is
    // destroyed, which Hub's member order puts before the journal's end.
    QObject::connect(&model, &AppModel::pendingEndChanged, [this, &model] {
        note(QStringLiteral("endPrompt:") +
             (model.pendingEnd() ? model.pendingEnd()->modeName : QStringLiteral("none")));
    });
    QObject::connect(&model, &AppModel::pendingWakeChanged, [this, &model] {
        note(QStringLiteral("wakePrompt:") +
             (model.pendingWake() ? QStringLiteral("set") : QStringLiteral("none")));
    });
    QObject::connect(&model, &AppModel::queuedStepChanged, [this, &model] {
        note(QStringLiteral("queued:") +
             (model.queuedStep() ? model.queuedStep()->title() : QStringLiteral("none")));
    });
    QObject::connect(&model, &AppModel::autoStartDeadlineChanged, [this, &model] {
        note(QStringLiteral("deadline:") +
             (model.autoStartDeadline() ? QStringLiteral("set") : QStringLiteral("none")));
    });
    QObject::connect(&model, &AppModel::blockingPausedUntilChanged, [this, &model] {
        note(QStringLiteral("pause:") +
             (model.blockingPausedUntil() ? QStringLiteral("set") : QStringLiteral("none")));
    });
    QObject::connect(&model.overlay(), &OverlayPresenter::routeChanged, [this, &model] {
        note(QStringLiteral("overlay:") + describe(model.overlay().route()));
    });
    QObject::connect(&model.cycle(), &CycleCoordinator::isStoppedChanged, [this, &model] {
        note(QStringLiteral("loop:") +
             (model.cycle().isStopped() ? QStringLiteral("stopped") : QStringLiteral("armed")));
    });
    QObject::connect(&model.cycle(), &CycleCoordinator::completedFocusCountChanged, [this, &model] {
        note(QStringLiteral("count:") + QString::number(model.cycle().completedFocusCount()));
    });
    QObject::connect(&model.cycle(), &CycleCoordinator::upcomingStepChanged, [this, &model] {
        note(QStringLiteral("upcoming:") +
             (model.cycle().upcomingStep() ? model.cycle().upcomingStep()->title() : QStringLiteral("none")));
    });
}

FocusMode testMode(const QString &name, ModeKind kind, qint64 minutes, AppRule rule, const QStringList &apps,
                   const QStringList &sites)
{
    // The qualifier is needed: inside its own initialiser the local variable already hides the
    // function of the same name.
    FocusMode mode = test::mode(name, kind, minutes);
    mode.rule = rule;
    mode.apps = apps;
    mode.blockedSites = sites;
    return mode;
}

} // namespace stillwick::test

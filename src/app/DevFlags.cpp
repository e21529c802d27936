#include "DevFlags.h"

#include "blocking/SiteBlocker.h"
#include "blocking/SupportedBrowser.h"
#include "planner/LoopbackAuthServer.h"
#include "planner/PlannerError.h"
#include "planner/VerdaleAuth.h"
#include "platform/BrowserBridge.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "sessions/FocusMode.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "shell/Diagnostics.h"
#include "shell/OverlayPresenter.h"
#include "views/mainwindow/MainWindowController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>
#include <cstdio>

namespace stillwick {
namespace {

// A probe that would end the session the history holds.
const char *const interruptedSessionText =
    "%1 would start a session and so end the one the history holds (\"%2\", started %3); open "
    "Stillwick to resume or end it, then run the probe again";

void print(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

FocusMode demoMode(const QString &name, AppRule rule, const QStringList &apps, const QStringList &sites)
{
    FocusMode mode;
    mode.id = QUuid::createUuid();
    mode.name = name;
    mode.symbolName = QStringLiteral("target");
    mode.tint = ModeTint::accent;
    mode.kind = ModeKind::focus;
    mode.defaultMinutes = 1;
    mode.rule = rule;
    mode.apps = apps;
    mode.blockedSites = sites;
    mode.hidesBlockedApps = true;
    mode.hidesAnythingOffList = false;
    mode.isBuiltIn = false;
    return mode;
}

// A probe's run leaves no session in the history that the next launch would bring back: what
// started while it ran (its own, or the loop's next step) ends with it. The session there
// `before` it, the user's, is left as it is.
void endProbeSessions(AppModel &hub, const std::optional<QUuid> &before)
{
    const std::optional<Session> &current = hub.sessions().currentSession();
    if (current && current->id != before)
        hub.sessions().end(true);
}

// What a probe's task holds: the app, the session there before the probe (the user's) and
// the app's end, with which the task's waits end too.
struct ProbeRun {
    DevFlags::App app;
    std::optional<QUuid> before;
    CancelToken quitting;

    // False, at once, when the app quits instead.
    SleepAwaiter wait(double seconds) const { return app.hub.clock().sleep(seconds, quitting); }

    // A probe's session may have ended with its full-screen end prompt up, which refuses the
    // quit: the prompt goes first, so every probe ends.
    void quit() const
    {
        endProbeSessions(app.hub, before);
        app.hub.cancelAutoStart();
        app.hub.setPendingEnd(std::nullopt);
        app.hub.overlay().dismiss();
        app.requestQuit();
    }
};

// How long the block and overlay probes show what they start.
constexpr double demoBlockSeconds = 34;
constexpr double demoOverlaySeconds = 8;

// The probes whose session or prompt shows itself: the app quits after a while.
QCoro::Task<void> quitAfter(ProbeRun run, double seconds)
{
    QPointer<AppModel> hub(&run.app.hub);
    // A probe's task starts once the launch has returned.
    if (!co_await run.wait(0))
        co_return;
    if (!co_await run.wait(seconds))
        co_return;
    if (hub)
        run.quit();
}

QCoro::Task<void> demoSiteBlock(ProbeRun run)
{
    QPointer<AppModel> hub(&run.app.hub);
    // A probe's task starts once the launch has returned.
    if (!co_await run.wait(0))
        co_return;
    for (int i = 0; i < 32 && hub; ++i) {
        const std::optional<RunningApplication> front =
            run.app.hub.platform().workspace.frontmostApplication();
        const std::optional<SupportedBrowser> watched = run.app.hub.siteBlocker().watchedBrowser();
        print(DevFlags::statusLine(front && !front->id.isEmpty() ? std::optional<QString>(front->id)
                                                                 : std::nullopt,
                                   watched ? std::optional<QString>(watched->name) : std::nullopt,
                                   run.app.hub.siteBlocker().blockedSites()));
        if (!co_await run.wait(1))
            co_return;
    }
    if (hub)
        run.quit();
}

QCoro::Task<void> authListener(ProbeRun run)
{
    QPointer<AppModel> hub(&run.app.hub);
    // A probe's task starts once the launch has returned.
    if (!co_await run.wait(0))
        co_return;
    const QString origin = run.app.hub.verdaleAuth().desktopAuthOrigin();
    LoopbackAuthServer server(origin, std::nullopt, run.app.hub.clock());
    try {
        const quint16 port = server.start();
        print(QStringLiteral("listening port=%1 origin=%2").arg(port).arg(origin));
        const LoopbackAuthServer::Callback callback = co_await server.waitForCallback(60);
        print(DevFlags::callbackLine(callback.state, callback.refreshToken, callback.email));
        // The browser's answer is still on its way: the quit would cut it off.
        co_await server.repliesSent(LoopbackAuthServer::connectionDeadlineSeconds);
    } catch (const PlannerError &error) {
        print(QStringLiteral("ended: ") + error.message());
    }
    if (hub)
        run.quit();
}

QCoro::Task<void> diagnostics(ProbeRun run)
{
    QPointer<AppModel> hub(&run.app.hub);
    // A probe's task starts once the launch has returned.
    if (!co_await run.wait(0))
        co_return;
    co_await run.app.hub.diagnostics().runAll();
    if (!hub)
        co_return;
    print(run.app.hub.diagnostics().report());
    run.quit();
}

QCoro::Task<void> demoSite(ProbeRun run)
{
    QPointer<AppModel> hub(&run.app.hub);
    // A probe's task starts once the launch has returned.
    if (!co_await run.wait(0))
        co_return;
    // The browsers answer through their extension, so each line comes as its browser answers,
    // in table order.
    for (const SupportedBrowser &browser : SupportedBrowser::all()) {
        if (!run.app.hub.platform().browserBridge.isRunning(browser.bundleIdentifier)) {
            print(browser.name + QStringLiteral(": not running"));
            continue;
        }
        const std::optional<QString> url =
            co_await run.app.hub.siteBlocker().run(browser.readRequest(), browser);
        if (!hub)
            co_return;
        print(browser.name + QStringLiteral(": access=") +
              toString(run.app.hub.siteBlocker().access(browser.bundleIdentifier)) + QStringLiteral(" url=") +
              (url ? *url : QStringLiteral("<none>")));
    }
    if (!co_await run.wait(2))
        co_return;
    if (hub)
        run.quit();
}

QCoro::Task<void> windowCheck(ProbeRun run)
{
    QPointer<AppModel> hub(&run.app.hub);
    // A probe's task starts once the launch has returned.
    if (!co_await run.wait(0))
        co_return;
    run.app.windows.show();
    if (!co_await run.wait(2))
        co_return;
    if (!hub)
        co_return;
    print(QStringLiteral("window: ") + run.app.windows.report());
    run.quit();
}

struct ProbeOption {
    const char *name;
    DevFlags::Probe probe;
    bool takesValue;
};

// In their order of precedence.
constexpr ProbeOption probeOptions[] = {
    {"--demo-block", DevFlags::Probe::demoBlock, true},
    {"--demo-site-block", DevFlags::Probe::demoSiteBlock, true},
    {"--auth-listener", DevFlags::Probe::authListener, false},
    {"--diagnostics", DevFlags::Probe::diagnostics, false},
    {"--demo-site", DevFlags::Probe::demoSite, false},
    {"--window-check", DevFlags::Probe::windowCheck, false},
    {"--demo-overlay", DevFlags::Probe::demoOverlay, true},
};

QString optionName(DevFlags::Probe probe)
{
    for (const ProbeOption &option : probeOptions) {
        if (option.probe == probe)
            return QString::fromLatin1(option.name);
    }
    return {};
}

bool startsSession(const DevFlags::Match &match)
{
    switch (match.probe) {
    case DevFlags::Probe::demoBlock:
    case DevFlags::Probe::demoSiteBlock:
        return true;
    case DevFlags::Probe::demoOverlay:
        return match.value == QLatin1String("break");
    case DevFlags::Probe::authListener:
    case DevFlags::Probe::diagnostics:
    case DevFlags::Probe::demoSite:
    case DevFlags::Probe::windowCheck:
        return false;
    }
    return false;
}

} // namespace

std::optional<DevFlags::Match> DevFlags::match(const QStringList &arguments)
{
    const QStringList given = arguments.mid(1);
    for (const ProbeOption &option : probeOptions) {
        const qsizetype at = given.indexOf(QLatin1String(option.name));
        if (at < 0)
            continue;
        if (!option.takesValue)
            return Match{option.probe, {}};
        if (at + 1 < given.size())
            return Match{option.probe, given.at(at + 1)};
    }
    return std::nullopt;
}

std::optional<bool> DevFlags::takesValue(const QString &argument)
{
    for (const ProbeOption &option : probeOptions) {
        if (argument == QLatin1String(option.name))
            return option.takesValue;
    }
    return std::nullopt;
}

QString DevFlags::statusLine(const std::optional<QString> &front, const std::optional<QString> &watching,
                             const QStringList &sites)
{
    QStringList quoted;
    for (const QString &site : sites)
        quoted.append(QLatin1Char('"') + site + QLatin1Char('"'));
    return QStringLiteral("front=%1 watching=%2 sites=[%3]")
        .arg(front.value_or(QStringLiteral("-")), watching.value_or(QStringLiteral("-")),
             quoted.join(QStringLiteral(", ")));
}

QString DevFlags::callbackLine(const QString &state, const QString &refreshToken,
                               const std::optional<QString> &email)
{
    // The sign-in's state is 32 hex digits; a refresh token is one run of printable characters.
    static const QRegularExpression stateForm(QStringLiteral("^[0-9a-f]{32}$"));
    static const QRegularExpression tokenForm(QStringLiteral("^[\\x21-\\x7e]+$"));
    const auto judge = [](const QString &value, const QRegularExpression &form) {
        if (value.isEmpty())
            return QStringLiteral("missing");
        return form.match(value).hasMatch() ? QStringLiteral("well-formed") : QStringLiteral("malformed");
    };
    return QStringLiteral("callback state=%1 token=%2 email=%3")
        .arg(judge(state, stateForm), judge(refreshToken, tokenForm),
             email && !email->isEmpty() ? *email : QStringLiteral("-"));
}

Result<bool> DevFlags::handle(const QStringList &arguments, const App &app)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::optional<Match> found = match(arguments);
    if (!found)
        return false;
    AppModel &hub = app.hub;
    const std::optional<Session> &current = hub.sessions().currentSession();
    // Starting one would cancel the session a crash or a quit left, which the user still has to
    // resume or end.
    if (current && startsSession(*found)) {
        const QString started = current->startedAt.toTimeZone(hub.preferences().timeZone())
                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        return Error{QString::fromUtf8(interruptedSessionText)
                         .arg(optionName(found->probe) + QLatin1Char(' ') + found->value,
                              current->shownName(), started)};
    }
    std::optional<QUuid> before;
    if (current)
        before = current->id;
    // Also when the app is quit before the probe's end (its Quit, the desktop ending the session).
    // Its waits end with it too, so nothing of the probe outlives the app.
    CancelToken quitting;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &hub,
                     [&hub, before, quitting]() mutable {
                         endProbeSessions(hub, before);
                         quitting.cancel();
                     });
    // And when the app goes without a quit (deleted by its owner, as a test does): a wait left on
    // the clock, or its resumption queued in the event loop, would wake the probe into an app that
    // is gone.
    QObject::connect(&hub, &QObject::destroyed, [quitting]() mutable { quitting.cancel(); });
    const ProbeRun run{app, before, quitting};
    switch (found->probe) {
    case Probe::demoBlock:
        hub.startSession(demoMode(QStringLiteral("Demo block"), AppRule::blockList, {found->value}, {}), 30);
        quitAfter(run, demoBlockSeconds);
        break;
    case Probe::demoSiteBlock:
        hub.startSession(demoMode(QStringLiteral("Demo sites"), AppRule::off, {}, {found->value}), 30);
        demoSiteBlock(run);
        break;
    case Probe::authListener:
        authListener(run);
        break;
    case Probe::diagnostics:
        diagnostics(run);
        break;
    case Probe::demoSite:
        demoSite(run);
        break;
    case Probe::windowCheck:
        windowCheck(run);
        break;
    case Probe::demoOverlay:
        if (found->value == QLatin1String("break"))
            hub.startSession(hub.modes().mode(std::nullopt, ModeKind::rest), 300);
        else if (found->value == QLatin1String("end"))
            hub.demoSessionEndOverlay();
        else
            hub.presentWakePrompt();
        quitAfter(run, demoOverlaySeconds);
        break;
    }
    return true;
}

} // namespace stillwick

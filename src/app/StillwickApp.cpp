#include "StillwickApp.h"

#include "AppDelegate.h"
#include "CommandLine.h"
#include "DevFlags.h"
#include "platform/Logging.h"
#include "platform/MemorySettings.h"
#include "platform/Paths.h"
#include "platform/linux/ActivationToken.h"
#include "platform/linux/BrowserBridgeServer.h"
#include "platform/linux/DesktopMotionPreference.h"
#include "platform/linux/DesktopTrayHost.h"
#include "platform/linux/DesktopWindowManager.h"
#include "platform/linux/DisplayLoss.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/NativeHostInstaller.h"
#include "platform/linux/NativeMessagingHost.h"
#include "platform/linux/QuitSignals.h"
#include "platform/linux/SingleInstance.h"
#include "platform/linux/SystemClock.h"
#include "selfcheck/SelfCheck.h"
#include "shell/AppModel.h"
#include "shell/Diagnostics.h"
#include "shell/NotificationService.h"
#include "shell/OverlayPresenter.h"
#include "shell/OverlayWindows.h"
#include "views/common/Keyboard.h"
#include "views/common/Motion.h"
#include "views/common/Theme.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/prompts/OverlayViews.h"
#include "views/session/SessionPanelModel.h"
#include "views/tray/MenuBarContentView.h"
#include "views/tray/MenuBarIcon.h"
#include "views/tray/PopoverWindow.h"
#include "views/tray/TrayItem.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QSessionManager>
#include <QUrl>
#include <cstdio>

namespace stillwick {
namespace {

// For the tests of a quit's end: the end of a run waits at the place STILLWICK_HOLD_QUIT_END
// names until standard input closes, so that a test can send signals into that moment:
// "objects" once the app's objects are gone, before the lock and the socket go; "last" once the
// signal listener has gone too, as the process returns.
class QuitEndHold {
public:
    explicit QuitEndHold(const char *place) : m_place(place) {}
    QuitEndHold(const QuitEndHold &) = delete;
    QuitEndHold &operator=(const QuitEndHold &) = delete;
    ~QuitEndHold()
    {
        if (qgetenv("STILLWICK_HOLD_QUIT_END") != m_place)
            return;
        qCInfo(lcApp, "holding the end of the quit (%s) until standard input closes", m_place);
        QFile input;
        if (input.open(stdin, QIODevice::ReadOnly))
            (void)input.readAll();
    }

private:
    const char *m_place;
};

} // namespace

StillwickApp::StillwickApp(PlatformSeams seams, QObject *parent)
    : QObject(parent), m_hub(std::make_unique<AppModel>(std::move(seams)))
{
    Keyboard::install();
    AppModel::setShared(m_hub.get());
    QApplication::setQuitOnLastWindowClosed(AppDelegate::shouldTerminateAfterLastWindowClosed());
    // The diagnostics reach the suite and the tray through the app, which sees both.
    m_hub->diagnostics().runSelfCheck = [] {
        QList<Diagnostics::EngineResult> results;
        for (const CheckResult &result : SelfCheck::runSilently())
            results.append({result.name, result.passed});
        return results;
    };
    // The host's own answer: asking Qt would settle its kind of tray item before a panel starts.
    m_trayHost = std::make_unique<DesktopTrayHost>();
    m_hub->diagnostics().trayArtwork = [host = m_trayHost.get()] {
        return MenuBarIcon::inspect(MenuBarIcon::image(), host->isAvailable());
    };
    // The desktop's own, as the tray's: the popover takes the focus from the window manager.
    m_windowManager = std::make_unique<DesktopWindowManager>();
    m_windows = std::make_unique<MainWindowController>(*m_hub);
    m_delegate = std::make_unique<AppDelegate>(*m_hub, *m_windows);
    MainWindowController *windows = m_windows.get();
    AppDelegate *delegate = m_delegate.get();
    m_windows->onQuit = [delegate] { delegate->requestQuit(); };
    // A link brings the window forward unasked.
    m_hub->onShowMainWindow = [windows] { windows->showUnasked(); };
    // A notice's action brings the app forward as its activation would: the overlay the new
    // session put up, or else the main window.
    m_hub->notifications().onBringForward = [this, windows](const QString &activationToken) {
        ActivationToken::adopt(activationToken);
        if (m_hub->overlay().coversScreens())
            m_hub->overlay().windows().bringToFront();
        else
            windows->show();
    };

    m_popover = std::make_unique<PopoverWindow>(
        [this, windows, delegate] {
            auto *model = new SessionPanelModel(SessionPanelModel::Place::popover, *m_hub);
            auto *content = new MenuBarContentView(model);
            model->setParent(content);
            model->onShowMainWindow = [this, windows] {
                m_popover->close();
                windows->show();
            };
            model->onQuit = [this, delegate] {
                if (delegate->requestQuit())
                    m_popover->close();
            };
            return content;
        },
        m_hub->clock(), *m_windowManager, m_hub->keyboard());
    m_windows->setTrayWindow(m_popover.get());
    m_tray = std::make_unique<TrayItem>(*m_hub, *m_popover, *m_trayHost);
}

StillwickApp::~StillwickApp()
{
    // The views go before the hub they show.
    m_tray.reset();
    m_popover.reset();
    m_windows.reset();
    m_delegate.reset();
    m_hub.reset();
    m_trayHost.reset();
    m_windowManager.reset();
}

Result<void> StillwickApp::launch(const QStringList &arguments)
{
    AppDelegate *delegate = m_delegate.get();
    // A probe keeps the main window closed; the rest of the app runs as usual.
    const Result<bool> probing =
        DevFlags::handle(arguments, {*m_hub, *m_windows, [delegate] { return delegate->requestQuit(); }});
    if (probing.hasError())
        return probing.error();
    if (!m_tray->show())
        qCInfo(lcApp,
               "no system tray on this desktop yet (no StatusNotifierItem host, no XEmbed tray): the item "
               "appears when a tray starts; until then Stillwick lives in its main window, closing it "
               "keeps Stillwick running, and Ctrl+Q quits");
    if (!probing.value())
        m_windows->showWhenReady();
    QList<QUrl> links;
    for (const QString &link : CommandLine::parse(arguments).links)
        links.append(QUrl(link, QUrl::StrictMode));
    if (!links.isEmpty())
        m_delegate->open(links);
    return {};
}

int StillwickApp::main(int argc, char **argv)
{
    applyMemorySettings();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // A browser starting our native-messaging host for the extension: only the relay runs,
    // without a display, a tray or any of the app's services.
    if (NativeMessagingHost::isHostLaunch(arguments))
        return NativeMessagingHost::run(argc, argv);
    // Answered before anything else exists, without a display and without asking a running
    // Stillwick.
    const CommandLine command = CommandLine::parse(arguments);
    if (command.command == CommandLine::Command::selfCheck) {
        QCoreApplication app(argc, argv);
        return SelfCheck::run();
    }
    if (command.command == CommandLine::Command::help) {
        std::fputs(qUtf8Printable(CommandLine::helpText()), stdout);
        return 0;
    }
    if (command.unknownOption) {
        std::fputs(qUtf8Printable(CommandLine::unknownOptionText(*command.unknownOption)), stderr);
        return 2;
    }
    if (command.command == CommandLine::Command::installBrowserHosts ||
        command.command == CommandLine::Command::removeBrowserHosts) {
        QCoreApplication app(argc, argv);
        return NativeHostInstaller::runCommand(command.command == CommandLine::Command::installBrowserHosts
                                                   ? QStringLiteral("--install-browser-hosts")
                                                   : QStringLiteral("--remove-browser-hosts"),
                                               QCoreApplication::applicationFilePath());
    }

    const std::optional<DevFlags::Match> &probe = command.probe;
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") &&
                           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    // A probe prints and ends by itself, also where there is no display to show anything on
    // (a build machine running "--diagnostics").
    if (probe && noDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The app itself needs a desktop: say so, where Qt would abort.
    if (noDisplay && !probe) {
        std::fputs("stillwick: there is no display to run on (DISPLAY and WAYLAND_DISPLAY are not set). "
                   "Start Stillwick in a desktop session, or check this machine with --self-check or "
                   "--diagnostics.\n",
                   stderr);
        return 1;
    }
    // The app's few patterns run a handful of times: compiling them to machine code gains nothing
    // and keeps most of the regular-expression library and its code pages in memory.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    // Shared-memory uploads make the next paint of a window wait for the X server to answer; the
    // small areas the app repaints (a countdown's rolling digits) cost less sent on the socket.
    const bool shmChosen = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (!shmChosen)
        qputenv("QT_XCB_NO_MITSHM", "1");
    // Before Qt takes it from the environment: a launch that finds Stillwick running hands it on.
    const QString activationToken = ActivationToken::fromEnvironment();
    // Made before the app's objects, so it goes after them: a signal that comes while they go
    // (the lock and the socket among them) finds its handler still there, not the default one
    // that would end the process on the spot.
    const QuitEndHold lastHold("last");
    QuitSignals quitSignals;
    QApplication app(argc, argv);
    // Read as the display connection opened: the programs the app starts choose for themselves.
    if (!shmChosen)
        qunsetenv("QT_XCB_NO_MITSHM");
    QCoreApplication::setApplicationName(QStringLiteral("Stillwick"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(Paths::applicationId));

    SystemClock instanceClock;
    SingleInstance instance(Paths::runtimeFolder(), instanceClock);
    instance.setActivationToken(activationToken);
    // A probe runs in the app it starts: the running one is left alone.
    const Result<SingleInstance::Role> role = probe ? instance.claimAlone() : instance.claim(command.links);
    if (role.hasError()) {
        std::fprintf(stderr, "stillwick: %s\n", qUtf8Printable(role.error().message));
        return 1;
    }
    if (role.value() == SingleInstance::Role::othersRunning) {
        std::fputs("stillwick: Stillwick is already running; quit it to run a developer probe\n", stderr);
        return 1;
    }
    if (role.value() == SingleInstance::Role::handedOver)
        return 0;
    const QuitEndHold hold("objects");

    // From here a signal to end the app waits for the event loop, which quits as Ctrl+Q does.
    if (const Result<void> installed = quitSignals.install(); installed.hasError())
        qCWarning(lcApp, "signals end the app without its quit: %s",
                  qUtf8Printable(installed.error().message));
    Theme::install();
    Motion::followDesktop(new DesktopMotionPreference(&app));
    LinuxPlatform platform;
    StillwickApp stillwick(platform.seams());
    // The X server gone under the app (a logout that ends it): Qt ends the process without the
    // quit, so the quit's saves are made as it does, and the lock and the sockets go as at its end.
    const Result<std::unique_ptr<DisplayLoss>> displayLoss = DisplayLoss::watch([&stillwick, &platform,
                                                                                 &instance] {
        qCInfo(lcApp,
               "ending without a quit (the display connection broke, most likely): saving as a quit does");
        stillwick.hub().saveAtExit();
        platform.bridgeServer().stopListening();
        instance.release();
    });
    if (displayLoss.hasError())
        qCWarning(lcApp, "a lost display ends the app without its saves: %s",
                  qUtf8Printable(displayLoss.error().message));
    // Ends with the app's objects, while there is still an event loop to time the animations.
    Motion::paceFrames(&stillwick, stillwick.hub().clock());
    QObject::connect(&quitSignals, &QuitSignals::received, &stillwick.delegate(), &AppDelegate::quitOnSignal);
    installOverlayViews(stillwick.hub(), platform.windowManager());
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &stillwick.delegate(),
                     &AppDelegate::handleArguments);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &stillwick.delegate(),
                     &AppDelegate::commitDataRequest, Qt::DirectConnection);
    if (const Result<void> launched = stillwick.launch(arguments); launched.hasError()) {
        std::fprintf(stderr, "stillwick: %s\n", qUtf8Printable(launched.error().message));
        return 1;
    }
    return app.exec();
}

} // namespace stillwick

#include "AppDelegate.h"

#include "planner/VerdaleDeepLink.h"
#include "platform/Logging.h"
#include "platform/linux/ActivationToken.h"
#include "platform/linux/QuitSignals.h"
#include "shell/AppModel.h"
#include "shell/OverlayPresenter.h"
#include "views/mainwindow/MainWindowController.h"

#include <QApplication>
#include <QSessionManager>
#include <utility>

namespace stillwick {

AppDelegate::AppDelegate(AppModel &hub, MainWindowController &windows, QObject *parent)
    : QObject(parent), m_hub(hub), m_windows(windows)
{
}

void AppDelegate::reopen()
{
    // A launch with nothing to hand over is the user's own request, from a launcher, a menu or a
    // terminal: its window takes the keys at once, as any application the user starts, also when
    // it is open behind other windows, where the user does not see it.
    m_windows.show();
}

void AppDelegate::open(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        if (const std::optional<VerdaleDeepLink> link = VerdaleDeepLink::parse(url))
            m_hub.handle(*link);
        else
            qCCritical(lcApp, "ignored a link this app does not understand");
    }
}

bool AppDelegate::shouldTerminate() const
{
    return !m_hub.overlay().coversScreens();
}

void AppDelegate::handleArguments(const QStringList &arguments, const QString &activationToken)
{
    ActivationToken::adopt(activationToken);
    QList<QUrl> links;
    for (const QString &argument : arguments) {
        // Options are the developer's, for a launch of its own; a link is anything else.
        if (argument.startsWith(QLatin1Char('-'))) {
            qCInfo(lcApp, "ignored an option handed over by another launch: %s", qUtf8Printable(argument));
            continue;
        }
        links.append(QUrl(argument, QUrl::StrictMode));
    }
    if (links.isEmpty())
        reopen();
    else
        open(links);
}

bool AppDelegate::requestQuit()
{
    if (!shouldTerminate())
        return false;
    quit();
    return true;
}

void AppDelegate::quitOnSignal(int signal)
{
    // A signal cannot be refused: the overlay goes with the app.
    qCInfo(lcApp, "quitting on %s", qUtf8Printable(QuitSignals::name(signal)));
    quit();
}

void AppDelegate::quit()
{
    if (std::exchange(m_quitting, true))
        return;
    [](AppModel &hub) -> QCoro::Task<void> {
        co_await hub.prepareToQuit();
        // Not quit(), which a window that refuses to close (the overlays do) would cancel.
        QCoreApplication::exit(0);
    }(m_hub);
}

void AppDelegate::commitDataRequest(QSessionManager &manager)
{
    if (shouldTerminate())
        return;
    qCInfo(lcApp, "asked the desktop session not to end: an overlay is waiting for an answer");
    if (manager.allowsInteraction())
        manager.release();
    manager.cancel();
}

} // namespace stillwick

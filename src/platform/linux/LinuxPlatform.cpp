/*
 * Creates and owns one instance of each Linux backend and hands them out through three accessors.
 * The constructor's path goes only to the check for running browsers that the extension bridge
 * calls. The window manager and bridge server are returned as references into this object, so it
 * must outlive their users.
 */
#include "LinuxPlatform.h"

#include "platform/Defaults.h"
#include "platform/linux/BrowserBridgeServer.h"
#include "platform/linux/BrowserProcesses.h"
#include "platform/linux/CanberraSoundOutput.h"
#include "platform/linux/DesktopUrlOpener.h"
#include "platform/linux/DesktopWindowManager.h"
#include "platform/linux/ExtensionBrowserBridge.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/KeyringSecretStore.h"
#include "platform/linux/LogindSleepWakeSource.h"
#include "platform/linux/QtNetworkReachability.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/X11KeyboardActivity.h"
#include "platform/linux/X11Workspace.h"

namespace stillwick {

// Declared in dependency order: members are destroyed in reverse, the bridge before its server.
struct LinuxPlatform::Backends {
    explicit Backends(const QString &browserProcesses)
        : browserBridge(bridgeServer, [browserProcesses](const QString &browserId) {
              // The path is captured by value, so the callback stays usable after the
              // constructor's reference argument has gone.
              return BrowserProcesses::isRunning(browserId, browserProcesses);
          })
    {
    }

    SystemClock clock;
    X11Workspace workspace;
    // Initialised with the clock, and passed in turn to browserBridge, so these three must keep
    // their order.
    BrowserBridgeServer bridgeServer{clock};
    ExtensionBrowserBridge browserBridge;
    LogindSleepWakeSource sleepWake;
    FreedesktopNotifications notifications;
    CanberraSoundOutput soundOutput;
    KeyringSecretStore secretStore;
    DesktopUrlOpener urlOpener;
    QtNetworkReachability network;
    X11KeyboardActivity keyboard;
    std::shared_ptr<Defaults> defaults = Defaults::standard();
    DesktopWindowManager windowManager;
};

LinuxPlatform::LinuxPlatform(const QString &browserProcesses)
    : d(std::make_unique<Backends>(browserProcesses))
{
}

// Defaulted here, where Backends is complete; unique_ptr could not delete the type that the header
// only declares.
LinuxPlatform::~LinuxPlatform() = default;

PlatformSeams LinuxPlatform::seams()
{
    // Values are matched by position, so their order must follow PlatformSeams.
    return {d->clock,       d->workspace, d->browserBridge, d->sleepWake, d->notifications, d->soundOutput,
            d->secretStore, d->urlOpener, d->network,       d->keyboard,  d->defaults};
}

BrowserBridgeServer &LinuxPlatform::bridgeServer()
{
    return d->bridgeServer;
}

WindowManager &LinuxPlatform::windowManager()
{
    return d->windowManager;
}

} // namespace stillwick

#pragma once

#include "platform/PlatformSeams.h"

#include <QString>
#include <memory>

namespace stillwick {

class BrowserBridgeServer;
class WindowManager;

// The real backends of every seam, created together for the app: the system clock, the X11
// workspace, the browser bridge over the companion extension, logind sleep, desktop
// notifications, libcanberra sounds, the keyring, the desktop's URL handler, Qt's network
// information, the X server's keyboard and the standard preferences suite, and the window system
// the overlays use.
// Creating it starts nothing; the hub starts what it uses. Needs a QGuiApplication.
class LinuxPlatform {
public:
    // `browserProcesses` is the process table where running browsers are looked for: the
    // machine's, or one a test fills with only the browsers it started.
    explicit LinuxPlatform(const QString &browserProcesses = QStringLiteral("/proc"));
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform &) = delete;
    LinuxPlatform &operator=(const LinuxPlatform &) = delete;

    PlatformSeams seams();
    BrowserBridgeServer &bridgeServer();
    WindowManager &windowManager();

private:
    struct Backends;
    std::unique_ptr<Backends> d;
};

} // namespace stillwick

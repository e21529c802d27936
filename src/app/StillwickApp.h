#pragma once

#include "platform/PlatformSeams.h"
#include "platform/Result.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace stillwick {

class AppDelegate;
class AppModel;
class MainWindowController;
class PopoverWindow;
class TrayHost;
class TrayItem;
class WindowManager;

// The running app: the hub on the platform's seams, the tray item with its popover, the main
// window's controller and the delegate, wired together. main() decides first whether this run
// is a native-messaging host, asks for the options (or names one it does not know), is a
// self-check, a browser-host (un)install, or a launch that hands its links to the Stillwick
// already running.
class StillwickApp : public QObject {
    Q_OBJECT
public:
    explicit StillwickApp(PlatformSeams seams, QObject *parent = nullptr);
    ~StillwickApp() override;

    // What a launch does once the hub exists: a developer probe when one is named, the tray
    // item (or the log line saying why there is none), the main window once the event loop runs
    // unless a probe runs, then the links the launch was given. Fails, having done nothing, when
    // the probe named refuses to run.
    Result<void> launch(const QStringList &arguments);

    AppModel &hub() const { return *m_hub; }
    TrayItem &tray() const { return *m_tray; }
    PopoverWindow &popover() const { return *m_popover; }
    MainWindowController &windows() const { return *m_windows; }
    AppDelegate &delegate() const { return *m_delegate; }

    // The process: returns its exit status.
    static int main(int argc, char **argv);

private:
    std::unique_ptr<TrayHost> m_trayHost;
    std::unique_ptr<WindowManager> m_windowManager;
    std::unique_ptr<AppModel> m_hub;
    std::unique_ptr<MainWindowController> m_windows;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<PopoverWindow> m_popover;
    std::unique_ptr<TrayItem> m_tray;
};

} // namespace stillwick

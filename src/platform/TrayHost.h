#pragma once

#include "platform/Result.h"
#include "platform/TrayIcon.h"

#include <QObject>
#include <memory>

namespace stillwick {

// Whether the desktop has a system tray to put the app's item in (a StatusNotifierItem host's
// watcher on the session bus, or an XEmbed tray on the X server), and the item of the kind it
// takes. A panel may start after the app (both start with the login session) or restart; the
// item is shown once one is there.
class TrayHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isAvailable() const = 0;
    // The app's item, of the kind the tray there is now takes; asked only while one is available.
    virtual Result<std::unique_ptr<TrayIcon>> createIcon() = 0;

Q_SIGNALS:
    // A tray came (a watcher took its name on the bus, or an XEmbed tray took the screen's
    // selection), also after one went away.
    void appeared();
};

} // namespace stillwick

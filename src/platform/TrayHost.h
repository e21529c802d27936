#pragma once

#include <QObject>

namespace stillwick {

// Whether the desktop has a system tray to put the app's item in: a StatusNotifierItem host's
// watcher on the session bus, or an XEmbed tray on the X server. A panel may start after the
// app (both start with the login session) or restart; the item is shown once one is there.
class TrayHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isAvailable() const = 0;

Q_SIGNALS:
    // A tray came (a watcher took its name on the bus, or an XEmbed tray took the screen's
    // selection), also after one went away.
    void appeared();
};

} // namespace stillwick

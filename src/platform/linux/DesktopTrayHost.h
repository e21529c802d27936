#pragma once

#include "platform/TrayHost.h"

#include <QDBusConnection>

class QScreen;

namespace stillwick {

// The desktop's tray, asked without deciding anything for Qt: Qt settles once per process, at
// the first tray icon it makes or asks about, whether its item goes over D-Bus, and would stay
// with XEmbed for the whole run had it asked before a panel with a StatusNotifierItem host
// started. A host's watcher gets our own StatusNotifierItem; an XEmbed tray gets Qt's icon.
class DesktopTrayHost final : public TrayHost {
    Q_OBJECT
public:
    explicit DesktopTrayHost(QObject *parent = nullptr);

    bool isAvailable() const override;
    // Our own StatusNotifierItem where a host's watcher is (as Qt would choose), else Qt's icon
    // for the XEmbed tray.
    Result<std::unique_ptr<TrayIcon>> createIcon() override;

    // A StatusNotifierItem host's watcher owns its name on the session bus.
    bool hasStatusNotifierWatcher() const;
    // An XEmbed tray manages the primary screen's tray selection.
    static bool hasXEmbedTray();

private Q_SLOTS:
    void xembedTrayChanged(QScreen *screen);

private:
    QDBusConnection m_bus;
};

} // namespace stillwick

/*
 * Finds out which kind of tray the desktop offers and makes the matching icon. Both kinds are
 * looked up afresh on each question, with nothing cached, so isAvailable() and createIcon() follow
 * a panel that starts or quits. The constructor wires both kinds of arrival to appeared().
 */
#include "DesktopTrayHost.h"

#include "QtTrayIcon.h"
#include "StatusNotifierItem.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

namespace stillwick {
namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

DesktopTrayHost::DesktopTrayHost(QObject *parent) : TrayHost(parent), m_bus(QDBusConnection::sessionBus())
{
    if (m_bus.isConnected()) {
        // Only registration is watched, so a watcher that goes away raises no signal here.
        auto *watcher =
            new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHost::appeared);
    }
    // Qt's xcb integration tells when an XEmbed tray takes or leaves the selection. The signal is
    // the plugin's own, so it is named as a string.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface())
            connect(native, SIGNAL(systemTrayWindowChanged(QScreen *)), this,
                    SLOT(xembedTrayChanged(QScreen *)));
    }
}

bool DesktopTrayHost::hasStatusNotifierWatcher() const
{
    // Asks the bus daemon and waits for its reply. A failed query counts as not registered.
    return m_bus.isConnected() && m_bus.interface() && m_bus.interface()->isServiceRegistered(watcherService);
}

bool DesktopTrayHost::hasXEmbedTray()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QScreen *screen = QGuiApplication::primaryScreen();
    // The window that owns the tray selection, as Qt's tray icon looks it up.
    return native && screen && native->nativeResourceForScreen("traywindow", screen) != nullptr;
}

bool DesktopTrayHost::isAvailable() const
{
    return hasStatusNotifierWatcher() || hasXEmbedTray();
}

Result<std::unique_ptr<TrayIcon>> DesktopTrayHost::createIcon()
{
    if (hasStatusNotifierWatcher()) {
        Result<std::unique_ptr<StatusNotifierItem>> item = StatusNotifierItem::create();
        // A failure goes back to the caller, with no fallback to Qt's icon.
        if (item.hasError())
            return item.error();
        return std::unique_ptr<TrayIcon>(std::move(item).value());
    }
    // Made without checking for an XEmbed tray; isAvailable() answers that.
    return std::unique_ptr<TrayIcon>(std::make_unique<QtTrayIcon>());
}

void DesktopTrayHost::xembedTrayChanged(QScreen *)
{
    // The signal also comes when a tray leaves, so the current state is checked first. The screen
    // argument is ignored, as the lookup uses the primary screen.
    if (hasXEmbedTray())
        Q_EMIT appeared();
}

} // namespace stillwick

#pragma once

#include "platform/Result.h"
#include "platform/TrayIcon.h"

#include <QDBusConnection>
#include <QIcon>
#include <memory>

class QTemporaryFile;

namespace stillwick {

class StatusNotifierItemAdaptor;

// The app's item for a StatusNotifierItem host (the panels of KDE, Xfce and LXQt, GNOME's
// AppIndicator extension, the Ayatana indicators). Our own rather than Qt's, which has no label.
// It has a connection and a name of its own on the session bus,
// "org.kde.StatusNotifierItem-<pid>-<n>", the item at /StatusNotifierItem, and registers with
// the host's watcher once shown, and again whenever a watcher starts.
class StatusNotifierItem final : public TrayIcon {
    Q_OBJECT
public:
    static Result<std::unique_ptr<StatusNotifierItem>> create();
    ~StatusNotifierItem() override;

    void setIcon(const QIcon &icon) override;
    void setToolTip(const QString &text) override;
    void setLabel(const QString &text, const QString &widest) override;
    void show() override;
    QRect geometry() const override { return {}; }

    QString serviceName() const { return m_service; }
    const QIcon &icon() const { return m_icon; }
    const QString &toolTip() const { return m_toolTip; }
    const QString &label() const { return m_label; }
    const QString &labelGuide() const { return m_labelGuide; }
    // The picture as a file, for hosts that read only icon names; empty elsewhere.
    QString iconFile() const;

private:
    StatusNotifierItem(const QDBusConnection &bus, const QString &service);
    void registerWithWatcher();
    void writeIconFile();

    QDBusConnection m_bus;
    QString m_service;
    StatusNotifierItemAdaptor *m_adaptor;
    bool m_shown = false;
    QIcon m_icon;
    QString m_toolTip;
    QString m_label;
    QString m_labelGuide;
    bool m_hostReadsFilesOnly = false;
    std::unique_ptr<QTemporaryFile> m_iconFile;
};

} // namespace stillwick

#pragma once

#include "platform/MotionPreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <optional>

namespace stillwick {

// The desktop's "reduce animations" switch. Qt 6.4 has no hint for it, so it is read where the
// desktops keep it:
// - the settings portal (org.freedesktop.portal.Settings on the session bus): GNOME's
//   org.gnome.desktop.interface enable-animations and KDE's kdeglobals [KDE]
//   AnimationDurationFactor, followed live through SettingChanged;
// - until the portal answers, or without one, the files: kdeglobals in the XDG config folders
//   and GTK's gtk-3.0/gtk-4.0 settings.ini (gtk-enable-animations).
// The portal is asked asynchronously; nothing waits for it.
class DesktopMotionPreference final : public MotionPreference {
    Q_OBJECT
public:
    explicit DesktopMotionPreference(QObject *parent = nullptr);
    // On a given session bus and config folders, most important first (tests).
    DesktopMotionPreference(const QDBusConnection &sessionBus, const QStringList &configFolders,
                            QObject *parent = nullptr);

    bool reducesMotion() const override { return m_reduces; }
    QString source() const override { return m_source; }

    // What the files say: reduce or not, and which file said so; nothing when none of them
    // has the setting.
    struct FileAnswer {
        bool reduces = false;
        QString source;
    };
    static std::optional<FileAnswer> readFiles(const QStringList &configFolders);

private Q_SLOTS:
    void settingChanged(const QDBusMessage &message);

private:
    void askPortal(const QString &group, const QString &key);
    void portalAnswered(const QString &group, const QString &key, const QVariant &value);
    void set(bool reduces, const QString &source);

    QDBusConnection m_bus;
    bool m_reduces = false;
    QString m_source;
    // The portal's answers, per setting; they override the files once they arrive.
    std::optional<bool> m_gnomeReduces;
    std::optional<bool> m_kdeReduces;
};

} // namespace stillwick

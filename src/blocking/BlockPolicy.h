#pragma once

#include <QStringList>

namespace stillwick {

struct BlockPolicy {
    // The desktop's own shell components that can take focus: panels and docks, the desktop,
    // the lock screen and the launchers. They are logged, never hidden. Each is listed by the
    // id a window of it resolves to: its desktop-entry id where the component ships an entry,
    // and its WM_CLASS class (which is what a window without a matching entry is known by;
    // GTK capitalises it, Qt keeps the application name as it is).
    // File managers that also draw the desktop (Nautilus, Caja, PCManFM-Qt) are not listed:
    // they can be hidden like any other application.
    static inline const QStringList protectedBundleIDs = {
        // GNOME: the shell draws the top bar, dash, overview, launcher and lock screen;
        // GNOME Flashback has its own panel.
        QStringLiteral("org.gnome.Shell"),
        QStringLiteral("Gnome-shell"),
        QStringLiteral("Gnome-panel"),
        QStringLiteral("Gnome-flashback"),
        // KDE Plasma: panels and desktop, KRunner, the lock screen greeter.
        QStringLiteral("org.kde.plasmashell"),
        QStringLiteral("plasmashell"),
        QStringLiteral("org.kde.krunner"),
        QStringLiteral("krunner"),
        QStringLiteral("kscreenlocker_greet"),
        // Xfce: panel (with its menus and launchers), desktop, application finder, lock screen.
        QStringLiteral("Xfce4-panel"),
        QStringLiteral("Xfdesktop"),
        QStringLiteral("xfce4-appfinder"),
        QStringLiteral("Xfce4-appfinder"),
        QStringLiteral("Xfce4-screensaver"),
        // Cinnamon: the shell (panels, menu), desktop icons, lock screen.
        QStringLiteral("Cinnamon"),
        QStringLiteral("Nemo-desktop"),
        QStringLiteral("Cinnamon-screensaver"),
        // MATE: panel (with its menus and launchers), lock screen.
        QStringLiteral("Mate-panel"),
        QStringLiteral("Mate-screensaver"),
        // LXQt: panel, runner.
        QStringLiteral("lxqt-panel"),
        QStringLiteral("lxqt-runner"),
    };
};

} // namespace stillwick

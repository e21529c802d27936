#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace stillwick {

// One freedesktop desktop entry (an installed application's .desktop file), reduced to what
// Stillwick needs: its id, its names and the keys that tie a window to it.
struct DesktopEntry {
    // The desktop-file id: the path below the applications folder without ".desktop",
    // sub-folders joined with "-" ("kde4/okular.desktop" is "kde4-okular").
    QString id;
    QString path;
    QString type;
    // "Name[<locale>]" for the current locale when present, else "Name"; may be empty.
    QString localizedName;
    QString name;
    QString exec;
    QString startupWMClass;
    // A theme icon name, or the path of an image.
    QString icon;
    bool noDisplay = false;
    bool hidden = false;

    // Whether launchers and the application picker offer it: an application not marked
    // NoDisplay or Hidden.
    bool isShown() const { return type == QLatin1String("Application") && !noDisplay && !hidden; }

    // Parses the [Desktop Entry] group of a file; nothing when the file cannot be read or has
    // no such group.
    static std::optional<DesktopEntry> read(const QString &path, const QString &id);
    // Same, from text already read.
    static std::optional<DesktopEntry> parse(const QByteArray &text, const QString &path, const QString &id);

    // The "applications" folders in precedence order: $XDG_DATA_HOME's, then each of
    // $XDG_DATA_DIRS' (with the XDG defaults when unset).
    static QStringList applicationFolders();

    // The .desktop files of one folder and of its direct sub-folders, sorted by name, as
    // (id, path) pairs. A missing or unreadable folder yields nothing.
    struct Found {
        QString id;
        QString path;
    };
    static QList<Found> list(const QString &folder);

    // The executable an Exec line starts, resolved through PATH and symbolic links; empty
    // when it cannot be found.
    static QString resolveExecutable(const QString &exec);
};

} // namespace stillwick

#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace stillwick {

// The installed sounds, by name: a sound's name is its file name without the extension. The
// standard folders are our own sounds (installed with the app), then $XDG_DATA_HOME/sounds and
// each $XDG_DATA_DIRS/sounds, theme sub-folders included.
class SoundLibrary {
public:
    explicit SoundLibrary(QStringList folders);

    static QStringList standardFolders();
    // The names in the standard folders, listed the first time anyone asks and kept for the
    // process's life, so sounds added while the app runs appear after the next launch.
    static const QStringList &availableNames();

    const QStringList &folders() const { return m_folders; }
    // Sorted by code point (upper case before lower case), each name once. A folder that is
    // missing or unreadable only shortens the list.
    QStringList names() const;
    // The file of a name: the first folder that has one wins, then the shallowest file.
    std::optional<QString> filePath(const QString &name) const;

private:
    QStringList m_folders;
};

} // namespace stillwick

#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace stillwick {

// The installed sounds, by name: a sound's name is its file name without the extension. The
// standard folders are our own sounds (installed with the app), then $XDG_DATA_HOME/sounds and
// each $XDG_DATA_DIRS/sounds, theme sub-folders included. Only files the sound output can play
// count (WAV and Ogg Vorbis, what libcanberra decodes). The folders are read once, when the
// library is made.
class SoundLibrary {
public:
    explicit SoundLibrary(QStringList folders);

    static QStringList standardFolders();
    // The library of the standard folders, read the first time anyone asks and kept for the
    // process's life, so sounds added while the app runs appear after the next launch.
    static const SoundLibrary &standard();
    // The names of standard().
    static const QStringList &availableNames();

    // The file name suffixes of the formats that can be played, in lower case.
    static const QStringList &playableSuffixes();

    const QStringList &folders() const { return m_folders; }
    // Sorted by code point (upper case before lower case), each name once. A folder that is
    // missing or unreadable only shortens the list.
    const QStringList &names() const { return m_names; }
    // The file of a name: the first folder that has one wins, then the shallowest file.
    std::optional<QString> filePath(const QString &name) const;

private:
    QStringList m_folders;
    QMap<QString, QString> m_files; // by name in composed form
    QStringList m_names;
};

} // namespace stillwick

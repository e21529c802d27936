#pragma once

#include "sessions/HistoryEncoder.h"
#include "sessions/SessionStore.h"

#include <QMutex>
#include <QString>

namespace stillwick {

class Clock;

// The history file "history.json" (format: HistoryEncoder). Saves replace the file atomically
// through a temporary "history.<UUID>.tmp", so a crash leaves the old or the new file, never a
// torn one; load() removes such files that a killed save left behind. A file that does not decode is moved
// aside to "history.corrupt-<instant>.json" and an empty history is used. A new history file (and a folder
// made for it) is readable by the user alone; a saved file keeps the mode it had. A history file
// that is a symbolic link is written through it and stays a link; the temporary and set-aside
// files then lie beside the file it leads to.
//
// A history file is never saved over when it could not be read (a read error), is a link that
// leads nowhere, or could not be moved aside after failing to decode: load() reports the error, and every
// later save() of this store is refused, so the user's file stays as it is until someone looks at it.
//
// A run is kept aside (saveAside) in "history.unsaved-<instant>.json" beside the history, or,
// when that folder takes nothing more (a full disk), in the spare folder, which lies on
// another file system; keptRuns() finds both at the next start. The spare folder and the
// files in it are used only while they are the user's own and closed to everyone else.
class JSONSessionStore final : public SessionStore {
public:
    // `clock` dates the name of a file that is moved or kept aside; without a spare folder a
    // run is kept beside the history only.
    JSONSessionStore(QString filePath, Clock &clock, QString spareFolder = {});

    // $XDG_DATA_HOME/Stillwick/history.json, creating the folder.
    static Result<QString> defaultFileURL();
    // A folder of the runtime folder (a memory file system on most desktops) that belongs to
    // the history file `filePath` alone.
    static QString defaultSpareFolder(const QString &filePath);
    // The one encoder of the history format, also used by the JSON export.
    static HistoryEncoder makeEncoder() { return HistoryEncoder(); }

    QString fileURL() const { return m_filePath; }

    Result<SessionArchive> load() override;
    std::optional<QString> setAsideFile() const override;
    Result<void> save(const SessionArchive &archive) override;
    // "history.unsaved-<instant>.json" beside the history, else in the spare folder; the
    // same name for every call of this store, and one file of it at a time.
    Result<QString> saveAside(const SessionArchive &archive) override;
    // In both folders, oldest change first; this store's own kept run is not among them.
    QList<KeptRun> keptRuns() override;
    Result<void> removeKeptRun(const QString &location) override;

    // Why saves are refused (see above); nothing while saving is allowed.
    std::optional<Error> protectedFileError() const;

private:
    // Drops the temporary files of saves that were killed before they finished, in `folder`.
    void removeStaleTemporaryFiles(const QString &folder);
    // The spare folder when it is there and safe to use; none otherwise.
    std::optional<QString> usableSpareFolder() const;
    // Writes `archive` to `path` atomically; the lock is held.
    Result<void> write(const QString &path, const SessionArchive &archive);
    // Moves the undecodable file `real` aside in its folder; the path it now has.
    Result<QString> moveAside(const QString &real);

    const QString m_filePath;
    Clock &m_clock;
    const QString m_spareFolder;
    mutable QMutex m_lock; // file work of one store never overlaps
    std::optional<Error> m_protected;
    std::optional<QString> m_setAside;
    QString m_asideName;
};

} // namespace stillwick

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
class JSONSessionStore final : public SessionStore {
public:
    // `clock` dates the name of a file that is moved aside.
    JSONSessionStore(QString filePath, Clock &clock);

    // $XDG_DATA_HOME/Stillwick/history.json, creating the folder.
    static Result<QString> defaultFileURL();
    // The one encoder of the history format, also used by the JSON export.
    static HistoryEncoder makeEncoder() { return HistoryEncoder(); }

    QString fileURL() const { return m_filePath; }

    Result<SessionArchive> load() override;
    Result<void> save(const SessionArchive &archive) override;
    // "history.unsaved-<instant>.json" beside the history, the same file for every call of
    // this store.
    Result<QString> saveAside(const SessionArchive &archive) override;

    // Why saves are refused (see above); nothing while saving is allowed.
    std::optional<Error> protectedFileError() const;

private:
    // Drops the temporary files of saves that were killed before they finished, beside `real`
    // (the history file, or the file it links to).
    void removeStaleTemporaryFiles(const QString &real);
    // Writes `archive` to `path` atomically; the lock is held.
    Result<void> write(const QString &path, const SessionArchive &archive);
    // Moves the undecodable file `real` aside in its folder; the path it now has.
    Result<QString> moveAside(const QString &real);

    const QString m_filePath;
    Clock &m_clock;
    mutable QMutex m_lock; // file work of one store never overlaps
    std::optional<Error> m_protected;
    QString m_asidePath;
};

} // namespace stillwick

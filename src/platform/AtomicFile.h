#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <optional>
#include <unistd.h>

namespace stillwick {

struct AtomicFileOptions {
    // The temporary file's name inside the target's folder; by default the target's name with
    // a random suffix.
    QString tempFileName;
    // A new file is readable by its owner alone (0600) instead of by everyone the umask lets
    // in. A file that is replaced always keeps its mode.
    bool ownerOnly = false;
    // How the data is made durable; tests hand in one that fails.
    int (*sync)(int fd) = ::fsync;
};

// Writes `bytes` to `path` so that a reader sees either the old or the new content, never a
// mix: a temporary file in the same folder is written, flushed and synced, renamed over the
// target, and the folder is synced so the rename survives a power cut. The folder must exist.
// A file system that cannot sync (EINVAL, ENOTSUP) is written all the same. When `path` is a
// symbolic link, the file it leads to is written that way, in its own folder, and the link
// stays (see writeTarget()).
[[nodiscard]] Result<void> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                               const AtomicFileOptions &options = {});
// The same for content made in pieces: the pieces are written one after another, as if joined.
[[nodiscard]] Result<void> writeFileAtomically(const QString &path, const QList<QByteArray> &pieces,
                                               const AtomicFileOptions &options = {});

// The file a write to `path` changes: `path` itself, or, when it is a symbolic link, the file
// its chain of links ends at (which may not exist yet), in its real folder. Fails on a chain
// that loops or is too long, and on one that ends in a folder that does not exist.
[[nodiscard]] Result<QString> writeTarget(const QString &path);
// Why a file that is read before it is written must not be written: it is a symbolic link that
// leads nowhere (in a circle, or to a file that does not exist), and a new file there could
// stand in for one the user has elsewhere (on a drive not mounted now). Nothing for a file, a
// link to one, or no file at all.
[[nodiscard]] std::optional<Error> brokenLink(const QString &path);

// Creates `folder` and its missing parents, each readable by the owner alone (0700). A folder
// that exists keeps its mode.
[[nodiscard]] Result<void> makePrivateFolder(const QString &folder);

// Removes what writes killed mid-way left in `folder`: temporary files whose whole name
// matches `names`, that are regular files of this user and that no writer holds any more (a
// writer locks its temporary file while it lives). Returns how many were removed.
int removeStaleTemporaryFiles(const QString &folder, const QRegularExpression &names);
// The names writeFileAtomically() gives temporary files for `path` by default.
QRegularExpression defaultTemporaryNames(const QString &path);

// The same, for content produced while it is written (a large file encoded by other threads):
// open(), write() as often as needed, then commit(). Until commit() has succeeded the target
// is untouched; a writer dropped without it removes its temporary file.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(QString path, AtomicFileOptions options = {});
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    [[nodiscard]] Result<void> open();
    [[nodiscard]] Result<void> write(const QByteArray &bytes);
    [[nodiscard]] Result<void> commit();

private:
    Error fail(const char *step);
    void abandon();

    QString m_path;
    QString m_target; // where m_path leads
    QString m_tempPath;
    AtomicFileOptions m_options;
    int m_fd = -1;
    qint64 m_offset = 0;
};

} // namespace stillwick

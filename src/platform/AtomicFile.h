#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace stillwick {

struct FileError {
    QString message;
};

// Writes `bytes` to `path` so that a reader sees either the old or the new content, never a
// mix: a temporary file in the same folder is written, flushed and synced, renamed over the
// target, and the folder is synced so the rename survives a power cut. The folder must exist.
// `tempFileName` names the temporary file (inside the same folder); by default it is the
// target's name with a random suffix. Returns the error, or nothing on success.
[[nodiscard]] std::optional<FileError> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                                           const QString &tempFileName = {});
// The same for content made in pieces: the pieces are written one after another, as if joined.
[[nodiscard]] std::optional<FileError>
writeFileAtomically(const QString &path, const QList<QByteArray> &pieces, const QString &tempFileName = {});

// The same, for content produced while it is written (a large file encoded by other threads):
// open(), write() as often as needed, then commit(). Until commit() has succeeded the target
// is untouched; a writer dropped without it removes its temporary file.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(QString path, QString tempFileName = {});
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    [[nodiscard]] std::optional<FileError> open();
    [[nodiscard]] std::optional<FileError> write(const QByteArray &bytes);
    [[nodiscard]] std::optional<FileError> commit();

private:
    std::optional<FileError> fail(const char *step);
    void abandon();

    QString m_path;
    QString m_tempPath;
    int m_fd = -1;
    qint64 m_offset = 0;
};

} // namespace stillwick

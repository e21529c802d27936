#include "AtomicFile.h"

#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace stillwick {
namespace {

QString describe(const char *step, const QString &path, int error)
{
    return QStringLiteral("%1 %2: %3")
        .arg(QLatin1String(step), path, QString::fromLocal8Bit(std::strerror(error)));
}

// Large files go out in slices, each handed to the disk at once, so most of the data is
// already written when the final sync waits for it.
constexpr qsizetype sliceSize = qsizetype(4) << 20;

bool writeAll(int fd, const char *data, qsizetype size, off_t &offset)
{
    while (size > 0) {
        const qsizetype slice = std::min(size, sliceSize);
        qsizetype left = slice;
        const char *p = data;
        while (left > 0) {
            const ssize_t written = ::write(fd, p, size_t(left));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            p += written;
            left -= written;
        }
        // Only a hint: where it is not supported the final fsync does all the work.
        ::sync_file_range(fd, offset, slice, SYNC_FILE_RANGE_WRITE);
        offset += slice;
        data += slice;
        size -= slice;
    }
    return true;
}

} // namespace

std::optional<FileError> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                             const QString &tempFileName)
{
    return writeFileAtomically(path, QList<QByteArray>{bytes}, tempFileName);
}

std::optional<FileError> writeFileAtomically(const QString &path, const QList<QByteArray> &pieces,
                                             const QString &tempFileName)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QString tempName = tempFileName.isEmpty() ? target.fileName() + QLatin1Char('.') +
                                                          QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                                          QStringLiteral(".tmp")
                                                    : tempFileName;
    const QString tempPath = folder + QLatin1Char('/') + tempName;
    const QByteArray tempNative = tempPath.toLocal8Bit();

    const int fd = ::open(tempNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return FileError{describe("cannot create", tempPath, errno)};

    auto fail = [&](const char *step) {
        const int error = errno;
        ::close(fd);
        ::unlink(tempNative.constData());
        return FileError{describe(step, tempPath, error)};
    };
    off_t offset = 0;
    for (const QByteArray &piece : pieces) {
        if (!writeAll(fd, piece.constData(), piece.size(), offset))
            return fail("cannot write");
    }
    if (::fsync(fd) != 0)
        return fail("cannot sync");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tempNative.constData());
        return FileError{describe("cannot close", tempPath, error)};
    }
    if (::rename(tempNative.constData(), path.toLocal8Bit().constData()) != 0) {
        const int error = errno;
        ::unlink(tempNative.constData());
        return FileError{describe("cannot replace", path, error)};
    }
    // Without this the rename itself may be lost on a crash even though the data is on disk.
    const int dirFd = ::open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return std::nullopt;
}

} // namespace stillwick

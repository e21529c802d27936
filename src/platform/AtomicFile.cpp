#include "AtomicFile.h"

#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace stillwick {
namespace {

QString describe(const char *step, const QString &path, int error)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(step), path, QString::fromLocal8Bit(std::strerror(error)));
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

std::optional<FileError> writeFileAtomically(const QString &path, const QByteArray &bytes, const QString &tempFileName)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QString tempName = tempFileName.isEmpty()
                                 ? target.fileName() + QLatin1Char('.')
                                       + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp")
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
    if (!writeAll(fd, bytes))
        return fail("cannot write");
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

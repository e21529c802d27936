#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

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

// Errors that say the file system offers no syncing at all, rather than that data was lost.
bool syncUnsupported(int error)
{
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == EROFS;
}

// As many links as the kernel follows in one path.
constexpr int maxLinks = 40;

} // namespace

Result<QString> writeTarget(const QString &path)
{
    QString current = path;
    for (int followed = 0; followed <= maxLinks; ++followed) {
        const QByteArray encoded = QFile::encodeName(current);
        struct stat status {};
        if (::lstat(encoded.constData(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            if (followed > 0 && !QFileInfo(QFileInfo(current).path()).isDir())
                return Error{QStringLiteral("%1 is a symbolic link to %2, whose folder does not exist")
                                 .arg(path, current)};
            return current;
        }
        QByteArray link(qsizetype(PATH_MAX), Qt::Uninitialized);
        const ssize_t size = ::readlink(encoded.constData(), link.data(), size_t(link.size()));
        if (size < 0 || size >= link.size())
            return Error{describe("cannot read the symbolic link", current, size < 0 ? errno : ENAMETOOLONG)};
        link.truncate(qsizetype(size));
        QString next = QFile::decodeName(link);
        if (QDir::isRelativePath(next))
            next = QFileInfo(current).path() + QLatin1Char('/') + next;
        // The folder as it really is: ".." after a linked folder is not what the text suggests.
        const QFileInfo nextInfo(next);
        const QString folder = QFileInfo(nextInfo.path()).canonicalFilePath();
        current = folder.isEmpty() ? next : folder + QLatin1Char('/') + nextInfo.fileName();
    }
    return Error{QStringLiteral("%1 leads through more than %2 symbolic links, or in a circle")
                     .arg(path)
                     .arg(maxLinks)};
}

std::optional<Error> brokenLink(const QString &path)
{
    const Result<QString> target = writeTarget(path);
    if (target.hasError())
        return target.error();
    if (*target != path && !QFileInfo::exists(*target))
        return Error{QStringLiteral("%1 is a symbolic link to %2, which does not exist").arg(path, *target)};
    return std::nullopt;
}

Result<void> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                 const AtomicFileOptions &options)
{
    return writeFileAtomically(path, QList<QByteArray>{bytes}, options);
}

Result<void> writeFileAtomically(const QString &path, const QList<QByteArray> &pieces,
                                 const AtomicFileOptions &options)
{
    AtomicFileWriter file(path, options);
    if (auto opened = file.open(); opened.hasError())
        return opened;
    for (const QByteArray &piece : pieces) {
        if (auto written = file.write(piece); written.hasError())
            return written;
    }
    return file.commit();
}

Result<void> makePrivateFolder(const QString &folder)
{
    // The missing folders, deepest first; each is then made owner-only, top down. One that
    // appears meanwhile is fine.
    QStringList missing;
    for (QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); !QFileInfo(path).exists();
         path = QFileInfo(path).path())
        missing.prepend(path);
    for (const QString &path : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            return Error{describe("cannot create", path, errno)};
    }
    if (!QFileInfo(folder).isDir())
        return Error{QStringLiteral("cannot create %1: something else is there").arg(folder)};
    return {};
}

int removeStaleTemporaryFiles(const QString &folder, const QRegularExpression &names)
{
    int removed = 0;
    const QStringList candidates =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : candidates) {
        if (!names.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status {};
        // A writer that is still running holds its lock; a killed one's lock went with it.
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

QRegularExpression defaultTemporaryNames(const QString &path)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(QFileInfo(path).fileName()) +
        QStringLiteral("\\.[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.tmp")));
}

AtomicFileWriter::AtomicFileWriter(QString path, AtomicFileOptions options)
    : m_path(std::move(path)), m_options(std::move(options))
{
    if (!m_options.sync)
        m_options.sync = ::fsync;
}

AtomicFileWriter::~AtomicFileWriter()
{
    abandon();
}

Result<void> AtomicFileWriter::open()
{
    // Renaming over a link would replace the link: the real file is replaced, from beside it.
    const Result<QString> resolved = writeTarget(m_path);
    if (resolved.hasError())
        return resolved.error();
    m_target = *resolved;
    const QFileInfo targetInfo(m_target);
    const QString tempName = m_options.tempFileName.isEmpty()
                                 ? targetInfo.fileName() + QLatin1Char('.') +
                                       QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                       QStringLiteral(".tmp")
                                 : m_options.tempFileName;
    m_tempPath = targetInfo.absolutePath() + QLatin1Char('/') + tempName;

    // The rename puts the temporary file's mode in place of the target's: give it the mode the
    // target has, or the one a new file should have.
    struct stat target {};
    const bool replacing =
        ::stat(QFile::encodeName(m_target).constData(), &target) == 0 && S_ISREG(target.st_mode);
    const mode_t newMode = m_options.ownerOnly ? 0600 : 0666;
    m_fd = ::open(QFile::encodeName(m_tempPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  replacing ? 0600 : newMode);
    if (m_fd < 0)
        return Error{describe("cannot create", m_tempPath, errno)};
    // Tells removeStaleTemporaryFiles() that this file is still being written.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    if (replacing && ::fchmod(m_fd, target.st_mode & 0777) != 0)
        return fail("cannot set the mode of");
    return {};
}

Result<void> AtomicFileWriter::write(const QByteArray &bytes)
{
    if (m_fd < 0)
        return Error{QStringLiteral("%1 is not open").arg(m_path)};
    off_t offset = m_offset;
    if (!writeAll(m_fd, bytes.constData(), bytes.size(), offset))
        return fail("cannot write");
    m_offset = offset;
    return {};
}

Result<void> AtomicFileWriter::commit()
{
    if (m_fd < 0)
        return Error{QStringLiteral("%1 is not open").arg(m_path)};
    if (m_options.sync(m_fd) != 0 && !syncUnsupported(errno))
        return fail("cannot sync");
    const int fd = m_fd;
    m_fd = -1;
    const QByteArray tempPath = QFile::encodeName(m_tempPath);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tempPath.constData());
        return Error{describe("cannot close", m_tempPath, error)};
    }
    if (::rename(tempPath.constData(), QFile::encodeName(m_target).constData()) != 0) {
        const int error = errno;
        ::unlink(tempPath.constData());
        return Error{describe("cannot replace", m_target, error)};
    }
    // Without this the rename itself may be lost on a crash even though the data is on disk.
    const int dirFd = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        m_options.sync(dirFd);
        ::close(dirFd);
    }
    return {};
}

Error AtomicFileWriter::fail(const char *step)
{
    const int error = errno;
    abandon();
    return Error{describe(step, m_tempPath, error)};
}

void AtomicFileWriter::abandon()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(QFile::encodeName(m_tempPath).constData());
}

} // namespace stillwick

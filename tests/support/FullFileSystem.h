#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace stillwick::test {

// Run first in main, before any thread exists. As root the process gets a mount namespace of
// its own with private mounts: a test may mount a file system, and it goes when the process
// ends, whatever happens. Elsewhere it does nothing.
inline void enterPrivateMountNamespace()
{
    if (::geteuid() != 0)
        return;
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        qputenv("STILLWICK_PRIVATE_MOUNTS", QByteArray::number(::getpid()));
}

// A small memory file system mounted at a folder, for saves onto a full disk: fill() takes
// every byte it has left, makeRoom() gives them back. Where mounting is not possible (not root,
// no namespace of our own) unavailable() says why, for a GTEST_SKIP.
class FullFileSystem {
public:
    // Mounts `kib` KiB at `folder`, which is made when missing.
    FullFileSystem(const QString &folder, int kib) : m_path(QDir(folder).absolutePath())
    {
        if (qgetenv("STILLWICK_PRIVATE_MOUNTS") != QByteArray::number(::getpid())) {
            m_unavailable = QStringLiteral("mounting a small file system needs root, for a mount "
                                           "namespace of this process's own");
            return;
        }
        QDir().mkpath(m_path);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            m_unavailable = QStringLiteral("cannot mount a tmpfs at %1: %2")
                                .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~FullFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    FullFileSystem(const FullFileSystem &) = delete;
    FullFileSystem &operator=(const FullFileSystem &) = delete;

    const std::optional<QString> &unavailable() const { return m_unavailable; }
    QString path() const { return m_path; }

    // Grows a filler file until the file system refuses a single byte more; the bytes it took.
    qint64 fill()
    {
        const int fd =
            ::open(QFile::encodeName(filler()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return 0;
        qint64 taken = 0;
        const QByteArray block(4096, 'x');
        for (qsizetype size : {qsizetype(4096), qsizetype(512), qsizetype(1)}) {
            for (;;) {
                const ssize_t written = ::write(fd, block.constData(), size_t(size));
                if (written <= 0)
                    break;
                taken += written;
            }
        }
        ::close(fd);
        return taken;
    }
    void makeRoom() { QFile::remove(filler()); }
    qint64 freeBytes() const
    {
        struct statvfs status {};
        if (::statvfs(QFile::encodeName(m_path).constData(), &status) != 0)
            return -1;
        return qint64(status.f_bavail) * qint64(status.f_frsize);
    }
    qint64 sizeBytes() const
    {
        struct statvfs status {};
        if (::statvfs(QFile::encodeName(m_path).constData(), &status) != 0)
            return -1;
        return qint64(status.f_blocks) * qint64(status.f_frsize);
    }

private:
    QString filler() const { return m_path + QStringLiteral("/.filler"); }

    QString m_path;
    bool m_mounted = false;
    std::optional<QString> m_unavailable;
};

} // namespace stillwick::test

#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/stat.h>

namespace stillwick::test {

// Processes events until `done` holds or `timeoutMs` passes; returns whether it held.
// Only for waiting on real outside events (sockets, processes), never to pass time.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Lets `seconds` of real time pass, handling events meanwhile. Only where what is measured is the
// display's own clock, which stamps the keys and clicks a desktop test makes and which no test moves
// by hand: the time a user breathes, reads or looks.
inline void letDisplayTimePass(double seconds)
{
    QDeadlineTimer deadline(qint64(seconds * 1000), Qt::PreciseTimer);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                        int(qBound(qint64(1), deadline.remainingTime(), qint64(20))));
}

// Stops a process: politely first, then for good.
inline void stopProcess(QProcess &process, int politeMs = 5000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(politeMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// The permission bits of a file or folder (0600, 0755, ...), or -1 when there is none.
inline int modeOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// The files this process has mapped (its loaded libraries among them) whose name contains
// `fragment`.
inline QStringList mappedFiles(const QByteArray &fragment)
{
    QStringList files;
    for (const QByteArray &line : readFile(QStringLiteral("/proc/self/maps")).split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0 && line.mid(path).contains(fragment))
            files << QString::fromUtf8(line.mid(line.lastIndexOf('/') + 1));
    }
    files.removeDuplicates();
    return files;
}

// Path of a fixture in tests/data.
inline QString dataFile(const QString &name)
{
    return QStringLiteral(STILLWICK_TEST_DATA_DIR "/") + name;
}

} // namespace stillwick::test

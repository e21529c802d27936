#include "BrowserProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <sys/stat.h>
#include <unistd.h>

namespace stillwick::BrowserProcesses {
namespace {

// File names of the browsers' real executables (not the wrapper scripts in /usr/bin, which
// exec them), as their Debian and vendor packages install them.
const QHash<QString, QString> &browserByExecutableName()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("chromium"), QStringLiteral("chromium")},
        {QStringLiteral("chromium-browser"), QStringLiteral("chromium")},
        {QStringLiteral("chrome"), QStringLiteral("google-chrome")},
        {QStringLiteral("brave"), QStringLiteral("brave-browser")},
        {QStringLiteral("msedge"), QStringLiteral("microsoft-edge")},
        {QStringLiteral("vivaldi-bin"), QStringLiteral("vivaldi-stable")},
        {QStringLiteral("opera"), QStringLiteral("opera")},
        {QStringLiteral("firefox-esr"), QStringLiteral("firefox-esr")},
        {QStringLiteral("firefox"), QStringLiteral("firefox")},
        {QStringLiteral("firefox-bin"), QStringLiteral("firefox")},
    };
    return table;
}

} // namespace

QString browserIdForExecutable(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    // The kernel's name for an executable replaced on disk by an upgrade while it runs.
    name.remove(QStringLiteral(" (deleted)"));
    return browserByExecutableName().value(name);
}

qint64 parentOf(qint64 pid, const QString &procRoot)
{
    if (pid <= 0)
        return 0;
    QFile status(procRoot + QStringLiteral("/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Far more than the few lines before "PPid:" ever take.
    const QList<QByteArray> lines = status.read(16 * 1024).split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("PPid:")) {
            bool ok = false;
            const qint64 parent = line.mid(5).trimmed().toLongLong(&ok);
            return ok && parent > 0 ? parent : 0;
        }
    }
    return 0;
}

QString executableOf(qint64 pid, const QString &procRoot)
{
    if (pid <= 0)
        return {};
    return QFile::symLinkTarget(procRoot + QStringLiteral("/%1/exe").arg(pid));
}

bool isKnownBrowser(const QString &browserId)
{
    return !browserId.isEmpty() && browserByExecutableName().values().contains(browserId);
}

bool isRunning(const QString &browserId, const QString &procRoot)
{
    if (browserId.isEmpty())
        return false;
    const QByteArray root = QFile::encodeName(procRoot);
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // Only this user's browsers can start our host and reach the app.
        struct stat info {};
        const QByteArray processFolder = root + '/' + QFile::encodeName(entry);
        if (::stat(processFolder.constData(), &info) != 0 || info.st_uid != geteuid())
            continue;
        const QString executable =
            QFile::symLinkTarget(procRoot + QLatin1Char('/') + entry + QStringLiteral("/exe"));
        if (!executable.isEmpty() && browserIdForExecutable(executable) == browserId)
            return true;
    }
    return false;
}

} // namespace stillwick::BrowserProcesses

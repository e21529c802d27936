/*
 * Builds the app's paths from the desktop's standard locations or from where the app is installed.
 * The two install lookups try an environment variable, then a folder beside the binary, then a
 * default fixed at build time, and the first that applies wins.
 */
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#ifndef STILLWICK_APPLICATIONS_DIR
#define STILLWICK_APPLICATIONS_DIR "/usr/local/share/applications"
#endif

#ifndef STILLWICK_DATA_DIR
#define STILLWICK_DATA_DIR "/usr/local/share/stillwick"
#endif

namespace stillwick::Paths {

QString applicationSupport()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Stillwick");
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Stillwick");
}

QString runtimeFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/stillwick-runtime");
    return dir;
}

QString installedDataFolder()
{
    // A variable set to an empty value counts as unset.
    const QString override = qEnvironmentVariable("STILLWICK_DATA_DIR");
    if (!override.isEmpty())
        return override;
    // The binary's folder is known only once the application object exists; without it the path
    // would come out as "/share".
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/share");
        if (QDir(beside).exists())
            return beside;
    }
    return QStringLiteral(STILLWICK_DATA_DIR);
}

QString browserExtensionFolder()
{
    return installedDataFolder() + QStringLiteral("/browser-extension");
}

QString desktopEntryFolder()
{
    // Looked up apart from installedDataFolder(), so STILLWICK_DATA_DIR does not move the desktop
    // entry.
    const QString override = qEnvironmentVariable("STILLWICK_APPLICATIONS_DIR");
    if (!override.isEmpty())
        return override;
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/share/applications");
        if (QDir(beside).exists())
            return beside;
    }
    return QStringLiteral(STILLWICK_APPLICATIONS_DIR);
}

QString desktopEntryPath()
{
    // With the folder "/opt/apps" this gives "/opt/apps/app.stillwick.Stillwick.desktop"; whether
    // the file exists is not checked.
    return desktopEntryFolder() + QLatin1Char('/') + QLatin1String(applicationId) +
           QStringLiteral(".desktop");
}

} // namespace stillwick::Paths

#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#ifndef STILLWICK_DATA_DIR
#define STILLWICK_DATA_DIR "/usr/local/share/stillwick"
#endif

namespace stillwick::Paths {

QString applicationSupport()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Stillwick");
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Stillwick");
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
    const QString override = qEnvironmentVariable("STILLWICK_DATA_DIR");
    if (!override.isEmpty())
        return override;
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/share");
        if (QDir(beside).exists())
            return beside;
    }
    return QStringLiteral(STILLWICK_DATA_DIR);
}

} // namespace stillwick::Paths

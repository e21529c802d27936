#include "SoundLibrary.h"

#include "Paths.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

namespace stillwick {
namespace {

// Sound themes describe themselves in this file; it is not a sound.
const QString themeIndex = QStringLiteral("index.theme");

QString nameOf(const QFileInfo &file)
{
    return file.completeBaseName();
}

// Every sound file under a folder, shallowest first, then by path, so lookups are stable.
QList<QFileInfo> soundFiles(const QString &folder)
{
    QList<QFileInfo> files;
    QDirIterator it(folder, QDir::Files | QDir::Readable,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.fileName() == themeIndex || file.fileName().startsWith(QLatin1Char('.')))
            continue;
        files.append(file);
    }
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const qsizetype depthA = a.filePath().count(QLatin1Char('/'));
        const qsizetype depthB = b.filePath().count(QLatin1Char('/'));
        return depthA != depthB ? depthA < depthB : a.filePath() < b.filePath();
    });
    return files;
}

} // namespace

SoundLibrary::SoundLibrary(QStringList folders) : m_folders(std::move(folders)) {}

QStringList SoundLibrary::standardFolders()
{
    QStringList folders{Paths::installedDataFolder() + QStringLiteral("/sounds")};
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString folder = data + QStringLiteral("/sounds");
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

const QStringList &SoundLibrary::availableNames()
{
    static const QStringList names = SoundLibrary(standardFolders()).names();
    return names;
}

QStringList SoundLibrary::names() const
{
    QSet<QString> unique;
    for (const QString &folder : m_folders) {
        for (const QFileInfo &file : soundFiles(folder))
            unique.insert(nameOf(file).normalized(QString::NormalizationForm_C));
    }
    QStringList names(unique.begin(), unique.end());
    names.removeAll(QString());
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    return names;
}

std::optional<QString> SoundLibrary::filePath(const QString &name) const
{
    if (name.isEmpty())
        return std::nullopt;
    const QString wanted = name.normalized(QString::NormalizationForm_C);
    for (const QString &folder : m_folders) {
        for (const QFileInfo &file : soundFiles(folder)) {
            if (nameOf(file).normalized(QString::NormalizationForm_C) == wanted)
                return file.absoluteFilePath();
        }
    }
    return std::nullopt;
}

} // namespace stillwick

/*
 * Walks the given folders once, in the constructor, and keeps a map from sound name to absolute
 * path; the sorted name list comes from that map, and filePath() looks names up in it without
 * going back to the disk. Folder order matters, as a sound in an earlier folder hides one of the
 * same name in a later folder. Names are put in composed form both when stored and when looked up,
 * so either encoding of an accented letter matches.
 */
#include "SoundLibrary.h"

#include "Paths.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace stillwick {
namespace {

QString nameOf(const QFileInfo &file)
{
    // Only the last extension goes: "bell.soft.wav" is named "bell.soft".
    return file.completeBaseName().normalized(QString::NormalizationForm_C);
}

bool isPlayable(const QFileInfo &file)
{
    return !file.fileName().startsWith(QLatin1Char('.')) &&
           SoundLibrary::playableSuffixes().contains(file.suffix().toLower());
}

// Every playable sound file under a folder, shallowest first, then by path, so lookups are
// stable.
QList<QFileInfo> soundFiles(const QString &folder)
{
    QList<QFileInfo> files;
    // The iterator promises no order, hence the sort below; a missing folder yields no files.
    QDirIterator it(folder, QDir::Files | QDir::Readable,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (isPlayable(file))
            files.append(file);
    }
    // Depth is the number of slashes: /s/z.wav (2) comes before /s/a/b.wav (3).
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const qsizetype depthA = a.filePath().count(QLatin1Char('/'));
        const qsizetype depthB = b.filePath().count(QLatin1Char('/'));
        return depthA != depthB ? depthA < depthB : a.filePath() < b.filePath();
    });
    return files;
}

} // namespace

SoundLibrary::SoundLibrary(QStringList folders) : m_folders(std::move(folders))
{
    for (const QString &folder : std::as_const(m_folders)) {
        for (const QFileInfo &file : soundFiles(folder)) {
            const QString name = nameOf(file);
            if (!name.isEmpty() && !m_files.contains(name))
                m_files.insert(name, file.absoluteFilePath());
        }
    }
    m_names = m_files.keys();
    // QString's own order compares UTF-16 units and puts U+1F514 (D83D DD14) before U+FF01;
    // comparing UCS-4 puts it after.
    std::sort(m_names.begin(), m_names.end(),
              [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
}

QStringList SoundLibrary::standardFolders()
{
    QStringList folders{Paths::installedDataFolder() + QStringLiteral("/sounds")};
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString folder = data + QStringLiteral("/sounds");
        // A data location may repeat a folder already listed, which then keeps its earlier,
        // stronger place.
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

const SoundLibrary &SoundLibrary::standard()
{
    static const SoundLibrary library(standardFolders());
    return library;
}

const QStringList &SoundLibrary::availableNames()
{
    return standard().names();
}

const QStringList &SoundLibrary::playableSuffixes()
{
    static const QStringList suffixes{QStringLiteral("wav"), QStringLiteral("oga"), QStringLiteral("ogg")};
    return suffixes;
}

std::optional<QString> SoundLibrary::filePath(const QString &name) const
{
    const auto it = m_files.constFind(name.normalized(QString::NormalizationForm_C));
    if (it == m_files.cend())
        return std::nullopt;
    return *it;
}

} // namespace stillwick

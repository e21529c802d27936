/*
 * Loads and saves the history as one JSON file, with a mutex around the shared state. load()
 * decides what may follow: a file that does not decode is moved aside and an empty archive
 * returned, while one that can be neither read nor moved sets m_protected, which makes save()
 * refuse. So load() has to come before the first save(). save() and saveAside() both go through
 * write(), which replaces its target by way of a temporary file. What saveAside() keeps under a
 * separate name, a later run gets from keptRuns() and drops with removeKeptRun().
 */
#include "JSONSessionStore.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "sessions/HistoryDecoder.h"
#include "sessions/Logging.h"
#include "sessions/UuidText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUuid>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace stillwick {
namespace {

// write() builds its temporary names from these two and removeStaleTemporaryFiles() matches on
// them, so both must keep using the same parts.
const QString temporaryFilePrefix = QStringLiteral("history.");
const QString temporaryFileSuffix = QStringLiteral(".tmp");
const QString keptRunPrefix = QStringLiteral("history.unsaved-");
const QString keptRunSuffix = QStringLiteral(".json");

// "2026-03-02T09-41-00Z": an instant as a part of a file name.
QString fileStamp(const QDateTime &instant)
{
    return instant.toUTC().toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-'));
}

bool isKeptRunName(const QString &name)
{
    return name.startsWith(keptRunPrefix) && name.endsWith(keptRunSuffix);
}

// A folder or file of this user that nobody else may write to (or, for a folder, look into):
// what another user could have planted is never read or written.
bool isPrivate(const QString &path, bool folder)
{
    // lstat looks at a link itself, so a link fails both type tests below, even one to the user's
    // own file. A folder with mode 0700 passes and 0750 does not; a file with 0644 passes and 0664
    // does not.
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || status.st_uid != ::geteuid())
        return false;
    if (folder)
        return S_ISDIR(status.st_mode) && (status.st_mode & 077) == 0;
    return S_ISREG(status.st_mode) && (status.st_mode & 022) == 0;
}

Result<SessionArchive> readArchive(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error{file.errorString()};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Error{file.errorString()};
    QString decodeError;
    if (auto decoded = HistoryDecoder().decode(std::move(bytes), &decodeError))
        return std::move(*decoded);
    return Error{decodeError};
}

Result<void> moveWithoutReplacing(const QString &from, const QString &to)
{
    // QFile::rename refuses to replace an existing file.
    QFile file(from);
    if (file.rename(to))
        return {};
    return Error{file.errorString()};
}

} // namespace

JSONSessionStore::JSONSessionStore(QString filePath, Clock &clock, QString spareFolder)
    : m_filePath(std::move(filePath)), m_clock(clock), m_spareFolder(std::move(spareFolder))
{
}

QString JSONSessionStore::defaultSpareFolder(const QString &filePath)
{
    // The name depends on the absolute path, so a later run with the same history finds the same
    // folder, while histories at other paths get other folders. The 16 hex digits are 64 bits of
    // the hash.
    const QByteArray key =
        QCryptographicHash::hash(QFileInfo(filePath).absoluteFilePath().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return Paths::runtimeFolder() + QStringLiteral("/stillwick-unsaved-") + QString::fromLatin1(key);
}

std::optional<QString> JSONSessionStore::usableSpareFolder() const
{
    // Checked anew at each use, since the folder may have gone or changed its mode meanwhile. An
    // empty m_spareFolder means there is none.
    if (m_spareFolder.isEmpty() || !isPrivate(m_spareFolder, true))
        return std::nullopt;
    return m_spareFolder;
}

Result<QString> JSONSessionStore::defaultFileURL()
{
    const QString folder = Paths::applicationSupport();
    if (folder.isEmpty())
        return Error{QStringLiteral("there is no folder for application data")};
    if (Result<void> made = makePrivateFolder(folder); made.hasError())
        return made.error();
    return folder + QStringLiteral("/history.json");
}

std::optional<Error> JSONSessionStore::protectedFileError() const
{
    QMutexLocker locker(&m_lock);
    return m_protected;
}

// Renames the file within its own folder, for example to
// history.corrupt-2026-03-02T09-41-00Z.json. The second name is tried after any failure of the
// first, not just a name clash; if both fail, the second error is returned.
Result<QString> JSONSessionStore::moveAside(const QString &real)
{
    const QString folder = QFileInfo(real).absolutePath() + QLatin1Char('/');
    const QString stamp = fileStamp(m_clock.now());
    // Two bad files within one second would want the same name: the second gets a unique one.
    const QStringList candidates = {
        QStringLiteral("history.corrupt-") + stamp + QStringLiteral(".json"),
        QStringLiteral("history.corrupt-") + stamp + QLatin1Char('-') + uuidText(QUuid::createUuid()) +
            QStringLiteral(".json"),
    };
    Error failure;
    for (const QString &name : candidates) {
        const Result<void> moved = moveWithoutReplacing(real, folder + name);
        if (moved.ok())
            return folder + name;
        failure = moved.error();
    }
    return failure;
}

void JSONSessionStore::removeStaleTemporaryFiles(const QString &folder)
{
    // The whole name must match, so history.json and the kept runs are left alone.
    static const QRegularExpression ours(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(temporaryFilePrefix) +
        QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}") +
        QRegularExpression::escape(temporaryFileSuffix)));
    // The qualifier picks the free function; the plain name would find this member, which takes
    // one argument.
    if (const int removed = stillwick::removeStaleTemporaryFiles(folder, ours); removed > 0)
        qCInfo(lcStore, "removed %d temporary files of interrupted saves", removed);
}

Result<SessionArchive> JSONSessionStore::load()
{
    QMutexLocker locker(&m_lock);
    m_setAside.reset();
    // Saves go to the file a link leads to (and the link stays), so what an interrupted one
    // left and what is moved aside lie beside that file.
    const Result<QString> target = writeTarget(m_filePath);
    const QString real = target.ok() ? *target : m_filePath;
    removeStaleTemporaryFiles(QFileInfo(real).absolutePath());
    if (const std::optional<QString> spare = usableSpareFolder())
        removeStaleTemporaryFiles(*spare);
    // Must come before the exists() test below: exists() follows links, so a link to nothing would
    // pass for a history not yet written and give an empty archive.
    if (const std::optional<Error> broken = brokenLink(m_filePath)) {
        m_protected = Error{QStringLiteral("history.json cannot be read or saved: %1").arg(broken->message)};
        qCCritical(lcStore, "%s; it is left as it is and will not be saved over",
                   qUtf8Printable(m_protected->message));
        return *m_protected;
    }
    QFile file(m_filePath);
    if (!file.exists())
        return SessionArchive::empty();
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        // Room behind the text for the reader, so the buffer is not copied to make it.
        const qint64 size = file.size();
        bytes.reserve(qsizetype(size) + 64);
        bytes.resize(qsizetype(size));
        const qint64 read = file.read(bytes.data(), size);
        // read() gives -1 on failure, which is no usable size; the error itself is picked up
        // below.
        bytes.resize(qsizetype(std::max<qint64>(read, 0)));
        if (read == size)
            bytes += file.readAll(); // the file grew meanwhile
    }
    // Covers a failed open as well as a failed read. The file stays where it is, as nothing is
    // known to be wrong with its contents, and m_protected keeps save() from replacing it.
    if (file.error() != QFileDevice::NoError) {
        m_protected = Error{QStringLiteral("history.json could not be read: %1").arg(file.errorString())};
        return *m_protected;
    }
    file.close();

    QString decodeError;
    if (auto decoded = HistoryDecoder().decode(std::move(bytes), &decodeError))
        return std::move(*decoded);

    // Takes `real`, not m_filePath: renaming a link would move the link and leave the bad file
    // behind.
    const Result<QString> movedTo = moveAside(real);
    if (movedTo.ok()) {
        qCCritical(lcStore, "history.json could not be decoded (%s); moved to %s",
                   qUtf8Printable(decodeError), qUtf8Printable(*movedTo));
        // This path does not set m_protected: the bad file is out of the way, so a save has
        // nothing to destroy.
        m_setAside = *movedTo;
        return SessionArchive::empty();
    }
    m_protected =
        Error{QStringLiteral("history.json could not be decoded (%1) and could not be moved aside (%2)")
                  .arg(decodeError, movedTo.error().message)};
    qCCritical(lcStore, "%s; it is left in place and will not be saved over",
               qUtf8Printable(m_protected->message));
    return *m_protected;
}

std::optional<QString> JSONSessionStore::setAsideFile() const
{
    QMutexLocker locker(&m_lock);
    return m_setAside;
}

Result<void> JSONSessionStore::save(const SessionArchive &archive)
{
    QMutexLocker locker(&m_lock);
    if (m_protected)
        return Error{QStringLiteral("not saving over the history file: %1").arg(m_protected->message)};
    return write(m_filePath, archive);
}

Result<QString> JSONSessionStore::saveAside(const SessionArchive &archive)
{
    QMutexLocker locker(&m_lock);
    const QString beside = QFileInfo(m_filePath).absolutePath() + QLatin1Char('/');
    const QString spare = m_spareFolder.isEmpty() ? QString() : m_spareFolder + QLatin1Char('/');
    // The name is chosen at the first call and kept, so later calls replace this run's copy
    // instead of adding files. keptRuns() also uses it to leave this run's own file out.
    if (m_asideName.isEmpty()) {
        const QString stamp = fileStamp(m_clock.now());
        m_asideName = keptRunPrefix + stamp + keptRunSuffix;
        // A file of an earlier run within the same second is not replaced.
        if (QFileInfo::exists(beside + m_asideName) ||
            (!spare.isEmpty() && QFileInfo::exists(spare + m_asideName)))
            m_asideName =
                keptRunPrefix + stamp + QLatin1Char('-') + uuidText(QUuid::createUuid()) + keptRunSuffix;
    }
    const Result<void> written = write(beside + m_asideName, archive);
    if (written.ok()) {
        // What an earlier call had to put in the spare folder is older.
        if (!spare.isEmpty())
            QFile::remove(spare + m_asideName);
        return beside + m_asideName;
    }
    if (spare.isEmpty())
        return written.error();
    Result<void> spared = makePrivateFolder(m_spareFolder);
    // The folder may have been there before, so its owner and mode are checked before anything is
    // written into it.
    if (spared.ok() && !usableSpareFolder())
        spared = Error{QStringLiteral("%1 is not the user's own private folder").arg(m_spareFolder)};
    if (spared.ok())
        spared = write(spare + m_asideName, archive);
    if (spared.hasError())
        return Error{QStringLiteral("%1; %2").arg(written.error().message, spared.error().message)};
    // The spare copy is now the newest, so one left beside the history by an earlier call is out
    // of date. It is removed only after the write worked, so a failure above does not cost the
    // earlier copy.
    QFile::remove(beside + m_asideName);
    return spare + m_asideName;
}

// Returns what earlier runs left, oldest first by modification time, with the file name deciding
// ties. A caller that applies them in order ends with the newest data.
QList<SessionStore::KeptRun> JSONSessionStore::keptRuns()
{
    QMutexLocker locker(&m_lock);
    QFileInfoList found;
    QStringList folders{QFileInfo(m_filePath).absolutePath()};
    if (const std::optional<QString> spare = usableSpareFolder())
        folders.append(*spare);
    for (const QString &folder : folders) {
        const QDir dir(folder);
        for (const QFileInfo &file : dir.entryInfoList({keptRunPrefix + QLatin1Char('*') + keptRunSuffix},
                                                       QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            // Skips the file this run writes itself, and files that belong to or can be written by
            // someone else.
            if (file.fileName() != m_asideName && isPrivate(file.absoluteFilePath(), false))
                found.append(file);
        }
    }
    // A later run took in the earlier ones it found: its copy of a session is the newer.
    std::sort(found.begin(), found.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime ma = a.lastModified();
        const QDateTime mb = b.lastModified();
        return ma != mb ? ma < mb : a.fileName() < b.fileName();
    });
    QList<KeptRun> runs;
    for (const QFileInfo &file : std::as_const(found)) {
        // Files stay in place whether they can be read or not; deleting one takes a call to
        // removeKeptRun() with the location given here.
        Result<SessionArchive> read = readArchive(file.absoluteFilePath());
        if (read.ok())
            runs.append({file.absoluteFilePath(), std::move(read).value()});
        else
            qCCritical(lcStore, "the kept run %s could not be read (%s); it stays where it is",
                       qUtf8Printable(file.absoluteFilePath()), qUtf8Printable(read.error().message));
    }
    return runs;
}

Result<void> JSONSessionStore::removeKeptRun(const QString &location)
{
    QMutexLocker locker(&m_lock);
    // The location must carry a kept run's name and lie directly in one of the two folders;
    // history.json or a file elsewhere is refused. Folders are compared as text, without resolving
    // links.
    const QFileInfo file(location);
    const QString folder = file.absolutePath();
    const bool inSpare = !m_spareFolder.isEmpty() && folder == QFileInfo(m_spareFolder).absoluteFilePath();
    if (!isKeptRunName(file.fileName()) || (folder != QFileInfo(m_filePath).absolutePath() && !inSpare))
        return Error{QStringLiteral("%1 is not a kept run of this history").arg(location)};
    QFile kept(location);
    // A file already gone counts as removed, so a repeated call succeeds.
    if (kept.exists() && !kept.remove())
        return Error{QStringLiteral("cannot remove %1: %2").arg(location, kept.errorString())};
    return {};
}

// Shared by save() and saveAside(), which hold m_lock while it runs; it takes no lock itself.
Result<void> JSONSessionStore::write(const QString &path, const SessionArchive &archive)
{
    // The folder may have been deleted while the app runs.
    if (Result<void> made = makePrivateFolder(QFileInfo(path).absolutePath()); made.hasError())
        return made;

    // Pieces go to the temporary file as they are encoded. A failure at any point drops the
    // temporary file; the target changes only at the commit.
    const QString tempName = temporaryFilePrefix + uuidText(QUuid::createUuid()) + temporaryFileSuffix;
    AtomicFileWriter file(path, {.tempFileName = tempName, .ownerOnly = true});
    // The temporary file is gone with the failure: the error names the file the user knows.
    const auto named = [&](const Result<void> &result) -> Result<void> {
        if (result.ok())
            return result;
        return Error{QString(result.error().message).replace(tempName, QFileInfo(path).fileName())};
    };
    if (auto opened = file.open(); opened.hasError())
        return named(opened);
    // Two kinds of failure can come out of the call below: the encoder's own, returned as text,
    // and that of writing a piece, which the callback keeps in `written` and signals by returning
    // false. Either one returns before commit(), so the target keeps its old content.
    Result<void> written;
    const std::optional<QString> encodeError =
        makeEncoder().encodeStreaming(archive, [&](const QByteArray &piece) {
            written = file.write(piece);
            return written.ok();
        });
    if (encodeError)
        return Error{QStringLiteral("the history could not be encoded: %1").arg(*encodeError)};
    if (written.hasError())
        return named(written);
    return named(file.commit());
}

} // namespace stillwick

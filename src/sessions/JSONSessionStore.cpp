#include "JSONSessionStore.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "sessions/HistoryDecoder.h"
#include "sessions/Logging.h"
#include "sessions/UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUuid>
#include <algorithm>

namespace stillwick {
namespace {

const QString temporaryFilePrefix = QStringLiteral("history.");
const QString temporaryFileSuffix = QStringLiteral(".tmp");

Result<void> moveWithoutReplacing(const QString &from, const QString &to)
{
    // QFile::rename refuses to replace an existing file.
    QFile file(from);
    if (file.rename(to))
        return {};
    return Error{file.errorString()};
}

} // namespace

JSONSessionStore::JSONSessionStore(QString filePath, Clock &clock)
    : m_filePath(std::move(filePath)), m_clock(clock)
{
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

Result<QString> JSONSessionStore::moveAside(const QString &real)
{
    const QString folder = QFileInfo(real).absolutePath() + QLatin1Char('/');
    const QString stamp =
        m_clock.now().toUTC().toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-'));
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

void JSONSessionStore::removeStaleTemporaryFiles(const QString &real)
{
    static const QRegularExpression ours(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(temporaryFilePrefix) +
        QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}") +
        QRegularExpression::escape(temporaryFileSuffix)));
    const QString folder = QFileInfo(real).absolutePath();
    if (const int removed = stillwick::removeStaleTemporaryFiles(folder, ours); removed > 0)
        qCInfo(lcStore, "removed %d temporary files of interrupted saves", removed);
}

Result<SessionArchive> JSONSessionStore::load()
{
    QMutexLocker locker(&m_lock);
    // Saves go to the file a link leads to (and the link stays), so what an interrupted one
    // left and what is moved aside lie beside that file.
    const Result<QString> target = writeTarget(m_filePath);
    const QString real = target.ok() ? *target : m_filePath;
    removeStaleTemporaryFiles(real);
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
        bytes.resize(qsizetype(std::max<qint64>(read, 0)));
        if (read == size)
            bytes += file.readAll(); // the file grew meanwhile
    }
    if (file.error() != QFileDevice::NoError) {
        m_protected = Error{QStringLiteral("history.json could not be read: %1").arg(file.errorString())};
        return *m_protected;
    }
    file.close();

    QString decodeError;
    if (auto decoded = HistoryDecoder().decode(std::move(bytes), &decodeError))
        return std::move(*decoded);

    const Result<QString> movedTo = moveAside(real);
    if (movedTo.ok()) {
        qCCritical(lcStore, "history.json could not be decoded (%s); moved to %s",
                   qUtf8Printable(decodeError), qUtf8Printable(*movedTo));
        return SessionArchive::empty();
    }
    m_protected =
        Error{QStringLiteral("history.json could not be decoded (%1) and could not be moved aside (%2)")
                  .arg(decodeError, movedTo.error().message)};
    qCCritical(lcStore, "%s; it is left in place and will not be saved over",
               qUtf8Printable(m_protected->message));
    return *m_protected;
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
    if (m_asidePath.isEmpty()) {
        const QString folder = QFileInfo(m_filePath).absolutePath() + QLatin1Char('/');
        const QString stamp =
            m_clock.now().toUTC().toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-'));
        m_asidePath = folder + QStringLiteral("history.unsaved-") + stamp + QStringLiteral(".json");
        // A file of an earlier run within the same second is not replaced.
        if (QFileInfo::exists(m_asidePath))
            m_asidePath = folder + QStringLiteral("history.unsaved-") + stamp + QLatin1Char('-') +
                          uuidText(QUuid::createUuid()) + QStringLiteral(".json");
    }
    if (Result<void> written = write(m_asidePath, archive); written.hasError())
        return written.error();
    return m_asidePath;
}

Result<void> JSONSessionStore::write(const QString &path, const SessionArchive &archive)
{
    // The folder may have been deleted while the app runs.
    if (Result<void> made = makePrivateFolder(QFileInfo(path).absolutePath()); made.hasError())
        return made;

    // Pieces go to the temporary file as they are encoded. A failure at any point drops the
    // temporary file; the target changes only at the commit.
    AtomicFileWriter file(
        path, {.tempFileName = temporaryFilePrefix + uuidText(QUuid::createUuid()) + temporaryFileSuffix,
               .ownerOnly = true});
    if (auto opened = file.open(); opened.hasError())
        return opened;
    Result<void> written;
    const std::optional<QString> encodeError =
        makeEncoder().encodeStreaming(archive, [&](const QByteArray &piece) {
            written = file.write(piece);
            return written.ok();
        });
    if (encodeError)
        return Error{QStringLiteral("the history could not be encoded: %1").arg(*encodeError)};
    if (written.hasError())
        return written;
    return file.commit();
}

} // namespace stillwick

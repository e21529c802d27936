#include "JSONSessionStore.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/Paths.h"
#include "sessions/HistoryDecoder.h"
#include "sessions/UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUuid>
#include <algorithm>

namespace stillwick {
namespace {

bool moveWithoutReplacing(const QString &from, const QString &to, QString *error)
{
    // QFile::rename refuses to replace an existing file.
    QFile file(from);
    if (file.rename(to))
        return true;
    *error = file.errorString();
    return false;
}

} // namespace

JSONSessionStore::JSONSessionStore(QString filePath, Clock &clock)
    : m_filePath(std::move(filePath)), m_clock(clock)
{
}

std::optional<QString> JSONSessionStore::defaultFileURL(StoreError *error)
{
    const QString folder = Paths::applicationSupport();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        if (error)
            *error = StoreError{QStringLiteral("cannot create the folder %1").arg(folder)};
        return std::nullopt;
    }
    return folder + QStringLiteral("/history.json");
}

std::optional<StoreError> JSONSessionStore::protectedFileError() const
{
    QMutexLocker locker(&m_lock);
    return m_protected;
}

std::optional<QString> JSONSessionStore::moveAside(QString *error)
{
    const QString folder = QFileInfo(m_filePath).absolutePath() + QLatin1Char('/');
    const QString stamp =
        m_clock.now().toUTC().toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-'));
    // Two bad files within one second would want the same name: the second gets a unique one.
    const QStringList candidates = {
        QStringLiteral("history.corrupt-") + stamp + QStringLiteral(".json"),
        QStringLiteral("history.corrupt-") + stamp + QLatin1Char('-') + uuidText(QUuid::createUuid()) +
            QStringLiteral(".json"),
    };
    for (const QString &name : candidates) {
        if (moveWithoutReplacing(m_filePath, folder + name, error))
            return name;
    }
    return std::nullopt;
}

std::optional<StoreError> JSONSessionStore::load(SessionArchive &archive)
{
    QMutexLocker locker(&m_lock);
    QFile file(m_filePath);
    if (!file.exists()) {
        archive = SessionArchive::empty();
        return std::nullopt;
    }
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
        m_protected =
            StoreError{QStringLiteral("history.json could not be read: %1").arg(file.errorString())};
        return m_protected;
    }
    file.close();

    QString decodeError;
    if (auto decoded = HistoryDecoder().decode(std::move(bytes), &decodeError)) {
        archive = std::move(*decoded);
        return std::nullopt;
    }

    QString moveError;
    if (const auto movedTo = moveAside(&moveError)) {
        qCCritical(lcStore, "history.json could not be decoded (%s); moved to %s",
                   qUtf8Printable(decodeError), qUtf8Printable(*movedTo));
        archive = SessionArchive::empty();
        return std::nullopt;
    }
    m_protected =
        StoreError{QStringLiteral("history.json could not be decoded (%1) and could not be moved aside (%2)")
                       .arg(decodeError, moveError)};
    qCCritical(lcStore, "%s; it is left in place and will not be saved over",
               qUtf8Printable(m_protected->message));
    return m_protected;
}

std::optional<StoreError> JSONSessionStore::save(const SessionArchive &archive)
{
    QMutexLocker locker(&m_lock);
    if (m_protected)
        return StoreError{QStringLiteral("not saving over the history file: %1").arg(m_protected->message)};
    const QString folder = QFileInfo(m_filePath).absolutePath();
    // The folder may have been deleted while the app runs.
    if (!QDir().mkpath(folder))
        return StoreError{QStringLiteral("cannot create the folder %1").arg(folder)};

    // Pieces go to the temporary file as they are encoded. A failure at any point drops the
    // temporary file; history.json changes only at the commit.
    AtomicFileWriter file(m_filePath, QStringLiteral("history.") + uuidText(QUuid::createUuid()) +
                                          QStringLiteral(".tmp"));
    if (const auto error = file.open())
        return StoreError{error->message};
    std::optional<FileError> writeError;
    const std::optional<QString> encodeError =
        makeEncoder().encodeStreaming(archive, [&](const QByteArray &piece) {
            writeError = file.write(piece);
            return !writeError;
        });
    if (encodeError)
        return StoreError{QStringLiteral("the history could not be encoded: %1").arg(*encodeError)};
    if (writeError)
        return StoreError{writeError->message};
    if (const auto error = file.commit())
        return StoreError{error->message};
    return std::nullopt;
}

} // namespace stillwick

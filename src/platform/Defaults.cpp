/*
 * Keeps one suite of settings in a map and mirrors it to a JSON file. The constructor loads the
 * file; after that, reads are answered from the map, and a change updates the map, saves the whole
 * of it and then tells the key's observers. When load() finds a file that must not be overwritten
 * it sets m_protected, and save() returns that error instead of writing. A failed save is
 * remembered in m_lastSaveError, which makes the next one check first whether the protection still
 * holds.
 */
#include "Defaults.h"

#include "AtomicFile.h"
#include "JsonInteger.h"
#include "JsonText.h"
#include "Logging.h"
#include "Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace stillwick {
namespace {

const QString dataKey = QStringLiteral("$data");

// What the user is told, after the last ": " of an error (see Defaults.h).
const QString linkInACircle = QStringLiteral("the settings file is a link that leads in a circle");
const QString linkToNothing = QStringLiteral("the settings file is a link to a file that does not exist");
const QString linkNotFollowed = QStringLiteral("the settings file is a link that cannot be followed");
const QString unreadable = QStringLiteral("the settings file cannot be read");
const QString damaged = QStringLiteral("the settings file is damaged and could not be moved aside");
// reconsiderProtection() recognises its own message by this ending, so the text has to stay last
// in it.
const QString cameBack =
    QStringLiteral("the settings file came back after Stillwick started, so it is not saved over");
const QString inMemory = QStringLiteral("; changes stay in memory");

// {"$data": "QQ=="} is data; {"$data": "QQ==", "x": 1} and {"$data": 5} are ordinary dictionaries.
bool isData(const QJsonValue &value)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    return object.size() == 1 && object.value(dataKey).isString();
}

} // namespace

Defaults::Defaults(const QString &folder, const QString &suiteName)
    : m_folder(folder), m_suiteName(suiteName),
      m_path(folder + QLatin1Char('/') + suiteName + QStringLiteral(".json"))
{
    load();
}

std::shared_ptr<Defaults> Defaults::standard()
{
    return std::make_shared<Defaults>(Paths::configFolder(), QString::fromLatin1(standardSuiteName));
}

void Defaults::load()
{
    // Saves go to the file a link leads to (and the link stays), so what an interrupted one
    // left and what is moved aside lie beside that file.
    const Result<QString> target = writeTarget(m_path);
    const QString real = target.ok() ? *target : m_path;
    if (const int removed =
            removeStaleTemporaryFiles(QFileInfo(real).absolutePath(), defaultTemporaryNames(real));
        removed > 0)
        qCInfo(lcApp) << "removed" << removed << "temporary files of interrupted saves of" << real;
    if (const std::optional<Error> broken = brokenLink(m_path)) {
        struct stat status {};
        // stat() follows links and gives ELOOP when they do not come to an end; other results are
        // worded as a missing target.
        const bool circle = ::stat(QFile::encodeName(m_path).constData(), &status) != 0 && errno == ELOOP;
        m_protected =
            Error{broken->message + QStringLiteral(": ") + (circle ? linkInACircle : linkToNothing)};
        qCCritical(lcApp).noquote() << broken->message + inMemory;
        return;
    }
    QFile file(m_path);
    // A missing file is no error: the suite starts empty and unprotected, and the first change
    // creates the file.
    if (!file.exists())
        return;
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // Covers a failed open as well as a read that broke off, whose partial bytes would otherwise
    // be taken for a damaged file.
    if (file.error() != QFileDevice::NoError) {
        // Saving now would replace every setting the user has with the few set in this run.
        const QString why = QStringLiteral("%1 could not be read (%2)").arg(m_path, file.errorString());
        m_protected = Error{why + QStringLiteral(": ") + unreadable};
        qCCritical(lcApp).noquote() << why + inMemory;
        return;
    }
    file.close();
    QJsonParseError error;
    const QJsonDocument document = JsonText::parse(bytes, &error);
    // A well-formed array ends up here too, since the suite's keys need an object to hold them.
    if (!document.isObject()) {
        // Keep the damaged file for the user instead of overwriting it at the next change.
        const QString aside =
            real + QStringLiteral(".corrupt-") +
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        // Renames the file a link leads to, so the link itself stays. QFile::rename() does not
        // replace an existing file: if the name with this second is already taken, the suite
        // becomes protected instead.
        if (QFile::rename(real, aside)) {
            qCWarning(lcApp) << "defaults file is not a JSON object, moved aside to" << aside
                             << error.errorString();
        } else {
            const QString why = QStringLiteral("%1 is not a JSON object (%2) and could not be moved aside")
                                    .arg(m_path, error.errorString());
            m_protected = Error{why + QStringLiteral(": ") + damaged};
            qCCritical(lcApp).noquote() << why + inMemory;
        }
        return;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        m_values.insert(it.key(), it.value());
}

Result<void> Defaults::save()
{
    // The first save after a protected load skips this, as no save has failed yet, and returns the
    // protection error. From the next one on, the file's place is looked at again.
    if (m_lastSaveError)
        reconsiderProtection();
    const Result<void> saved = m_protected ? Result<void>(*m_protected) : write();
    // A protected file was already logged when m_protected was set, so it is left out here.
    if (saved.hasError() && !m_protected) {
        // Said once; every change after it fails the same way.
        if (m_lastSaveError != saved.error())
            qCWarning(lcApp).noquote()
                << QStringLiteral("cannot save the settings:") << saved.error().message;
        else
            qCDebug(lcApp).noquote() << QStringLiteral("cannot save the settings again:")
                                     << saved.error().message;
    } else if (saved.ok() && m_lastSaveError) {
        qCInfo(lcApp).noquote() << QStringLiteral("saved the settings again in") << m_path;
    }
    // Observers of the save error run inside this call, before set() or remove() tell the
    // observers of the key.
    setLastSaveError(saved.hasError() ? std::optional<Error>(saved.error()) : std::nullopt);
    return saved;
}

Result<void> Defaults::write()
{
    if (Result<void> made = makePrivateFolder(m_folder); made.hasError())
        return made;
    const Result<QString> target = writeTarget(m_path);
    if (target.hasError())
        return Error{target.error().message + QStringLiteral(": ") + linkNotFollowed};
    QJsonObject object;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        object.insert(it.key(), it.value());
    // The temporary file is gone with the failure: the error names the file the user knows.
    const QString fileName = QFileInfo(*target).fileName();
    // The name is made here rather than left to the writer, so that it can be taken out of the
    // error text below. A new UUID for each save keeps two saves from sharing a temporary file.
    const QString tempName = fileName + QLatin1Char('.') +
                             QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    const Result<void> written =
        writeFileAtomically(m_path, QJsonDocument(object).toJson(QJsonDocument::Indented),
                            {.tempFileName = tempName, .ownerOnly = true});
    // Without the replacement each failure would carry another UUID. save() would then see a new
    // error every time, and warn and notify on every change.
    if (written.hasError())
        return Error{QString(written.error().message).replace(tempName, fileName)};
    return written;
}

Result<void> Defaults::saveAgain()
{
    if (!m_lastSaveError)
        return {};
    return save();
}

void Defaults::reconsiderProtection()
{
    if (!m_protected)
        return;
    struct stat status {};
    // lstat() looks at the link itself. With stat() a link to nothing would also give ENOENT, and
    // the protection would be lifted while the user's link is still there.
    if (::lstat(QFile::encodeName(m_path).constData(), &status) != 0 && errno == ENOENT) {
        // Nothing is left there that a new file could stand in for.
        qCInfo(lcApp).noquote() << m_path << QStringLiteral("is gone: this run's settings are saved there");
        m_protected.reset();
        return;
    }
    if (brokenLink(m_path))
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = JsonText::parse(file.readAll());
    // A file that is still unreadable or damaged keeps the reason it had. Even a good file does
    // not lift the protection; it just changes the reason.
    if (file.error() != QFileDevice::NoError || !document.isObject())
        return;
    // The user's settings are there again; this run started without them.
    if (!m_protected->message.endsWith(cameBack)) {
        // Reached once at most, because the new message has the ending the condition tests for;
        // later saves return it without another warning.
        m_protected = Error{QStringLiteral("%1 can be read again: %2").arg(m_path, cameBack)};
        qCWarning(lcApp).noquote() << m_protected->message;
    }
}

void Defaults::setLastSaveError(const std::optional<Error> &error)
{
    // Ten changes that fail for the same reason notify once, and so does the save that ends the
    // series.
    if (m_lastSaveError == error)
        return;
    // Stored before the observers run, so one that asks lastSaveError() gets the new state.
    m_lastSaveError = error;
    notify(std::nullopt);
}

bool Defaults::contains(const QString &key) const
{
    return m_values.contains(key);
}

// Undefined means no such key; a stored JSON null comes back as Null, and contains() is true for
// it.
QJsonValue Defaults::value(const QString &key) const
{
    return m_values.value(key, QJsonValue(QJsonValue::Undefined));
}

std::optional<bool> Defaults::boolValue(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isBool())
        return v.toBool();
    return std::nullopt;
}

std::optional<qint64> Defaults::intValue(const QString &key) const
{
    return jsonInteger(value(key));
}

std::optional<double> Defaults::doubleValue(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isDouble())
        return v.toDouble();
    return std::nullopt;
}

std::optional<QString> Defaults::stringValue(const QString &key) const
{
    const QJsonValue v = value(key);
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

std::optional<QByteArray> Defaults::dataValue(const QString &key) const
{
    const QJsonValue v = value(key);
    if (!isData(v))
        return std::nullopt;
    // fromBase64() skips characters outside its alphabet, so a text edited by hand still gives
    // some bytes rather than nullopt.
    return QByteArray::fromBase64(v.toObject().value(dataKey).toString().toLatin1());
}

Result<void> Defaults::set(const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        return remove(key);
    // Compared before the insert, which would hide the difference. Setting the value already held
    // still saves but tells no observer; a null under a new key counts as a change, because it
    // differs from Undefined.
    const bool changed = m_values.value(key, QJsonValue(QJsonValue::Undefined)) != value;
    m_values.insert(key, value);
    Result<void> saved = save();
    if (changed)
        notify(key);
    return saved;
}

Result<void> Defaults::setData(const QString &key, const QByteArray &data)
{
    return set(key, QJsonObject{{dataKey, QString::fromLatin1(data.toBase64())}});
}

Result<void> Defaults::remove(const QString &key)
{
    // Removing an absent key neither saves nor notifies, and succeeds even while an earlier change
    // has yet to reach the file.
    if (m_values.remove(key) == 0)
        return {};
    Result<void> saved = save();
    notify(key);
    return saved;
}

Defaults::Observation Defaults::observe(const QString &key, std::function<void()> changed)
{
    return addObserver(key, std::move(changed));
}

Defaults::Observation Defaults::observeSaveError(std::function<void()> changed)
{
    return addObserver(std::nullopt, std::move(changed));
}

Defaults::Observation Defaults::addObserver(std::optional<QString> key, std::function<void()> changed)
{
    // Ids count up and are not handed out again, so an id that notify() has collected cannot come
    // to mean a newer observer.
    const quint64 id = m_nextObserver++;
    m_observers->emplace(id, Observer{std::move(key), std::move(changed)});
    std::weak_ptr<Observers> observers = m_observers;
    // A shared_ptr built on a null pointer still runs its deleter when the last copy goes, which
    // is how dropping the handle unregisters. Testing the handle as a bool therefore gives false
    // even while it is active. Once the suite is gone, lock() yields nothing and the deleter has
    // no work.
    return Observation(nullptr, [observers, id](void *) {
        if (const std::shared_ptr<Observers> list = observers.lock())
            list->erase(id);
    });
}

void Defaults::notify(const std::optional<QString> &key)
{
    // An observer may drop its own handle or another's while it runs: call only those still there.
    std::vector<quint64> ids;
    // An empty key equals just another empty key, so observers of the save error and observers of
    // settings do not get each other's calls.
    for (const auto &[id, observer] : *m_observers) {
        if (observer.key == key)
            ids.push_back(id);
    }
    // Keeps the map alive if a callback destroys the suite; the loop below uses no member.
    const std::shared_ptr<Observers> observers = m_observers;
    for (quint64 id : ids) {
        const auto found = observers->find(id);
        if (found == observers->end())
            continue;
        // Copied out because the callback may erase its own entry, and with it the function that
        // is running.
        const std::function<void()> changed = found->second.changed;
        changed();
    }
}

} // namespace stillwick

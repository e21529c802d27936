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
#include <vector>

namespace stillwick {
namespace {

const QString dataKey = QStringLiteral("$data");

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
    m_protected = brokenLink(m_path);
    if (m_protected) {
        qCCritical(lcApp).noquote() << m_protected->message + QStringLiteral("; changes stay in memory");
        return;
    }
    QFile file(m_path);
    if (!file.exists())
        return;
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        // Saving now would replace every setting the user has with the few set in this run.
        m_protected = Error{QStringLiteral("%1 could not be read: %2").arg(m_path, file.errorString())};
        qCCritical(lcApp).noquote() << m_protected->message + QStringLiteral("; changes stay in memory");
        return;
    }
    file.close();
    QJsonParseError error;
    const QJsonDocument document = JsonText::parse(bytes, &error);
    if (!document.isObject()) {
        // Keep the damaged file for the user instead of overwriting it at the next change.
        const QString aside =
            real + QStringLiteral(".corrupt-") +
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        if (QFile::rename(real, aside)) {
            qCWarning(lcApp) << "defaults file is not a JSON object, moved aside to" << aside
                             << error.errorString();
        } else {
            m_protected = Error{QStringLiteral("%1 is not a JSON object (%2) and could not be moved aside")
                                    .arg(m_path, error.errorString())};
            qCCritical(lcApp).noquote() << m_protected->message + QStringLiteral("; changes stay in memory");
        }
        return;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        m_values.insert(it.key(), it.value());
}

Result<void> Defaults::save()
{
    if (m_protected)
        return Error{QStringLiteral("changes stay in memory: %1").arg(m_protected->message)};
    if (Result<void> made = makePrivateFolder(m_folder); made.hasError()) {
        qCWarning(lcApp) << "cannot save defaults:" << made.error().message;
        return made;
    }
    QJsonObject object;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        object.insert(it.key(), it.value());
    Result<void> written = writeFileAtomically(m_path, QJsonDocument(object).toJson(QJsonDocument::Indented),
                                               {.ownerOnly = true});
    if (written.hasError())
        qCWarning(lcApp) << "cannot save defaults:" << written.error().message;
    return written;
}

bool Defaults::contains(const QString &key) const
{
    return m_values.contains(key);
}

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
    return QByteArray::fromBase64(v.toObject().value(dataKey).toString().toLatin1());
}

Result<void> Defaults::set(const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        return remove(key);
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
    if (m_values.remove(key) == 0)
        return {};
    Result<void> saved = save();
    notify(key);
    return saved;
}

Defaults::Observation Defaults::observe(const QString &key, std::function<void()> changed)
{
    const quint64 id = m_nextObserver++;
    m_observers->emplace(id, Observer{key, std::move(changed)});
    std::weak_ptr<Observers> observers = m_observers;
    return Observation(nullptr, [observers, id](void *) {
        if (const std::shared_ptr<Observers> list = observers.lock())
            list->erase(id);
    });
}

void Defaults::notify(const QString &key)
{
    // An observer may drop its own handle or another's while it runs: call only those still there.
    std::vector<quint64> ids;
    for (const auto &[id, observer] : *m_observers) {
        if (observer.key == key)
            ids.push_back(id);
    }
    const std::shared_ptr<Observers> observers = m_observers;
    for (quint64 id : ids) {
        const auto found = observers->find(id);
        if (found == observers->end())
            continue;
        const std::function<void()> changed = found->second.changed;
        changed();
    }
}

void Defaults::removeSuiteFile()
{
    QFile::remove(m_path);
}

} // namespace stillwick

/*
 * Cleans focus modes, builds the built-in ones and converts modes to and from JSON. Reading checks
 * types but does not clean: a blank name or 0 minutes passes fromJson() and is put right by
 * sanitized(), which returns a copy. During a read, a helper object copies each optional field
 * over the mode's default and remembers the first error, so the fields are read in a row and
 * failure is tested once at the end.
 */
#include "FocusMode.h"

#include "JsonFields.h"
#include "SiteMatcher.h"
#include "UuidText.h"

#include <QJsonArray>
#include <QSet>
#include <cmath>

namespace stillwick {
namespace {

// Spaces and tabs only: line breaks inside an app id are left for the user to see.
QString trimSpacesAndTabs(const QString &text)
{
    // A tab is a control character outside the space category, hence its own test; the category
    // also takes in the no-break space.
    const auto isBlank = [](QChar c) {
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    // For text that is all blanks, `end` already equals `begin` here and the result is empty,
    // which sanitized() drops.
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Minutes from a stored planned duration; nothing for a value that has no sensible minute count.
std::optional<qint64> minutesFrom(const std::optional<double> &seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    // Part minutes are cut off: 1500 seconds give 25 and 1799 give 29.
    const double minutes = std::trunc(*seconds / 60.0);
    // The limits sit just inside the range of qint64, about 9.22e18; converting a double beyond
    // that range is undefined behaviour.
    if (minutes >= 9.2e18 || minutes <= -9.2e18)
        return std::nullopt;
    // Lengths under a minute, zero and negative ones all become 1. The upper limit of 240 is not
    // applied here but in sanitized().
    return std::max<qint64>(1, qint64(minutes));
}

std::optional<double> entry(const QMap<SessionType, double> &map, SessionType type)
{
    // Keeps a missing entry apart from a stored 0: the missing one takes the caller's fallback,
    // while 0 becomes 1 minute.
    const auto it = map.find(type);
    return it == map.end() ? std::nullopt : std::optional<double>(*it);
}

FocusMode seed(const QUuid &id, const QString &name, const QString &symbol, ModeTint tint, ModeKind kind,
               qint64 minutes, const QStringList &apps)
{
    FocusMode mode;
    mode.id = id;
    mode.name = name;
    mode.symbolName = symbol;
    mode.tint = tint;
    mode.kind = kind;
    mode.defaultMinutes = minutes;
    mode.rule = apps.isEmpty() ? AppRule::off : AppRule::allowList;
    mode.apps = apps;
    mode.isBuiltIn = true;
    return mode;
}

// Reading helpers: an absent or null key leaves the default; a key of another type is an error.
class Reader {
public:
    explicit Reader(const QJsonObject &object) : m_object(object) {}

    QString error;

    bool present(const char *key) const
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        return !v.isUndefined() && !v.isNull();
    }
    QJsonValue at(const char *key) const { return m_object.value(QLatin1String(key)); }

    void fail(const char *key, const char *what)
    {
        // Later errors are ignored, so the message names the first bad key in the order fromJson()
        // reads them.
        if (error.isEmpty())
            error = QStringLiteral("\"%1\" %2").arg(QLatin1String(key), QLatin1String(what));
    }

    void text(const char *key, QString &out)
    {
        if (!present(key))
            return;
        if (!at(key).isString())
            return fail(key, "is not a string");
        out = at(key).toString();
    }
    void boolean(const char *key, bool &out)
    {
        if (!present(key))
            return;
        if (!at(key).isBool())
            return fail(key, "is not a boolean");
        out = at(key).toBool();
    }
    void integer(const char *key, qint64 &out)
    {
        if (!present(key))
            return;
        const std::optional<qint64> number = jsonInteger(at(key));
        if (!number)
            return fail(key, "is not an integer");
        out = *number;
    }
    void strings(const char *key, QStringList &out)
    {
        if (!present(key))
            return;
        if (!at(key).isArray())
            return fail(key, "is not an array of strings");
        // Collected aside, so that a bad element halfway through leaves `out` untouched.
        QStringList list;
        for (const QJsonValue &v : at(key).toArray()) {
            if (!v.isString())
                return fail(key, "is not an array of strings");
            list.append(v.toString());
        }
        out = list;
    }
    // T is deduced from both `out` and `parse`, so passing the parser of another enumeration does
    // not compile.
    template <typename T>
    void enumeration(const char *key, T &out, std::optional<T> (*parse)(const QString &))
    {
        if (!present(key))
            return;
        if (!at(key).isString())
            return fail(key, "is not a string");
        const std::optional<T> value = parse(at(key).toString());
        if (!value)
            return fail(key, "names no known case");
        out = *value;
    }

private:
    QJsonObject m_object;
};

} // namespace

bool FocusMode::watchesApps() const
{
    // An empty list means nothing is watched, even under allowList, where otherwise each app would
    // be off the list. Blocked sites play no part in this answer.
    return kind == ModeKind::focus && rule != AppRule::off && !apps.isEmpty();
}

FocusMode FocusMode::sanitized() const
{
    FocusMode copy = *this;
    copy.name = name.trimmed();
    // Tested after trimming, so a name made of blanks alone also gets the fallback for its kind.
    if (copy.name.isEmpty())
        copy.name = kind == ModeKind::rest ? QStringLiteral("Break") : QStringLiteral("Focus");
    copy.defaultMinutes = std::clamp<qint64>(defaultMinutes, 1, 240);
    if (copy.symbolName.isEmpty())
        copy.symbolName = QStringLiteral("target");

    // The loops below read the member lists and refill the copy's; reading the copy instead would
    // find it just emptied.
    copy.apps.clear();
    QSet<QString> seenApps;
    for (const QString &app : apps) {
        const QString trimmed = trimSpacesAndTabs(app);
        // Duplicates are found after trimming and with letter case counting; the first one keeps
        // its place in the order.
        if (trimmed.isEmpty() || seenApps.contains(trimmed))
            continue;
        seenApps.insert(trimmed);
        copy.apps.append(trimmed);
    }

    copy.blockedSites.clear();
    QSet<QString> seenSites;
    for (const QString &site : blockedSites) {
        // An entry that normalize() cannot read as a host is dropped without an error.
        std::optional<QString> host = SiteMatcher::normalize(site);
        if (!host)
            continue;
        // The matcher reads an entry through normalize(), which drops one "www." in front. A
        // host stays as it is ("www.video.example"), and one that still starts with "www." is
        // kept behind another, so the entry reads back as that host and cleaning it again
        // changes nothing: otherwise "www.www.video.example" lost a "www." at every load,
        // widening the block, and "www.intranet" was dropped at the next load.
        if (site == QStringLiteral("www.") + *host || host->startsWith(QStringLiteral("www.")))
            host = QStringLiteral("www.") + *host;
        if (seenSites.contains(*host))
            continue;
        seenSites.insert(*host);
        copy.blockedSites.append(*host);
    }
    return copy;
}

QList<FocusMode> FocusMode::seeds(const QMap<SessionType, double> &durations,
                                  const QMap<SessionType, QStringList> &allowLists)
{
    // A missing or unusable duration takes the fallback; a stored 3000 seconds gives 50 minutes.
    const auto minutes = [&](SessionType type, qint64 fallback) {
        return minutesFrom(entry(durations, type)).value_or(fallback);
    };
    // These ids are the constants that CycleSettings::fromJson() assigns for the older
    // "focusType", so settings read that way point at these modes. The break passes no apps, which
    // makes its rule off.
    return {
        seed(BuiltIn::study, QStringLiteral("Study"), QStringLiteral("book"), ModeTint::accent,
             ModeKind::focus, minutes(SessionType::study, 25), allowLists.value(SessionType::study)),
        seed(BuiltIn::work, QStringLiteral("Work"), QStringLiteral("hammer"), ModeTint::purple,
             ModeKind::focus, minutes(SessionType::work, 50), allowLists.value(SessionType::work)),
        seed(BuiltIn::rest, QStringLiteral("Break"), QStringLiteral("cup.and.saucer"), ModeTint::green,
             ModeKind::rest, minutes(SessionType::breakTime, 5), {}),
    };
}

QJsonObject FocusMode::toJson() const
{
    // The fields are written as they stand, so a caller that wants clean data stores the
    // sanitized() copy.
    return QJsonObject{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("symbolName"), symbolName},
        {QStringLiteral("tint"), toString(tint)},
        {QStringLiteral("kind"), toString(kind)},
        {QStringLiteral("defaultMinutes"), defaultMinutes},
        {QStringLiteral("rule"), toString(rule)},
        {QStringLiteral("apps"), QJsonArray::fromStringList(apps)},
        {QStringLiteral("blockedSites"), QJsonArray::fromStringList(blockedSites)},
        {QStringLiteral("hidesBlockedApps"), hidesBlockedApps},
        {QStringLiteral("hidesAnythingOffList"), hidesAnythingOffList},
        {QStringLiteral("isBuiltIn"), isBuiltIn},
    };
}

Result<FocusMode> FocusMode::fromJson(const QJsonValue &value)
{
    const auto failed = [](const QString &why) { return Error{why}; };
    if (!value.isObject())
        return failed(QStringLiteral("a mode is not a JSON object"));
    Reader read(value.toObject());
    // The id and the name are required: missing or null fails at once, unlike the fields further
    // down, which then keep their defaults.
    if (!read.at("id").isString())
        return failed(QStringLiteral("\"id\" is missing or not a string"));
    const std::optional<QUuid> id = uuidFromText(read.at("id").toString());
    if (!id)
        return failed(QStringLiteral("\"id\" is not a UUID"));
    if (!read.at("name").isString())
        return failed(QStringLiteral("\"name\" is missing or not a string"));

    FocusMode mode;
    mode.id = *id;
    mode.name = read.at("name").toString();
    read.text("symbolName", mode.symbolName);
    read.enumeration("tint", mode.tint, &modeTintFromString);
    read.enumeration("kind", mode.kind, &modeKindFromString);
    read.integer("defaultMinutes", mode.defaultMinutes);
    read.enumeration("rule", mode.rule, &appRuleFromString);
    read.strings("apps", mode.apps);
    read.strings("blockedSites", mode.blockedSites);
    read.boolean("hidesBlockedApps", mode.hidesBlockedApps);
    read.boolean("hidesAnythingOffList", mode.hidesAnythingOffList);
    read.boolean("isBuiltIn", mode.isBuiltIn);
    // One test covers the reads above. A failed read leaves its field at the default, so without
    // this test a damaged mode would pass as a valid one.
    if (!read.error.isEmpty())
        return failed(read.error);
    return mode;
}

} // namespace stillwick

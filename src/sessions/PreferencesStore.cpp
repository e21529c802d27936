/*
 * Reads the preferences into members at construction and writes them back through setters. load()
 * treats the keys one by one, so a value that cannot be read costs only its own default. The
 * setters share one pattern: compare with the old value, assign, write, and emit last, so a
 * listener finds the new value in memory and already handed to the defaults. Some values are
 * stored as JSON bytes and others as plain JSON values; setter and load() must agree on the form.
 */
#include "PreferencesStore.h"

#include "JsonFields.h"
#include "platform/Defaults.h"
#include "platform/JsonText.h"
#include "platform/SoundLibrary.h"
#include "platform/TimeZones.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace stillwick {
namespace {

// These texts are the stored names: after renaming one, load() no longer finds what the user had
// and takes the default.
const QString allowListsKey = QStringLiteral("allowListPresets");
const QString plannedDurationsKey = QStringLiteral("plannedDurations");
const QString soundOnDistractionKey = QStringLiteral("soundOnDistraction");
const QString gracePeriodKey = QStringLiteral("distractionGracePeriod");
const QString timeZoneKey = QStringLiteral("timeZoneIdentifier");
const QString presetDurationsKey = QStringLiteral("presetDurations");
const QString soundsEnabledKey = QStringLiteral("soundsEnabled");
const QString soundNamesKey = QStringLiteral("soundNames");
const QString autoStartDelayKey = QStringLiteral("autoStartDelay");
const QString breakOverlayKey = QStringLiteral("breakOverlayEnabled");
const QString verdaleRoutingKey = QStringLiteral("verdaleRouting");
const QString verdaleRoutingSeededKey = QStringLiteral("verdaleRoutingSeeded");
const QString cycleKey = QStringLiteral("cycleSettings");

// The allow lists that earlier versions started with named applications of another desktop. On
// Linux they are the desktop-entry ids of the counterparts:
//   study: notes app -> GNOME Notes, document viewer -> Evince, web browser -> Firefox ESR
//   work:  terminal -> GNOME Terminal, IDE -> Visual Studio Code, Chrome -> Chromium
const QMap<SessionType, QStringList> linuxDefaultAllowLists{
    {SessionType::study,
     {QStringLiteral("org.gnome.Notes"), QStringLiteral("org.gnome.Evince"), QStringLiteral("firefox-esr")}},
    {SessionType::work,
     {QStringLiteral("org.gnome.Terminal"), QStringLiteral("code"), QStringLiteral("chromium")}},
    {SessionType::breakTime, {}},
};

const QList<qint64> defaultPresetDurations{5, 15, 25, 45, 60};

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Missing data and data that holds no object give the same answer, so the caller needs just one
// fallback.
std::optional<QJsonObject> storedObject(const Defaults &defaults, const QString &key)
{
    const std::optional<QByteArray> data = defaults.dataValue(key);
    if (!data)
        return std::nullopt;
    const QJsonDocument document = JsonText::parse(*data);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// Unlike storedObject(), this also lets an array through and leaves the judgement of its shape to
// the fromJson() that receives it.
std::optional<QJsonValue> storedJson(const Defaults &defaults, const QString &key)
{
    const std::optional<QByteArray> data = defaults.dataValue(key);
    if (!data)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = JsonText::parse(*data, &error);
    // Without this check a null document would go on as an empty array and look like a stored
    // value.
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// Only the entries keyed by a session type are kept; an object with any value of another shape
// is not read at all.
template <typename T>
std::optional<QMap<SessionType, T>> perSessionType(const std::optional<QJsonObject> &object,
                                                   std::optional<T> (*convert)(const QJsonValue &))
{
    if (!object)
        return std::nullopt;
    QMap<SessionType, T> result;
    for (auto it = object->begin(); it != object->end(); ++it) {
        // Converted before the key is looked at, so a wrong value rejects the object even under a
        // key that is no session type.
        const std::optional<T> value = convert(it.value());
        if (!value)
            return std::nullopt;
        if (const std::optional<SessionType> type = sessionTypeFromString(it.key()))
            result.insert(*type, *value);
    }
    // Types missing from the object are not filled in. A stored "{}" gives an empty map, not the
    // defaults, as value_or() in load() acts only when there is no map.
    return result;
}

// Strict, so a damaged list is not taken for a shorter one: ["code", 5] gives nothing rather than
// ["code"].
std::optional<QStringList> stringArray(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &v : value.toArray()) {
        if (!v.isString())
            return std::nullopt;
        list.append(v.toString());
    }
    return list;
}

// Takes JSON numbers only; the text "25" is not converted.
std::optional<double> number(const QJsonValue &value)
{
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// The counterpart of perSessionType(). A string list has to be turned into a JSON array first,
// while a number goes in directly.
template <typename T> QJsonObject keyedByRawValue(const QMap<SessionType, T> &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if constexpr (std::is_same_v<T, QStringList>)
            object.insert(toString(it.key()), QJsonArray::fromStringList(it.value()));
        else
            object.insert(toString(it.key()), it.value());
    }
    return object;
}

} // namespace

PreferencesStore::PreferencesStore(std::shared_ptr<Defaults> defaults, SoundNameSource installedSoundNames,
                                   ZoneSource systemZone, QObject *parent)
    : QObject(parent), m_defaults(std::move(defaults)), m_installedSoundNames(std::move(installedSoundNames)),
      m_systemZone(std::move(systemZone))
{
    // Both sources get their fallback before load(), which may call the zone source; calling an
    // empty std::function would throw.
    if (!m_installedSoundNames)
        m_installedSoundNames = [] { return SoundLibrary::availableNames(); };
    if (!m_systemZone)
        m_systemZone = &TimeZones::system;
    load();
}

const QMap<SessionType, QStringList> &PreferencesStore::defaultAllowLists()
{
    return linuxDefaultAllowLists;
}

const QMap<SessionType, double> &PreferencesStore::defaultDurations()
{
    static const QMap<SessionType, double> durations{
        {SessionType::study, 1500}, {SessionType::work, 3000}, {SessionType::breakTime, 300}};
    return durations;
}

// Built from the event list, so a new event in allSoundEvents() gets its entry here without
// further work. The keys are the ones soundName() looks up.
const QMap<QString, QString> &PreferencesStore::defaultSoundNames()
{
    static const QMap<QString, QString> names = [] {
        QMap<QString, QString> map;
        for (SoundEvent event : allSoundEvents())
            map.insert(toString(event), defaultSoundName(event));
        return map;
    }();
    return names;
}

// Assigns the members directly instead of using the setters, so loading emits no signal and writes
// nothing back, except for the time zone at the end.
void PreferencesStore::load()
{
    const Defaults &d = *m_defaults;

    m_allowLists = perSessionType<QStringList>(storedObject(d, allowListsKey), &stringArray)
                       .value_or(defaultAllowLists());
    m_plannedDurations =
        perSessionType<double>(storedObject(d, plannedDurationsKey), &number).value_or(defaultDurations());
    m_soundOnDistraction = d.boolValue(soundOnDistractionKey).value_or(true);
    m_distractionGracePeriod = d.doubleValue(gracePeriodKey).value_or(2.0);

    // The default stays unless the whole stored list is usable: one entry that jsonInteger() does
    // not accept discards all of them. An empty stored array passes and leaves no presets.
    m_presetDurations = defaultPresetDurations;
    if (const QJsonValue stored = d.value(presetDurationsKey); stored.isArray()) {
        QList<qint64> minutes;
        bool allIntegers = true;
        for (const QJsonValue &v : stored.toArray()) {
            const std::optional<qint64> m = jsonInteger(v);
            allIntegers = allIntegers && m.has_value();
            if (m)
                minutes.append(*m);
        }
        if (allIntegers)
            m_presetDurations = minutes;
    }

    // The default is set first and stays when the stored settings are missing or do not decode.
    // Decoded ones are sanitized again, whatever wrote them.
    m_cycle = CycleSettings::default_;
    if (const auto json = storedJson(d, cycleKey)) {
        if (const Result<CycleSettings> settings = CycleSettings::fromJson(*json); settings.ok())
            m_cycle = settings->sanitized();
    }
    // Starts without stored rules; seeding them is left to seedVerdaleRoutingOnce(), which needs
    // the modes.
    m_verdaleRouting = VerdaleRouting();
    if (const auto json = storedJson(d, verdaleRoutingKey)) {
        if (const Result<VerdaleRouting> rules = VerdaleRouting::fromJson(*json); rules.ok())
            m_verdaleRouting = rules->sanitized();
    }

    m_soundsEnabled = d.boolValue(soundsEnabledKey).value_or(true);
    // A stored object replaces the whole default map instead of being merged into it. An event it
    // lacks gets its default later, in soundName().
    m_soundNames = defaultSoundNames();
    if (const QJsonValue stored = d.value(soundNamesKey); stored.isObject()) {
        QMap<QString, QString> names;
        bool allTexts = true;
        const QJsonObject object = stored.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            allTexts = allTexts && it.value().isString();
            names.insert(it.key(), it.value().toString());
        }
        // One value that is not a text drops the whole object, as toString() would have turned it
        // into an empty name.
        if (allTexts)
            m_soundNames = names;
    }
    m_autoStartDelay = d.doubleValue(autoStartDelayKey).value_or(10.0);
    m_breakOverlayEnabled = d.boolValue(breakOverlayKey).value_or(true);

    // A zone the user pinned stays pinned whatever zone the system has now.
    const std::optional<QString> zoneId = d.stringValue(timeZoneKey);
    if (zoneId && TimeZones::isKnown(zoneId->toUtf8())) {
        m_timeZone = QTimeZone(zoneId->toUtf8());
    } else {
        // Storing the system's zone pins it as well: if the first start finds Europe/Berlin, a
        // later start on a system set to another zone still uses Berlin. An unknown stored id is
        // replaced in the same way.
        m_timeZone = m_systemZone();
        m_defaults->set(timeZoneKey, QString::fromUtf8(m_timeZone.id()));
    }
}

void PreferencesStore::setAllowLists(const QMap<SessionType, QStringList> &value)
{
    const bool changed = value != m_allowLists;
    m_allowLists = value;
    // Written as bytes with setData(), because load() reads this key through dataValue().
    m_defaults->setData(allowListsKey, compactJson(keyedByRawValue(value)));
    if (changed)
        Q_EMIT allowListsChanged();
}

void PreferencesStore::setPlannedDurations(const QMap<SessionType, double> &value)
{
    const bool changed = value != m_plannedDurations;
    m_plannedDurations = value;
    // The same byte form as the allow lists, with a number per session type.
    m_defaults->setData(plannedDurationsKey, compactJson(keyedByRawValue(value)));
    if (changed)
        Q_EMIT plannedDurationsChanged();
}

void PreferencesStore::setSoundOnDistraction(bool value)
{
    const bool changed = value != m_soundOnDistraction;
    m_soundOnDistraction = value;
    m_defaults->set(soundOnDistractionKey, value);
    if (changed)
        Q_EMIT soundOnDistractionChanged();
}

void PreferencesStore::setDistractionGracePeriod(double value)
{
    // The comparison is exact, so the smallest difference counts as a change.
    const bool changed = value != m_distractionGracePeriod;
    m_distractionGracePeriod = value;
    m_defaults->set(gracePeriodKey, value);
    if (changed)
        Q_EMIT distractionGracePeriodChanged();
}

void PreferencesStore::setTimeZone(const QTimeZone &value)
{
    const bool changed = value != m_timeZone;
    m_timeZone = value;
    // Only the id is stored; load() builds the zone from it again.
    m_defaults->set(timeZoneKey, QString::fromUtf8(value.id()));
    if (changed)
        Q_EMIT timeZoneChanged();
}

void PreferencesStore::setPresetDurations(const QList<qint64> &value)
{
    const bool changed = value != m_presetDurations;
    m_presetDurations = value;
    QJsonArray array;
    for (qint64 minutes : value)
        array.append(minutes);
    // Written as a JSON array, not as bytes, because load() tests this key with value().isArray().
    m_defaults->set(presetDurationsKey, array);
    if (changed)
        Q_EMIT presetDurationsChanged();
}

void PreferencesStore::setSoundsEnabled(bool value)
{
    const bool changed = value != m_soundsEnabled;
    m_soundsEnabled = value;
    m_defaults->set(soundsEnabledKey, value);
    if (changed)
        Q_EMIT soundsEnabledChanged();
}

// Replaces the whole map, so a caller who wants to change one event uses setSoundName(). Names are
// stored unchecked.
void PreferencesStore::setSoundNames(const QMap<QString, QString> &value)
{
    const bool changed = value != m_soundNames;
    m_soundNames = value;
    QJsonObject object;
    for (auto it = value.cbegin(); it != value.cend(); ++it)
        object.insert(it.key(), it.value());
    // A plain JSON object, the form that load() checks for with isObject().
    m_defaults->set(soundNamesKey, object);
    if (changed)
        Q_EMIT soundNamesChanged();
}

void PreferencesStore::setAutoStartDelay(double value)
{
    const bool changed = value != m_autoStartDelay;
    m_autoStartDelay = value;
    m_defaults->set(autoStartDelayKey, value);
    if (changed)
        Q_EMIT autoStartDelayChanged();
}

void PreferencesStore::setBreakOverlayEnabled(bool value)
{
    const bool changed = value != m_breakOverlayEnabled;
    m_breakOverlayEnabled = value;
    m_defaults->set(breakOverlayKey, value);
    if (changed)
        Q_EMIT breakOverlayEnabledChanged();
}

void PreferencesStore::setVerdaleRouting(const VerdaleRouting &value)
{
    // Compares the values as assigned. Two values that differ only before sanitizing still count
    // as a change, though the stored bytes may be equal.
    const bool changed = value != m_verdaleRouting;
    m_verdaleRouting = value;
    m_defaults->setData(verdaleRoutingKey, compactJson(value.sanitized().toJson()));
    if (changed)
        Q_EMIT verdaleRoutingChanged();
}

void PreferencesStore::seedVerdaleRoutingOnce(const QList<FocusMode> &modes)
{
    // A flag of its own is needed, since empty rules alone cannot tell "never seeded" from
    // "cleared by the user".
    if (m_defaults->boolValue(verdaleRoutingSeededKey).value_or(false))
        return;
    setVerdaleRouting(VerdaleRouting::seeded(modes));
    // Set after the rules are written: a stop between the two leads to another seeding at the next
    // start, not to a store marked as seeded without rules.
    m_defaults->set(verdaleRoutingSeededKey, true);
}

void PreferencesStore::setCycle(const CycleSettings &value)
{
    // As with the routing, memory keeps the value as given and only the stored copy is sanitized.
    const bool changed = value != m_cycle;
    m_cycle = value;
    m_defaults->setData(cycleKey, compactJson(value.sanitized().toJson()));
    if (changed)
        Q_EMIT cycleChanged();
}

// Asks the source for the installed names on each call, so the answer can change while the stored
// choice stays.
QString PreferencesStore::soundName(SoundEvent event) const
{
    const QString chosen = m_soundNames.value(toString(event), defaultSoundName(event));
    if (m_installedSoundNames().contains(chosen))
        return chosen;
    // The chosen name is not erased here, so it takes effect again once its sound is back. The
    // default itself is returned without a check.
    return defaultSoundName(event);
}

// Changes a copy and hands it to setSoundNames(), which needs the old map to notice a change.
// Choosing the same name again writes but does not emit.
void PreferencesStore::setSoundName(const QString &name, SoundEvent event)
{
    QMap<QString, QString> names = m_soundNames;
    names.insert(toString(event), name);
    setSoundNames(names);
}

} // namespace stillwick

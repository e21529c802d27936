/*
 * Keeps the rules that tie categories, tasks and habits to focus modes, and carries them to and
 * from JSON. Reading checks only the shape of the data; sanitized() is the separate step that
 * brings the minutes into range and drops empty keys. Two kinds of pruning remove stale rules:
 * pruningModes() returns a copy without modes that are gone, while prunePins() drops task entries
 * in place by their key.
 */
#include "VerdaleRouting.h"

#include "FocusMode.h"
#include "JsonFields.h"
#include "UuidText.h"

namespace stillwick {
namespace {

// A null and an empty QString compare equal as keys, so this removes either.
void removeEmptyKey(QMap<QString, QUuid> &map)
{
    map.remove(QString());
}

QMap<QString, QUuid> keepingModes(const QMap<QString, QUuid> &map, const QSet<QUuid> &ids)
{
    QMap<QString, QUuid> kept;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (ids.contains(it.value()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

// Looks for the built-in mode by id first, which still finds it after a rename, and only then for
// the first focus mode with that name. `name` must be given in lower case, since only the mode's
// own name is lowered. A mode of another kind is passed over in both searches.
std::optional<QUuid> seededMode(const QList<FocusMode> &modes, const QString &name, const QUuid &builtIn)
{
    for (const FocusMode &mode : modes) {
        if (mode.id == builtIn && mode.kind == ModeKind::focus)
            return builtIn;
    }
    for (const FocusMode &mode : modes) {
        if (mode.kind == ModeKind::focus && mode.name.toLower() == name)
            return mode.id;
    }
    return std::nullopt;
}

QJsonObject mapToJson(const QMap<QString, QUuid> &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), uuidText(it.value()));
    return object;
}

} // namespace

// The maximum is measured against the minimum already clamped, so the result always satisfies 1 <=
// minimum <= maximum <= 240. A pair of 50 and 20 becomes 50 and 50; 300 and 20 becomes 240 and
// 240.
VerdaleRouting VerdaleRouting::sanitized() const
{
    VerdaleRouting copy = *this;
    copy.minimumMinutes = std::clamp<qint64>(minimumMinutes, 1, 240);
    copy.maximumMinutes = std::min<qint64>(std::max(maximumMinutes, copy.minimumMinutes), 240);
    removeEmptyKey(copy.categoryModeIDs);
    removeEmptyKey(copy.taskModeIDs);
    return copy;
}

// No mode means no rule: the entry is removed rather than stored empty. Setting a category again
// replaces its earlier mode.
void VerdaleRouting::setModeForCategory(const std::optional<QUuid> &mode, const QString &categoryID)
{
    if (mode)
        categoryModeIDs.insert(categoryID, *mode);
    else
        categoryModeIDs.remove(categoryID);
}

void VerdaleRouting::setModeForTask(const std::optional<QUuid> &mode, const QString &masterID)
{
    if (mode)
        taskModeIDs.insert(masterID, *mode);
    else
        taskModeIDs.remove(masterID);
}

// `ids` holds the modes to keep, so an empty set clears every mode reference. The minutes and
// usesEstimates are carried over unchanged.
VerdaleRouting VerdaleRouting::pruningModes(const QSet<QUuid> &ids) const
{
    VerdaleRouting copy = *this;
    copy.categoryModeIDs = keepingModes(categoryModeIDs, ids);
    copy.taskModeIDs = keepingModes(taskModeIDs, ids);
    if (copy.habitModeID && !ids.contains(*copy.habitModeID))
        copy.habitModeID.reset();
    if (copy.fallbackModeID && !ids.contains(*copy.fallbackModeID))
        copy.fallbackModeID.reset();
    return copy;
}

void VerdaleRouting::prunePins(const QSet<QString> &masterIDs)
{
    // erase() returns the iterator after the removed entry, so the loop advances itself only when
    // it keeps one.
    for (auto it = taskModeIDs.begin(); it != taskModeIDs.end();) {
        if (masterIDs.contains(it.key()))
            ++it;
        else
            it = taskModeIDs.erase(it);
    }
}

// Starting rules for the "study" and "work" categories. A category with no matching focus mode
// gets no entry, and everything else keeps its default.
VerdaleRouting VerdaleRouting::seeded(const QList<FocusMode> &modes)
{
    VerdaleRouting rules;
    if (const auto study = seededMode(modes, QStringLiteral("study"), FocusMode::BuiltIn::study))
        rules.categoryModeIDs.insert(QStringLiteral("study"), *study);
    if (const auto work = seededMode(modes, QStringLiteral("work"), FocusMode::BuiltIn::work))
        rules.categoryModeIDs.insert(QStringLiteral("work"), *work);
    return rules;
}

QJsonObject VerdaleRouting::toJson() const
{
    QJsonObject object{
        {QStringLiteral("categoryModeIDs"), mapToJson(categoryModeIDs)},
        {QStringLiteral("taskModeIDs"), mapToJson(taskModeIDs)},
        {QStringLiteral("usesEstimates"), usesEstimates},
        {QStringLiteral("minimumMinutes"), minimumMinutes},
        {QStringLiteral("maximumMinutes"), maximumMinutes},
    };
    // Unset ids are left out instead of written as null, and fromJson() leaves the field unset
    // when the key is missing.
    if (habitModeID)
        object.insert(QStringLiteral("habitModeID"), uuidText(*habitModeID));
    if (fallbackModeID)
        object.insert(QStringLiteral("fallbackModeID"), uuidText(*fallbackModeID));
    return object;
}

// All or nothing: the first malformed field ends the read with an error naming it, and the partly
// filled rules are dropped. Fields not present keep the defaults of a new VerdaleRouting.
Result<VerdaleRouting> VerdaleRouting::fromJson(const QJsonValue &value)
{
    const auto failed = [](const QString &reason) { return Error{reason}; };
    if (!value.isObject())
        return failed(QStringLiteral("the routing rules are not a JSON object"));
    const QJsonObject object = value.toObject();
    VerdaleRouting rules;

    // Each table pairs a key with the field it fills, so fields of one type share the same checks
    // and error text.
    const std::pair<const char *, QMap<QString, QUuid> *> maps[] = {
        {"categoryModeIDs", &rules.categoryModeIDs},
        {"taskModeIDs", &rules.taskModeIDs},
    };
    for (const auto &[key, field] : maps) {
        const QString name = QLatin1String(key);
        if (!isPresent(object, name))
            continue;
        if (!object.value(name).isObject())
            return failed(QStringLiteral("\"%1\" is not an object").arg(name));
        const QJsonObject entries = object.value(name).toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // A value that is not a string takes the same error path as a string that is no UUID,
            // so one bad entry fails the whole read.
            const std::optional<QUuid> id =
                it.value().isString() ? uuidFromText(it.value().toString()) : std::nullopt;
            if (!id)
                return failed(QStringLiteral("\"%1\" holds a value that is not a UUID").arg(name));
            field->insert(it.key(), *id);
        }
    }
    const std::pair<const char *, std::optional<QUuid> *> ids[] = {
        {"habitModeID", &rules.habitModeID},
        {"fallbackModeID", &rules.fallbackModeID},
    };
    for (const auto &[key, field] : ids) {
        const QString name = QLatin1String(key);
        if (!isPresent(object, name))
            continue;
        const QJsonValue v = object.value(name);
        const std::optional<QUuid> id = v.isString() ? uuidFromText(v.toString()) : std::nullopt;
        if (!id)
            return failed(QStringLiteral("\"%1\" is not a UUID").arg(name));
        *field = id;
    }
    if (isPresent(object, QStringLiteral("usesEstimates"))) {
        if (!object.value(QStringLiteral("usesEstimates")).isBool())
            return failed(QStringLiteral("\"usesEstimates\" is not a boolean"));
        rules.usesEstimates = object.value(QStringLiteral("usesEstimates")).toBool();
    }
    // Any integer is accepted here, even 0 or a maximum below the minimum; callers that need
    // usable bounds go through sanitized().
    const std::pair<const char *, qint64 *> bounds[] = {
        {"minimumMinutes", &rules.minimumMinutes},
        {"maximumMinutes", &rules.maximumMinutes},
    };
    for (const auto &[key, field] : bounds) {
        const QString name = QLatin1String(key);
        if (!isPresent(object, name))
            continue;
        const std::optional<qint64> number = jsonInteger(object.value(name));
        if (!number)
            return failed(QStringLiteral("\"%1\" is not an integer").arg(name));
        *field = *number;
    }
    return rules;
}

} // namespace stillwick

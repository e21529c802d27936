/*
 * Clamps the loop settings and converts them to and from JSON. Reading starts from the struct's
 * defaults and overwrites the fields whose keys are present, while one value of the wrong type
 * fails the whole read. Numbers outside their ranges pass through reading and writing unchanged;
 * sanitized() limits them in a copy, which callers have to ask for.
 */
#include "CycleSettings.h"

#include "FocusMode.h"
#include "JsonFields.h"
#include "UuidText.h"

namespace stillwick {

CycleSettings CycleSettings::sanitized() const
{
    CycleSettings copy = *this;
    // Out-of-range numbers move to the nearest limit: 0 focus minutes become 1 and 500 become 240.
    // The switch and the mode ids are copied as they are.
    copy.focusMinutes = std::clamp<qint64>(focusMinutes, 1, 240);
    copy.shortBreakMinutes = std::clamp<qint64>(shortBreakMinutes, 1, 120);
    copy.longBreakMinutes = std::clamp<qint64>(longBreakMinutes, 1, 120);
    // The lower limit of 1 matters beyond display: the planner and the coordinator divide by this
    // number.
    copy.focusSessionsBeforeLongBreak = std::clamp<qint64>(focusSessionsBeforeLongBreak, 1, 12);
    return copy;
}

QJsonObject CycleSettings::toJson() const
{
    QJsonObject object{
        {QStringLiteral("isEnabled"), isEnabled},
        {QStringLiteral("focusMinutes"), focusMinutes},
        {QStringLiteral("shortBreakMinutes"), shortBreakMinutes},
        {QStringLiteral("longBreakMinutes"), longBreakMinutes},
        {QStringLiteral("focusSessionsBeforeLongBreak"), focusSessionsBeforeLongBreak},
    };
    // An unset id leaves its key out, and fromJson() reads a missing key back as unset, so a round
    // trip keeps the difference.
    if (focusModeID)
        object.insert(QStringLiteral("focusModeID"), uuidText(*focusModeID));
    if (breakModeID)
        object.insert(QStringLiteral("breakModeID"), uuidText(*breakModeID));
    return object;
}

Result<CycleSettings> CycleSettings::fromJson(const QJsonValue &value)
{
    const auto failed = [](const QString &reason) { return Error{reason}; };
    if (!value.isObject())
        return failed(QStringLiteral("the loop settings are not a JSON object"));
    const QJsonObject object = value.toObject();
    CycleSettings settings;

    if (isPresent(object, QStringLiteral("isEnabled"))) {
        if (!object.value(QStringLiteral("isEnabled")).isBool())
            return failed(QStringLiteral("\"isEnabled\" is not a boolean"));
        settings.isEnabled = object.value(QStringLiteral("isEnabled")).toBool();
    }
    // Pointers into `settings` let one loop check and store each number. A new integer setting
    // needs an entry here and one in toJson().
    const std::pair<const char *, qint64 *> integers[] = {
        {"focusMinutes", &settings.focusMinutes},
        {"shortBreakMinutes", &settings.shortBreakMinutes},
        {"longBreakMinutes", &settings.longBreakMinutes},
        {"focusSessionsBeforeLongBreak", &settings.focusSessionsBeforeLongBreak},
    };
    for (const auto &[key, field] : integers) {
        const QString name = QLatin1String(key);
        if (!isPresent(object, name))
            continue;
        const std::optional<qint64> number = jsonInteger(object.value(name));
        if (!number)
            return failed(QStringLiteral("\"%1\" is not an integer").arg(name));
        *field = *number;
    }
    const std::pair<const char *, std::optional<QUuid> *> ids[] = {
        {"breakModeID", &settings.breakModeID},
        {"focusModeID", &settings.focusModeID},
    };
    for (const auto &[key, field] : ids) {
        const QString name = QLatin1String(key);
        if (!isPresent(object, name))
            continue;
        const QJsonValue v = object.value(name);
        // A value that is not a string yields no id and so gets the same error as malformed text.
        const std::optional<QUuid> id = v.isString() ? uuidFromText(v.toString()) : std::nullopt;
        if (!id)
            return failed(QStringLiteral("\"%1\" is not a UUID").arg(name));
        *field = id;
    }
    // Has to follow the id loop: a "focusModeID" found there wins, and the older key is then not
    // even checked for errors.
    if (!settings.focusModeID && isPresent(object, QStringLiteral("focusType"))) {
        const QJsonValue v = object.value(QStringLiteral("focusType"));
        // A value that is not a string gives empty text here, and the isString() tests send it on
        // to the error.
        const QString type = v.toString();
        if (v.isString() && type == QLatin1String("study"))
            settings.focusModeID = FocusMode::BuiltIn::study;
        else if (v.isString() && type == QLatin1String("work"))
            settings.focusModeID = FocusMode::BuiltIn::work;
        else if (v.isString() && type == QLatin1String("break"))
            settings.focusModeID = FocusMode::BuiltIn::rest;
        else
            return failed(QStringLiteral("\"focusType\" names no session type"));
    }
    return settings;
}

} // namespace stillwick

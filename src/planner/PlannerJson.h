#pragma once

#include "sessions/JsonFields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <cmath>
#include <optional>

// Tolerant reading of the planner's untyped JSON: a value of the wrong type counts as absent.
namespace stillwick::plannerjson {

inline std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A number with an integral value; a fraction counts as absent.
// Beyond 2^53 a JSON number no longer holds every integer exactly.
inline std::optional<qint64> integer(const QJsonObject &object, const QString &key)
{
    const std::optional<qint64> number = jsonInteger(object.value(key));
    if (!number || std::abs(*number) > 9'000'000'000'000'000)
        return std::nullopt;
    return number;
}

inline std::optional<bool> boolean(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

inline std::optional<QJsonObject> object(const QJsonObject &parent, const QString &key)
{
    const QJsonValue value = parent.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

// A list whose every entry is an object; absent when it is missing or holds anything else.
inline std::optional<QList<QJsonObject>> objectList(const QJsonObject &parent, const QString &key)
{
    const QJsonValue value = parent.value(key);
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> list;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        list.append(entry.toObject());
    }
    return list;
}

template <typename T> void putIfPresent(QJsonObject &object, const char *key, const std::optional<T> &value)
{
    if (value)
        object.insert(QLatin1String(key), QJsonValue(*value));
}

} // namespace stillwick::plannerjson

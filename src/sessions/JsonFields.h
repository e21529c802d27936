#pragma once

#include "platform/JsonInteger.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cmath>
#include <optional>

namespace stillwick {

// Stored records treat an absent member and a null one alike: both take the default.
inline bool isPresent(const QJsonObject &object, const QString &key)
{
    const QJsonValue v = object.value(key);
    return !v.isUndefined() && !v.isNull();
}

} // namespace stillwick

#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

namespace stillwick {

// One logged distraction. For a website, the browser's identifier and name, and the domain in
// `site`.
struct DistractionEvent {
    QUuid id;
    QUuid sessionID;
    QDateTime timestamp;
    QString bundleIdentifier;
    QString appName;
    std::optional<QString> site;

    bool operator==(const DistractionEvent &) const = default;
};

} // namespace stillwick

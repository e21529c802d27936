#pragma once

#include <QDateTime>
#include <QUuid>

namespace stillwick {

// A wake prompt the user skipped.
struct SkipEvent {
    QUuid id;
    QDateTime timestamp;

    bool operator==(const SkipEvent &) const = default;
};

} // namespace stillwick

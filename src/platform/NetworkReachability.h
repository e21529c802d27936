#pragma once

#include <QObject>

namespace stillwick {

// Whether the computer can reach the internet, as the desktop's network service sees it. A
// hint only: requests decide for themselves. Signals arrive on the main thread.
class NetworkReachability : public QObject {
    Q_OBJECT
public:
    enum class Status {
        unknown,     // nothing tells (no network service to ask); treated as reachable
        reachable,   // online
        unreachable, // no network, or only a local one
    };

    using QObject::QObject;

    // Starts watching; the current status is reported once soon after, then every change.
    // Calling it again does nothing.
    virtual void start() = 0;
    virtual Status status() const = 0;

Q_SIGNALS:
    void statusChanged(stillwick::NetworkReachability::Status status);
};

} // namespace stillwick

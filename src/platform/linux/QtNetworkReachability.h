#pragma once

#include "platform/NetworkReachability.h"

namespace stillwick {

// Reachability from Qt's network information (NetworkManager, or GLib's network monitor).
// Where no backend loads the status stays unknown, which callers treat as reachable; one log
// line says so.
class QtNetworkReachability final : public NetworkReachability {
    Q_OBJECT
public:
    explicit QtNetworkReachability(QObject *parent = nullptr);

    void start() override;
    Status status() const override { return m_status; }

private:
    void update();

    bool m_started = false;
    Status m_status = Status::unknown;
};

} // namespace stillwick

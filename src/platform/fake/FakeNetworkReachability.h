#pragma once

#include "platform/NetworkReachability.h"

namespace stillwick {

// Reachability set by hand, for unit tests and the self-check. start() reports the status at
// once; setStatus() reports a change.
class FakeNetworkReachability final : public NetworkReachability {
    Q_OBJECT
public:
    explicit FakeNetworkReachability(Status status = Status::reachable, QObject *parent = nullptr)
        : NetworkReachability(parent), m_status(status)
    {
    }

    void start() override
    {
        if (m_started)
            return;
        m_started = true;
        Q_EMIT statusChanged(m_status);
    }
    Status status() const override { return m_status; }
    bool isStarted() const { return m_started; }

    void setStatus(Status status)
    {
        if (m_status == status)
            return;
        m_status = status;
        if (m_started)
            Q_EMIT statusChanged(status);
    }

private:
    Status m_status;
    bool m_started = false;
};

} // namespace stillwick

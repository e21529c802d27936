#pragma once

#include <QNetworkAccessManager>
#include <functional>

namespace stillwick {

// Where the planner's requests go out. The app builds its manager on the first request, so a
// user who never signs in never pays for one; anything else hands over a manager it has.
class NetworkAccess {
public:
    // Not explicit: a manager at hand is the common case.
    NetworkAccess(QNetworkAccessManager &manager)
        : m_manager([&manager]() -> QNetworkAccessManager & { return manager; })
    {
    }
    explicit NetworkAccess(std::function<QNetworkAccessManager &()> onFirstUse)
        : m_manager(std::move(onFirstUse))
    {
    }

    QNetworkAccessManager &manager() const { return m_manager(); }

private:
    std::function<QNetworkAccessManager &()> m_manager;
};

} // namespace stillwick

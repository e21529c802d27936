#include "QtNetworkReachability.h"

#include "platform/linux/Logging.h"

#include <QMetaObject>
#include <QNetworkInformation>

namespace stillwick {
namespace {

NetworkReachability::Status statusOf(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Online:
        return NetworkReachability::Status::reachable;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
        return NetworkReachability::Status::unreachable;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return NetworkReachability::Status::unknown;
}

} // namespace

QtNetworkReachability::QtNetworkReachability(QObject *parent) : NetworkReachability(parent) {}

void QtNetworkReachability::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!QNetworkInformation::loadDefaultBackend() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcPlatform, "network reachability is unknown (no network information backend); "
                           "treated as reachable");
    } else if (QNetworkInformation *information = QNetworkInformation::instance()) {
        connect(information, &QNetworkInformation::reachabilityChanged, this, &QtNetworkReachability::update);
    }
    // The current status once, after the caller has returned and connected.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

void QtNetworkReachability::update()
{
    const QNetworkInformation *information = QNetworkInformation::instance();
    m_status = information ? statusOf(information->reachability()) : Status::unknown;
    Q_EMIT statusChanged(m_status);
}

} // namespace stillwick

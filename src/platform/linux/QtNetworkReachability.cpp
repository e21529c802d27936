/*
 * Reduces Qt's reachability levels to reachable, unreachable or unknown and reports the result by
 * signal. start() queues the loading of a backend to the event loop; from then on update() runs
 * once for the first status and again at each change Qt reports.
 */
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
    // Local and Site mean that a network is there but not the internet, so they count as
    // unreachable.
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
    // A second start would connect again and report each change twice.
    if (m_started)
        return;
    m_started = true;
    // The backend is a plugin (the glib one loads GIO): loaded once the app's start has returned,
    // where the caller hears the current status anyway.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!QNetworkInformation::loadDefaultBackend() &&
                !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
                qCInfo(lcPlatform, "network reachability is unknown (no network information backend); "
                                   "treated as reachable");
            } else if (QNetworkInformation *information = QNetworkInformation::instance()) {
                connect(information, &QNetworkInformation::reachabilityChanged, this,
                        &QtNetworkReachability::update);
            }
            // Runs without a backend too, so that listeners hear a first status in every case, if
            // only unknown.
            update();
        },
        Qt::QueuedConnection);
}

void QtNetworkReachability::update()
{
    const QNetworkInformation *information = QNetworkInformation::instance();
    // Stored before the signal, so that a listener calling status() gets the new value.
    m_status = information ? statusOf(information->reachability()) : Status::unknown;
    Q_EMIT statusChanged(m_status);
}

} // namespace stillwick

#pragma once

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <qcoro/qcorotask.h>

namespace stillwick {

// The reply to a call on the bus, or its error, without blocking.
QCoro::Task<QDBusMessage> dbusReply(QDBusPendingCall pending);

} // namespace stillwick

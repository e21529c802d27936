#include "DBusReply.h"

#include <qcoro/qcorodbuspendingcall.h>

namespace stillwick {

QCoro::Task<QDBusMessage> dbusReply(QDBusPendingCall pending)
{
    // The wrapper is named: GCC 12 destroys some temporaries of a co_await expression twice.
    auto wrapper = qCoro(pending);
    co_return co_await wrapper.waitForFinished();
}

} // namespace stillwick

/*
 * Posts the resumption to the application object, whose thread's event loop runs it.
 */
#include "Coroutines.h"

#include <QCoreApplication>

namespace stillwick {

void resumeLater(std::coroutine_handle<> handle)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace stillwick

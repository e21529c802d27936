#include "DisplayLoss.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <cstdlib>

namespace stillwick {
namespace {

// What Qt's X11 platform says, from the main thread, just before it calls exit().
const QString brokeMessage = QStringLiteral("The X11 connection broke");

std::function<void()> *s_onLoss = nullptr;
QtMessageHandler s_previous = nullptr;
bool s_armed = false;

extern "C" void runOnLoss()
{
    if (s_onLoss && *s_onLoss)
        (*s_onLoss)();
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (s_previous)
        s_previous(type, context, message);
    // Registered now, it runs first in the exit that follows, before anything made earlier is
    // destroyed; a handler registered at start would run after whatever was made since.
    if (!s_armed && s_onLoss && message.startsWith(brokeMessage) && QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        s_armed = true;
        std::atexit(runOnLoss);
    }
}

} // namespace

DisplayLoss::DisplayLoss(std::function<void()> onLoss)
{
    Q_ASSERT(!s_onLoss);
    s_onLoss = new std::function<void()>(std::move(onLoss));
    s_previous = qInstallMessageHandler(handleMessage);
}

DisplayLoss::~DisplayLoss()
{
    qInstallMessageHandler(s_previous);
    s_previous = nullptr;
    delete s_onLoss;
    s_onLoss = nullptr;
}

} // namespace stillwick

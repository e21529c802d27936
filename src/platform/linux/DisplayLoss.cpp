#include "DisplayLoss.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace stillwick {
namespace {

// What Qt's X11 platform says, from the main thread, just before it calls exit().
const QString brokeMessage = QStringLiteral("The X11 connection broke");

std::function<void()> *s_onLoss = nullptr;
// Qt calls the handler on whichever thread logs, from the moment it is installed.
std::atomic<QtMessageHandler> s_previous = nullptr;
bool s_armed = false;

extern "C" void runOnLoss()
{
    if (s_onLoss && *s_onLoss)
        (*s_onLoss)();
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (const QtMessageHandler previous = s_previous.load())
        previous(type, context, message);
    else // Installed, but not yet told what it replaces.
        std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')), stderr);
    // Registered now, it runs first in the exit that follows, before anything made earlier is
    // destroyed; a handler registered at start would run after whatever was made since.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread() &&
        !s_armed && s_onLoss && message.startsWith(brokeMessage)) {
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
    qInstallMessageHandler(s_previous.exchange(nullptr));
    delete s_onLoss;
    s_onLoss = nullptr;
}

} // namespace stillwick

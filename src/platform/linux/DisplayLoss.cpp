#include "DisplayLoss.h"

#include <unistd.h>

namespace stillwick {
namespace {

std::function<void()> *s_onLoss = nullptr;
// A child forked from the main thread has its objects too: its exit() is not the app's.
pid_t s_armedIn = 0;

// exit() destroys the calling thread's thread_local objects first, before it runs any atexit()
// handler or destroys any static object: a handler registered with atexit() would run after
// every static object made since it was registered, Qt's among them, had gone.
struct ExitWatch {
    ExitWatch() = default;
    ExitWatch(const ExitWatch &) = delete;
    ExitWatch &operator=(const ExitWatch &) = delete;
    ~ExitWatch()
    {
        if (!s_onLoss || ::getpid() != s_armedIn)
            return;
        const std::function<void()> onLoss = std::move(*s_onLoss);
        delete s_onLoss;
        s_onLoss = nullptr;
        if (onLoss)
            onLoss();
    }
};

} // namespace

Result<std::unique_ptr<DisplayLoss>> DisplayLoss::watch(std::function<void()> onLoss)
{
    // The thread the process started on, which runs Qt's event loop and so its exit().
    if (::gettid() != ::getpid())
        return Error{QStringLiteral("the display-loss watch can only be made on the main thread")};
    if (s_onLoss)
        return Error{QStringLiteral("a display-loss watch is made already")};
    // Made once on the main thread, and destroyed only as that thread ends: by exit().
    static thread_local ExitWatch exitWatch;
    s_onLoss = new std::function<void()>(std::move(onLoss));
    s_armedIn = ::getpid();
    return std::unique_ptr<DisplayLoss>(new DisplayLoss);
}

DisplayLoss::~DisplayLoss()
{
    delete s_onLoss;
    s_onLoss = nullptr;
}

} // namespace stillwick

#pragma once

#include "platform/Result.h"

#include <functional>
#include <memory>

namespace stillwick {

// The X server goes away under the app (a logout that ends it, a crash): Qt's X11 platform ends
// the process itself with exit(), from inside the event loop, after a warning that logging rules
// may silence, so the app's quit never runs. While one of these lives, any exit() on the main
// thread first runs `onLoss`, once, before any of the process's objects is destroyed: the app's
// objects are all still there, though no event loop will run again, and Qt's animation timers of
// the main thread are already gone. A quit destroys it before main returns, and ends as it always
// does.
class DisplayLoss {
public:
    // Refused, whatever the build, off the process's main thread (a watch there would run
    // `onLoss` as that thread ends, while the app runs on) and while another one lives.
    static Result<std::unique_ptr<DisplayLoss>> watch(std::function<void()> onLoss);
    ~DisplayLoss();
    DisplayLoss(const DisplayLoss &) = delete;
    DisplayLoss &operator=(const DisplayLoss &) = delete;

private:
    DisplayLoss() = default;
};

} // namespace stillwick

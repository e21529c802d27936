#pragma once

#include <functional>

namespace stillwick {

// The X server goes away under the app (a logout that ends it, a crash): Qt's X11 platform ends
// the process itself with exit(), from inside the event loop, after a warning that logging rules
// may silence, so the app's quit never runs. While one of these lives, any exit() on the main
// thread first runs `onLoss`, once, before any of the process's objects is destroyed: the app's
// objects are all still there, though no event loop will run again. A quit destroys it before
// main returns, and ends as it always does. At most one exists at a time, made on the main
// thread.
class DisplayLoss {
public:
    explicit DisplayLoss(std::function<void()> onLoss);
    ~DisplayLoss();
    DisplayLoss(const DisplayLoss &) = delete;
    DisplayLoss &operator=(const DisplayLoss &) = delete;
};

} // namespace stillwick

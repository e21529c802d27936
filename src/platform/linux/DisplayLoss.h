#pragma once

#include <functional>

namespace stillwick {

// The X server goes away under the app (a logout that ends it, a crash): Qt's X11 platform says
// "The X11 connection broke" and ends the process itself with exit(), from inside the event
// loop, so the app's quit never runs. While one of these lives, that end first runs `onLoss`,
// once, on the main thread, before any of the process's objects is destroyed: the app's objects
// are all still there, though no event loop will run again. At most one exists at a time.
class DisplayLoss {
public:
    explicit DisplayLoss(std::function<void()> onLoss);
    ~DisplayLoss();
    DisplayLoss(const DisplayLoss &) = delete;
    DisplayLoss &operator=(const DisplayLoss &) = delete;
};

} // namespace stillwick

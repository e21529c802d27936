#pragma once

#include <functional>

class QWidget;

namespace stillwick {

// Where the overlay presenter's windows come from: one borderless, full-screen window per
// screen, above every other window and on every workspace, that neither the close command nor
// Escape takes away. The view layer installs the real ones; until then none is shown.
class OverlayWindows {
public:
    virtual ~OverlayWindows() = default;

    // Replaces the windows with one per screen, each hosting a view of its own from
    // `makeContent` (the window takes ownership), brings them to the front, makes the one on
    // the pointer's screen key and activates the app.
    virtual void rebuild(const std::function<QWidget *()> &makeContent) = 0;
    // Puts the windows in front of every other application's again and activates the app.
    virtual void bringToFront() = 0;
    // Hides the windows and lets them go.
    virtual void tearDown() = 0;
    // How many windows are up.
    virtual int count() const = 0;
    // The window that has the keyboard, where the user is looking; none without windows.
    virtual QWidget *keyWindow() const { return nullptr; }
};

// No windows at all: the presenter keeps its route, and nothing covers the screens.
class NoOverlayWindows final : public OverlayWindows {
public:
    void rebuild(const std::function<QWidget *()> &) override {}
    void bringToFront() override {}
    void tearDown() override {}
    int count() const override { return 0; }
};

} // namespace stillwick

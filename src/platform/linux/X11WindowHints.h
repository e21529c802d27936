#pragma once

#include "platform/WindowHints.h"

namespace stillwick {

// The hints through EWMH, on the X connection of the application's own windows: the window's
// desktop set to all (0xFFFFFFFF) and its state to sticky and above before it is mapped. Does
// nothing where the windows are not X11 windows (Wayland, offscreen).
class X11WindowHints final : public WindowHints {
public:
    void showOnEveryWorkspaceAbove(quintptr windowId) override;
};

} // namespace stillwick

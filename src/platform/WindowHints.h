#pragma once

#include <QtGlobal>

namespace stillwick {

// Window behaviour that the toolkit has no flag for, asked of the desktop's window manager.
class WindowHints {
public:
    virtual ~WindowHints() = default;

    // The window (by its native id) shows on every workspace and above other windows. Call it
    // before each time the window is shown: window managers forget both when a window is hidden.
    virtual void showOnEveryWorkspaceAbove(quintptr windowId) = 0;
};

} // namespace stillwick

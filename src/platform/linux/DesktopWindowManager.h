#pragma once

#include "platform/WindowManager.h"

#include <memory>

namespace stillwick {

// The window system the app's windows live on, through Qt's own connection to it so that these
// requests reach the server in order with Qt's. On X11: a compositor runs while the screen's
// _NET_WM_CM_S<n> selection has an owner; every workspace is _NET_WM_DESKTOP 0xFFFFFFFF; out of the
// task bar and the pager are _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER; activation is
// an EWMH _NET_ACTIVE_WINDOW request; the focus is the server's input focus, on a window the window
// manager manages (in its _NET_CLIENT_LIST, or marked with ICCCM's WM_STATE) or nobody's, a focus loss its
// FocusOut events, grabs' included, and the record of the focus the window manager's _NET_ACTIVE_WINDOW, each
// change stamped with the server's time. Wayland always composites and leaves workspaces, the task bar,
// activation and the focus to the compositor. Any other platform (offscreen) has neither. Needs a
// QGuiApplication.
class DesktopWindowManager final : public WindowManager {
public:
    DesktopWindowManager();
    ~DesktopWindowManager() override;

    bool isCompositing() const override;
    void showOnEveryWorkspace(quintptr window) override;
    void keepOutOfTaskBar(quintptr window) override;
    void activate(quintptr window) override;
    std::optional<quintptr> focusedWindow() const override;
    std::unique_ptr<FocusWatch> watchFocusLoss(quintptr window, std::function<void()> lost) override;
    QList<FocusChange> focusChanges() const override;

private:
    enum class Kind { x11, wayland, other };
    struct Atoms;
    // Interned at the first request that names them, all in one round trip, and kept for the
    // connection's life.
    const Atoms &atoms() const;

    Kind m_kind;
    mutable std::unique_ptr<Atoms> m_atoms;
    class FocusRecord;
    std::unique_ptr<FocusRecord> m_focusRecord;
};

} // namespace stillwick

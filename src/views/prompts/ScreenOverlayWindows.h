#pragma once

#include "OverlayWindow.h"
#include "shell/OverlayWindows.h"

#include <QList>
#include <QPointer>
#include <memory>

namespace stillwick {

class WindowManager;

// The overlay's windows on the desktop: one OverlayWindow per screen, in the order of
// QGuiApplication::screens(), full-screen on its screen, on every workspace, the one on the
// pointer's screen active (the first one when the pointer is on none of them). Translucent only while a
// compositor runs, asked at every rebuild. Windows that go are hidden at once and deleted once control is
// back in the event loop, since the click that makes them go may come from one of their own buttons.
// While they are up they keep the keyboard from the app's other windows, which lie under them out of
// sight: another of those activated (alt+Tab, a task bar) gives it back to the prompt, and no key
// reaches it meanwhile. What the prompts open (a link's question over them, a list) is theirs.
class ScreenOverlayWindows final : public OverlayWindows {
public:
    explicit ScreenOverlayWindows(WindowManager &windowManager);
    ~ScreenOverlayWindows() override;

    void rebuild(const std::function<QWidget *()> &makeContent) override;
    void bringToFront() override;
    void tearDown() override;
    int count() const override { return int(m_windows.size()); }

    const QList<OverlayWindow *> &windows() const { return m_windows; }
    // The window on the pointer's screen.
    OverlayWindow *keyWindow() const override;

private:
    // Whether `window` is one of the overlay's, or opened over one of them.
    bool isOverlays(const QWindow *window) const;
    bool isOverlays(const QWidget *widget) const;
    void keepKeyboard();

    WindowManager &m_windowManager;
    QList<OverlayWindow *> m_windows;
    // Hears the app's windows while the overlay is up.
    std::unique_ptr<QObject> m_keeper;
    // Hidden windows waiting for their deferred deletion.
    QList<QPointer<OverlayWindow>> m_leaving;
};

} // namespace stillwick

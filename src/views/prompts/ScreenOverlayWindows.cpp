#include "ScreenOverlayWindows.h"

#include "OverlayWindow.h"
#include "platform/WindowManager.h"

#include <QGuiApplication>
#include <QScreen>

namespace stillwick {

ScreenOverlayWindows::ScreenOverlayWindows(WindowManager &windowManager) : m_windowManager(windowManager) {}

ScreenOverlayWindows::~ScreenOverlayWindows()
{
    // No event loop may come to delete them any more.
    qDeleteAll(m_windows);
    for (const QPointer<OverlayWindow> &window : std::as_const(m_leaving))
        delete window.data();
}

void ScreenOverlayWindows::rebuild(const std::function<QWidget *()> &makeContent)
{
    tearDown();
    const bool translucent = m_windowManager.isCompositing();
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        auto *window = new OverlayWindow(makeContent(), translucent, screen);
        // The workspace is the window manager's to read when it maps the window.
        m_windowManager.showOnEveryWorkspace(window->winId());
        window->showFullScreen();
        m_windows.append(window);
    }
    bringToFront();
}

void ScreenOverlayWindows::bringToFront()
{
    for (OverlayWindow *window : std::as_const(m_windows))
        window->raise();
    if (m_windows.isEmpty())
        return;
    OverlayWindow *first = m_windows.first();
    first->raise();
    first->activateWindow();
    m_windowManager.activate(first->winId());
}

void ScreenOverlayWindows::tearDown()
{
    m_leaving.removeAll(nullptr);
    for (OverlayWindow *window : std::as_const(m_windows)) {
        window->hide();
        window->deleteLater();
        m_leaving.append(window);
    }
    m_windows.clear();
}

} // namespace stillwick

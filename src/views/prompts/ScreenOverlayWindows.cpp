#include "ScreenOverlayWindows.h"

#include "OverlayWindow.h"
#include "platform/WindowManager.h"

#include <QCursor>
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
        // Mapped without the keyboard, which the window manager would hand to each in turn, each
        // taking it unasked anew: the one on the pointer's screen is activated below.
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        // The workspace is the window manager's to read when it maps the window.
        m_windowManager.showOnEveryWorkspace(window->winId());
        // Not showFullScreen(), which activates each window once it is mapped, after the one
        // activated below: the keyboard would land on the last screen's.
        window->setWindowState(window->windowState() | Qt::WindowFullScreen);
        window->show();
        m_windows.append(window);
    }
    bringToFront();
}

OverlayWindow *ScreenOverlayWindows::keyWindow() const
{
    if (m_windows.isEmpty())
        return nullptr;
    // The keys go where the user is looking: the screen with the pointer.
    const QScreen *pointer = QGuiApplication::screenAt(QCursor::pos());
    for (OverlayWindow *window : m_windows) {
        if (window->screen() == pointer)
            return window;
    }
    return m_windows.first();
}

void ScreenOverlayWindows::bringToFront()
{
    for (OverlayWindow *window : std::as_const(m_windows))
        window->raise();
    OverlayWindow *key = keyWindow();
    if (!key)
        return;
    key->raise();
    key->activateWindow();
    m_windowManager.activate(key->winId());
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

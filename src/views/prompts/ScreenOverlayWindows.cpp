#include "ScreenOverlayWindows.h"

#include "OverlayWindow.h"
#include "platform/WindowManager.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <functional>

namespace stillwick {
namespace {

// Holds back the keys that would reach one of the app's windows under the overlay, and hands the
// keyboard back to the overlay when such a window takes it.
class KeyboardKeeper final : public QObject {
public:
    KeyboardKeeper(std::function<bool(QObject *)> overlays, std::function<void()> giveBack)
        : m_overlays(std::move(overlays)), m_giveBack(std::move(giveBack))
    {
        qApp->installEventFilter(this);
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
            if (focus && !m_overlays(focus))
                QMetaObject::invokeMethod(
                    this, [this] { m_giveBack(); }, Qt::QueuedConnection);
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType() && !watched->isWindowType())
            return false;
        if (m_overlays(watched))
            return false;
        event->accept();
        return true;
    }

private:
    std::function<bool(QObject *)> m_overlays;
    std::function<void()> m_giveBack;
};

} // namespace

ScreenOverlayWindows::ScreenOverlayWindows(WindowManager &windowManager) : m_windowManager(windowManager) {}

bool ScreenOverlayWindows::isOverlays(const QWidget *widget) const
{
    for (const QWidget *w = widget ? widget->window() : nullptr; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (m_windows.contains(w))
            return true;
    }
    return false;
}

bool ScreenOverlayWindows::isOverlays(const QWindow *window) const
{
    return isOverlays(QWidget::find(window->winId()));
}

void ScreenOverlayWindows::keepKeyboard()
{
    if (m_windows.isEmpty()) {
        m_keeper.reset();
        return;
    }
    if (m_keeper)
        return;
    m_keeper = std::make_unique<KeyboardKeeper>(
        [this](QObject *object) {
            if (object->isWindowType())
                return isOverlays(static_cast<QWindow *>(object));
            return isOverlays(static_cast<QWidget *>(object));
        },
        [this] {
            const QWindow *focus = QGuiApplication::focusWindow();
            if (!m_windows.isEmpty() && focus && !isOverlays(focus))
                bringToFront();
        });
}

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
    keepKeyboard();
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
    keepKeyboard();
}

} // namespace stillwick

/*
 * Makes a frameless top-level window that covers one screen, with a PromptSurface filling it edge
 * to edge around the content. The window follows its screen's geometry and turns down attempts to
 * close it, both as key presses and as close events.
 */
#include "OverlayWindow.h"

#include "PromptSurface.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace stillwick {

OverlayWindow::OverlayWindow(QWidget *content, bool translucent, QScreen *screen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_surface(new PromptSurface(content, translucent))
{
    setObjectName(QStringLiteral("overlayWindow"));
    // Decided before the native window exists: it picks the visual.
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setAttribute(Qt::WA_NoSystemBackground, translucent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_surface);
    setScreen(screen);
    setGeometry(screen->geometry());
    // A screen whose resolution or place changes keeps its overlay covering it.
    connect(screen, &QScreen::geometryChanged, this,
            [this](const QRect &geometry) { setGeometry(geometry); });
}

QWidget *OverlayWindow::content() const
{
    return m_surface->content();
}

void OverlayWindow::keyPressEvent(QKeyEvent *event)
{
    // Reached when the focused widget leaves the key unhandled. Other keys go on to QWidget.
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Close)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OverlayWindow::closeEvent(QCloseEvent *event)
{
    // An ignored close event leaves the window shown and makes close() return false. hide() sends
    // no close event, so it still works.
    event->ignore();
}

} // namespace stillwick

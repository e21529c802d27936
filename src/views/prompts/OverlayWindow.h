#pragma once

#include <QWidget>

namespace stillwick {

class PromptSurface;

// One screen's window of a full-screen overlay: frameless, above the other windows and
// covering its screen, hosting a prompt on its surface. Neither Escape nor the close command
// (the window manager's close button or key included) takes it away: only the overlay's
// presenter does, by hiding it.
class OverlayWindow : public QWidget {
public:
    OverlayWindow(QWidget *content, bool translucent, QScreen *screen);

    PromptSurface *surface() const { return m_surface; }
    QWidget *content() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    PromptSurface *m_surface;
};

} // namespace stillwick

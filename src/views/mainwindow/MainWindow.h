#pragma once

#include "platform/Defaults.h"
#include "views/common/MainWindowScreen.h"

#include <QMainWindow>
#include <QMap>
#include <functional>
#include <memory>

class QSplitter;
class QVBoxLayout;

namespace stillwick {

// The app's one ordinary window: a sidebar place beside a detail column of a session bar place
// over the selected screen, the two split by a handle that drags the sidebar between its
// narrowest and widest. Screens are added by their raw value; the selected one is read from the
// preferences ("mainWindowScreen"), followed whenever anyone writes it, and built afresh
// whenever the selection changes, so a screen left behind loses its view-local state. A
// selection naming a screen that is not there shows the timer. The window's title names the
// screen. The frame is kept under "StillwickMain"; closing only hides the window.
class MainWindow : public QMainWindow {
public:
    static constexpr const char *geometryKey = "StillwickMain";
    static constexpr QSize defaultSize{900, 620};
    static constexpr QSize smallestSize{780, 560};

    using ScreenFactory = std::function<QWidget *()>;

    explicit MainWindow(std::shared_ptr<Defaults> defaults, QWidget *parent = nullptr);

    // Adds a screen (and its sidebar row) by its raw value; adding one again replaces it.
    void addScreen(MainWindowScreen::Screen screen, ScreenFactory factory);
    bool hasScreen(MainWindowScreen::Screen screen) const { return m_factories.contains(screen); }
    // The sidebar's click: stores the screen's raw value and shows it.
    void select(MainWindowScreen::Screen screen);
    // Shows the screen the preferences select, building it when it is not the one shown.
    void followSelection();
    MainWindowScreen::Screen screen() const { return m_screen; }
    QWidget *screenWidget() const { return m_screenWidget; }

    void setSidebar(QWidget *sidebar);
    void setSessionBar(QWidget *bar);

    // The frame the user left in an earlier run, else the default size centred on `available`;
    // either kept inside its screen's available area, which also bounds the smallest size.
    void placeFirstTime(const QRect &available);
    void saveFrame();

    // The app's Quit (Ctrl+Q).
    std::function<void()> onQuit;
    // After a screen was added, and after another screen was shown (the sidebar follows).
    std::function<void()> onScreensChanged;
    std::function<void()> onScreenShown;
    // Closed, with nothing of its own open over it: the owner may delete it. Without an owner
    // listening it gives back only its native window and backing store.
    std::function<void()> onReleasable;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Fits the window to its screen again with the frame the window manager gave it, once.
    void fitFrame();

    std::shared_ptr<Defaults> m_defaults;
    QMap<MainWindowScreen::Screen, ScreenFactory> m_factories;
    MainWindowScreen::Screen m_screen = MainWindowScreen::Screen::timer;
    QWidget *m_screenWidget = nullptr;
    QSplitter *m_columns;
    QVBoxLayout *m_detail;
    Defaults::Observation m_selectionWatch;
    QWidget *m_sidebar = nullptr;
    QWidget *m_sessionBar = nullptr;
    bool m_fitFrame = false;
};

} // namespace stillwick

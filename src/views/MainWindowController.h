#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace stillwick {

class AppModel;
class FocusLinkQuestion;
class MainWindow;

// Owns the main window: builds it on first need with its screens, keeps it for the rest of
// the run, and brings it forward. Once the app has started it also brings the window back
// whenever the app becomes active while the window is hidden and no overlay covers the
// screens.
class MainWindowController : public QObject {
    Q_OBJECT
public:
    explicit MainWindowController(AppModel &hub, QObject *parent = nullptr);
    ~MainWindowController() override;

    // The app's Quit paths (the window's Ctrl+Q, the popover's Quit) go through this.
    std::function<void()> onQuit;

    MainWindow *window() const { return m_window; }
    FocusLinkQuestion *linkQuestion() const { return m_linkQuestion; }

    // Builds the window when there is none, shows the screen the preferences select, brings it
    // to the front and activates it.
    void show();
    // Called once at launch: shows the window once the event loop runs, and installs the
    // activation rule.
    void showWhenReady();
    void watchForActivation();
    // One line describing the window, for the developer window probe.
    QString report() const;

private:
    void build();
    void handleActivation();

    AppModel &m_hub;
    MainWindow *m_window = nullptr;
    FocusLinkQuestion *m_linkQuestion = nullptr;
    bool m_watching = false;
};

} // namespace stillwick

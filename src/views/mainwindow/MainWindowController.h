#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace stillwick {

class AppModel;
class FocusLinkQuestion;
class KeyGate;
class MainWindow;

// Owns the main window: builds it when it is needed with its screens, deletes it once it is
// closed (its frame and screen are in the preferences, so it opens again as it was left; its
// widgets would otherwise hold 2 MB all day), and brings it forward. Once the app has started it also brings
// the window back whenever the app becomes active while the window is hidden and no overlay covers the
// screens.
class MainWindowController : public QObject {
    Q_OBJECT
public:
    explicit MainWindowController(AppModel &hub, QObject *parent = nullptr);
    ~MainWindowController() override;

    // The app's Quit paths (the window's Ctrl+Q, the popover's Quit) go through this.
    std::function<void()> onQuit;

    // Null before the window is first shown and after it was closed.
    MainWindow *window() const { return m_window; }
    FocusLinkQuestion *linkQuestion() const { return m_linkQuestion; }

    // For the user who asked for the window (a later launch, a notice's action, a button): builds
    // it when there is none, shows the screen the preferences select, brings it to the front and
    // activates it, its keys acting at once; while a link's question is up, the question comes in
    // front and keeps the keys.
    void show();
    // As show(), for the app bringing the window forward by itself (a focus link): input the user
    // meant for another window acts on nothing in it (KeyGate) until they use it: a click after
    // its first moment, a move once the keyboard was still, or leaving it.
    void showUnasked();
    // Called once at launch: shows the window once the event loop runs, and installs the
    // activation rule.
    void showWhenReady();
    void watchForActivation();
    // The tray's own window (its popover): the app becoming active as it takes the focus is the
    // user at the tray, not the app being brought forward.
    void setTrayWindow(QWidget *window);
    // One line describing the window, for the developer window probe.
    QString report() const;

private:
    void build();
    void bringForward();
    void release();
    void handleActivation();

    AppModel &m_hub;
    MainWindow *m_window = nullptr;
    FocusLinkQuestion *m_linkQuestion = nullptr;
    QPointer<KeyGate> m_unasked;
    QPointer<QWidget> m_trayWindow;
    bool m_watching = false;
};

} // namespace stillwick

#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QSessionManager;

namespace stillwick {

class AppModel;
class MainWindowController;

// Answers the questions asked of the app as a whole: it is opened again (a second launch with
// nothing to hand over), it is asked to open its links, it is asked to quit (its own Quit, or
// the desktop session ending), and whether closing its last window ends it (never).
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(AppModel &hub, MainWindowController &windows, QObject *parent = nullptr);

    // The app was opened again: the user asked for its window, which comes to the front with the
    // keys, whether it was closed, minimised, or open behind other windows.
    void reopen();
    // Each link in turn: the app's own links go to the hub; anything else is logged and skipped.
    void open(const QList<QUrl> &urls);
    // False while an overlay covers the screens: the user answers it first.
    bool shouldTerminate() const;
    static bool shouldTerminateAfterLastWindowClosed() { return false; }

    // A later launch handed its arguments over: its links are opened, and with none the app
    // counts as opened again. The launch's activation token lets the window it brings forward
    // take the focus.
    void handleArguments(const QStringList &arguments, const QString &activationToken = {});
    // The app's own Quit paths. Refused, without a message, while an overlay covers the
    // screens; returns whether the app is quitting.
    bool requestQuit();
    // SIGTERM, SIGINT or SIGHUP came: the app quits as its own Quit does, whatever is on screen.
    void quitOnSignal(int signal);
    // A quit is under way: the hub is finishing (at most AppModel::quitWaitLimit seconds), then
    // the event loop ends.
    bool isQuitting() const { return m_quitting; }
    // The desktop session is ending: refused the same way.
    void commitDataRequest(QSessionManager &manager);

private:
    void quit();

    AppModel &m_hub;
    MainWindowController &m_windows;
    bool m_quitting = false;
};

} // namespace stillwick

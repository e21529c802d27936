#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace stillwick {

// A running application as the desktop shows it: one process with windows.
struct RunningApplication {
    // The desktop-entry id ("org.mozilla.firefox", "code"); empty when the window tells nothing.
    QString id;
    // The display name; empty when unknown.
    QString name;
    qint64 pid = 0;

    bool operator==(const RunningApplication &) const = default;
};

// A running application as a test of hiding sees it.
struct WorkspaceApplication {
    RunningApplication application;
    // It has an ordinary window the user works in (not only panels, docks or menus).
    bool regular = false;
    // All of those windows are hidden.
    bool hidden = false;

    bool operator==(const WorkspaceApplication &) const = default;
};

// The desktop's applications: which one is in front, which are running, and hiding them the
// way a desktop's "minimise all windows of this application" does.
class Workspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // False where this desktop gives no way to watch and hide applications (a Wayland session
    // without X11); every other call then does nothing and answers empty.
    virtual bool isSupported() const = 0;
    // Why it is not supported, for diagnostics; empty when supported.
    virtual QString unsupportedReason() const = 0;

    // The application in front now; nothing when no window has the focus.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // Every running process with that application id; empty when none.
    virtual QList<RunningApplication> runningApplications(const QString &id) const = 0;
    // Every application with windows, one entry per application id, in the window manager's
    // order; windows that tell nothing about their application are left out.
    virtual QList<WorkspaceApplication> applications() const = 0;

    // Hides every window of the application. Returns at once; whether it worked shows in
    // isHidden() a moment later.
    virtual void hide(const QString &id) = 0;
    // Shows again the windows of the application that hide() hid and that are still hidden;
    // windows the user had hidden stay as they are.
    virtual void unhide(const QString &id) = 0;
    // True when the application has windows and all of them are hidden.
    virtual bool isHidden(const QString &id) const = 0;

Q_SIGNALS:
    // Another application came to the front, or one came to the front after none was.
    void applicationActivated(const stillwick::RunningApplication &application);
    // No window has the focus any more: the last one went away or was hidden, or a window
    // this workspace cannot see (a Wayland window, say) took it.
    void frontApplicationCleared();
    // An application's windows came or went (one started or quit): what applications() and
    // runningApplications() answer may have changed.
    void applicationsChanged();
};

} // namespace stillwick

#pragma once

#include "platform/Workspace.h"

#include <QMap>
#include <QStringList>

namespace stillwick {

// An in-memory desktop for unit tests and the self-check: applications are added by hand,
// brought to the front with activate(), and hide as told.
class FakeWorkspace final : public Workspace {
    Q_OBJECT
public:
    explicit FakeWorkspace(QObject *parent = nullptr);

    bool isSupported() const override { return m_supported; }
    QString unsupportedReason() const override { return m_supported ? QString() : m_reason; }
    std::optional<RunningApplication> frontmostApplication() const override { return m_front; }
    QList<RunningApplication> runningApplications(const QString &id) const override;
    QList<WorkspaceApplication> applications() const override;
    void hide(const QString &id) override;
    void unhide(const QString &id) override;
    bool isHidden(const QString &id) const override;

    // Starts a process of the application (another pid each time); returns its pid.
    qint64 launch(const QString &id, const QString &name);
    // Ends every process of the application.
    void quit(const QString &id);
    // Brings the application to the front and reports it; launches it first when needed.
    void activate(const QString &id, const QString &name = {});
    // Reports a front window that tells nothing about its application.
    void activateUnknown();
    // No window has the focus any more (the focus went to a window the desktop cannot see).
    void clearFront();
    // The next `count` hide requests for the application are ignored (it stays visible).
    void refuseHides(const QString &id, int count);
    // The application reappears by itself (as one that keeps reopening does).
    void reappear(const QString &id);
    void setUnsupported(const QString &reason);
    // The application shows no ordinary window (a background process, a panel).
    void setBackground(const QString &id, bool background);

    int hideCount(const QString &id) const { return m_apps.value(id).hideCalls; }
    int unhideCount(const QString &id) const { return m_apps.value(id).unhideCalls; }

private:
    struct App {
        QString name;
        QList<qint64> pids;
        bool hidden = false;
        bool background = false;
        int refuse = 0;
        int hideCalls = 0;
        int unhideCalls = 0;
    };
    QMap<QString, App> m_apps;
    QStringList m_launchOrder;
    std::optional<RunningApplication> m_front;
    qint64 m_nextPid = 1000;
    bool m_supported = true;
    QString m_reason;
};

} // namespace stillwick

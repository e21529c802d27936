#pragma once

#include "platform/Workspace.h"

#include <QByteArray>
#include <memory>

namespace stillwick {

// The workspace of an X11 desktop, through EWMH and ICCCM: the front application follows the
// root window's _NET_ACTIVE_WINDOW, an application's windows are found in _NET_CLIENT_LIST,
// hiding iconifies each of its normal windows, unhiding activates again those it iconified.
// When no window keeps the focus (_NET_ACTIVE_WINDOW None for a moment), no application is in
// front. Applications
// are identified by their desktop entries. Without an X display (a Wayland session without
// X11), or without a window manager that reports the active window, it is unsupported.
class X11Workspace final : public Workspace {
    Q_OBJECT
public:
    // Connects to `display`, or to $DISPLAY when empty.
    explicit X11Workspace(QObject *parent = nullptr, const QByteArray &display = {});
    ~X11Workspace() override;

    bool isSupported() const override;
    QString unsupportedReason() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    QList<RunningApplication> runningApplications(const QString &id) const override;
    QList<WorkspaceApplication> applications() const override;
    void hide(const QString &id) override;
    void unhide(const QString &id) override;
    bool isHidden(const QString &id) const override;

private:
    void readEvents();
    void followActiveWindow();
    void noFocusSettled();
    void drainQueued();
    void scheduleDrain() const;

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace stillwick

#pragma once

#include "shell/OverlayRoute.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace stillwick {

class OverlayWindows;
class Workspace;

// Turns an overlay route into full-screen windows on every screen, hosting the view the hub's
// content builder makes for the route, and keeps them in front while the overlay lasts:
// another application coming to the front brings the overlay back over it, and a screen that
// comes or goes gets the windows rebuilt. The hub's overlay synchronisation is the one caller
// of show(). Main thread only.
class OverlayPresenter : public QObject {
    Q_OBJECT
public:
    using ContentBuilder = std::function<QWidget *(const OverlayRoute &)>;

    // `workspace` tells when another application comes to the front.
    explicit OverlayPresenter(Workspace &workspace, QObject *parent = nullptr);
    ~OverlayPresenter() override;

    // The overlay on screen; none when nothing is shown.
    const std::optional<OverlayRoute> &route() const { return m_route; }
    // True exactly while a route is set, with or without windows: quitting is refused then.
    bool isPresenting() const { return m_route.has_value(); }
    // An overlay is up in windows of its own: what refuses quitting and holds the main window
    // back. A route with no window to show it in covers nothing the user could answer.
    bool coversScreens() const;
    // Whether the two observations of a shown overlay are installed.
    bool isObserving() const { return !m_observers.isEmpty(); }

    // Shows, replaces or (with none) removes the overlay. An equal route changes nothing.
    void show(const std::optional<OverlayRoute> &route);
    void dismiss();

    // Installs the windows the overlay appears in (no windows until then).
    void setWindows(std::unique_ptr<OverlayWindows> windows);
    OverlayWindows &windows() const { return *m_windows; }

    // Makes the view hosted by each window for a route; assigned once by the hub. Without one,
    // show() records the route but builds no window.
    ContentBuilder contentBuilder;

Q_SIGNALS:
    void routeChanged();
    // The windows were made anew or taken down: what sits over them finds its place again.
    void windowsChanged();

private:
    void setRoute(const std::optional<OverlayRoute> &route);
    void rebuildWindows();
    void startObserving();
    void stopObserving();
    void bringToFront();

    Workspace &m_workspace;
    std::optional<OverlayRoute> m_route;
    std::unique_ptr<OverlayWindows> m_windows;
    QList<QMetaObject::Connection> m_observers;
};

} // namespace stillwick

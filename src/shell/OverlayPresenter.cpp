/*
 * Keeps one overlay route and the windows that display it in step. A new route is stored first,
 * then the windows are rebuilt from it, then observers are installed; dismissing clears the route
 * before the observers and windows go. Queued reactions check the route again when they run, so
 * one that arrives after a dismissal does nothing.
 */
#include "OverlayPresenter.h"

#include "platform/Paths.h"
#include "platform/Workspace.h"
#include "shell/OverlayWindows.h"

#include <QGuiApplication>
#include <QScreen>

namespace stillwick {

OverlayPresenter::OverlayPresenter(Workspace &workspace, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_windows(std::make_unique<NoOverlayWindows>())
{
}

OverlayPresenter::~OverlayPresenter()
{
    stopObserving();
}

bool OverlayPresenter::coversScreens() const
{
    return isPresenting() && m_windows->count() > 0;
}

void OverlayPresenter::show(const std::optional<OverlayRoute> &route)
{
    if (!route) {
        dismiss();
        return;
    }
    // An equal route stops here, so the hub can call repeatedly without the views being recreated.
    if (m_route == route)
        return;
    setRoute(route);
    rebuildWindows();
    startObserving();
}

void OverlayPresenter::dismiss()
{
    // Clearing the route first makes reactions already queued find none.
    setRoute(std::nullopt);
    stopObserving();
    // Counted before the teardown, since afterwards it can no longer tell whether anything was up.
    const bool hadWindows = m_windows->count() > 0;
    m_windows->tearDown();
    if (hadWindows)
        Q_EMIT windowsChanged();
}

void OverlayPresenter::setWindows(std::unique_ptr<OverlayWindows> windows)
{
    m_windows->tearDown();
    // Null becomes the empty implementation, so m_windows can be used everywhere without a check.
    m_windows = windows ? std::move(windows) : std::make_unique<NoOverlayWindows>();
    rebuildWindows();
}

void OverlayPresenter::setRoute(const std::optional<OverlayRoute> &route)
{
    if (m_route == route)
        return;
    m_route = route;
    Q_EMIT routeChanged();
}

void OverlayPresenter::rebuildWindows()
{
    if (!m_route || !contentBuilder)
        return;
    // Copies keep the closure independent of later changes to m_route or contentBuilder.
    const OverlayRoute route = *m_route;
    const ContentBuilder builder = contentBuilder;
    m_windows->rebuild([builder, route] { return builder(route); });
    Q_EMIT windowsChanged();
}

void OverlayPresenter::startObserving()
{
    // Replacing one route with another keeps the existing connections; a second set would run each
    // reaction twice.
    if (!m_observers.isEmpty())
        return;
    // Reactions come a moment later, on the main thread, and see the route as it is then.
    m_observers.append(connect(
        &m_workspace, &Workspace::applicationActivated, this,
        [this](const RunningApplication &application) {
            // Our own activation is skipped, because bringToFront() activates the app and would
            // otherwise trigger itself again.
            if (m_route && application.id != QLatin1String(Paths::applicationId))
                bringToFront();
        },
        Qt::QueuedConnection));
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        auto rebuild = [this] {
            if (m_route)
                rebuildWindows();
        };
        m_observers.append(
            connect(application, &QGuiApplication::screenAdded, this, rebuild, Qt::QueuedConnection));
        m_observers.append(
            connect(application, &QGuiApplication::screenRemoved, this, rebuild, Qt::QueuedConnection));
    }
}

void OverlayPresenter::stopObserving()
{
    for (const QMetaObject::Connection &observer : std::as_const(m_observers))
        disconnect(observer);
    m_observers.clear();
}

void OverlayPresenter::bringToFront()
{
    m_windows->bringToFront();
}

} // namespace stillwick

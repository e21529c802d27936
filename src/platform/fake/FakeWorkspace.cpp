/*
 * Models a desktop as a map from application id to its processes and flags, plus a list of ids in
 * order of first launch. An application counts as running only while it has a pid. Its entry
 * outlives its processes, so the name, counters and background flag survive a quit and a relaunch.
 */
#include "FakeWorkspace.h"

namespace stillwick {

FakeWorkspace::FakeWorkspace(QObject *parent) : Workspace(parent) {}

QList<RunningApplication> FakeWorkspace::runningApplications(const QString &id) const
{
    QList<RunningApplication> list;
    if (!m_supported)
        return list;
    const auto it = m_apps.constFind(id);
    if (it == m_apps.cend())
        return list;
    for (qint64 pid : it->pids)
        list.append({id, it->name, pid});
    return list;
}

QList<WorkspaceApplication> FakeWorkspace::applications() const
{
    QList<WorkspaceApplication> list;
    if (!m_supported)
        return list;
    for (const QString &id : m_launchOrder) {
        const App &app = m_apps[id];
        // The first pid stands for the whole application. A background one has both flags false,
        // even after hide().
        if (!app.pids.isEmpty())
            list.append({{id, app.name, app.pids.first()}, !app.background, !app.background && app.hidden});
    }
    return list;
}

void FakeWorkspace::hide(const QString &id)
{
    auto it = m_apps.find(id);
    if (!m_supported || it == m_apps.end() || it->pids.isEmpty())
        return;
    // Refused requests count too: after refuseHides(id, 2) the third hide() is the first to take
    // effect, and hideCalls is then 3.
    ++it->hideCalls;
    if (it->refuse > 0) {
        --it->refuse;
        return;
    }
    it->hidden = true;
}

void FakeWorkspace::unhide(const QString &id)
{
    auto it = m_apps.find(id);
    if (!m_supported || it == m_apps.end() || it->pids.isEmpty())
        return;
    ++it->unhideCalls;
    it->hidden = false;
}

bool FakeWorkspace::isHidden(const QString &id) const
{
    const auto it = m_apps.constFind(id);
    return m_supported && it != m_apps.cend() && !it->pids.isEmpty() && it->hidden;
}

qint64 FakeWorkspace::launch(const QString &id, const QString &name)
{
    if (!m_launchOrder.contains(id))
        m_launchOrder.append(id);
    App &app = m_apps[id];
    if (!name.isEmpty())
        app.name = name;
    const qint64 pid = m_nextPid++;
    app.pids.append(pid);
    Q_EMIT applicationsChanged();
    return pid;
}

void FakeWorkspace::quit(const QString &id)
{
    auto it = m_apps.find(id);
    if (it == m_apps.end())
        return;
    // m_front is left alone, so a front application that quits stays reported until the front
    // changes or is cleared.
    it->pids.clear();
    it->hidden = false;
    Q_EMIT applicationsChanged();
}

void FakeWorkspace::activate(const QString &id, const QString &name)
{
    // value() does not insert, so an unknown id and one that has quit look alike here. Both go
    // through launch(), which signals applicationsChanged before the activation is reported.
    if (m_apps.value(id).pids.isEmpty())
        launch(id, name.isEmpty() ? id : name);
    App &app = m_apps[id];
    app.hidden = false;
    m_front = RunningApplication{id, app.name, app.pids.first()};
    Q_EMIT applicationActivated(*m_front);
}

void FakeWorkspace::activateUnknown()
{
    m_front = RunningApplication{};
    Q_EMIT applicationActivated(*m_front);
}

void FakeWorkspace::clearFront()
{
    if (!m_front)
        return;
    m_front.reset();
    Q_EMIT frontApplicationCleared();
}

void FakeWorkspace::refuseHides(const QString &id, int count)
{
    // Creates the entry when needed, so refusals can be set before the first launch;
    // applications() lists the id only once launched.
    m_apps[id].refuse = count;
}

void FakeWorkspace::reappear(const QString &id)
{
    auto it = m_apps.find(id);
    if (it != m_apps.end())
        it->hidden = false;
}

void FakeWorkspace::setBackground(const QString &id, bool background)
{
    m_apps[id].background = background;
}

void FakeWorkspace::setUnsupported(const QString &reason)
{
    m_supported = false;
    m_reason = reason;
}

} // namespace stillwick

/*
 * Turns a hide request into a coroutine that acts, waits and then looks, because a hide request
 * alone proves nothing. hide() first asks the storm guard and the workspace whether to try, then
 * makes up to two requests, each followed by isHidden(). Only a confirmed hide enters
 * m_hiddenBundleIDs, the set restoreAll() later walks. Every wait can outlive the object, so a
 * QPointer is tested before members are used again.
 */
#include "AppBlocker.h"

#include "blocking/Logging.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"

#include <QPointer>

namespace stillwick {

AppBlocker::AppBlocker(Workspace &workspace, Clock &clock, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_clock(clock)
{
}

QCoro::Task<AppBlocker::HideResult> AppBlocker::hide(QString bundleIdentifier, QString appName, QDateTime now)
{
    // An id given up on stays refused until restoreAll() empties the set.
    if (m_stormGuard.surrendered.contains(bundleIdentifier))
        co_return HideResult{HideOutcome::surrendered(), appName};
    if (m_workspace.runningApplications(bundleIdentifier).isEmpty())
        co_return HideResult{HideOutcome::notRunning(), appName};

    // Counted before the first wait, so a rapid series of activations is seen even while
    // earlier hides are still being confirmed.
    const int count = m_stormGuard.record(bundleIdentifier, now);
    // record() may itself have just added the id, which the check at the top could not see.
    if (m_stormGuard.surrendered.contains(bundleIdentifier)) {
        qCCritical(lcBlocker).noquote() << QStringLiteral("giving up on %1: %2 hides in %3s")
                                               .arg(appName)
                                               .arg(count)
                                               .arg(qint64(m_stormGuard.window));
        co_return HideResult{HideOutcome::surrendered(), appName};
    }

    QPointer<AppBlocker> self(this);
    m_workspace.hide(bundleIdentifier);
    bool hidden = co_await isHidden(bundleIdentifier, 0.25);
    if (!self)
        co_return HideResult{hidden ? HideOutcome::hidden(count) : HideOutcome::failed(), appName};
    if (hidden) {
        m_hiddenBundleIDs.insert(bundleIdentifier);
        qCInfo(lcBlocker).noquote() << QStringLiteral("hid %1").arg(appName);
        co_return HideResult{HideOutcome::hidden(count), appName};
    }

    // An application that quit during the first wait gets no second request. If it stays away, the
    // next check answers false and the outcome is failed, not notRunning.
    if (!m_workspace.runningApplications(bundleIdentifier).isEmpty())
        m_workspace.hide(bundleIdentifier);
    hidden = co_await isHidden(bundleIdentifier, 0.4);
    if (!self)
        co_return HideResult{hidden ? HideOutcome::hidden(count) : HideOutcome::failed(), appName};
    if (hidden) {
        m_hiddenBundleIDs.insert(bundleIdentifier);
        qCInfo(lcBlocker).noquote() << QStringLiteral("hid %1 on retry").arg(appName);
        co_return HideResult{HideOutcome::hidden(count), appName};
    }
    qCCritical(lcBlocker).noquote() << QStringLiteral("could not hide %1").arg(appName);
    co_return HideResult{HideOutcome::failed(), appName};
}

QCoro::Task<bool> AppBlocker::isHidden(QString bundleIdentifier, double after)
{
    QPointer<AppBlocker> self(this);
    co_await m_clock.sleep(after);
    if (!self)
        co_return false;
    // An application that has quit counts as not hidden, so its id is not kept for restoring.
    if (m_workspace.runningApplications(bundleIdentifier).isEmpty())
        co_return false;
    co_return m_workspace.isHidden(bundleIdentifier);
}

void AppBlocker::restoreAll()
{
    if (!m_hiddenBundleIDs.isEmpty()) {
        for (const QString &id : std::as_const(m_hiddenBundleIDs))
            m_workspace.unhide(id);
        qCInfo(lcBlocker).noquote()
            << QStringLiteral("restored %1 hidden app(s)").arg(m_hiddenBundleIDs.size());
    }
    // Surrendered applications become eligible for hiding again from here.
    m_hiddenBundleIDs.clear();
    m_stormGuard.recent.clear();
    m_stormGuard.surrendered.clear();
}

} // namespace stillwick

#pragma once

#include "blocking/StormGuard.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

namespace stillwick {

class Clock;
class Workspace;

// Hides a running application, checks that it really went out of sight (trying once more when
// it did not), and shows again everything it hid when the session ends. Whoever calls hide()
// has already decided; the blocker looks at no mode, rule or protected set.
class AppBlocker : public QObject {
    Q_OBJECT
public:
    struct HideOutcome {
        enum class Case { hidden, failed, notRunning, surrendered };
        Case kind = Case::failed;
        // For `hidden`: the guard's count of hides of the application inside its window.
        int hidesInWindow = 0;

        static HideOutcome hidden(int hidesInWindow) { return {Case::hidden, hidesInWindow}; }
        static HideOutcome failed() { return {Case::failed, 0}; }
        static HideOutcome notRunning() { return {Case::notRunning, 0}; }
        static HideOutcome surrendered() { return {Case::surrendered, 0}; }
        bool operator==(const HideOutcome &) const = default;
    };
    struct HideResult {
        HideOutcome outcome;
        QString appName; // as handed in, for the caller's messages
    };

    AppBlocker(Workspace &workspace, Clock &clock, QObject *parent = nullptr);

    // Hides the application, waits about 0.25 s (0.65 s with the retry) and reports the outcome.
    QCoro::Task<HideResult> hide(QString bundleIdentifier, QString appName, QDateTime now);
    // Shows again every application whose hiding was confirmed, and clears the guard.
    void restoreAll();
    // After `after` seconds: whether the application is running and hidden.
    QCoro::Task<bool> isHidden(QString bundleIdentifier, double after);

    const QSet<QString> &hiddenBundleIDs() const { return m_hiddenBundleIDs; }
    const StormGuard &stormGuard() const { return m_stormGuard; }

private:
    Workspace &m_workspace;
    Clock &m_clock;
    QSet<QString> m_hiddenBundleIDs;
    StormGuard m_stormGuard{6, 10, {}, {}};
};

} // namespace stillwick

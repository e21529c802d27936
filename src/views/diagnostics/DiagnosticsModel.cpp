/*
 * Turns the diagnostics service's items, running flag and last run into one State value that a
 * view can draw without making choices of its own. The service's signals are merged into
 * changed(), after which the reader calls state() again and gets the whole screen afresh. The
 * object adds one thing of its own, the short-lived "Copied" on the copy button. Runs, reports and
 * fixes pass straight to the service.
 */
#include "DiagnosticsModel.h"

#include "platform/Clock.h"
#include "shell/AppModel.h"

#include <QLocale>
#include <QPointer>

namespace stillwick {
namespace {

const QString checking = QStringLiteral("Checking\u2026");
const QString lastRunAt = QStringLiteral("Last run %1");
const QString explanation = QStringLiteral(
    "Runs the internal checks, then tries the real things: permissions, hiding, browsers, sound.");
const QString copied = QStringLiteral("Copied");
const QString copyReportTitle = QStringLiteral("Copy report");
const QString runAllChecks = QStringLiteral("Run all checks");
const QString nothingChecked = QStringLiteral("Nothing checked yet");
// Names the run button by its title, so this text and runAllChecks have to change together.
const QString nothingCheckedDescription =
    QStringLiteral("Press Run all checks. Hiding is tested on a background app and undone straight away, and "
                   "browsers are only read from \u2014 no tab is ever closed.");
const QString openSettings = QStringLiteral("Open Settings");
// On this desktop the browsers' permission is our extension: its button shows how to add it.
const QString setUpExtension = QStringLiteral("Set Up Extension");
const QString rescan = QStringLiteral("Rescan");

} // namespace

DiagnosticsModel::DiagnosticsModel(AppModel &hub, QObject *parent) : QObject(parent), m_hub(hub)
{
    // One signal without arguments serves all three: the reader fetches the full state each time,
    // so the order in which they arrive does not matter.
    Diagnostics &service = hub.diagnostics();
    connect(&service, &Diagnostics::itemsChanged, this, &DiagnosticsModel::changed);
    connect(&service, &Diagnostics::isRunningChanged, this, &DiagnosticsModel::changed);
    connect(&service, &Diagnostics::lastRunChanged, this, &DiagnosticsModel::changed);
}

QString DiagnosticsModel::symbol(DiagnosticStatus status)
{
    // Without a default case, a compiler with switch warnings on can point here when a status is
    // added.
    switch (status) {
    case DiagnosticStatus::passed:
        return QStringLiteral("checkmark.circle.fill");
    case DiagnosticStatus::needsAttention:
        return QStringLiteral("exclamationmark.triangle.fill");
    case DiagnosticStatus::failed:
        return QStringLiteral("xmark.circle.fill");
    case DiagnosticStatus::skipped:
        return QStringLiteral("minus.circle");
    }
    return {};
}

ColorRole DiagnosticsModel::color(DiagnosticStatus status)
{
    switch (status) {
    case DiagnosticStatus::passed:
        return ColorRole::success;
    case DiagnosticStatus::needsAttention:
        return ColorRole::warning;
    case DiagnosticStatus::failed:
        return ColorRole::failure;
    case DiagnosticStatus::skipped:
        return ColorRole::secondary;
    }
    return ColorRole::secondary;
}

QString DiagnosticsModel::fixTitle(DiagnosticFix fix)
{
    switch (fix) {
    case DiagnosticFix::openNotificationSettings:
        return openSettings;
    case DiagnosticFix::openAutomationSettings:
        return setUpExtension;
    case DiagnosticFix::rescanApps:
        return rescan;
    }
    return {};
}

// The first match wins. During a run the line is empty even if an earlier run has a time, and the
// explanation needs both no last run and no items.
QString DiagnosticsModel::subtitle(bool isRunning, const std::optional<QDateTime> &lastRun, bool hasItems)
{
    if (isRunning)
        return {};
    if (lastRun)
        return lastRunAt.arg(QLocale().toString(lastRun->toLocalTime().time(), QLocale::ShortFormat));
    if (!hasItems)
        return explanation;
    return {};
}

DiagnosticsModel::State DiagnosticsModel::state(const QList<DiagnosticItem> &items, bool isRunning,
                                                const std::optional<QDateTime> &lastRun, bool isCopied)
{
    State s;
    s.title = isRunning ? checking : Diagnostics::summary(items);
    s.subtitle = subtitle(isRunning, lastRun, !items.isEmpty());
    s.showsCopy = !items.isEmpty();
    s.copyTitle = isCopied ? copied : copyReportTitle;
    s.isRunning = isRunning;
    s.runTitle = runAllChecks;
    // A first run may have no items at its start, but isRunning keeps this false, so the list page
    // is up before the first row arrives.
    s.showsEmpty = items.isEmpty() && !isRunning;
    s.emptyTitle = nothingChecked;
    s.emptySymbol = QStringLiteral("stethoscope");
    s.emptyDescription = nothingCheckedDescription;
    for (const DiagnosticItem &item : items)
        s.rows.append({item.title, item.detail, symbol(item.status), color(item.status), item.fix,
                       item.fix ? fixTitle(*item.fix) : QString()});
    return s;
}

DiagnosticsModel::State DiagnosticsModel::state() const
{
    const Diagnostics &service = m_hub.diagnostics();
    return state(service.items(), service.isRunning(), service.lastRun(), m_copied);
}

void DiagnosticsModel::run()
{
    m_hub.diagnostics().runAll();
}

void DiagnosticsModel::copyReport()
{
    // Calling an empty std::function throws, so a model that was given no clipboard skips the
    // copy.
    if (copyText)
        copyText(m_hub.diagnostics().report());
    m_copied = true;
    Q_EMIT changed();
    resetCopied();
}

// Runs on after the caller drops the Task. Presses at 0 s and 1 s start two sleeps: the one ending
// at 2 s clears the flag, the one ending at 3 s finds it false and leaves without a signal.
QCoro::Task<void> DiagnosticsModel::resetCopied()
{
    // The model can be destroyed during the sleep, so the guard is taken before the wait and
    // tested ahead of any member.
    QPointer<DiagnosticsModel> self(this);
    // Every press starts its own reset; the first to end clears "Copied".
    co_await m_hub.clock().sleep(copiedSeconds);
    if (!self || !m_copied)
        co_return;
    m_copied = false;
    Q_EMIT changed();
}

void DiagnosticsModel::applyFix(DiagnosticFix fix)
{
    m_hub.diagnostics().apply(fix);
}

} // namespace stillwick

#include "SelfCheck.h"

#include "platform/Defaults.h"
#include "sessions/UuidText.h"

#include <QDir>
#include <QUuid>
#include <cstdio>
#include <functional>

namespace stillwick {

// The fixed run order. A group joins the list once its subject exists.
QList<SelfCheckGroup> SelfCheck::groups()
{
    return {
        {"Session engine", {&SelfCheck::transitionTable}},
        {"Timing", {&SelfCheck::timingMath}},
        {"Session lifecycle", {&SelfCheck::managerLifecycle}},
        {"Crash recovery", {&SelfCheck::crashRecovery}},
        {"History file", {&SelfCheck::storeRoundTrip, &SelfCheck::storeCorruptionFallback}},
        {"Stats", {&SelfCheck::statsMath}},
        {"Export", {&SelfCheck::csvExport}},
        {"Automatic loop", {&SelfCheck::cycleRules, &SelfCheck::cycleCoordination}},
        {"Hiding apps", {&SelfCheck::hideEnforcement}},
        {"Sounds", {&SelfCheck::soundSettings}},
        {"Modes", {&SelfCheck::modeRules, &SelfCheck::modeStoreRules}},
        {"Installed apps", {&SelfCheck::installedAppsIndex}},
        {"Websites", {&SelfCheck::siteMatching}},
        {"Blocking rules", {&SelfCheck::blockingRules}},
        {"Old history", {&SelfCheck::legacyHistoryDecoding}},
        {"Verdale",
         {&SelfCheck::verdaleWeekIDs, &SelfCheck::verdaleSegments, &SelfCheck::verdalePayloads,
          &SelfCheck::verdaleGoogleHandoff, &SelfCheck::verdaleTaskList, &SelfCheck::verdaleSyncTiming}},
        {"Verdale deep links",
         {&SelfCheck::verdaleDeepLinkParsing, &SelfCheck::verdaleDeepLinkLength,
          &SelfCheck::verdalePresencePayload}},
        {"Verdale routing",
         {&SelfCheck::verdaleCategories, &SelfCheck::verdaleModeRouting, &SelfCheck::verdaleSessionLength,
          &SelfCheck::verdaleStartActions, &SelfCheck::verdaleRoutingStorage}},
    };
}

void SelfCheck::print(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void SelfCheck::expect(bool condition, const QString &name)
{
    ++s_checks;
    s_results.append(CheckResult{s_currentGroup, name, condition});
    if (!condition)
        s_failures.append(name);
    if (s_isPrinting)
        print((condition ? QStringLiteral("  \u2713 ") : QStringLiteral("  \u2717 ")) + name);
}

std::shared_ptr<Defaults> SelfCheck::scratchDefaults()
{
    const QString uuid = uuidText(QUuid::createUuid());
    const QString folder = QDir::tempPath() + QStringLiteral("/stillwick-selfcheck-defaults-") + uuid;
    s_scratchFolders.append(folder);
    return std::make_shared<Defaults>(folder, QStringLiteral("stillwick.selfcheck.") + uuid);
}

void SelfCheck::runAllChecks()
{
    runGroups(groups());
}

void SelfCheck::runGroups(const QList<SelfCheckGroup> &groups)
{
    if (s_isRunning)
        return;
    s_isRunning = true;
    s_failures.clear();
    s_checks = 0;
    s_results.clear();
    for (const SelfCheckGroup &group : groups) {
        s_currentGroup = group.label;
        for (const auto &check : group.checks)
            check();
    }
    s_currentGroup = QStringLiteral("General");
    for (const QString &folder : std::as_const(s_scratchFolders))
        QDir(folder).removeRecursively();
    s_scratchFolders.clear();
    s_isRunning = false;
}

int SelfCheck::run()
{
    return runAndReport(groups());
}

int SelfCheck::runAndReport(const QList<SelfCheckGroup> &groups)
{
    // The console run is the check lines and the summary, nothing else: the services' log
    // lines are dropped unless STILLWICK_SELFCHECK_LOG asks for them.
    QtMessageHandler previous = nullptr;
    const bool quiet = qEnvironmentVariableIsEmpty("STILLWICK_SELFCHECK_LOG");
    if (quiet)
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    runGroups(groups);
    if (quiet)
        qInstallMessageHandler(previous);
    print(QString());
    if (s_failures.isEmpty()) {
        print(QStringLiteral("self-check: %1 checks passed").arg(s_checks));
        return 0;
    }
    print(QStringLiteral("self-check: %1 of %2 checks FAILED").arg(s_failures.size()).arg(s_checks));
    for (const QString &name : std::as_const(s_failures))
        print(QStringLiteral("  \u2717 ") + name);
    return 1;
}

} // namespace stillwick

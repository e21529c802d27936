#include "SelfCheck.h"

#include "platform/Defaults.h"

#include <QDir>
#include <QUuid>
#include <cstdio>
#include <functional>

namespace stillwick {
namespace {

struct Group {
    const char *label;
    QList<std::function<void()>> checks;
};

// The fixed run order. A group joins the list once its subject exists.
QList<Group> groups()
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
         {&SelfCheck::verdaleDeepLinkParsing, &SelfCheck::verdaleDeepLinkLength, &SelfCheck::verdalePresencePayload}},
        {"Verdale routing",
         {&SelfCheck::verdaleCategories, &SelfCheck::verdaleModeRouting, &SelfCheck::verdaleSessionLength,
          &SelfCheck::verdaleStartActions, &SelfCheck::verdaleRoutingStorage}},
    };
}

} // namespace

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
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString folder = QDir::tempPath() + QStringLiteral("/stillwick-selfcheck-defaults-") + uuid;
    s_scratchFolders.append(folder);
    return std::make_shared<Defaults>(folder, QStringLiteral("stillwick.selfcheck.") + uuid);
}

void SelfCheck::runAllChecks()
{
    if (s_isRunning)
        return;
    s_isRunning = true;
    s_failures.clear();
    s_checks = 0;
    s_results.clear();
    for (const Group &group : groups()) {
        s_currentGroup = QString::fromUtf8(group.label);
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
    runAllChecks();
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

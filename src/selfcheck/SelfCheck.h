#pragma once

#include "sessions/FocusMode.h"
#include "sessions/Session.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace stillwick {

class Defaults;

struct CheckResult {
    QString group;
    QString name;
    bool passed = false;

    QString id() const { return group + QLatin1Char('/') + name; }
    bool operator==(const CheckResult &) const = default;
};

// Three modes carrying the built-in identities, shared by the routing checks.
struct RoutingModes {
    FocusMode study;
    FocusMode work;
    FocusMode rest;
    QList<FocusMode> all;
};

// The built-in behavioural checks, run by "--self-check" and by the diagnostics screen.
// Confined to the main thread; a run replaces the previous run's results.
struct SelfCheckGroup {
    QString label;
    QList<std::function<void()>> checks;
};

class SelfCheck {
public:
    // Runs every group, prints a line per check and the summary; returns the exit status.
    static int run();
    // Runs the groups in their fixed order; does nothing while a run is under way.
    static void runAllChecks();
    // Records one check.
    static void expect(bool condition, const QString &name);

    // The groups in their fixed order, and the two steps above over any list of groups.
    static QList<SelfCheckGroup> groups();
    static void runGroups(const QList<SelfCheckGroup> &groups);
    static int runAndReport(const QList<SelfCheckGroup> &groups);

    // A fresh, empty defaults suite in a scratch folder, removed when the run ends.
    static std::shared_ptr<Defaults> scratchDefaults();
    // Study (25 min), Work (50) and Break (5, rest) with the built-in ids, not marked built in.
    static RoutingModes routingModes();
    // A finished session of the given kind (its mode "Test focus" or "Test break"), planned and
    // focused 60 seconds, started now.
    static Session completedSession(ModeKind kind);

    static const QList<CheckResult> &results() { return s_results; }
    static bool isRunning() { return s_isRunning; }
    static bool isPrinting() { return s_isPrinting; }
    static void setPrinting(bool printing) { s_isPrinting = printing; }

    // Check operations, one group or part of a group each, defined beside their subjects.
    static void transitionTable();
    static void timingMath();
    static void managerLifecycle();
    static void crashRecovery();
    static void storeRoundTrip();
    static void storeCorruptionFallback();
    static void statsMath();
    static void csvExport();
    static void cycleRules();
    static void cycleCoordination();
    static void hideEnforcement();
    static void overlayRouting();
    static void sleepRules();
    static void soundSettings();
    static void modeRules();
    static void modeStoreRules();
    static void installedAppsIndex();
    static void menuBarArtwork();
    static void siteMatching();
    static void blockingRules();
    static void legacyHistoryDecoding();
    static void diagnosticsRules();
    static void verdaleWeekIDs();
    static void verdaleSegments();
    static void verdalePayloads();
    static void verdaleGoogleHandoff();
    static void verdaleTaskList();
    static void verdaleSyncTiming();
    static void verdaleDeepLinkParsing();
    static void verdaleDeepLinkLength();
    static void verdalePresencePayload();
    static void verdaleCategories();
    static void verdaleModeRouting();
    static void verdaleSessionLength();
    static void verdaleStartActions();
    static void verdaleRoutingStorage();

private:
    static void print(const QString &line);

    static inline QStringList s_failures;
    static inline QList<CheckResult> s_results;
    static inline int s_checks = 0;
    static inline bool s_isRunning = false;
    static inline QString s_currentGroup = QStringLiteral("General");
    static inline bool s_isPrinting = true;
    static inline QStringList s_scratchFolders;
};

} // namespace stillwick

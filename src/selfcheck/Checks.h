#pragma once

#include "platform/linux/SystemClock.h"
#include "sessions/FocusMode.h"
#include "sessions/PreferencesStore.h"
#include "sessions/Session.h"
#include "sessions/SessionManager.h"
#include "views/tray/MenuBarIcon.h"

#include <QList>
#include <QString>
#include <optional>

namespace stillwick {

class SelfCheckRun;

// The check functions of the suite, defined beside their subjects and listed in SelfCheck.cpp,
// and the fixtures several of them share.
namespace checks {

// Three modes carrying the built-in identities: Study (25 min), Work (50) and Break (5, rest),
// not marked built in.
struct RoutingModes {
    FocusMode study;
    FocusMode work;
    FocusMode rest;
    QList<FocusMode> all;
};
RoutingModes routingModes();
// A finished session of the given kind (its mode "Test focus" or "Test break"), planned and
// focused 60 seconds, started now.
Session completedSession(ModeKind kind);
// The engine over an in-memory history (empty, or the one given) and scratch preferences, on
// the real clock.
struct FreshManager {
    explicit FreshManager(SelfCheckRun &run, SessionArchive archive = SessionArchive::empty());
    SystemClock clock;
    PreferencesStore preferences;
    SessionManager manager;
};

// SessionChecks.cpp
void transitionTable(SelfCheckRun &run);
void timingMath(SelfCheckRun &run);
void managerLifecycle(SelfCheckRun &run);
void crashRecovery(SelfCheckRun &run);
// HistoryChecks.cpp
void storeRoundTrip(SelfCheckRun &run);
void storeCorruptionFallback(SelfCheckRun &run);
void legacyHistoryDecoding(SelfCheckRun &run);
// StatsChecks.cpp
void statsMath(SelfCheckRun &run);
void csvExport(SelfCheckRun &run);
// LoopChecks.cpp
void cycleRules(SelfCheckRun &run);
void cycleCoordination(SelfCheckRun &run);
// BlockingChecks.cpp
void hideEnforcement(SelfCheckRun &run);
void installedAppsIndex(SelfCheckRun &run);
void siteMatching(SelfCheckRun &run);
void blockingRules(SelfCheckRun &run);
// ScreenChecks.cpp
void overlayRouting(SelfCheckRun &run);
void sleepRules(SelfCheckRun &run);
// SoundChecks.cpp
void soundSettings(SelfCheckRun &run);
// MenuBarChecks.cpp
void menuBarArtwork(SelfCheckRun &run);
// The same over given places: the built-in resource (empty: none), the folder the app runs
// from, and the image the tray label uses.
void menuBarArtwork(SelfCheckRun &run, const QString &bundleFile, const QString &currentFolder,
                    const std::optional<MenuBarImage> &labelImage);
// DiagnosticsChecks.cpp
void diagnosticsRules(SelfCheckRun &run);
// ModeChecks.cpp
void modeRules(SelfCheckRun &run);
void modeStoreRules(SelfCheckRun &run);
// VerdaleChecks.cpp
void verdaleWeekIDs(SelfCheckRun &run);
void verdaleGoogleHandoff(SelfCheckRun &run);
void verdaleDeepLinkParsing(SelfCheckRun &run);
void verdaleCategories(SelfCheckRun &run);
// VerdaleSyncChecks.cpp
void verdaleSegments(SelfCheckRun &run);
void verdalePayloads(SelfCheckRun &run);
void verdaleTaskList(SelfCheckRun &run);
void verdaleSyncTiming(SelfCheckRun &run);
void verdalePresencePayload(SelfCheckRun &run);
// VerdaleRoutingChecks.cpp
void verdaleModeRouting(SelfCheckRun &run);
void verdaleSessionLength(SelfCheckRun &run);
void verdaleStartActions(SelfCheckRun &run);
void verdaleDeepLinkLength(SelfCheckRun &run);
// RoutingStorageChecks.cpp
void verdaleRoutingStorage(SelfCheckRun &run);

} // namespace checks
} // namespace stillwick

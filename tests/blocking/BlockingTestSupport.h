/*
 * Assembles a running DistractionMonitor with its session, preference and blocking services for
 * tests to drive. The constructor wires and starts the monitor; a test then starts a session, acts
 * on the workspace or browser bridge it passed in, and reads the distraction count or the recorded
 * banner titles. Sessions are kept in memory.
 */
#pragma once

#include "blocking/AppBlocker.h"
#include "blocking/Banner.h"
#include "blocking/DistractionMonitor.h"
#include "blocking/SiteBlocker.h"
#include "platform/Defaults.h"
#include "sessions/InMemorySessionStore.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"

#include <QDir>
#include <QStringList>
#include <QUuid>
#include <memory>

namespace stillwick::test {

// The monitor and its services on the workspace, browsers and clock the test chooses, real or
// fake; its preferences live in the test's home.
struct MonitorRig {
    struct QuietBanner final : Banner {
        QStringList titles;
        void show(const BannerContent &content, double) override { titles << content.title; }
        void dismiss() override {}
    };

    // The UUID gives each rig its own preferences path, so rigs sharing a home don't see each
    // other's settings.
    MonitorRig(Workspace &workspace, BrowserBridge &bridge, Clock &clock)
        : defaults(std::make_shared<Defaults>(QDir::homePath() + QStringLiteral("/monitor-") +
                                                  QUuid::createUuid().toString(QUuid::WithoutBraces),
                                              QStringLiteral("test"))),
          preferences(defaults, [] { return QStringList{}; }), modes(defaults, preferences),
          manager(std::make_shared<InMemorySessionStore>(), preferences, clock), blocker(workspace, clock),
          sites(workspace, bridge, clock),
          monitor(manager, preferences, modes, banner, {}, blocker, sites, workspace, clock)
    {
        monitor.wireSiteBlocker();
        monitor.start();
    }

    void startSession(const FocusMode &mode)
    {
        // The manager goes first, so the session has been started by the time the monitor is told
        // of it.
        manager.start(mode, 1500);
        monitor.sessionDidStart(mode);
    }
    // Call this while a session is current, since the result of currentSession() is dereferenced
    // without a check.
    qsizetype distractions() const { return manager.currentSession()->distractions.size(); }

    // Members are built in this order and destroyed in reverse, so the monitor stays last, after
    // everything its constructor takes.
    QuietBanner banner;
    std::shared_ptr<Defaults> defaults;
    PreferencesStore preferences;
    ModeStore modes;
    SessionManager manager;
    AppBlocker blocker;
    SiteBlocker sites;
    DistractionMonitor monitor;
};

} // namespace stillwick::test

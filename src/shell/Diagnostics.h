#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace stillwick {

class AppModel;

enum class DiagnosticStatus { passed, needsAttention, failed, skipped };
QString toString(DiagnosticStatus status);
std::optional<DiagnosticStatus> diagnosticStatusFromString(const QString &raw);

enum class DiagnosticFix { openNotificationSettings, openAutomationSettings, rescanApps };

// One result row: the check's title (unique within a run), its verdict, a line telling the
// user what it means, and the action offered for it.
struct DiagnosticItem {
    QString title;
    DiagnosticStatus status = DiagnosticStatus::skipped;
    QString detail;
    std::optional<DiagnosticFix> fix;

    bool operator==(const DiagnosticItem &) const = default;
};

// Checks on the user's own machine that everything the app depends on works: the session
// engine (through the built-in self-check), the history folder, notifications, each running
// browser's extension, hiding, sounds, the installed-applications index, the tray artwork and
// the planner. One per hub; the diagnostics screen and the "--diagnostics" probe drive it.
// Main thread only.
class Diagnostics : public QObject {
    Q_OBJECT
public:
    // A running application as the hiding test sees it.
    struct HideCandidate {
        QString bundleID;
        bool isRegular = false;
        bool isHidden = false;
        bool operator==(const HideCandidate &) const = default;
    };

    // One result of the built-in self-check.
    struct EngineResult {
        QString name;
        bool passed = false;
    };
    // The tray's artwork as its pictures were loaded, and whether the desktop shows a tray at
    // all.
    struct TrayArtwork {
        // The artwork was found and read; without it the rest says nothing.
        bool loaded = false;
        // Its pictures draw as a template: a mark in one colour on a transparent ground.
        bool drawsAsTemplate = false;
        // Its 1x, 2x and 3x pictures are there, at the menu bar's size.
        bool menuBarSized = false;
        bool trayAvailable = false;
    };

    explicit Diagnostics(AppModel &model, QObject *parent = nullptr);

    // Both live above the hub (the suite checks the views too), so the app's entry installs
    // them. runSelfCheck runs the whole suite silently, or gives the results of a run under way.
    std::function<QList<EngineResult>()> runSelfCheck;
    std::function<TrayArtwork()> trayArtwork;

    const QList<DiagnosticItem> &items() const { return m_items; }
    bool isRunning() const { return m_isRunning; }
    const std::optional<QDateTime> &lastRun() const { return m_lastRun; }

    // Runs every check in order, publishing each item as it is made. Ignored while a run is
    // under way; never fails (a failure is an item's verdict).
    QCoro::Task<void> runAll();
    // The plain-text report of the items and the last run; it never holds a secret.
    QString report() const;
    // Performs an item's fix now.
    void apply(DiagnosticFix fix);

    // The "Menu bar icon" row for the artwork as loaded.
    static DiagnosticItem menuBarArtworkItem(const TrayArtwork &artwork);

    // The application the hiding test may hide: the first regular, visible one that is neither
    // this app, nor the one in front, nor a protected part of the desktop.
    static std::optional<QString> pickHideTarget(const QList<HideCandidate> &candidates,
                                                 const std::optional<QString> &frontmostBundleID,
                                                 const std::optional<QString> &ownBundleID);
    // The one-line verdict over the items.
    static QString summary(const QList<DiagnosticItem> &items);
    // The planner sync's figures for the pending count given.
    QString syncLine(int pending) const;
    // The text with passwords, tokens and keys taken out: the values given, and anything that
    // reads as one (a "key=" or "token=" parameter, a bearer token, a password field).
    static QString withoutSecrets(QString text, const QStringList &secrets = {});

Q_SIGNALS:
    void itemsChanged();
    void isRunningChanged();
    void lastRunChanged();

private:
    DiagnosticItem engineCheck();
    DiagnosticItem historyFileCheck();
    QCoro::Task<DiagnosticItem> notificationsCheck();
    QCoro::Task<QList<DiagnosticItem>> browserChecks();
    QCoro::Task<DiagnosticItem> hidingCheck();
    DiagnosticItem soundCheck();
    QCoro::Task<DiagnosticItem> installedAppsCheck();
    DiagnosticItem menuBarArtworkCheck();
    QCoro::Task<DiagnosticItem> verdaleCheck();
    void add(const DiagnosticItem &item);

    AppModel &m_model;
    QList<DiagnosticItem> m_items;
    bool m_isRunning = false;
    std::optional<QDateTime> m_lastRun;
};

} // namespace stillwick

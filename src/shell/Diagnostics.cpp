/*
 * Runs a row of self-checks over the app's parts and turns the results into lines a user can read,
 * copy and act on. runAll() goes through the checks one after another and adds each result to
 * m_items with a signal, so the list grows while the run goes on. Several checks wait for outside
 * answers; after each wait a guarded pointer tells whether this object still lives before its
 * members are used again. summary() and report() turn the collected rows into text, with
 * credentials masked in the report, and apply() carries out the fix a row may offer.
 */
#include "Diagnostics.h"

#include "blocking/AppBlocker.h"
#include "blocking/BlockPolicy.h"
#include "blocking/InstalledApps.h"
#include "blocking/SiteBlocker.h"
#include "blocking/SupportedBrowser.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleClient.h"
#include "planner/VerdaleSync.h"
#include "platform/BrowserBridge.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/UrlOpener.h"
#include "platform/Workspace.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "shell/NotificationService.h"
#include "shell/SoundPlayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

namespace stillwick {
namespace {

// Titles.
const QString engineTitle = QStringLiteral("Session engine");
const QString historyTitle = QStringLiteral("History file");
const QString notificationsTitle = QStringLiteral("Notifications");
// Stands alone when no browser runs; otherwise the browser's name follows, as in "Website blocking
// · Firefox".
const QString websitesTitle = QStringLiteral("Website blocking");
const QString hidingTitle = QStringLiteral("Hiding apps");
const QString soundsTitle = QStringLiteral("Sounds");
const QString installedAppsTitle = QStringLiteral("Installed apps");
const QString menuBarTitle = QStringLiteral("Menu bar icon");
const QString verdaleTitle = QStringLiteral("Verdale");

// Details.
const QString engineMissing = QStringLiteral("The built-in checks are not part of this build");
// How many failed, out of how many, and at most three names: "5 of 40 failed: a; b; c".
const QString engineFailedOf = QStringLiteral("%1 of %2 failed: %3");
const QString inMemory = QStringLiteral("Running in memory \u2014 nothing is being saved");
const QString cannotWrite = QStringLiteral("Cannot write to %1: %2");
// The second place takes the ending from plural(): "1 session stored", but "0 sessions stored".
const QString writable = QStringLiteral("Writable \u00b7 %1 session%2 stored");
const QString lastSaveFailed = QStringLiteral("The last save failed: %1 \u2014 Stillwick keeps trying");
const QString historySetAside =
    QStringLiteral("The history could not be read and was set aside as %1; this run started a new one");
const QString historyNotLoaded = QStringLiteral("The history could not be loaded and is left as it is: %1");
const QString runKeptIn = QStringLiteral("this run's sessions are kept in %1");
const QString notificationsAllowed = QStringLiteral("Allowed \u2014 session-end alerts will appear");
const QString notificationsNotAllowed =
    QStringLiteral("Not allowed. The in-app banner still fires, so nothing is missed.");
const QString notificationsNotAsked = QStringLiteral("Not requested yet \u2014 starting a session will ask");
// Nothing to allow: nothing answers for notifications at all.
const QString notificationsNoService =
    QStringLiteral("No notification service is running, so session-end alerts show in the app's own banner. "
                   "A notification service is needed: start your desktop's, or one such as dunst.");
const QString noBrowser =
    QStringLiteral("No supported browser is running. Open Firefox or Chrome and run again.");
const QString browserReading = QStringLiteral("Allowed \u2014 reading its front tab");
const QString browserNoWindow = QStringLiteral("Allowed \u2014 no window open to read right now");
const QString browserDenied =
    QStringLiteral("Stillwick's extension is not connected in %1, so its tabs cannot be blocked.");
const QString browserUnsupported =
    QStringLiteral("%1 has no extension support \u2014 its tabs cannot be watched at all.");
const QString browserNotRunning = QStringLiteral("%1 isn't actually running \u2014 open it and run again");
const QString browserNoAnswer = QStringLiteral("No answer from %1. Run again with a window open.");
const QString hidingOff = QStringLiteral("Hiding is off: %1");
const QString noSpareApp = QStringLiteral("No spare app to test with. Open another app and run again.");
const QString anApp = QStringLiteral("an app");
const QString hid = QStringLiteral("Hid %1 and restored it");
const QString refusedToHide = QStringLiteral("The desktop refused to hide %1");
const QString wentAway = QStringLiteral("%1 went away mid-test");
const QString soundMissing = QStringLiteral("%1 is not installed on this computer");
const QString soundPlayed = QStringLiteral("Played %1 \u2014 you should have just heard it");
const QString soundFailed = QStringLiteral("%1 could not be played: %2");
const QString soundsOff = QStringLiteral("Sounds are switched off in Settings");
const QString appsAvailable = QStringLiteral("%1 apps available to pick from");
const QString appsNone = QStringLiteral("Still indexing, or nothing was found");
const QString artworkMissing =
    QStringLiteral("The artwork is missing from the app \u2014 a symbol is being used instead");
const QString artworkTemplate = QStringLiteral("Loaded as a template, so it adapts to light and dark");
// The tray paints a template's shape in the panel's text colour: a picture of more than one
// colour, or without a transparent ground, comes out a solid blot.
const QString artworkNotTemplate =
    QStringLiteral("Loaded, but its pictures are not one colour on a transparent ground, so the tray "
                   "draws a solid shape in their place");
const QString artworkWrongSize =
    QStringLiteral("Loaded as a template, but its pictures are not the menu bar's size at 1x, 2x and 3x "
                   "\u2014 it may look blurred");
const QString noTray =
    QStringLiteral("No system tray on this desktop, so Stillwick lives in its main window; on GNOME, "
                   "the AppIndicator extension adds a tray");
const QString verdaleNotConfigured = QStringLiteral("No Verdale settings in this build");
const QString verdaleSignedOut = QStringLiteral("Not signed in \u2014 Stillwick works fine without it");
const QString verdaleReadFailed = QStringLiteral("Signed in as %1 but the read failed: %2");
// Carries its own leading separator because it is appended to a finished sentence;
// verdaleWeekEmpty does the same.
const QString verdaleWaiting = QStringLiteral(" \u00b7 %1 waiting to sync");
const QString verdaleSignedIn = QStringLiteral("Signed in as %1");
// With 3 tasks, 4 habits and 2 of them done this reads "today's tasks 3 · habits 4 (2 done)".
const QString verdaleLists = QStringLiteral("today's tasks %1 \u00b7 habits %2 (%3 done)");
const QString verdaleWeekEmpty =
    QStringLiteral(" \u00b7 this week's planner came back empty \u2014 check the week matches the website");
const QString pushedRows = QStringLiteral("pushed %1 row%2 this run");
const QString nothingAccepted = QStringLiteral("nothing accepted yet");
const QString lastAccepted = QStringLiteral("last accepted %1");
const QString queue = QStringLiteral("queue %1");

// Summary and report.
const QString notRunYet = QStringLiteral("Not run yet");
const QString problemsFound = QStringLiteral("%1 problem%2 found");
const QString allGood = QStringLiteral("Everything checks out");
const QString oneThing = QStringLiteral("1 thing needs your permission");
const QString manyThings = QStringLiteral("%1 things need your permission");
const QString reportHeading = QStringLiteral("Stillwick diagnostics \u2014 %1");
const QString runAt = QStringLiteral("Run at %1");

const QString separator = QStringLiteral(" \u00b7 ");
const QString hidden = QStringLiteral("[hidden]");

QString plural(qsizetype count)
{
    // Zero takes the plural too; only exactly 1 goes without the ending.
    return count == 1 ? QString() : QStringLiteral("s");
}

QString tag(DiagnosticStatus status)
{
    // There is no default branch, so a compiler with switch warnings can point here when a status
    // is added; the empty string below is for a value outside the enum's names.
    switch (status) {
    case DiagnosticStatus::passed:
        return QStringLiteral("[ok]");
    case DiagnosticStatus::needsAttention:
        return QStringLiteral("[!]");
    case DiagnosticStatus::failed:
        return QStringLiteral("[FAIL]");
    case DiagnosticStatus::skipped:
        return QStringLiteral("[--]");
    }
    return {};
}

} // namespace

QString toString(DiagnosticStatus status)
{
    // diagnosticStatusFromString() reads these strings back, so changing one here also changes
    // what is accepted there.
    switch (status) {
    case DiagnosticStatus::passed:
        return QStringLiteral("passed");
    case DiagnosticStatus::needsAttention:
        return QStringLiteral("needsAttention");
    case DiagnosticStatus::failed:
        return QStringLiteral("failed");
    case DiagnosticStatus::skipped:
        return QStringLiteral("skipped");
    }
    return {};
}

std::optional<DiagnosticStatus> diagnosticStatusFromString(const QString &raw)
{
    // Compares with the output of toString(), exactly and with case, so both directions share one
    // set of names. A status added to the enum must be added to this list as well, or its name
    // comes back as nullopt without a warning from the compiler.
    for (DiagnosticStatus status : {DiagnosticStatus::passed, DiagnosticStatus::needsAttention,
                                    DiagnosticStatus::failed, DiagnosticStatus::skipped}) {
        if (raw == toString(status))
            return status;
    }
    return std::nullopt;
}

Diagnostics::Diagnostics(AppModel &model, QObject *parent) : QObject(parent), m_model(model) {}

QCoro::Task<void> Diagnostics::runAll()
{
    // One run at a time: a second caller returns at once, without waiting for the run in progress.
    // The flag is set before the first wait, so no second run can slip in between.
    if (m_isRunning)
        co_return;
    // This object may be deleted while a check waits, so every wait below is followed by a test of
    // this pointer, and the result of a check whose owner has gone is dropped instead of added.
    QPointer<Diagnostics> self(this);
    m_isRunning = true;
    // Old rows go now, so the list shows only this run's results while it fills up.
    m_items.clear();
    Q_EMIT isRunningChanged();
    Q_EMIT itemsChanged();

    add(engineCheck());
    add(historyFileCheck());
    // The checks run in turn and not side by side, so the rows keep the same order from run to
    // run.
    const DiagnosticItem notifications = co_await notificationsCheck();
    if (!self)
        co_return;
    add(notifications);
    const QList<DiagnosticItem> browsers = co_await browserChecks();
    if (!self)
        co_return;
    for (const DiagnosticItem &item : browsers)
        add(item);
    const DiagnosticItem hiding = co_await hidingCheck();
    if (!self)
        co_return;
    add(hiding);
    add(soundCheck());
    const DiagnosticItem apps = co_await installedAppsCheck();
    if (!self)
        co_return;
    add(apps);
    add(menuBarArtworkCheck());
    const DiagnosticItem verdale = co_await verdaleCheck();
    if (!self)
        co_return;
    add(verdale);

    m_isRunning = false;
    Q_EMIT isRunningChanged();
    m_lastRun = m_model.clock().now();
    Q_EMIT lastRunChanged();
}

void Diagnostics::add(const DiagnosticItem &item)
{
    m_items.append(item);
    Q_EMIT itemsChanged();
}

DiagnosticItem Diagnostics::engineCheck()
{
    // The callback is set from outside. Without it the row is failed and not skipped, so the
    // summary counts it as a problem.
    if (!runSelfCheck)
        return {engineTitle, DiagnosticStatus::failed, engineMissing, std::nullopt};
    const QList<EngineResult> results = runSelfCheck();
    QStringList failed;
    for (const EngineResult &result : results) {
        if (!result.passed)
            failed.append(result.name);
    }
    if (failed.isEmpty())
        return {engineTitle, DiagnosticStatus::passed,
                QStringLiteral("%1 internal checks passed").arg(results.size()), std::nullopt};
    // Only the first three names are listed, to keep the row short; the count before them still
    // covers every failure.
    return {engineTitle, DiagnosticStatus::failed,
            engineFailedOf.arg(failed.size())
                .arg(results.size())
                .arg(failed.mid(0, 3).join(QStringLiteral("; "))),
            std::nullopt};
}

DiagnosticItem Diagnostics::historyFileCheck()
{
    // Troubles already on record come first: no file, a failed save, a failed load. Only then
    // follows a trial write. The first that applies decides the row, so a set-aside history is
    // mentioned only when the folder has proved writable.
    const std::optional<QString> &store = m_model.storeURL();
    if (!store)
        return {historyTitle, DiagnosticStatus::failed, inMemory, std::nullopt};
    const SessionManager &sessions = m_model.sessions();
    if (const std::optional<Error> &failed = sessions.lastSaveError())
        return {historyTitle, DiagnosticStatus::failed, lastSaveFailed.arg(failed->message), std::nullopt};
    if (const std::optional<Error> &unread = sessions.loadError()) {
        QString detail = historyNotLoaded.arg(unread->message);
        if (const std::optional<QString> &kept = sessions.unsavedRunFile())
            detail += separator + runKeptIn.arg(QDir::toNativeSeparators(*kept));
        return {historyTitle, DiagnosticStatus::failed, detail, std::nullopt};
    }
    // The probe goes beside the history file, because this folder's rights and free space are what
    // a save depends on.
    const QString folder = QFileInfo(*store).absolutePath();
    // Every step of the write is checked, down to the data reaching the disk: a full disk may
    // take the open and the buffered write and refuse only the flush.
    QSaveFile probe(folder + QStringLiteral("/.write-probe"));
    // The chain stops at the first step that fails, so the error text read below belongs to that
    // step. commit() moves the temporary file to its final name, and a half-written one does not
    // appear under that name.
    bool written =
        probe.open(QIODevice::WriteOnly) && probe.write("ok", 2) == 2 && probe.flush() && probe.commit();
    QString reason = probe.errorString();
    if (written) {
        // Cleaning up counts as part of the test: if the probe cannot be removed, the folder is
        // reported as not writable, with the error of the removal.
        QFile file(probe.fileName());
        written = file.remove();
        reason = file.errorString();
    }
    if (!written)
        return {historyTitle, DiagnosticStatus::failed,
                cannotWrite.arg(QDir::toNativeSeparators(folder), reason), std::nullopt};
    const qsizetype count = sessions.archive().sessions.size();
    const QString stored = writable.arg(count).arg(plural(count));
    // The sessions of the set-aside file are not lost, but only the user can bring them back.
    if (const std::optional<QString> &aside = sessions.setAsideHistory())
        return {historyTitle, DiagnosticStatus::needsAttention,
                historySetAside.arg(QDir::toNativeSeparators(*aside)) + separator + stored, std::nullopt};
    return {historyTitle, DiagnosticStatus::passed, stored, std::nullopt};
}

QCoro::Task<DiagnosticItem> Diagnostics::notificationsCheck()
{
    NotificationService &notifications = m_model.notifications();
    // The answer of this run, not of the last one: a notification server comes and goes.
    QPointer<Diagnostics> self(this);
    co_await notifications.refreshAuthorizationAndWait();
    if (!self)
        co_return DiagnosticItem{};
    // Settings are offered only where this desktop has some we can open.
    const std::optional<DiagnosticFix> fix =
        notifications.hasSystemNotificationSettings()
            ? std::optional<DiagnosticFix>(DiagnosticFix::openNotificationSettings)
            : std::nullopt;
    switch (notifications.authorization()) {
    case NotificationService::Authorization::authorized:
        co_return DiagnosticItem{notificationsTitle, DiagnosticStatus::passed, notificationsAllowed,
                                 std::nullopt};
    case NotificationService::Authorization::denied:
        co_return DiagnosticItem{notificationsTitle, DiagnosticStatus::needsAttention,
                                 notificationsNotAllowed, fix};
    case NotificationService::Authorization::unavailable:
        // No permission would help, nor would the settings: the part itself is missing.
        co_return DiagnosticItem{notificationsTitle, DiagnosticStatus::failed, notificationsNoService,
                                 std::nullopt};
    // Leaves the switch for the ending below, where the user is told that starting a session will
    // ask.
    case NotificationService::Authorization::unknown:
        break;
    }
    co_return DiagnosticItem{notificationsTitle, DiagnosticStatus::needsAttention, notificationsNotAsked,
                             fix};
}

QCoro::Task<QList<DiagnosticItem>> Diagnostics::browserChecks()
{
    QPointer<Diagnostics> self(this);
    QList<DiagnosticItem> items;
    SiteBlocker &blocker = m_model.siteBlocker();
    const BrowserBridge &bridge = m_model.platform().browserBridge;
    for (const SupportedBrowser &browser : SupportedBrowser::all()) {
        // Browsers that are not running get no row, so the list holds only those that could be
        // asked now.
        if (!bridge.isRunning(browser.bundleIdentifier))
            continue;
        const std::optional<QString> url = co_await blocker.run(browser.readRequest(), browser);
        // The blocker is not touched once this object has gone; the rows so far are returned, but
        // runAll() drops them.
        if (!self)
            co_return items;
        const QString title = websitesTitle + separator + browser.name;
        // The blocker's access record, read after the request, decides the row. The address only
        // chooses between the two texts for a granted browser, and is not itself shown.
        switch (blocker.access(browser.bundleIdentifier)) {
        case BrowserAccess::granted:
            items.append({title, DiagnosticStatus::passed,
                          url && !url->isEmpty() ? browserReading : browserNoWindow, std::nullopt});
            break;
        // This case and a missing answer offer the fix that shows the extension's folder; an
        // unsupported browser gets none, as the extension cannot run there.
        case BrowserAccess::denied:
            items.append({title, DiagnosticStatus::needsAttention, browserDenied.arg(browser.name),
                          DiagnosticFix::openAutomationSettings});
            break;
        case BrowserAccess::unsupported:
            items.append(
                {title, DiagnosticStatus::failed, browserUnsupported.arg(browser.name), std::nullopt});
            break;
        case BrowserAccess::notRunning:
            items.append(
                {title, DiagnosticStatus::skipped, browserNotRunning.arg(browser.name), std::nullopt});
            break;
        case BrowserAccess::unknown:
        case BrowserAccess::failed:
            items.append({title, DiagnosticStatus::needsAttention, browserNoAnswer.arg(browser.name),
                          DiagnosticFix::openAutomationSettings});
            break;
        }
    }
    // Keeps website blocking in the list, as a skipped row, instead of leaving it out without a
    // word.
    if (items.isEmpty())
        items.append({websitesTitle, DiagnosticStatus::skipped, noBrowser, std::nullopt});
    co_return items;
}

QCoro::Task<DiagnosticItem> Diagnostics::hidingCheck()
{
    Workspace &workspace = m_model.platform().workspace;
    // Skipped and not failed: a desktop without hiding gives its reason, and the summary does not
    // count it.
    if (!workspace.isSupported())
        co_return DiagnosticItem{hidingTitle, DiagnosticStatus::skipped,
                                 hidingOff.arg(workspace.unsupportedReason()), std::nullopt};
    const QList<WorkspaceApplication> running = workspace.applications();
    QList<HideCandidate> candidates;
    // Reduced to plain values, so pickHideTarget() can choose without a live desktop.
    for (const WorkspaceApplication &application : running)
        candidates.append({application.application.id, application.regular, application.hidden});
    const std::optional<RunningApplication> front = workspace.frontmostApplication();
    // An empty id becomes no id, so it rules out no candidate.
    const std::optional<QString> frontID =
        front && !front->id.isEmpty() ? std::optional<QString>(front->id) : std::nullopt;
    const std::optional<QString> target =
        pickHideTarget(candidates, frontID, QString::fromLatin1(Paths::applicationId));
    if (!target)
        co_return DiagnosticItem{hidingTitle, DiagnosticStatus::skipped, noSpareApp, std::nullopt};
    // The target comes from this same list, so the loop finds it; an application with an empty
    // name is shown by its id.
    QString name = anApp;
    for (const WorkspaceApplication &application : running) {
        if (application.application.id == *target) {
            name = application.application.name.isEmpty() ? *target : application.application.name;
            break;
        }
    }

    QPointer<Diagnostics> self(this);
    // A blocker of its own, so the hub's record of what it hid stays untouched.
    AppBlocker blocker(workspace, m_model.clock());
    const AppBlocker::HideResult result = co_await blocker.hide(*target, name, m_model.clock().now());
    // Restores before looking at self: the app must be given back even if this object went away
    // during the wait. The blocker lives in the coroutine's frame, so it is still there, and no
    // member of this object is used until the test below has passed.
    blocker.restoreAll();
    if (!self)
        co_return DiagnosticItem{};
    switch (result.outcome.kind) {
    case AppBlocker::HideOutcome::Case::hidden:
        co_return DiagnosticItem{hidingTitle, DiagnosticStatus::passed, hid.arg(name), std::nullopt};
    case AppBlocker::HideOutcome::Case::failed:
        co_return DiagnosticItem{hidingTitle, DiagnosticStatus::failed, refusedToHide.arg(name),
                                 std::nullopt};
    // Neither outcome is a refusal by the desktop, so the row is skipped and not failed.
    case AppBlocker::HideOutcome::Case::notRunning:
    case AppBlocker::HideOutcome::Case::surrendered:
        break;
    }
    co_return DiagnosticItem{hidingTitle, DiagnosticStatus::skipped, wentAway.arg(name), std::nullopt};
}

std::optional<QString> Diagnostics::pickHideTarget(const QList<HideCandidate> &candidates,
                                                   const std::optional<QString> &frontmostBundleID,
                                                   const std::optional<QString> &ownBundleID)
{
    // Takes the first regular, visible application that is neither this app, nor the one in front,
    // nor on the protected list. Given this app, the editor in front, a hidden player and a mail
    // client in that order, the mail client is chosen. An id that is not passed rules nobody out.
    for (const HideCandidate &candidate : candidates) {
        if (!candidate.isRegular || candidate.isHidden)
            continue;
        if ((ownBundleID && candidate.bundleID == *ownBundleID) ||
            (frontmostBundleID && candidate.bundleID == *frontmostBundleID) ||
            BlockPolicy::protectedBundleIDs.contains(candidate.bundleID))
            continue;
        return candidate.bundleID;
    }
    return std::nullopt;
}

DiagnosticItem Diagnostics::soundCheck()
{
    const QString name = m_model.preferences().soundName(SoundEvent::sessionEnd);
    // Tested before playing, so a sound that is not installed is named as such and not as a
    // failure to play.
    if (!SoundPlayer::availableSoundNames().contains(name))
        return {soundsTitle, DiagnosticStatus::failed, soundMissing.arg(name), std::nullopt};
    // Played even when sounds are off: the check is whether it can be heard.
    const Result<void> played = m_model.sounds().play(name);
    if (played.hasError())
        return {soundsTitle, DiagnosticStatus::failed, soundFailed.arg(name, played.error().message),
                std::nullopt};
    // Comes last, so a missing or broken sound is reported as failed even when sounds are switched
    // off.
    if (m_model.preferences().soundsEnabled())
        return {soundsTitle, DiagnosticStatus::passed, soundPlayed.arg(name), std::nullopt};
    return {soundsTitle, DiagnosticStatus::needsAttention, soundsOff, std::nullopt};
}

QCoro::Task<DiagnosticItem> Diagnostics::installedAppsCheck()
{
    QPointer<Diagnostics> self(this);
    co_await m_model.installedApps().loadAndWait();
    if (!self)
        co_return DiagnosticItem{};
    const qsizetype count = m_model.installedApps().apps().size();
    // Both results offer the rescan: even a long list may lack an app installed since the last
    // one.
    if (count > 0)
        co_return DiagnosticItem{installedAppsTitle, DiagnosticStatus::passed, appsAvailable.arg(count),
                                 DiagnosticFix::rescanApps};
    co_return DiagnosticItem{installedAppsTitle, DiagnosticStatus::needsAttention, appsNone,
                             DiagnosticFix::rescanApps};
}

DiagnosticItem Diagnostics::menuBarArtworkCheck()
{
    return menuBarArtworkItem(trayArtwork ? trayArtwork() : TrayArtwork{});
}

DiagnosticItem Diagnostics::menuBarArtworkItem(const TrayArtwork &artwork)
{
    // Once the pictures are missing nothing else is looked at, not even whether there is a tray.
    if (!artwork.loaded)
        return {menuBarTitle, DiagnosticStatus::failed, artworkMissing, std::nullopt};
    DiagnosticItem item{menuBarTitle, DiagnosticStatus::passed, artworkTemplate, std::nullopt};
    // Pictures unfit as a template outweigh a wrong size, since they come out as a blot and not
    // just blurred; only one of the two is reported.
    if (!artwork.drawsAsTemplate)
        item = {menuBarTitle, DiagnosticStatus::failed, artworkNotTemplate, std::nullopt};
    else if (!artwork.menuBarSized)
        item = {menuBarTitle, DiagnosticStatus::needsAttention, artworkWrongSize, std::nullopt};
    // A missing tray can only worsen the row: passed drops to needsAttention, while failed stays
    // failed. Its text is added to the one already there, so good artwork without a tray reads as
    // the template sentence, the separator and then the tray sentence.
    if (!artwork.trayAvailable) {
        if (item.status == DiagnosticStatus::passed)
            item.status = DiagnosticStatus::needsAttention;
        item.detail += separator + noTray;
    }
    return item;
}

QCoro::Task<DiagnosticItem> Diagnostics::verdaleCheck()
{
    VerdaleClient *client = m_model.verdale();
    // Having no planner settings or no sign-in is a normal state, as the app works without the
    // planner, so both are skipped and leave the summary alone.
    if (!client || !client->isConfigured())
        co_return DiagnosticItem{verdaleTitle, DiagnosticStatus::skipped, verdaleNotConfigured, std::nullopt};
    VerdaleAuth &auth = m_model.verdaleAuth();
    if (!auth.isSignedIn())
        co_return DiagnosticItem{verdaleTitle, DiagnosticStatus::skipped, verdaleSignedOut, std::nullopt};
    const QString email = auth.email().value_or(QStringLiteral("?"));
    const int pending = m_model.verdaleSync() ? m_model.verdaleSync()->pendingCount() : 0;

    QPointer<Diagnostics> self(this);
    co_await m_model.refreshVerdale(true);
    if (!self)
        co_return DiagnosticItem{};

    // A failed refresh is known only from this stored error, as the awaited call gives no result
    // here.
    if (const std::optional<QString> &error = m_model.verdaleLoadError()) {
        QString detail = verdaleReadFailed.arg(email, *error);
        if (pending >= 1)
            detail += verdaleWaiting.arg(pending);
        co_return DiagnosticItem{verdaleTitle, DiagnosticStatus::needsAttention, detail, std::nullopt};
    }
    const QList<VerdaleHabit> &habits = m_model.verdaleHabits();
    const auto done =
        std::count_if(habits.cbegin(), habits.cend(), [](const VerdaleHabit &h) { return h.doneToday; });
    // Three parts joined by the separator; the last, from syncLine(), is itself made of two or
    // three joined the same way.
    QString detail =
        QStringList{verdaleSignedIn.arg(email),
                    verdaleLists.arg(m_model.verdaleTasksForToday().size()).arg(habits.size()).arg(done),
                    syncLine(pending)}
            .join(separator);
    DiagnosticStatus status = pending > 0 ? DiagnosticStatus::needsAttention : DiagnosticStatus::passed;
    // Judged on all loaded tasks and not on today's, so a day without tasks is no cause for
    // attention, while an empty week is, even with nothing waiting to sync.
    if (m_model.verdaleTasks().isEmpty()) {
        detail += verdaleWeekEmpty;
        status = DiagnosticStatus::needsAttention;
    }
    co_return DiagnosticItem{verdaleTitle, status, detail, std::nullopt};
}

QString Diagnostics::syncLine(int pending) const
{
    QStringList parts;
    const VerdaleSync *sync = m_model.verdaleSync();
    // Without a sync object there are no rows and no time, so with nothing pending the line reads
    // "nothing accepted yet · queue 0".
    const int pushed = sync ? sync->pushedCount() : 0;
    if (pushed > 0)
        parts.append(pushedRows.arg(pushed).arg(plural(pushed)));
    const std::optional<QDateTime> accepted = sync ? sync->lastAcceptedAt() : std::nullopt;
    // Shown in the user's own time zone and in the short form of the locale.
    if (accepted)
        parts.append(
            lastAccepted.arg(QLocale().toString(accepted->toLocalTime().time(), QLocale::ShortFormat)));
    else
        parts.append(nothingAccepted);
    parts.append(queue.arg(pending));
    return parts.join(separator);
}

QString Diagnostics::summary(const QList<DiagnosticItem> &items)
{
    if (items.isEmpty())
        return notRunYet;
    qsizetype failed = 0;
    qsizetype attention = 0;
    for (const DiagnosticItem &item : items) {
        // Each comparison adds 1 or 0; passed and skipped rows add to neither count.
        failed += item.status == DiagnosticStatus::failed;
        attention += item.status == DiagnosticStatus::needsAttention;
    }
    // Failures hide the permission count: 2 failed and 1 needing attention read as "2 problems
    // found". The text for a single permission is a sentence of its own, because its verb changes
    // along with the noun.
    if (failed > 0)
        return problemsFound.arg(failed).arg(plural(failed));
    if (attention == 0)
        return allGood;
    if (attention == 1)
        return oneThing;
    return manyThings.arg(attention);
}

QString Diagnostics::report() const
{
    // The heading carries the summary, so a report made before the first run says "Not run yet"
    // and has no time line.
    QStringList lines{reportHeading.arg(summary(m_items))};
    if (m_lastRun) {
        const QLocale locale;
        const QDateTime local = m_lastRun->toLocalTime();
        lines.append(runAt.arg(locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                               locale.toString(local.time(), QStringLiteral("HH:mm:ss"))));
    }
    lines.append(QString());
    for (const DiagnosticItem &item : m_items)
        lines.append(tag(item.status) + QLatin1Char(' ') + item.title + QStringLiteral(": ") + item.detail);
    // The report leaves the app (it is copied and pasted into messages): nothing secret goes.
    return withoutSecrets(m_model.verdaleAuth().withoutSecrets(lines.join(QLatin1Char('\n'))));
}

QString Diagnostics::withoutSecrets(QString text, const QStringList &secrets)
{
    // Known values go first, wherever they stand; the patterns below look for the forms in which
    // credentials are usually written. An empty secret is passed over, because an empty search
    // text would match between all the characters.
    for (const QString &secret : secrets) {
        if (!secret.isEmpty())
            text.replace(secret, hidden);
    }
    // Whatever reads as a credential: query parameters and form fields, JSON members, and
    // authorization headers.
    static const QRegularExpression parameter(
        QStringLiteral("((?:api[_-]?)?key|[a-z_]*token|password|secret)=[^&\\s\"']+"),
        QRegularExpression::CaseInsensitiveOption);
    // The name and the colon are captured and put back, so the JSON keeps its form:
    // "access_token": "abc" becomes "access_token": "[hidden]".
    static const QRegularExpression member(
        QStringLiteral("(\"(?:[a-z_]*token|[a-z_]*key|password|secret)\"\\s*:\\s*)\"[^\"]*\""),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral("\\b(Bearer)\\s+[A-Za-z0-9._~+/=-]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The value ends at an ampersand, a blank or a quote, so what follows stays readable:
    // api_key=abc&week=3 becomes api_key=[hidden]&week=3.
    text.replace(parameter, QStringLiteral("\\1=") + hidden);
    text.replace(member, QStringLiteral("\\1\"") + hidden + QLatin1Char('"'));
    // The captured word keeps the case it was written in: "bearer abc.def" becomes "bearer
    // [hidden]".
    text.replace(bearer, QStringLiteral("\\1 ") + hidden);
    return text;
}

void Diagnostics::apply(DiagnosticFix fix)
{
    switch (fix) {
    case DiagnosticFix::openNotificationSettings:
        m_model.notifications().openSystemNotificationSettings();
        return;
    case DiagnosticFix::openAutomationSettings: {
        // On this desktop the browsers' permission is our extension: show its folder, which
        // is what a browser's "Load unpacked" asks for.
        const QString folder = Paths::browserExtensionFolder();
        // When there is no such folder the fix does nothing.
        if (QFileInfo(folder).isDir())
            m_model.platform().urlOpener.open(QUrl::fromLocalFile(folder));
        return;
    }
    case DiagnosticFix::rescanApps:
        // The row itself is not changed here; it keeps its count until the checks run again.
        m_model.installedApps().reload();
        return;
    }
}

} // namespace stillwick

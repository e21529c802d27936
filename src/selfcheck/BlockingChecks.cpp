// Checks of hiding applications, the installed-applications index and the blocking rules.
#include "Checks.h"
#include "SelfCheckRun.h"
#include "blocking/AppBlocker.h"
#include "blocking/BlockPolicy.h"
#include "blocking/BlockRules.h"
#include "blocking/InstalledApps.h"
#include "blocking/StormGuard.h"
#include "blocking/SupportedBrowser.h"
#include "platform/Paths.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/linux/SystemClock.h"
#include "sessions/DistractionEvent.h"
#include "sessions/FocusMode.h"
#include "sessions/SiteMatcher.h"
#include "testing/Fixtures.h"
#include "testing/TaskOutcome.h"

#include <QCollator>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>
#include <qcoro/qcorotask.h>

namespace stillwick {
namespace {

// Made-up ids that name no installed application.
const QString placeholderP = QStringLiteral("org.example.selfcheck.P");
const QString placeholderQ = QStringLiteral("org.example.selfcheck.Q");

// Everyday applications of a Linux desktop, by desktop-entry id.
const QString chatApp = QStringLiteral("slack");
const QString fileManager = QStringLiteral("org.gnome.Nautilus");
const QString codeEditor = QStringLiteral("code");
const QString textEditor = QStringLiteral("org.gnome.TextEditor");

// Websites of the checks: a video site, a forum, an example domain, an unrelated site, a
// foreign tail and a look-alike of the video site.
const QString videoSite = QStringLiteral("clipstream.tv");
const QString forumSite = QStringLiteral("threadboard.net");
const QString exampleSite = QStringLiteral("example.com");
const QString unrelatedSite = QStringLiteral("weatherdesk.org");
const QString foreignTail = QStringLiteral("lookalike.io");
const QString lookAlike = QStringLiteral("not") + videoSite;

FocusMode testFocus(AppRule rule, QStringList apps)
{
    FocusMode mode = test::mode(QStringLiteral("Test focus"));
    mode.rule = rule;
    mode.apps = std::move(apps);
    return mode;
}

} // namespace

void checks::hideEnforcement(SelfCheckRun &run)
{
    SystemClock clock;
    const QDateTime t0 = clock.now();

    StormGuard guard{3, 10, {}, {}};
    for (int i = 1; i <= 3; ++i) {
        const int count = guard.record(placeholderP, t0.addMSecs(200 * (i - 1)));
        run.expect(count == i, QStringLiteral("hide %1 is counted, not suppressed").arg(i));
        run.expect(!guard.surrendered.contains(placeholderP),
                   QStringLiteral("and still hides at attempt %1").arg(i));
    }
    guard.record(placeholderP, t0.addMSecs(800));
    run.expect(guard.surrendered.contains(placeholderP),
               QStringLiteral("past the limit the guard gives up instead of looping"));
    run.expect(!guard.surrendered.contains(placeholderQ), QStringLiteral("and only for that app"));

    StormGuard spread{3, 10, {}, {}};
    for (int i = 0; i < 8; ++i)
        spread.record(placeholderP, t0.addSecs(30 * i));
    run.expect(!spread.surrendered.contains(placeholderP),
               QStringLiteral("hides spread over time never trip the guard"));

    {
        // The blocker of a session gives up on an app that keeps coming back; the end of the
        // session (restoreAll(), as the hub calls it) must let the next session hide it again.
        FakeClock fakeClock(t0);
        FakeWorkspace workspace;
        AppBlocker blocker(workspace, fakeClock);
        workspace.launch(placeholderP, QStringLiteral("P"));
        auto hideP = [&] {
            const auto hide = test::start(blocker.hide(placeholderP, QStringLiteral("P"), fakeClock.now()));
            fakeClock.advance(1);
            return hide->value ? hide->value->outcome.kind : AppBlocker::HideOutcome::Case::failed;
        };
        bool gaveUp = false;
        for (int i = 0; i < 10 && !gaveUp; ++i)
            gaveUp = hideP() == AppBlocker::HideOutcome::Case::surrendered;
        blocker.restoreAll();
        const bool clear = !blocker.stormGuard().surrendered.contains(placeholderP);
        run.expect(gaveUp && clear && hideP() == AppBlocker::HideOutcome::Case::hidden,
                   QStringLiteral("ending a session clears the guard"));
    }

    FakeClock fakeClock(t0);
    FakeWorkspace workspace;
    AppBlocker blocker(workspace, fakeClock);
    auto isHidden = [&](const QString &id) {
        const auto hidden = test::start(blocker.isHidden(id, 0.25));
        fakeClock.advance(0.25);
        return hidden->value.value_or(false);
    };
    run.expect(!isHidden(placeholderP),
               QStringLiteral("an app that is not running does not count as hidden"));
    workspace.launch(placeholderQ, QStringLiteral("Q"));
    workspace.hide(placeholderQ);
    run.expect(isHidden(placeholderQ), QStringLiteral("a hidden app counts as hidden"));
}

void checks::installedAppsIndex(SelfCheckRun &run)
{
    const QString ownId = QString::fromLatin1(Paths::applicationId);
    const QList<InstalledApp> apps = InstalledApps::scan(InstalledApps::searchPaths());

    // Every installation has at least its own desktop entry.
    run.expect(!apps.isEmpty(),
               QStringLiteral("the scan finds the installed apps (%1 found)").arg(apps.size()));
    run.expect(std::any_of(apps.cbegin(), apps.cend(),
                           [&](const InstalledApp &a) { return a.bundleIdentifier == ownId; }),
               QStringLiteral("Stillwick is found by its desktop-entry id"));
    run.expect(std::any_of(apps.cbegin(), apps.cend(),
                           [](const InstalledApp &a) { return a.name == QLatin1String("Stillwick"); }),
               QStringLiteral("and by its display name"));

    QSet<QString> ids;
    QStringList names;
    bool allNamed = true;
    for (const InstalledApp &app : apps) {
        ids.insert(app.bundleIdentifier);
        names << app.name;
        allNamed = allNamed && !app.bundleIdentifier.isEmpty() && !app.name.isEmpty();
    }
    run.expect(ids.size() == apps.size(),
               QStringLiteral("an app is never listed twice, even when it appears in two folders"));
    QStringList sorted = names;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    run.expect(names == sorted, QStringLiteral("the list comes back name-sorted"));
    run.expect(allNamed, QStringLiteral("no entry has an empty name or identifier"));

    run.expect(InstalledApps::scan({QStringLiteral("/nope/not/here")}).isEmpty(),
               QStringLiteral("a missing directory yields nothing instead of throwing"));
    const auto own = InstalledApps::app(Paths::desktopEntryPath());
    run.expect(own && own->bundleIdentifier == ownId,
               QStringLiteral("a browsed desktop entry reports its identifier"));
    run.expect(!InstalledApps::app(QStringLiteral("/etc/hosts")).has_value(),
               QStringLiteral("something that is not a desktop entry is rejected"));
}

void checks::siteMatching(SelfCheckRun &run)
{
    auto normalize = [](const QString &text) { return SiteMatcher::normalize(text); };
    auto match = [](const QString &url, const QStringList &list) { return SiteMatcher::match(url, list); };
    const QStringList l1 = {videoSite, QStringLiteral("https://www.Threadboard.net/")};

    run.expect(normalize(QStringLiteral("https://www.ClipStream.tv/watch?v=abc")) == videoSite,
               QStringLiteral("scheme, www and path are stripped"));
    run.expect(normalize(QStringLiteral("  m.") + videoSite + QStringLiteral("  ")) ==
                   QStringLiteral("m.") + videoSite,
               QStringLiteral("whitespace goes, subdomains stay"));
    run.expect(normalize(QStringLiteral("http://user:s3cret@example.com:8443/path")) == exampleSite,
               QStringLiteral("credentials and port are stripped"));
    run.expect(normalize(exampleSite.toUpper() + QLatin1Char('.')) == exampleSite,
               QStringLiteral("case and a trailing dot are normalised"));
    run.expect(normalize(forumSite + QStringLiteral("/r/focus")) == forumSite,
               QStringLiteral("a path is dropped — matching is host-based"));
    run.expect(!normalize(QStringLiteral("not a domain")), QStringLiteral("prose is not a domain"));
    run.expect(!normalize(QStringLiteral("localhost")),
               QStringLiteral("a bare word with no dot is not a domain"));
    run.expect(!normalize(QString()), QStringLiteral("empty input is not a domain"));

    run.expect(match(QStringLiteral("https://") + videoSite + QStringLiteral("/feed"), l1) == videoSite,
               QStringLiteral("the domain itself matches"));
    run.expect(match(QStringLiteral("https://www.") + videoSite + QStringLiteral("/watch?v=1"), l1) ==
                   videoSite,
               QStringLiteral("www matches"));
    run.expect(match(QStringLiteral("https://music.") + videoSite + QLatin1Char('/'), l1) == videoSite,
               QStringLiteral("a subdomain matches"));
    run.expect(match(QStringLiteral("https://old.") + forumSite + QStringLiteral("/r/x"), l1) == forumSite,
               QStringLiteral("a blocked entry written as a full URL still matches"));
    run.expect(!match(QStringLiteral("https://") + lookAlike + QLatin1Char('/'), l1),
               lookAlike + QStringLiteral(" is NOT ") + videoSite);
    run.expect(
        !match(QStringLiteral("https://") + videoSite + QLatin1Char('.') + foreignTail + QLatin1Char('/'),
               l1),
        QStringLiteral("a domain used as a prefix of another does not match"));
    run.expect(!match(QStringLiteral("https://") + unrelatedSite, l1),
               QStringLiteral("an unrelated site does not match"));
    run.expect(!match(QStringLiteral("https://") + videoSite, {}),
               QStringLiteral("an empty block list matches nothing"));
    run.expect(!match(QStringLiteral("about:blank"), l1),
               QStringLiteral("a URL with no host matches nothing"));

    FocusMode reading = testFocus(AppRule::off, {});
    reading.name = QStringLiteral("Reading");
    reading.blockedSites = {videoSite};
    run.expect(BlockRules::watchedSites(reading) == QStringList{videoSite},
               QStringLiteral("a mode with blocked sites watches tabs"));
    run.expect(!reading.watchesApps(), QStringLiteral("even though it watches no apps"));
    FocusMode messy = testFocus(AppRule::off, {});
    messy.name = QStringLiteral("Messy");
    messy.blockedSites = {QStringLiteral("https://www.ClipStream.tv/feed"), videoSite,
                          QStringLiteral("not a domain")};
    run.expect(messy.sanitized().blockedSites == QStringList{videoSite},
               QStringLiteral("sites are normalised and de-duplicated on save"));
    FocusMode rest = testFocus(AppRule::off, {});
    rest.name = QStringLiteral("Break");
    rest.kind = ModeKind::rest;
    rest.blockedSites = {videoSite};
    run.expect(BlockRules::watchedSites(rest).isEmpty(), QStringLiteral("rest modes never watch tabs"));

    const auto firefox = SupportedBrowser::browser(QStringLiteral("firefox-esr"));
    run.expect(firefox && firefox->extension == SupportedBrowser::Extension::firefox,
               QStringLiteral("Firefox is reached through its own extension"));
    const auto chrome = SupportedBrowser::browser(QStringLiteral("google-chrome"));
    run.expect(chrome && chrome->extension == SupportedBrowser::Extension::chromium,
               QStringLiteral("Chrome is reached through the Chromium extension"));
    run.expect(!SupportedBrowser::browser(QStringLiteral("org.gnome.Epiphany")),
               QStringLiteral("a browser without our extension is not claimed as supported"));
    bool addressed = true;
    for (const SupportedBrowser &browser : SupportedBrowser::all()) {
        const QByteArray request =
            QJsonDocument(browser.readRequest().toJson()).toJson(QJsonDocument::Compact);
        addressed =
            request.contains(QByteArray("\"browser\":\"" + browser.bundleIdentifier.toUtf8() + '"')) &&
            request.contains("\"type\":\"readFrontTab\"");
        if (!addressed)
            break;
    }
    run.expect(addressed, QStringLiteral("each browser's request addresses that browser"));

    // The events the engine records when a blocked website, then an application, distracts.
    FreshManager fresh(run);
    fresh.manager.start(testFocus(AppRule::off, {}), 60);
    fresh.manager.recordDistraction(QStringLiteral("google-chrome"), QStringLiteral("Chrome"), videoSite);
    fresh.manager.recordDistraction(chatApp, QStringLiteral("Slack"));
    const QList<DistractionEvent> events = fresh.manager.currentSession()
                                               ? fresh.manager.currentSession()->distractions
                                               : QList<DistractionEvent>();
    run.expect(events.size() == 2 && events[0].site == videoSite &&
                   events[0].bundleIdentifier == QLatin1String("google-chrome"),
               QStringLiteral("a site event reports the domain"));
    run.expect(events.size() == 2 && !events[1].site && events[1].appName == QLatin1String("Slack") &&
                   events[1].bundleIdentifier == chatApp,
               QStringLiteral("an app event still reports the app"));
}

void checks::blockingRules(SelfCheckRun &run)
{
    const QDateTime now = SystemClock().now();
    const QString ownId = QString::fromLatin1(Paths::applicationId);
    auto decide = [&](const QString &id, const FocusMode &mode, bool own = false,
                      std::optional<QDateTime> pausedUntil = std::nullopt) {
        return BlockRules::decide(id, mode, own, pausedUntil, now);
    };

    const FocusMode blocking = testFocus(AppRule::blockList, {chatApp, fileManager});
    const FocusMode allowing = testFocus(AppRule::allowList, {codeEditor});
    const FocusMode unruled = testFocus(AppRule::off, {});
    FocusMode hidingAllowList = testFocus(AppRule::allowList, {codeEditor});
    hidingAllowList.hidesAnythingOffList = true;
    FocusMode quietBlockList = testFocus(AppRule::blockList, {chatApp, fileManager});
    quietBlockList.hidesBlockedApps = false;

    run.expect(decide(chatApp, blocking) == BlockDecision::hide, QStringLiteral("a blocked app is hidden"));
    run.expect(decide(textEditor, blocking) == BlockDecision::allow,
               QStringLiteral("anything off a block-list is free"));
    run.expect(decide(textEditor, allowing) == BlockDecision::log,
               QStringLiteral("anything off an allow-list is logged"));
    run.expect(decide(codeEditor, allowing) == BlockDecision::allow,
               QStringLiteral("an allowed app is free"));
    run.expect(decide(chatApp, unruled) == BlockDecision::allow,
               QStringLiteral("a mode with no rule watches nothing"));
    run.expect(decide(fileManager, blocking) == BlockDecision::hide,
               QStringLiteral("the file manager can be hidden like any other app"));
    run.expect(!BlockPolicy::protectedBundleIDs.contains(fileManager),
               QStringLiteral("the file manager is not protected"));
    for (const QString &component : BlockPolicy::protectedBundleIDs) {
        FocusMode listing = blocking;
        listing.apps.append(component);
        run.expect(decide(component, listing) == BlockDecision::log,
                   component + QStringLiteral(" is never hidden"));
    }
    bool ownAllowed = true;
    for (const FocusMode &mode : {blocking, allowing, unruled, hidingAllowList, quietBlockList})
        ownAllowed = ownAllowed && decide(ownId, mode, true) == BlockDecision::allow;
    run.expect(ownAllowed, QStringLiteral("Stillwick itself is never touched"));
    run.expect(decide(textEditor, hidingAllowList) == BlockDecision::hide,
               QStringLiteral("an allow-list set to hide removes an unlisted app"));
    run.expect(decide(codeEditor, hidingAllowList) == BlockDecision::allow,
               QStringLiteral("a listed app is still free"));
    run.expect(decide(BlockPolicy::protectedBundleIDs.first(), hidingAllowList) == BlockDecision::log,
               QStringLiteral("even then the system interface is only logged"));
    run.expect(decide(textEditor, hidingAllowList, false, now.addSecs(60)) == BlockDecision::log,
               QStringLiteral("and a pause still stands it down"));
    run.expect(decide(chatApp, quietBlockList) == BlockDecision::log,
               QStringLiteral("hiding off means log only"));
    run.expect(decide(chatApp, blocking, false, now.addSecs(60)) == BlockDecision::log,
               QStringLiteral("a paused block is logged, not hidden"));
    run.expect(decide(chatApp, blocking, false, now.addSecs(-1)) == BlockDecision::hide,
               QStringLiteral("an expired pause blocks again"));
}

} // namespace stillwick

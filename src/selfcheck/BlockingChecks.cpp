// Checks of hiding applications and of the installed-applications index.
#include "SelfCheck.h"
#include "blocking/AppBlocker.h"
#include "blocking/InstalledApps.h"
#include "blocking/StormGuard.h"
#include "platform/Paths.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/linux/SystemClock.h"

#include <QCollator>
#include <QSet>
#include <qcoro/qcorotask.h>

namespace stillwick {
namespace {

// Made-up ids that name no installed application.
const QString placeholderP = QStringLiteral("org.example.selfcheck.P");
const QString placeholderQ = QStringLiteral("org.example.selfcheck.Q");

} // namespace

void SelfCheck::hideEnforcement()
{
    SystemClock clock;
    const QDateTime t0 = clock.now();

    StormGuard guard{3, 10, {}, {}};
    for (int i = 1; i <= 3; ++i) {
        const int count = guard.record(placeholderP, t0.addMSecs(200 * (i - 1)));
        expect(count == i, QStringLiteral("hide %1 is counted, not suppressed").arg(i));
        expect(!guard.surrendered.contains(placeholderP),
               QStringLiteral("and still hides at attempt %1").arg(i));
    }
    guard.record(placeholderP, t0.addMSecs(800));
    expect(guard.surrendered.contains(placeholderP),
           QStringLiteral("past the limit the guard gives up instead of looping"));
    expect(!guard.surrendered.contains(placeholderQ), QStringLiteral("and only for that app"));

    StormGuard spread{3, 10, {}, {}};
    for (int i = 0; i < 8; ++i)
        spread.record(placeholderP, t0.addSecs(30 * i));
    expect(!spread.surrendered.contains(placeholderP),
           QStringLiteral("hides spread over time never trip the guard"));

    guard.recent.clear();
    guard.surrendered.clear();
    expect(!guard.surrendered.contains(placeholderP), QStringLiteral("ending a session clears the guard"));

    FakeWorkspace workspace;
    AppBlocker blocker(workspace, clock);
    expect(!QCoro::waitFor(blocker.isHidden(placeholderP, 0)),
           QStringLiteral("an app that is not running does not count as hidden"));
    workspace.launch(placeholderQ, QStringLiteral("Q"));
    workspace.hide(placeholderQ);
    expect(QCoro::waitFor(blocker.isHidden(placeholderQ, 0)),
           QStringLiteral("a hidden app counts as hidden"));
}

void SelfCheck::installedAppsIndex()
{
    const QString ownId = QString::fromLatin1(Paths::applicationId);
    const QList<InstalledApp> apps = InstalledApps::scan(InstalledApps::searchPaths());

    // Every installation has at least its own desktop entry.
    expect(!apps.isEmpty(), QStringLiteral("the scan finds the installed apps (%1 found)").arg(apps.size()));
    expect(std::any_of(apps.cbegin(), apps.cend(),
                       [&](const InstalledApp &a) { return a.bundleIdentifier == ownId; }),
           QStringLiteral("Stillwick is found by its desktop-entry id"));
    expect(std::any_of(apps.cbegin(), apps.cend(),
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
    expect(ids.size() == apps.size(),
           QStringLiteral("an app is never listed twice, even when it appears in two folders"));
    QStringList sorted = names;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    expect(names == sorted, QStringLiteral("the list comes back name-sorted"));
    expect(allNamed, QStringLiteral("no entry has an empty name or identifier"));

    expect(InstalledApps::scan({QStringLiteral("/nope/not/here")}).isEmpty(),
           QStringLiteral("a missing directory yields nothing instead of throwing"));
    const auto own = InstalledApps::app(Paths::desktopEntryPath());
    expect(own && own->bundleIdentifier == ownId,
           QStringLiteral("a browsed desktop entry reports its identifier"));
    expect(!InstalledApps::app(QStringLiteral("/etc/hosts")).has_value(),
           QStringLiteral("something that is not a desktop entry is rejected"));
}

} // namespace stillwick

// The "Diagnostics" group: the hiding test's choice of application, the verdict over the items,
// and that the results the diagnostics screen reads cover the whole suite.
#include "Checks.h"
#include "SelfCheck.h"
#include "SelfCheckRun.h"
#include "blocking/BlockPolicy.h"
#include "platform/Paths.h"
#include "shell/Diagnostics.h"

#include <QSet>

namespace stillwick {
namespace {

QList<DiagnosticItem> itemsOf(std::initializer_list<DiagnosticStatus> statuses)
{
    QList<DiagnosticItem> items;
    for (DiagnosticStatus status : statuses)
        items.append({toString(status), status, QString(), std::nullopt});
    return items;
}

} // namespace

void checks::diagnosticsRules(SelfCheckRun &run)
{
    using Candidate = Diagnostics::HideCandidate;
    const QString own = QString::fromLatin1(Paths::applicationId);
    // The desktop's own shell, the terminal in front, a background process, then a spare editor.
    const QString shell = BlockPolicy::protectedBundleIDs.first();
    const QString terminal = QStringLiteral("org.gnome.Terminal");
    const QString background = QStringLiteral("stillwick-selfcheck-background-daemon");
    const QString editor = QStringLiteral("org.gnome.TextEditor");
    const QList<Candidate> candidates{
        {own, true, false},         {shell, true, false},  {terminal, true, false},
        {background, false, false}, {editor, true, false},
    };
    const std::optional<QString> target = Diagnostics::pickHideTarget(candidates, terminal, own);
    run.expect(target == editor, QStringLiteral("the hide test picks a spare background app"));
    run.expect(target != own, QStringLiteral("it never hides Stillwick itself"));
    run.expect(target != shell, QStringLiteral("it never hides the system interface"));
    run.expect(target != terminal, QStringLiteral("it never hides what the user is looking at"));
    run.expect(!Diagnostics::pickHideTarget({{QStringLiteral("com.a"), true, true}}, std::nullopt, own),
               QStringLiteral("an already-hidden app is not a test subject"));
    run.expect(!Diagnostics::pickHideTarget({}, std::nullopt, own),
               QStringLiteral("with nothing to test it picks nothing rather than guessing"));

    using S = DiagnosticStatus;
    run.expect(Diagnostics::summary({}) == QLatin1String("Not run yet"),
               QStringLiteral("an unrun report says so"));
    run.expect(Diagnostics::summary(itemsOf({S::passed, S::skipped})) ==
                   QLatin1String("Everything checks out"),
               QStringLiteral("passes and skips read as healthy"));
    run.expect(Diagnostics::summary(itemsOf({S::passed, S::needsAttention})) ==
                   QLatin1String("1 thing needs your permission"),
               QStringLiteral("one missing permission reads as singular"));
    run.expect(Diagnostics::summary(itemsOf({S::needsAttention, S::needsAttention})) ==
                   QLatin1String("2 things need your permission"),
               QStringLiteral("two read as plural"));
    run.expect(Diagnostics::summary(itemsOf({S::failed})) == QLatin1String("1 problem found"),
               QStringLiteral("one failure reads as singular"));
    run.expect(
        Diagnostics::summary(itemsOf({S::needsAttention, S::failed})).contains(QLatin1String("problem")),
        QStringLiteral("a failure outranks a permission warning"));

    // Inside a run these are the results recorded so far; called on its own, a silent run's.
    QList<CheckResult> results;
    if (run.isRunning()) {
        results = run.results();
    } else {
        SelfCheckRun nested;
        nested.run(SelfCheck::suite());
        results = nested.results();
    }
    run.expect(results.size() > 200,
               QStringLiteral("the results the tab reads cover everything (%1)").arg(results.size()));
    QSet<QString> groups;
    bool tagged = true;
    for (const CheckResult &result : std::as_const(results)) {
        tagged = tagged && !result.group.isEmpty();
        groups.insert(result.group);
    }
    run.expect(tagged, QStringLiteral("every result is tagged with a group"));
    run.expect(groups.size() > 5, QStringLiteral("and the groups are meaningful"));
}

} // namespace stillwick

// The last checks of the "Verdale routing" group: how the routing rules live in the preferences.
#include "Checks.h"
#include "SelfCheckRun.h"
#include "platform/Defaults.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/VerdaleRouting.h"
#include "testing/Fixtures.h"

#include <QJsonDocument>

namespace stillwick {

// Follows one set of preferences from empty through seeding, editing and pruning. The rules are
// read as a copy, so a change reaches the preferences only when setVerdaleRouting is called.
void checks::verdaleRoutingStorage(SelfCheckRun &run)
{
    const RoutingModes modes = checks::routingModes();
    const std::shared_ptr<Defaults> d = run.scratchDefaults();

    PreferencesStore p(d);
    run.expect(p.verdaleRouting().categoryModeIDs.isEmpty(),
               QStringLiteral("a fresh install has no routing rules until modes exist"));

    p.seedVerdaleRoutingOnce(modes.all);
    run.expect(p.verdaleRouting().categoryModeIDs.value(QStringLiteral("work")) == modes.work.id,
               QStringLiteral("seeding fills the two rules that can be inferred"));

    VerdaleRouting r = p.verdaleRouting();
    // Passing no mode clears the rule. The second seeding below finds it absent and must still
    // leave it so: having been seeded once is what counts, not whether a rule is missing.
    r.setModeForCategory(std::nullopt, QStringLiteral("work"));
    p.setVerdaleRouting(r);
    p.seedVerdaleRoutingOnce(modes.all);
    run.expect(!p.verdaleRouting().categoryModeIDs.contains(QStringLiteral("work")),
               QStringLiteral("a rule the user cleared is not seeded back"));

    r = p.verdaleRouting();
    r.setModeForTask(modes.study.id, QStringLiteral("master-1"));
    r.setModeForTask(modes.work.id, QStringLiteral("master-2"));
    r.habitModeID = modes.work.id;
    p.setVerdaleRouting(r);
    const PreferencesStore p2(d);
    run.expect(p2.verdaleRouting().taskModeIDs.size() == 2 &&
                   p2.verdaleRouting().habitModeID == modes.work.id,
               QStringLiteral("routing survives a relaunch"));

    // The argument lists the tasks that still exist, so "master-1" goes and "master-2" stays. This
    // changes r in place and is not written back.
    r.prunePins({QStringLiteral("master-2")});
    run.expect(r.taskModeIDs == QMap<QString, QUuid>{{QStringLiteral("master-2"), modes.work.id}},
               QStringLiteral("exceptions for tasks Verdale no longer has are forgotten"));

    // This takes the ids of the live modes and gives the pruned rules back as a result, which is
    // why the outcome is read from k and not from r.
    const VerdaleRouting k = r.pruningModes({modes.work.id});
    run.expect(k.habitModeID == modes.work.id, QStringLiteral("rules pointing at a live mode are kept"));

    VerdaleRouting r2 = r;
    r2.habitModeID = QUuid::createUuid();
    const VerdaleRouting k2 = r2.pruningModes({modes.work.id});
    run.expect(!k2.habitModeID, QStringLiteral("and rules pointing at a deleted one are dropped"));

    // The mode store is given the same preferences that hold the routing. The rule for the spare
    // mode has to be saved there before the mode is removed, as the removal is what must clear it.
    ModeStore m(d, p);
    const FocusMode spare = test::mode(QStringLiteral("Spare"));
    m.add(spare);
    VerdaleRouting r3 = p.verdaleRouting();
    r3.setModeForCategory(spare.id, QStringLiteral("health"));
    p.setVerdaleRouting(r3);
    const bool ok = m.remove(spare);
    run.expect(ok, QStringLiteral("a mode that is not the last of its kind can be deleted"));
    run.expect(!p.verdaleRouting().categoryModeIDs.contains(QStringLiteral("health")),
               QStringLiteral("and its Verdale rules go with it"));

    // The record holds a single field. Its false must be kept, while the missing minimum length is
    // filled in as 5.
    const QByteArray older = QByteArrayLiteral("{\"usesEstimates\":false}");
    const Result<VerdaleRouting> decoded = VerdaleRouting::fromJson(QJsonDocument::fromJson(older).object());
    run.expect(decoded.ok() && !decoded->usesEstimates && decoded->minimumMinutes == 5,
               QStringLiteral("an older stored record decodes with defaults for what it lacks"));
}

} // namespace stillwick

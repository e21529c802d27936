// The "Modes" group: a mode's clean-up and app-watching rule, and the mode store.
#include "Checks.h"
#include "SelfCheckRun.h"
#include "blocking/BlockRules.h"
#include "platform/Defaults.h"
#include "platform/linux/SystemClock.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "testing/Fixtures.h"

#include <algorithm>

namespace stillwick {
namespace {

// Whether the front-application rule lets every app through under the mode: a made-up one,
// apps the mode lists, and everyday ones.
bool everyAppIsFree(const FocusMode &mode)
{
    // One moment is taken for the whole list, so the decisions cannot differ because time passed
    // between them.
    const QDateTime now = SystemClock().now();
    // A copy, so the made-up and everyday names added next do not end up in the mode.
    QStringList apps = mode.apps;
    apps << QStringLiteral("org.example.selfcheck") << QStringLiteral("slack") << QStringLiteral("code");
    return std::all_of(apps.cbegin(), apps.cend(), [&](const QString &app) {
        return BlockRules::decide(app, mode, false, std::nullopt, now) == BlockDecision::allow;
    });
}

} // namespace

// Supplies the routing checks with a study, a work and a rest mode under the built-in ids, each by
// name and together in a list.
checks::RoutingModes checks::routingModes()
{
    RoutingModes modes{
        test::mode(FocusMode::BuiltIn::study, QStringLiteral("Study"), ModeKind::focus, 25),
        test::mode(FocusMode::BuiltIn::work, QStringLiteral("Work"), ModeKind::focus, 50),
        test::mode(FocusMode::BuiltIn::rest, QStringLiteral("Break"), ModeKind::rest, 5),
        {},
    };
    // The list is filled last because it copies the three named modes. The copies share their ids,
    // so a rule seeded from the list can be compared with a named mode.
    modes.all = {modes.study, modes.work, modes.rest};
    return modes;
}

// Uses three modes: m1 has several bad fields for the clean-up to mend, m2 has a block list with
// nothing in it, and m3 is a rest mode with a block list that does name an app.
void checks::modeRules(SelfCheckRun &run)
{
    // The name is only spaces, which must count as blank. The kind is set to rest below, and that
    // is why the expected fallback is "Break".
    FocusMode m1 = test::mode(QStringLiteral("  "));
    m1.symbolName = QString();
    m1.kind = ModeKind::rest;
    m1.defaultMinutes = 0;
    // Of these four entries the repeat and the blank one must go, leaving "com.a" and "com.b". The
    // lists are compared whole, so the order has to be kept as well.
    m1.apps = {QStringLiteral("com.a"), QStringLiteral("com.a"), QStringLiteral(" "),
               QStringLiteral("com.b")};
    FocusMode m2 = test::mode(QStringLiteral("Empty"));
    m2.rule = AppRule::blockList;
    FocusMode m3 = test::mode(QStringLiteral("Break"));
    m3.kind = ModeKind::rest;
    m3.rule = AppRule::blockList;
    m3.apps = {QStringLiteral("com.x")};

    const FocusMode z = m1.sanitized();
    run.expect(z.name == QLatin1String("Break"), QStringLiteral("a blank name falls back to the kind"));
    run.expect(z.defaultMinutes == 1, QStringLiteral("0 minutes is clamped to 1"));
    run.expect(z.symbolName == QLatin1String("target"), QStringLiteral("a missing symbol falls back"));
    run.expect(z.apps == QStringList({QStringLiteral("com.a"), QStringLiteral("com.b")}),
               QStringLiteral("duplicate and empty bundle ids are dropped"));
    run.expect(everyAppIsFree(m2), QStringLiteral("a block-list with no apps behaves as off"));
    run.expect(!m2.watchesApps(), QStringLiteral("and it watches nothing"));
    run.expect(!m3.watchesApps(), QStringLiteral("rest modes never watch apps"));
    run.expect(everyAppIsFree(m3), QStringLiteral("rest does not track apps"));
}

// Checks how a mode store seeds itself from older settings kept per session type, then which modes
// may be deleted, and last that the outcome is stored. The old settings must be written before the
// store is built, or there would be nothing to carry over.
void checks::modeStoreRules(SelfCheckRun &run)
{
    const std::shared_ptr<Defaults> d = run.scratchDefaults();
    PreferencesStore p(d);
    // These lengths are in seconds while a mode counts minutes: the 1800 for study must come out
    // as 30.
    p.setPlannedDurations(
        {{SessionType::study, 1800}, {SessionType::work, 3000}, {SessionType::breakTime, 420}});
    p.setAllowLists({{SessionType::study, {QStringLiteral("org.gnome.Notes")}},
                     {SessionType::work, {}},
                     {SessionType::breakTime, {}}});

    ModeStore s(d, p);
    // The three modes are copied out here and stay readable after the store has removed its own.
    const std::optional<FocusMode> study = s.mode(FocusMode::BuiltIn::study);
    const std::optional<FocusMode> work = s.mode(FocusMode::BuiltIn::work);
    const std::optional<FocusMode> rest = s.mode(FocusMode::BuiltIn::rest);

    run.expect(s.modes().size() == 3, QStringLiteral("three modes are seeded"));
    run.expect(study && study->name == QLatin1String("Study"),
               QStringLiteral("the seeded study mode keeps its name"));
    run.expect(study && study->defaultMinutes == 30, QStringLiteral("the old duration carries over (30m)"));
    run.expect(study && study->rule == AppRule::allowList &&
                   study->apps == QStringList{QStringLiteral("org.gnome.Notes")},
               QStringLiteral("the old allow-list carries over"));
    run.expect(work && work->rule == AppRule::off,
               QStringLiteral("an empty old allow-list means no rule, not an empty one"));
    run.expect(rest && rest->kind == ModeKind::rest,
               QStringLiteral("the legacy break type maps onto the rest mode"));
    run.expect(!s.mode(QUuid::createUuid()), QStringLiteral("an unknown id has no mode"));
    // Unlike the lookup by id alone, which may come back empty, this form also takes a kind and
    // gives a mode directly.
    run.expect(s.mode(QUuid::createUuid(), ModeKind::rest).kind == ModeKind::rest,
               QStringLiteral("an unknown id falls back to a mode of the right kind"));

    // With this mode added there are three focus modes and one rest mode. Removing study and then
    // work leaves "Reading" as the last focus mode, so the order of the removals decides which one
    // is refused.
    const FocusMode reading = test::mode(QStringLiteral("Reading"));
    s.add(reading);
    run.expect(study && s.remove(*study), QStringLiteral("a focus mode can go while another remains"));
    run.expect(rest && !s.remove(*rest), QStringLiteral("the last rest mode cannot be deleted"));
    run.expect(rest && s.refusalReason(*rest).has_value(),
               QStringLiteral("and the refusal comes with a reason"));
    if (work)
        s.remove(*work);
    run.expect(!s.remove(reading), QStringLiteral("the last focus mode cannot be deleted either"));

    // The first store should now hold two modes, "Reading" and the rest mode. A second store that
    // seeded afresh would hold three, so equal sizes show that the stored list was used.
    const ModeStore s2(d, p);
    run.expect(s2.modes().size() == s.modes().size(), QStringLiteral("modes persist"));
}

} // namespace stillwick

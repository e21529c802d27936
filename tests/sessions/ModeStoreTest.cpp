/*
 * Tests how the list of focus modes is seeded, loaded, cleaned, edited and saved, over a real
 * settings suite in a temporary directory. A test usually writes raw values through defaults(),
 * builds the stores with relaunch(), and then checks both the modes in memory and the bytes on
 * disk. Calling relaunch() again shows what was really saved. It destroys the previous stores, so
 * a ModeStore reference from an earlier call must not be used afterwards.
 */
#include "sessions/ModeStore.h"

#include "LogCapture.h"
#include "QtPrinters.h"
#include "platform/Defaults.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SiteMatcher.h"
#include "testing/Fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

class ModeStoreTest : public ::testing::Test {
protected:
    // Makes a new object over the same directory and suite name on each call, so a check made
    // through it does not rely on what m_defaults holds in memory.
    std::shared_ptr<Defaults> defaults()
    {
        return std::make_shared<Defaults>(m_dir.path(), QStringLiteral("modes"));
    }

    // Preferences and modes over the suite as it is on disk now, as after a relaunch.
    ModeStore &relaunch()
    {
        // The mode store works on *m_prefs, so it has to go before the preferences it refers to
        // are replaced.
        m_store.reset();
        m_defaults = defaults();
        m_prefs = std::make_unique<PreferencesStore>(m_defaults, [] { return QStringList(); });
        m_store = std::make_unique<ModeStore>(m_defaults, *m_prefs);
        return *m_store;
    }

    // A missing key or bytes that are not a JSON array give an empty array, so a size check also
    // fails when nothing was saved.
    QJsonArray storedModes()
    {
        return QJsonDocument::fromJson(
                   defaults()->dataValue(QStringLiteral("focusModes")).value_or(QByteArray()))
            .array();
    }

    static QStringList names(const QList<FocusMode> &modes)
    {
        QStringList result;
        for (const FocusMode &m : modes)
            result.append(m.name);
        return result;
    }

    // Members are destroyed in reverse order: the mode store goes first, then the preferences,
    // then the suite, and the directory is deleted last.
    QTemporaryDir m_dir;
    std::shared_ptr<Defaults> m_defaults;
    std::unique_ptr<PreferencesStore> m_prefs;
    std::unique_ptr<ModeStore> m_store;
};

} // namespace

// With nothing stored, the three built-in modes appear in a fixed order and are saved at once
// together with the focusModesSeeded flag. No backup is made, since there was no earlier list to
// keep.
TEST_F(ModeStoreTest, FreshSuiteSeedsTheBuiltInModes)
{
    ModeStore &store = relaunch();
    EXPECT_EQ(names(store.modes()),
              (QStringList{QStringLiteral("Study"), QStringLiteral("Work"), QStringLiteral("Break")}));
    EXPECT_EQ(store.modes()[0].id, FocusMode::BuiltIn::study);
    EXPECT_EQ(store.mode(FocusMode::BuiltIn::rest)->kind, ModeKind::rest);
    EXPECT_EQ(store.modes()[0].apps, PreferencesStore::defaultAllowLists().value(SessionType::study));
    EXPECT_EQ(storedModes().size(), 3);
    EXPECT_EQ(defaults()->boolValue(QStringLiteral("focusModesSeeded")), true);
    EXPECT_FALSE(defaults()->contains(QLatin1String(ModeStore::undecodableBackupKey)));
    EXPECT_EQ(store.focusModes().size(), 2);
    EXPECT_EQ(store.restModes().size(), 1);
}

// Seeding takes over the older per-type settings where they exist and fills the gaps with built-in
// values.
TEST_F(ModeStoreTest, SeedsFromOldPreferences)
{
    {
        auto d = defaults();
        d->setData(QStringLiteral("plannedDurations"), R"({"study":1800})");
        d->setData(QStringLiteral("allowListPresets"), R"({"study":["org.gnome.Notes"],"work":[]})");
    }
    ModeStore &store = relaunch();
    const FocusMode study = *store.mode(FocusMode::BuiltIn::study);
    // Old durations are in seconds and modes count minutes: 1800 / 60 = 30.
    EXPECT_EQ(study.defaultMinutes, 30);
    EXPECT_EQ(study.rule, AppRule::allowList);
    EXPECT_EQ(study.apps, QStringList{QStringLiteral("org.gnome.Notes")});
    // The old list for work is present but empty, which turns the app rule off instead of allowing
    // nothing. Its duration was not stored, so the built-in 50 minutes apply.
    EXPECT_EQ(store.mode(FocusMode::BuiltIn::work)->rule, AppRule::off);
    EXPECT_EQ(store.mode(FocusMode::BuiltIn::work)->defaultMinutes, 50);
}

// "[]" decodes without error but holds no modes, so the built-in ones are seeded over it and no
// backup key is written.
TEST_F(ModeStoreTest, EmptyStoredListSeedsLikeAnAbsentOne)
{
    defaults()->setData(QStringLiteral("focusModes"), "[]");
    EXPECT_EQ(relaunch().modes().size(), 3);
    EXPECT_FALSE(defaults()->contains(QLatin1String(ModeStore::undecodableBackupKey))) << "nothing to keep";
}

// One bad entry makes the whole list undecodable: the two good modes are not loaded on their own.
// The raw value is copied to a backup key before the seeded list takes its place.
TEST_F(ModeStoreTest, UndecodableListIsKeptBeforeSeeding)
{
    // Two good custom modes and one with a colour the app does not know.
    const QByteArray damaged =
        R"([{"id":"11111111-1111-4111-8111-111111111111","name":"Deep work"},)"
        R"({"id":"22222222-2222-4222-8222-222222222222","name":"Reading","kind":"focus"},)"
        R"({"id":"33333333-3333-4333-8333-333333333333","name":"Nap","kind":"rest","tint":"magenta"}])";
    defaults()->setData(QStringLiteral("focusModes"), damaged);

    {
        const test::LogCapture log;
        EXPECT_EQ(relaunch().modes().size(), 3);
        // The level stands between category and message, so this filter picks the warnings and
        // leaves out lines of other levels.
        const QStringList warnings = log.lines().filter(QStringLiteral(" warning: "));
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].contains(QLatin1String(ModeStore::undecodableBackupKey)));
        EXPECT_TRUE(warnings[0].contains(QStringLiteral("tint"))) << "says what is wrong";
    }
    // This launch finds the seeded list, which decodes, so the backup from the launch before must
    // still be there unchanged.
    EXPECT_EQ(relaunch().modes()[0].id, FocusMode::BuiltIn::study);
    auto onDisk = defaults();
    EXPECT_EQ(onDisk->dataValue(QLatin1String(ModeStore::undecodableBackupKey)), damaged);

    // A second damaged list later does not overwrite the first backup.
    onDisk->setData(QStringLiteral("focusModes"), "{not json");
    // The plain backup key is taken by now, so this value goes to the same key with "-2" and the
    // next one to "-3".
    relaunch();
    onDisk = defaults();
    EXPECT_EQ(onDisk->dataValue(QLatin1String(ModeStore::undecodableBackupKey)), damaged);
    EXPECT_EQ(onDisk->dataValue(QLatin1String(ModeStore::undecodableBackupKey) + QStringLiteral("-2")),
              QByteArray("{not json"));

    // A value of another kind than data is kept as it was, too.
    onDisk->set(QStringLiteral("focusModes"), QStringLiteral("oops"));
    relaunch();
    EXPECT_EQ(defaults()->stringValue(QLatin1String(ModeStore::undecodableBackupKey) + QStringLiteral("-3")),
              QStringLiteral("oops"));
}

TEST_F(ModeStoreTest, StoredModesLoadSanitizedAndUnwritten)
{
    defaults()->setData(
        QStringLiteral("focusModes"),
        R"([{"id":"11111111-1111-4111-8111-111111111111","name":"  Deep  ","defaultMinutes":900,"blockedSites":["https://www.x.com/home"]}])");
    const QByteArray before = *defaults()->dataValue(QStringLiteral("focusModes"));
    ModeStore &store = relaunch();
    // An ASSERT, because modes()[0] below would read past the end of an empty list.
    ASSERT_EQ(store.modes().size(), 1);
    EXPECT_EQ(store.modes()[0].name, QStringLiteral("Deep"));
    EXPECT_EQ(store.modes()[0].defaultMinutes, 240);
    EXPECT_EQ(store.modes()[0].blockedSites, QStringList{QStringLiteral("x.com")});
    EXPECT_EQ(defaults()->dataValue(QStringLiteral("focusModes")), before);
    EXPECT_FALSE(defaults()->contains(QStringLiteral("focusModesSeeded")));
}

TEST_F(ModeStoreTest, StoredWebsitesReadBackAsStoredAcrossLaunches)
{
    // Entries that are hosts already stay exactly as they were stored, however often the list
    // is loaded and saved; only an entry in another form is cleaned, once.
    defaults()->setData(
        QStringLiteral("focusModes"),
        R"([{"id":"11111111-1111-4111-8111-111111111111","name":"Deep","blockedSites":)"
        R"(["www.www.video.example","www.news.example","forum.example","https://www.X.com/home"]}])");
    const QStringList stored{QStringLiteral("www.www.video.example"), QStringLiteral("www.news.example"),
                             QStringLiteral("forum.example"), QStringLiteral("x.com")};
    for (int launch = 0; launch < 3; ++launch) {
        ModeStore &store = relaunch();
        ASSERT_EQ(store.modes().size(), 1);
        EXPECT_EQ(store.modes()[0].blockedSites, stored) << "launch " << launch;
        store.update(store.modes()[0]);
        EXPECT_EQ(store.modes()[0].blockedSites, stored) << "launch " << launch;
    }
}

// A stored website beginning with U+FEFF (not white space) is no host: it blocks nothing,
// rather than being read back as the host after it.
TEST_F(ModeStoreTest, AStoredSiteBeginningWithAByteOrderMarkBlocksNothing)
{
    // Written with ordinary literals because a raw string would not turn \xEF\xBB\xBF into the
    // three UTF-8 bytes of U+FEFF. A hex escape takes in as many hex digits as follow; here the
    // "v" of the host ends it.
    defaults()->setData(QStringLiteral("focusModes"),
                        "[{\"id\":\"11111111-1111-4111-8111-111111111111\",\"name\":\"Deep\","
                        "\"blockedSites\":[\"\xEF\xBB\xBFvideo.example\"]}]");
    ModeStore &store = relaunch();
    ASSERT_EQ(store.modes().size(), 1);
    EXPECT_EQ(SiteMatcher::match(QStringLiteral("https://video.example/"), store.modes()[0].blockedSites),
              std::nullopt);
}

// With an id alone, the lookup may come back empty. With a kind as well it gives a mode in any
// case: first the mode with that id, then one of the wanted kind, then the first in the list, and
// last one made up on the spot.
TEST_F(ModeStoreTest, LookupNeverFails)
{
    ModeStore &store = relaunch();
    const QUuid unknown = QUuid::createUuid();
    EXPECT_EQ(store.mode(unknown), std::nullopt);
    EXPECT_EQ(store.mode(std::nullopt), std::nullopt);
    EXPECT_EQ(store.mode(unknown, ModeKind::rest).id, FocusMode::BuiltIn::rest);
    EXPECT_EQ(store.mode(std::nullopt, ModeKind::focus).id, FocusMode::BuiltIn::study);
    // The id counts for more than the kind: Work is a focus mode and is returned although a break
    // mode was asked for.
    EXPECT_EQ(store.mode(FocusMode::BuiltIn::work, ModeKind::rest).id, FocusMode::BuiltIn::work);

    store.setModes({*store.mode(FocusMode::BuiltIn::work)});
    EXPECT_EQ(store.mode(unknown, ModeKind::rest).id, FocusMode::BuiltIn::work) << "first mode of any kind";

    store.setModes({});
    // The made-up mode is not added to the list and gets a new id on each call, so it cannot be
    // found again by that id.
    const FocusMode madeUp = store.mode(unknown, ModeKind::rest);
    EXPECT_EQ(madeUp.name, QStringLiteral("Break"));
    EXPECT_EQ(madeUp.kind, ModeKind::rest);
    EXPECT_EQ(madeUp.defaultMinutes, 25);
    EXPECT_FALSE(madeUp.isBuiltIn);
    EXPECT_NE(madeUp.id, store.mode(unknown, ModeKind::rest).id) << "a new id every call";
    EXPECT_EQ(store.mode(unknown, ModeKind::focus).name, QStringLiteral("Focus"));
    EXPECT_TRUE(store.modes().isEmpty());
    EXPECT_EQ(storedModes().size(), 3) << "assigning the list does not save";
}

// A mode may be deleted while another of its kind remains. refusalReason() gives the text for the
// user when it may not, and remove() then returns false and changes nothing.
TEST_F(ModeStoreTest, DeletionKeepsOneModeOfEachKind)
{
    ModeStore &store = relaunch();
    const FocusMode study = *store.mode(FocusMode::BuiltIn::study);
    const FocusMode work = *store.mode(FocusMode::BuiltIn::work);
    const FocusMode rest = *store.mode(FocusMode::BuiltIn::rest);
    EXPECT_EQ(store.refusalReason(study), std::nullopt);
    EXPECT_EQ(store.refusalReason(rest),
              QStringLiteral("This is your only break mode. The automatic loop needs one."));

    EXPECT_TRUE(store.remove(study));
    // Taken after the deletion that succeeds, so the comparison below shows that the two refused
    // ones wrote nothing. Work could have been deleted before; with Study gone it is the last
    // focus mode.
    const QByteArray saved = *defaults()->dataValue(QStringLiteral("focusModes"));
    EXPECT_FALSE(store.remove(rest));
    EXPECT_FALSE(store.remove(work));
    EXPECT_EQ(store.refusalReason(work),
              QStringLiteral("This is your only focus mode. Add another before deleting it."));
    EXPECT_EQ(names(store.modes()), (QStringList{QStringLiteral("Work"), QStringLiteral("Break")}));
    EXPECT_EQ(defaults()->dataValue(QStringLiteral("focusModes")), saved);
    EXPECT_EQ(names(relaunch().modes()), (QStringList{QStringLiteral("Work"), QStringLiteral("Break")}));
}

// Removing a mode also clears each routing rule that names its id, whether by category, task,
// habit or fallback. Otherwise a rule would point at a mode that no longer exists.
TEST_F(ModeStoreTest, DeletionPrunesTheRulesThatPointedAtTheMode)
{
    ModeStore &store = relaunch();
    const FocusMode spare = test::mode(QStringLiteral("Spare"));
    store.add(spare);
    VerdaleRouting rules;
    rules.setModeForCategory(spare.id, QStringLiteral("health"));
    rules.setModeForCategory(FocusMode::BuiltIn::work, QStringLiteral("work"));
    rules.setModeForTask(spare.id, QStringLiteral("master-1"));
    rules.habitModeID = spare.id;
    rules.fallbackModeID = spare.id;
    m_prefs->setVerdaleRouting(rules);

    EXPECT_TRUE(store.remove(spare));
    const VerdaleRouting pruned = m_prefs->verdaleRouting();
    // The rule for "work" names another mode and has to survive the pruning.
    EXPECT_EQ(pruned.categoryModeIDs.keys(), QStringList{QStringLiteral("work")});
    EXPECT_TRUE(pruned.taskModeIDs.isEmpty());
    EXPECT_EQ(pruned.habitModeID, std::nullopt);
    EXPECT_EQ(pruned.fallbackModeID, std::nullopt);
    EXPECT_EQ(relaunch().mode(spare.id), std::nullopt);
    // The relaunch in the line above replaced m_prefs, so this compares with rules read from disk:
    // the pruned set was saved, not just changed in memory.
    EXPECT_EQ(m_prefs->verdaleRouting(), pruned);

    // Deleting a mode no rule points at leaves the rules unwritten.
    defaults()->remove(QStringLiteral("verdaleRouting"));
    ModeStore &again = relaunch();
    again.add(test::mode(QStringLiteral("Other")));
    EXPECT_TRUE(again.remove(again.modes().last()));
    EXPECT_FALSE(defaults()->contains(QStringLiteral("verdaleRouting")));
}

// add(), update() and duplicate() share the same steps: clean the mode, save the list, announce
// the change. The seeded list has three modes, so Reading lands at index 3 and the two copies at 4
// and 5.
TEST_F(ModeStoreTest, EditsAreSanitizedSavedAndAnnounced)
{
    ModeStore &store = relaunch();
    int announced = 0;
    QObject::connect(&store, &ModeStore::modesChanged, [&] { ++announced; });

    FocusMode reading = test::mode(QStringLiteral("  Reading "));
    reading.blockedSites = {QStringLiteral("https://news.example.com/x")};
    reading.apps = {QStringLiteral("org.gnome.Evince")};
    reading.hidesAnythingOffList = true;
    store.add(reading);
    EXPECT_EQ(store.modes().last().name, QStringLiteral("Reading"));
    EXPECT_EQ(announced, 1);

    FocusMode changed = store.modes().last();
    // Zero lies below the allowed range and is raised to 1, the counterpart of the upper limit of
    // 240.
    changed.defaultMinutes = 0;
    store.update(changed);
    EXPECT_EQ(store.modes().last().defaultMinutes, 1);
    EXPECT_EQ(announced, 2);

    const QByteArray before = *defaults()->dataValue(QStringLiteral("focusModes"));
    // update() goes by id, and this mode was never added: it is ignored, with no signal and no
    // write.
    store.update(test::mode(QStringLiteral("Stranger")));
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(defaults()->dataValue(QStringLiteral("focusModes")), before);

    store.duplicate(*store.mode(FocusMode::BuiltIn::study));
    store.duplicate(store.modes()[3]);
    const FocusMode studyCopy = store.modes()[4];
    EXPECT_EQ(studyCopy.name, QStringLiteral("Study copy"));
    EXPECT_NE(studyCopy.id, FocusMode::BuiltIn::study);
    EXPECT_FALSE(studyCopy.isBuiltIn);
    EXPECT_EQ(studyCopy.apps, store.mode(FocusMode::BuiltIn::study)->apps);
    const FocusMode readingCopy = store.modes()[5];
    EXPECT_EQ(readingCopy.apps, QStringList{QStringLiteral("org.gnome.Evince")});
    // A copy keeps the apps but not the blocked sites or the hiding of other apps, so those have
    // to be set anew on it.
    EXPECT_TRUE(readingCopy.blockedSites.isEmpty());
    EXPECT_FALSE(readingCopy.hidesAnythingOffList);

    FocusMode blank = test::mode(QString());
    store.duplicate(blank);
    // An empty name with " copy" after it is trimmed to "copy". The mode being copied need not be
    // in the list itself.
    EXPECT_EQ(store.modes().last().name, QStringLiteral("copy"));

    EXPECT_EQ(names(relaunch().modes()), names(m_store->modes()));
    // Three seeded modes, Reading, the copies of Study and Reading, and the copy of the blank one
    // make seven.
    EXPECT_EQ(relaunch().modes().size(), 7);
}

// The destination counts positions in the list before the block is taken out. Moving {0, 2} to 4
// lifts A and C from ABCD, leaves BD, and puts them at the end in their old order: BDAC. A
// destination at either edge of the block itself, as with {1} to 1 or 2, changes nothing.
TEST_F(ModeStoreTest, MoveInsertsTheBlockBeforeTheDestination)
{
    ModeStore &store = relaunch();
    const QList<FocusMode> abcd{test::mode(QStringLiteral("A")), test::mode(QStringLiteral("B")),
                                test::mode(QStringLiteral("C")), test::mode(QStringLiteral("D"))};
    const std::tuple<QSet<int>, int, const char *> cases[] = {
        {{0}, 2, "BACD"}, {{0}, 4, "BCDA"},    {{3}, 0, "DABC"},    {{1}, 1, "ABCD"},
        {{1}, 2, "ABCD"}, {{0, 2}, 4, "BDAC"}, {{1, 3}, 0, "BDAC"},
    };
    for (const auto &[from, to, expected] : cases) {
        store.setModes(abcd);
        store.move(from, to);
        EXPECT_EQ(names(store.modes()).join(QString()), QLatin1String(expected)) << to;
    }
    // setModes() does not save but move() does, so the disk holds the result of the last case.
    EXPECT_EQ(names(relaunch().modes()).join(QString()), QStringLiteral("BDAC"));
}

// The Modes screen's, the mode editor's and the application picker's view models: subtitles,
// refused deletions, the editor's Save and its entries, and the picker's rows.
#include "AwaitTask.h"
#include "ViewsTestSupport.h"
#include "blocking/InstalledApps.h"
#include "views/modes/AppPickerModel.h"
#include "views/modes/ModeEditorModel.h"
#include "views/modes/ModesListModel.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// Takes the mode by value, so the caller's focus mode stays as it was and one base serves every
// row of a table. The made-up ids run from app0 to app(count - 1), and a count of 0 leaves the
// list empty.
FocusMode withApps(FocusMode m, AppRule rule, int count, bool hidesOffList, bool hidesBlocked)
{
    m.rule = rule;
    for (int i = 0; i < count; ++i)
        m.apps << QStringLiteral("app%1").arg(i);
    m.hidesAnythingOffList = hidesOffList;
    m.hidesBlockedApps = hidesBlocked;
    return m;
}

// Keeps the order of the modes, so that one comparison checks both which modes are there and where
// they stand.
QStringList names(const QList<FocusMode> &modes)
{
    QStringList list;
    for (const FocusMode &m : modes)
        list << m.name;
    return list;
}

} // namespace

TEST(ModesListModel, SubtitleNamesKindLengthAndWhatTheRuleDoes)
{
    const FocusMode focus = mode(QStringLiteral("Work"), 25);
    const FocusMode rest = mode(QStringLiteral("Break"), 5, ModeKind::rest);
    struct Case {
        FocusMode mode;
        QString subtitle;
    };
    // An allow list with no apps reads the same as no rule, and with the rule off even three
    // listed apps go unmentioned. Each of the two hiding flags counts under its own rule only: the
    // block list of 2 has both set and still reads "hides 2 apps", while the one of 3 with neither
    // reads "logs 3 apps". The noun follows the number, 1 app but 2 apps, and drops out before
    // "hides the rest".
    const Case cases[] = {
        {rest, QStringLiteral("Break · 5m · apps not watched")},
        {withApps(focus, AppRule::allowList, 0, false, true),
         QStringLiteral("Focus · 25m · apps not watched")},
        {withApps(focus, AppRule::off, 3, false, true), QStringLiteral("Focus · 25m · apps not watched")},
        {withApps(focus, AppRule::allowList, 1, false, true), QStringLiteral("Focus · 25m · allows 1 app")},
        {withApps(focus, AppRule::allowList, 1, true, true),
         QStringLiteral("Focus · 25m · allows 1, hides the rest")},
        {withApps(focus, AppRule::allowList, 4, true, false),
         QStringLiteral("Focus · 25m · allows 4, hides the rest")},
        {withApps(focus, AppRule::allowList, 2, false, true), QStringLiteral("Focus · 25m · allows 2 apps")},
        {withApps(focus, AppRule::blockList, 1, false, true), QStringLiteral("Focus · 25m · hides 1 app")},
        {withApps(focus, AppRule::blockList, 2, true, true), QStringLiteral("Focus · 25m · hides 2 apps")},
        {withApps(focus, AppRule::blockList, 3, false, false), QStringLiteral("Focus · 25m · logs 3 apps")},
        {withApps(focus, AppRule::blockList, 1, false, false), QStringLiteral("Focus · 25m · logs 1 app")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ModesListModel::subtitle(c.mode), c.subtitle) << c.subtitle.toStdString();
    // A blocked site does not count as watching apps: the subtitle speaks of the app rule alone,
    // so this mode reads as unwatched although it has a site to block.
    FocusMode sites = mode(QStringLiteral("Web"), 50);
    sites.blockedSites = {QStringLiteral("example.com")};
    EXPECT_EQ(ModesListModel::subtitle(sites), QStringLiteral("Focus · 50m · apps not watched"));
}

// The limit is counted for each kind on its own. Of two focus modes and one break, the break
// cannot go, one focus mode can, and the focus mode left over is then refused as well.
TEST(ModesListModel, LastModeOfEachKindIsRefusedUntilADeletionGoesThrough)
{
    ModesFixture f;
    const FocusMode study = mode(QStringLiteral("Study"), 25);
    const FocusMode work = mode(QStringLiteral("Work"), 50);
    const FocusMode rest = mode(QStringLiteral("Break"), 5, ModeKind::rest);
    f.modes.setModes({study, work, rest});
    ModesListModel model(f.modes);

    // A refused removal leaves all three rows in place and sets the message, which differs between
    // the last break and the last focus mode.
    model.remove(rest.id);
    EXPECT_EQ(model.state().deletionBlock,
              std::optional<QString>(
                  QStringLiteral("This is your only break mode. The automatic loop needs one.")));
    EXPECT_EQ(model.state().rows.size(), 3);

    // Study is still there as a focus mode, so this removal goes through, and in doing so it
    // clears the message left by the break's refusal.
    model.remove(work.id);
    EXPECT_FALSE(model.state().deletionBlock.has_value());
    EXPECT_EQ(names(f.savedModes()), (QStringList{QStringLiteral("Study"), QStringLiteral("Break")}));

    model.remove(study.id);
    EXPECT_EQ(model.state().deletionBlock,
              std::optional<QString>(
                  QStringLiteral("This is your only focus mode. Add another before deleting it.")));
    // Opening and closing the editor keeps the message.
    model.newMode();
    model.cancel();
    EXPECT_TRUE(model.state().deletionBlock.has_value());
    EXPECT_EQ(f.modes.modes().size(), 2);
}

// A refusal stays while nothing changes, and goes with the next change that goes through, even
// one that leaves the rows as they were.
TEST(ModesListModel, ARefusalGoesWithTheNextChangeThatGoesThrough)
{
    const FocusMode study = mode(QStringLiteral("Study"), 25);
    const FocusMode rest = mode(QStringLiteral("Break"), 5, ModeKind::rest);
    struct Case {
        const char *what;
        // Runs on a model whose refusal is already showing, so each case need only make its own
        // change.
        std::function<void(ModesListModel &)> change;
    } cases[] = {
        {"a save of a new mode", [](ModesListModel &m) { m.save(ModesListModel::newModeTemplate()); }},
        {"a save without changes",
         [&](ModesListModel &m) {
             // Hands back the very mode that was opened. Nothing in the rows differs afterwards,
             // yet it counts as a change that went through.
             m.edit(study.id);
             m.save(study);
         }},
        {"a copy", [&](ModesListModel &m) { m.duplicate(study.id); }},
        {"a move", [](ModesListModel &m) { m.move({1}, 0); }},
        {"a move to where it was", [](ModesListModel &m) { m.move({0}, 0); }},
    };
    // A fresh store and model for each case, since a change made by one would alter the rows that
    // the next one's indexes refer to.
    for (const Case &c : cases) {
        ModesFixture f;
        f.modes.setModes({study, rest});
        ModesListModel model(f.modes);
        model.remove(rest.id);
        // Without a refusal showing first, the check after the change would pass without proving
        // anything.
        ASSERT_TRUE(model.state().deletionBlock.has_value()) << c.what;
        // Counting begins after the refusal, so only announcements made by the change itself are
        // seen. The check asks for at least one, leaving open how many a change sends.
        int announced = 0;
        QObject::connect(&model, &ModesListModel::changed, [&] { ++announced; });
        c.change(model);
        EXPECT_FALSE(model.state().deletionBlock.has_value()) << c.what;
        EXPECT_GT(announced, 0) << c.what;
    }
}

// Saving goes by the mode's id: one the store does not hold is appended, a known one is replaced
// where it stands. Cancelling only drops the mode being edited.
TEST(ModesListModel, EditorSaveAddsOrReplacesInPlaceAndCancelChangesNothing)
{
    ModesFixture f;
    const FocusMode study = mode(QStringLiteral("Study"), 25);
    const FocusMode rest = mode(QStringLiteral("Break"), 5, ModeKind::rest);
    f.modes.setModes({study, rest});
    ModesListModel model(f.modes);

    model.newMode();
    ASSERT_TRUE(model.state().editing.has_value());
    // A copy, because cancelling empties the editing state that this mode is read from.
    const FocusMode fresh = *model.state().editing;
    EXPECT_EQ(fresh.name, QStringLiteral("New mode"));
    EXPECT_EQ(fresh.symbolName, QStringLiteral("target"));
    EXPECT_EQ(fresh.tint, ModeTint::accent);
    EXPECT_EQ(fresh.defaultMinutes, 25);
    EXPECT_TRUE(fresh.hidesBlockedApps);
    EXPECT_FALSE(fresh.isBuiltIn);
    model.cancel();
    EXPECT_FALSE(model.state().editing.has_value());
    EXPECT_EQ(f.modes.modes().size(), 2);

    // The template enters the store only through save, which puts it after the existing modes and
    // closes the editor.
    model.newMode();
    model.save(*model.state().editing);
    EXPECT_FALSE(model.state().editing.has_value());
    EXPECT_EQ(names(f.savedModes()),
              (QStringList{QStringLiteral("Study"), QStringLiteral("Break"), QStringLiteral("New mode")}));

    model.edit(study.id);
    // The copy keeps Study's id, so the save finds the old entry: Reading takes the first place
    // instead of being added at the end.
    FocusMode changed = *model.state().editing;
    changed.name = QStringLiteral("Reading");
    model.save(changed);
    EXPECT_EQ(names(f.savedModes()),
              (QStringList{QStringLiteral("Reading"), QStringLiteral("Break"), QStringLiteral("New mode")}));
    EXPECT_NE(QUuid::createUuid(), ModesListModel::newModeTemplate().id);
    // Each template gets an id of its own. Were it shared, saving a second new mode would replace
    // the first one.
    EXPECT_NE(ModesListModel::newModeTemplate().id, ModesListModel::newModeTemplate().id);
}

// A copy goes to the end under a new id, so that later edits and removals can tell it from the
// mode it came from.
TEST(ModesListModel, DuplicateAppendsACopyAndMoveSavesTheOrder)
{
    ModesFixture f;
    const FocusMode study = mode(QStringLiteral("Study"), 25);
    const FocusMode work = mode(QStringLiteral("Work"), 50);
    const FocusMode rest = mode(QStringLiteral("Break"), 5, ModeKind::rest);
    f.modes.setModes({study, work, rest});
    ModesListModel model(f.modes);
    model.duplicate(work.id);
    EXPECT_EQ(model.state().rows.last().name, QStringLiteral("Work copy"));
    EXPECT_NE(model.state().rows.last().id, work.id);
    // The target is a gap between rows, counted before the moved row is taken out. With four rows,
    // 4 is the gap after the last, so Study goes from the front to the end.
    model.move({0}, 4);
    EXPECT_EQ(names(f.savedModes()), (QStringList{QStringLiteral("Work"), QStringLiteral("Break"),
                                                  QStringLiteral("Work copy"), QStringLiteral("Study")}));
}

// The model works on its own copy of the mode and hands it over through onSave. The name is
// cleaned at that point, and the id is left alone so that the list can replace the right entry.
TEST(ModeEditorModel, SaveNeedsANameAndHandsOverTheCleanedCopy)
{
    FocusMode start = mode(QStringLiteral("Work"), 25);
    ModeEditorModel model(start, nullptr);
    std::optional<FocusMode> saved;
    bool cancelled = false;
    model.onSave = [&](const FocusMode &m) { saved = m; };
    model.onCancel = [&] { cancelled = true; };
    struct Case {
        QString name;
        bool canSave;
    };
    // What counts is the name without the white space around it: spaces and tabs alone leave
    // nothing to save, while " x " still has a letter.
    for (const Case &c :
         {Case{QString(), false}, Case{QStringLiteral("   "), false}, Case{QStringLiteral(" \t"), false},
          Case{QStringLiteral("a"), true}, Case{QStringLiteral(" x "), true}}) {
        model.setName(c.name);
        EXPECT_EQ(model.state().canSave, c.canSave) << c.name.toStdString();
    }
    // The save call itself refuses a blank name, so it does not depend on a caller having looked
    // at canSave first.
    model.setName(QStringLiteral("   "));
    model.save();
    EXPECT_FALSE(saved.has_value());

    model.setName(QStringLiteral("  Deep work  "));
    // Minutes are held within 1 to 240 as they are set, not at the save: 500 becomes 240 and 0
    // becomes 1.
    model.setDefaultMinutes(500);
    EXPECT_EQ(model.state().mode.defaultMinutes, 240);
    model.setDefaultMinutes(0);
    EXPECT_EQ(model.state().mode.defaultMinutes, 1);
    model.setTint(ModeTint::teal);
    model.setSymbolName(QStringLiteral("leaf"));
    model.setKind(ModeKind::rest);
    model.save();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->name, QStringLiteral("Deep work"));
    EXPECT_EQ(saved->id, start.id);
    EXPECT_EQ(saved->tint, ModeTint::teal);
    EXPECT_EQ(saved->symbolName, QStringLiteral("leaf"));
    EXPECT_EQ(saved->kind, ModeKind::rest);
    model.cancel();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(ModeEditorModel::symbols().size(), 24);
    // A set as large as the list shows that no symbol is offered twice.
    EXPECT_EQ(QSet<QString>(ModeEditorModel::symbols().begin(), ModeEditorModel::symbols().end()).size(), 24);
}

TEST(ModeEditorModel, WebsiteEntryHintsAndAdding)
{
    struct Case {
        QString entry;
        bool canAdd;
        std::optional<QString> hint;
        ColorRole role;
    };
    const QString notYet =
        QStringLiteral("That doesn't look like a website yet — try something like youtube.com.");
    // The hint has two uses: a warning when the entry cannot be a site, and a notice when what
    // gets saved differs from what was typed. Blank entries and an already clean "example.com"
    // need neither. A single leading space is enough of a difference to bring the notice, and a
    // full address is cut down to its host in lower case.
    const Case cases[] = {
        {QString(), false, std::nullopt, ColorRole::secondary},
        {QStringLiteral("   "), false, std::nullopt, ColorRole::secondary},
        {QStringLiteral("news"), false, notYet, ColorRole::warning},
        {QStringLiteral("example.com"), true, std::nullopt, ColorRole::secondary},
        {QStringLiteral("https://News.Example.org/watch?v=1"), true,
         QStringLiteral("Will be saved as news.example.org"), ColorRole::secondary},
        {QStringLiteral(" example.com"), true, QStringLiteral("Will be saved as example.com"),
         ColorRole::secondary},
    };
    for (const Case &c : cases) {
        ModeEditorModel model(mode(QStringLiteral("Work"), 25), nullptr);
        model.setSiteEntry(c.entry);
        EXPECT_EQ(model.state().canAddSite, c.canAdd) << c.entry.toStdString();
        // Stops the test on a mismatch, because the lines below read the hint's text and role and
        // need it to be there.
        ASSERT_EQ(model.state().siteHint.has_value(), c.hint.has_value()) << c.entry.toStdString();
        if (c.hint) {
            EXPECT_EQ(model.state().siteHint->text, *c.hint);
            EXPECT_EQ(model.state().siteHint->role, c.role);
        }
    }

    ModeEditorModel model(mode(QStringLiteral("Work"), 25), nullptr);
    EXPECT_FALSE(model.state().showsSitesNote);
    // Adding stores only the host, news.example.org, then empties the entry. The note about sites
    // shows for as long as the list holds at least one.
    model.setSiteEntry(QStringLiteral("https://News.Example.org/today"));
    model.addSite();
    EXPECT_EQ(model.state().mode.blockedSites, QStringList{QStringLiteral("news.example.org")});
    EXPECT_TRUE(model.state().siteEntry.isEmpty());
    EXPECT_TRUE(model.state().showsSitesNote);
    // A site already on the list is not added again, but the entry is emptied just as after a real
    // addition.
    model.setSiteEntry(QStringLiteral("news.example.org"));
    model.addSite();
    EXPECT_EQ(model.state().mode.blockedSites.size(), 1);
    EXPECT_TRUE(model.state().siteEntry.isEmpty());
    // An entry that is no website stays in the field, so that the user can go on typing instead of
    // starting over.
    model.setSiteEntry(QStringLiteral("word"));
    model.addSite();
    EXPECT_EQ(model.state().siteEntry, QStringLiteral("word"));
    model.removeSite(QStringLiteral("news.example.org"));
    EXPECT_TRUE(model.state().mode.blockedSites.isEmpty());
    EXPECT_FALSE(model.state().showsSitesNote);
}

TEST(ModeEditorModel, ApplicationIdsAreTrimmedAddedOnceAndHintedWithoutADot)
{
    ModeEditorModel model(mode(QStringLiteral("Work"), 25), nullptr);
    const QString hint = QStringLiteral(
        "An application id looks like org.gnome.Nautilus — pick the app above if you are not sure.");
    struct Case {
        QString entry;
        bool canAdd;
        std::optional<QString> hint;
    };
    // The hint about a missing dot is only advice: "code" gets it and can still be added. The last
    // case matters beyond the loop, as it leaves " org.kde.kate " in the entry for the first
    // addBundleID below.
    for (const Case &c :
         {Case{QString(), false, std::nullopt}, Case{QStringLiteral(" \t "), false, std::nullopt},
          Case{QStringLiteral("code"), true, hint},
          Case{QStringLiteral(" org.kde.kate "), true, std::nullopt}}) {
        model.setManualBundleID(c.entry);
        EXPECT_EQ(model.state().canAddBundleID, c.canAdd) << c.entry.toStdString();
        EXPECT_EQ(model.state().bundleHint, c.hint) << c.entry.toStdString();
    }
    model.addBundleID();
    // The same id again, this time without spaces. The first was trimmed before it was stored, so
    // the two match and the list keeps one.
    model.setManualBundleID(QStringLiteral("org.kde.kate"));
    model.addBundleID();
    model.setManualBundleID(QStringLiteral("code"));
    model.addBundleID();
    EXPECT_EQ(model.state().mode.apps, (QStringList{QStringLiteral("org.kde.kate"), QStringLiteral("code")}));
    EXPECT_TRUE(model.state().manualBundleID.isEmpty());
    // Without a catalogue an id names itself.
    EXPECT_EQ(model.state().apps.first(),
              (ModeEditorModel::AppLine{QStringLiteral("org.kde.kate"), QStringLiteral("org.kde.kate")}));
    model.removeApp(QStringLiteral("org.kde.kate"));
    EXPECT_EQ(model.state().mode.apps, QStringList{QStringLiteral("code")});
}

TEST(ModeEditorModel, RuleDecidesFooterNotesAndPickerTitle)
{
    struct Case {
        AppRule rule;
        bool hidesOffList;
        bool hidesBlocked;
        QString footerStart;
        bool hidingNote;
        QString title;
    };
    // Each rule reads its own flag: the allow list follows hidesOffList, the block list
    // hidesBlocked, and the other flag is set the opposite way to show that it has no effect. With
    // the rule off both are set and there is still no hiding note. The picker's title then uses
    // the wording of the allow list.
    const Case cases[] = {
        {AppRule::off, true, true, QStringLiteral("This mode ignores"), false,
         QStringLiteral("Apps allowed during Work ")},
        {AppRule::allowList, true, false, QStringLiteral("Anything outside the list is hidden"), true,
         QStringLiteral("Apps allowed during Work ")},
        {AppRule::allowList, false, true, QStringLiteral("Anything outside the list is logged"), false,
         QStringLiteral("Apps allowed during Work ")},
        {AppRule::blockList, false, true, QStringLiteral("Apps in the list are hidden"), true,
         QStringLiteral("Apps to block during Work ")},
        {AppRule::blockList, true, false, QStringLiteral("Apps in the list are logged"), false,
         QStringLiteral("Apps to block during Work ")},
    };
    for (const Case &c : cases) {
        // The trailing space is deliberate input: the title shows the name as it stands in the
        // editor, where trimming waits until the save.
        FocusMode m = mode(QStringLiteral("Work "), 25);
        m.apps = {QStringLiteral("code")};
        ModeEditorModel model(m, nullptr);
        model.setRule(c.rule);
        model.setHidesAnythingOffList(c.hidesOffList);
        model.setHidesBlockedApps(c.hidesBlocked);
        // Compares the opening words only, which are enough to tell the footers apart.
        EXPECT_TRUE(model.state().appsFooter.startsWith(c.footerStart))
            << model.state().appsFooter.toStdString();
        EXPECT_EQ(model.state().showsHidingNote, c.hidingNote) << c.footerStart.toStdString();
        EXPECT_EQ(model.state().showsAppList, c.rule != AppRule::off);
        EXPECT_EQ(model.state().pickerTitle, c.title);
        // The list outlives a change of rule.
        EXPECT_EQ(model.state().mode.apps, QStringList{QStringLiteral("code")});
    }
}

// An extra is a chosen id that has no row among the shown apps. Without this the user could not
// see, or take back, an id typed by hand.
TEST(AppPickerModel, ExtrasAreChosenIdsTheFilterDoesNotShowThatContainTheQuery)
{
    const QList<InstalledApp> shown{
        {QStringLiteral("org.gnome.Calculator"), QStringLiteral("Calculator"), {}, {}}};
    const QStringList selection{QStringLiteral("org.gnome.Calculator"), QStringLiteral("my.Tool"),
                                QStringLiteral("other")};
    struct Case {
        QString query;
        QStringList extras;
    };
    // A blank query lets every extra through, and otherwise it is trimmed and matched without
    // regard to case. "calc" gives none: the calculator's id contains it but is already shown, and
    // the other two ids do not contain it.
    const Case cases[] = {
        {QString(), {QStringLiteral("my.Tool"), QStringLiteral("other")}},
        {QStringLiteral("  \t"), {QStringLiteral("my.Tool"), QStringLiteral("other")}},
        {QStringLiteral("TOOL"), {QStringLiteral("my.Tool")}},
        {QStringLiteral(" tool "), {QStringLiteral("my.Tool")}},
        {QStringLiteral("calc"), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppPickerModel::extras(selection, shown, c.query), c.extras) << c.query.toStdString();
    EXPECT_EQ(AppPickerModel::selectedText(0), QStringLiteral("0 selected"));
    EXPECT_EQ(AppPickerModel::selectedText(3), QStringLiteral("3 selected"));
}

TEST(AppPickerModel, RowsTogglesAndPickedFilesOverTheRealCatalogue)
{
    const QString folder = InstalledApps::searchPaths().first();
    QDir().mkpath(folder);
    // The process id in the name keeps test runs side by side from writing and removing the same
    // tool.
    const QString tool =
        QDir(QDir::tempPath())
            .absoluteFilePath(
                QStringLiteral("stillwick-picker-tool-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(writeFile(tool, "#!/bin/sh\n"));
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The Zz names let the query further down pick out these two entries, whatever else the real
    // scan finds on the machine.
    ASSERT_TRUE(
        writeFile(folder + QStringLiteral("/org.example.PickerNotes.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Zz Picker Notes\nIcon=accessories-text-editor\n"));
    // The %U after the path is a placeholder for what the app is asked to open, not part of the
    // program. Finding this entry from the tool's path has to work in spite of it.
    ASSERT_TRUE(writeFile(
        folder + QStringLiteral("/org.example.PickerTool.desktop"),
        "[Desktop Entry]\nType=Application\nName=Zz Picker Tool\nExec=" + tool.toLocal8Bit() + " %U\n"));
    const QString loose = QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("loose.desktop"));
    ASSERT_TRUE(writeFile(loose, "[Desktop Entry]\nType=Application\nName=Loose\n"));

    // The real scan, held until the picker has been seen loading: a quick one would finish before
    // the picker's first look.
    auto scanMayStart = std::make_shared<QSemaphore>();
    // The wait ends after ten seconds even without a release, so a test that goes wrong delays the
    // scan but cannot block it for good. The semaphore is shared with the function, which may
    // outlive the test's own hold on it.
    InstalledApps catalogue([scanMayStart](const QStringList &paths) {
        scanMayStart->tryAcquire(1, 10000);
        return InstalledApps::scan(paths);
    });
    // Lets the scan go when a failed ASSERT leaves the test early. Being declared after the
    // catalogue, it runs before the catalogue is destroyed. On the normal path it adds one more
    // permit, which nothing here waits for.
    const auto startScan = qScopeGuard([&] { scanMayStart->release(); });
    QStringList written;
    AppPickerModel model(catalogue, QStringLiteral("Apps allowed during Work"),
                         {QStringLiteral("typed.by.hand")});
    model.onSelection = [&](const QStringList &ids) { written = ids; };
    model.appear();
    EXPECT_TRUE(model.state().showsLoading);
    // Until the scan is done no app is known, so the one row is the id typed by hand, shown as an
    // extra.
    ASSERT_EQ(model.state().rows.size(), 1);
    EXPECT_TRUE(model.state().rows.first().isExtra);
    scanMayStart->release();
    await(catalogue.loadAndWait());
    EXPECT_FALSE(model.state().showsLoading);

    model.setQuery(QStringLiteral("zz picker"));
    EXPECT_TRUE(model.state().showsClear);
    ASSERT_EQ(model.state().rows.size(), 2);
    EXPECT_EQ(model.state().rows.at(0).name, QStringLiteral("Zz Picker Notes"));
    EXPECT_EQ(model.state().rows.at(0).icon, QStringLiteral("accessories-text-editor"));
    // Each toggle reports the whole selection, not just the change, with the new id at the end.
    model.toggle(QStringLiteral("org.example.PickerNotes"));
    EXPECT_EQ(written,
              (QStringList{QStringLiteral("typed.by.hand"), QStringLiteral("org.example.PickerNotes")}));
    EXPECT_TRUE(model.state().rows.at(0).isSelected);
    // The count covers the whole selection: the id typed by hand does not match the query and has
    // no row here, but it is still one of the two.
    EXPECT_EQ(model.state().selectedText, QStringLiteral("2 selected"));

    // Browse: a desktop entry, an executable an installed entry starts, one already chosen, and
    // a file that is neither.
    model.addFiles({loose, tool, folder + QStringLiteral("/org.example.PickerNotes.desktop"),
                    QStringLiteral("/etc/hosts")});
    // New ids follow in the order of the files. The loose entry goes by its file name, "loose",
    // not by its Name, and the tool becomes the id of the entry that starts it. The notes entry is
    // not added twice, and the hosts file adds nothing.
    EXPECT_EQ(written,
              (QStringList{QStringLiteral("typed.by.hand"), QStringLiteral("org.example.PickerNotes"),
                           QStringLiteral("loose"), QStringLiteral("org.example.PickerTool")}));
    // A second kind of toggle: an id already chosen is taken out, and this holds for one that the
    // catalogue does not know.
    model.toggle(QStringLiteral("typed.by.hand"));
    EXPECT_FALSE(written.contains(QStringLiteral("typed.by.hand")));
    model.setQuery(QString());
    EXPECT_FALSE(model.state().showsClear);
    QFile::remove(tool);
    QFile::remove(loose);
}

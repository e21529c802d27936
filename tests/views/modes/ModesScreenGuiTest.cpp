// The Modes screen, its editor and the application picker driven through their controls over
// the real hub, its modes saved in a settings file of a temporary folder.
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "WheelTestSupport.h"
#include "blocking/InstalledApps.h"
#include "platform/Defaults.h"
#include "sessions/UuidText.h"
#include "views/common/BusyIndicator.h"
#include "views/common/FocusRing.h"
#include "views/modes/AppPickerView.h"
#include "views/modes/ModeEditorView.h"
#include "views/modes/ModesScreenView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// Builds a screen of three known modes on a hub, finds its controls by object name, clicks or
// types into them, and then compares what the widgets show, what the hub's store holds and what a
// second reader gets from the settings file. Calls that change the view are mostly followed by
// settle(), so that closing sheets and rebuilt rows are in place before the next lookup. The
// editor's keyboard tests derive from this fixture and add an active window. The picker tests at
// the end need no hub: they give a catalogue their own scan function, so its contents and its
// timing are fixed.
class ModesScreenTest : public ::testing::Test {
protected:
    // The fixed look is set before the first widget is made, and the view is built once the modes
    // are in the store, so its first rows are already these three.
    ModesScreenTest()
    {
        useFixedLook();
        study = mode(QStringLiteral("Study"), 25, ModeKind::focus, ModeTint::blue);
        work = mode(QStringLiteral("Work"), 50, ModeKind::focus, ModeTint::purple);
        rest = mode(QStringLiteral("Break"), 5, ModeKind::rest, ModeTint::green);
        // This order matters to the tests: Work is at index 1, which is where they look for it
        // with onDisk().at(1), and Study and Work are the two focus modes that the guarded delete
        // counts on.
        hub->modes().setModes({study, work, rest});
        view = std::make_unique<ModesScreenView>(hub->modes(), &hub->installedApps());
        view->resize(640, 560);
        view->show();
        settle();
    }

    // Searches the whole tree below the given widget. The default type is the abstract button, so
    // click(), isEnabled() and isChecked() work without naming a type. ASSERT cannot be used in a
    // function that returns a value, so a wrong name is recorded as a failure and null comes back;
    // a test that needs to stop there asserts on the result itself.
    template <typename T = QAbstractButton> T *control(QWidget *in, const QString &name)
    {
        T *found = in->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Row commands such as duplicate and delete are QActions, not widgets. Unlike control(), this
    // records no failure when the name is unknown and just returns null.
    QAction *action(const QString &name) { return view->findChild<QAction *>(name); }

    // The modes as a relaunch reads them from the settings file.
    QList<FocusMode> onDisk() const
    {
        // The path of the hub's own file gives the folder, and the suite name gives the file
        // within it, so the second reader opens the same settings.
        const QFileInfo file(hub->preferences().defaults()->filePath());
        auto defaults =
            std::make_shared<Defaults>(file.absolutePath(), hub->preferences().defaults()->suiteName());
        // The store cannot be built without a preferences object; its callback has nothing to
        // supply here.
        PreferencesStore preferences(defaults, [] { return QStringList(); });
        ModeStore store(defaults, preferences);
        return store.modes();
    }
    static QStringList names(const QList<FocusMode> &modes)
    {
        QStringList list;
        for (const FocusMode &m : modes)
            list << m.name;
        return list;
    }

    // The view is built on references into the hub, so the hub is declared first: members are
    // destroyed in reverse order, and the view goes before what it refers to.
    ViewsHub hub;
    FocusMode study, work, rest;
    std::unique_ptr<ModesScreenView> view;
};

TEST_F(ModesScreenTest, NewModeThroughTheEditorIsStoredWithEverythingEntered)
{
    control(view.get(), QStringLiteral("newModeButton"))->click();
    // QPointer turns null when the editor is deleted, which lets the check after Return tell an
    // open editor from a closed one without touching a dead object.
    const QPointer<ModeEditorView> editor = view->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    auto *name = control<QLineEdit>(editor, QStringLiteral("nameField"));
    EXPECT_EQ(name->text(), QStringLiteral("New mode"));
    // Two blanks do not count as a name, so Save goes off. The next entry has blanks around a real
    // word: Save comes back, and the stored name is later expected without them, "  Reading  "
    // becoming "Reading".
    typeInto(name, QStringLiteral("  "));
    EXPECT_FALSE(control(editor, QStringLiteral("saveButton"))->isEnabled());
    typeInto(name, QStringLiteral("  Reading  "));
    EXPECT_TRUE(control(editor, QStringLiteral("saveButton"))->isEnabled());
    // Choosing a colour has to release the one chosen before, so both the new and the old button
    // are checked.
    control(editor, QStringLiteral("tint/teal"))->click();
    EXPECT_TRUE(control(editor, QStringLiteral("tint/teal"))->isChecked());
    EXPECT_FALSE(control(editor, QStringLiteral("tint/accent"))->isChecked());
    control(editor, QStringLiteral("symbol/leaf"))->click();
    auto *length = control<QSpinBox>(editor, QStringLiteral("lengthStepper"));
    // One step must land on 30. The same number is expected again in the saved mode and as "30m"
    // in the row's subtitle.
    length->stepUp();
    EXPECT_EQ(length->text(), QStringLiteral("30 min"));
    auto *kind = control<QComboBox>(editor, QStringLiteral("kindPicker"));
    EXPECT_EQ(kind->currentText(), QStringLiteral("Focus"));

    // isVisibleTo() asks whether the widget would show if the editor does, so a control scrolled
    // out of sight still counts as present while one hidden by the rule does not.
    EXPECT_FALSE(control<QWidget>(editor, QStringLiteral("appList"))->isVisibleTo(editor));
    control(editor, QStringLiteral("rule/blockList"))->click();
    EXPECT_TRUE(control<QWidget>(editor, QStringLiteral("appList"))->isVisibleTo(editor));
    // The two hiding options belong to different rules: with the block list chosen the first shows
    // and the second stays hidden.
    EXPECT_TRUE(control<QWidget>(editor, QStringLiteral("hidesBlockedApps"))->isVisibleTo(editor));
    EXPECT_FALSE(control<QWidget>(editor, QStringLiteral("hidesAnythingOffList"))->isVisibleTo(editor));
    EXPECT_TRUE(control<QLabel>(editor, QStringLiteral("hidingNote"))->isVisibleTo(editor));
    auto *bundle = control<QLineEdit>(editor, QStringLiteral("bundleIDField"));
    // A bare word brings up the hint. The full identifier that follows has a blank at either end,
    // and the row is expected under the trimmed name, app/org.kde.kate.
    typeInto(bundle, QStringLiteral("kate"));
    EXPECT_TRUE(control<QLabel>(editor, QStringLiteral("bundleHint"))->isVisibleTo(editor));
    typeInto(bundle, QStringLiteral(" org.kde.kate "));
    // Return adds the entry and empties the field. It must not reach the sheet's own buttons,
    // hence the check below that the editor is still there.
    pressReturn(bundle);
    EXPECT_TRUE(bundle->text().isEmpty());
    settle();
    ASSERT_TRUE(editor) << "Return in the app field closed the editor";
    ASSERT_NE(editor->findChild<QWidget *>(QStringLiteral("app/org.kde.kate")), nullptr);

    auto *site = control<QLineEdit>(editor, QStringLiteral("siteField"));
    auto *addSite = control(editor, QStringLiteral("addSiteButton"));
    // An entry that is no website keeps Add off and explains itself in the hint; the note about
    // websites stays hidden until the list has one.
    typeInto(site, QStringLiteral("word"));
    EXPECT_FALSE(addSite->isEnabled());
    EXPECT_EQ(control<QLabel>(editor, QStringLiteral("siteHint"))->text(),
              QStringLiteral("That doesn't look like a website yet — try something like youtube.com."));
    EXPECT_FALSE(control<QWidget>(editor, QStringLiteral("sitesNoteRow"))->isVisibleTo(editor));
    typeInto(site, QStringLiteral("https://News.Example.org/today"));
    EXPECT_EQ(control<QLabel>(editor, QStringLiteral("siteHint"))->text(),
              QStringLiteral("Will be saved as news.example.org"));
    addSite->click();
    EXPECT_TRUE(site->text().isEmpty());
    EXPECT_TRUE(control<QWidget>(editor, QStringLiteral("sitesNoteRow"))->isVisibleTo(editor));
    settle();
    savePicture(editor, QStringLiteral("mode-editor-new"));

    // Saving closes the editor, and settle() lets that finish before the view is asked whether it
    // still has one.
    control(editor, QStringLiteral("saveButton"))->click();
    settle();
    EXPECT_EQ(view->editor(), nullptr);
    // A new mode goes to the end of the list. It is copied by value, so the later comparisons do
    // not depend on the store's list staying as it is.
    const FocusMode saved = hub->modes().modes().last();
    EXPECT_EQ(saved.name, QStringLiteral("Reading"));
    EXPECT_EQ(saved.tint, ModeTint::teal);
    EXPECT_EQ(saved.symbolName, QStringLiteral("leaf"));
    EXPECT_EQ(saved.defaultMinutes, 30);
    EXPECT_EQ(saved.rule, AppRule::blockList);
    EXPECT_EQ(saved.apps, QStringList{QStringLiteral("org.kde.kate")});
    EXPECT_EQ(saved.blockedSites, QStringList{QStringLiteral("news.example.org")});
    // Compares the whole mode with the one read back from the file, so a field that was kept in
    // memory but not written would show here.
    EXPECT_EQ(onDisk().last(), saved);
    // The subtitle is put together from the kind, the length and the number of apps. The blocked
    // website does not appear in it.
    EXPECT_EQ(control<QWidget>(view.get(), QStringLiteral("modeRow/") + uuidText(saved.id))
                  ->findChild<QLabel *>(QStringLiteral("modeSubtitle"))
                  ->text(),
              QStringLiteral("Focus · 30m · hides 1 app"));
}

TEST_F(ModesScreenTest, EditInPlaceCancelDuplicateAndGuardedDelete)
{
    // Controls of a row carry the mode's id in their names, not its title, so the same lookup
    // still works after the mode has been renamed.
    control(view.get(), QStringLiteral("edit/") + uuidText(work.id))->click();
    ASSERT_NE(view->editor(), nullptr);
    typeInto(control<QLineEdit>(view->editor(), QStringLiteral("nameField")), QStringLiteral("Changed"));
    control(view->editor(), QStringLiteral("cancelButton"))->click();
    settle();
    EXPECT_EQ(view->editor(), nullptr);
    // The file still has the old name: what was typed before Cancel stayed in the editor's own
    // copy.
    EXPECT_EQ(names(onDisk()),
              (QStringList{QStringLiteral("Study"), QStringLiteral("Work"), QStringLiteral("Break")}));

    control(view.get(), QStringLiteral("edit/") + uuidText(work.id))->click();
    typeInto(control<QLineEdit>(view->editor(), QStringLiteral("nameField")), QStringLiteral("Deep work"));
    auto *kind = control<QComboBox>(view->editor(), QStringLiteral("kindPicker"));
    // Emits the signal a user's choice sends. Setting the current index from code would not emit
    // activated(), so the editor might not hear of it. Index 1 is the break, as the kind read back
    // from the file confirms.
    kind->activated(1);
    control(view->editor(), QStringLiteral("saveButton"))->click();
    settle();
    EXPECT_EQ(names(onDisk()),
              (QStringList{QStringLiteral("Study"), QStringLiteral("Deep work"), QStringLiteral("Break")}));
    EXPECT_EQ(onDisk().at(1).kind, ModeKind::rest);

    // action() reports nothing by itself, so the name is checked before the pointer is used.
    ASSERT_NE(action(QStringLiteral("duplicate/") + uuidText(study.id)), nullptr);
    action(QStringLiteral("duplicate/") + uuidText(study.id))->trigger();
    settle();
    // The duplicate lands at the end of the list, not beside its original, and " copy" is added to
    // its name.
    EXPECT_EQ(names(onDisk()), (QStringList{QStringLiteral("Study"), QStringLiteral("Deep work"),
                                            QStringLiteral("Break"), QStringLiteral("Study copy")}));

    // "Deep work" became a break: Study and its copy are the two focus modes.
    action(QStringLiteral("delete/") + uuidText(study.id))->trigger();
    settle();
    // Deleting Study is allowed because its copy is also a focus mode; the copy is now the last
    // one left.
    EXPECT_EQ(names(onDisk()), (QStringList{QStringLiteral("Deep work"), QStringLiteral("Break"),
                                            QStringLiteral("Study copy")}));
    // The id of the copy was made by the store, so it has to be read from there.
    const FocusMode copy = hub->modes().modes().last();
    action(QStringLiteral("delete/") + uuidText(copy.id))->trigger();
    settle();
    // The refusal appears on the screen itself, as a notice with its reason, and the mode stays.
    auto *block = control<QWidget>(view.get(), QStringLiteral("deletionBlock"));
    EXPECT_TRUE(block->isVisible());
    EXPECT_EQ(control<QLabel>(view.get(), QStringLiteral("deletionBlockText"))->text(),
              QStringLiteral("This is your only focus mode. Add another before deleting it."));
    settle();
    savePicture(view.get(), QStringLiteral("modes-refused"));
    // Deleting a break is still allowed, since "Deep work" is a break too. A deletion that goes
    // through also takes the earlier notice away.
    action(QStringLiteral("delete/") + uuidText(rest.id))->trigger();
    settle();
    EXPECT_FALSE(block->isVisible());
    EXPECT_EQ(names(onDisk()), (QStringList{QStringLiteral("Deep work"), QStringLiteral("Study copy")}));
}

// The drag is played by sending the enter and drop events straight to the rows' widget, because a
// real drag would run its own event loop and need a moving pointer.
TEST_F(ModesScreenTest, DraggingTheFirstRowBelowTheLastMovesItToTheEnd)
{
    auto *rows = control<ModeRowsWidget>(view.get(), QStringLiteral("modeRows"));
    QWidget *last = control<QWidget>(view.get(), QStringLiteral("modeRow/") + uuidText(rest.id));
    QMimeData data;
    // What is dragged is the row's index written as text: "0" is Study at the top. The events only
    // point to this object, so it has to outlive them.
    data.setData(ModeRowsWidget::mimeType(), QByteArray("0"));
    // Two pixels above the bottom edge is in the lower half of the last row, which means after it.
    const QPointF below(10, last->geometry().bottom() - 2);
    // The enter event comes before the drop, as in a real drag, and its acceptance shows that the
    // widget recognises the data's type.
    QDragEnterEvent enter(below.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rows, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(below, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rows, &drop);
    settle();
    // Taking row 0 out and putting it after the last turns Study, Work, Break into Work, Break,
    // Study.
    EXPECT_EQ(names(onDisk()),
              (QStringList{QStringLiteral("Work"), QStringLiteral("Break"), QStringLiteral("Study")}));

    // Onto the upper half of the first row: before it.
    QWidget *first = control<QWidget>(view.get(), QStringLiteral("modeRow/") + uuidText(work.id));
    // Study is now at index 2, so the same mode is dragged back up, and the starting order must
    // return.
    data.setData(ModeRowsWidget::mimeType(), QByteArray("2"));
    const QPointF above(10, first->geometry().top() + 2);
    QDragEnterEvent again(above.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rows, &again);
    QDropEvent up(above, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rows, &up);
    settle();
    EXPECT_EQ(names(onDisk()),
              (QStringList{QStringLiteral("Study"), QStringLiteral("Work"), QStringLiteral("Break")}));
}

// A name longer than its row ends in "…" before the row's buttons, with the whole name in its
// tooltip; a short one shows whole.
TEST_F(ModesScreenTest, ALongNameInTheListEndsInAnEllipsisBeforeTheButtons)
{
    // A copy of Work keeps its id, so update() below replaces that mode instead of adding one. The
    // underscore is there because "long" is a keyword.
    FocusMode long_ = work;
    long_.name =
        QStringLiteral("Deep work on the quarterly planning document before the review with the whole "
                       "team and its guests");
    hub->modes().update(long_);
    settle();
    QWidget *row = control<QWidget>(view.get(), QStringLiteral("modeRow/") + uuidText(work.id));
    ASSERT_NE(row, nullptr);
    auto *name = control<QLabel>(row, QStringLiteral("modeName"));
    ASSERT_NE(name, nullptr);
    // The ellipsis is a single character, so chopping one off leaves just the kept part, which
    // must be a true beginning of the full name.
    EXPECT_TRUE(name->text().endsWith(QStringLiteral("\u2026"))) << name->text().toStdString();
    EXPECT_TRUE(long_.name.startsWith(name->text().chopped(1)));
    EXPECT_EQ(name->toolTip(), long_.name);
    QWidget *edit = control<QWidget>(row, QStringLiteral("edit/") + uuidText(work.id));
    // Finds where the visible text ends, in the row's coordinates: the label's left edge plus the
    // width of the shortened text. The label itself may be wider than its text, so its own right
    // edge would not answer the question.
    EXPECT_LE(name->mapTo(row, QPoint(name->fontMetrics().horizontalAdvance(name->text()), 0)).x(),
              edit->geometry().left());

    QWidget *shortRow = control<QWidget>(view.get(), QStringLiteral("modeRow/") + uuidText(study.id));
    EXPECT_EQ(control<QLabel>(shortRow, QStringLiteral("modeName"))->text(), QStringLiteral("Study"));
    savePicture(view.get(), QStringLiteral("modes-long-name"));
}

// A long name opens at its beginning; the icon row's 24 symbols overflow the sheet, and a plain
// mouse wheel runs along the row to the last one, then lets the page have it.
TEST_F(ModesScreenTest, EditorShowsALongNameFromItsStartAndTheWheelRunsAlongTheIconRow)
{
    FocusMode long_ = work;
    long_.name = QStringLiteral("Deep work on the quarterly planning document before the review");
    // The editor is made directly from a mode here, without the screen around it, so its width can
    // be fixed and the icon row is sure to be narrower than its symbols.
    ModeEditorView editor(long_, nullptr);
    editor.resize(520, 560);
    editor.show();
    settle();
    EXPECT_EQ(control<QLineEdit>(&editor, QStringLiteral("nameField"))->cursorPosition(), 0);

    auto *row = control<QScrollArea>(&editor, QStringLiteral("symbolRow"));
    ASSERT_NE(row, nullptr);
    QScrollBar *along = row->horizontalScrollBar();
    // Without overflow the wheel would have nothing to move and the checks after this would mean
    // nothing, so the test stops here.
    ASSERT_GT(along->maximum(), 0) << "the symbols fit; nothing to scroll";
    // Sends a turn of the wheel with a vertical delta only, at the middle of the row, and returns
    // whether the row took it. A delta of 120 is one notch of an ordinary mouse wheel; a negative
    // one turns towards the user.
    const auto wheel = [&](int dy) {
        const QPointF at(row->viewport()->width() / 2.0, row->viewport()->height() / 2.0);
        QWheelEvent event(at, row->viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(row->viewport(), &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(wheel(-120));
    EXPECT_GT(along->value(), 0);
    // The limit of 50 notches keeps the test from running for ever if the bar stops short of its
    // end; the assertion after the loop then reports it.
    for (int i = 0; i < 50 && along->value() < along->maximum(); ++i)
        wheel(-120);
    ASSERT_EQ(along->value(), along->maximum());
    QWidget *last = control<QWidget>(&editor, QStringLiteral("symbol/") + ModeEditorModel::symbols().last());
    ASSERT_NE(last, nullptr);
    // The bar being at its maximum is not enough: the last symbol's rectangle, in the viewport's
    // coordinates, must lie wholly inside it.
    const QRect shown(last->mapTo(row->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(row->viewport()->rect().contains(shown)) << shown.x() << " " << row->viewport()->width();

    // At the end the row lets the wheel go, so the desktop's wheel event moves on to the sheet.
    EXPECT_FALSE(wheel(-120));
    EXPECT_EQ(along->value(), along->maximum());
    // Turning the other way from the end has room to move again, so the row takes the wheel back.
    EXPECT_TRUE(wheel(120));
    EXPECT_LT(along->value(), along->maximum());
}

// A new mode's name is selected as the editor opens: typing replaces it. The caret stood before
// "New mode", and typing gave "ReadingNew mode".
TEST_F(ModesScreenTest, ANewModesNameIsSelectedSoThatTypingReplacesIt)
{
    control(view.get(), QStringLiteral("newModeButton"))->click();
    ModeEditorView *editor = view->editor();
    ASSERT_NE(editor, nullptr);
    // The focus and the selection are in place once the sheet has opened, so the event loop runs
    // before they are checked.
    settle();
    auto *name = control<QLineEdit>(editor, QStringLiteral("nameField"));
    ASSERT_EQ(QApplication::focusWidget(), name);
    // Selected text with the caret at 0 means that the selection was made from the end back to the
    // start, which satisfies both needs: the beginning is in view and typing replaces the whole.
    EXPECT_EQ(name->cursorPosition(), 0) << "the name shows from its start";
    QTest::keyClicks(name, QStringLiteral("Reading"));
    EXPECT_EQ(name->text(), QStringLiteral("Reading"));
    control(editor, QStringLiteral("saveButton"))->click();
    settle();
    EXPECT_EQ(hub->modes().modes().last().name, QStringLiteral("Reading"));
}

// Tab goes down the editor as it reads, through the rows added while editing: an app and a
// website came after Cancel and Save.
TEST_F(ModesScreenTest, TabGoesThroughTheRowsAddedWhileEditingAsTheEditorReads)
{
    control(view.get(), QStringLiteral("edit/") + uuidText(work.id))->click();
    const QPointer<ModeEditorView> editor = view->editor();
    ASSERT_NE(editor, nullptr);
    // The fields for apps appear with this rule, so it has to be chosen before the first app can
    // be typed.
    control(editor, QStringLiteral("rule/blockList"))->click();
    auto *bundle = control<QLineEdit>(editor, QStringLiteral("bundleIDField"));
    typeInto(bundle, QStringLiteral("org.kde.kate"));
    pressReturn(bundle);
    auto *site = control<QLineEdit>(editor, QStringLiteral("siteField"));
    typeInto(site, QStringLiteral("news.example.org"));
    pressReturn(site);
    settle();
    ASSERT_TRUE(editor) << "Return in the adding fields closed the editor";

    QStringList stops;
    // The walk starts at the control just above the app rows, so the added rows are the first
    // things it meets.
    QWidget *from = control<QWidget>(editor, QStringLiteral("hidesBlockedApps"));
    from->setFocus(Qt::TabFocusReason);
    // Goes on until Save, or until the focus is lost or back at the start. Twelve steps is more
    // than the seven expected stops, so a stray extra stop shows in the list instead of cutting it
    // short.
    for (int step = 0; step < 12; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus == from)
            break;
        stops << focus->objectName();
        if (focus->objectName() == QStringLiteral("saveButton"))
            break;
    }
    // Neither Add button is among the stops: both fields are empty after adding, which turns the
    // buttons off, and Tab passes over a disabled widget.
    EXPECT_EQ(stops, (QStringList{QStringLiteral("removeApp/org.kde.kate"),
                                  QStringLiteral("chooseAppsButton"), QStringLiteral("bundleIDField"),
                                  QStringLiteral("removeSite/news.example.org"), QStringLiteral("siteField"),
                                  QStringLiteral("cancelButton"), QStringLiteral("saveButton")}));
    usePointer();
}

// The sheets' bottom bars keep their controls apart: Cancel from Save, Browse from the rescan
// button, the count from Done.
TEST_F(ModesScreenTest, SheetButtonBarsKeepTheirControlsApart)
{
    control(view.get(), QStringLiteral("edit/") + uuidText(work.id))->click();
    ModeEditorView *editor = view->editor();
    ASSERT_NE(editor, nullptr);
    // The button that opens the picker comes with a rule that has a list, so the rule is chosen
    // first.
    control(editor, QStringLiteral("rule/allowList"))->click();
    control(editor, QStringLiteral("chooseAppsButton"))->click();
    AppPickerView *picker = editor->picker();
    ASSERT_NE(picker, nullptr);
    settle();
    // Pairs are given by name, with the sheet they stand on, because the two bars belong to
    // different windows.
    const struct {
        QWidget *sheet;
        const char *left, *right;
    } pairs[] = {{editor, "cancelButton", "saveButton"},
                 {picker, "browseButton", "rescanButton"},
                 {picker, "selectedCount", "doneButton"}};
    for (const auto &pair : pairs) {
        SCOPED_TRACE(pair.left);
        auto *left = control<QWidget>(pair.sheet, QLatin1String(pair.left));
        auto *right = control<QWidget>(pair.sheet, QLatin1String(pair.right));
        ASSERT_TRUE(left && right);
        // The two controls may have different parents, so both are mapped to the sheet before
        // subtracting. A left control at 300 that is 80 wide and a right one at 392 give 392 - 380
        // = 12; touching controls give 0 and overlapping ones a negative number.
        const int gap = right->mapTo(pair.sheet, QPoint(0, 0)).x() -
                        (left->mapTo(pair.sheet, QPoint(0, 0)).x() + left->width());
        EXPECT_GE(gap, 8);
    }
}

TEST_F(ModesScreenTest, TheEditorsWheelScrollsItsFormNotItsControls)
{
    control(view.get(), QStringLiteral("edit/") + uuidText(work.id))->click();
    ModeEditorView *editor = view->editor();
    ASSERT_NE(editor, nullptr);
    settle();
    // The wheel passes over the kind and the length, both of which would change their value under
    // it if they took it as Qt's stock controls can.
    expectWheelScrollsPastControls(control<QScrollArea>(editor, QStringLiteral("modeEditorScroll")));
    EXPECT_EQ(editor->model().state().mode.kind, ModeKind::focus);
    // Saving carries any change the wheel had made to the file, where Work's 50 minutes are then
    // looked for.
    control(editor, QStringLiteral("saveButton"))->click();
    settle();
    EXPECT_EQ(onDisk().at(1).defaultMinutes, 50) << "the length is as it was";
}

// The editor of Work open as a window of its own, with the keys at hand.
class ModeEditorKeysTest : public ModesScreenTest {
protected:
    // A destructor also runs after a failed ASSERT has left the test early, so the pointer is back
    // in use whatever the outcome. Key tests outside this fixture call usePointer() themselves.
    ~ModeEditorKeysTest() override { usePointer(); }

    // Opens the editor from Work's row and makes its window the active one. Returns null, with a
    // failure recorded, if no editor came up.
    ModeEditorView *editWork()
    {
        control(view.get(), QStringLiteral("edit/") + uuidText(work.id))->click();
        ModeEditorView *editor = view->editor();
        EXPECT_NE(editor, nullptr);
        if (editor) {
            editor->activateWindow();
            // activateWindow() is a request to the window system, which may come late or be
            // refused; this call tells Qt directly. Without an active window
            // QApplication::focusWidget() has nothing to return, and the keys in these tests are
            // sent to it.
            QApplication::setActiveWindow(editor);
            settle();
        }
        return editor;
    }

    // Work's editor on the block list, long enough to scroll: its page's scroll bar.
    QScrollBar *blockListPage(ModeEditorView *editor)
    {
        control(editor, QStringLiteral("rule/blockList"))->click();
        settle();
        QScrollBar *bar =
            control<QScrollArea>(editor, QStringLiteral("modeEditorScroll"))->verticalScrollBar();
        EXPECT_GT(bar->maximum(), 0) << "the page fits; nothing to scroll";
        return bar;
    }

    // Whether the control and its focus ring lie inside the editor's page.
    static bool showsOnPage(ModeEditorView *editor, QWidget *control)
    {
        auto *page = editor->findChild<QScrollArea *>(QStringLiteral("modeEditorScroll"));
        // The ring is drawn outside the control, first a gap and then the line, so a control that
        // just fits still has its ring cut off.
        const int outset = FocusRing::gap + FocusRing::lineWidth;
        // Grows the control's rectangle on all four sides, in the viewport's coordinates. With a
        // gap of 2 and a line of 2, a control at y = 3 would have its ring start at -1 and so
        // would not count as showing.
        const QRect ringed = QRect(control->mapTo(page->viewport(), QPoint(0, 0)), control->size())
                                 .adjusted(-outset, -outset, outset, outset);
        return page->viewport()->rect().contains(ringed);
    }
};

// The bar has no keyboard shortcuts: Return in a field presses neither Save nor Cancel, even once
// the focus has been on them (the adding fields add with it), and Save and Cancel answer Space
// and Return on themselves as a click. Escape cancels from anywhere, saving nothing.
TEST_F(ModeEditorKeysTest, ReturnAndSpacePressOnlyTheButtonTheyAreOn)
{
    // The outcomes differ in two facts that can be checked afterwards: whether the editor is still
    // open, and whether the new name reached the file.
    enum class Outcome { staysOpen, saves, cancels };
    // "typed" is put into the field before the key is pressed; "added" is what the edited mode
    // must then contain. The Escape case in the website field has text but nothing added, since it
    // leaves without adding.
    const struct {
        const char *place;
        Qt::Key key;
        QString typed;
        Outcome outcome;
        QString added;
    } cases[] = {
        {"nameField", Qt::Key_Return, {}, Outcome::staysOpen, {}},
        {"nameField", Qt::Key_Enter, {}, Outcome::staysOpen, {}},
        {"kindPicker", Qt::Key_Return, {}, Outcome::staysOpen, {}},
        {"lengthStepper", Qt::Key_Return, {}, Outcome::staysOpen, {}},
        {"siteField", Qt::Key_Return, QStringLiteral("news.example.org"), Outcome::staysOpen,
         QStringLiteral("news.example.org")},
        {"bundleIDField", Qt::Key_Return, QStringLiteral("org.kde.kate"), Outcome::staysOpen,
         QStringLiteral("org.kde.kate")},
        {"saveButton", Qt::Key_Return, {}, Outcome::saves, {}},
        {"saveButton", Qt::Key_Space, {}, Outcome::saves, {}},
        {"cancelButton", Qt::Key_Return, {}, Outcome::cancels, {}},
        {"cancelButton", Qt::Key_Space, {}, Outcome::cancels, {}},
        {"nameField", Qt::Key_Escape, {}, Outcome::cancels, {}},
        {"kindPicker", Qt::Key_Escape, {}, Outcome::cancels, {}},
        {"lengthStepper", Qt::Key_Escape, {}, Outcome::cancels, {}},
        {"siteField", Qt::Key_Escape, QStringLiteral("news.example.org"), Outcome::cancels, {}},
        {"saveButton", Qt::Key_Escape, {}, Outcome::cancels, {}},
    };
    // Each case types a name of its own, so one saved earlier cannot pass for this one's. The
    // first saving case is the seventh and stores "Renamed 7"; for the eighth, that is the name it
    // starts from.
    int renames = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.place << ", " << QKeySequence(c.key).toString().toStdString());
        ModeEditorView *editor = editWork();
        ASSERT_NE(editor, nullptr);
        control(editor, QStringLiteral("rule/blockList"))->click();
        // Read anew in each case, because the saving cases leave their name in the file for those
        // that follow.
        const QString before = onDisk().at(1).name;
        const QString renamed = QStringLiteral("Renamed %1").arg(++renames);
        typeInto(control<QLineEdit>(editor, QStringLiteral("nameField")), renamed);
        // The focus passes over the bar's buttons on its way.
        ASSERT_TRUE(tabTo(control<QWidget>(editor, QStringLiteral("cancelButton"))));
        ASSERT_TRUE(tabTo(control<QWidget>(editor, QStringLiteral("saveButton"))));
        auto *at = control<QWidget>(editor, QLatin1String(c.place));
        ASSERT_TRUE(tabTo(at));
        // Typing waits until the focus has arrived, so the entry is fresh when the key comes.
        // Controls that are not line edits skip this.
        if (auto *field = qobject_cast<QLineEdit *>(at); field && !c.typed.isEmpty())
            typeInto(field, c.typed);
        // Key_Enter is the key of the number pad, which a keyboard sends with the keypad modifier;
        // Return comes without one.
        QTest::keyClick(QApplication::focusWidget(), c.key,
                        c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        settle();
        // A changed name means saved. An unchanged one fits both staying open and cancelling, and
        // the next line tells those two apart.
        EXPECT_EQ(onDisk().at(1).name, c.outcome == Outcome::saves ? renamed : before);
        EXPECT_EQ(view->editor() == nullptr, c.outcome != Outcome::staysOpen);
        if (view->editor()) {
            EXPECT_EQ(view->editor()->picker(), nullptr) << "Choose apps… pressed";
            // Nor does any other button of the sheet look or read as the one Return presses.
            for (const QPushButton *button : view->editor()->findChildren<QPushButton *>()) {
                EXPECT_TRUE(!button->isDefault() || button->objectName() == QLatin1String("saveButton"))
                    << button->objectName().toStdString();
            }
        }
        // The entry may belong to either list, depending on the field it was typed in, so both are
        // searched.
        if (!c.added.isEmpty()) {
            ASSERT_NE(view->editor(), nullptr);
            const FocusMode edited = view->editor()->model().state().mode;
            EXPECT_TRUE(edited.blockedSites.contains(c.added) || edited.apps.contains(c.added));
        }
        // An editor left open is cancelled, so the next case opens a new one on the stored modes.
        if (view->editor())
            control(view->editor(), QStringLiteral("cancelButton"))->click();
        settle();
    }
}

// Each row of choices is one stop of the Tab chain, entered on its chosen item, as a group of
// radio buttons is: from Name, Tab comes to the kind, the length, the chosen colour, the chosen
// icon and the chosen rule (each of the 8 colours and 24 icons was a stop, 35 Tabs to the rule,
// and the rule was entered on "Don't watch apps" while "Block these" was chosen). The arrows move
// within a row and choose what they reach; Space on the rule the keys entered on changes nothing.
TEST_F(ModeEditorKeysTest, EachRowOfChoicesIsOneTabStopEnteredOnItsChoice)
{
    ModeEditorView *editor = editWork();
    ASSERT_NE(editor, nullptr);
    // The tenth symbol, well away from the first, so that entering the row on its choice cannot be
    // confused with entering at its beginning. Index 10 is then its neighbour to the right.
    const QString chosenSymbol = ModeEditorModel::symbols().at(9);
    control(editor, QStringLiteral("symbol/") + chosenSymbol)->click();
    control(editor, QStringLiteral("rule/blockList"))->click();
    settle();
    // A copy of the whole mode, against which the press of Space is compared later.
    const FocusMode chosen = editor->model().state().mode;
    ASSERT_EQ(chosen.tint, ModeTint::purple);
    // An empty name stands for no focus at all, so a lost focus shows up in the comparison instead
    // of crashing the test.
    const auto focused = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    // Looks the focus up at the moment of each press, since the press before may have moved it.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
        settle();
    };

    ASSERT_TRUE(tabTo(control<QWidget>(editor, QStringLiteral("nameField"))));
    QStringList path;
    // Stops at the first rule it meets. The limit of 40 is above the 35 steps of a row-by-row walk
    // through single items, so such a walk would still be reported in full.
    for (int step = 0; step < 40 && !focused().startsWith(QLatin1String("rule/")); ++step) {
        key(Qt::Key_Tab);
        path << focused();
    }
    EXPECT_EQ(path, (QStringList{QStringLiteral("kindPicker"), QStringLiteral("lengthStepper"),
                                 QStringLiteral("tint/purple"), QStringLiteral("symbol/") + chosenSymbol,
                                 QStringLiteral("rule/blockList")}));
    ASSERT_EQ(focused(), QStringLiteral("rule/blockList"));
    key(Qt::Key_Space);
    EXPECT_EQ(editor->model().state().mode, chosen) << "Space on the rule it is on changes nothing";
    // Going backwards must also enter the row on its chosen symbol and not on its last one.
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), QStringLiteral("symbol/") + chosenSymbol) << "Shift+Tab goes back a row";
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), QStringLiteral("tint/purple"));

    // The arrows within each row.
    const struct {
        QString from;
        Qt::Key arrow;
        QString reached;
        // A function and not a value, because the model has to be read after the arrow has been
        // pressed.
        std::function<QString()> choice;
    } moves[] = {
        {QStringLiteral("tint/purple"), Qt::Key_Right, QStringLiteral("tint/pink"),
         [editor] { return toString(editor->model().state().mode.tint); }},
        {QStringLiteral("tint/pink"), Qt::Key_Left, QStringLiteral("tint/purple"),
         [editor] { return toString(editor->model().state().mode.tint); }},
        {QStringLiteral("symbol/") + chosenSymbol, Qt::Key_Right,
         QStringLiteral("symbol/") + ModeEditorModel::symbols().at(10),
         [editor] { return editor->model().state().mode.symbolName; }},
        {QStringLiteral("rule/blockList"), Qt::Key_Up, QStringLiteral("rule/allowList"),
         [editor] { return toString(editor->model().state().mode.rule); }},
    };
    // The moves build on one another: the first leaves pink chosen, which makes it the row's tab
    // stop and so the start of the second, which goes back to purple.
    for (const auto &m : moves) {
        SCOPED_TRACE(m.from.toStdString());
        ASSERT_TRUE(tabTo(control<QWidget>(editor, m.from)));
        key(m.arrow);
        EXPECT_EQ(focused(), m.reached);
        // Takes the part of the name after the slash, "tint/pink" giving "pink", and compares it
        // with the model: the arrow must have changed the choice as well as the focus.
        EXPECT_EQ(m.choice(), m.reached.section(QLatin1Char('/'), 1)) << "the arrows choose";
    }
}

// Add goes off once its entry is in; the keys go on from the field, so a second Space types
// instead of pressing Cancel.
TEST_F(ModeEditorKeysTest, SpaceOnAddLeavesTheFocusInItsField)
{
    ModeEditorView *editor = editWork();
    ASSERT_NE(editor, nullptr);
    control(editor, QStringLiteral("rule/blockList"))->click();
    const struct {
        const char *field, *button;
        QString entry;
    } adders[] = {{"siteField", "addSiteButton", QStringLiteral("news.example.org")},
                  {"bundleIDField", "addBundleIDButton", QStringLiteral("org.kde.kate")}};
    for (const auto &a : adders) {
        SCOPED_TRACE(a.button);
        auto *field = control<QLineEdit>(editor, QLatin1String(a.field));
        // Add is off while its field is empty, and Tab would pass it by, so the entry is typed
        // before going to the button.
        typeInto(field, a.entry);
        QWidget *add = control<QWidget>(editor, QLatin1String(a.button));
        ASSERT_TRUE(tabTo(add));
        QTest::keyClick(add, Qt::Key_Space);
        settle();
        // The button that was pressed turns itself off, and a disabled widget cannot keep the
        // focus. Left to itself, the focus would go on to the next stop in the chain.
        EXPECT_EQ(QApplication::focusWidget(), field) << describe(QApplication::focusWidget());
        EXPECT_TRUE(field->text().isEmpty());
        // The second press goes wherever the focus now is. In the field it types a blank; the
        // lists checked at the end show that it added nothing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        settle();
        ASSERT_EQ(view->editor(), editor) << "the edit is still open";
    }
    const FocusMode edited = editor->model().state().mode;
    EXPECT_EQ(edited.blockedSites, QStringList{QStringLiteral("news.example.org")});
    EXPECT_EQ(edited.apps, QStringList{QStringLiteral("org.kde.kate")});
}

// Page Up and Down, Home and End scroll the editor's page from its buttons too.
TEST_F(ModeEditorKeysTest, ThePageKeysScrollThePageFromTheButtons)
{
    ModeEditorView *editor = editWork();
    ASSERT_NE(editor, nullptr);
    QScrollBar *bar = blockListPage(editor);
    // blockListPage() only records a page that fits; this stops the test, as the keys would have
    // nothing to scroll.
    ASSERT_GT(bar->maximum(), 0);
    for (const char *button : {"cancelButton", "saveButton"}) {
        SCOPED_TRACE(button);
        auto *at = control<QWidget>(editor, QLatin1String(button));
        ASSERT_TRUE(tabTo(at));
        // Set after tabTo(), because walking the focus through the page can scroll it.
        bar->setValue(0);
        QTest::keyClick(at, Qt::Key_PageDown);
        EXPECT_GT(bar->value(), 0);
        // End goes to the bottom first, so that Page Up has room to move back, and Home then has
        // to reach exactly 0.
        QTest::keyClick(at, Qt::Key_End);
        EXPECT_EQ(bar->value(), bar->maximum());
        QTest::keyClick(at, Qt::Key_PageUp);
        EXPECT_LT(bar->value(), bar->maximum());
        QTest::keyClick(at, Qt::Key_Home);
        EXPECT_EQ(bar->value(), 0);
        // The page moves while the focus stays on the button, so the next key acts from the same
        // place.
        EXPECT_EQ(QApplication::focusWidget(), at);
    }
}

// Focus coming into the page from the buttons below it shows its control, and the website field
// stays in sight as the websites added with Return push it down.
TEST_F(ModeEditorKeysTest, TheKeysFromTheButtonsBringTheirControlIntoSight)
{
    ModeEditorView *editor = editWork();
    ASSERT_NE(editor, nullptr);
    QScrollBar *bar = blockListPage(editor);
    ASSERT_GT(bar->maximum(), 0);
    // Each move begins with the page at the end away from its target: the website field is low on
    // the page, which is put at the top, and the name is at the top while the page is at its end.
    // The control is therefore out of sight unless the focus brings it in.
    const struct {
        const char *from;
        Qt::Key key;
        bool pageAtEnd;
        const char *reaches;
    } moves[] = {{"cancelButton", Qt::Key_Backtab, false, "siteField"},
                 {"saveButton", Qt::Key_Tab, true, "nameField"}};
    for (const auto &m : moves) {
        SCOPED_TRACE(m.from);
        auto *from = control<QWidget>(editor, QLatin1String(m.from));
        ASSERT_TRUE(tabTo(from));
        bar->setValue(m.pageAtEnd ? bar->maximum() : 0);
        // Backtab is what a keyboard sends for Shift and Tab together, so the modifier goes with
        // it.
        QTest::keyClick(from, m.key, m.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        settle();
        QWidget *reached = control<QWidget>(editor, QLatin1String(m.reaches));
        ASSERT_EQ(QApplication::focusWidget(), reached) << describe(QApplication::focusWidget());
        EXPECT_TRUE(showsOnPage(editor, reached));
    }

    auto *site = control<QLineEdit>(editor, QStringLiteral("siteField"));
    ASSERT_TRUE(tabTo(site));
    // Return could close and delete the editor, and the plain pointer would not show it; this one
    // turns null.
    const QPointer<ModeEditorView> open = editor;
    // Six different websites, site0 to site5, each adding a row above the field and pushing it
    // further down.
    for (int i = 0; i < 6; ++i) {
        typeInto(site, QStringLiteral("site%1.example.org").arg(i));
        QTest::keyClick(site, Qt::Key_Return);
        settle();
        ASSERT_TRUE(open) << "Return in the website field closed the editor";
    }
    EXPECT_EQ(editor->model().state().mode.blockedSites.size(), 6);
    EXPECT_TRUE(showsOnPage(editor, site));
}

// Left open, the screen and its editor settle and rest, the editor whole as its rows come.
TEST_F(ModesScreenTest, TheScreenAndItsEditorSettleAndRest)
{
    expectComesToRest();
    control(view.get(), QStringLiteral("edit/") + uuidText(work.id))->click();
    ModeEditorView *editor = view->editor();
    ASSERT_NE(editor, nullptr);
    auto *scroll = control<QScrollArea>(editor, QStringLiteral("modeEditorScroll"));
    // The sheet must come to rest before it is measured, as rows still arriving would change its
    // size. The same order is kept after the website is added.
    expectComesToRest();
    expectNothingCutOff(scroll);
    control(editor, QStringLiteral("rule/blockList"))->click();
    typeInto(control<QLineEdit>(editor, QStringLiteral("siteField")), QStringLiteral("news.example"));
    control(editor, QStringLiteral("addSiteButton"))->click();
    expectComesToRest();
    expectNothingCutOff(scroll);
}

TEST_F(ModesScreenTest, PickerTicksInstalledAppsIntoTheEditorsList)
{
    // The entry is written to the first folder the catalogue searches, which may not exist yet.
    // Its unusual name makes it the single match for "zq gui", whatever else is installed.
    const QString folder = InstalledApps::searchPaths().first();
    QDir().mkpath(folder);
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/org.example.GuiPickerNotes.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Zq Gui Notes\n"));
    // A folder of its own: in the shared temp folder another run of this test could remove the
    // file before the dialog accepts it (the dialog then waits on a warning box for ever), and
    // the dialog would list every file other tests left there.
    const QTemporaryDir browsed;
    ASSERT_TRUE(browsed.isValid());
    // This one lies outside the searched folders, so it can come into the list through Browse but
    // not through the scan.
    const QString loose = browsed.filePath(QStringLiteral("gui-loose.desktop"));
    ASSERT_TRUE(writeFile(loose, "[Desktop Entry]\nType=Application\nName=Loose\n"));

    control(view.get(), QStringLiteral("edit/") + uuidText(work.id))->click();
    ModeEditorView *editor = view->editor();
    control(editor, QStringLiteral("rule/allowList"))->click();
    control(editor, QStringLiteral("chooseAppsButton"))->click();
    AppPickerView *picker = editor->picker();
    ASSERT_NE(picker, nullptr);
    // The title combines the rule, "allowed" for the allow list, with the name of the mode being
    // edited.
    EXPECT_EQ(control<QLabel>(picker, QStringLiteral("pickerTitle"))->text(),
              QStringLiteral("Apps allowed during Work"));
    // The catalogue is read in the background; searching before it has arrived would find no rows.
    ASSERT_TRUE(waitUntil([&] { return !hub->installedApps().isLoading(); }));
    settle();
    auto *search = control<QLineEdit>(picker, QStringLiteral("searchField"));
    typeInto(search, QStringLiteral("zq gui"));
    EXPECT_TRUE(control<QWidget>(picker, QStringLiteral("clearSearchButton"))->isVisibleTo(picker));
    ASSERT_EQ(picker->list()->model()->rowCount(), 1);
    clickRow(picker->list(), 0);
    EXPECT_EQ(control<QLabel>(picker, QStringLiteral("selectedCount"))->text(), QStringLiteral("1 selected"));
    settle();
    savePicture(picker, QStringLiteral("app-picker-search"));

    control(picker, QStringLiteral("browseButton"))->click();
    QFileDialog *dialog = picker->browseDialog();
    ASSERT_NE(dialog, nullptr);
    // The folder is set first, because the file is then selected by its bare name within it.
    dialog->setDirectory(QFileInfo(loose).absolutePath());
    dialog->selectFile(QFileInfo(loose).fileName());
    // accept() is protected in QFileDialog, so it is called by name as a slot, which does what the
    // dialog's Open button would.
    QMetaObject::invokeMethod(dialog, "accept");
    settle();
    // The browsed app is counted even though the search still in the field does not match it: the
    // count is of the selection, not of the rows in view.
    EXPECT_EQ(control<QLabel>(picker, QStringLiteral("selectedCount"))->text(), QStringLiteral("2 selected"));

    control(picker, QStringLiteral("clearSearchButton"))->click();
    EXPECT_TRUE(search->text().isEmpty());
    control(picker, QStringLiteral("doneButton"))->click();
    settle();
    EXPECT_EQ(editor->picker(), nullptr);
    // The identifier is the file's name without ".desktop", so gui-loose.desktop becomes
    // gui-loose.
    EXPECT_NE(editor->findChild<QWidget *>(QStringLiteral("app/gui-loose")), nullptr);
    control(editor, QStringLiteral("saveButton"))->click();
    settle();
    // Apps are stored in the order in which they were chosen: the ticked one, then the browsed
    // one.
    EXPECT_EQ(onDisk().at(1).apps,
              (QStringList{QStringLiteral("org.example.GuiPickerNotes"), QStringLiteral("gui-loose")}));
}

// While the catalogue is read for the first time, the list shows a loading row with a turning busy
// indicator; once the scan has ended the row goes.
TEST(AppPickerLoading, TheLoadingRowTurnsUntilTheCatalogueArrives)
{
    useFixedLook();
    // The indicator turns only with motion on. The guard beside it turns motion off again for the
    // tests that follow, also when an assertion ends this one early.
    Motion::setEnabled(true);
    const auto motionOff = qScopeGuard([] { Motion::setEnabled(false); });
    // Starts at zero, so the scan waits in acquire() and the loading state lasts until the test
    // lets it go. It is shared because the scan function holds on to it as well.
    auto scanMayEnd = std::make_shared<QSemaphore>();
    // However the test ends, the scan's thread is let go.
    const auto unblock = qScopeGuard([scanMayEnd] { scanMayEnd->release(); });
    InstalledApps catalogue([scanMayEnd](const QStringList &) {
        scanMayEnd->acquire();
        return QList<InstalledApp>{
            {QStringLiteral("org.example.Notes"), QStringLiteral("Notes"), QString(), QString()}};
    });
    // The last argument is the selection the picker starts with, here an identifier that the
    // catalogue will not contain.
    AppPickerView picker(catalogue, QStringLiteral("Apps to block during Work"),
                         {QStringLiteral("typed.by.hand")});
    picker.show();
    auto *row = picker.findChild<QWidget *>(QStringLiteral("loadingRow"));
    auto *spinner = picker.findChild<BusyIndicator *>(QStringLiteral("loadingIndicator"));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->parentWidget(), row);
    EXPECT_FALSE(row->isVisible()) << "nothing is being read yet";

    // Showing the picker does not start the reading; this call does, and the loading row appears
    // with it.
    picker.model().appear();
    settle();
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(spinner->isTurning());
    EXPECT_LT(spinner->geometry().right(), row->findChild<QLabel *>()->geometry().left())
        << "before the text";

    // Lets the scan return its one app. The wait that follows is needed because the result comes
    // from another thread.
    scanMayEnd->release();
    ASSERT_TRUE(waitUntil([&] { return !catalogue.isLoading(); }));
    settle();
    EXPECT_FALSE(row->isVisible());
    EXPECT_FALSE(spinner->isTurning());
    // An identifier that was selected but not found keeps a row of its own, after the apps, so
    // that it can still be unticked.
    EXPECT_EQ(picker.list()->model()->rowCount(), 2) << "the app, then the identifier typed by hand";
}

// The keys tick apps as the pointer does: the arrows move a marked row, Space ticks it on and
// off, and the row stays the keys' own when its tick changes. Tab stops on the list, so the keys
// there must show where they stand and act on that row. Keys go in as a keyboard sends them
// (override, press, release), and each row is checked by its data and by what the screen shows of
// it: its tick is changed in place.
TEST(AppPickerKeys, TheArrowsMoveAMarkedRowAndSpaceTicksIt)
{
    useFixedLook();
    InstalledApps catalogue([](const QStringList &) {
        return QList<InstalledApp>{
            {QStringLiteral("org.example.Calendar"), QStringLiteral("Calendar"), QString(), QString()},
            {QStringLiteral("org.example.Mail"), QStringLiteral("Mail"), QString(), QString()},
            {QStringLiteral("org.example.Notes"), QStringLiteral("Notes"), QString(), QString()}};
    });
    AppPickerView picker(catalogue, QStringLiteral("Apps to block during Work"), {});
    QStringList written;
    // Keeps what the picker reports to its owner, to be compared at every step with the model's
    // own selection.
    picker.model().onSelection = [&](const QStringList &selection) { written = selection; };
    picker.show();
    picker.model().appear();
    ASSERT_TRUE(waitUntil([&] { return !catalogue.isLoading(); }));
    settle();
    QListView *list = picker.list();
    ASSERT_EQ(list->model()->rowCount(), 3);
    const auto id = [list](int row) {
        return list->model()->index(row, 0).data(AppPickerRows::idRole).toString();
    };
    // What the window's repaints left on the screen, in the list's pixels.
    const auto onScreen = [&] {
        settle();
        // Reads the pixels from the screen. Grabbing the widget would paint it afresh, and a row
        // whose repaint was missed would look right.
        const QImage window = picker.screen()->grabWindow(picker.winId()).toImage();
        return window.copy(QRect(list->viewport()->mapTo(&picker, QPoint(0, 0)), list->viewport()->size()));
    };
    const QColor accent = list->palette().color(QPalette::Highlight);
    // The rows drawn with the mark of the keys: a ring of the accent just inside the row.
    const auto marked = [&](const QImage &picture) {
        // Samples one pixel inside the row at the middle of its left edge and of its top edge.
        // Both must be the accent, so a filled check mark at the row's end cannot be taken for the
        // ring.
        QList<int> rows;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QRect r = list->visualRect(list->model()->index(row, 0));
            if (picture.pixelColor(r.left() + 1, r.center().y()) == accent &&
                picture.pixelColor(r.center().x(), r.top() + 1) == accent)
                rows << row;
        }
        return rows;
    };
    // The rows whose data say ticked, and those drawn with the filled check mark of the accent at
    // their end (an unticked row's ring is grey).
    const auto tickedInData = [&] {
        QList<int> rows;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (list->model()->index(row, 0).data(AppPickerRows::selectedRole).toBool())
                rows << row;
        }
        return rows;
    };
    const auto tickedOnScreen = [&](const QImage &picture) {
        QList<int> rows;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QRect r = list->visualRect(list->model()->index(row, 0));
            // The square examined is half the row's height, centred, 10 pixels in from the right.
            // A row 40 high gives a square of 20 by 20, and more than 100 of its 400 pixels must
            // be near the accent. A filled mark passes easily; a grey ring does not.
            const int side = r.height() / 2;
            const QRect end(r.right() - 10 - side, r.center().y() - side / 2, side, side);
            if (pixelsNear(picture.copy(end), accent) > side * side / 4)
                rows << row;
        }
        return rows;
    };
    // The steps list ticked rows in the order ticked, while the data and the picture are read from
    // top to bottom.
    const auto sorted = [](QList<int> rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    };

    // Coming into the list by Tab gives it a current row, the first, which is marked but not
    // ticked.
    ASSERT_TRUE(tabTo(list));
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(marked(onScreen()), QList<int>{0});
    EXPECT_EQ(tickedOnScreen(onScreen()), QList<int>{});

    struct Step {
        Qt::Key key;
        int current;
        QList<int> ticked; // in the order ticked
    };
    // Moving must not tick and ticking must not move. Space on row 1 the second time takes it out
    // and leaves {2}; Home and Space then add row 0 behind it, so the selection is {2, 0} while
    // the rows on screen are 0 and 2.
    const Step steps[] = {
        {Qt::Key_Down, 1, {}},   {Qt::Key_Space, 1, {1}}, {Qt::Key_Down, 2, {1}}, {Qt::Key_Space, 2, {1, 2}},
        {Qt::Key_Up, 1, {1, 2}}, {Qt::Key_Space, 1, {2}}, {Qt::Key_Home, 0, {2}}, {Qt::Key_Space, 0, {2, 0}},
    };
    int step = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(step++);
        QTest::keyClick(list, s.key);
        EXPECT_EQ(list->currentIndex().row(), s.current);
        QStringList ids;
        for (int row : s.ticked)
            ids << id(row);
        EXPECT_EQ(picker.model().selection(), ids);
        EXPECT_EQ(written, ids);
        EXPECT_EQ(tickedInData(), sorted(s.ticked));
        const QImage picture = onScreen();
        // Changing a tick redraws the row in place, and the mark of the keys has to survive that
        // on the same row.
        EXPECT_EQ(marked(picture), QList<int>{s.current});
        EXPECT_EQ(tickedOnScreen(picture), sorted(s.ticked));
    }
    EXPECT_EQ(picker.findChild<QLabel *>(QStringLiteral("selectedCount"))->text(),
              QStringLiteral("2 selected"));

    // A press of the mouse takes the mark away, as it takes the ring.
    usePointer();
    // Asks for a repaint, so that the next look at the screen shows the list without the mark.
    list->viewport()->update();
    EXPECT_EQ(marked(onScreen()), QList<int>{});
}

// A search, Down, Space and Return add the application found: Down goes from the search into the
// list, on its first row, and Up from that row goes back to the search.
TEST(AppPickerKeys, DownFromTheSearchReachesWhatItFound)
{
    useFixedLook();
    InstalledApps catalogue([](const QStringList &) {
        return QList<InstalledApp>{
            {QStringLiteral("org.example.Mail"), QStringLiteral("Mail"), QString(), QString()},
            {QStringLiteral("org.example.Notes"), QStringLiteral("Notes"), QString(), QString()},
            {QStringLiteral("xterm"), QStringLiteral("XTerm"), QString(), QString()}};
    });
    AppPickerView picker(catalogue, QStringLiteral("Apps to block during Work"), {});
    QStringList written;
    bool closed = false;
    picker.model().onSelection = [&](const QStringList &selection) { written = selection; };
    picker.model().onClose = [&] { closed = true; };
    picker.show();
    picker.model().appear();
    ASSERT_TRUE(waitUntil([&] { return !catalogue.isLoading(); }));
    settle();
    auto *search = picker.findChild<QLineEdit *>(QStringLiteral("searchField"));
    QListView *list = picker.list();
    ASSERT_NE(search, nullptr);
    // Where the keys are: the search, or the list's row.
    const auto at = [&]() -> std::string {
        QWidget *focus = QApplication::focusWidget();
        if (focus == search)
            return "search";
        if (focus == list)
            return "row " + std::to_string(list->currentIndex().row());
        return focus ? describe(focus) : "nowhere";
    };
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };

    ASSERT_TRUE(tabTo(search));
    ASSERT_EQ(list->model()->rowCount(), 3);
    std::vector<std::string> walk;
    // Down enters at row 0 and goes on to row 1; Up returns to row 0 and then leaves for the
    // search. The last Down shows that the way back in starts at the first row again.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) {
        press(key);
        walk.push_back(at());
    }
    EXPECT_EQ(walk, (std::vector<std::string>{"row 0", "row 1", "row 0", "search", "row 0"}));
    settle();
    EXPECT_TRUE(markedRow(list->viewport()->grab().toImage(), list->visualRect(list->model()->index(0, 0)),
                          list->palette().color(QPalette::Highlight)))
        << "the row the keys stand on is marked";

    // Back to the search, as the typed letters have to go into the field and not the list.
    press(Qt::Key_Up);
    ASSERT_EQ(at(), "search");
    QTest::keyClicks(search, QStringLiteral("xterm"));
    ASSERT_EQ(list->model()->rowCount(), 1);
    press(Qt::Key_Down);
    // Space ticks the row and Return then chooses Done from within the list, so the selection must
    // be written and the picker closed without a Tab between them.
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    EXPECT_EQ(written, QStringList{QStringLiteral("xterm")});
    EXPECT_TRUE(closed);
    usePointer();
}

// "Done" is the picker's default button: Return chooses it from the list and from the search.
TEST(AppPickerKeys, ReturnChoosesDone)
{
    useFixedLook();
    InstalledApps catalogue([](const QStringList &) {
        return QList<InstalledApp>{
            {QStringLiteral("org.example.Mail"), QStringLiteral("Mail"), QString(), QString()}};
    });
    for (const char *place : {"appList", "searchField"}) {
        SCOPED_TRACE(place);
        // A new picker for each place, with its own closed flag, so that the second round starts
        // unselected and open; the catalogue is shared.
        AppPickerView picker(catalogue, QStringLiteral("Apps to block during Work"), {});
        bool closed = false;
        picker.model().onClose = [&] { closed = true; };
        picker.show();
        picker.model().appear();
        ASSERT_TRUE(waitUntil([&] { return !catalogue.isLoading(); }));
        settle();
        auto *control = picker.findChild<QWidget *>(QString::fromLatin1(place));
        ASSERT_TRUE(tabTo(control));
        QTest::keyClick(control, Qt::Key_Return);
        EXPECT_TRUE(closed);
        // In the list the current row could take Return as a tick; the empty selection shows that
        // it went to Done alone.
        EXPECT_TRUE(picker.model().selection().isEmpty()) << "Return ticks nothing";
    }
    usePointer();
}

} // namespace

/*
 * Checks how a chooser settles on a mode and a length and hands both over, without any widget. The
 * fixture fills a ModesFixture with three modes and three presets, builds models on it with
 * chooser(), which ends with appear(), and notes their callbacks in `calls`, `started` and
 * `startedSeconds`. A test then drives the model, reads it back through state(), and looks in the
 * ModesFixture for what was stored. Lengths run from 1 to 240 minutes and go into the selected
 * mode, while choosing a mode stores nothing. The card's detail text is tested last, as a plain
 * function of a mode.
 */
#include "views/session/SessionChooserModel.h"

#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

using Style = SessionChooserModel::Style;

// Deep work's 50 minutes match the third preset, while the 30 of Reading and the 5 of Break match
// none. Tests lean on this: presets[2] is chosen from the start.
class SessionChooserModelTest : public ::testing::Test {
protected:
    SessionChooserModelTest()
    {
        deep = mode(QStringLiteral("Deep work"), 50, ModeKind::focus, ModeTint::purple);
        reading = mode(QStringLiteral("Reading"), 30, ModeKind::focus, ModeTint::teal);
        rest = mode(QStringLiteral("Break"), 5, ModeKind::rest, ModeTint::green);
        f.modes.setModes({deep, reading, rest});
        f.preferences.setPresetDurations({15, 25, 50});
    }

    // A chooser on screen, recording what it calls.
    std::unique_ptr<SessionChooserModel> chooser(Style style, std::optional<QUuid> initial = std::nullopt)
    {
        auto model = std::make_unique<SessionChooserModel>(style, f.modes, f.preferences, initial);
        // The callbacks are set before appear(), so a call made while appearing would be noted
        // too; all choosers of one test write into the same `calls`.
        model->onInteraction = [this] { calls.append(QStringLiteral("interaction")); };
        model->onStart = [this](const FocusMode &m, double seconds) {
            started = m;
            startedSeconds = seconds;
            calls.append(QStringLiteral("start"));
        };
        model->onShowMainWindow = [this] { calls.append(QStringLiteral("main window")); };
        model->appear();
        return model;
    }

    // -1 means the mode is not among the saved ones; lengths begin at 1, so it cannot be taken for
    // one.
    qint64 savedMinutes(const QUuid &id) const
    {
        for (const FocusMode &m : f.savedModes()) {
            if (m.id == id)
                return m.defaultMinutes;
        }
        return -1;
    }

    ModesFixture f;
    FocusMode deep, reading, rest;
    QStringList calls;
    std::optional<FocusMode> started;
    double startedSeconds = 0;
};

} // namespace

TEST_F(SessionChooserModelTest, AppearsOnTheInitialModeElseTheFirstWithItsLength)
{
    EXPECT_EQ(chooser(Style::compact)->selected().id, deep.id);
    EXPECT_EQ(chooser(Style::compact)->minutes(), 50);
    EXPECT_EQ(chooser(Style::overlay, rest.id)->selected().id, rest.id);
    EXPECT_EQ(chooser(Style::overlay, rest.id)->minutes(), 5);
    // An initial mode that no longer exists: the first mode and its length.
    EXPECT_EQ(chooser(Style::overlay, QUuid::createUuid())->selected().id, deep.id);

    // Appearing again starts over from the initial mode.
    auto model = chooser(Style::compact, reading.id);
    // The 15 goes into Break, which is selected at that moment, so Reading still has its own 30 to
    // come back to.
    model->chooseMode(rest.id);
    model->choosePreset(15);
    model->appear();
    EXPECT_EQ(model->selected().id, reading.id);
    EXPECT_EQ(model->minutes(), 30);
    EXPECT_FALSE(calls.contains(QStringLiteral("start")));
}

TEST_F(SessionChooserModelTest, CompactAndOverlayStates)
{
    auto compact = chooser(Style::compact);
    SessionChooserModel::State s = compact->state();
    ASSERT_EQ(s.modes.size(), 3);
    EXPECT_EQ(s.modes[0].name, QStringLiteral("Deep work"));
    EXPECT_TRUE(s.modes[0].isSelected);
    EXPECT_EQ(s.modes[0].tint, ColorRole::purple);
    EXPECT_FALSE(s.modes[1].isSelected);
    // Only the selected mode shows its own tint: Reading is teal but stays secondary here.
    EXPECT_EQ(s.modes[1].tint, ColorRole::secondary);
    EXPECT_TRUE(s.showsNewMode);
    EXPECT_FALSE(s.showsStepButtons);
    EXPECT_FALSE(s.scrollsModes);
    ASSERT_EQ(s.presets.size(), 3);
    EXPECT_EQ(s.presets[2].label, QStringLiteral("50m"));
    EXPECT_TRUE(s.presets[2].isChosen);
    // The chosen preset takes the tint of the selected mode, purple for Deep work.
    EXPECT_EQ(s.presets[2].tint, ColorRole::purple);
    EXPECT_EQ(s.presets[1].tint, ColorRole::secondary);
    EXPECT_EQ(s.minutes, 50);
    EXPECT_EQ(s.stepperSuffix, QStringLiteral(" min"));
    EXPECT_EQ(s.startLabel, QStringLiteral("Start Deep work \u00b7 50m"));
    EXPECT_EQ(s.startSymbol, QStringLiteral("play.fill"));
    EXPECT_EQ(s.startTint, ColorRole::purple);

    SessionChooserModel::State o = chooser(Style::overlay)->state();
    EXPECT_FALSE(o.showsNewMode);
    EXPECT_TRUE(o.showsStepButtons);
    EXPECT_EQ(o.modes[0].detail, QStringLiteral("50m"));
}

TEST_F(SessionChooserModelTest, ScrollsFromEightModesInCompactOnly)
{
    QList<FocusMode> seven;
    for (int i = 0; i < 7; ++i)
        seven.append(mode(QStringLiteral("Mode %1").arg(i), 25));
    f.modes.setModes(seven);
    EXPECT_FALSE(chooser(Style::compact)->state().scrollsModes);
    f.modes.setModes(seven + QList<FocusMode>{mode(QStringLiteral("Eighth"), 25)});
    EXPECT_TRUE(chooser(Style::compact)->state().scrollsModes);
    EXPECT_FALSE(chooser(Style::overlay)->state().scrollsModes);
}

TEST_F(SessionChooserModelTest, ChoosingAModeSavesNothing)
{
    auto model = chooser(Style::compact);
    model->chooseMode(reading.id);
    EXPECT_EQ(calls, QStringList{QStringLiteral("interaction")});
    EXPECT_EQ(model->selected().id, reading.id);
    EXPECT_EQ(model->minutes(), 30);
    // Had the choice been saved, 30 would be found here.
    EXPECT_EQ(savedMinutes(reading.id), -1) << "the modes were never saved";
}

TEST_F(SessionChooserModelTest, LengthsAreClampedAndSavedIntoTheChosenMode)
{
    auto model = chooser(Style::overlay, reading.id);
    // The steps build on each other and must stay in this order: 3 - 5 = -2 is raised to 1, and
    // 238 + 5 = 243 is cut to 240. Presets go through the same limits, so 500 gives 240 and 0
    // gives 1.
    struct Step {
        const char *what;
        std::function<void()> act;
        int minutes;
    } steps[] = {
        {"a preset", [&] { model->choosePreset(15); }, 15},
        {"the stepper", [&] { model->setStepperMinutes(3); }, 3},
        {"-5 from 3", [&] { model->stepBy(-5); }, 1},
        {"the stepper to the top", [&] { model->setStepperMinutes(238); }, 238},
        {"+5 from 238", [&] { model->stepBy(5); }, 240},
        {"a preset above the range", [&] { model->choosePreset(500); }, 240},
        {"a preset below the range", [&] { model->choosePreset(0); }, 1},
    };
    for (const Step &step : steps) {
        // Cleared for each step, so that one touch must report one interaction and no more.
        calls.clear();
        step.act();
        EXPECT_EQ(calls, QStringList{QStringLiteral("interaction")}) << step.what;
        EXPECT_EQ(model->minutes(), step.minutes) << step.what;
        EXPECT_EQ(savedMinutes(reading.id), step.minutes) << step.what;
        EXPECT_EQ(f.modes.mode(reading.id)->defaultMinutes, step.minutes) << step.what;
    }
    // Saving one length wrote Deep work out as well, with its own 50; unsaved it would read -1.
    EXPECT_EQ(savedMinutes(deep.id), 50) << "other modes keep their lengths";
}

TEST_F(SessionChooserModelTest, APresetOutsideTheRangeIsNotShownAsChosen)
{
    f.preferences.setPresetDurations({0, 25, 300});
    auto model = chooser(Style::compact);
    // 300 is cut to 240, and a preset is compared by its own number, so the button just pressed
    // does not light up.
    model->choosePreset(300);
    const SessionChooserModel::State s = model->state();
    EXPECT_EQ(s.minutes, 240);
    EXPECT_FALSE(s.presets[2].isChosen);
    EXPECT_EQ(s.presets[2].tint, ColorRole::secondary);
}

TEST_F(SessionChooserModelTest, TwoModesOfOneLengthKeepThePresetChosen)
{
    FocusMode other = mode(QStringLiteral("Writing"), 50, ModeKind::focus, ModeTint::orange);
    f.modes.setModes({deep, other});
    auto model = chooser(Style::compact);
    // The length goes from 50 to 50, so the preset stays chosen, but its tint must pass from
    // purple to orange.
    model->chooseMode(other.id);
    const SessionChooserModel::State s = model->state();
    EXPECT_EQ(s.minutes, 50);
    EXPECT_TRUE(s.presets[2].isChosen);
    EXPECT_EQ(s.presets[2].tint, ColorRole::orange);
    EXPECT_TRUE(s.modes[1].isSelected);
    EXPECT_FALSE(s.modes[0].isSelected);
}

TEST_F(SessionChooserModelTest, StartHandsOverTheModeAndSecondsAndNothingElse)
{
    auto model = chooser(Style::compact);
    model->chooseMode(reading.id);
    // The mode handed over carries the new length, 45 instead of 30, and the seconds are 45 * 60 =
    // 2700.
    model->setStepperMinutes(45);
    calls.clear();
    model->start();
    EXPECT_EQ(calls, QStringList{QStringLiteral("start")});
    ASSERT_TRUE(started);
    EXPECT_EQ(started->id, reading.id);
    EXPECT_EQ(started->defaultMinutes, 45);
    EXPECT_DOUBLE_EQ(startedSeconds, 2700.0);

    calls.clear();
    model->showMainWindow();
    EXPECT_EQ(calls, QStringList{QStringLiteral("main window")}) << "New mode is no interaction";
}

TEST_F(SessionChooserModelTest, ADeletedSelectionFallsBackToTheFirstMode)
{
    auto model = chooser(Style::compact, reading.id);
    int changes = 0;
    QObject::connect(model.get(), &SessionChooserModel::changed, [&] { ++changes; });
    // Reading goes from the list while the chooser is open. The selection moves to the first mode,
    // but the 30 minutes stay, although Deep work's own length is 50.
    f.modes.setModes({deep, rest});
    EXPECT_GE(changes, 1) << "a change of the mode list redraws";
    EXPECT_EQ(model->selected().id, deep.id);
    EXPECT_EQ(model->minutes(), 30) << "the length stays until the next touch";
    EXPECT_TRUE(model->state().modes[0].isSelected);
    EXPECT_EQ(model->state().startLabel, QStringLiteral("Start Deep work \u00b7 30m"));

    model->setStepperMinutes(35);
    EXPECT_EQ(f.modes.mode(deep.id)->defaultMinutes, 35) << "the next length goes into the fallback";
}

TEST_F(SessionChooserModelTest, AnEmptyModeListStartsTheUnsavedFocusMode)
{
    // With no mode to select, the chooser offers a Focus of 25 minutes that is not in the list.
    // Its length can still be changed but lives in the model alone: 40 minutes start as 2400
    // seconds.
    f.modes.setModes({});
    auto compact = chooser(Style::compact);
    const SessionChooserModel::State s = compact->state();
    EXPECT_TRUE(s.modes.isEmpty());
    EXPECT_TRUE(s.showsNewMode);
    EXPECT_EQ(s.minutes, 25);
    EXPECT_EQ(s.startLabel, QStringLiteral("Start Focus \u00b7 25m"));
    EXPECT_EQ(s.startTint, ColorRole::accent);

    compact->setStepperMinutes(40);
    EXPECT_EQ(compact->minutes(), 40);
    EXPECT_TRUE(f.modes.modes().isEmpty()) << "nothing to save into";
    compact->start();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->name, QStringLiteral("Focus"));
    EXPECT_EQ(started->symbolName, QStringLiteral("target"));
    EXPECT_EQ(started->tint, ModeTint::accent);
    EXPECT_DOUBLE_EQ(startedSeconds, 2400.0);

    EXPECT_TRUE(chooser(Style::overlay)->state().modes.isEmpty());
}

TEST_F(SessionChooserModelTest, PresetChangesRedraw)
{
    auto model = chooser(Style::compact);
    int changes = 0;
    QObject::connect(model.get(), &SessionChooserModel::changed, [&] { ++changes; });
    // The model follows the preferences without another appear(), and one change must give exactly
    // one signal.
    f.preferences.setPresetDurations({10, 20});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model->state().presets.size(), 2);
}

TEST(SessionChooserCardDetail, ByRule)
{
    FocusMode m = mode(QStringLiteral("Deep"), 45);
    const QStringList apps{QStringLiteral("org.gnome.Nautilus"), QStringLiteral("firefox"),
                           QStringLiteral("code")};
    // A rule without apps adds nothing to the length, whatever `hides` says. With apps, the count
    // shows only for a block-list that hides them; an allow-list keeps its name even with `hides`
    // set.
    struct Case {
        AppRule rule;
        QStringList apps;
        bool hides;
        const char *text;
    } cases[] = {
        {AppRule::off, apps, true, "45m"},
        {AppRule::allowList, {}, true, "45m"},
        {AppRule::blockList, {}, false, "45m"},
        {AppRule::allowList, apps, true, "45m \u00b7 allow-list"},
        {AppRule::blockList, apps, true, "45m \u00b7 hides 3"},
        {AppRule::blockList, apps, false, "45m \u00b7 block-list"},
    };
    for (const Case &c : cases) {
        m.rule = c.rule;
        m.apps = c.apps;
        m.hidesBlockedApps = c.hides;
        // The middle dot in the table's narrow strings is read as UTF-8.
        EXPECT_EQ(SessionChooserModel::cardDetail(m), QString::fromUtf8(c.text));
    }
    // Three apps and one site still give 3, not 4, and hiding what is off the list changes nothing
    // either.
    m.rule = AppRule::blockList;
    m.apps = apps;
    m.blockedSites = {QStringLiteral("example.com")};
    m.hidesBlockedApps = true;
    m.hidesAnythingOffList = true;
    EXPECT_EQ(SessionChooserModel::cardDetail(m), QStringLiteral("45m \u00b7 hides 3"))
        << "websites do not show";
}

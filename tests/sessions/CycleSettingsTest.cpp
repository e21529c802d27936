/*
 * Checks how the loop settings are planned from, read and written. The planner takes the kind of
 * session that just ended and the number of focus sessions completed, and gives the next step with
 * its length in seconds. Limits are applied when planning and not when decoding, so stored values
 * outside the range survive reading. JSON that does not fit is refused as a whole instead of being
 * replaced by defaults.
 */
#include "sessions/CycleSettings.h"

#include "sessions/CyclePlanner.h"
#include "sessions/FocusMode.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// A refusal becomes an empty optional. Text that is not valid JSON reaches fromJson as an empty
// object, so a typing error in a test string does not show as a parse error.
std::optional<CycleSettings> read(const char *json)
{
    return CycleSettings::fromJson(QJsonDocument::fromJson(QByteArray(json)).object()).toOptional();
}

// The loop is off by default, and the planner then returns no step at all.
CycleSettings enabled(qint64 beforeLongBreak = 4)
{
    CycleSettings settings;
    settings.isEnabled = true;
    settings.focusSessionsBeforeLongBreak = beforeLongBreak;
    return settings;
}

} // namespace

TEST(CyclePlanner, ChainsFocusShortAndLongBreaks)
{
    const CyclePlanner planner(enabled());
    // The count includes the session that just ended. Full multiples of four earn the long break,
    // and 0 is kept out of that rule although 0 % 4 is 0.
    for (qint64 count : {0, 1, 2, 3, 5})
        EXPECT_EQ(planner.next(ModeKind::focus, count), CycleStep::shortBreak(300)) << count;
    for (qint64 count : {4, 8})
        EXPECT_EQ(planner.next(ModeKind::focus, count), CycleStep::longBreak(900)) << count;
    for (qint64 count : {0, 4, 7})
        EXPECT_EQ(planner.next(ModeKind::rest, count), CycleStep::focus(1500)) << count;

    const CyclePlanner everySecond(enabled(2));
    EXPECT_EQ(everySecond.next(ModeKind::focus, 1), CycleStep::shortBreak(300));
    EXPECT_EQ(everySecond.next(ModeKind::focus, 2), CycleStep::longBreak(900));
    EXPECT_EQ(everySecond.next(ModeKind::focus, 3), CycleStep::shortBreak(300));
    EXPECT_EQ(everySecond.next(ModeKind::focus, 4), CycleStep::longBreak(900));

    EXPECT_EQ(CyclePlanner(CycleSettings()).next(ModeKind::focus, 4), std::nullopt);
    EXPECT_EQ(CyclePlanner(CycleSettings()).next(ModeKind::rest, 1), std::nullopt);
}

TEST(CyclePlanner, PlansWithClampedSettings)
{
    // Zeros are raised to 1: one minute is 60 seconds, and with one session to a round even count
    // 1 earns the long break.
    CycleSettings low = enabled(0);
    low.focusMinutes = 0;
    low.shortBreakMinutes = 0;
    low.longBreakMinutes = 0;
    EXPECT_EQ(CyclePlanner(low).next(ModeKind::rest, 0), CycleStep::focus(60));
    EXPECT_EQ(CyclePlanner(low).next(ModeKind::focus, 1), CycleStep::longBreak(60))
        << "every session is a round";

    // 13 is lowered to 12, which shows at count 12: a round of 13 would still give a short break
    // there. Focus stops at 240 minutes and breaks at 120.
    CycleSettings high = enabled(13);
    high.focusMinutes = 500;
    high.shortBreakMinutes = 500;
    high.longBreakMinutes = 500;
    EXPECT_EQ(CyclePlanner(high).next(ModeKind::rest, 0), CycleStep::focus(240 * 60));
    EXPECT_EQ(CyclePlanner(high).next(ModeKind::focus, 11), CycleStep::shortBreak(120 * 60));
    EXPECT_EQ(CyclePlanner(high).next(ModeKind::focus, 12), CycleStep::longBreak(120 * 60));

    EXPECT_EQ(CycleStep::shortBreak(1).kind(), ModeKind::rest);
    EXPECT_EQ(CycleStep::longBreak(1).title(), QStringLiteral("Long break"));
    EXPECT_EQ(CycleStep::focus(1).kind(), ModeKind::focus);
}

TEST(CycleSettings, ReadsOlderAndPartialForms)
{
    const auto onlyEnabled = read(R"({"isEnabled":true})");
    ASSERT_TRUE(onlyEnabled);
    CycleSettings expected;
    expected.isEnabled = true;
    EXPECT_EQ(*onlyEnabled, expected);

    // The older key names a type, which is turned into the id of the matching built-in mode; null
    // leaves the id unset.
    EXPECT_EQ(read(R"({"focusType":"work"})")->focusModeID, FocusMode::BuiltIn::work);
    EXPECT_EQ(read(R"({"focusType":"study"})")->focusModeID, FocusMode::BuiltIn::study);
    EXPECT_EQ(read(R"({"focusType":"break"})")->focusModeID, FocusMode::BuiltIn::rest);
    EXPECT_EQ(read(R"({"focusType":null})")->focusModeID, std::nullopt);
    EXPECT_EQ(
        read(R"({"focusType":"nap","focusModeID":"F0C05000-0000-4000-A000-000000000001"})")->focusModeID,
        FocusMode::BuiltIn::study)
        << "the mode id wins and the old type is not read";

    // Unknown names, wrong types and fractions are refused; 2.5 minutes is not rounded.
    for (const char *bad : {R"({"focusType":"nap"})", R"({"isEnabled":"yes"})", R"({"focusMinutes":"25"})",
                            R"({"breakModeID":"nope"})", R"({"focusMinutes":2.5})"})
        EXPECT_EQ(read(bad), std::nullopt) << bad;

    // Decoding does not clamp.
    EXPECT_EQ(read(R"({"focusMinutes":0,"focusSessionsBeforeLongBreak":20})")->focusSessionsBeforeLongBreak,
              20);
}

TEST(CycleSettings, WritesWithoutOldTypeAndUnsetIds)
{
    CycleSettings settings;
    const QJsonObject plain = settings.toJson();
    EXPECT_FALSE(plain.contains(QStringLiteral("focusType")));
    EXPECT_FALSE(plain.contains(QStringLiteral("focusModeID")));
    EXPECT_FALSE(plain.contains(QStringLiteral("breakModeID")));
    // The on/off flag, three lengths and the sessions per round. Unset ids are left out rather
    // than written as null.
    EXPECT_EQ(plain.size(), 5);

    settings.focusModeID = FocusMode::BuiltIn::work;
    settings.breakModeID = QUuid::createUuid();
    settings.longBreakMinutes = 20;
    EXPECT_EQ(settings.toJson().value(QStringLiteral("focusModeID")).toString(),
              QStringLiteral("F0C05000-0000-4000-A000-000000000002"));
    EXPECT_EQ(CycleSettings::fromJson(settings.toJson()).toOptional(), settings);
}

/*
 * Checks a set of rules that map categories, tasks, habits and a fallback to focus mode ids,
 * together with the bounds on minutes. The rules are read from and written to JSON, brought into
 * range, cleared of modes or tasks that are gone, and seeded from a list of modes. Reading is
 * strict about types but lenient about missing members, while sanitizing and mode pruning return a
 * changed copy and leave the original alone.
 */
#include "sessions/VerdaleRouting.h"

#include "sessions/FocusMode.h"
#include "testing/Fixtures.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// Turns a refused reading into nullopt, dropping the error. The text has to be a valid JSON
// object: Qt gives an empty object for text it cannot parse, which would read as all defaults and
// hide a typing slip.
std::optional<VerdaleRouting> read(const char *json)
{
    return VerdaleRouting::fromJson(QJsonDocument::fromJson(QByteArray(json)).object()).toOptional();
}

} // namespace

TEST(VerdaleRouting, ReadsMissingMembersAsDefaults)
{
    EXPECT_EQ(read("{}"), VerdaleRouting());
    EXPECT_EQ(read(R"({"minimumMinutes":10})")->minimumMinutes, 10);
    EXPECT_EQ(read(R"({"usesEstimates":false})")->usesEstimates, false);
    EXPECT_EQ(read(R"({"usesEstimates":false})")->minimumMinutes, 5);
    // An explicit null counts as a missing member, for a single mode and for a whole map alike.
    EXPECT_EQ(read(R"({"habitModeID":null,"categoryModeIDs":null})"), VerdaleRouting());
    EXPECT_EQ(read(R"({"habitModeID":"f0c05000-0000-4000-a000-000000000002"})")->habitModeID,
              FocusMode::BuiltIn::work);

    // One member of the wrong type refuses the whole object instead of falling back to that
    // member's default: a number as text, an id that is no UUID, a list for a map, a number for a
    // boolean, a number for an id.
    for (const char *bad : {R"({"minimumMinutes":"5"})", R"({"categoryModeIDs":{"work":"x"}})",
                            R"({"taskModeIDs":[]})", R"({"usesEstimates":1})", R"({"fallbackModeID":3})"})
        EXPECT_EQ(read(bad), std::nullopt) << bad;
    // A JSON string is refused even when its text looks like an object.
    EXPECT_TRUE(VerdaleRouting::fromJson(QJsonValue(QStringLiteral("{}"))).hasError());
}

TEST(VerdaleRouting, WritesEveryMemberButAbsentModes)
{
    const QJsonObject json = VerdaleRouting().toJson();
    // Qt writes object keys in sorted order, so the exact text can be compared. The habit and
    // fallback modes are unset and therefore left out, not written as null.
    EXPECT_EQ(
        QJsonDocument(json).toJson(QJsonDocument::Compact),
        QByteArray(
            R"({"categoryModeIDs":{},"maximumMinutes":120,"minimumMinutes":5,"taskModeIDs":{},"usesEstimates":true})"));

    VerdaleRouting rules;
    rules.setModeForCategory(FocusMode::BuiltIn::study, QStringLiteral("study"));
    rules.setModeForTask(FocusMode::BuiltIn::work, QStringLiteral("master-1"));
    rules.habitModeID = FocusMode::BuiltIn::rest;
    rules.fallbackModeID = FocusMode::BuiltIn::work;
    rules.usesEstimates = false;
    // Ids are written in upper case and without braces, while the reading test above gives one in
    // lower case: both forms name the same mode.
    EXPECT_EQ(rules.toJson().value(QStringLiteral("habitModeID")).toString(),
              QStringLiteral("F0C05000-0000-4000-A000-000000000003"));
    EXPECT_EQ(VerdaleRouting::fromJson(rules.toJson()).toOptional(), rules);
}

TEST(VerdaleRouting, SanitizingKeepsBoundsInOrder)
{
    // Each bound is first brought into 1 to 240, then the maximum is raised to the minimum if it
    // is lower. So 150 and 60 become 150 and 150, and -4 and 300 become 1 and 240.
    const std::tuple<qint64, qint64, qint64, qint64> cases[] = {
        {0, 0, 1, 1}, {300, 500, 240, 240}, {5, 120, 5, 120}, {150, 60, 150, 150}, {-4, 300, 1, 240}};
    for (const auto &[min, max, wantMin, wantMax] : cases) {
        VerdaleRouting rules;
        rules.minimumMinutes = min;
        rules.maximumMinutes = max;
        EXPECT_EQ(rules.sanitized().minimumMinutes, wantMin) << min << " " << max;
        EXPECT_EQ(rules.sanitized().maximumMinutes, wantMax) << min << " " << max;
    }
    VerdaleRouting rules;
    rules.setModeForTask(FocusMode::BuiltIn::work, QString());
    rules.setModeForCategory(FocusMode::BuiltIn::work, QString());
    // Only an empty key is dropped by sanitizing. A single space is a key like any other and
    // survives, as the last check shows.
    rules.setModeForCategory(FocusMode::BuiltIn::work, QStringLiteral(" "));
    EXPECT_EQ(rules.taskModeIDs.size(), 1) << "stored as given";
    EXPECT_TRUE(rules.sanitized().taskModeIDs.isEmpty());
    EXPECT_EQ(rules.sanitized().categoryModeIDs.keys(), QStringList{QStringLiteral(" ")});
}

TEST(VerdaleRouting, SettingNoModeRemovesTheRuleOnly)
{
    VerdaleRouting rules;
    const VerdaleRouting before = rules;
    // Removing a rule that was never set must not leave an empty entry behind, or the two values
    // would differ.
    rules.setModeForCategory(std::nullopt, QStringLiteral("work"));
    EXPECT_EQ(rules, before);
    rules.setModeForCategory(FocusMode::BuiltIn::work, QStringLiteral("work"));
    rules.setModeForCategory(std::nullopt, QStringLiteral("work"));
    EXPECT_EQ(rules, before);
}

TEST(VerdaleRouting, PruningDropsReferencesToOtherModes)
{
    const QUuid gone = QUuid::createUuid();
    VerdaleRouting rules;
    rules.setModeForCategory(FocusMode::BuiltIn::study, QStringLiteral("study"));
    rules.setModeForCategory(gone, QStringLiteral("health"));
    rules.setModeForTask(gone, QStringLiteral("master-1"));
    rules.setModeForTask(FocusMode::BuiltIn::work, QStringLiteral("master-2"));
    rules.habitModeID = gone;
    rules.fallbackModeID = FocusMode::BuiltIn::work;
    rules.minimumMinutes = 10;

    // With every referenced id in the list nothing is dropped, so the later differences come from
    // the missing id alone.
    EXPECT_EQ(rules.pruningModes({FocusMode::BuiltIn::study, FocusMode::BuiltIn::work, gone}), rules);
    const VerdaleRouting pruned = rules.pruningModes({FocusMode::BuiltIn::study, FocusMode::BuiltIn::work});
    EXPECT_EQ(pruned.categoryModeIDs.keys(), QStringList{QStringLiteral("study")});
    EXPECT_EQ(pruned.taskModeIDs.keys(), QStringList{QStringLiteral("master-2")});
    EXPECT_EQ(pruned.habitModeID, std::nullopt);
    EXPECT_EQ(pruned.fallbackModeID, FocusMode::BuiltIn::work);
    EXPECT_EQ(pruned.minimumMinutes, 10);

    // An empty list keeps no mode reference at all, but the minutes are not references and stay at
    // 10.
    const VerdaleRouting none = rules.pruningModes({});
    EXPECT_TRUE(none.categoryModeIDs.isEmpty());
    EXPECT_TRUE(none.taskModeIDs.isEmpty());
    EXPECT_EQ(none.fallbackModeID, std::nullopt);
    EXPECT_EQ(none.minimumMinutes, 10);

    // Unlike pruningModes, this changes the rules in place. The list names the tasks to keep:
    // master-1 loses its pin, and master-9, which has none, does not gain one.
    rules.prunePins({QStringLiteral("master-2"), QStringLiteral("master-9")});
    EXPECT_EQ(rules.taskModeIDs,
              (QMap<QString, QUuid>{{QStringLiteral("master-2"), FocusMode::BuiltIn::work}}));
    EXPECT_EQ(rules.categoryModeIDs.size(), 2) << "category rules are not pins";
}

TEST(VerdaleRouting, SeedsStudyAndWorkFromMatchingFocusModes)
{
    const QList<FocusMode> builtIns = FocusMode::seeds({}, {});
    const VerdaleRouting seeded = VerdaleRouting::seeded(builtIns);
    EXPECT_EQ(seeded.categoryModeIDs,
              (QMap<QString, QUuid>{{QStringLiteral("study"), FocusMode::BuiltIn::study},
                                    {QStringLiteral("work"), FocusMode::BuiltIn::work}}));
    EXPECT_TRUE(seeded.taskModeIDs.isEmpty());
    EXPECT_EQ(seeded.habitModeID, std::nullopt);
    EXPECT_EQ(seeded.fallbackModeID, std::nullopt);

    // The built-in id wins whatever the mode is called now.
    const QUuid shouting = QUuid::createUuid();
    // A name matches whatever its case but only as a whole: STUDY takes the study rule, Study hall
    // takes none. Office gets the work rule through its id alone.
    const VerdaleRouting renamed =
        VerdaleRouting::seeded({test::mode(shouting, QStringLiteral("STUDY")),
                                test::mode(FocusMode::BuiltIn::work, QStringLiteral("Office")),
                                test::mode(QUuid::createUuid(), QStringLiteral("Study hall"))});
    EXPECT_EQ(renamed.categoryModeIDs.value(QStringLiteral("study")), shouting);
    EXPECT_EQ(renamed.categoryModeIDs.value(QStringLiteral("work")), FocusMode::BuiltIn::work);

    // A rest mode never takes a category rule, even under a built-in id.
    const VerdaleRouting restOnly = VerdaleRouting::seeded(
        {test::mode(FocusMode::BuiltIn::study, QStringLiteral("Study"), ModeKind::rest),
         test::mode(QUuid::createUuid(), QStringLiteral("work"), ModeKind::rest)});
    EXPECT_TRUE(restOnly.categoryModeIDs.isEmpty());
    // With no mode to match, seeding gives plain default rules and not an error.
    EXPECT_EQ(VerdaleRouting::seeded({}), VerdaleRouting());
    EXPECT_EQ(VerdaleRouting::seeded({test::mode(QUuid::createUuid(), QStringLiteral("Study hall"))}),
              VerdaleRouting());
}

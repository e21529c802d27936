#include "platform/Defaults.h"
#include "selfcheck/SelfCheck.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace stillwick;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

QList<SelfCheckGroup> twoGroups(bool failSome)
{
    return {
        {QStringLiteral("First"),
         {[] { SelfCheck::expect(true, QStringLiteral("one holds")); },
          [=] { SelfCheck::expect(!failSome, QStringLiteral("two holds")); }}},
        {QStringLiteral("Second"), {[=] {
             SelfCheck::expect(true, QStringLiteral("three holds"));
             SelfCheck::expect(!failSome, QStringLiteral("four holds"));
         }}},
    };
}

} // namespace

TEST(SelfCheckRunner, PrintsALinePerCheckAndTheSummary)
{
    CaptureStdout();
    EXPECT_EQ(SelfCheck::runAndReport(twoGroups(false)), 0);
    EXPECT_EQ(GetCapturedStdout(),
              "  \u2713 one holds\n  \u2713 two holds\n  \u2713 three holds\n  \u2713 four holds\n"
              "\nself-check: 4 checks passed\n");

    CaptureStdout();
    EXPECT_EQ(SelfCheck::runAndReport(twoGroups(true)), 1);
    EXPECT_EQ(GetCapturedStdout(),
              "  \u2713 one holds\n  \u2717 two holds\n  \u2713 three holds\n  \u2717 four holds\n"
              "\nself-check: 2 of 4 checks FAILED\n  \u2717 two holds\n  \u2717 four holds\n");
}

TEST(SelfCheckRunner, ResultsCarryTheirGroupAndARunStartsAfresh)
{
    SelfCheck::setPrinting(false);
    CaptureStdout();
    SelfCheck::runGroups(twoGroups(true));
    SelfCheck::runGroups(twoGroups(false));
    EXPECT_EQ(GetCapturedStdout(), "") << "nothing is printed with printing off";
    SelfCheck::setPrinting(true);

    const QList<CheckResult> expected{
        {QStringLiteral("First"), QStringLiteral("one holds"), true},
        {QStringLiteral("First"), QStringLiteral("two holds"), true},
        {QStringLiteral("Second"), QStringLiteral("three holds"), true},
        {QStringLiteral("Second"), QStringLiteral("four holds"), true},
    };
    EXPECT_EQ(SelfCheck::results(), expected);
    EXPECT_FALSE(SelfCheck::isRunning());
}

TEST(SelfCheckRunner, ANestedRunChangesNothing)
{
    SelfCheck::setPrinting(false);
    QList<CheckResult> seenInside;
    const QList<SelfCheckGroup> groups{
        {QStringLiteral("Outer"), {[&] {
             SelfCheck::expect(true, QStringLiteral("before"));
             SelfCheck::runGroups(twoGroups(true));
             seenInside = SelfCheck::results();
             SelfCheck::expect(SelfCheck::isRunning(), QStringLiteral("after"));
         }}},
    };
    SelfCheck::runGroups(groups);
    SelfCheck::setPrinting(true);
    EXPECT_EQ(seenInside.size(), 1);
    ASSERT_EQ(SelfCheck::results().size(), 2);
    EXPECT_TRUE(SelfCheck::results()[1].passed);
    EXPECT_EQ(SelfCheck::results()[1].group, QStringLiteral("Outer"));
}

TEST(SelfCheckRunner, ScratchDefaultsAreSeparateAndRemovedAfterTheRun)
{
    QString firstFile;
    bool separate = false;
    const QList<SelfCheckGroup> groups{
        {QStringLiteral("Defaults"), {[&] {
             auto a = SelfCheck::scratchDefaults();
             auto b = SelfCheck::scratchDefaults();
             a->set(QStringLiteral("key"), 1);
             separate = !b->contains(QStringLiteral("key")) && a->suiteName() != b->suiteName() &&
                        a->suiteName().startsWith(QStringLiteral("stillwick.selfcheck."));
             firstFile = a->filePath();
         }}},
    };
    SelfCheck::setPrinting(false);
    SelfCheck::runGroups(groups);
    SelfCheck::setPrinting(true);
    EXPECT_TRUE(separate);
    ASSERT_FALSE(firstFile.isEmpty());
    EXPECT_FALSE(QFile::exists(firstFile));
}

TEST(SelfCheckRunner, TheGroupsRunInTheirFixedOrder)
{
    const QStringList order{
        QStringLiteral("Session engine"),
        QStringLiteral("Timing"),
        QStringLiteral("Session lifecycle"),
        QStringLiteral("Crash recovery"),
        QStringLiteral("History file"),
        QStringLiteral("Stats"),
        QStringLiteral("Export"),
        QStringLiteral("Automatic loop"),
        QStringLiteral("Hiding apps"),
        QStringLiteral("Full-screen screens"),
        QStringLiteral("Sounds"),
        QStringLiteral("Modes"),
        QStringLiteral("Installed apps"),
        QStringLiteral("Menu bar artwork"),
        QStringLiteral("Websites"),
        QStringLiteral("Blocking rules"),
        QStringLiteral("Old history"),
        QStringLiteral("Diagnostics"),
        QStringLiteral("Verdale"),
        QStringLiteral("Verdale deep links"),
        QStringLiteral("Verdale routing"),
    };
    qsizetype last = -1;
    for (const SelfCheckGroup &group : SelfCheck::groups()) {
        const qsizetype at = order.indexOf(group.label);
        EXPECT_GT(at, last) << group.label.toStdString() << " is unknown or out of order";
        last = at;
    }
}

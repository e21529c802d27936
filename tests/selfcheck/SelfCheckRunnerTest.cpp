/*
 * Exercises the runner that carries out lists of checks, first with small hand-made lists and then
 * with the real suite. A list goes into a run, the function of each check gets that run back and
 * records its outcomes through expect, and the tests then read the results, the printed report or
 * the folders on disk. Standard output and environment variables belong to the whole process, so a
 * test captures the one and overrides the other only for as long as it needs. The folder overrides
 * must be in place before the suite runs, since they decide where its files go.
 */
#include "platform/Defaults.h"
#include "selfcheck/SelfCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Three entries make four expectations, and "First" stands on two neighbouring entries, so a total
// of 4 counts expectations, not entries. With failSome the second and fourth fail, one in each
// group. The lambdas capture the flag by value because they run after this call has returned.
QList<Check> twoGroups(bool failSome)
{
    return {
        {QStringLiteral("First"), [](SelfCheckRun &run) { run.expect(true, QStringLiteral("one holds")); }},
        {QStringLiteral("First"),
         [=](SelfCheckRun &run) { run.expect(!failSome, QStringLiteral("two holds")); }},
        {QStringLiteral("Second"),
         [=](SelfCheckRun &run) {
             run.expect(true, QStringLiteral("three holds"));
             run.expect(!failSome, QStringLiteral("four holds"));
         }},
    };
}

// Points an environment folder (the temporary one, the settings...) elsewhere while it lives.
class FolderOverride {
public:
    // Only the pointer is kept, so the variable's name has to outlive the object, as a string
    // literal does. The old value is read in the initializer list, before the body overwrites it.
    FolderOverride(const char *variable, const QString &folder)
        : m_variable(variable), m_previous(qgetenv(variable))
    {
        qputenv(variable, folder.toLocal8Bit());
    }
    ~FolderOverride() { qputenv(m_variable, m_previous); }

private:
    const char *m_variable;
    QByteArray m_previous;
};

class TemporaryFolderOverride : public FolderOverride {
public:
    explicit TemporaryFolderOverride(const QString &folder) : FolderOverride("TMPDIR", folder) {}
};

} // namespace

TEST(SelfCheckRunner, PrintsALinePerCheckAndTheSummary)
{
    {
        SelfCheckRun run(SelfCheckRun::Output::console);
        CaptureStdout();
        run.run(twoGroups(false));
        // The outcome comes back as a number: 0 when everything held, and 1 for the two failures
        // further down.
        EXPECT_EQ(run.report(), 0);
        EXPECT_EQ(GetCapturedStdout(),
                  "  \u2713 one holds\n  \u2713 two holds\n  \u2713 three holds\n  \u2713 four holds\n"
                  "\nself-check: 4 checks passed\n");
    }
    SelfCheckRun run(SelfCheckRun::Output::console);
    // GoogleTest allows one capture of stdout at a time, so the earlier one has to be collected
    // before this starts.
    CaptureStdout();
    run.run(twoGroups(true));
    EXPECT_EQ(run.report(), 1);
    EXPECT_EQ(GetCapturedStdout(),
              "  \u2713 one holds\n  \u2717 two holds\n  \u2713 three holds\n  \u2717 four holds\n"
              "\nself-check: 2 of 4 checks FAILED\n  \u2717 two holds\n  \u2717 four holds\n");
}

TEST(SelfCheckRunner, ResultsCarryTheirGroupAndARunStartsAfresh)
{
    SelfCheckRun run;
    CaptureStdout();
    run.run(twoGroups(true));
    EXPECT_EQ(run.failures(), (QStringList{QStringLiteral("two holds"), QStringLiteral("four holds")}));
    // The same object runs again. If the earlier results stayed, there would be eight of them and
    // two failures instead of four and none.
    run.run(twoGroups(false));
    EXPECT_EQ(GetCapturedStdout(), "") << "a silent run prints nothing";

    const QList<CheckResult> expected{
        {QStringLiteral("First"), QStringLiteral("one holds"), true},
        {QStringLiteral("First"), QStringLiteral("two holds"), true},
        {QStringLiteral("Second"), QStringLiteral("three holds"), true},
        {QStringLiteral("Second"), QStringLiteral("four holds"), true},
    };
    EXPECT_EQ(run.results(), expected);
    EXPECT_TRUE(run.failures().isEmpty());
    EXPECT_EQ(run.checkCount(), 4);
    EXPECT_FALSE(run.isRunning());
}

TEST(SelfCheckRunner, ANestedRunChangesNothingAndAnotherRunIsIndependent)
{
    SelfCheckRun run;
    QList<CheckResult> seenInside;
    QList<CheckResult> otherResults;
    const QList<Check> checks{
        {QStringLiteral("Outer"),
         [&](SelfCheckRun &outer) {
             outer.expect(true, QStringLiteral("before"));
             // A run started on an object that is already running is ignored. Were it carried out,
             // its four expectations would add to or replace the single "before" that seenInside
             // should hold.
             outer.run(twoGroups(true));
             seenInside = outer.results();
             // What the diagnostics screen does: a run of its own, beside any other.
             SelfCheckRun other;
             other.run(twoGroups(true));
             otherResults = other.results();
             // Passes only if the ignored nested call left the running flag set.
             outer.expect(outer.isRunning(), QStringLiteral("after"));
         }},
    };
    run.run(checks);
    EXPECT_EQ(seenInside.size(), 1);
    EXPECT_EQ(otherResults.size(), 4);
    ASSERT_EQ(run.results().size(), 2);
    EXPECT_TRUE(run.results()[1].passed);
    EXPECT_EQ(run.results()[1].group, QStringLiteral("Outer"));
    EXPECT_TRUE(run.failures().isEmpty());
}

TEST(SelfCheckRunner, ScratchSettingsAndFoldersAreSeparateAndRemovedAfterTheRun)
{
    QString firstFile;
    QString folder;
    bool separate = false;
    const QList<Check> checks{
        {QStringLiteral("Defaults"),
         [&](SelfCheckRun &run) {
             auto a = run.scratchDefaults();
             auto b = run.scratchDefaults();
             a->set(QStringLiteral("key"), 1);
             separate = !b->contains(QStringLiteral("key")) && a->suiteName() != b->suiteName() &&
                        a->suiteName().startsWith(QStringLiteral("stillwick.selfcheck."));
             // The paths are copied out because the files have to be looked for once the run is
             // over.
             firstFile = a->filePath();
             folder = run.scratchFolder();
             separate = separate && QDir(folder).isEmpty() &&
                        QFileInfo(folder).fileName().startsWith(QStringLiteral("stillwick-selfcheck-"));
             // Leaves a file in the folder, so the removal has to cope with one that is not empty.
             QFile(folder + QStringLiteral("/history.json")).open(QIODevice::WriteOnly);
         }},
    };
    SelfCheckRun run;
    run.run(checks);
    EXPECT_TRUE(separate);
    // With an empty path the next expectation would hold without proving anything.
    ASSERT_FALSE(firstFile.isEmpty());
    // The run object is still in scope here, so the cleaning up belongs to the end of run(), not
    // to the destructor.
    EXPECT_FALSE(QFile::exists(firstFile));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(SelfCheckRunner, TwoRunsOfTheWholeSuiteLeaveNoFilesBehind)
{
    QTemporaryDir temporary;
    QTemporaryDir user;
    ASSERT_TRUE(temporary.isValid());
    ASSERT_TRUE(user.isValid());
    // Declared after the two temporary folders, so the old variable is back before those folders
    // are deleted.
    const TemporaryFolderOverride redirect(temporary.path());
    // Stops the test before the suite can write to the real temporary folder, should the override
    // have no effect.
    ASSERT_EQ(QDir::tempPath(), QDir(temporary.path()).canonicalPath());
    // The user's settings and data: the suite's settings live in the temporary folder.
    const FolderOverride config("XDG_CONFIG_HOME", user.path() + QStringLiteral("/config"));
    const FolderOverride data("XDG_DATA_HOME", user.path() + QStringLiteral("/data"));
    ASSERT_EQ(Defaults::standard()->filePath(),
              user.path() + QStringLiteral("/config/Stillwick/app.stillwick.Stillwick.json"));

    // Hidden and system entries count as leftovers too; "." and ".." are left out because no
    // folder would be empty with them.
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    int firstCount = 0;
    for (int round = 0; round < 2; ++round) {
        SelfCheckRun run;
        run.run(SelfCheck::suite());
        EXPECT_GT(run.checkCount(), 200) << "round " << round;
        if (round == 0)
            firstCount = run.checkCount();
        else
            EXPECT_EQ(run.checkCount(), firstCount) << "nothing of the first run changes the second";
        EXPECT_EQ(QDir(temporary.path()).entryList(everything), QStringList()) << "round " << round;
        EXPECT_EQ(QDir(user.path()).entryList(everything), QStringList()) << "round " << round;
    }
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
    for (const Check &check : SelfCheck::suite()) {
        // indexOf gives -1 for an unknown group. Neighbouring checks may share a group, so an
        // equal index is fine, but "Stats" (5) after "Export" (6) fails. An unknown group in first
        // place would pass the first expectation, -1 against -1, which is why the second one
        // exists.
        const qsizetype at = order.indexOf(check.group);
        EXPECT_GE(at, last) << check.group.toStdString() << " is unknown or out of order";
        EXPECT_GE(at, 0) << check.group.toStdString();
        last = at;
    }
}

TEST(SelfCheckRunner, TheDiagnosticsRunIsSilentLeavesNothingAndReadsARunUnderWay)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const TemporaryFolderOverride redirect(temporary.path());
    CaptureStdout();
    const QList<CheckResult> results = SelfCheck::runSilently();
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_GT(results.size(), 200);

    // The "Diagnostics" group reads the results recorded before it, in the same run.
    qsizetype before = 0;
    QStringList diagnostics;
    for (const CheckResult &result : results) {
        if (result.group == QLatin1String("Diagnostics")) {
            diagnostics.append(result.name);
            EXPECT_TRUE(result.passed) << result.name.toStdString();
        } else if (diagnostics.isEmpty()) {
            // Stops counting at the first "Diagnostics" result, so groups that come later are not
            // included.
            ++before;
        }
    }
    ASSERT_EQ(diagnostics.size(), 15);
    // The thirteenth diagnostics check has its count in its name: all results before the group
    // plus the twelve before it inside the group. With 300 earlier results the name would say 312.
    EXPECT_EQ(diagnostics.at(12),
              QStringLiteral("the results the tab reads cover everything (%1)").arg(before + 12));

    QList<CheckResult> seen;
    SelfCheckRun run;
    run.run({{QStringLiteral("Outer"), [&](SelfCheckRun &outer) {
                  outer.expect(true, QStringLiteral("first"));
                  // Called while a run is under way, runSilently hands back what that run has
                  // recorded so far instead of starting the suite.
                  seen = SelfCheck::runSilently();
              }}});
    EXPECT_EQ(seen, (QList<CheckResult>{{QStringLiteral("Outer"), QStringLiteral("first"), true}}));
}

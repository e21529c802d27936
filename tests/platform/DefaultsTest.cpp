/*
 * These tests check a store of typed settings kept as one JSON file per suite, in a temporary
 * folder for each test. Most write through one object and then open a second on the same folder
 * and name, since values seen by the second must have come from disk. The rest prepare the folder
 * first, with damaged, unreadable, linked or left-over files, because opening the suite is what
 * decides whether the file is used, moved aside or protected from saving. A protected suite still
 * takes changes, but holds them in memory and reports an error for them.
 */
#include "platform/Defaults.h"

#include "QtPrinters.h"
#include "ResultPrinter.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace stillwick;

TEST(Defaults, KeepsTypesAcrossReopening)
{
    QTemporaryDir dir;
    {
        // The nested folder does not exist yet, so the suite has to create it for the saves to
        // succeed.
        Defaults defaults(dir.path() + QStringLiteral("/nested"), QStringLiteral("suite"));
        EXPECT_EQ(defaults.set(QStringLiteral("flag"), true), Result<void>());
        EXPECT_EQ(defaults.set(QStringLiteral("count"), 42), Result<void>());
        EXPECT_EQ(defaults.set(QStringLiteral("ratio"), 0.5), Result<void>());
        EXPECT_EQ(defaults.set(QStringLiteral("name"), QStringLiteral("Europe/Berlin")), Result<void>());
        EXPECT_EQ(defaults.set(QStringLiteral("list"), QJsonArray{15, 25}), Result<void>());
        EXPECT_EQ(defaults.setData(QStringLiteral("blob"), QByteArray("{\"a\":1}")), Result<void>());
    }
    // The first object is gone by now, so these values can come only from the file.
    Defaults reopened(dir.path() + QStringLiteral("/nested"), QStringLiteral("suite"));
    EXPECT_EQ(reopened.boolValue(QStringLiteral("flag")), true);
    EXPECT_EQ(reopened.intValue(QStringLiteral("count")), 42);
    // A fraction is not cut down to an integer: 0.5 gives no value here, not 0.
    EXPECT_EQ(reopened.intValue(QStringLiteral("ratio")), std::nullopt);
    EXPECT_EQ(reopened.doubleValue(QStringLiteral("ratio")), 0.5);
    EXPECT_EQ(reopened.stringValue(QStringLiteral("name")), QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(reopened.value(QStringLiteral("list")), QJsonValue(QJsonArray{15, 25}));
    EXPECT_EQ(reopened.dataValue(QStringLiteral("blob")), QByteArray("{\"a\":1}"));
    // A data value never reads as text, and text never as data.
    EXPECT_EQ(reopened.stringValue(QStringLiteral("blob")), std::nullopt);
    EXPECT_EQ(reopened.dataValue(QStringLiteral("name")), std::nullopt);
    EXPECT_FALSE(reopened.contains(QStringLiteral("missing")));
    // A missing key reads as undefined, which keeps it apart from a stored JSON null.
    EXPECT_TRUE(reopened.value(QStringLiteral("missing")).isUndefined());

    EXPECT_EQ(reopened.remove(QStringLiteral("flag")), Result<void>());
    // A fresh object is opened to show that the removal reached the file and not just the memory
    // of the first one.
    EXPECT_FALSE(Defaults(dir.path() + QStringLiteral("/nested"), QStringLiteral("suite"))
                     .contains(QStringLiteral("flag")));
}

TEST(Defaults, DamagedFileIsMovedAsideNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("suite.json"));
    ASSERT_TRUE(test::writeFile(path, "{ not json"));

    Defaults defaults(dir.path(), QStringLiteral("suite"));
    // A file that does not parse opens as an empty suite, and unlike one that cannot be read it
    // does not block saving.
    EXPECT_FALSE(defaults.contains(QStringLiteral("anything")));
    EXPECT_EQ(defaults.set(QStringLiteral("key"), 1), Result<void>());

    // The end of the name varies, so the copy is found by pattern. There must be one copy, holding
    // the old bytes unchanged.
    const QStringList aside =
        QDir(dir.path()).entryList({QStringLiteral("suite.json.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(test::readFile(dir.filePath(aside.first())), QByteArray("{ not json"));
    EXPECT_EQ(Defaults(dir.path(), QStringLiteral("suite")).intValue(QStringLiteral("key")), 1);
}

TEST(Defaults, ANewSuiteIsTheUsersAloneAndASavedOneKeepsItsMode)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("config/Stillwick"));
    Defaults defaults(folder, QStringLiteral("suite"));
    ASSERT_EQ(defaults.set(QStringLiteral("key"), 1), Result<void>());
    const QString file = defaults.filePath();
    // The modes are octal: read and write for the owner on the file, and the owner's full access
    // on both folders made on the way, config as well as the one inside it.
    EXPECT_EQ(test::modeOf(file), 0600);
    EXPECT_EQ(test::modeOf(folder), 0700);
    EXPECT_EQ(test::modeOf(dir.filePath(QStringLiteral("config"))), 0700);

    // Stands for a user who opened the file to their group. The next save has to keep 0640 and not
    // fall back to the 0600 of a new file.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    ASSERT_EQ(defaults.set(QStringLiteral("key"), 2), Result<void>());
    EXPECT_EQ(test::modeOf(file), 0640);
}

TEST(Defaults, AFileThatCannotBeReadIsNeverSavedOver)
{
    // A suite file that exists but reads with an error: a link to a folder (which fails for
    // root too), and, for other users, a file they may not read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("suite.json"));
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), path));
    QStringList cases{QStringLiteral("a link to a folder")};
    // Root reads files whatever their mode, so this case would not fail for root as it must.
    if (::geteuid() != 0)
        cases.append(QStringLiteral("a file without read permission"));

    for (const QString &unreadable : cases) {
        if (unreadable == QStringLiteral("a file without read permission")) {
            // Removes the link left from the first case and not the folder it points to. The cases
            // depend on this order.
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(test::writeFile(path, R"({"kept": true})"));
            // Write permission alone: a save could get through here, so the kept content shows
            // that the suite held back by itself.
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0200), 0);
        }
        Defaults defaults(dir.path(), QStringLiteral("suite"));
        ASSERT_TRUE(defaults.protectedFileError()) << unreadable.toStdString();
        EXPECT_TRUE(defaults.protectedFileError()->message.contains(QStringLiteral("could not be read")));

        // The two outcomes go together: the caller learns that the value was not saved, while
        // reads from this object already return it.
        const Result<void> written =
            defaults.set(QStringLiteral("timeZoneIdentifier"), QStringLiteral("UTC"));
        EXPECT_TRUE(written.hasError()) << unreadable.toStdString();
        EXPECT_EQ(defaults.stringValue(QStringLiteral("timeZoneIdentifier")), QStringLiteral("UTC"))
            << "the run goes on with the value in memory";
        // Neither a temporary file nor a copy set aside may appear. Both files and folders are
        // listed because the suite path is a link to a folder in one case and a plain file in the
        // other.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("elsewhere"), QStringLiteral("suite.json")}));
    }
    if (::geteuid() != 0) {
        // Read permission is given back so that the content can be compared.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        EXPECT_EQ(test::readFile(path), QByteArray(R"({"kept": true})"));
    } else {
        // For root the link was the one case run, so it must still be a link.
        EXPECT_TRUE(QFileInfo(path).isSymLink());
    }
}

TEST(Defaults, OpeningRemovesWhatKilledSavesOfThisSuiteLeft)
{
    QTemporaryDir dir;
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The shape of a temporary save file: the suite's file name, a UUID without braces, then the
    // ending.
    const QString stale = QStringLiteral("suite.json.") + uuid + QStringLiteral(".tmp");
    // Names that must survive: another suite's temporary file, one without a UUID, and the suite
    // file itself. A looser match than the full shape would delete the first or second.
    const QStringList others{QStringLiteral("other.json.") + uuid + QStringLiteral(".tmp"),
                             QStringLiteral("suite.json.tmp"), QStringLiteral("suite.json")};
    for (const QString &name : others + QStringList{stale})
        ASSERT_TRUE(test::writeFile(dir.filePath(name), "{}"));
    Defaults defaults(dir.path(), QStringLiteral("suite"));
    QStringList expected = others;
    expected.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
}

TEST(Defaults, SeparateSuitesDoNotShareValues)
{
    QTemporaryDir dir;
    Defaults a(dir.path(), QStringLiteral("a"));
    Defaults b(dir.path(), QStringLiteral("b"));
    a.set(QStringLiteral("key"), 1);
    // Checks the object already open; the next line opens suite b again to check its file.
    EXPECT_FALSE(b.contains(QStringLiteral("key")));
    EXPECT_FALSE(Defaults(dir.path(), QStringLiteral("b")).contains(QStringLiteral("key")));
}

TEST(Defaults, ObserversHearChangesOfTheirKeyUntilTheyLetGo)
{
    QTemporaryDir dir;
    // Held by pointer so that the suite can be destroyed before its handles at the end of the
    // test.
    auto defaults = std::make_unique<Defaults>(dir.path(), QStringLiteral("suite"));
    const QString key = QStringLiteral("screen");
    QStringList heard;
    // The callback reads the value back from the suite, so a change has to be stored before
    // observers are called. After a removal it finds nothing and logs the placeholder.
    Defaults::Observation observation = defaults->observe(
        key, [&] { heard << defaults->stringValue(key).value_or(QStringLiteral("<none>")); });
    int others = 0;
    Defaults::Observation other = defaults->observe(QStringLiteral("other"), [&others] { ++others; });

    (void)defaults->set(key, QStringLiteral("stats"));
    (void)defaults->set(key, QStringLiteral("stats"));
    (void)defaults->set(QStringLiteral("unrelated"), 1);
    (void)defaults->set(key, QStringLiteral("settings"));
    (void)defaults->remove(key);
    (void)defaults->remove(key);
    // Two equal writes of stats count once, and so do two removals, so the five calls for this key
    // that follow the first write add just two entries.
    EXPECT_EQ(heard,
              (QStringList{QStringLiteral("stats"), QStringLiteral("settings"), QStringLiteral("<none>")}))
        << "each change once, nothing for an equal value or another key";
    EXPECT_EQ(others, 0);

    // An observer that lets go of another while it runs: the other is not called.
    Defaults::Observation second;
    int secondCalls = 0;
    // Assigning drops the first observer, so heard stops growing here. The new one is registered
    // before second, and captures it by reference because it is still empty.
    observation = defaults->observe(key, [&] { second.reset(); });
    second = defaults->observe(key, [&secondCalls] { ++secondCalls; });
    (void)defaults->set(key, QStringLiteral("history"));
    EXPECT_EQ(secondCalls, 0);

    observation.reset();
    (void)defaults->set(key, QStringLiteral("modes"));
    // Still the three entries from above: neither history nor modes was added.
    EXPECT_EQ(heard.size(), 3) << "no calls after the handle is dropped";

    // A handle may outlive its suite.
    defaults.reset();
    other.reset();
}

TEST(Defaults, ASuiteFileThatIsALinkIsWrittenThroughAndKept)
{
    // The settings live in the user's own folder of configuration files, linked from ours.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("config"));
    const QString dotfiles = dir.filePath(QStringLiteral("dotfiles"));
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(dotfiles));
    const QString real = dotfiles + QStringLiteral("/stillwick.json");
    const QString link = folder + QStringLiteral("/suite.json");
    // The real file is damaged too, so the test also shows where the copy set aside goes when the
    // suite is a link.
    ASSERT_TRUE(test::writeFile(real, "{ not json"));
    // The target is relative to the folder of the link, so it leads from config across to dotfiles
    // whatever the working directory is.
    ASSERT_EQ(::symlink("../dotfiles/stillwick.json", QFile::encodeName(link).constData()), 0);
    // What a save killed mid-way left beside the real file.
    const QString stale = QStringLiteral("stillwick.json.") +
                          QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    ASSERT_TRUE(test::writeFile(dotfiles + QLatin1Char('/') + stale, "{}"));

    {
        Defaults defaults(folder, QStringLiteral("suite"));
        // A link to a file that can be read is no reason to protect the suite, even if its content
        // does not parse.
        EXPECT_FALSE(defaults.protectedFileError());
        EXPECT_EQ(defaults.set(QStringLiteral("key"), 1), Result<void>());
    }
    // Renaming a new file onto the suite path would have replaced the link; the save has to go to
    // its target.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The link stands alone in its folder: temporary files and copies belong beside the real file.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System), QStringList{QStringLiteral("suite.json")});
    const QStringList aside =
        QDir(dotfiles).entryList({QStringLiteral("stillwick.json.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << "the damaged file is kept beside the real one";
    EXPECT_EQ(test::readFile(dotfiles + QLatin1Char('/') + aside.first()), QByteArray("{ not json"));
    EXPECT_EQ(QDir(dotfiles).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("stillwick.json"), aside.first()}))
        << "and the temporary file of the killed save is gone";
    EXPECT_EQ(Defaults(folder, QStringLiteral("suite")).intValue(QStringLiteral("key")), 1);
}

TEST(Defaults, ASuiteLinkThatLeadsNowhereIsReportedAndChangesStayInMemory)
{
    // Three ways to lead nowhere: a folder that is missing, a file that is missing in a folder
    // that exists, and a link to itself.
    for (const char *target : {"unmounted/suite.json", "elsewhere.json", "suite.json"}) {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("suite.json"));
        ASSERT_EQ(::symlink(target, QFile::encodeName(link).constData()), 0);
        Defaults defaults(dir.path(), QStringLiteral("suite"));
        ASSERT_TRUE(defaults.protectedFileError()) << target;
        const QString message = defaults.protectedFileError()->message;
        EXPECT_TRUE(message.startsWith(link) && message.contains(QStringLiteral("symbolic link")))
            << message.toStdString();
        EXPECT_TRUE(defaults.set(QStringLiteral("key"), 1).hasError());
        EXPECT_EQ(defaults.intValue(QStringLiteral("key")), 1);
        // The System filter is needed because Qt leaves broken links out of a listing otherwise.
        // The single name also shows that the save did not create the missing target, such as
        // elsewhere.json.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("suite.json")})
            << target;
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
}

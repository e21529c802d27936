/*
 * Runs the JSON history store against real files in a temporary folder made anew for each test,
 * under a fake clock whose time appears in the names of files set aside. The tests plant or save a
 * file, load it, often through a second store so that the answer has to come from disk, and then
 * compare the archive, the folder listing, file modes and the log. A missing history loads as
 * empty and an undecodable one is moved aside; where the history cannot be read, moved or located,
 * load reports an error and later saves through that store are refused. Sessions can then still be
 * kept with saveAside, and keptRuns finds them again.
 */
#include "sessions/JSONSessionStore.h"

#include "LogCapture.h"
#include "ResultPrinter.h"
#include "SessionsTestSupport.h"
#include "TestSupport.h"
#include "platform/fake/FakeClock.h"
#include "sessions/InMemorySessionStore.h"
#include "sessions/UuidText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace stillwick;

namespace {

QDateTime at(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// Each call makes new UUIDs, so two sample archives are never equal. A test that compares what it
// loaded has to hold on to the one it saved.
SessionArchive sampleArchive()
{
    Session s = test::session(SessionType::study, at("2026-08-01T10:00:00Z"), 900);
    // The distraction carries the id of its session, which the round trip test checks after
    // loading.
    s.distractions.append({QUuid::createUuid(), s.id, at("2026-08-01T10:01:00Z"),
                           QStringLiteral("org.example.app"), QStringLiteral("Example"), std::nullopt});
    SessionArchive archive;
    archive.sessions.append(s);
    archive.skips.append({QUuid::createUuid(), at("2026-08-01T10:02:00Z")});
    return archive;
}

// The listing is sorted by name, so it can be compared with a literal list. QDir::System is needed
// for links whose target is missing, which QDir otherwise leaves out.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Makes a folder refuse renames, also for root (who ignores permission bits): the immutable
// attribute when running as root, read-only permissions otherwise.
class FrozenFolder {
public:
    // Freezing can fail, for instance on a file system without the immutable attribute, so ask
    // frozen() before relying on it. The way chosen here is remembered, because the destructor has
    // to undo the same one.
    explicit FrozenFolder(const QString &folder) : m_folder(folder)
    {
        if (::geteuid() != 0) {
            m_frozen = QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            m_viaPermissions = true;
            return;
        }
        m_frozen = setImmutable(true);
    }
    // Thaws the folder, without which neither later steps nor the temporary folder's own clean-up
    // could change it. The permissions branch sets owner read, write and search rather than
    // restoring a remembered mode.
    ~FrozenFolder()
    {
        if (!m_frozen)
            return;
        if (m_viaPermissions)
            QFile::setPermissions(m_folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        else
            setImmutable(false);
    }
    bool frozen() const { return m_frozen; }

private:
    // Sets or clears the attribute and tells whether that worked. Opening for reading is enough,
    // and is still possible on a folder that is already immutable, so the same path serves for
    // thawing.
    bool setImmutable(bool on)
    {
        const int fd = ::open(m_folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            // The flags are read first and written back as a whole, so the folder's other
            // attributes stay as they were.
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QString m_folder;
    bool m_frozen = false;
    bool m_viaPermissions = false;
};

class JSONSessionStoreTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("history.json")); }
    QString folder() const { return m_dir.path(); }

    QTemporaryDir m_dir;
    // The time shows up in file names with hyphens for colons: 23:30:00 becomes 23-30-00. It stays
    // put until a test advances it, so two files set aside in one test can ask for the same name.
    FakeClock m_clock{at("2026-12-13T23:30:00Z")};
};

} // namespace

TEST_F(JSONSessionStoreTest, MissingFileLoadsEmptyAndCreatesNothing)
{
    JSONSessionStore store(path(), m_clock);
    EXPECT_EQ(store.load(), SessionArchive::empty());
    // A first run without a history is no error, and merely loading must not leave an empty file
    // behind.
    EXPECT_TRUE(filesIn(folder()).isEmpty());
}

TEST_F(JSONSessionStoreTest, SavesAtomicallyAndReadsBack)
{
    const SessionArchive archive = sampleArchive();
    {
        JSONSessionStore store(path(), m_clock);
        ASSERT_EQ(store.save(archive), Result<void>());
        // This archive holds the same session twice and no skips, so it differs from the first in
        // both lists. Saving the first again has to drop the extra session and bring the skip
        // back.
        SessionArchive twice = archive;
        twice.sessions.append(archive.sessions);
        twice.skips.clear();
        ASSERT_EQ(store.save(twice), Result<void>()); // replaces, does not add
        ASSERT_EQ(store.save(archive), Result<void>());
    }
    EXPECT_EQ(filesIn(folder()), QStringList{QStringLiteral("history.json")}); // no .tmp left
    // The file is byte for byte what the encoder gives, with nothing added by the store.
    EXPECT_EQ(test::readFile(path()), *JSONSessionStore::makeEncoder().encode(archive));

    // A new store has nothing in memory from the saves above, so this archive comes from the file.
    JSONSessionStore fresh(path(), m_clock);
    const Result<SessionArchive> loaded = fresh.load();
    ASSERT_EQ(loaded, archive);
    EXPECT_EQ(loaded->sessions[0].distractions[0].sessionID, archive.sessions[0].id);
}

// A save writes a new file and renames it over the history: the old file, still open in a
// reader or known by another name, keeps the old history whole.
TEST_F(JSONSessionStoreTest, ASaveReplacesTheFileAndNeverWritesIntoTheOldOne)
{
    JSONSessionStore store(path(), m_clock);
    const SessionArchive first = sampleArchive();
    ASSERT_EQ(store.save(first), Result<void>());
    const QByteArray before = test::readFile(path());
    const QString witness = folder() + QStringLiteral("/witness.json");
    // A hard link is a second name for the same file. Renaming a new file over history.json leaves
    // this name on the old contents, whereas writing in place would change what both names show.
    ASSERT_EQ(::link(QFile::encodeName(path()).constData(), QFile::encodeName(witness).constData()), 0);
    QFile reader(path());
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    SessionArchive second = first;
    second.sessions.append(test::session(SessionType::work, at("2026-08-02T10:00:00Z"), 600));
    ASSERT_EQ(store.save(second), Result<void>());
    EXPECT_EQ(test::readFile(path()), *JSONSessionStore::makeEncoder().encode(second));
    EXPECT_EQ(test::readFile(witness), before) << "the old file was written into";
    // The reader was opened before the second save and reads only now, through a descriptor that
    // still belongs to the old file.
    EXPECT_EQ(reader.readAll(), before);
}

TEST_F(JSONSessionStoreTest, AnArchiveThatCannotBeEncodedLeavesTheFileAlone)
{
    JSONSessionStore store(path(), m_clock);
    const SessionArchive good = sampleArchive();
    ASSERT_EQ(store.save(good), Result<void>());
    const QByteArray before = test::readFile(path());

    // Large enough to be written in pieces: the bad value sits in the last one.
    SessionArchive bad;
    for (int i = 0; i < 4100; ++i)
        bad.sessions.append(good.sessions[0]);
    // JSON has no way to write NaN, so the encoder has to fail, and it does so after 4099 good
    // sessions. The listing below shows that no partly written temporary file outlives the
    // failure.
    bad.sessions.last().plannedDuration = std::nan("");
    const Result<void> saved = store.save(bad);
    ASSERT_TRUE(saved.hasError());
    EXPECT_TRUE(saved.error().message.startsWith(QStringLiteral("the history could not be encoded")));
    EXPECT_EQ(test::readFile(path()), before);
    EXPECT_EQ(filesIn(folder()), QStringList{QStringLiteral("history.json")});
}

TEST_F(JSONSessionStoreTest, RecreatesADeletedFolder)
{
    const QString nested = folder() + QStringLiteral("/Stillwick/history.json");
    JSONSessionStore store(nested, m_clock);
    ASSERT_EQ(store.save(sampleArchive()), Result<void>());
    // The same store saves again after its folder is gone, so it cannot rely on having created the
    // folder once.
    ASSERT_TRUE(QDir(folder() + QStringLiteral("/Stillwick")).removeRecursively());
    EXPECT_EQ(store.save(sampleArchive()), Result<void>());
    EXPECT_TRUE(QFile::exists(nested));
}

TEST_F(JSONSessionStoreTest, ANewHistoryIsTheUsersAloneAndASavedOneKeepsItsMode)
{
    const QString nested = folder() + QStringLiteral("/Stillwick/history.json");
    JSONSessionStore store(nested, m_clock);
    ASSERT_EQ(store.save(sampleArchive()), Result<void>());
    EXPECT_EQ(test::modeOf(nested), 0600);
    EXPECT_EQ(test::modeOf(folder() + QStringLiteral("/Stillwick")), 0700);

    // A mode the user chose stays through every save.
    ASSERT_EQ(::chmod(QFile::encodeName(nested).constData(), 0640), 0);
    // A save puts a new file in place of the old, so the mode has to be carried over; with the
    // mode of a new history this would fall back to 0600.
    ASSERT_EQ(store.save(sampleArchive()), Result<void>());
    EXPECT_EQ(test::modeOf(nested), 0640);
}

TEST_F(JSONSessionStoreTest, LoadingRemovesWhatKilledSavesLeftAndNothingElse)
{
    const SessionArchive archive = sampleArchive();
    ASSERT_EQ(JSONSessionStore(path(), m_clock).save(archive), Result<void>());
    // The return type is spelled out because with Qt's string builder enabled the sum would be a
    // proxy object that refers to its parts, not a QString.
    const auto tmp = [](const QString &uuid) -> QString {
        return QStringLiteral("history.") + uuid + QStringLiteral(".tmp");
    };
    const QString stale = tmp(uuidText(QUuid::createUuid()));
    const QString alsoStale = tmp(uuidText(QUuid::createUuid()));
    const QString beingWritten = tmp(uuidText(QUuid::createUuid()));
    const QString aFolder = tmp(uuidText(QUuid::createUuid()));
    const QString aLink = tmp(uuidText(QUuid::createUuid()));
    // Near misses of the temporary name: a lower-case UUID, no UUID at all, something that is not
    // a UUID, another first part and a further suffix. Loading has to leave them alone, since they
    // may be the user's files.
    const QString notOurs[] = {tmp(QUuid::createUuid().toString(QUuid::WithoutBraces)), // lower case
                               QStringLiteral("history.json.tmp"), QStringLiteral("history.ABC.tmp"),
                               QStringLiteral("notes.") + uuidText(QUuid::createUuid()) +
                                   QStringLiteral(".tmp"),
                               tmp(uuidText(QUuid::createUuid())) + QStringLiteral(".bak")};
    for (const QString &name :
         QStringList{stale, alsoStale, beingWritten} + QStringList(std::begin(notOurs), std::end(notOurs)))
        ASSERT_TRUE(test::writeFile(folder() + QLatin1Char('/') + name, "partial"));
    // The folder and the link have fully matching names, so it is their type that has to spare
    // them. The link even points at the history itself.
    ASSERT_TRUE(QDir(folder()).mkdir(aFolder));
    ASSERT_TRUE(QFile::link(folder() + QStringLiteral("/history.json"), folder() + QLatin1Char('/') + aLink));
    // Giving a file to another owner takes root, so this case joins in just when the test runs as
    // root. It is then part of the listing taken below and has to survive as well.
    if (::geteuid() == 0) {
        const QString someoneElses = tmp(uuidText(QUuid::createUuid()));
        ASSERT_TRUE(test::writeFile(folder() + QLatin1Char('/') + someoneElses, "theirs"));
        ASSERT_EQ(
            ::chown(QFile::encodeName(folder() + QLatin1Char('/') + someoneElses).constData(), 65534, 65534),
            0);
    }
    // A save still running in another process holds its file locked.
    const int writer =
        ::open(QFile::encodeName(folder() + QLatin1Char('/') + beingWritten).constData(), O_RDWR);
    ASSERT_GE(writer, 0);
    // A flock lock belongs to the open file, not to the process. The store opens the file on its
    // own and so meets the lock, although the test runs in one process.
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    // The expectation is the real listing less the two stale files, so losing anything else shows
    // up too.
    QStringList kept = filesIn(folder());
    kept.removeOne(stale);
    kept.removeOne(alsoStale);
    test::LogCapture log;
    EXPECT_EQ(JSONSessionStore(path(), m_clock).load(), archive);
    EXPECT_EQ(filesIn(folder()), kept);
    EXPECT_TRUE(
        log.contains(QStringLiteral("stillwick.store info: removed 2 temporary files of interrupted saves")))
        << log.lines().join(QLatin1Char('\n')).toStdString();

    ::close(writer);
    // Closing the descriptor released the lock, which was all that set this file apart from the
    // stale ones.
    EXPECT_EQ(JSONSessionStore(path(), m_clock).load(), archive);
    kept.removeOne(beingWritten);
    EXPECT_EQ(filesIn(folder()), kept) << "once its writer is gone it goes too";
}

TEST_F(JSONSessionStoreTest, UndecodableFileIsMovedAsideUnderUniqueNames)
{
    test::LogCapture log;
    const QString firstAside = QStringLiteral("history.corrupt-2026-12-13T23-30-00Z.json");
    // The first text is not JSON at all; the second is valid JSON but not a whole history. Both
    // have to end the same way.
    for (const QByteArray &bad : {QByteArray("{ not json"), QByteArray("{\"schemaVersion\": 1}")}) {
        ASSERT_TRUE(test::writeFile(path(), bad));
        JSONSessionStore store(path(), m_clock);
        EXPECT_EQ(store.load(), SessionArchive::empty());
        // Once the file has been moved there is nothing left to protect, so the store stays free
        // to save.
        EXPECT_FALSE(store.protectedFileError());
        EXPECT_FALSE(QFile::exists(path()));
    }
    // Both within the same second: the second must not replace the first.
    QStringList files = filesIn(folder());
    ASSERT_EQ(files.size(), 2);
    // The first file gets the plain timestamped name. The second finds it taken and gets a further
    // part after a hyphen, which the test cannot foretell, so just its beginning is compared.
    ASSERT_TRUE(files.removeOne(firstAside));
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("history.corrupt-2026-12-13T23-30-00Z-")))
        << qPrintable(files[0]);
    EXPECT_EQ(test::readFile(folder() + QLatin1Char('/') + firstAside), QByteArray("{ not json"));
    EXPECT_EQ(test::readFile(folder() + QLatin1Char('/') + files[0]), QByteArray("{\"schemaVersion\": 1}"));
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines()[0].startsWith(
        QStringLiteral("stillwick.store critical: history.json could not be decoded (")));
    EXPECT_TRUE(
        log.lines()[0].endsWith(QStringLiteral("); moved to ") + folder() + QLatin1Char('/') + firstAside));

    // The next save starts a new history beside the kept files.
    JSONSessionStore store(path(), m_clock);
    EXPECT_EQ(store.save(sampleArchive()), Result<void>());
    // Two files set aside and the new history.json.
    EXPECT_EQ(filesIn(folder()).size(), 3);
}

TEST_F(JSONSessionStoreTest, UndecodableFileThatCannotBeMovedIsNeverSavedOver)
{
    ASSERT_TRUE(test::writeFile(path(), "{ not json"));
    JSONSessionStore store(path(), m_clock);
    {
        // The folder is frozen after the bad file was written and thawed at the end of this block.
        // The refusal checked afterwards therefore comes from what the store remembers, not from a
        // folder that still blocks it.
        FrozenFolder frozen(folder());
        if (!frozen.frozen())
            GTEST_SKIP() << "this file system cannot make a folder refuse renames";
        const Result<SessionArchive> loaded = store.load();
        ASSERT_TRUE(loaded.hasError());
        EXPECT_TRUE(loaded.error().message.contains(QStringLiteral("could not be moved aside")));
    }
    // Even once the folder accepts changes again, this store leaves the file alone.
    EXPECT_TRUE(store.protectedFileError());
    // The folder would take a save by now. Letting it through would replace the one copy of a
    // history that might still be repaired by hand.
    EXPECT_TRUE(store.save(sampleArchive()).hasError());
    EXPECT_EQ(test::readFile(path()), QByteArray("{ not json"));
    EXPECT_EQ(filesIn(folder()), QStringList{QStringLiteral("history.json")});
}

TEST_F(JSONSessionStoreTest, UnreadableFileIsReportedAndNeverSavedOver)
{
    // A history.json that exists but cannot be read (here: a link to a folder, which reads
    // with an error while the link itself could be replaced by a save).
    const QString elsewhere = folder() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, path()));
    JSONSessionStore store(path(), m_clock);
    const Result<SessionArchive> loaded = store.load();
    ASSERT_TRUE(loaded.hasError());
    EXPECT_TRUE(loaded.error().message.startsWith(QStringLiteral("history.json could not be read")));
    EXPECT_TRUE(store.save(sampleArchive()).hasError());
    // A rename onto this path would have succeeded and left a plain file, so the link still being
    // there shows that the store did not try.
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(filesIn(folder()), (QStringList{QStringLiteral("elsewhere"), QStringLiteral("history.json")}));
}

TEST_F(JSONSessionStoreTest, KeptRunsAreFoundBesideAndInTheSpareFolderOldestFirstAndOnlyTheUsersOwn)
{
    const QString spare = folder() + QStringLiteral("/spare");
    const SessionArchive older = sampleArchive();
    // The history's own folder is the first choice; the spare folder is used when that one fails.
    const Result<QString> beside = JSONSessionStore(path(), m_clock, spare).saveAside(older);
    ASSERT_EQ(beside, QString(folder() + QStringLiteral("/history.unsaved-2026-12-13T23-30-00Z.json")));

    // A later run whose history folder took nothing more (here a file stands in its place)
    // kept its run in the spare folder, a folder of the user's alone.
    ASSERT_TRUE(test::writeFile(folder() + QStringLiteral("/blocked"), ""));
    // With a plain file where a folder is needed, nothing can be created below it, and this holds
    // for root too, whom permission bits would not stop.
    SessionArchive newer = older;
    newer.skips.append({QUuid::createUuid(), at("2026-12-13T23:31:00Z")});
    // One minute on, the name changes from 23-30-00 to 23-31-00, which gives the two runs an order
    // to be checked.
    m_clock.advance(60);
    const Result<QString> spared =
        JSONSessionStore(folder() + QStringLiteral("/blocked/history.json"), m_clock, spare).saveAside(newer);
    ASSERT_TRUE(spared.ok()) << spared.error().message.toStdString();
    EXPECT_EQ(*spared, QString(spare + QStringLiteral("/history.unsaved-2026-12-13T23-31-00Z.json")));
    EXPECT_EQ(test::modeOf(spare), 0700);
    EXPECT_EQ(test::modeOf(*spared), 0600);

    JSONSessionStore store(path(), m_clock, spare);
    // This store was given a different history path from the one that wrote the spare copy, yet it
    // finds it, because both name the same spare folder. The copy beside the history comes first
    // as the older.
    const QList<SessionStore::KeptRun> runs = store.keptRuns();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].location, *beside);
    EXPECT_EQ(runs[0].archive, older);
    EXPECT_EQ(runs[1].location, *spared);
    EXPECT_EQ(runs[1].archive, newer);

    // What someone else could have written is never read.
    ASSERT_TRUE(QFile::setPermissions(*spared, QFile::permissions(*spared) | QFileDevice::WriteOther));
    // The run that remains is the one beside the history; its file and folder were not touched.
    EXPECT_EQ(store.keptRuns().size(), 1) << "a kept file others may write to";
    // The file goes back to 0600 first, so that in the next check the folder's mode is the one
    // reason left to skip it.
    ASSERT_TRUE(QFile::setPermissions(*spared, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(spare, QFile::permissions(spare) | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther));
    EXPECT_EQ(store.keptRuns().size(), 1) << "a spare folder others may look into";

    // Only kept runs of this history are ever removed.
    EXPECT_TRUE(store.removeKeptRun(path()).hasError());
    // The path alone decides here: the live history and an unrelated file are both refused,
    // although both exist and could be deleted.
    EXPECT_TRUE(store.removeKeptRun(folder() + QStringLiteral("/blocked")).hasError());
    EXPECT_EQ(store.removeKeptRun(*beside), Result<void>());
    EXPECT_FALSE(QFileInfo::exists(*beside));
    // Removing a run twice succeeds, so a caller may repeat a removal without first checking for
    // the file.
    EXPECT_EQ(store.removeKeptRun(*beside), Result<void>()) << "already gone";
}

TEST_F(JSONSessionStoreTest, AHistoryThatIsALinkIsWrittenThroughAndTheLinkKept)
{
    // The history lives in a synced folder of the user's, linked from ours.
    const QString synced = folder() + QStringLiteral("/synced");
    ASSERT_TRUE(QDir().mkpath(synced));
    const QString real = synced + QStringLiteral("/stillwick-history.json");
    const SessionArchive archive = sampleArchive();
    ASSERT_EQ(JSONSessionStore(real, m_clock).save(SessionArchive::empty()), Result<void>());
    // A mode other than the 0600 of a new history, so that the check after the save can tell that
    // the real file's mode was kept.
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    // The target is relative and so counts from the folder the link is in, not from the working
    // directory of the test.
    ASSERT_EQ(::symlink("synced/stillwick-history.json", QFile::encodeName(path()).constData()), 0);

    JSONSessionStore store(path(), m_clock);
    EXPECT_EQ(store.load(), SessionArchive::empty());
    ASSERT_EQ(store.save(archive), Result<void>());
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    // The real file's folder holds nothing but the history, so the save left no temporary file
    // there.
    EXPECT_EQ(filesIn(synced), QStringList{QStringLiteral("stillwick-history.json")});
    EXPECT_EQ(test::modeOf(real), 0640);
    EXPECT_EQ(JSONSessionStore(real, m_clock).load(), archive);

    // A killed save's leftover and a damaged history, both beside the real file.
    const QString stale = QStringLiteral("history.") + uuidText(QUuid::createUuid()) + QStringLiteral(".tmp");
    // The leftover has to be looked for in the real file's folder, not in the link's. Its name
    // begins with "history." even though the real file is called stillwick-history.json, and the
    // same goes for the damaged copy below.
    ASSERT_TRUE(test::writeFile(synced + QLatin1Char('/') + stale, "partial"));
    ASSERT_TRUE(test::writeFile(real, "{ not json"));
    test::LogCapture log;
    EXPECT_EQ(JSONSessionStore(path(), m_clock).load(), SessionArchive::empty());
    const QString aside = QStringLiteral("history.corrupt-2026-12-13T23-30-00Z.json");
    EXPECT_EQ(filesIn(synced), QStringList{aside});
    EXPECT_EQ(test::readFile(synced + QLatin1Char('/') + aside), QByteArray("{ not json"));
    // Moving the damaged history is the one problem logged; clearing the leftover does not count
    // as one.
    ASSERT_EQ(log.problems().size(), 1);
    EXPECT_TRUE(log.problems()[0].endsWith(QStringLiteral("; moved to ") + synced + QLatin1Char('/') + aside))
        << log.problems()[0].toStdString();
    // With the real file moved away the link now leads nowhere, but it is still the user's and
    // stays.
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(filesIn(folder()), (QStringList{QStringLiteral("history.json"), QStringLiteral("synced")}));
}

TEST_F(JSONSessionStoreTest, AHistoryLinkThatLeadsNowhereIsReportedAndTheRunKeptAside)
{
    // Where the user's history is cannot be told (a drive not mounted now, a link in a circle):
    // nothing is made in its place, and this run's sessions go beside the link.
    struct Case {
        const char *name;
        const char *target;
        const char *says;
    };
    // In the last case the link is itself named history.json, so it points at itself.
    const Case cases[] = {
        {"a link into a folder that is not there", "unmounted/history.json", "whose folder does not exist"},
        {"a link to a file that is not there", "synced/history.json", "which does not exist"},
        {"a link in a circle", "history.json", "symbolic links, or in a circle"},
    };
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/synced")));
    for (const Case &c : cases) {
        ASSERT_EQ(::symlink(c.target, QFile::encodeName(path()).constData()), 0);
        JSONSessionStore store(path(), m_clock);
        const Result<SessionArchive> loaded = store.load();
        ASSERT_TRUE(loaded.hasError()) << c.name;
        EXPECT_TRUE(loaded.error().message.contains(QString::fromLatin1(c.says)))
            << c.name << ": " << loaded.error().message.toStdString();
        const SessionArchive run = sampleArchive();
        EXPECT_TRUE(store.save(run).hasError()) << c.name;
        const Result<QString> kept = store.saveAside(run);
        ASSERT_TRUE(kept.ok()) << c.name;
        // A run kept aside is an ordinary history file that another store can open by its path.
        EXPECT_EQ(JSONSessionStore(kept.value(), m_clock).load(), run) << c.name;
        EXPECT_TRUE(QFileInfo(path()).isSymLink()) << c.name;
        // Together with the next check this shows that neither the missing file nor the missing
        // folder was made up where the link points.
        EXPECT_EQ(filesIn(folder() + QStringLiteral("/synced")), QStringList()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/unmounted"))) << c.name;
        // Clears the way for the next case: symlink fails on a name that exists, and the kept run
        // would be in the way of the same timestamp. Removing path() deletes the link itself.
        ASSERT_TRUE(QFile::remove(path()) && QFile::remove(kept.value()));
    }
}

TEST(InMemorySessionStore, ReturnsTheLastSavedArchive)
{
    InMemorySessionStore store;
    EXPECT_EQ(store.load(), SessionArchive::empty());
    ASSERT_EQ(store.save(sampleArchive()), Result<void>());
    const SessionArchive saved = sampleArchive();
    // The archive saved before this one has other UUIDs, so the comparison below would fail if the
    // store held on to the first or joined the two.
    ASSERT_EQ(store.save(saved), Result<void>());
    EXPECT_EQ(store.load(), saved);
}

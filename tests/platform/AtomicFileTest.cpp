/*
 * Exercises atomic file replacement and private folder creation on real files in temporary
 * folders, judging them by content, mode, inode and directory listing. A write goes to a temporary
 * file that is then renamed over the target, or over the file a symbolic link leads to. Failures
 * are brought about by a folder in the temporary file's place, a replaced sync function, missing
 * folders and broken links. Where a write of new content fails, the tests check that the old state
 * is intact.
 */
#include "platform/AtomicFile.h"

#include "QtPrinters.h"
#include "ResultPrinter.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace stillwick;

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.json"));
    ASSERT_EQ(writeFileAtomically(path, "first"), Result<void>());
    // The first write picks its own temporary name and the second is given one. The listing below
    // must show neither.
    ASSERT_EQ(writeFileAtomically(path, "second", {.tempFileName = QStringLiteral("history.ABC.tmp")}),
              Result<void>());
    EXPECT_EQ(test::readFile(path), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("history.json")});
}

TEST(AtomicFile, ReportsTheErrorAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.json"));
    ASSERT_EQ(writeFileAtomically(path, "intact"), Result<void>());

    // A folder standing where the temporary file must go makes the write fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("blocked.tmp")));
    // The error has to name the temporary file, since that is the path that could not be written,
    // while the target keeps its content.
    const Result<void> written =
        writeFileAtomically(path, "lost", {.tempFileName = QStringLiteral("blocked.tmp")});
    ASSERT_TRUE(written.hasError());
    EXPECT_TRUE(written.error().message.contains(QStringLiteral("blocked.tmp")));
    EXPECT_EQ(test::readFile(path), QByteArray("intact"));

    // A missing parent folder is not created by the write; it is reported as an error.
    const auto missingFolder = writeFileAtomically(dir.filePath(QStringLiteral("nope/data.json")), "x");
    ASSERT_TRUE(missingFolder.hasError());
    EXPECT_FALSE(missingFolder.error().message.isEmpty());
}

// A reader holding the old file (open, or by another name) keeps reading the old content: the
// new content goes to a file of its own that is renamed over the name, and the old file is
// never written to, also by a writer fed in pieces.
TEST(AtomicFile, TheNewContentIsRenamedInPlaceOfTheOldFileNeverWrittenIntoIt)
{
    // Gives 0 when the file cannot be examined.
    const auto inode = [](const QString &path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    // Looks at both names between the last write and the commit, the one moment when an early
    // change to the target would show.
    const auto pieceByPiece = [](const QString &path, const QString &witness) {
        AtomicFileWriter writer(path);
        EXPECT_EQ(writer.open(), Result<void>());
        EXPECT_EQ(writer.write("new "), Result<void>());
        EXPECT_EQ(writer.write("content"), Result<void>());
        EXPECT_EQ(test::readFile(path), QByteArray("old")) << "untouched until the commit";
        EXPECT_EQ(test::readFile(witness), QByteArray("old"));
        return writer.commit();
    };
    // A single call leaves no moment in between to look, so the witness goes unused here and is
    // checked after the write.
    const auto atOnce = [](const QString &path, const QString &) {
        return writeFileAtomically(path, QList<QByteArray>{"new ", "content"});
    };
    using Write = std::function<Result<void>(const QString &path, const QString &witness)>;
    const std::pair<const char *, Write> writers[] = {{"piece by piece", pieceByPiece}, {"at once", atOnce}};
    for (const auto &[name, write] : writers) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.json"));
        const QString witness = dir.filePath(QStringLiteral("witness.json"));
        ASSERT_TRUE(test::writeFile(path, "old"));
        // A hard link gives the old file a second name. Renaming over the first name leaves this
        // one on the old inode, whereas writing in place would change what both names show.
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(witness).constData()), 0);
        const ino_t before = inode(path);
        const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);

        ASSERT_EQ(write(path, witness), Result<void>());
        EXPECT_EQ(test::readFile(path), QByteArray("new content"));
        EXPECT_EQ(test::readFile(witness), QByteArray("old")) << "the old file was written into";
        // Zeroed and larger than the old content, so the bytes read end in a null and any longer
        // content would show up as more than 3 bytes.
        char held[16] = {};
        EXPECT_EQ(::pread(reader, held, sizeof held, 0), 3);
        EXPECT_EQ(QByteArray(held), QByteArray("old"));
        // The witness and the open descriptor keep the old inode in use, so its number cannot be
        // handed to the new file and make this comparison misleading.
        EXPECT_NE(inode(path), before) << "the name leads to another file";
        ::close(reader);
    }
}

namespace {

// The sync function is passed just an int, so the error it should report comes through this
// variable, set before each write.
int syncError = 0;
// Fails the way fsync does, with -1 and the reason in errno.
int failingSync(int)
{
    errno = syncError;
    return -1;
}

} // namespace

TEST(AtomicFile, AFileSystemWithoutSyncIsWrittenARealSyncErrorIsNot)
{
    struct Case {
        int error;
        bool written;
    };
    // EINVAL and ENOTSUP mean that the file system offers no sync, so the write goes through. EIO
    // and ENOSPC mean the data may not have reached the disk, so the old file must stay.
    for (const Case c : {Case{EINVAL, true}, Case{ENOTSUP, true}, Case{EIO, false}, Case{ENOSPC, false}}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.json"));
        ASSERT_EQ(writeFileAtomically(path, "old"), Result<void>());
        syncError = c.error;
        const Result<void> written = writeFileAtomically(path, "new", {.sync = failingSync});
        EXPECT_EQ(written.ok(), c.written) << std::strerror(c.error);
        EXPECT_EQ(test::readFile(path), c.written ? QByteArray("new") : QByteArray("old"))
            << std::strerror(c.error);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("data.json")})
            << "no temporary file is left";
        if (!c.written) {
            // The system's own wording must reach the caller, so the error text has to be taken
            // before another call overwrites errno.
            EXPECT_TRUE(written.error().message.contains(QString::fromLocal8Bit(std::strerror(c.error))))
                << written.error().message.toStdString();
        }
    }
}

TEST(AtomicFile, AReplacedFileKeepsItsModeANewOneGetsTheAskedMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    // 0400 is among the modes because a rename needs write permission on the folder, not on the
    // file, so even a read-only file can be replaced and must come out read-only.
    for (const mode_t mode : {0600, 0640, 0644, 0400}) {
        ASSERT_TRUE(test::writeFile(path, "old"));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        ASSERT_EQ(writeFileAtomically(path, "new"), Result<void>());
        EXPECT_EQ(test::modeOf(path), int(mode));
        ASSERT_EQ(writeFileAtomically(path, "newer", {.ownerOnly = true}), Result<void>());
        EXPECT_EQ(test::modeOf(path), int(mode))
            << "owner-only is for new files; a replaced one keeps its mode";
        // Gives the owner write permission back, since a mode such as 0400 could keep an ordinary
        // user from refilling the file in a following round.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    }

    const QString fresh = dir.filePath(QStringLiteral("history.json"));
    ASSERT_EQ(writeFileAtomically(fresh, "x", {.ownerOnly = true}), Result<void>());
    EXPECT_EQ(test::modeOf(fresh), 0600);
}

TEST(AtomicFile, APrivateFolderIsOwnerOnlyAndAnExistingOneIsLeftAlone)
{
    QTemporaryDir dir;
    const QString nested = dir.filePath(QStringLiteral("a/b/c"));
    // None of the three levels exists yet. Each one made on the way must be 0700, not just the
    // innermost.
    ASSERT_EQ(makePrivateFolder(nested), Result<void>());
    for (const QString &folder :
         {dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("a/b")), nested})
        EXPECT_EQ(test::modeOf(folder), 0700) << folder.toStdString();

    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    // Set explicitly because the mode mkdir gives depends on the umask. The check below needs a
    // known mode other than 0700 to tell that the folder was left alone.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    ASSERT_EQ(makePrivateFolder(shared + QStringLiteral("/mine")), Result<void>());
    EXPECT_EQ(test::modeOf(shared), 0755);
    EXPECT_EQ(test::modeOf(shared + QStringLiteral("/mine")), 0700);

    ASSERT_TRUE(test::writeFile(dir.filePath(QStringLiteral("file")), "x"));
    EXPECT_TRUE(makePrivateFolder(dir.filePath(QStringLiteral("file/below"))).hasError());
}

TEST(AtomicFile, AWriteThroughALinkChangesItsTargetAndKeepsTheLink)
{
    // The user keeps the real files in a folder of their own and links to them. "@" stands for
    // the test's folder, for a link that names its target in full.
    struct Link {
        const char *path;
        // A relative target is resolved from the folder holding the link, so "../real/data.json"
        // in app leads to real/data.json.
        const char *target;
    };
    struct Case {
        const char *name;
        std::vector<Link> links;
        const char *changed; // the file the write to app/data.json must change
        // Whether the target is made beforehand. It decides which mode the written file should
        // have.
        bool existed;
    };
    const Case cases[] = {
        {"a link to a file elsewhere", {{"app/data.json", "../real/data.json"}}, "real/data.json", true},
        {"a chain of links through another folder",
         {{"app/data.json", "../hop/data.json"}, {"hop/data.json", "../real/renamed.json"}},
         "real/renamed.json",
         true},
        {"a link naming its target in full", {{"app/data.json", "@/real/data.json"}}, "real/data.json", true},
        {"a link to a file not made yet", {{"app/data.json", "../real/new.json"}}, "real/new.json", false},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        for (const char *folder : {"app", "hop", "real"})
            ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(folder)));
        const auto at = [&](const char *relative) { return dir.filePath(QString::fromLatin1(relative)); };
        const QString changed = at(c.changed);
        if (c.existed) {
            ASSERT_TRUE(test::writeFile(changed, "old"));
            // 0640 differs from the 0600 that ownerOnly gives a new file, so the mode check can
            // tell a kept mode from a fresh one.
            ASSERT_EQ(::chmod(QFile::encodeName(changed).constData(), 0640), 0);
        }
        for (const Link &link : c.links) {
            const QString target = QString::fromLatin1(link.target).replace(QLatin1Char('@'), dir.path());
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                                QFile::encodeName(at(link.path)).constData()),
                      0);
        }

        // The owner-only request has to be judged by the file at the end of the links: an existing
        // one keeps 0640, a new one gets 0600.
        ASSERT_EQ(writeFileAtomically(at("app/data.json"), "new", {.ownerOnly = true}), Result<void>())
            << c.name;
        EXPECT_EQ(test::readFile(changed), QByteArray("new")) << c.name;
        EXPECT_EQ(test::modeOf(changed), c.existed ? 0640 : 0600) << c.name;
        // Renaming over the link itself would leave a regular file in its place and cut the user's
        // real file off. In the chain, the middle link must survive too.
        for (const Link &link : c.links)
            EXPECT_TRUE(QFileInfo(at(link.path)).isSymLink()) << c.name << ": " << link.path;
        EXPECT_EQ(QDir(at("real")).entryList(QDir::Files | QDir::System),
                  QStringList{QFileInfo(changed).fileName()})
            << c.name << ": the temporary file was renamed beside the real file";
    }
}

TEST(AtomicFile, ALinkThatLeadsNowhereIsAnErrorAndChangesNothing)
{
    QTemporaryDir dir;
    const QString loop = dir.filePath(QStringLiteral("loop.json"));
    // Each of the two links names the other, so following them never arrives at a file.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("back.json")), loop));
    ASSERT_TRUE(QFile::link(loop, dir.filePath(QStringLiteral("back.json"))));
    const QString lost = dir.filePath(QStringLiteral("lost.json"));
    // Here the folder of the target is missing too. That sets it apart from the link to a file not
    // made yet, which succeeds because its folder exists.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("unmounted/lost.json")), lost));
    // QDir::System is needed for links whose target is missing to be listed; without it these
    // entries would drop out and the comparison at the end would show little.
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

    // The message must name the link the caller asked for as well as the reason, since the caller
    // may not know where the link leads.
    for (const auto &[path, reason] : {std::pair{loop, QStringLiteral("symbolic links")},
                                       std::pair{lost, QStringLiteral("does not exist")}}) {
        const Result<void> written = writeFileAtomically(path, "new");
        ASSERT_TRUE(written.hasError()) << path.toStdString();
        EXPECT_TRUE(written.error().message.contains(path) && written.error().message.contains(reason))
            << written.error().message.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before);
}

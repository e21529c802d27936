#include "platform/AtomicFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.json"));
    ASSERT_FALSE(writeFileAtomically(path, "first"));
    ASSERT_FALSE(writeFileAtomically(path, "second", QStringLiteral("history.ABC.tmp")));
    EXPECT_EQ(test::readFile(path), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("history.json")});
}

TEST(AtomicFile, ReportsTheErrorAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.json"));
    ASSERT_FALSE(writeFileAtomically(path, "intact"));

    // A folder standing where the temporary file must go makes the write fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("blocked.tmp")));
    const auto error = writeFileAtomically(path, "lost", QStringLiteral("blocked.tmp"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.contains(QStringLiteral("blocked.tmp")));
    EXPECT_EQ(test::readFile(path), QByteArray("intact"));

    const auto missingFolder = writeFileAtomically(dir.filePath(QStringLiteral("nope/data.json")), "x");
    ASSERT_TRUE(missingFolder);
    EXPECT_FALSE(missingFolder->message.isEmpty());
}

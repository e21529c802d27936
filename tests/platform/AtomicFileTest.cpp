#include "platform/AtomicFile.h"

#include "ResultPrinter.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.json"));
    ASSERT_EQ(writeFileAtomically(path, "first"), Result<void>());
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
    const Result<void> written =
        writeFileAtomically(path, "lost", {.tempFileName = QStringLiteral("blocked.tmp")});
    ASSERT_TRUE(written.hasError());
    EXPECT_TRUE(written.error().message.contains(QStringLiteral("blocked.tmp")));
    EXPECT_EQ(test::readFile(path), QByteArray("intact"));

    const auto missingFolder = writeFileAtomically(dir.filePath(QStringLiteral("nope/data.json")), "x");
    ASSERT_TRUE(missingFolder.hasError());
    EXPECT_FALSE(missingFolder.error().message.isEmpty());
}

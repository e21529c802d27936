#include "ResultPrinter.h"
#include "platform/fake/FakeClock.h"
#include "sessions/JSONSessionStore.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

using namespace stillwick;

namespace {

int environmentNumber(const char *name, int otherwise)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : otherwise;
}

QStringList filesNamed(const QDir &folder, const QString &pattern)
{
    return folder.entryList({pattern}, QDir::Files | QDir::Hidden);
}

} // namespace

// A process saving a growing history is killed at random moments, between saves and in the middle
// of them. After every kill the history loads and holds every session whose save had returned,
// and loading clears the temporary files the killed saves left. STILLWICK_KILL_ROUNDS sets how
// many kills (a long run: a few thousand), STILLWICK_KILL_SEED the random moments.
TEST(HistoryKill, EverySavedSessionSurvivesAKillAtAnyMoment)
{
    const int rounds = environmentNumber("STILLWICK_KILL_ROUNDS", 200);
    const quint32 seed = quint32(environmentNumber("STILLWICK_KILL_SEED", 20261215));
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    const QString path = folder.filePath(QStringLiteral("history.json"));
    FakeClock clock;

    QSet<QUuid> confirmed;
    int killedMidway = 0; // kills that left a temporary file: a save was under way
    qsizetype leftByKills = 0;
    qsizetype leftAfterLoading = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.setProgram(QStringLiteral(STILLWICK_HISTORY_SAVE_CHILD));
        child.setArguments({path});
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start();
        ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();

        // Let it confirm a few saves, then kill it a random while later, which lands before,
        // inside or after the next save.
        QByteArray output;
        for (int saves = int(random.bounded(4));
             output.count('\n') < saves && child.waitForReadyRead(10'000);)
            output += child.readAllStandardOutput();
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(4000)));
        ASSERT_EQ(child.state(), QProcess::Running)
            << "the saving process stopped on its own: " << child.readAllStandardError().toStdString();
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10'000));
        output += child.readAllStandardOutput();

        for (const QByteArray &line : output.split('\n')) {
            if (line.isEmpty())
                continue; // the end of the last whole line
            const QUuid id = QUuid::fromString(QLatin1String(line));
            ASSERT_FALSE(id.isNull()) << "not an identity: " << line.toStdString();
            confirmed.insert(id);
        }
        if (const qsizetype left = filesNamed(dir, QStringLiteral("history.*.tmp")).size(); left > 0) {
            ++killedMidway;
            leftByKills += left;
        }

        JSONSessionStore store(path, clock);
        const Result<SessionArchive> loaded = store.load();
        ASSERT_TRUE(loaded.ok()) << loaded.error().message.toStdString() << " after kill " << round + 1;
        QSet<QUuid> stored;
        for (const Session &session : loaded->sessions)
            stored.insert(session.id);
        ASSERT_TRUE(stored.contains(confirmed))
            << (confirmed - stored).size() << " saved sessions lost after kill " << round + 1;
        ASSERT_EQ(filesNamed(dir, QStringLiteral("history.corrupt-*")), QStringList())
            << "after kill " << round + 1;
        leftAfterLoading += filesNamed(dir, QStringLiteral("history.*.tmp")).size();
    }
    std::printf("kills %d (%d in the middle of a save), sessions confirmed %lld, temporary files left by the "
                "kills %lld, left after loading %lld\n",
                rounds, killedMidway, qlonglong(confirmed.size()), qlonglong(leftByKills),
                qlonglong(leftAfterLoading));
    EXPECT_EQ(leftAfterLoading, 0);
    EXPECT_GT(killedMidway, 0) << "no kill landed inside a save";
}

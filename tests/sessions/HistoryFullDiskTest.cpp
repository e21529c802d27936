// The history on a full disk: a small memory file system as the history's folder, filled to
// the brim, and the spare folder on the disk the tests run on.
#include "FullFileSystem.h"
#include "LogCapture.h"
#include "ResultPrinter.h"
#include "SessionsTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC);
constexpr int diskKiB = 64;

class HistoryFullDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::optional<QString> &why = m_disk.unavailable())
            GTEST_SKIP() << why->toStdString();
    }

    std::unique_ptr<SessionManager> launch()
    {
        return std::make_unique<SessionManager>(std::make_shared<JSONSessionStore>(path(), m_clock, spare()),
                                                m_preferences, m_clock);
    }
    // Fills the disk and says how full it is.
    void fill()
    {
        const qint64 taken = m_disk.fill();
        std::printf("a %lld KiB file system, %lld bytes filled in, %lld bytes left\n",
                    m_disk.sizeBytes() / 1024, taken, m_disk.freeBytes());
        ASSERT_EQ(m_disk.freeBytes(), 0);
    }
    // What a reader of the history file finds.
    SessionArchive onDisk() { return JSONSessionStore(path(), m_clock).load().valueOr(SessionArchive{}); }
    QStringList keptRuns() const
    {
        QStringList found;
        for (const QString &folder : {m_disk.path(), spare()})
            for (const QString &name :
                 QDir(folder).entryList({QStringLiteral("history.unsaved-*")}, QDir::Files))
                found.append(folder + QLatin1Char('/') + name);
        return found;
    }

    QString path() const { return m_disk.path() + QStringLiteral("/history.json"); }
    QString spare() const { return m_home.path() + QStringLiteral("/spare"); }

    QTemporaryDir m_home;
    test::FullFileSystem m_disk{m_home.path() + QStringLiteral("/data"), diskKiB};
    PreferencesStore m_preferences{std::make_shared<Defaults>(m_home.path(), QStringLiteral("prefs")),
                                   [] { return QStringList(); }};
    FakeClock m_clock{t0};
};

} // namespace

TEST_F(HistoryFullDiskTest, ASessionEndedOnAFullDiskIsSavedOnceThereIsRoomAndNeverClaimedBefore)
{
    test::LogCapture log;
    std::unique_ptr<SessionManager> manager = launch();
    manager->start(test::mode(QStringLiteral("Work")), 600);
    ASSERT_FALSE(manager->lastSaveError());
    fill();

    m_clock.advance(600); // the session completes
    ASSERT_FALSE(manager->currentSession());
    ASSERT_TRUE(manager->lastSaveError());
    EXPECT_EQ(manager->lastSaveError()->message,
              QStringLiteral("cannot write ") + path() + QStringLiteral(": No space left on device"));
    // The file still says what was saved: the session running.
    ASSERT_EQ(onDisk().sessions.size(), 1);
    EXPECT_EQ(onDisk().sessions[0].status, SessionStatus::running);
    EXPECT_EQ(QDir(m_disk.path()).entryList(QDir::Files), QStringList{QStringLiteral("history.json")})
        << "a failed write leaves nothing behind";
    // The whole run waits on the other file system.
    ASSERT_TRUE(manager->unsavedRunFile());
    EXPECT_EQ(QFileInfo(*manager->unsavedRunFile()).absolutePath(), spare());
    EXPECT_EQ(JSONSessionStore(*manager->unsavedRunFile(), m_clock).load(), manager->archive());

    m_clock.advance(SessionManager::saveRetryInterval);
    EXPECT_TRUE(manager->lastSaveError()) << "still full";
    EXPECT_EQ(onDisk().sessions[0].status, SessionStatus::running);

    m_disk.makeRoom();
    m_clock.advance(SessionManager::saveRetryInterval);
    EXPECT_FALSE(manager->lastSaveError());
    EXPECT_EQ(onDisk(), manager->archive());
    EXPECT_EQ(onDisk().sessions[0].status, SessionStatus::completed);
    EXPECT_EQ(keptRuns(), QStringList()) << "the copy kept aside went once saved";
    EXPECT_FALSE(manager->unsavedRunFile());
    EXPECT_TRUE(log.contains(QStringLiteral("stillwick.session info: saved the history again")));
}

TEST_F(HistoryFullDiskTest, ARunThatQuitsOnAFullDiskIsTakenInAtTheNextStarts)
{
    test::LogCapture log;
    std::unique_ptr<SessionManager> manager = launch();
    manager->start(test::mode(QStringLiteral("Work")), 600);
    fill();
    m_clock.advance(600);
    const SessionArchive completed = manager->archive();
    ASSERT_EQ(completed.sessions.size(), 1);
    ASSERT_EQ(completed.sessions[0].status, SessionStatus::completed);
    manager.reset(); // quits, the disk still full
    ASSERT_EQ(keptRuns().size(), 1);
    EXPECT_EQ(onDisk().sessions[0].status, SessionStatus::running);

    // The next start finds the kept run and shows it, though it cannot save it yet.
    m_clock.advance(3600);
    manager = launch();
    EXPECT_EQ(manager->archive(), completed);
    EXPECT_FALSE(manager->currentSession()) << "the session ended before the quit";
    EXPECT_TRUE(manager->lastSaveError());
    EXPECT_TRUE(log.contains(QStringLiteral("stillwick.session warning: took in 1 sessions from ") +
                             keptRuns().first() + QStringLiteral(", which an earlier run kept aside")));
    manager->recordSkip();
    const SessionArchive second = manager->archive();
    manager.reset();
    EXPECT_EQ(keptRuns().size(), 2) << "the first run's copy stays until a save holds it";

    // With room again, the start after that saves both runs and removes their copies.
    m_disk.makeRoom();
    m_clock.advance(3600);
    manager = launch();
    EXPECT_FALSE(manager->lastSaveError());
    EXPECT_EQ(manager->archive(), second);
    EXPECT_EQ(onDisk(), second);
    EXPECT_EQ(keptRuns(), QStringList());
}

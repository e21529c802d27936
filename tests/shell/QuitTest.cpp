// What a quit does before the app ends: a running session is saved with its focus up to the
// quit, the save that failed is tried once more, and when the disk is still full the user is
// told the sessions are not saved and where their copy is; settings that still cannot be saved
// are said to be lost. An exit with no event loop left (the display gone) saves the same, quietly.
#include "FullFileSystem.h"
#include "HubFixture.h"
#include "LogCapture.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "sessions/JSONSessionStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/NotificationService.h"
#include "testing/Fixtures.h"
#include "testing/TaskOutcome.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <gtest/gtest.h>

namespace stillwick {
namespace {

class QuitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub.build();
        disk.emplace(QFileInfo(hub.home.historyPath()).path(), 64);
        if (const std::optional<QString> &why = disk->unavailable())
            GTEST_SKIP() << why->toStdString();
    }

    // Quits; the fake notifications answer at once, so nothing waits.
    void quit()
    {
        const auto quitting = test::start(hub.hub().prepareToQuit());
        ASSERT_TRUE(quitting->done);
    }

    SessionManager &sessions() { return hub.hub().sessions(); }
    const QList<Notifications::Notice> &notices() const { return hub.fakes.notifications.posted(); }

    test::Hub hub;
    std::optional<test::FullFileSystem> disk;
};

TEST_F(QuitTest, AHistoryTheDiskStillRefusesIsToldWithWhereItsCopyIs)
{
    disk->fill();
    sessions().start(test::mode(QStringLiteral("Work")));
    ASSERT_TRUE(sessions().lastSaveError());
    ASSERT_TRUE(sessions().unsavedRunFile());
    const QString copy = *sessions().unsavedRunFile();
    ASSERT_TRUE(copy.startsWith(Paths::runtimeFolder() + QLatin1Char('/'))) << "the disk is full: kept aside";

    test::LogCapture log("stillwick.app");
    quit();
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices().first().title, QStringLiteral("Stillwick could not save your sessions"));
    EXPECT_EQ(
        notices().first().body,
        QStringLiteral("The history could not be written (cannot write ") + hub.home.historyPath() +
            QStringLiteral(": No space left on device). A copy of this run's sessions is in ") + copy +
            QStringLiteral(", a folder that is emptied when you log out: copy it somewhere else to keep "
                           "it. Stillwick takes it in when it starts again before then."));
    EXPECT_TRUE(notices().first().actions.isEmpty());
    EXPECT_EQ(log.messages(),
              QStringList{QStringLiteral("quitting with this run's sessions not in the history: "
                                         "cannot write ") +
                          hub.home.historyPath() +
                          QStringLiteral(": No space left on device; a copy is in ") + copy});
    EXPECT_EQ(JSONSessionStore(copy, hub.fakes.clock).load(), sessions().archive())
        << "the copy holds the run";
}

TEST_F(QuitTest, ADiskWithRoomAgainTakesTheRunAtQuitAndNothingIsSaid)
{
    disk->fill();
    sessions().start(test::mode(QStringLiteral("Work")));
    sessions().pause(PauseReason::user);
    ASSERT_TRUE(sessions().lastSaveError());
    const QString copy = sessions().unsavedRunFile().value_or(QString());
    disk->makeRoom();

    quit();
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_FALSE(sessions().lastSaveError());
    EXPECT_FALSE(QFileInfo::exists(copy)) << "the history holds what the copy held";
    const Result<SessionArchive> saved = JSONSessionStore(hub.home.historyPath(), hub.fakes.clock).load();
    ASSERT_TRUE(saved.ok());
    ASSERT_EQ(saved->sessions.size(), 1);
    EXPECT_EQ(saved->sessions.first().status, SessionStatus::paused) << "the change the full disk refused";
}

// Hears every signal of the objects it listens to, each noted with what `probe` says then.
class Listener : public QObject {
    Q_OBJECT
public:
    explicit Listener(std::function<QString()> probe) : m_probe(std::move(probe)) {}

    void listenTo(const QObject *object)
    {
        const QMetaMethod heard = metaObject()->method(metaObject()->indexOfSlot("heard()"));
        for (int i = 0; i < object->metaObject()->methodCount(); ++i) {
            const QMetaMethod method = object->metaObject()->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                connect(object, method, this, heard);
        }
    }

    QStringList told;

public Q_SLOTS:
    void heard()
    {
        told.append(QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()) +
                    QLatin1Char(' ') + m_probe());
    }

private:
    std::function<QString()> m_probe;
};

// The display goes a minute and a half into a session, and Qt ends the app inside exit(): no
// event loop runs again, and Qt's animation timers are gone already. The session with its focus
// up to then and the settings are written, or kept aside where the disk is full, and nothing is
// told of it: no signal to a view and no timer started or stopped.
TEST_F(QuitTest, AnExitsSaveWritesFirstAndTellsNothing)
{
    test::FullFileSystem settingsDisk(QFileInfo(hub.fakes.defaults->filePath()).path(), 64);
    ASSERT_FALSE(settingsDisk.unavailable());
    enum class Disks { room, fullAtTheLoss, roomAgainAtTheLoss };
    for (const Disks disks : {Disks::room, Disks::fullAtTheLoss, Disks::roomAgainAtTheLoss}) {
        SCOPED_TRACE(disks == Disks::room            ? "room"
                     : disks == Disks::fullAtTheLoss ? "the disks full at the loss"
                                                     : "room again at the loss");
        hub.destroy();
        QFile::remove(hub.home.historyPath());
        hub.build();
        if (disks == Disks::roomAgainAtTheLoss) {
            disk->fill();
            settingsDisk.fill();
        }
        hub.hub().startSession(test::mode(QStringLiteral("Work")), 25 * 60);
        if (disks == Disks::fullAtTheLoss) {
            disk->fill();
            settingsDisk.fill();
        }
        hub.hub().preferences().setSoundsEnabled(disks != Disks::room);
        hub.fakes.clock.advance(90);
        if (disks == Disks::roomAgainAtTheLoss) {
            disk->makeRoom();
            settingsDisk.makeRoom();
        }
        const auto focusIn = [&](const QString &file) {
            const Result<SessionArchive> saved = JSONSessionStore(file, hub.fakes.clock).load();
            return saved.ok() && saved->sessions.size() == 1 ? saved->sessions.first().focusedDuration : -1.0;
        };
        Listener views([&] {
            return focusIn(hub.home.historyPath()) == 90 ? QStringLiteral("after the save")
                                                         : QStringLiteral("before the save");
        });
        views.listenTo(&sessions());
        views.listenTo(&hub.hub());
        const int timers = hub.fakes.clock.pendingCount();

        const AppModel::QuitSaveErrors errors = hub.hub().saveAtExit();
        EXPECT_EQ(views.told, QStringList());
        EXPECT_EQ(hub.fakes.clock.pendingCount(), timers);
        if (disks == Disks::fullAtTheLoss) {
            EXPECT_TRUE(errors.history && errors.settings);
            ASSERT_TRUE(sessions().unsavedRunFile());
            EXPECT_EQ(focusIn(*sessions().unsavedRunFile()), 90) << "kept aside";
        } else {
            EXPECT_FALSE(errors.history || errors.settings);
            EXPECT_EQ(focusIn(hub.home.historyPath()), 90);
            EXPECT_EQ(Defaults(QFileInfo(hub.fakes.defaults->filePath()).path(),
                               QFileInfo(hub.fakes.defaults->filePath()).completeBaseName())
                          .boolValue(QStringLiteral("soundsEnabled")),
                      disks != Disks::room);
        }
        disk->makeRoom();
        settingsDisk.makeRoom();
    }
}

// Settings changed while their disk is full: a quit that still cannot save them says they are
// lost (nothing keeps a copy of them); one that can saves them and says nothing.
TEST_F(QuitTest, SettingsTheDiskStillRefusesAreToldLost)
{
    const QString suite = hub.fakes.defaults->filePath();
    test::FullFileSystem settingsDisk(QFileInfo(suite).path(), 64);
    ASSERT_FALSE(settingsDisk.unavailable());
    for (const bool roomAgain : {false, true}) {
        SCOPED_TRACE(roomAgain ? "room again at the quit" : "still full at the quit");
        hub.build();
        settingsDisk.fill();
        hub.hub().preferences().setSoundsEnabled(roomAgain);
        ASSERT_TRUE(hub.hub().settingsSaveError());
        const QString why = hub.hub().settingsSaveError()->message;
        if (roomAgain)
            settingsDisk.makeRoom();

        test::LogCapture log("stillwick.app");
        const qsizetype before = notices().size();
        quit();
        if (roomAgain) {
            EXPECT_EQ(notices().size(), before);
            EXPECT_FALSE(hub.hub().settingsSaveError());
            EXPECT_EQ(Defaults(QFileInfo(suite).path(), QFileInfo(suite).completeBaseName())
                          .boolValue(QStringLiteral("soundsEnabled")),
                      true);
            EXPECT_EQ(log.messages(), QStringList{QStringLiteral("saved the settings again in ") + suite});
            continue;
        }
        ASSERT_EQ(notices().size(), before + 1);
        const Notifications::Notice &notice = notices().last();
        EXPECT_EQ(notice.title, QStringLiteral("Stillwick could not save your settings"));
        EXPECT_EQ(notice.body, QStringLiteral("The settings could not be written (") + why +
                                   QStringLiteral("). The changes made to them since they were last "
                                                  "saved are lost."));
        EXPECT_TRUE(notice.actions.isEmpty());
        EXPECT_EQ(log.messages(),
                  QStringList{QStringLiteral("quitting with this run's settings not saved: ") + why});
    }
}

// Twenty minutes into a session the app quits: the history holds those twenty minutes and the
// quit's instant, and the next start brings the session back paused from there.
TEST(QuitDuringASession, SavesTheFocusUpToTheQuitForTheNextStart)
{
    test::Hub hub;
    hub.build();
    hub.hub().startSession(test::mode(QStringLiteral("Work")), 25 * 60);
    hub.fakes.clock.advance(20 * 60);
    const QDateTime quitAt = hub.fakes.clock.now();
    const auto quitting = test::start(hub.hub().prepareToQuit());
    ASSERT_TRUE(quitting->done);
    hub.destroy();

    const Result<SessionArchive> saved = JSONSessionStore(hub.home.historyPath(), hub.fakes.clock).load();
    ASSERT_TRUE(saved.ok());
    ASSERT_EQ(saved->sessions.size(), 1);
    EXPECT_EQ(saved->sessions.first().status, SessionStatus::running);
    EXPECT_EQ(saved->sessions.first().focusedDuration, 20 * 60);
    EXPECT_EQ(saved->sessions.first().lastSeenAt, quitAt);

    hub.fakes.clock.advance(3600);
    hub.build();
    const std::optional<Session> &back = hub.hub().sessions().currentSession();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, SessionStatus::paused);
    EXPECT_EQ(back->liveFocusedDuration(hub.fakes.clock.now()), 20 * 60);
    ASSERT_EQ(back->pauseIntervals.size(), 1);
    EXPECT_EQ(back->pauseIntervals.first().start, quitAt);
}

// The wording for each place the copy may be, and for none.
TEST(QuitNotice, SaysWhereTheCopyIsAndWhetherItGoesAtLogout)
{
    const Error why{QStringLiteral("cannot write /h/history.json: No space left on device")};
    EXPECT_EQ(
        NotificationService::unsavedBody(why, QStringLiteral("/h/history.unsaved-1.json"), false),
        QStringLiteral("The history could not be written (cannot write /h/history.json: No space left on "
                       "device). A copy of this run's sessions is in /h/history.unsaved-1.json; Stillwick "
                       "takes it in when it starts again."));
    EXPECT_EQ(
        NotificationService::unsavedBody(why, std::nullopt, false),
        QStringLiteral("The history could not be written (cannot write /h/history.json: No space left on "
                       "device), and no copy of this run's sessions could be kept."));
}

TEST(QuitNotice, WithoutANotificationServiceTheQuitOnlyLogs)
{
    test::Hub hub;
    hub.fakes.notifications.setCanConnect(false);
    hub.build();
    test::LogCapture log("stillwick.notifications");
    const auto told = test::start(hub.hub().notifications().notifyUnsaved(
        Error{QStringLiteral("full")}, QStringLiteral("/run/x.json"), true));
    ASSERT_TRUE(told->done);
    EXPECT_FALSE(*told->value);
    EXPECT_TRUE(hub.fakes.notifications.posted().isEmpty());
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral(
                                  "cannot tell that the history was not saved: no notification service")});
}

} // namespace
} // namespace stillwick

#include "QuitTest.moc"

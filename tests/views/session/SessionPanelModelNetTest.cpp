// The popover's content against the fake planner over real HTTP, on a moved clock: each time it
// comes on screen while signed in it asks for the planner's lists, held back by the hub's
// 20-second rule; the timer screen asks for none of its own.
#include "AwaitTask.h"
#include "FakePlannerProcess.h"
#include "GuiTestSupport.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleWeek.h"
#include "platform/fake/FakePlatform.h"
#include "sessions/PreferencesStore.h"
#include "shell/AppModel.h"
#include "views/mainwindow/TimerScreenView.h"
#include "views/tray/MenuBarContentView.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// 9:00 UTC on Monday 2 March 2026: planner day "mon".
const QDateTime startInstant = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

class PopoverRefreshNetTest : public ::testing::Test {
protected:
    PopoverRefreshNetTest()
        : m_previousDataHome(qgetenv("XDG_DATA_HOME")), fakes(m_home.path() + QStringLiteral("/config"))
    {
        qputenv("XDG_DATA_HOME", (m_home.path() + QStringLiteral("/data")).toLocal8Bit());
        fakes.clock.setNow(startInstant);
        useFixedLook();
    }

    ~PopoverRefreshNetTest() override
    {
        hub.reset();
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    }

    void SetUp() override
    {
        ASSERT_TRUE(fake.isRunning());
        fake.configure(*fakes.defaults);
        weekPath = QStringLiteral("/api/planner/") + VerdaleWeek::weekID(startInstant, QTimeZone::utc());
        hub = std::make_unique<AppModel>(fakes.seams());
        hub->preferences().setTimeZone(QTimeZone::utc());
        ASSERT_TRUE(waitUntil([&] { return hub->isStartupFinished(); }));
    }

    // Puts the place's content on screen, lets what it asked for reach the planner, and takes
    // it away again; returns how many times the week was fetched meanwhile.
    int weekFetchesWhenShown(SessionPanelModel::Place place)
    {
        fake.clearRequests();
        {
            auto *model = new SessionPanelModel(place, *hub);
            std::unique_ptr<QWidget> view;
            if (place == SessionPanelModel::Place::popover)
                view = std::make_unique<MenuBarContentView>(model);
            else
                view = std::make_unique<TimerScreenView>(model);
            model->setParent(view.get());
            view->show();
            waitUntil([&] { return !hub->isLoadingVerdale(); });
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return int(fake.requestsTo(weekPath).size());
    }

private:
    QTemporaryDir m_home;
    QByteArray m_previousDataHome;

protected:
    FakePlannerProcess fake;
    FakePlatform fakes;
    std::unique_ptr<AppModel> hub;
    QString weekPath;
};

} // namespace

TEST_F(PopoverRefreshNetTest, EachOpeningWhileSignedInAsksForTheListsWithoutForcingThem)
{
    EXPECT_EQ(weekFetchesWhenShown(SessionPanelModel::Place::popover), 0) << "signed out";

    await(hub->verdaleAuth().signIn(QString::fromLatin1(FakePlannerProcess::email),
                                    QString::fromLatin1(FakePlannerProcess::password)));
    ASSERT_TRUE(hub->verdaleAuth().isSignedIn());
    await(hub->refreshVerdale(true));
    ASSERT_TRUE(hub->verdaleRefreshedAt());

    fakes.clock.advance(5);
    EXPECT_EQ(weekFetchesWhenShown(SessionPanelModel::Place::popover), 0) << "within 20 s: not forced";
    fakes.clock.advance(AppModel::verdaleRefreshThrottle);
    EXPECT_EQ(weekFetchesWhenShown(SessionPanelModel::Place::popover), 1);
    fakes.clock.advance(AppModel::verdaleRefreshThrottle);
    EXPECT_EQ(weekFetchesWhenShown(SessionPanelModel::Place::timerScreen), 0)
        << "the timer screen asks nothing";
    EXPECT_EQ(weekFetchesWhenShown(SessionPanelModel::Place::popover), 1) << "each opening";
}

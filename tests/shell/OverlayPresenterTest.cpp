/*
 * Drives an OverlayPresenter with a fake workspace and recording windows, and checks when the
 * overlay is built, brought forward and torn down. The recorder writes words such as "rebuild",
 * "front" and "teardown" into a list the fixture owns, so a test asserts on what happened and in
 * which order. The content builder logs the route of each call. Reactions to another application's
 * activation are posted, so a test has to deliver them before it looks at the list.
 */
#include "shell/OverlayPresenter.h"

#include "RecordingOverlayWindows.h"
#include "platform/fake/FakeWorkspace.h"
#include "sessions/Session.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// Reactions to the desktop come a moment later: deliver what the presenter has posted to itself.
void deliverPosted(QObject *receiver)
{
    // Runs the receiver's queued calls synchronously, so no event loop has to spin; the MetaCall
    // filter leaves its other posted events in the queue.
    QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
}

SessionEndContext endContext(int distractions)
{
    Session session;
    // A fixed id: contexts made here for 0 and 1 distractions do not differ by their session id.
    session.id = QUuid::fromString(QStringLiteral("{5E55E55E-0000-4000-A000-000000000001}"));
    session.modeName = QStringLiteral("Work");
    session.modeKind = ModeKind::focus;
    for (int i = 0; i < distractions; ++i)
        session.distractions.append(DistractionEvent{});
    return SessionEndContext(session);
}

class OverlayPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto windows = std::make_unique<test::RecordingOverlayWindows>(&m_events, 2);
        // Ownership moves to the presenter on the next line; this raw pointer only watches. The
        // test that swaps the windows reads them through m_presenter.windows() instead.
        m_windows = windows.get();
        m_presenter.setWindows(std::move(windows));
        m_presenter.contentBuilder = [this](const OverlayRoute &route) {
            m_built.append(route);
            auto *view = new QWidget;
            view->setObjectName(route.type == OverlayRoute::Case::wake ? QStringLiteral("wake")
                                                                       : QStringLiteral("other"));
            return view;
        };
        m_events.clear();
    }

    // Declared before m_presenter, whose initializer uses it: members are built in this order and
    // destroyed in reverse.
    FakeWorkspace m_workspace;
    OverlayPresenter m_presenter{m_workspace};
    test::RecordingOverlayWindows *m_windows = nullptr;
    QStringList m_events;
    QList<OverlayRoute> m_built;
};

} // namespace

TEST_F(OverlayPresenterTest, AnEqualRouteKeepsTheWindowsAndAnotherRebuildsThem)
{
    const auto ended = OverlayRoute::sessionEnded(endContext(0));
    m_presenter.show(ended);
    EXPECT_TRUE(m_presenter.isPresenting());
    EXPECT_EQ(m_presenter.route(), ended);
    EXPECT_EQ(m_windows->count(), 2) << "one window per screen";
    EXPECT_NE(m_windows->view(0), m_windows->view(1)) << "each window hosts a view of its own";
    EXPECT_EQ(m_built, (QList<OverlayRoute>{ended, ended}));

    // The list still holds the single "rebuild" of the first show(), so the equal route rebuilt
    // nothing.
    m_presenter.show(ended);
    EXPECT_EQ(m_events, QStringList{QStringLiteral("rebuild")});

    m_presenter.show(OverlayRoute::sessionEnded(endContext(1)));
    EXPECT_EQ(m_events, (QStringList{QStringLiteral("rebuild"), QStringLiteral("rebuild")}));
    EXPECT_TRUE(m_presenter.isObserving());
}

TEST_F(OverlayPresenterTest, NoneRemovesTheOverlayAndIsHarmlessWhenIdle)
{
    m_presenter.show(std::nullopt);
    EXPECT_FALSE(m_presenter.isPresenting());
    m_presenter.show(OverlayRoute::wake(std::nullopt));
    m_presenter.show(std::nullopt);
    EXPECT_FALSE(m_presenter.isPresenting());
    EXPECT_FALSE(m_presenter.isObserving());
    EXPECT_EQ(m_windows->count(), 0);
    // Only the last entry is compared, which leaves open whether the idle call at the top logs
    // anything.
    EXPECT_EQ(m_events.last(), QStringLiteral("teardown"));
}

TEST_F(OverlayPresenterTest, WithoutAContentBuilderTheRouteIsKeptWithoutWindows)
{
    // Takes away the builder SetUp() installed; presenting then depends on the route alone, not on
    // windows.
    m_presenter.contentBuilder = nullptr;
    m_presenter.show(OverlayRoute::breakRunning(QUuid::createUuid()));
    EXPECT_TRUE(m_presenter.isPresenting()) << "quitting is still refused";
    EXPECT_EQ(m_windows->count(), 0);
    EXPECT_FALSE(m_events.contains(QStringLiteral("rebuild")));
}

TEST_F(OverlayPresenterTest, AnotherApplicationComingToTheFrontIsCoveredAgain)
{
    m_presenter.show(OverlayRoute::wake(std::nullopt));
    m_events.clear();
    m_workspace.activate(QStringLiteral("org.example.Chat"), QStringLiteral("Chat"));
    EXPECT_TRUE(m_events.isEmpty()) << "not inside the desktop's notification";
    deliverPosted(&m_presenter);
    EXPECT_EQ(m_events, QStringList{QStringLiteral("front")});

    // The list is not cleared before this step: a second reaction would show as a second "front".
    m_workspace.activate(QStringLiteral("app.stillwick.Stillwick"), QStringLiteral("Stillwick"));
    deliverPosted(&m_presenter);
    EXPECT_EQ(m_events, QStringList{QStringLiteral("front")}) << "our own windows coming forward is fine";

    m_presenter.dismiss();
    m_events.clear();
    m_workspace.activate(QStringLiteral("org.example.Chat"), QStringLiteral("Chat"));
    deliverPosted(&m_presenter);
    EXPECT_TRUE(m_events.isEmpty()) << "after dismiss() nothing reacts";
}

TEST_F(OverlayPresenterTest, NewWindowsReplaceTheOldOnesWhilePresenting)
{
    m_presenter.show(OverlayRoute::wake(std::nullopt));
    QStringList newEvents;
    // One window instead of two, with a log of its own, so the old set's teardown and the new
    // set's rebuild can be told apart.
    m_presenter.setWindows(std::make_unique<test::RecordingOverlayWindows>(&newEvents, 1));
    EXPECT_EQ(m_events.last(), QStringLiteral("teardown"));
    EXPECT_EQ(newEvents, QStringList{QStringLiteral("rebuild")});
    EXPECT_EQ(m_presenter.windows().count(), 1);
}

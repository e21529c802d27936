/*
 * Drives the notification service against a fake desktop and checks what is posted, what falls
 * back and what comes back from the buttons. configure() asks the desktop what it can do; after
 * that notifySessionEnded() either posts a notice or hands the session to onFallback, and an
 * invoked action returns through onStartSession. Recorder stands in for the hub on both callbacks.
 * The fake answers within the call, so the tests check results straight away without an event
 * loop.
 */
#include "shell/NotificationService.h"

#include "LogCapture.h"
#include "QtPrinters.h"
#include "platform/fake/FakeNotifications.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>

using namespace stillwick;

namespace {

Session work()
{
    return test::endedSession(SessionType::work, QStringLiteral("Work"), ModeKind::focus, 1500, 0);
}

// The callbacks capture this object's address, so a Recorder must stay where it was made for as
// long as the service may call back.
struct Recorder {
    explicit Recorder(NotificationService &service)
    {
        service.onFallback = [this](const Session &session) { fallbacks.append(session.id); };
        service.onStartSession = [this](ModeKind kind) { starts.append(kind); };
    }
    QList<QUuid> fallbacks;
    QList<ModeKind> starts;
};

} // namespace

TEST(NotificationService, TitleAndBodyOfTheNotice)
{
    struct Case {
        Session session;
        const char *title;
        const char *body;
    };
    // The rows cover the cases of the wording: 1500 seconds become 25m while 45 stay in seconds,
    // no distractions leave out the second part, and one is singular where two are plural. Without
    // a mode name the title is taken from the session type.
    const Case cases[] = {
        {test::endedSession(SessionType::work, QStringLiteral("Work"), ModeKind::focus, 1500, 0),
         "Work session done", "25m focused"},
        {test::endedSession(SessionType::work, QStringLiteral("Work"), ModeKind::focus, 1500, 1),
         "Work session done", "25m focused \u00B7 1 distraction"},
        {test::endedSession(SessionType::breakTime, std::nullopt, std::nullopt, 300, 2), "Break session done",
         "5m focused \u00B7 2 distractions"},
        {test::endedSession(SessionType::study, std::nullopt, std::nullopt, 45, 0), "Study session done",
         "45s focused"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NotificationService::title(c.session), QString::fromUtf8(c.title));
        EXPECT_EQ(NotificationService::body(c.session), QString::fromUtf8(c.body));
    }
}

TEST(NotificationService, AnAuthorizedDesktopGetsTheNoticeWithBothActions)
{
    FakeNotifications desktop;
    NotificationService service(desktop);
    Recorder recorder(service);
    EXPECT_EQ(service.authorization(), NotificationService::Authorization::unknown);
    service.configure();
    EXPECT_EQ(service.authorization(), NotificationService::Authorization::authorized);
    EXPECT_TRUE(service.actionsSupported());

    const Session session =
        test::endedSession(SessionType::work, QStringLiteral("Work"), ModeKind::focus, 1500, 1);
    service.notifySessionEnded(session);
    ASSERT_EQ(desktop.posted().size(), 1);
    const Notifications::Notice &notice = desktop.posted().constFirst();
    EXPECT_EQ(notice.title, QStringLiteral("Work session done"));
    EXPECT_EQ(notice.body, QStringLiteral("25m focused \u00B7 1 distraction"));
    // The order counts as well, because the lists are compared element by element.
    const QList<Notifications::Action> actions = {
        {QStringLiteral("START_BREAK"), QStringLiteral("Start break")},
        {QStringLiteral("START_ANOTHER"), QStringLiteral("Start another")}};
    EXPECT_EQ(notice.actions, actions);
    // The tag is made from the session's id, so another notice for the same session would carry
    // the same tag.
    EXPECT_EQ(notice.tag, session.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_TRUE(recorder.fallbacks.isEmpty());
}

TEST(NotificationService, WithoutActionsTheNoticeGoesWithoutButtons)
{
    FakeNotifications desktop;
    // Available, but without actions: the first value alone decides the authorization, the second
    // the buttons.
    desktop.setCapabilities({true, false, {}});
    NotificationService service(desktop);
    Recorder recorder(service);
    service.configure();
    EXPECT_EQ(service.authorization(), NotificationService::Authorization::authorized);
    EXPECT_FALSE(service.actionsSupported());
    service.notifySessionEnded(work());
    ASSERT_EQ(desktop.posted().size(), 1);
    EXPECT_TRUE(desktop.posted().constFirst().actions.isEmpty());
    EXPECT_TRUE(recorder.fallbacks.isEmpty());
}

TEST(NotificationService, FallsBackWhenNoNoticeCanBeShown)
{
    {
        // No notification service on the bus: the first start's request finds out and says why.
        FakeNotifications desktop;
        desktop.setCapabilities({false, false, QStringLiteral("The name is not activatable")});
        NotificationService service(desktop);
        Recorder recorder(service);
        test::LogCapture log("stillwick.notifications");
        service.configure();
        service.requestAuthorizationIfNeeded();
        EXPECT_EQ(service.authorization(), NotificationService::Authorization::unavailable);
        EXPECT_TRUE(
            log.messages().contains(QStringLiteral("authorization failed: The name is not activatable")));
        const Session session = work();
        service.notifySessionEnded(session);
        EXPECT_TRUE(desktop.posted().isEmpty());
        // The fallback receives the very session whose notice could not be shown, so the hub can
        // announce it another way.
        EXPECT_EQ(recorder.fallbacks, QList<QUuid>{session.id});
    }
    {
        // No session bus at all.
        FakeNotifications desktop;
        desktop.setCanConnect(false);
        NotificationService service(desktop);
        Recorder recorder(service);
        test::LogCapture log("stillwick.notifications");
        service.configure();
        // Without a connection configure() settles this by itself; the case above needed the
        // request to get there.
        EXPECT_EQ(service.authorization(), NotificationService::Authorization::unavailable);
        EXPECT_TRUE(
            log.messages().contains(QStringLiteral("no notification center available (no session bus)")));
        service.requestAuthorizationIfNeeded();
        EXPECT_FALSE(service.didRequest()) << "asked again once a bus may exist";
        service.notifySessionEnded(work());
        EXPECT_EQ(recorder.fallbacks.size(), 1);
    }
    {
        // Not asked yet: nothing is posted before the desktop has answered.
        FakeNotifications desktop;
        NotificationService service(desktop);
        Recorder recorder(service);
        // configure() was left out on purpose, so the authorization is still unknown and the
        // session takes the fallback.
        service.notifySessionEnded(work());
        EXPECT_TRUE(desktop.posted().isEmpty());
        EXPECT_EQ(recorder.fallbacks.size(), 1);
    }
}

TEST(NotificationService, AFailedDeliveryIsLoggedThenFallsBackOnce)
{
    FakeNotifications desktop;
    NotificationService service(desktop);
    Recorder recorder(service);
    service.configure();
    // The desktop is authorized here and just this one post fails, so the fallback is reached
    // after a delivery attempt and not before it.
    desktop.failNextPost(QStringLiteral("Rate limited"));
    // Starts after configure(), because the check at the end compares the complete list of
    // messages and an earlier line would count too.
    test::LogCapture log("stillwick.notifications");
    const Session session = work();
    service.notifySessionEnded(session);
    EXPECT_EQ(recorder.fallbacks, QList<QUuid>{session.id});
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("delivery failed: Rate limited")});
}

TEST(NotificationService, AsksTheDesktopOncePerRun)
{
    FakeNotifications desktop;
    NotificationService service(desktop);
    service.configure();
    // Taken as the baseline because configure() may query the desktop itself. The three requests
    // below may add one query between them.
    const int afterConfigure = desktop.capabilityQueries();
    service.requestAuthorizationIfNeeded();
    service.requestAuthorizationIfNeeded();
    service.requestAuthorizationIfNeeded();
    EXPECT_TRUE(service.didRequest());
    EXPECT_EQ(desktop.capabilityQueries(), afterConfigure + 1);
}

TEST(NotificationService, ActionsAskForTheNextSession)
{
    FakeNotifications desktop;
    NotificationService service(desktop);
    Recorder recorder(service);
    service.configure();

    desktop.invoke(QStringLiteral("START_ANOTHER"));
    EXPECT_EQ(recorder.starts, QList<ModeKind>{ModeKind::focus}) << "nothing announced yet: focus";
    // Announcing a rest session changes what START_ANOTHER means: it repeats the kind of the
    // session announced last, so the same action that gave focus above now gives rest.
    service.notifySessionEnded(
        test::endedSession(SessionType::breakTime, QStringLiteral("Break"), ModeKind::rest, 300, 0));
    desktop.invoke(QStringLiteral("START_ANOTHER"));
    desktop.invoke(QStringLiteral("START_BREAK"));
    desktop.invoke(QStringLiteral("default"));
    desktop.invoke(QStringLiteral("start_break"));
    // Five invocations leave three starts: focus, then rest from START_ANOTHER and rest from
    // START_BREAK. `default` and the lower-case `start_break` start nothing, so action names are
    // matched exactly.
    EXPECT_EQ(recorder.starts, (QList<ModeKind>{ModeKind::focus, ModeKind::rest, ModeKind::rest}));
}

TEST(NotificationService, AuthorizationTextsRoundTrip)
{
    using Authorization = NotificationService::Authorization;
    for (Authorization value : {Authorization::unknown, Authorization::authorized, Authorization::denied,
                                Authorization::unavailable})
        EXPECT_EQ(authorizationFromString(toString(value)), value);
    // A text that names none of the values gives no value, rather than being mapped to one of
    // them.
    EXPECT_EQ(authorizationFromString(QStringLiteral("provisional")), std::nullopt);
}

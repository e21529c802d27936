// The planner screen's model over the real hub against the fake planner over real HTTP, on a
// moved clock: signing in (again), the sign-in rule for Return, a sign-in that outlives the
// screen, and a start held back while the planner's web timer runs.
#include "AwaitTask.h"
#include "FakePlannerProcess.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdalePresence.h"
#include "planner/VerdaleWeek.h"
#include "platform/fake/FakePlatform.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "views/planner/VerdaleScreenModel.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// 9:00 UTC on Monday 2 March 2026: planner day "mon".
const QDateTime startInstant = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
const QString signInPath = QStringLiteral("/v1/accounts:signInWithPassword");

class VerdaleScreenModelNetTest : public ::testing::Test {
protected:
    VerdaleScreenModelNetTest()
        : m_previousDataHome(qgetenv("XDG_DATA_HOME")), fakes(m_home.path() + QStringLiteral("/config"))
    {
        qputenv("XDG_DATA_HOME", (m_home.path() + QStringLiteral("/data")).toLocal8Bit());
        fakes.clock.setNow(startInstant);
    }

    ~VerdaleScreenModelNetTest() override
    {
        model.reset();
        hub.reset();
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    }

    void SetUp() override
    {
        ASSERT_TRUE(fake.isRunning());
        fake.configure(*fakes.defaults);
        const QString week = VerdaleWeek::weekID(startInstant, QTimeZone::utc());
        fake.seed(QJsonObject{
            {QStringLiteral("planner"),
             QJsonObject{
                 {week, QJsonObject{{QStringLiteral("days"),
                                     QJsonArray{QJsonObject{
                                         {QStringLiteral("id"), QStringLiteral("mon")},
                                         {QStringLiteral("tasks"),
                                          QJsonArray{QJsonObject{
                                              {QStringLiteral("id"), QStringLiteral("t1")},
                                              {QStringLiteral("text"), QStringLiteral("Essay")}}}}}}}}}}},
            {QStringLiteral("habits"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("h1")},
                                    {QStringLiteral("name"), QStringLiteral("Read")}}}},
        });
        hub = std::make_unique<AppModel>(fakes.seams());
        hub->preferences().setTimeZone(QTimeZone::utc());
        ASSERT_TRUE(waitUntil([&] { return hub->isStartupFinished(); }));
        model = std::make_unique<VerdaleScreenModel>(*hub);
    }

    void fillIn(const QString &typedEmail, const QString &typedPassword)
    {
        model->setEmail(typedEmail);
        model->setPassword(typedPassword);
    }

    QStringList rowIDs()
    {
        QStringList ids;
        for (const VerdaleScreenModel::Row &row : model->state().rows) {
            if (row.kind == VerdaleScreenModel::Row::Kind::task ||
                row.kind == VerdaleScreenModel::Row::Kind::habit)
                ids.append(row.id);
        }
        return ids;
    }

    // Lets every reply that is on its way arrive.
    void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

private:
    QTemporaryDir m_home;
    QByteArray m_previousDataHome;

protected:
    FakePlannerProcess fake;
    FakePlatform fakes;
    std::unique_ptr<AppModel> hub;
    std::unique_ptr<VerdaleScreenModel> model;
    const QString email = QString::fromLatin1(FakePlannerProcess::email);
    const QString password = QString::fromLatin1(FakePlannerProcess::password);
};

} // namespace

// The refresh right after a sign-in is not held back by the 20 s since the last one: signing out
// and in again a few seconds later shows the lists, not the empty ones of the sign-out.
TEST_F(VerdaleScreenModelNetTest, SigningInAgainSoonAfterARefreshShowsTheLists)
{
    fillIn(email, password);
    model->attemptSignIn();
    ASSERT_TRUE(waitUntil([&] {
        return rowIDs() == QStringList({QStringLiteral("t1"), QStringLiteral("h1")});
    })) << rowIDs().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(model->state().password.isEmpty()) << "the password is not kept after a sign-in";

    await(hub->signOutOfVerdale());
    EXPECT_FALSE(model->state().isSignedIn);
    EXPECT_TRUE(hub->verdaleTasks().isEmpty());
    fakes.clock.advance(5);

    fillIn(email, password);
    model->attemptSignIn();
    ASSERT_TRUE(waitUntil([&] { return hub->verdaleAuth().isSignedIn() && !hub->isLoadingVerdale(); }));
    ASSERT_TRUE(waitUntil([&] {
        return rowIDs() == QStringList({QStringLiteral("t1"), QStringLiteral("h1")});
    })) << rowIDs().join(QLatin1Char(',')).toStdString();
}

// With no keyring the sign-in is kept in memory only: the screen says so instead of naming the
// keyring, while signed in and after.
TEST_F(VerdaleScreenModelNetTest, WithoutAKeyringTheScreenSaysTheSignInLastsUntilTheAppQuits)
{
    const QString kept =
        QStringLiteral("Only the refresh token is kept, in the keyring. Nothing is stored in plain text.");
    const QString untilQuit = QStringLiteral("No keyring is available (no Secret Service), so your Verdale "
                                             "sign-in is kept only until Stillwick quits.");
    EXPECT_EQ(model->state().keyringNote, kept) << "nothing has asked the keyring yet";
    fakes.secretStore.setAvailable(false);
    fillIn(email, password);
    model->attemptSignIn();
    ASSERT_TRUE(waitUntil([&] { return model->state().keyringNotice.has_value(); }));
    EXPECT_TRUE(model->state().isSignedIn);
    EXPECT_EQ(model->state().keyringNotice, untilQuit);

    await(hub->signOutOfVerdale());
    EXPECT_FALSE(model->state().keyringNotice.has_value());
    EXPECT_EQ(model->state().keyringNote, untilQuit);
}

// A keyring service without a default keyring: the screen says what is wrong and what to do.
TEST_F(VerdaleScreenModelNetTest, WithoutADefaultKeyringTheScreenSaysHowToMakeOne)
{
    fakes.secretStore.setHasDefaultKeyring(false);
    fillIn(email, password);
    model->attemptSignIn();
    ASSERT_TRUE(waitUntil([&] { return model->state().keyringNotice.has_value(); }));
    EXPECT_TRUE(model->state().isSignedIn);
    EXPECT_EQ(
        model->state().keyringNotice,
        QStringLiteral("Your keyring service has no default keyring (none was ever created), so your "
                       "Verdale sign-in is kept only until Stillwick quits. To keep it, create a keyring "
                       "named \u201clogin\u201d in your desktop's Passwords and Keys app and make it the "
                       "default."));
}

// Return in the password field asks for a sign-in like the button; it follows the button's rule:
// nothing goes out with an empty field or while a sign-in is under way. A field of spaces is not
// empty, and the planner's answer to it is shown.
TEST_F(VerdaleScreenModelNetTest, ReturnFollowsTheSignInButtonsRule)
{
    struct Case {
        const char *email;
        const char *password;
        int requests;
    };
    const Case cases[] = {
        {"", "correct horse", 0},
        {"ada@example.com", "", 0},
        {"", "", 0},
        {"   ", "   ", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("e-mail '") + c.email + "', password '" + c.password + "'");
        fake.clearRequests();
        fillIn(QString::fromLatin1(c.email), QString::fromLatin1(c.password));
        EXPECT_EQ(model->state().canSignIn, c.requests > 0);
        model->attemptSignIn();
        ASSERT_TRUE(waitUntil([&] { return !hub->verdaleAuth().isSigningIn(); }));
        settle();
        EXPECT_EQ(fake.requestsTo(signInPath).size(), c.requests);
        EXPECT_EQ(model->state().signInError.has_value(), c.requests > 0);
        EXPECT_FALSE(hub->verdaleAuth().isSignedIn());
    }

    // A second Return while the first sign-in is on its way.
    fake.clearRequests();
    fillIn(email, password);
    model->attemptSignIn();
    ASSERT_TRUE(hub->verdaleAuth().isSigningIn());
    EXPECT_FALSE(model->state().canSignIn);
    model->attemptSignIn();
    ASSERT_TRUE(waitUntil([&] { return hub->verdaleAuth().isSignedIn(); }));
    settle();
    EXPECT_EQ(fake.requestsTo(signInPath).size(), 1);
    EXPECT_EQ(model->state().signInError, std::nullopt);
}

// The screen may go while its sign-in is on the way: the task writes nothing to it, and the hub's
// part (the refresh) still happens.
TEST_F(VerdaleScreenModelNetTest, ASignInThatEndsAfterTheScreenIsGoneLeavesTheHubSignedIn)
{
    fake.fail(signInPath, QStringLiteral("slow"), 1, QJsonObject{{QStringLiteral("delayMs"), 300}});
    fillIn(email, password);
    model->attemptSignIn();
    ASSERT_TRUE(hub->verdaleAuth().isSigningIn());
    model.reset();
    ASSERT_TRUE(waitUntil([&] { return hub->verdaleTasks().size() == 1 && !hub->isLoadingVerdale(); }));
    EXPECT_TRUE(hub->verdaleAuth().isSignedIn());

    // A failed one after the screen is gone has nowhere to show its message, and breaks nothing.
    await(hub->signOutOfVerdale());
    model = std::make_unique<VerdaleScreenModel>(*hub);
    fake.fail(signInPath, QStringLiteral("slow"), 1, QJsonObject{{QStringLiteral("delayMs"), 300}});
    fillIn(email, QStringLiteral("wrong"));
    model->attemptSignIn();
    model.reset();
    ASSERT_TRUE(waitUntil([&] { return !hub->verdaleAuth().isSigningIn(); }));
    settle();
    EXPECT_FALSE(hub->verdaleAuth().isSignedIn());
}

// While the planner's web timer runs, a start from the screen waits for the user's answer; a
// break on the web, or no web timer, lets it start at once.
TEST_F(VerdaleScreenModelNetTest, AStartWhileTheWebTimerRunsAsksFirst)
{
    fillIn(email, password);
    model->attemptSignIn();
    ASSERT_TRUE(waitUntil([&] { return rowIDs().contains(QStringLiteral("t1")); }));
    auto webTimer = [&](const QString &state) {
        fake.seed(QJsonObject{
            {QStringLiteral("live"),
             QJsonArray{QJsonObject{{QStringLiteral("deviceId"), QStringLiteral("web")},
                                    {QStringLiteral("source"), QStringLiteral("web")},
                                    {QStringLiteral("state"), state},
                                    {QStringLiteral("taskTitle"), QStringLiteral("Essay")},
                                    {QStringLiteral("startedAt"), startInstant.toString(Qt::ISODate)}}}}});
        await(hub->verdalePresence()->refreshOthers());
    };

    webTimer(QStringLiteral("running"));
    ASSERT_TRUE(hub->verdalePresence()->webIsFocusing());
    EXPECT_TRUE(model->state().webTimerNotice.has_value());
    model->primary(QStringLiteral("t1"));
    EXPECT_TRUE(model->state().confirmStartTitle.has_value());
    EXPECT_FALSE(hub->sessions().currentSession()) << "nothing starts before the answer";
    model->cancelStart();
    EXPECT_EQ(model->state().confirmStartTitle, std::nullopt);
    EXPECT_FALSE(hub->sessions().currentSession());

    model->primary(QStringLiteral("t1"));
    model->confirmStart();
    ASSERT_TRUE(hub->sessions().currentSession());
    EXPECT_EQ(hub->sessions().currentSession()->currentLink()->taskID, QStringLiteral("t1"));
    EXPECT_EQ(model->state().confirmStartTitle, std::nullopt);
    hub->sessions().end(true);

    webTimer(QStringLiteral("break"));
    model->primary(QStringLiteral("h1"));
    EXPECT_EQ(model->state().confirmStartTitle, std::nullopt) << "a break on the web does not ask";
    ASSERT_TRUE(hub->sessions().currentSession());
    EXPECT_EQ(hub->sessions().currentSession()->currentLink()->habitID, QStringLiteral("h1"));
}

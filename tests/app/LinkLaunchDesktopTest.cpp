// Focus links handed to the real binary by a second launch, with the first instance signed in to
// tools/fake-planner through the keyring of the test's session bus. The first instance is watched
// through what it says on stderr and what it sends to the planner.
#include "AwaitTask.h"
#include "FakePlannerProcess.h"
#include "LaunchedInstance.h"
#include "NotesWindow.h"
#include "TestSupport.h"
#include "planner/KeychainStore.h"
#include "planner/VerdaleAuth.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/linux/KeyringSecretStore.h"
#include "platform/linux/SystemClock.h"
#include "sessions/JSONSessionStore.h"
#include "views/common/MainWindowScreen.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// Whether a window named `title` is on screen.
bool windowShown(const QString &title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), title});
    search.waitForFinished(5000);
    return !search.readAllStandardOutput().trimmed().isEmpty();
}

// Presses keys in the window named `title`, as a person at the keyboard would.
bool pressIn(const QString &title, const QStringList &keysAndText)
{
    const QString window = xdotoolSays(
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
    return !window.isEmpty() && pressInWindow(window, keysAndText);
}

// The first instance, its planner and what it said; every case starts with no history.
class FirstInstance : public FirstInstanceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(planner.isRunning());
        planner.configure(defaults);
        QFile::remove(JSONSessionStore::defaultFileURL().value());
    }

    int requestsTo(const char *method, const QString &pathEnd)
    {
        int count = 0;
        for (const QJsonObject &request : planner.requests()) {
            if (request.value(QLatin1String("method")).toString() == QLatin1String(method) &&
                request.value(QLatin1String("path")).toString().endsWith(pathEnd))
                ++count;
        }
        return count;
    }

    // Live records the first instance sent for the planner's task `taskID`.
    int liveRecordsFor(const QString &taskID)
    {
        int count = 0;
        for (const QJsonObject &request : planner.requests()) {
            const QString text = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
            if (request.value(QLatin1String("path"))
                    .toString()
                    .endsWith(QLatin1String("/planner/focus/live")) &&
                request.value(QLatin1String("method")).toString() == QLatin1String("PUT") &&
                text.contains(taskID))
                ++count;
        }
        return count;
    }

    std::optional<SessionArchive> history()
    {
        SystemClock clock;
        JSONSessionStore store(JSONSessionStore::defaultFileURL().value(), clock);
        const Result<SessionArchive> archive = store.load();
        if (!archive.ok())
            return std::nullopt;
        return archive.value();
    }

    FakePlannerProcess planner{FakePlannerProcess::twoAccounts()};
    Defaults defaults{Paths::configFolder(), QString::fromLatin1(Defaults::standardSuiteName)};
};

class SignedInLinks : public FirstInstance {
protected:
    void SetUp() override
    {
        FirstInstance::SetUp();
        if (HasFatalFailure())
            return;
        const QJsonObject account = planner.signInDirectly();
        const QString token = account.value(QLatin1String("refreshToken")).toString();
        ASSERT_FALSE(token.isEmpty());
        defaults.set(QString::fromLatin1(VerdaleAuth::emailKey),
                     QString::fromLatin1(FakePlannerProcess::email));
        defaults.set(QString::fromLatin1(VerdaleAuth::uidKey),
                     account.value(QLatin1String("localId")).toString());
        KeyringSecretStore keyring;
        const SecretStore::Result written =
            await(keyring.write(QString::fromLatin1(KeychainStore::verdaleService),
                                QString::fromLatin1(KeychainStore::refreshTokenAccount), token));
        ASSERT_EQ(written.status, SecretStore::Status::ok) << written.error.toStdString();
    }
};

TEST_F(SignedInLinks, OnlyALinkForThisAccountStartsAndNoneReplacesARunningSessionUnasked)
{
    first.start(QStringLiteral(STILLWICK_BINARY), {});
    // Signed in and shown, the first instance registers this device and fills its lists, whether
    // the keyring answers before the window becomes active or after.
    ASSERT_TRUE(firstSays(QStringLiteral("no system tray"))) << log.toStdString();
    ASSERT_EQ(launch({QStringLiteral("stillwick://open")}), 0);
    ASSERT_TRUE(waitUntil(
        [&] {
            return requestsTo("POST", QStringLiteral("/planner/focus/devices")) > 0 &&
                   requestsTo("GET", QStringLiteral("/api/habits")) > 0;
        },
        30000))
        << log.toStdString()
        << QJsonDocument(planner.control("GET", QStringLiteral("requests"))).toJson().toStdString();

    // Another account's link starts nothing.
    EXPECT_EQ(launch({QStringLiteral("stillwick://focus?v=1&taskId=other&title=Theirs&uid=uid-2")}), 0);
    EXPECT_TRUE(firstSays(QStringLiteral("deep link is for a different Verdale account")))
        << log.toStdString();

    // This account's link starts a session on its task, for the link's length.
    EXPECT_EQ(launch({QStringLiteral("stillwick://focus?v=1&taskId=t1&title=Essay&minutes=37&uid=uid-1")}),
              0);
    EXPECT_TRUE(waitUntil([&] { return liveRecordsFor(QStringLiteral("t1")) > 0; }, 20000))
        << log.toStdString();
    {
        SystemClock clock;
        JSONSessionStore history(JSONSessionStore::defaultFileURL().value(), clock);
        const Result<SessionArchive> archive = history.load();
        ASSERT_TRUE(archive.ok()) << archive.error().message.toStdString();
        ASSERT_EQ(archive.value().sessions.size(), 1);
        const Session &started = archive.value().sessions.first();
        EXPECT_EQ(started.status, SessionStatus::running);
        EXPECT_EQ(started.plannedDuration, 37 * 60);
        ASSERT_EQ(started.links.size(), 1);
        EXPECT_EQ(started.links.first().taskID, QStringLiteral("t1"));
    }

    // While it runs, links that must not replace it.
    const struct {
        const char *link;
        const char *logged;
        bool asks = false; // the question window appears
    } cases[] = {
        {"stillwick://focus?v=1&taskId=t9&title=Anyone",
         "deep link waits for the user before it replaces the running session", true},
        {"stillwick://focus?v=1&taskId=t9&uid=uid-2", "deep link is for a different Verdale account"},
        {"stillwick://focus?v=1", "ignored a link this app does not understand"},
        {"stillwick://nonsense", "ignored a link this app does not understand"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.link);
        log.clear();
        EXPECT_EQ(launch({QString::fromLatin1(row.link)}), 0);
        EXPECT_TRUE(firstSays(QString::fromLatin1(row.logged))) << log.toStdString();
        if (row.asks) {
            EXPECT_TRUE(
                waitUntil([] { return windowShown(QStringLiteral("^Open this focus link\\?$")); }, 15000));
        }
    }
    EXPECT_EQ(liveRecordsFor(QStringLiteral("t9")), 0) << "nothing replaced the running session";
    EXPECT_EQ(first.state(), QProcess::Running);
}

// Started with a link when none runs, the first instance opens its own link: here a focus link
// that starts a session on its task, for the link's length.
TEST_F(SignedInLinks, TheFirstInstanceOpensTheLinkItWasStartedWith)
{
    first.start(QStringLiteral(STILLWICK_BINARY),
                {QStringLiteral("stillwick://focus?v=1&taskId=t1&title=Essay&minutes=37&uid=uid-1")});
    ASSERT_TRUE(waitUntil([&] { return liveRecordsFor(QStringLiteral("t1")) > 0; }, 30000))
        << log.toStdString() << QString::fromUtf8(first.readAllStandardError()).toStdString();
    const std::optional<SessionArchive> archive = history();
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->sessions.size(), 1);
    const Session &started = archive->sessions.first();
    EXPECT_EQ(started.status, SessionStatus::running);
    EXPECT_EQ(started.plannedDuration, 37 * 60);
    ASSERT_EQ(started.links.size(), 1);
    EXPECT_EQ(started.links.first().taskID, QStringLiteral("t1"));
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A focus link that comes while signed out waits; the sign-in made in the running app's planner
// screen replays it, compared with the account signed in then.
struct HeldLink {
    const char *link;
    const char *loggedAtReplay; // if anything
    bool starts;                // a session on the link's task t1
};

void PrintTo(const HeldLink &row, std::ostream *out)
{
    *out << row.link;
}

class SignedOutLinks : public FirstInstance, public ::testing::WithParamInterface<HeldLink> {
protected:
    void SetUp() override
    {
        FirstInstance::SetUp();
        if (HasFatalFailure())
            return;
        defaults.remove(QString::fromLatin1(VerdaleAuth::emailKey));
        defaults.remove(QString::fromLatin1(VerdaleAuth::uidKey));
        defaults.set(QString::fromLatin1(MainWindowScreen::key),
                     MainWindowScreen::rawValue(MainWindowScreen::Screen::verdale));
        KeyringSecretStore keyring;
        await(keyring.remove(QString::fromLatin1(KeychainStore::verdaleService),
                             QString::fromLatin1(KeychainStore::refreshTokenAccount)));
    }
};

// The main window on the planner screen ("Verdale – Stillwick").
const QString plannerWindow = QStringLiteral("^Verdale .+ Stillwick$");

// From the shown window's sidebar: the Google button, the password disclosure (opened), the e-mail.
const QStringList keysToTheEmailField = {QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                                         QStringLiteral("space"), QStringLiteral("Tab")};

TEST_P(SignedOutLinks, AreHeldAndComparedWhenTheAppSignsIn)
{
    // Should a key reach the Google button, no real browser opens.
    QTemporaryDir bin;
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho \"test browser asked to open $1\" >&2\n");
    opener.close();
    opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       bin.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(STILLWICK_BINARY), {});
    ASSERT_TRUE(firstSays(QStringLiteral("no system tray"))) << log.toStdString();
    ASSERT_EQ(launch({QString::fromLatin1(GetParam().link)}), 0);
    ASSERT_TRUE(firstSays(QStringLiteral("deep link held until sign-in"))) << log.toStdString();
    EXPECT_EQ(requestsTo("POST", QStringLiteral("/planner/focus/devices")), 0);

    // The password form of the planner screen, by keyboard: the sign-in choice, the form's
    // disclosure, the e-mail, the password and Return. The user was typing their notes as the link
    // brought the window forward unasked. They read it a moment, then go on with the keyboard alone:
    // the first Tab, once the keyboard was still, shows where the keys are, a look at it makes the
    // window theirs, and the keys after it reach the form.
    NotesWindow notes;
    ASSERT_TRUE(notes.ready());
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("draft")}),
              0);
    ASSERT_EQ(launch({QStringLiteral("stillwick://open")}), 0);
    ASSERT_TRUE(waitUntil(
        [] {
            return windowShown(plannerWindow) &&
                   xdotoolSays({QStringLiteral("getactivewindow")}) ==
                       xdotoolSays({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--name"), plannerWindow});
        },
        15000));
    letDisplayTimePass(1.5);
    ASSERT_TRUE(pressIn(plannerWindow, {QStringLiteral("key"), QStringLiteral("Tab")}));
    letDisplayTimePass(1);
    ASSERT_TRUE(pressIn(plannerWindow, keysToTheEmailField));
    ASSERT_TRUE(
        pressIn(plannerWindow, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                QString::fromLatin1(FakePlannerProcess::email)}));
    ASSERT_TRUE(pressIn(plannerWindow, {QStringLiteral("key"), QStringLiteral("Tab")}));
    ASSERT_TRUE(
        pressIn(plannerWindow, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                QString::fromLatin1(FakePlannerProcess::password)}));
    ASSERT_TRUE(pressIn(plannerWindow, {QStringLiteral("key"), QStringLiteral("Return")}));

    if (GetParam().loggedAtReplay) {
        EXPECT_TRUE(firstSays(QString::fromLatin1(GetParam().loggedAtReplay))) << log.toStdString();
    }
    if (GetParam().starts) {
        EXPECT_TRUE(waitUntil([&] { return liveRecordsFor(QStringLiteral("t1")) > 0; }, 20000))
            << log.toStdString();
        const std::optional<SessionArchive> archive = history();
        ASSERT_TRUE(archive);
        ASSERT_EQ(archive->sessions.size(), 1);
        EXPECT_EQ(archive->sessions.first().plannedDuration, 37 * 60);
        ASSERT_EQ(archive->sessions.first().links.size(), 1);
        EXPECT_EQ(archive->sessions.first().links.first().taskID, QStringLiteral("t1"));
    } else {
        // Signed in all the same: the device registered, and nothing started.
        EXPECT_TRUE(waitUntil(
            [&] { return requestsTo("POST", QStringLiteral("/planner/focus/devices")) > 0; }, 20000))
            << log.toStdString();
        EXPECT_EQ(liveRecordsFor(QStringLiteral("t1")), 0);
        const std::optional<SessionArchive> archive = history();
        EXPECT_TRUE(!archive || archive->sessions.isEmpty());
    }
    EXPECT_EQ(first.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(
    , SignedOutLinks,
    ::testing::Values(HeldLink{"stillwick://focus?v=1&taskId=t1&title=Essay&minutes=37&uid=uid-2",
                               "deep link is for a different Verdale account", false},
                      HeldLink{"stillwick://focus?v=1&taskId=t1&title=Essay&minutes=37&uid=uid-1", nullptr,
                               true}));

} // namespace

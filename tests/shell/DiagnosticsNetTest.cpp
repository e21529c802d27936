/*
 * Drives the Verdale row of the diagnostics through its signed-out, working, empty and failing
 * states by pointing a whole hub at a fake planner process. SetUp writes the fake's addresses into
 * the settings before it builds the hub; a test then signs in, shapes what the fake answers, and
 * calls verdale() to run the checks and take the last row. Seeding or failing has to come before
 * the run that is to see it. One test also searches the text report for credentials.
 */
#include "AwaitTask.h"
#include "FakePlannerProcess.h"
#include "HubFixture.h"
#include "planner/KeychainStore.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleConfig.h"
#include "planner/VerdaleWeek.h"
#include "platform/Defaults.h"
#include "sessions/PreferencesStore.h"
#include "shell/Diagnostics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace stillwick {
namespace {

// The planner check and the report against the fake planner over real HTTP.
class DiagnosticsNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.isRunning());
        Defaults &settings = *hub.fakes.defaults;
        settings.set(QString::fromLatin1(VerdaleConfig::apiBaseURLKey), fake.apiBase());
        settings.set(QString::fromLatin1(VerdaleConfig::apiKeyKey),
                     QString::fromLatin1(test::FakePlannerProcess::apiKey));
        settings.set(QString::fromLatin1(VerdaleConfig::identitySignInURLKey), fake.origin());
        settings.set(QString::fromLatin1(VerdaleConfig::identityTokenURLKey), fake.origin());
        hub.build();
        diagnostics().runSelfCheck = [] { return QList<Diagnostics::EngineResult>{}; };
        diagnostics().trayArtwork = [] { return Diagnostics::TrayArtwork{true, true, true, true}; };
        ASSERT_TRUE(test::waitUntil([&] { return hub.hub().isStartupFinished(); }));
    }

    Diagnostics &diagnostics() { return hub.hub().diagnostics(); }

    void signIn()
    {
        test::await(hub.hub().verdaleAuth().signIn(QString::fromLatin1(test::FakePlannerProcess::email),
                                                   QString::fromLatin1(test::FakePlannerProcess::password)));
        ASSERT_TRUE(hub.hub().verdaleAuth().isSignedIn());
    }

    // Runs the whole set of checks and returns the last item, so it relies on the planner row
    // coming last and on the list not being empty.
    DiagnosticItem verdale()
    {
        test::await(diagnostics().runAll());
        return diagnostics().items().constLast();
    }

    // One open task on every day of this week, and one habit.
    void seedWeek()
    {
        // The week's id comes from the hub's own clock and time zone, so the seeded week is the
        // one the app asks for.
        const QDateTime now = hub.fakes.clock.now();
        const QTimeZone zone = hub.hub().preferences().timeZone();
        QJsonArray days;
        // Seven days with one task each make today's count 1 whatever weekday the clock stands on.
        for (const char *day : {"sat", "sun", "mon", "tue", "wed", "thu", "fri"}) {
            QJsonObject task;
            task.insert(QStringLiteral("id"), QString(QStringLiteral("t-") + QLatin1String(day)));
            task.insert(QStringLiteral("text"), QStringLiteral("Write"));
            QJsonObject entry;
            entry.insert(QStringLiteral("id"), QString::fromLatin1(day));
            entry.insert(QStringLiteral("tasks"), QJsonArray{task});
            days.append(entry);
        }
        fake.seed(QJsonObject{
            {QStringLiteral("planner"),
             QJsonObject{{VerdaleWeek::weekID(now, zone), QJsonObject{{QStringLiteral("days"), days}}}}},
            {QStringLiteral("habits"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("h1")},
                                    {QStringLiteral("name"), QStringLiteral("Read")}}}},
        });
    }

    // Declared before the hub and so destroyed after it: the planner is still there while the hub
    // is taken down.
    test::FakePlannerProcess fake;
    test::Hub hub;
};

TEST_F(DiagnosticsNetTest, SignedOutThePlannerIsSkipped)
{
    EXPECT_EQ(verdale(),
              (DiagnosticItem{QStringLiteral("Verdale"), DiagnosticStatus::skipped,
                              QStringLiteral("Not signed in \u2014 Stillwick works fine without it"),
                              std::nullopt}));
}

TEST_F(DiagnosticsNetTest, SignedInItReadsTheWeekAndSaysWhatItFound)
{
    signIn();
    seedWeek();
    // Seven tasks were seeded, but the row counts today's alone, hence 1; the habit has no
    // completion, hence 0 done.
    EXPECT_EQ(verdale(),
              (DiagnosticItem{QStringLiteral("Verdale"), DiagnosticStatus::passed,
                              QStringLiteral("Signed in as ada@example.com \u00b7 today's tasks 1 \u00b7 "
                                             "habits 1 (0 done) \u00b7 nothing accepted yet \u00b7 queue 0"),
                              std::nullopt}));
}

TEST_F(DiagnosticsNetTest, AnEmptyWeekNeedsAttentionEvenWithNothingPending)
{
    // No seedWeek() here: the read works but brings nothing, which the row treats as a doubt about
    // the week rather than as a pass.
    signIn();
    const DiagnosticItem item = verdale();
    EXPECT_EQ(item.status, DiagnosticStatus::needsAttention);
    EXPECT_TRUE(item.detail.endsWith(QStringLiteral(
        " \u00b7 this week's planner came back empty \u2014 check the week matches the website")))
        << item.detail.toStdString();
}

TEST_F(DiagnosticsNetTest, AFailedReadIsShownAndTheCopiedReportHoldsNoSecret)
{
    signIn();
    // Set after the sign-in, so that the account is already known by the time the read fails and
    // the row can name it.
    fake.fail(QStringLiteral("/api/*"), QStringLiteral("500"), 5);
    const DiagnosticItem item = verdale();
    EXPECT_EQ(item.status, DiagnosticStatus::needsAttention);
    EXPECT_TRUE(item.detail.startsWith(QStringLiteral("Signed in as ada@example.com but the read failed: ")))
        << item.detail.toStdString();

    const QString report = diagnostics().report();
    EXPECT_TRUE(report.contains(QStringLiteral("ada@example.com")));
    const std::optional<QString> token =
        hub.fakes.secretStore.stored(QString::fromLatin1(KeychainStore::verdaleService),
                                     QString::fromLatin1(KeychainStore::refreshTokenAccount));
    // An empty token would make the next check meaningless, since contains() is true for an empty
    // string; an absent one could not be dereferenced.
    ASSERT_TRUE(token && !token->isEmpty());
    EXPECT_FALSE(report.contains(*token));
    EXPECT_FALSE(report.contains(QString::fromLatin1(test::FakePlannerProcess::password)));
    EXPECT_FALSE(report.contains(QString::fromLatin1(test::FakePlannerProcess::apiKey)));
}

} // namespace
} // namespace stillwick

/*
 * Pins the exact strings, symbols and enabled flags that the text functions behind the planner
 * screen return. Most tests are tables: a row holds the inputs and the expected result, and one
 * loop runs the function over the rows. The functions take what they need as arguments, including
 * time zone, locale and the running session, so no hub or window is built here. Where a function
 * has nothing to show, the expected value is an empty optional rather than an empty string.
 */
#include "views/planner/VerdaleScreenTexts.h"

#include "QtPrinters.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>

using namespace stillwick;
namespace texts = stillwick::VerdaleScreenTexts;

namespace {

// Turns an ISO 8601 string into a UTC time. The strings passed here end in Z, so they name the
// same instant whatever zone the machine is set to; without the Z, Qt would read them as local
// time.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// The reason and the last flag are the same in every route built here, so the expected titles can
// differ only by mode and minutes.
VerdaleRouter::Route route(const FocusMode &mode, int minutes)
{
    return VerdaleRouter::Route{mode, minutes, VerdaleRouter::Reason::fallback(), false};
}

} // namespace

TEST(VerdaleScreenTexts, SignInButtonFollowsItsFieldsAndTheSignInUnderWay)
{
    struct Case {
        const char *email;
        const char *password;
        bool signingIn;
        bool enabled;
    };
    // Both fields must be non-empty and no sign-in may be under way. The fields are not trimmed: a
    // single space in each still enables the button. The last row has both fields filled and is
    // disabled by the sign-in alone.
    const Case cases[] = {{"ada@example.com", "horse", false, true},
                          {"", "horse", false, false},
                          {"ada@example.com", "", false, false},
                          {" ", " ", false, true},
                          {"ada@example.com", "horse", true, false}};
    for (const Case &c : cases)
        EXPECT_EQ(texts::canSignIn(QString::fromUtf8(c.email), QString::fromUtf8(c.password), c.signingIn),
                  c.enabled)
            << c.email << "/" << c.password << "/" << c.signingIn;
    EXPECT_EQ(texts::signInTitle(false), QStringLiteral("Sign in"));
    EXPECT_EQ(texts::signInTitle(true), QStringLiteral("Signing in…"));
}

// The order is sessions waiting, then time focused this week, then the last sync, then the plain
// fallback. The first row has all three set and still shows only the waiting count.
TEST(VerdaleScreenTexts, SyncLineTakesTheFirstRuleThatApplies)
{
    // This locale writes short times on the 24-hour clock, as the expected "Synced 09:30" does.
    const QLocale c(QLocale::English, QLocale::UnitedKingdom);
    const QTimeZone berlin("Europe/Berlin");
    const std::optional<QDateTime> synced = utc("2026-03-02T08:30:00Z");
    struct Case {
        int pending;
        qint64 week;
        std::optional<QDateTime> synced;
        const char *line;
    };
    // The week is in seconds: 3900 is 3600 + 300, so "1h 5m", while 45 stays below a minute and is
    // shown in seconds. The count also picks between "session" and "sessions".
    const Case cases[] = {
        {1, 3900, synced, "1 session waiting to sync"},
        {2, 0, std::nullopt, "2 sessions waiting to sync"},
        {0, 3900, synced, "1h 5m focused this week, in Verdale"},
        {0, 45, std::nullopt, "45s focused this week, in Verdale"},
        // The pinned zone, not the system's: 08:30 UTC is 09:30 in Berlin in March.
        {0, 0, synced, "Synced 09:30"},
        {0, 0, std::nullopt, "Nothing to sync"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(texts::syncLine(k.pending, k.week, k.synced, berlin, c), QString::fromUtf8(k.line));
    // The same instant in another zone: New York is still five hours behind UTC on 2 March, so
    // 08:30 becomes 03:30.
    EXPECT_EQ(texts::syncLine(0, 0, synced, QTimeZone("America/New_York"), c),
              QStringLiteral("Synced 03:30"));
}

TEST(VerdaleScreenTexts, Notices)
{
    EXPECT_EQ(texts::accountNotice(QStringLiteral("ada@example.com")),
              QStringLiteral("That link came from a different Verdale account. This computer is signed in as "
                             "ada@example.com."));
    // The title is optional so that rows can pass both a missing title and an empty one; both must
    // read as "a focus session".
    auto live = [](const char *source, const char *state, std::optional<QString> title) {
        VerdaleLiveSession record;
        record.source = QString::fromLatin1(source);
        record.state = QString::fromLatin1(state);
        record.taskTitle = std::move(title);
        return std::optional(record);
    };
    struct Case {
        std::optional<VerdaleLiveSession> live;
        std::optional<QString> notice;
    };
    // Only a record whose source is "web" gives a notice here; a desktop one gives none even while
    // running. A break is worded like a running timer, and "paused" has its own sentence.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {live("desktop", "running", QStringLiteral("Essay")), std::nullopt},
        {live("web", "running", QStringLiteral("Essay outline")),
         QStringLiteral("Verdale is timing Essay outline in your browser.")},
        {live("web", "break", QStringLiteral("Essay")),
         QStringLiteral("Verdale is timing Essay in your browser.")},
        {live("web", "paused", QString()),
         QStringLiteral("Verdale has a paused timer on a focus session in your browser.")},
        {live("web", "paused", std::nullopt),
         QStringLiteral("Verdale has a paused timer on a focus session in your browser.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(texts::webTimerNotice(c.live), c.notice);
}

TEST(VerdaleScreenTexts, HeadersAndSubtitles)
{
    // 23:30 UTC on Monday is already Tuesday in Berlin.
    EXPECT_EQ(texts::todayHeader(utc("2026-03-02T23:30:00Z"), QTimeZone("Europe/Berlin"), QLocale::c()),
              QStringLiteral("Today · Tuesday"));
    EXPECT_EQ(texts::earlierLabel(3), QStringLiteral("Earlier this week (3)"));

    // One task serves every row. Its day stays at index 2, so a row with today 2 leaves the day
    // out and a row with today 3 starts with "MON".
    VerdaleTask task;
    task.dayIndex = 2;
    task.dayID = QStringLiteral("mon");
    struct Case {
        int today;
        std::optional<int> estimate;
        double spent;
        bool priority;
        std::optional<QString> subtitle;
    };
    // Spent time is in seconds and rounds down to whole minutes: 1199 gives 19m, 1200 gives 20m,
    // and 59 gives no "done" part at all. With no part left to show, the result is empty.
    const Case cases[] = {
        {2, std::nullopt, 0, false, std::nullopt},
        {2, 50, 1199, false, QStringLiteral("50m planned · 19m done")},
        {2, 50, 59, false, QStringLiteral("50m planned")},
        {3, 50, 1200, true, QStringLiteral("MON · 50m planned · 20m done · high priority")},
        {3, std::nullopt, 0, false, QStringLiteral("MON")},
    };
    for (const Case &c : cases) {
        // Both fields are set again for each row, so nothing carries over from the row before.
        task.estimateMinutes = c.estimate;
        task.isHighPriority = c.priority;
        EXPECT_EQ(texts::subtitle(task, c.today, c.spent), c.subtitle) << c.spent;
    }
}

TEST(VerdaleScreenTexts, StartControlAndMismatchNote)
{
    const FocusMode study = test::mode(QStringLiteral("Study"));
    const FocusMode work = test::mode(QStringLiteral("Work"));
    using Action = VerdaleRouter::Action;
    struct Case {
        Action action;
        const char *title;
        const char *symbol;
    };
    // Ending a break and starting reads just like a plain start. The 25m and 50m are the minutes
    // given to the route.
    const Case cases[] = {
        {Action::start(route(study, 25)), "Start · Study 25m", "play.fill"},
        {Action::endBreakAndStart(route(work, 50)), "Start · Work 50m", "play.fill"},
        {Action::switchLink(route(study, 25)), "Switch", "arrow.left.arrow.right"},
        {Action::alreadyRunning(), "Running", "waveform"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(texts::startTitle(c.action), QString::fromUtf8(c.title));
        EXPECT_EQ(texts::startSymbol(c.action), QString::fromUtf8(c.symbol));
    }
    EXPECT_EQ(texts::modeItemLabel(QStringLiteral("Focus"), 50), QStringLiteral("Focus · 50m"));

    // A running Work session of 3000 seconds, tied to the mode by id as well as by name; the
    // checks below depend on that id.
    Session running = test::session(SessionType::work, utc("2026-03-02T09:00:00Z"), 3000);
    running.modeID = work.id;
    running.modeName = QStringLiteral("Work");
    EXPECT_EQ(texts::mismatchNote(Action::switchLink(route(study, 25)), running),
              (texts::MismatchNote{QStringLiteral("Running Work · this one is Study"),
                                   QStringLiteral("Restart in Study")}));
    // A note needs three things: a switch action, a running session, and a route to a mode other
    // than the session's. This check and the two after it take away one each.
    EXPECT_EQ(texts::mismatchNote(Action::switchLink(route(work, 50)), running), std::nullopt) << "same mode";
    EXPECT_EQ(texts::mismatchNote(Action::start(route(study, 25)), running), std::nullopt) << "not a switch";
    EXPECT_EQ(texts::mismatchNote(Action::switchLink(route(study, 25)), std::nullopt), std::nullopt);
    // With name and id both gone, the type supplies the word "Study". The note still appears
    // although both sides then read the same, because there is no id to equal the route's.
    running.modeName.reset();
    running.modeID.reset();
    running.type = SessionType::study;
    EXPECT_EQ(texts::mismatchNote(Action::switchLink(route(study, 25)), running)->text,
              QStringLiteral("Running Study · this one is Study"))
        << "a session without a mode is named by its type, and has no mode id to match";

    // The title names the task when there is one and says "here" otherwise.
    EXPECT_EQ(texts::confirmStartTitle(QStringLiteral("Essay")), QStringLiteral("Start Essay anyway"));
    EXPECT_EQ(texts::confirmStartTitle(std::nullopt), QStringLiteral("Start here anyway"));
}

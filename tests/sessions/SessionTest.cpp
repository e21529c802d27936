#include "SessionsTestSupport.h"
#include "sessions/SessionArchive.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC);

QDateTime t(double seconds)
{
    return t0.addMSecs(qint64(seconds * 1000));
}

Session runningSession()
{
    return test::session(SessionType::work, t0, 3600);
}

SessionLink link(const QString &title)
{
    return test::taskLink(title, title);
}

} // namespace

TEST(SessionStatus, TransitionTable)
{
    using S = SessionStatus;
    const QMap<S, QList<S>> allowed = {{S::idle, {S::running}},
                                       {S::running, {S::paused, S::completed, S::cancelled}},
                                       {S::paused, {S::running, S::completed, S::cancelled}}};
    for (S from : allSessionStatuses) {
        for (S to : allSessionStatuses)
            EXPECT_EQ(canTransition(from, to), allowed.value(from).contains(to))
                << qPrintable(toString(from) + QStringLiteral(" -> ") + toString(to));
    }
    EXPECT_TRUE(isActive(S::running) && isActive(S::paused));
    EXPECT_FALSE(isActive(S::idle) || isActive(S::completed) || isActive(S::cancelled));
}

TEST(SessionStatus, RawTexts)
{
    EXPECT_EQ(sessionTypeFromString(QStringLiteral("break")), SessionType::breakTime);
    EXPECT_EQ(sessionTypeFromString(QStringLiteral("study")), SessionType::study);
    EXPECT_EQ(sessionTypeFromString(QStringLiteral("Break")), std::nullopt);
    EXPECT_EQ(sessionTypeFromString(QStringLiteral("breakTime")), std::nullopt);
    EXPECT_EQ(sessionStatusFromString(QStringLiteral("cancelled")), SessionStatus::cancelled);
    EXPECT_EQ(sessionStatusFromString(QStringLiteral("canceled")), std::nullopt);
    EXPECT_EQ(toString(PauseReason::systemSleep), QStringLiteral("systemSleep"));

    // Each table gives every case a text of its own that reads back as that case.
    auto eachCaseOnce = [](const auto &table, const char *name) {
        QSet<QString> texts;
        for (const auto &entry : table) {
            const QString text = enumText(table, entry.value);
            EXPECT_FALSE(texts.contains(text)) << name << ": " << qPrintable(text);
            texts.insert(text);
            EXPECT_EQ(enumFromText(table, QStringView(text)), entry.value) << name;
            EXPECT_EQ(enumFromText(table, entry.text), entry.value) << name;
        }
    };
    eachCaseOnce(sessionStatusTexts, "status");
    eachCaseOnce(sessionTypeTexts, "type");
    eachCaseOnce(modeKindTexts, "mode kind");
    eachCaseOnce(linkKindTexts, "link kind");
    EXPECT_EQ(std::size(sessionStatusTexts), allSessionStatuses.size());
}

TEST(Session, EffectiveKind)
{
    Session s = runningSession();
    const struct {
        SessionType type;
        std::optional<ModeKind> modeKind;
        ModeKind expected;
    } cases[] = {
        {SessionType::breakTime, std::nullopt, ModeKind::rest},
        {SessionType::study, std::nullopt, ModeKind::focus},
        {SessionType::work, std::nullopt, ModeKind::focus},
        {SessionType::work, ModeKind::rest, ModeKind::rest},
        {SessionType::breakTime, ModeKind::focus, ModeKind::focus},
    };
    for (const auto &c : cases) {
        s.type = c.type;
        s.modeKind = c.modeKind;
        EXPECT_EQ(s.effectiveKind(), c.expected);
    }
}

TEST(Session, PausesStopTheFocusedTime)
{
    Session s = runningSession();
    s.pauseIntervals.append({t(100), t(160)});
    EXPECT_EQ(s.pausedDuration(t(300)), 60);
    EXPECT_EQ(s.liveFocusedDuration(t(300)), 240);

    s.openPause(t(400));
    s.openPause(t(450)); // already paused: ignored
    EXPECT_EQ(s.pauseIntervals.size(), 2);
    EXPECT_EQ(s.liveFocusedDuration(t(500)), 340);
    EXPECT_EQ(s.liveFocusedDuration(t(900)), 340) << "focus stands still while paused";
    EXPECT_EQ(s.pausedDuration(t(900)), 560);

    s.closePause(t(1000));
    s.closePause(t(1100)); // nothing open: ignored
    EXPECT_EQ(s.pauseIntervals.last().end, t(1000));
    EXPECT_EQ(s.liveFocusedDuration(t(1100)), 440);

    // Malformed pauses add nothing.
    Session odd = runningSession();
    odd.pauseIntervals = {{t(50), t(40)}, {t(500), std::nullopt}};
    EXPECT_EQ(odd.pausedDuration(t(100)), 0);
}

TEST(Session, RefreshDerivedOfAnEndedSessionIgnoresTheInstant)
{
    Session s = runningSession();
    s.pauseIntervals.append({t(10), t(70)});
    s.endedAt = t(600);
    s.refreshDerived(t(5000));
    EXPECT_EQ(s.focusedDuration, 540);
    EXPECT_EQ(s.lastSeenAt, t(600));
    s.refreshDerived(t(9000));
    EXPECT_EQ(s.focusedDuration, 540);

    Session live = runningSession();
    live.refreshDerived(t(30));
    EXPECT_EQ(live.focusedDuration, 30);
    EXPECT_EQ(live.lastSeenAt, t(30));
}

TEST(Session, LinksShareTheFocusedTimeAndPauses)
{
    Session s = runningSession();
    s.switchLink(link(QStringLiteral("A")), t(0));
    s.switchLink(link(QStringLiteral("B")), t(600));
    s.switchLink(link(QStringLiteral("C")), t(1200));
    s.pauseIntervals.append({t(800), t(1100)});  // 5 minutes inside B
    s.pauseIntervals.append({t(1700), t(1900)}); // 200 s centred on C's end at 1800
    s.switchLink(link(QStringLiteral("D")), t(1800));
    ASSERT_EQ(s.links.size(), 4);
    EXPECT_EQ(s.focusedDurationOf(s.links[0], t(2400)), 600);
    EXPECT_EQ(s.focusedDurationOf(s.links[1], t(2400)), 300);
    EXPECT_EQ(s.focusedDurationOf(s.links[2], t(2400)), 500);
    EXPECT_EQ(s.focusedDurationOf(s.links[3], t(2400)), 500); // open: counts up to the instant
    double total = 0;
    for (const SessionLink &l : s.links)
        total += s.focusedDurationOf(l, t(2400));
    EXPECT_EQ(total, s.liveFocusedDuration(t(2400)));
    EXPECT_EQ(s.currentLink()->title, QStringLiteral("D"));
}

TEST(Session, SwitchingDropsEmptyUnsentStretches)
{
    Session s = runningSession();
    s.switchLink(link(QStringLiteral("A")), t(0));
    s.switchLink(link(QStringLiteral("B")), t(0)); // A began this very instant: dropped
    ASSERT_EQ(s.links.size(), 1);
    EXPECT_EQ(s.links[0].title, QStringLiteral("B"));

    s.openPause(t(100));
    s.switchLink(link(QStringLiteral("C")), t(150)); // B keeps its 100 s
    s.switchLink(link(QStringLiteral("D")), t(200)); // C lay wholly in the pause: dropped
    ASSERT_EQ(s.links.size(), 2);
    EXPECT_EQ(s.links[1].title, QStringLiteral("D"));
    EXPECT_EQ(s.links[1].startedAt, t(200));

    s.links[1].syncedAt = t(201); // the planner accepted it: it stays though it holds nothing
    s.switchLink(std::nullopt, t(250));
    EXPECT_EQ(s.links.size(), 2);
    EXPECT_FALSE(s.currentLink());
    EXPECT_EQ(s.links[1].endedAt, t(250));
}

TEST(SessionArchive, UpsertAndQueries)
{
    SessionArchive archive;
    Session a = runningSession(), b = runningSession(), c = runningSession(), d = runningSession();
    a.status = b.status = d.status = SessionStatus::completed;
    c.status = SessionStatus::cancelled;
    b.startedAt = a.startedAt; // same start: archive order decides
    d.startedAt = t(3600);
    a.distractions.append(
        {QUuid::createUuid(), a.id, t(1), QStringLiteral("x"), QStringLiteral("X"), std::nullopt});
    c.distractions.append(
        {QUuid::createUuid(), c.id, t(2), QStringLiteral("y"), QStringLiteral("Y"), std::nullopt});
    for (const Session &s : {a, b, c, d})
        archive.upsert(s);
    a.plannedDuration = 1;
    archive.upsert(a);
    ASSERT_EQ(archive.sessions.size(), 4);
    EXPECT_EQ(archive.sessions[0].plannedDuration, 1) << "an upsert keeps the session's place";

    const QList<Session> completed = archive.completedSessions();
    ASSERT_EQ(completed.size(), 3);
    EXPECT_EQ(completed[0].id, d.id);
    EXPECT_EQ(completed[1].id, a.id);
    EXPECT_EQ(completed[2].id, b.id);

    const QList<DistractionEvent> all = archive.allDistractions();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].sessionID, a.id);
    EXPECT_EQ(all[1].sessionID, c.id);
}

TEST(SessionArchive, MergeTakesTheKeptCopiesAndPutsNewOnesInStartOrder)
{
    auto at = [](double seconds) {
        return test::session(SessionType::work, t(seconds), 600, SessionStatus::completed);
    };
    const Session a = at(0), b = at(100), c = at(200), d = at(400);
    const SkipEvent early{QUuid::createUuid(), t(5)}, late{QUuid::createUuid(), t(10)};
    SessionArchive stored;
    stored.sessions = {a, c};
    stored.skips = {late};

    // The kept run saw the stored history and changed it: a was synced since, b and d are new.
    Session synced = a;
    synced.verdaleSyncedAt = t(700);
    SessionArchive kept;
    kept.sessions = {synced, c, d, b};
    kept.skips = {late, early};

    EXPECT_EQ(stored.merge(kept), 3) << "a changed, b and d added; c is the same";
    QList<QUuid> order;
    for (const Session &s : stored.sessions)
        order.append(s.id);
    EXPECT_EQ(order, (QList<QUuid>{a.id, b.id, c.id, d.id}));
    EXPECT_EQ(stored.sessions[0], synced);
    EXPECT_EQ(stored.skips, (QList<SkipEvent>{early, late}));

    const SessionArchive once = stored;
    EXPECT_EQ(stored.merge(kept), 0) << "taking a run in twice changes nothing";
    EXPECT_EQ(stored, once);
}

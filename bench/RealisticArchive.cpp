/*
 * Builds a made-up session history in memory, the same shape each run, for code that needs an
 * archive of a chosen size. One loop makes one session per pass and moves a running clock forward
 * past its end, so sessions come out in time order and never overlap. A single seeded generator
 * supplies the random choices, which makes each draw depend on the ones before it: adding,
 * dropping or reordering a draw changes the rest of the archive.
 */
#include "RealisticArchive.h"

#include <QRandomGenerator>

namespace stillwick::bench {

// The archive holds exactly `count` sessions, and none when `count` is zero or negative. Skips
// come on top and are not counted.
SessionArchive realisticArchive(int count)
{
    // The fixed seed repeats times, pauses, apps and links from run to run. The ids come from
    // QUuid::createUuid() instead, so they differ each time and two archives of one size are not
    // byte for byte equal.
    QRandomGenerator random(20260801);
    const QUuid work = QUuid::fromString(QStringLiteral("F0C05000-0000-4000-A000-000000000002"));
    const QUuid study = QUuid::fromString(QStringLiteral("F0C05000-0000-4000-A000-000000000001"));
    const QUuid rest = QUuid::fromString(QStringLiteral("F0C05000-0000-4000-A000-000000000003"));
    const QList<std::pair<QString, QString>> apps = {
        {QStringLiteral("com.slack.Slack"), QStringLiteral("Slack")},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox")},
        {QStringLiteral("com.discordapp.Discord"), QStringLiteral("Discord")},
        {QStringLiteral("org.gnome.Nautilus"), QStringLiteral("Files")},
        {QStringLiteral("org.telegram.desktop"), QStringLiteral("Telegram")},
        {QStringLiteral("com.spotify.Client"), QStringLiteral("Spotify")},
        {QStringLiteral("org.gnome.Evolution"), QStringLiteral("Evolution")},
        {QStringLiteral("code"), QStringLiteral("Visual Studio Code")},
        {QStringLiteral("org.chromium.Chromium"), QStringLiteral("Chromium")},
        {QStringLiteral("com.valvesoftware.Steam"), QStringLiteral("Steam")},
        // a name a spreadsheet would read as a formula
        {QStringLiteral("org.example.calc"), QStringLiteral("=1+2")},
    };
    const QStringList sites = {QStringLiteral("video.example"), QStringLiteral("news.example"),
                               QStringLiteral("forum.example"), QStringLiteral("social.example")};
    const QStringList titles = {QStringLiteral("Write the report intro"),
                                QStringLiteral("Review pull requests"),
                                QStringLiteral("Chapter 4 notes"),
                                QStringLiteral("Prepare slides for Monday"),
                                QStringLiteral("Inbox zero"),
                                QStringLiteral("Read: distributed systems")};

    SessionArchive archive;
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1'640'995'200, Qt::UTC); // 2022-01-01
    // The draw is 0 to 99, so chance(0) never holds and chance(100) always does. In a chain of
    // chances each later one applies only to what the earlier ones left over.
    auto chance = [&](int percent) { return int(random.bounded(100)) < percent; };
    for (int i = 0; i < count; ++i) {
        Session s;
        s.id = QUuid::createUuid();
        const bool isBreak = i % 5 >= 3; // focus, focus, focus, break, break...
        s.type = isBreak ? SessionType::breakTime : SessionType::work;
        s.modeID = isBreak ? rest : (chance(50) ? work : study);
        // Read back from the id rather than drawn again, so name and id cannot disagree.
        s.modeName = isBreak ? QStringLiteral("Break")
                             : (s.modeID == work ? QStringLiteral("Work") : QStringLiteral("Study"));
        s.modeKind = isBreak ? ModeKind::rest : ModeKind::focus;
        s.startedAt = clock;
        s.plannedDuration = isBreak ? 300 : 1500;
        // For work: 65% no pause, 24.5% one (70% of the remaining 35%), 10.5% two.
        const int pauses = isBreak ? (chance(10) ? 1 : 0) : (chance(65) ? 0 : chance(70) ? 1 : 2);
        double paused = 0;
        for (int p = 0; p < pauses; ++p) {
            // Starts fall 60 to 239 s into a break and 60 to 1439 s into work. The bound must stay
            // positive, so a planned length has to exceed 120 s.
            const qint64 start = 60 + random.bounded(int(s.plannedDuration) - 120);
            const qint64 length = 20 + random.bounded(400);
            s.pauseIntervals.append({clock.addSecs(start), clock.addSecs(start + length)});
            paused += double(length);
        }
        s.status = chance(85) ? SessionStatus::completed : SessionStatus::cancelled;
        // A cancelled session draws from 0 up to one second short of the plan, so wasInterrupted
        // below is true for exactly the cancelled ones.
        const double focused = s.status == SessionStatus::completed
                                   ? s.plannedDuration
                                   : double(random.bounded(int(s.plannedDuration)));
        // Pauses push the end back: 1500 s of focus with one 200 s pause ends 1700 s after the
        // start.
        s.endedAt = clock.addSecs(qint64(focused + paused));
        s.focusedDuration = focused;
        s.wasInterrupted = focused < s.plannedDuration;
        s.lastSeenAt = *s.endedAt;
        if (!isBreak) {
            // Works out at 45% none, about 30% one, 15% two and 10% three to five.
            const int distractions = chance(45) ? 0 : chance(55) ? 1 : chance(60) ? 2 : 3 + random.bounded(3);
            for (int d = 0; d < distractions; ++d) {
                const auto &app = apps[random.bounded(int(apps.size()))];
                // The + 1 keeps the bound positive when a cancelled session has no focused time,
                // and lets an event fall on the last focused second.
                DistractionEvent event{
                    QUuid::createUuid(), s.id,       clock.addSecs(random.bounded(int(focused) + 1)),
                    app.first,           app.second, std::nullopt};
                if (chance(25)) {
                    // A site goes with a browser, so the app drawn above is replaced.
                    event.bundleIdentifier = QStringLiteral("org.mozilla.firefox");
                    event.appName = QStringLiteral("Firefox");
                    event.site = sites[random.bounded(int(sites.size()))];
                }
                s.distractions.append(event);
            }
            // 60% no link, 35.2% one, 4.8% two.
            const int links = chance(60) ? 0 : chance(88) ? 1 : 2;
            for (int l = 0; l < links; ++l) {
                SessionLink link;
                link.id = QUuid::createUuid();
                if (chance(80)) {
                    link.kind = LinkKind::task;
                    link.taskID = QStringLiteral("task-%1").arg(random.bounded(5000));
                    link.masterID = QStringLiteral("master-%1").arg(random.bounded(800));
                    link.categoryID = QStringLiteral("category-%1").arg(random.bounded(12));
                    link.title = titles[random.bounded(int(titles.size()))];
                } else {
                    link.kind = LinkKind::habit;
                    link.habitID = QStringLiteral("habit-%1").arg(random.bounded(20));
                    link.title = QStringLiteral("Read for 25 minutes");
                }
                link.startedAt = clock.addSecs(l * 600);
                // Links follow each other in 600 s slots, and the last one closes with the
                // session, so a single link spans all of it.
                link.endedAt = l + 1 == links ? *s.endedAt : clock.addSecs((l + 1) * 600);
                if (chance(90))
                    link.syncedAt = link.endedAt->addSecs(2);
                s.links.append(link);
            }
            // Set only on work sessions without links; those with links carry the time on each
            // link instead.
            if (links == 0 && chance(50))
                s.verdaleSyncedAt = s.endedAt->addSecs(3);
        }
        archive.sessions.append(s);
        clock = s.endedAt->addSecs(30 + random.bounded(isBreak ? 600 : 120));
        // Every tenth session closes a cycle of five, so the long gap always follows a break.
        if (i % 10 == 9)
            clock = clock.addSecs(8 * 3600); // nights
        if (chance(2))
            archive.skips.append({QUuid::createUuid(), clock});
    }
    return archive;
}

} // namespace stillwick::bench

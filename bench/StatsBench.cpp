// The statistics screen's figures and the CSV export over a long history.
// Run: build/bench/stats_bench   (targets: Statistics under 50 ms, CsvExport under 300 ms)
#include "stats/HistoryExporter.h"
#include "stats/StatsCalculator.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace stillwick;

namespace {

// Years of use: focus sessions and breaks in turn with nights between, most focus sessions
// with a distraction or a few (a quarter of them websites), some cancelled, some paused, the
// last one still running; in a zone with daylight saving.
const SessionArchive &longHistory()
{
    static const SessionArchive archive = [] {
        constexpr int count = 100'000;
        QRandomGenerator random(20260817);
        const QList<std::pair<QString, QString>> apps = {
            {"slack", "Slack"},
            {"org.mozilla.firefox", "Firefox"},
            {"discord", "Discord"},
            {"org.gnome.Nautilus", "Files"},
            {"org.telegram.desktop", "Telegram"},
            {"com.spotify.Client", "Spotify"},
            {"org.gnome.Evolution", "Mail, Calendar"},
            {"code", "Visual Studio Code"},
            {"steam", "Steam"},
            {"org.example.calc", "=1+2"},
        };
        const QStringList sites = {"video.example", "news.example", "forum.example", "social.example"};
        auto chance = [&](int percent) { return int(random.bounded(100)) < percent; };

        SessionArchive result;
        QDateTime clock = QDateTime::fromSecsSinceEpoch(1'640'995'200, Qt::UTC); // 2022-01-01
        for (int i = 0; i < count; ++i) {
            Session s;
            s.id = QUuid::createUuid();
            const bool isBreak = i % 5 >= 3;
            s.type = isBreak ? SessionType::breakTime : SessionType::work;
            s.startedAt = clock;
            s.plannedDuration = isBreak ? 300 : 1500;
            double paused = 0;
            if (chance(30)) {
                const qint64 start = 60 + random.bounded(200);
                const qint64 length = 20 + random.bounded(400);
                s.pauseIntervals.append({clock.addSecs(start), clock.addSecs(start + length)});
                paused = double(length);
            }
            s.status = chance(85) ? SessionStatus::completed : SessionStatus::cancelled;
            const double focused = s.status == SessionStatus::completed
                                       ? s.plannedDuration
                                       : double(random.bounded(int(s.plannedDuration)));
            s.endedAt = clock.addSecs(qint64(focused + paused));
            s.focusedDuration = focused;
            s.wasInterrupted = focused < s.plannedDuration;
            s.lastSeenAt = *s.endedAt;
            const int distractions = isBreak ? 0 : chance(45) ? 0 : chance(55) ? 1 : 2 + random.bounded(4);
            for (int d = 0; d < distractions; ++d) {
                const auto &app = apps[random.bounded(int(apps.size()))];
                DistractionEvent event{
                    QUuid::createUuid(), s.id,       clock.addSecs(random.bounded(int(focused) + 1)),
                    app.first,           app.second, std::nullopt};
                if (chance(25)) {
                    event.bundleIdentifier = QStringLiteral("org.mozilla.firefox");
                    event.appName = QStringLiteral("Firefox");
                    event.site = sites[random.bounded(int(sites.size()))];
                }
                s.distractions.append(event);
            }
            result.sessions.append(s);
            clock = s.endedAt->addSecs(30 + random.bounded(isBreak ? 600 : 120));
            if (i % 10 == 9)
                clock = clock.addSecs(8 * 3600);
        }
        Session &last = result.sessions.last();
        last.status = SessionStatus::running;
        last.endedAt.reset();
        return result;
    }();
    return archive;
}

const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));

QDateTime nowAtEnd()
{
    return longHistory().sessions.last().startedAt.addSecs(600);
}

// Everything the statistics screen asks for in one drawing.
void Statistics(benchmark::State &state)
{
    const SessionArchive &archive = longHistory();
    for (auto _ : state) {
        const StatsCalculator stats(archive, berlin, nowAtEnd());
        benchmark::DoNotOptimize(stats.completedToday());
        benchmark::DoNotOptimize(stats.sessions(7));
        benchmark::DoNotOptimize(stats.averageSessionDuration());
        benchmark::DoNotOptimize(stats.longestStreak());
        benchmark::DoNotOptimize(stats.currentStreak());
        benchmark::DoNotOptimize(stats.topDistractingApps(5));
        benchmark::DoNotOptimize(stats.dailyBuckets(7));
    }
    state.counters["sessions"] = double(archive.sessions.size());
}

void CsvText(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(HistoryExporter::csv(longHistory(), berlin, nowAtEnd()));
}

// The whole export as the user starts it: the text, UTF-8, and the atomic write to disk.
void CsvExport(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString destination =
        dir.filePath(HistoryExporter::suggestedFileName(HistoryExporter::Format::csv));
    for (auto _ : state) {
        const auto error = HistoryExporter::export_(longHistory(), HistoryExporter::Format::csv, berlin,
                                                    destination, std::nullopt, nowAtEnd());
        if (error)
            state.SkipWithError(error->message.toStdString().c_str());
    }
}

} // namespace

BENCHMARK(Statistics)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CsvText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CsvExport)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    longHistory(); // built before the clock starts
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

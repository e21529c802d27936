// The statistics screen's figures and the CSV export over a long history.
// Run: build/bench/stats_bench   (targets: Statistics under 50 ms, CsvExport under 300 ms)
#include "RealisticArchive.h"
#include "stats/HistoryExporter.h"
#include "stats/StatsCalculator.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace stillwick;

namespace {

// Years of use, the last session still running; read in a zone with daylight saving.
const SessionArchive &longHistory()
{
    static const SessionArchive archive = [] {
        SessionArchive result = bench::realisticArchive(100'000);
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
        const Result<void> exported = HistoryExporter::export_(longHistory(), HistoryExporter::Format::csv,
                                                               berlin, destination, std::nullopt, nowAtEnd());
        if (exported.hasError())
            state.SkipWithError(exported.error().message.toStdString().c_str());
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

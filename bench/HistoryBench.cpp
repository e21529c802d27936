// Saving and loading the history file through the real store, beside the plain reference codec
// on Qt's JSON classes, and resident memory over many save/load rounds.
// Run: build/bench/history_bench
#include "RealisticArchive.h"
#include "ReferenceHistoryCodec.h"
#include "platform/AtomicFile.h"
#include "platform/MemorySettings.h"
#include "platform/linux/SystemClock.h"
#include "sessions/HistoryDecoder.h"
#include "sessions/JSONSessionStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <string>

using namespace stillwick;

namespace {

const SessionArchive &archiveOf(int count)
{
    static std::map<int, SessionArchive> cache;
    auto it = cache.find(count);
    if (it == cache.end())
        it = cache.emplace(count, bench::realisticArchive(count)).first;
    return it->second;
}

struct Scratch {
    QTemporaryDir dir{QStringLiteral("bench-history-XXXXXX")};
    QString path() const { return dir.filePath(QStringLiteral("history.json")); }
};

void reportSize(benchmark::State &state, const QString &path)
{
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
    state.counters["sessions"] = double(state.range(0));
}

void StoreSave(benchmark::State &state)
{
    const SessionArchive &archive = archiveOf(int(state.range(0)));
    Scratch scratch;
    SystemClock clock;
    JSONSessionStore store(scratch.path(), clock);
    for (auto _ : state) {
        if (const Result<void> saved = store.save(archive); saved.hasError())
            state.SkipWithError(qPrintable(saved.error().message));
    }
    reportSize(state, scratch.path());
}

void StoreLoad(benchmark::State &state)
{
    const SessionArchive &archive = archiveOf(int(state.range(0)));
    Scratch scratch;
    SystemClock clock;
    JSONSessionStore store(scratch.path(), clock);
    if (store.save(archive).hasError())
        state.SkipWithError("save failed");
    for (auto _ : state) {
        JSONSessionStore fresh(scratch.path(), clock);
        Result<SessionArchive> loaded = fresh.load();
        if (loaded.hasError() || loaded->sessions.size() != archive.sessions.size())
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
        state.PauseTiming(); // dropping the loaded archive is not part of a load
        loaded = SessionArchive{};
        state.ResumeTiming();
    }
    reportSize(state, scratch.path());
}

void QtJsonSave(benchmark::State &state)
{
    const SessionArchive &archive = archiveOf(int(state.range(0)));
    Scratch scratch;
    for (auto _ : state) {
        if (writeFileAtomically(scratch.path(), test::reference::encode(archive)).hasError())
            state.SkipWithError("write failed");
    }
    reportSize(state, scratch.path());
}

void QtJsonLoad(benchmark::State &state)
{
    const SessionArchive &archive = archiveOf(int(state.range(0)));
    Scratch scratch;
    if (writeFileAtomically(scratch.path(), test::reference::encode(archive)).hasError())
        state.SkipWithError("write failed");
    for (auto _ : state) {
        QFile file(scratch.path());
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("read failed");
        SessionArchive loaded = test::reference::decode(file.readAll());
        if (loaded.sessions.size() != archive.sessions.size())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(loaded);
        state.PauseTiming();
        loaded = {};
        state.ResumeTiming();
    }
    reportSize(state, scratch.path());
}

// The codec alone, without the file: how much of a save or load is encoding or decoding.
void Encode(benchmark::State &state)
{
    const SessionArchive &archive = archiveOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONSessionStore::makeEncoder().encode(archive));
}

void EncodePieces(benchmark::State &state)
{
    const SessionArchive &archive = archiveOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONSessionStore::makeEncoder().encodePieces(archive));
}

// Writing the encoded pieces alone: what the disk costs.
void WritePieces(benchmark::State &state)
{
    const auto pieces = JSONSessionStore::makeEncoder().encodePieces(archiveOf(int(state.range(0))));
    Scratch scratch;
    for (auto _ : state) {
        if (writeFileAtomically(scratch.path(), *pieces).hasError())
            state.SkipWithError("write failed");
    }
}

void Decode(benchmark::State &state)
{
    const QByteArray bytes = *JSONSessionStore::makeEncoder().encode(archiveOf(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(HistoryDecoder().decode(bytes));
}

double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

double liveHeapMB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1 << 20);
}

// The app saves on every change all day: resident memory must not grow with the number of
// saves and loads. RSS after the first round, after 10, 100 and 1000, and after the last; the
// live heap after the first and the last. The heap is set up as the app's (see main()), and the
// first and last figures are also printed on a line of their own.
void SaveLoadRounds(benchmark::State &state)
{
    const SessionArchive &archive = archiveOf(int(state.range(0)));
    const int rounds = int(state.range(1));
    Scratch scratch;
    SystemClock clock;
    JSONSessionStore store(scratch.path(), clock);
    auto round = [&] {
        if (store.save(archive).hasError())
            state.SkipWithError("save failed");
        const Result<SessionArchive> loaded = JSONSessionStore(scratch.path(), clock).load();
        if (loaded.hasError() || loaded->sessions.size() != archive.sessions.size())
            state.SkipWithError("load failed");
    };
    round();
    const double before = residentMB(), heapBefore = liveHeapMB();
    for (auto _ : state) {
        for (int i = 2; i <= rounds; ++i) {
            round();
            if (i == 10 || i == 100 || i == 1000)
                state.counters["RSS_MB_" + std::to_string(i)] = residentMB();
        }
    }
    state.counters["RSS_MB_1"] = before;
    state.counters["RSS_MB_last"] = residentMB();
    state.counters["heap_MB_1"] = heapBefore;
    state.counters["heap_MB_last"] = liveHeapMB();
    state.counters["rounds"] = rounds;
    std::printf("resident memory over %d save/load rounds of %lld sessions: %.1f MB after the first, "
                "%.1f MB after the last\n",
                rounds, static_cast<long long>(state.range(0)), before, residentMB());
}

} // namespace

BENCHMARK(Encode)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EncodePieces)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WritePieces)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Decode)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StoreSave)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QtJsonSave)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StoreLoad)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QtJsonLoad)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Alone for clean figures: --benchmark_filter=SaveLoadRounds
BENCHMARK(SaveLoadRounds)->Args({10'000, 2'000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char **argv)
{
    // As the app runs: its heap settings decide how much of what the saves free stays resident.
    applyMemorySettings();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Saving and loading the history file through the real store, beside a plain QJsonDocument
// round trip of the same archive. Run: build/bench/history_bench
#include "RealisticArchive.h"
#include "platform/AtomicFile.h"
#include "platform/linux/SystemClock.h"
#include "sessions/HistoryDecoder.h"
#include "sessions/JSONSessionStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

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

// The plain way: a QJsonDocument tree, written and read whole.
namespace plain {

QJsonValue date(const QDateTime &t)
{
    return t.toString(Qt::ISODate);
}
QJsonValue uuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}
QDateTime date(const QJsonValue &v)
{
    return QDateTime::fromString(v.toString(), Qt::ISODate);
}
QUuid uuid(const QJsonValue &v)
{
    return QUuid::fromString(v.toString());
}

QByteArray encode(const SessionArchive &archive)
{
    QJsonArray sessions;
    for (const Session &s : archive.sessions) {
        QJsonArray pauses, distractions, links;
        for (const PauseInterval &p : s.pauseIntervals) {
            QJsonObject o{{"start", date(p.start)}};
            if (p.end)
                o.insert(QStringLiteral("end"), date(*p.end));
            pauses.append(o);
        }
        for (const DistractionEvent &d : s.distractions) {
            QJsonObject o{{"id", uuid(d.id)},
                          {"sessionID", uuid(d.sessionID)},
                          {"timestamp", date(d.timestamp)},
                          {"bundleIdentifier", d.bundleIdentifier},
                          {"appName", d.appName}};
            if (d.site)
                o.insert(QStringLiteral("site"), *d.site);
            distractions.append(o);
        }
        for (const SessionLink &l : s.links) {
            QJsonObject o{{"id", uuid(l.id)},
                          {"kind", toString(l.kind)},
                          {"title", l.title},
                          {"startedAt", date(l.startedAt)}};
            if (l.taskID)
                o.insert(QStringLiteral("taskID"), *l.taskID);
            if (l.masterID)
                o.insert(QStringLiteral("masterID"), *l.masterID);
            if (l.habitID)
                o.insert(QStringLiteral("habitID"), *l.habitID);
            if (l.categoryID)
                o.insert(QStringLiteral("categoryID"), *l.categoryID);
            if (l.endedAt)
                o.insert(QStringLiteral("endedAt"), date(*l.endedAt));
            if (l.syncedAt)
                o.insert(QStringLiteral("syncedAt"), date(*l.syncedAt));
            links.append(o);
        }
        QJsonObject o{{"id", uuid(s.id)},
                      {"type", toString(s.type)},
                      {"status", toString(s.status)},
                      {"startedAt", date(s.startedAt)},
                      {"plannedDuration", s.plannedDuration},
                      {"focusedDuration", s.focusedDuration},
                      {"pauseIntervals", pauses},
                      {"distractions", distractions},
                      {"wasInterrupted", s.wasInterrupted},
                      {"lastSeenAt", date(s.lastSeenAt)},
                      {"links", links}};
        if (s.modeID)
            o.insert(QStringLiteral("modeID"), uuid(*s.modeID));
        if (s.modeName)
            o.insert(QStringLiteral("modeName"), *s.modeName);
        if (s.modeKind)
            o.insert(QStringLiteral("modeKind"), toString(*s.modeKind));
        if (s.endedAt)
            o.insert(QStringLiteral("endedAt"), date(*s.endedAt));
        if (s.verdaleSyncedAt)
            o.insert(QStringLiteral("verdaleSyncedAt"), date(*s.verdaleSyncedAt));
        sessions.append(o);
    }
    QJsonArray skips;
    for (const SkipEvent &k : archive.skips)
        skips.append(QJsonObject{{"id", uuid(k.id)}, {"timestamp", date(k.timestamp)}});
    const QJsonObject root{
        {"schemaVersion", archive.schemaVersion}, {"sessions", sessions}, {"skips", skips}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

SessionArchive decode(const QByteArray &bytes)
{
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    SessionArchive archive;
    archive.schemaVersion = root.value(QLatin1String("schemaVersion")).toInteger();
    const QJsonArray sessions = root.value(QLatin1String("sessions")).toArray();
    archive.sessions.reserve(sessions.size());
    for (const QJsonValue &value : sessions) {
        const QJsonObject o = value.toObject();
        Session s;
        s.id = uuid(o.value(QLatin1String("id")));
        s.type = sessionTypeFromString(o.value(QLatin1String("type")).toString()).value_or(SessionType::work);
        s.status = sessionStatusFromString(o.value(QLatin1String("status")).toString())
                       .value_or(SessionStatus::idle);
        s.startedAt = date(o.value(QLatin1String("startedAt")));
        if (o.contains(QLatin1String("endedAt")))
            s.endedAt = date(o.value(QLatin1String("endedAt")));
        if (o.contains(QLatin1String("modeID")))
            s.modeID = uuid(o.value(QLatin1String("modeID")));
        if (o.contains(QLatin1String("modeName")))
            s.modeName = o.value(QLatin1String("modeName")).toString();
        if (o.contains(QLatin1String("modeKind")))
            s.modeKind = modeKindFromString(o.value(QLatin1String("modeKind")).toString());
        if (o.contains(QLatin1String("verdaleSyncedAt")))
            s.verdaleSyncedAt = date(o.value(QLatin1String("verdaleSyncedAt")));
        s.plannedDuration = o.value(QLatin1String("plannedDuration")).toDouble();
        s.focusedDuration = o.value(QLatin1String("focusedDuration")).toDouble();
        s.wasInterrupted = o.value(QLatin1String("wasInterrupted")).toBool();
        s.lastSeenAt = date(o.value(QLatin1String("lastSeenAt")));
        for (const QJsonValue &p : o.value(QLatin1String("pauseIntervals")).toArray()) {
            const QJsonObject po = p.toObject();
            PauseInterval pause{date(po.value(QLatin1String("start"))), std::nullopt};
            if (po.contains(QLatin1String("end")))
                pause.end = date(po.value(QLatin1String("end")));
            s.pauseIntervals.append(pause);
        }
        for (const QJsonValue &d : o.value(QLatin1String("distractions")).toArray()) {
            const QJsonObject dobj = d.toObject();
            DistractionEvent event{uuid(dobj.value(QLatin1String("id"))),
                                   uuid(dobj.value(QLatin1String("sessionID"))),
                                   date(dobj.value(QLatin1String("timestamp"))),
                                   dobj.value(QLatin1String("bundleIdentifier")).toString(),
                                   dobj.value(QLatin1String("appName")).toString(),
                                   std::nullopt};
            if (dobj.contains(QLatin1String("site")))
                event.site = dobj.value(QLatin1String("site")).toString();
            s.distractions.append(event);
        }
        for (const QJsonValue &l : o.value(QLatin1String("links")).toArray()) {
            const QJsonObject lo = l.toObject();
            SessionLink link;
            link.id = uuid(lo.value(QLatin1String("id")));
            link.kind =
                linkKindFromString(lo.value(QLatin1String("kind")).toString()).value_or(LinkKind::task);
            link.title = lo.value(QLatin1String("title")).toString();
            link.startedAt = date(lo.value(QLatin1String("startedAt")));
            auto text = [&](const char *key, std::optional<QString> &out) {
                if (lo.contains(QLatin1String(key)))
                    out = lo.value(QLatin1String(key)).toString();
            };
            text("taskID", link.taskID);
            text("masterID", link.masterID);
            text("habitID", link.habitID);
            text("categoryID", link.categoryID);
            if (lo.contains(QLatin1String("endedAt")))
                link.endedAt = date(lo.value(QLatin1String("endedAt")));
            if (lo.contains(QLatin1String("syncedAt")))
                link.syncedAt = date(lo.value(QLatin1String("syncedAt")));
            s.links.append(link);
        }
        archive.sessions.append(std::move(s));
    }
    for (const QJsonValue &k : root.value(QLatin1String("skips")).toArray()) {
        const QJsonObject ko = k.toObject();
        archive.skips.append(
            {uuid(ko.value(QLatin1String("id"))), date(ko.value(QLatin1String("timestamp")))});
    }
    return archive;
}

} // namespace plain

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

void QJsonDocumentSave(benchmark::State &state)
{
    const SessionArchive &archive = archiveOf(int(state.range(0)));
    Scratch scratch;
    for (auto _ : state) {
        if (writeFileAtomically(scratch.path(), plain::encode(archive)).hasError())
            state.SkipWithError("write failed");
    }
    reportSize(state, scratch.path());
}

void QJsonDocumentLoad(benchmark::State &state)
{
    const SessionArchive &archive = archiveOf(int(state.range(0)));
    Scratch scratch;
    if (writeFileAtomically(scratch.path(), plain::encode(archive)).hasError())
        state.SkipWithError("write failed");
    for (auto _ : state) {
        QFile file(scratch.path());
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("read failed");
        SessionArchive loaded = plain::decode(file.readAll());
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

} // namespace

BENCHMARK(Encode)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EncodePieces)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WritePieces)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Decode)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StoreSave)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QJsonDocumentSave)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StoreLoad)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QJsonDocumentLoad)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

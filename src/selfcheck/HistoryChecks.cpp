// The groups "History file" (the store on a real file, and its fallback for a damaged one)
// and "Old history" (a file written before modes existed). They work in scratch folders under
// the temporary folder and never touch the user's history.
#include "Checks.h"
#include "SelfCheckRun.h"
#include "platform/linux/SystemClock.h"
#include "sessions/HistoryDecoder.h"
#include "sessions/JSONSessionStore.h"
#include "sessions/UuidText.h"
#include "testing/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace stillwick {
namespace {

// A made-up identifier under a reserved example domain; no real application uses it.
const QString placeholderApp = QStringLiteral("org.example.selfcheck");

// The damaged file is written and the store is opened through this one path, so both are certain
// to name the same file.
QString historyIn(const QString &folder)
{
    return folder + QStringLiteral("/history.json");
}

// A history file as it was written before modes and planner links existed.
const char *const legacyHistory = "{\n"
                                  "  \"schemaVersion\": 1,\n"
                                  "  \"skips\": [],\n"
                                  "  \"sessions\": [\n"
                                  "    {\n"
                                  "      \"id\": \"11111111-1111-4111-8111-111111111111\",\n"
                                  "      \"type\": \"break\",\n"
                                  "      \"status\": \"completed\",\n"
                                  "      \"startedAt\": \"2026-08-01T10:00:00Z\",\n"
                                  "      \"endedAt\": \"2026-08-01T10:05:00Z\",\n"
                                  "      \"plannedDuration\": 300,\n"
                                  "      \"focusedDuration\": 300,\n"
                                  "      \"pauseIntervals\": [],\n"
                                  "      \"distractions\": [],\n"
                                  "      \"wasInterrupted\": false,\n"
                                  "      \"lastSeenAt\": \"2026-08-01T10:05:00Z\"\n"
                                  "    }\n"
                                  "  ]\n"
                                  "}";

} // namespace

// Takes one store through load, save, load, save and load again on a single path. The order
// matters: the first load has to come before any save, because it expects the file to be missing.
// An error from a save or from a later load is recorded as a failed expectation and ends the
// check, since the steps after it read the loaded value.
void checks::storeRoundTrip(SelfCheckRun &run)
{
    const QString folder = run.scratchFolder();
    SystemClock clock;
    JSONSessionStore store(historyIn(folder), clock);
    const QDateTime now = clock.now();

    const Result<SessionArchive> first = store.load();
    run.expect(first.ok() && first->sessions.isEmpty(), QStringLiteral("a missing file loads as empty"));

    Session s = test::session(SessionType::study, now, 900);
    // The distraction carries the id of the session that holds it, so the check after loading can
    // compare the two and notice an id that was lost or made anew.
    s.distractions = {
        DistractionEvent{QUuid::createUuid(), s.id, now, placeholderApp, QStringLiteral("Example"), {}}};
    const SkipEvent k{QUuid::createUuid(), now};

    // It returns nothing on purpose: "return threw(...)" then records the failure and leaves the
    // check in one statement.
    auto threw = [&](const Error &error) {
        run.expect(false, QStringLiteral("store round-trip threw: ") + error.message);
    };
    if (const Result<void> saved = store.save(SessionArchive{1, {s}, {k}}); saved.hasError())
        return threw(saved.error());
    const Result<SessionArchive> loaded = store.load();
    if (loaded.hasError())
        return threw(loaded.error());
    // This refers into "loaded" and copies nothing, so "loaded" has to stay unchanged for as long
    // as b is read.
    const SessionArchive &b = *loaded;
    run.expect(b.sessions.size() == 1, QStringLiteral("the session round-trips"));
    // The two emptiness tests come first so that a lost session or distraction gives a failed
    // expectation, not an index past the end of a list.
    run.expect(!b.sessions.isEmpty() && !b.sessions[0].distractions.isEmpty() &&
                   b.sessions[0].distractions[0].sessionID == s.id,
               QStringLiteral("the distraction keeps its session id"));
    run.expect(b.skips.size() == 1, QStringLiteral("the skip round-trips"));

    // The second save holds the same session twice, under one id. A count of 2 after loading
    // therefore shows two things: the earlier content with its one session is gone, and entries
    // with equal ids are not merged.
    if (const Result<void> saved = store.save(SessionArchive{1, {s, s}, {}}); saved.hasError())
        return threw(saved.error());
    const Result<SessionArchive> reloaded = store.load();
    if (reloaded.hasError())
        return threw(reloaded.error());
    run.expect(reloaded->sessions.size() == 2, QStringLiteral("an existing file is replaced atomically"));
    // Hidden names have to be asked for, as the listing leaves them out by default, and a leftover
    // file starting with a dot would go unnoticed.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    run.expect(std::none_of(names.begin(), names.end(),
                            [](const QString &name) { return name.endsWith(QStringLiteral(".tmp")); }),
               QStringLiteral("no temp files are left behind"));
}

// Puts text that is not JSON where the history belongs, then opens a store on it. Two things are
// expected of the load: it succeeds with no sessions, and it leaves the damaged file in the same
// folder under another name.
void checks::storeCorruptionFallback(SelfCheckRun &run)
{
    const QString folder = run.scratchFolder();
    {
        // The inner block ends the life of the file object, which flushes and closes it. Without
        // that the bytes might still sit in its buffer when the store reads the path.
        QFile file(historyIn(folder));
        if (file.open(QIODevice::WriteOnly))
            file.write("{ not json");
    }
    SystemClock clock;
    JSONSessionStore store(historyIn(folder), clock);
    const Result<SessionArchive> archive = store.load();
    run.expect(archive.ok() && archive->sessions.isEmpty(),
               QStringLiteral("a corrupt file loads as empty instead of crashing"));
    // The folder is listed only after the load, because the load is what sets the damaged file
    // aside. Just the start of the name is compared, so whatever follows "history.corrupt-" may
    // vary.
    const QDir dir(folder);
    const QStringList names = dir.exists() ? dir.entryList(QDir::Files) : QStringList();
    run.expect(
        std::any_of(names.begin(), names.end(),
                    [](const QString &name) { return name.startsWith(QStringLiteral("history.corrupt-")); }),
        QStringLiteral("the corrupt file is kept aside for inspection"));
}

// Decodes the old text straight from memory, with no store or file, and sets it against a session
// started now. The old record names only a type, so its kind and shown name have to be worked out
// from "break"; the new one must carry the mode's id, name and kind itself.
void checks::legacyHistoryDecoding(SelfCheckRun &run)
{
    const std::optional<SessionArchive> archive = HistoryDecoder().decode(QByteArray(legacyHistory));
    // Stays empty when decoding failed or gave no sessions. The checks below test x before reading
    // it, so such a failure shows up as failed expectations.
    const std::optional<Session> x =
        archive && !archive->sessions.isEmpty() ? std::optional(archive->sessions.first()) : std::nullopt;

    // A session the engine starts today.
    const FocusMode quran = test::mode(QStringLiteral("Quran"));
    FreshManager fresh(run);
    fresh.manager.start(quran, 60);
    const std::optional<Session> n = fresh.manager.currentSession();

    run.expect(archive && archive->sessions.size() == 1, QStringLiteral("a pre-modes archive still decodes"));
    run.expect(x && !x->modeID, QStringLiteral("old rows carry no mode id"));
    run.expect(x && x->effectiveKind() == ModeKind::rest,
               QStringLiteral("the legacy break type still reads as rest"));
    run.expect(x && x->shownName() == QStringLiteral("Break"),
               QStringLiteral("and still has a name to show"));
    run.expect(n && n->modeName == QStringLiteral("Quran") && n->modeID == quran.id,
               QStringLiteral("a new session snapshots its mode"));
    run.expect(n && n->modeKind == quran.kind && n->effectiveKind() == ModeKind::focus,
               QStringLiteral("and its kind"));
}

} // namespace stillwick

#include "HistoryRuns.h"

#include "sessions/HistoryHandler.h"
#include "sessions/WorkerPool.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace stillwick {
namespace {

// Where our own writer starts a session that follows another: the "{" of this text. Raw line
// feeds occur in JSON only between tokens, so this never matches inside a string.
constexpr std::string_view sessionStart = "\n    },\n    {\n      \"distractions\": ";
constexpr size_t braceInPattern = 12;
constexpr size_t separatorLength = 6; // ",\n    " between a session's "}" and the next "{"

} // namespace

std::optional<SessionArchive> decodeHistoryInRuns(const QByteArray &bytes, qsizetype minRunBytes,
                                                  WorkerPool &pool, int *runs)
{
    if (runs)
        *runs = 1;
    const qsizetype wanted =
        std::min<qsizetype>(std::max(pool.size() + 1, 2), bytes.size() / std::max<qsizetype>(minRunBytes, 1));
    if (wanted < 2)
        return std::nullopt;
    const std::string_view text(bytes.constData(), size_t(bytes.size()));
    std::vector<size_t> cuts; // offsets of a session's "{"
    for (qsizetype i = 1; i <= wanted; ++i) {
        const size_t target = size_t(bytes.size() * i / (wanted + 1));
        const size_t found = text.find(sessionStart, std::max(target, cuts.empty() ? 0 : cuts.back()));
        if (found == std::string_view::npos)
            break;
        const size_t cut = found + braceInPattern;
        if (cuts.empty() || cut > cuts.back())
            cuts.push_back(cut);
    }
    if (cuts.size() < 2)
        return std::nullopt;

    // The middle runs, each read as the sessions they are, and the rest: the start up to the
    // session before the first cut, then the end from the separator before the last cut, one
    // valid document without the middle runs. Nothing is copied: all read the same bytes.
    const size_t middle = cuts.size() - 1;
    std::vector<HistoryHandler> handlers(middle + 1);
    HistoryHandler &main = handlers.back();
    std::vector<char> ok(middle + 1, 0);
    pool.forEach(qsizetype(middle + 1), [&](qsizetype part) {
        HistoryHandler &handler = handlers[size_t(part)];
        if (size_t(part) < middle) {
            const char *from = text.data() + cuts[size_t(part)];
            const char *to = text.data() + cuts[size_t(part) + 1] - separatorLength;
            handler.archive().sessions.reserve((to - from) / 1024); // about a session per kilobyte
            ok[size_t(part)] = handler.parseSessions(from, to);
        } else {
            const qsizetype skipFrom = qsizetype(cuts.front() - separatorLength);
            const qsizetype skipTo = qsizetype(cuts.back() - separatorLength);
            main.markSessionAt(cuts.back());
            main.archive().sessions.reserve((bytes.size() - (skipTo - skipFrom)) / 1024);
            ok[size_t(part)] =
                main.parseDocumentWithout(text.data(), bytes.size(), skipFrom, skipTo) && main.skipped();
        }
    });
    if (std::find(ok.begin(), ok.end(), 0) != ok.end())
        return std::nullopt;
    const std::optional<qsizetype> before = main.sessionsBeforeMark();
    QList<Session> &outer = main.archive().sessions;
    if (!before || main.sessionListsBegun() != 1 || *before > outer.size())
        return std::nullopt;

    qsizetype total = outer.size();
    for (size_t i = 0; i < middle; ++i)
        total += handlers[i].archive().sessions.size();
    SessionArchive archive;
    archive.schemaVersion = main.archive().schemaVersion;
    archive.skips = std::move(main.archive().skips);
    archive.sessions.reserve(total);
    for (qsizetype i = 0; i < *before; ++i)
        archive.sessions.append(std::move(outer[i]));
    for (size_t i = 0; i < middle; ++i) {
        for (Session &session : handlers[i].archive().sessions)
            archive.sessions.append(std::move(session));
    }
    for (qsizetype i = *before; i < outer.size(); ++i)
        archive.sessions.append(std::move(outer[i]));
    if (runs)
        *runs = int(middle) + 1;
    return archive;
}

} // namespace stillwick

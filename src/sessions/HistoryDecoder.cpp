/*
 * Turns history text into an archive, in parallel runs when it is long enough for two, otherwise
 * in one piece. The one-piece reading also takes over when the runs give up, and only it fills in
 * `error`.
 */
#include "HistoryDecoder.h"

#include "sessions/HistoryHandler.h"
#include "sessions/HistoryRuns.h"
#include "sessions/WorkerPool.h"

namespace stillwick {

std::optional<SessionArchive> HistoryDecoder::decode(const QByteArray &bytes, QString *error) const
{
    // With the default of 2 MiB per run, this starts at 4 MiB.
    if (bytes.size() >= 2 * m_minRunBytes) {
        if (auto archive = decodeInRuns(bytes))
            return archive;
    }
    return decodeInOnePiece(bytes, error);
}

std::optional<SessionArchive> HistoryDecoder::decodeInOnePiece(const QByteArray &bytes, QString *error)
{
    HistoryHandler handler;
    handler.archive().sessions.reserve(bytes.size() / 1024); // about a session per kilobyte
    if (handler.parseDocument(bytes.constData(), bytes.size()))
        return std::move(handler.archive());
    if (error)
        *error = handler.error();
    return std::nullopt;
}

std::optional<SessionArchive> HistoryDecoder::decodeInRuns(const QByteArray &bytes, int *runs) const
{
    return decodeHistoryInRuns(bytes, m_minRunBytes, m_pool ? *m_pool : WorkerPool::shared(), runs);
}

} // namespace stillwick

#include "HistoryEncoder.h"

#include "sessions/HistoryWriter.h"
#include "sessions/WorkerPool.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace stillwick {
namespace {

struct Piece {
    QByteArray bytes;
    QString error;
};

Piece encodePiece(const SessionArchive &archive, qsizetype from, qsizetype to)
{
    HistoryWriter writer(archive, from, to);
    writer.write();
    return {writer.take(), writer.error()};
}

// The pieces of one encoding, shared by the calling thread and the workers helping it. Workers
// stay a few pieces ahead of the one being handed over, so the first pieces are written while
// the rest are still being made, and memory holds only a few pieces at a time.
struct Pipeline {
    Pipeline(const SessionArchive &encoded, qsizetype pieceCount, qsizetype lookAhead)
        : archive(encoded), pieces(pieceCount), window(lookAhead), done(size_t(pieceCount))
    {
    }

    const SessionArchive &archive;
    const qsizetype pieces;
    const qsizetype window;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::optional<Piece>> done;
    qsizetype nextToEncode = 0;
    qsizetype nextToHand = 0;
    int encoding = 0;  // pieces being encoded right now
    bool stop = false; // set once the caller leaves; nothing more is taken then

    qsizetype bound(qsizetype piece) const { return archive.sessions.size() * piece / pieces; }

    // A worker's share: takes the next piece while it is within the window.
    void help()
    {
        std::unique_lock guard(lock);
        for (;;) {
            changed.wait(
                guard, [&] { return stop || nextToEncode >= pieces || nextToEncode < nextToHand + window; });
            if (stop || nextToEncode >= pieces)
                return;
            const qsizetype piece = nextToEncode++;
            ++encoding;
            guard.unlock();
            Piece result;
            try {
                result = encodePiece(archive, bound(piece), bound(piece + 1));
            } catch (const std::bad_alloc &) {
                result.error = QStringLiteral("out of memory");
            }
            guard.lock();
            done[size_t(piece)] = std::move(result);
            --encoding;
            changed.notify_all();
        }
    }

    // The caller's side: the piece in turn, encoded here when no worker has taken it yet.
    Piece take(qsizetype piece)
    {
        std::unique_lock guard(lock);
        if (nextToEncode == piece) {
            ++nextToEncode;
            guard.unlock();
            Piece result = encodePiece(archive, bound(piece), bound(piece + 1));
            guard.lock();
            nextToHand = piece + 1;
            changed.notify_all();
            return result;
        }
        changed.wait(guard, [&] { return done[size_t(piece)].has_value(); });
        Piece result = std::move(*done[size_t(piece)]);
        done[size_t(piece)].reset();
        nextToHand = piece + 1;
        changed.notify_all();
        return result;
    }

    // Ends the workers' share, on every way out of the caller: none takes another piece, and
    // the pieces being encoded are finished before the archive may go away.
    void finish()
    {
        std::unique_lock guard(lock);
        stop = true;
        changed.notify_all();
        changed.wait(guard, [&] { return encoding == 0; });
    }
};

} // namespace

std::optional<QString>
HistoryEncoder::encodeStreaming(const SessionArchive &archive,
                                const std::function<bool(const QByteArray &)> &consume) const
{
    const qsizetype count = archive.sessions.size();
    const qsizetype perPiece = std::max<qsizetype>(m_sessionsPerPiece, 1);
    if (count < 2 * perPiece) {
        Piece piece = encodePiece(archive, 0, count);
        if (!piece.error.isEmpty())
            return piece.error;
        consume(piece.bytes);
        return std::nullopt;
    }

    WorkerPool &pool = m_pool ? *m_pool : WorkerPool::shared();
    const qsizetype pieces = count / perPiece;
    const qsizetype helpers = std::min<qsizetype>(pool.size(), pieces - 1);
    // Helpers may start after this call returned (the pool was busy): they share ownership.
    auto pipeline = std::make_shared<Pipeline>(archive, pieces, 2 * std::max<qsizetype>(helpers, 1));
    struct Finish {
        Pipeline &pipeline;
        ~Finish() { pipeline.finish(); }
    } finish{*pipeline};
    for (qsizetype i = 0; i < helpers; ++i) {
        if (!pool.post(int(i), [pipeline] { pipeline->help(); }))
            break;
    }
    for (qsizetype piece = 0; piece < pieces; ++piece) {
        Piece result = pipeline->take(piece);
        if (!result.error.isEmpty())
            return result.error;
        if (!consume(result.bytes))
            break;
    }
    return std::nullopt;
}

std::optional<QList<QByteArray>> HistoryEncoder::encodePieces(const SessionArchive &archive,
                                                              QString *error) const
{
    QList<QByteArray> pieces;
    if (const auto failed = encodeStreaming(archive, [&](const QByteArray &piece) {
            pieces.append(piece);
            return true;
        })) {
        if (error)
            *error = *failed;
        return std::nullopt;
    }
    return pieces;
}

std::optional<QByteArray> HistoryEncoder::encode(const SessionArchive &archive, QString *error) const
{
    auto pieces = encodePieces(archive, error);
    if (!pieces)
        return std::nullopt;
    if (pieces->size() == 1)
        return std::move(pieces->first());
    qsizetype size = 0;
    for (const QByteArray &piece : std::as_const(*pieces))
        size += piece.size();
    QByteArray joined;
    joined.reserve(size);
    for (const QByteArray &piece : std::as_const(*pieces))
        joined += piece;
    return joined;
}

} // namespace stillwick

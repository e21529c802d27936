#pragma once

#include "sessions/SessionArchive.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace stillwick {

class WorkerPool;

// The one reader of the history format (see HistoryEncoder for the layout; any whitespace is
// accepted). Any fault anywhere fails the whole archive, so nothing is ever read partially:
// malformed JSON, a required key missing or null, a value of the wrong type, an unknown
// enumeration text, a date that is not "YYYY-MM-DDTHH:MM:SSZ" (or with an offset; no fraction
// of a second) or lies outside the years 0000 to 9999, an unparsable UUID, a number too large
// for a double. Whatever it accepts, the encoder can write back. Keys a record does not
// declare are ignored.
class HistoryDecoder {
public:
    // Files of at least twice `minRunBytes` are read in parallel runs of at least that many
    // bytes, by the workers of `pool` (the shared one when none is given) and the calling
    // thread. The result is the same; only tests need other values.
    explicit HistoryDecoder(qsizetype minRunBytes = qsizetype(2) << 20, WorkerPool *pool = nullptr)
        : m_minRunBytes(minRunBytes), m_pool(pool)
    {
    }

    // In parallel runs when that can be done, else in one piece. `bytes` is only read (any
    // QByteArray but one made by fromRawData(), whose end the parser could not see).
    std::optional<SessionArchive> decode(const QByteArray &bytes, QString *error = nullptr) const;

    // The two ways of reading, each on its own (tests and fuzzing compare them). In one piece,
    // which decides what any text holds:
    static std::optional<SessionArchive> decodeInOnePiece(const QByteArray &bytes, QString *error = nullptr);
    // In parallel runs: the same archive, or nothing when this way gives up (see
    // decodeHistoryInRuns); `runs` receives how many parts were read.
    std::optional<SessionArchive> decodeInRuns(const QByteArray &bytes, int *runs = nullptr) const;

private:
    qsizetype m_minRunBytes;
    WorkerPool *m_pool;
};

} // namespace stillwick

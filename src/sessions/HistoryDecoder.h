#pragma once

#include "sessions/SessionArchive.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace stillwick {

// The one reader of the history format (see HistoryEncoder for the layout; any whitespace is
// accepted). Any fault anywhere fails the whole archive, so nothing is ever read partially:
// malformed JSON, a required key missing or null, a value of the wrong type, an unknown
// enumeration text, a date that is not "YYYY-MM-DDTHH:MM:SSZ" (a fraction of a second
// included), an unparsable UUID. Keys a record does not declare are ignored.
class HistoryDecoder {
public:
    // Files of at least twice `minRunBytes` are read by several threads, in runs of at least
    // that many bytes (the result is the same; only tests need another value).
    explicit HistoryDecoder(qsizetype minRunBytes = qsizetype(2) << 20) : m_minRunBytes(minRunBytes) {}

    // `bytes` is consumed: the parser works on it in place.
    std::optional<SessionArchive> decode(QByteArray bytes, QString *error = nullptr) const;

    // How many parts the last decode read in parallel (1: in one piece).
    int lastRunCount() const { return m_lastRunCount; }

private:
    qsizetype m_minRunBytes;
    mutable int m_lastRunCount = 0;
};

} // namespace stillwick

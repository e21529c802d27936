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
    // `bytes` is consumed: the parser works on it in place.
    std::optional<SessionArchive> decode(QByteArray bytes, QString *error = nullptr) const;
};

} // namespace stillwick

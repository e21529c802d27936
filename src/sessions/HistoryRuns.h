#pragma once

#include "sessions/SessionArchive.h"

#include <QByteArray>
#include <optional>

namespace stillwick {

class WorkerPool;

// Reads a large history file from our own writer in parallel runs of at least `minRunBytes`:
// the sessions list is cut at session boundaries, the runs in the middle are read on their
// own, and the rest (the start and the end of the file, joined) is read as one document that
// proves the cuts sat between sessions of the root "sessions" list. Gives the same archive as
// reading the file in one piece, or nothing when it gives up: the file is too small, not laid
// out by our writer, or holds any fault (reading it in one piece then decides what it holds
// and which error to report). `runs` receives how many parts were read.
std::optional<SessionArchive> decodeHistoryInRuns(const QByteArray &bytes, qsizetype minRunBytes,
                                                  WorkerPool &pool, int *runs = nullptr);

} // namespace stillwick

#pragma once

#include "sessions/SessionArchive.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace stillwick {

class WorkerPool;

// The one writer of the history format, shared by the history file and the JSON export so the
// two are byte for byte the same.
//
// Layout: pretty-printed with two spaces per level, one member per line, the keys of every
// object in ascending order, `"key": value`, empty lists as `[]`, no final line feed. Dates are
// ISO 8601 in UTC with whole seconds ("2026-08-01T10:05:00Z"; a fraction is dropped), UUIDs
// upper case, whole numbers without a fraction and other numbers in the shortest form that
// reads back exactly, "/" written as "\/". Optional fields are left out when absent.
class HistoryEncoder {
public:
    // Histories of at least twice `sessionsPerPiece` sessions are encoded in pieces by the
    // workers of `pool` (the shared one when none is given) and the calling thread, each piece
    // at least that many sessions (the text is the same; only tests need other values).
    explicit HistoryEncoder(qsizetype sessionsPerPiece = 2000, WorkerPool *pool = nullptr)
        : m_sessionsPerPiece(sessionsPerPiece), m_pool(pool)
    {
    }

    // The archive's text, or nothing (with the reason in `error`) when it holds a number that
    // is not finite or a date that cannot be written; nothing is half written then.
    std::optional<QByteArray> encode(const SessionArchive &archive, QString *error = nullptr) const;
    // The same text in consecutive pieces; writing them one after another gives exactly
    // encode()'s bytes.
    std::optional<QList<QByteArray>> encodePieces(const SessionArchive &archive,
                                                  QString *error = nullptr) const;

    // The same text, handed to `consume` piece after piece on the calling thread as soon as each
    // is ready, while workers encode the pieces after it. `consume` returns false to stop.
    // Returns why the archive cannot be encoded; the pieces handed over until then are then
    // not the whole text. An exception from `consume` stops the workers' share of this
    // encoding and passes on to the caller.
    std::optional<QString> encodeStreaming(const SessionArchive &archive,
                                           const std::function<bool(const QByteArray &)> &consume) const;

private:
    qsizetype m_sessionsPerPiece;
    WorkerPool *m_pool;
};

} // namespace stillwick

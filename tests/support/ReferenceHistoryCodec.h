#pragma once

#include "sessions/SessionArchive.h"

#include <QByteArray>

// A second, deliberately plain codec of the history format, built on Qt's JSON classes: the
// fast encoder must match its text byte for byte, and the benchmark measures the fast codec
// against it.
namespace stillwick::test::reference {

// A JSON tree (whose objects keep their keys sorted) printed member by member in the format's
// layout.
QByteArray encode(const SessionArchive &archive);

// QJsonDocument read whole and converted; what is missing or of the wrong type takes a
// default. For measuring, not for judging files.
SessionArchive decode(const QByteArray &bytes);

} // namespace stillwick::test::reference

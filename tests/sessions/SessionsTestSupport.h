#pragma once

#include "QtPrinters.h"
#include "TestSupport.h"
#include "sessions/JSONSessionStore.h"
#include "testing/Fixtures.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <ostream>

namespace stillwick {

// Readable failure messages for history records.
inline void PrintTo(const SessionArchive &archive, std::ostream *os)
{
    *os << JSONSessionStore::makeEncoder().encode(archive).value_or("(not encodable)").toStdString();
}
inline void PrintTo(const Session &session, std::ostream *os)
{
    SessionArchive archive;
    archive.sessions.append(session);
    PrintTo(archive, os);
}

} // namespace stillwick

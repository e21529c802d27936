#pragma once

#include "TestSupport.h"
#include "sessions/JSONSessionStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <ostream>

// Readable failure messages for Qt values and history records.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
inline void PrintTo(const QDateTime &instant, std::ostream *os)
{
    *os << instant.toString(Qt::ISODateWithMs).toStdString();
}
inline void PrintTo(const QUuid &id, std::ostream *os)
{
    *os << id.toString(QUuid::WithoutBraces).toStdString();
}

namespace stillwick {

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

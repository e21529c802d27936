#pragma once

#include "QtPrinters.h"
#include "TestSupport.h"
#include "platform/Defaults.h"
#include "platform/fake/FakeClock.h"
#include "sessions/InMemorySessionStore.h"
#include "sessions/JSONSessionStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "testing/Fixtures.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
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

namespace test {

// The engine over an in-memory history, preferences on a scratch suite and a FakeClock.
struct Engine {
    QTemporaryDir dir;
    PreferencesStore preferences{std::make_shared<Defaults>(dir.path(), QStringLiteral("prefs")),
                                 [] { return QStringList(); }};
    FakeClock clock;
    std::shared_ptr<InMemorySessionStore> store = std::make_shared<InMemorySessionStore>();
    SessionManager manager{store, preferences, clock};
};

} // namespace test
} // namespace stillwick

// The saving process of the kill test (HistoryKillTest.cpp): loads the history at the path it
// is given, then adds one session at a time and saves the whole history, for ever. After each
// save returns it writes the session's identity on a line to standard output, unbuffered, so
// the test knows which sessions were saved when it kills this process.
#include "platform/fake/FakeClock.h"
#include "sessions/JSONSessionStore.h"
#include "testing/Fixtures.h"

#include <cstdio>
#include <unistd.h>

using namespace stillwick;

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s HISTORY-FILE\n", argv[0]);
        return 2;
    }
    FakeClock clock;
    JSONSessionStore store(QString::fromLocal8Bit(argv[1]), clock);
    const Result<SessionArchive> loaded = store.load();
    if (loaded.hasError()) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(loaded.error().message));
        return 3;
    }
    SessionArchive archive = *loaded;
    QDateTime start =
        QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC).addSecs(60 * archive.sessions.size());
    for (;;) {
        Session session = test::session(SessionType::work, start, 1500, SessionStatus::completed);
        session.endedAt = start.addSecs(1500);
        session.focusedDuration = 1440.5;
        session.distractions.append(
            test::distraction(session, start.addSecs(300), QStringLiteral("chat"), QStringLiteral("Chat")));
        archive.sessions.append(session);
        if (const Result<void> saved = store.save(archive); saved.hasError()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(saved.error().message));
            return 4;
        }
        // One write per line, far below the pipe's atomic size: a line is there whole or not at all.
        const QByteArray line = session.id.toByteArray(QUuid::WithoutBraces) + '\n';
        if (::write(STDOUT_FILENO, line.constData(), size_t(line.size())) != line.size())
            return 5;
        start = start.addSecs(60);
    }
}

// Writes a realistic history of the given number of sessions to a history file, through the
// real store. Used by bench/app-benchmark. Run: write_history <file> <count>
#include "RealisticArchive.h"
#include "platform/linux/SystemClock.h"
#include "sessions/JSONSessionStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

using namespace stillwick;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool counted = false;
    const int count = arguments.size() == 3 ? arguments.at(2).toInt(&counted) : 0;
    if (!counted || count < 0) {
        std::fprintf(stderr, "usage: write_history <file> <count>\n");
        return 2;
    }
    const QString path = arguments.at(1);
    QDir().mkpath(QFileInfo(path).absolutePath());
    SystemClock clock;
    JSONSessionStore store(path, clock);
    const Result<void> saved = store.save(bench::realisticArchive(count));
    if (saved.hasError()) {
        std::fprintf(stderr, "write_history: %s\n", qUtf8Printable(saved.error().message));
        return 1;
    }
    return 0;
}

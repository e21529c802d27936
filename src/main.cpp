#include "platform/Logging.h"
#include "selfcheck/SelfCheck.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--self-check") == 0) {
            // Runs before anything else exists and needs no display.
            QCoreApplication app(argc, argv);
            return stillwick::SelfCheck::run();
        }
    }
    std::puts("Stillwick: the windows are not built yet; run \"stillwick --self-check\" to check the engine.");
    return 0;
}

#include "platform/linux/NativeHostInstaller.h"
#include "platform/linux/NativeMessagingHost.h"
#include "selfcheck/SelfCheck.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // A browser starting our native-messaging host for the extension: only the relay runs,
    // without a display, a tray or any of the app's services.
    if (stillwick::NativeMessagingHost::isHostLaunch(arguments))
        return stillwick::NativeMessagingHost::run(argc, argv);

    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--install-browser-hosts") == 0 ||
            qstrcmp(argv[i], "--remove-browser-hosts") == 0) {
            QCoreApplication app(argc, argv);
            return stillwick::NativeHostInstaller::runCommand(arguments.at(i),
                                                              QCoreApplication::applicationFilePath());
        }
        if (qstrcmp(argv[i], "--self-check") == 0) {
            // Runs before anything else exists and needs no display.
            QCoreApplication app(argc, argv);
            return stillwick::SelfCheck::run();
        }
    }
    std::puts(
        "Stillwick: the windows are not built yet; run \"stillwick --self-check\" to check the engine.");
    return 0;
}

// Shared main for the test executables: every test process gets its own home, data, config
// and runtime folders, so nothing reads or writes the developer's real files, and, as root,
// mounts of its own (FullFileSystem).
#include "FullFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

#ifdef STILLWICK_GUI_TESTS
#include <QApplication>
#endif

namespace {

// A test run in a process of its own (a death test) is this binary started again; it ends
// with _exit, which would leave a folder of its own behind, so it works in its parent's.
bool isDeathTestChild(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    stillwick::test::enterPrivateMountNamespace();
    std::optional<QTemporaryDir> home;
    if (!isDeathTestChild(argc, argv)) {
        home.emplace(QDir::tempPath() + QStringLiteral("/stillwick-test-XXXXXX"));
        if (!home->isValid())
            return 2;
    }
    if (home && qEnvironmentVariableIsEmpty("STILLWICK_KEEP_HOME")) {
        const QByteArray root = home->path().toLocal8Bit();
        qputenv("HOME", root);
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_CACHE_HOME", root + "/cache");
        qputenv("XDG_STATE_HOME", root + "/state");
        QDir().mkpath(home->path() + QStringLiteral("/runtime"));
        QFile::setPermissions(home->path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    ::testing::InitGoogleTest(&argc, argv);
#ifdef STILLWICK_GUI_TESTS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}

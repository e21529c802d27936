// Shared main for the test executables: every test process gets its own home, data, config
// and runtime folders, so nothing reads or writes the developer's real files, and, as root,
// mounts of its own (FullFileSystem).
#include "FullFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef STILLWICK_GUI_TESTS
#include <QApplication>
#endif

int main(int argc, char **argv)
{
    stillwick::test::enterPrivateMountNamespace();
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/stillwick-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QByteArray root = home.path().toLocal8Bit();
    if (qEnvironmentVariableIsEmpty("STILLWICK_KEEP_HOME")) {
        qputenv("HOME", root);
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_CACHE_HOME", root + "/cache");
        qputenv("XDG_STATE_HOME", root + "/state");
        QDir().mkpath(home.path() + QStringLiteral("/runtime"));
        QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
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

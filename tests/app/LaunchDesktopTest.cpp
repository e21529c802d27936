// Two launches of the real binary on an X server and a session bus: the first is the running
// app; each later one hands its arguments over and exits 0. An open link brings the closed
// main window back, a focus link reaches the hub, and a malformed link is logged and ignored.
#include "LaunchedInstance.h"
#include "TestSupport.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

using namespace stillwick::test;

namespace {

// The main window's X id while it is on screen, else nothing.
QString visibleMainWindow()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral("^Stillwick$")});
    search.waitForFinished(5000);
    return QString::fromUtf8(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

class TwoLaunches : public FirstInstanceTest {};

TEST_F(TwoLaunches, TheSecondHandsItsLinkToTheFirstAndExits)
{
    first.start(QStringLiteral(STILLWICK_BINARY), {});
    ASSERT_TRUE(firstSays(QStringLiteral("no system tray"))) << log.toStdString();
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleMainWindow()).isEmpty(); }, 15000));

    // The window manager's close (Alt+F4) only hides it.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                  window, QStringLiteral("key"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(waitUntil([] { return visibleMainWindow().isEmpty(); }, 15000));
    EXPECT_EQ(first.state(), QProcess::Running);

    EXPECT_EQ(launch({QStringLiteral("stillwick://open")}), 0);
    EXPECT_TRUE(waitUntil([] { return !visibleMainWindow().isEmpty(); }, 15000)) << "the open link shows it";

    EXPECT_EQ(launch({QStringLiteral("stillwick://focus?v=1&taskId=t1&title=Essay")}), 0);
    EXPECT_TRUE(firstSays(QStringLiteral("deep link held until sign-in"))) << log.toStdString();

    EXPECT_EQ(launch({QStringLiteral("stillwick://nonsense")}), 0);
    EXPECT_TRUE(firstSays(QStringLiteral("ignored a link this app does not understand")))
        << log.toStdString();

    EXPECT_EQ(launch({}), 0) << "no arguments: opened again";
    EXPECT_EQ(first.state(), QProcess::Running);
}

} // namespace

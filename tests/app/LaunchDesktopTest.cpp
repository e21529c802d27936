// Two launches of the real binary on an X server and a session bus: the first is the running
// app; each later one hands its arguments over and exits 0. An open link brings the closed
// main window back, a focus link reaches the hub, and a malformed link is logged and ignored.
// A bare launch restores a minimised window and reopens a closed one, each in front and active,
// also with an XEmbed tray whose item is a window of the app's own (see CMakeLists.txt).
#include "LaunchedInstance.h"
#include "TestSupport.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

using namespace stillwick::test;

namespace {

// The main window's X id while it is on screen, else nothing. Its title is its screen's and the
// app's name ("Timer – Stillwick"); the popover's is the app's name alone.
QString visibleMainWindow()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral("^.+ Stillwick$")});
    search.waitForFinished(5000);
    return QString::fromUtf8(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The window's ICCCM state as xprop words it: "Normal", "Iconic", or empty when unmapped.
QString windowState(const QString &window)
{
    return output(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")})
        .section(QStringLiteral("window state: "), 1)
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

// The window the window manager has made active, as a decimal id like xdotool's.
QString activeWindow()
{
    return output(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
}

bool shownAndActive(const QString &window)
{
    return windowState(window) == QLatin1String("Normal") && activeWindow() == window;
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

namespace {

TEST_F(TwoLaunches, ABareLaunchRestoresAMinimisedWindowAndReopensAClosedOne)
{
    first.start(QStringLiteral(STILLWICK_BINARY), {});
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleMainWindow()).isEmpty(); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return shownAndActive(window); }, 15000));

    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(waitUntil([&] { return windowState(window) == QLatin1String("Iconic"); }, 15000));
    EXPECT_EQ(launch({}), 0);
    EXPECT_TRUE(waitUntil([&] { return shownAndActive(window); }, 15000))
        << "state " << windowState(window).toStdString() << ", active " << activeWindow().toStdString();

    // Closed with the window manager's close: released, so reopening builds it again.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                  window, QStringLiteral("key"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(waitUntil([] { return visibleMainWindow().isEmpty(); }, 15000));
    EXPECT_EQ(launch({}), 0);
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleMainWindow()).isEmpty(); }, 15000))
        << log.toStdString();
    EXPECT_TRUE(waitUntil([&] { return shownAndActive(window); }, 15000))
        << "state " << windowState(window).toStdString() << ", active " << activeWindow().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

} // namespace

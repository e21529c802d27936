// The banner under a real window manager (openbox in Xvfb, through tests/support/run-with-x11):
// where it stands among the other windows, on every workspace.
#include "TestSupport.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeKeyboardActivity.h"
#include "shell/BannerPresenter.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

QString run(const QString &program, const QStringList &args)
{
    // A program that can't be started or takes over 20 s gives an empty string, which the callers
    // read as "no match", so a polling caller simply tries again. The exit code and error output
    // are not looked at.
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(20000))
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString hex(quintptr window)
{
    // Lower case without padding, the way xprop and xwininfo print ids, so that results can be
    // compared as plain text.
    return QStringLiteral("0x") + QString::number(window, 16);
}

// The root's children, topmost first, as "0x..." ids.
QStringList stacking()
{
    QStringList ids;
    // Only lines that begin with blanks and then an id are children; the header lines, such as the
    // one naming the root window, start with words and are skipped.
    const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-f]+) "));
    for (const QString &line :
         run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")})
             .split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = child.match(line); match.hasMatch())
            ids << match.captured(1);
    }
    return ids;
}

// The root's child that holds the window (the window manager's frame around it, or itself).
QString topLevelOf(quintptr window)
{
    // Climbs one parent at a time. The second capture is filled only when the parent is the root,
    // so the id held at that point is the root's child. If the output doesn't match, the last id
    // reached is returned, and eight steps are the limit.
    QString id = hex(window);
    const QRegularExpression parent(
        QStringLiteral("Parent window id: (0x[0-9a-f]+)( \\(the root window\\))?"));
    for (int depth = 0; depth < 8; ++depth) {
        const QRegularExpressionMatch match = parent.match(
            run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id, QStringLiteral("-tree")}));
        if (!match.hasMatch() || !match.captured(2).isEmpty())
            return id;
        id = match.captured(1);
    }
    return id;
}

bool isViewable(quintptr window)
{
    // X reports IsViewable only when the window and all its ancestors are mapped, so a window
    // whose frame was unmapped counts as out of sight too.
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(window)})
        .contains(QLatin1String("Map State: IsViewable"));
}

BannerContent notice(const char *title)
{
    return {QString::fromLatin1(title),
            QStringLiteral("Blocked during Deep work."),
            QStringLiteral("eye.slash"),
            std::nullopt,
            {}};
}

} // namespace

// Over a focused full-screen window, and still in sight on another workspace.
TEST(BannerOnX11, ShowsAboveAFullScreenWindowOnEveryWorkspace)
{
    // The X tools below need winId() to be a real X window id, which holds only on the xcb
    // platform.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget fullScreen;
    fullScreen.setWindowTitle(QStringLiteral("video"));
    fullScreen.showFullScreen();
    fullScreen.activateWindow();
    // The window manager acts on these requests in its own time, so the test waits until the
    // window is both full screen and active before a banner goes over it.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return run(QStringLiteral("xprop"),
                       {QStringLiteral("-id"), hex(fullScreen.winId()), QStringLiteral("_NET_WM_STATE")})
                       .contains(QLatin1String("_NET_WM_STATE_FULLSCREEN")) &&
                   run(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})
                       .contains(hex(fullScreen.winId()));
        },
        15000));
    // stacking() lists only the root's children, so windows are compared by their top-level
    // ancestors.
    const QString video = topLevelOf(fullScreen.winId());

    FakeClock clock;

    FakeKeyboardActivity keyboard(clock);
    BannerPresenter banner(clock, keyboard);
    // The second round shows a banner again after the first has timed out and been hidden.
    for (const char *title : {"Slack hidden", "Chat hidden"}) {
        banner.show(notice(title), 6);
        const quintptr window = banner.panel()->winId();
        ASSERT_TRUE(test::waitUntil([&] { return isViewable(window); }, 15000)) << title;
        // The full-screen window comes to the front again: the banner stays over it.
        fullScreen.activateWindow();
        fullScreen.raise();
        run(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), hex(fullScreen.winId())});
        // Kept outside the lambda so that a failure prints the last stacking order seen.
        QStringList order;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                order = stacking();
                // A lower index is nearer the top. A window missing from the list has index -1:
                // the first test rejects that for the banner, and the comparison rejects it for
                // the video.
                const qsizetype above = order.indexOf(topLevelOf(window));
                return above >= 0 && order.indexOf(video) > above;
            },
            15000))
            << title << ": " << order.join(QLatin1Char(' ')).toStdString();

        // Another workspace: the banner is still in sight there.
        run(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("1")});
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return run(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_CURRENT_DESKTOP")})
                    .contains(QLatin1String("= 1"));
            },
            15000));
        EXPECT_TRUE(isViewable(window)) << title;
        // Shows that the switch really hid the other workspace's windows, without which the banner
        // being viewable would prove nothing.
        EXPECT_FALSE(isViewable(fullScreen.winId()));
        run(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("0")});

        // The fake clock ends the banner's 6 s at once; the wait after it is real time for the X
        // server to unmap the window.
        clock.advance(6);
        EXPECT_TRUE(test::waitUntil([&] { return !isViewable(window); }, 15000)) << title;
    }
}

// The banner under a real window manager (openbox in Xvfb, through tests/support/run-with-x11):
// what the manager records about its window.
#include "shell/BannerPresenter.h"

#include "TestSupport.h"
#include "platform/fake/FakeClock.h"
#include "platform/linux/X11WindowHints.h"

#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

QString property(quintptr window, const char *name)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QLatin1String(name)});
    if (!xprop.waitForFinished(20000))
        return {};
    return QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
}

BannerContent notice(const char *title)
{
    return {QString::fromLatin1(title), QStringLiteral("Blocked during Deep work."),
            QStringLiteral("eye.slash"), std::nullopt, {}};
}

} // namespace

// On every workspace (desktop 0xFFFFFFFF, which openbox reads as sticky) and above other
// windows, each time it is shown: the manager forgets both when the banner is hidden.
TEST(BannerOnX11, ShowsOnEveryWorkspaceAndAboveOtherWindows)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    FakeClock clock;
    X11WindowHints hints;
    BannerPresenter banner(clock, {}, nullptr, &hints);
    for (const char *title : {"Slack hidden", "Chat hidden"}) {
        banner.show(notice(title), 6);
        const quintptr window = banner.panel()->winId();
        EXPECT_TRUE(test::waitUntil(
            [&] { return property(window, "_NET_WM_DESKTOP").endsWith(QLatin1String("= 4294967295")); },
            15000))
            << title << ": " << property(window, "_NET_WM_DESKTOP").toStdString();
        EXPECT_TRUE(property(window, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_ABOVE")))
            << title << ": " << property(window, "_NET_WM_STATE").toStdString();
        clock.advance(6); // hidden again: withdrawn from the window manager
        EXPECT_TRUE(test::waitUntil([&] { return !property(window, "WM_STATE").contains("Normal"); }, 15000));
    }
}

/*
 * Exercises the banner panel in process, with fake time, and checks its window flags, label text,
 * geometry and the moment it goes away. Apart from the placement check, which calls a static
 * function, the tests build a FakeClock, a FakeKeyboardActivity on it and a BannerPresenter on
 * both. They call show() with a BannerContent and a number of seconds, move time with
 * clock.advance() instead of waiting, and find the panel's children by object name. Those object
 * names are therefore part of what the tests depend on.
 */
#include "shell/BannerPresenter.h"

#include "TestSupport.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeKeyboardActivity.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

using namespace stillwick;

namespace {

// Carries no action (no label and an empty callback), which is what makes the panel let clicks
// through. Tests that need another title or message copy it and change one field.
BannerContent offFocus()
{
    return {QStringLiteral("Off focus"),
            QStringLiteral("Chat isn't on your Deep work list."),
            QStringLiteral("exclamationmark.triangle"),
            std::nullopt,
            {}};
}

QString labelText(QWidget *panel, const char *name)
{
    // findChild() searches the whole tree below the panel. A missing label gives a null string, so
    // a renamed object shows up as a text mismatch and not as a crash.
    auto *label = panel->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

void savePicture(QWidget *panel, const QString &name)
{
    // Pictures land beside the test binary and a later run overwrites them. They are for looking
    // at: the results of mkpath() and save() are not checked, so a folder that can't be written
    // fails no test.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    panel->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

TEST(BannerPresenter, ShowsWithoutFocusInTheTopRightCornerAndLetsClicksThrough)
{
    FakeClock clock;
    FakeKeyboardActivity keyboard(clock);
    BannerPresenter presenter(clock, keyboard);
    presenter.dismiss(); // nothing shown yet: nothing happens
    EXPECT_EQ(presenter.panel(), nullptr);

    presenter.show(offFocus(), 4);
    QWidget *panel = presenter.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(presenter.isShown());
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    // This flag depends on the content: it is set because there is no action to click. The action
    // test expects it to be off.
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(labelText(panel, "bannerTitle"), QStringLiteral("Off focus"));
    // The button exists even when the content has no action; it is only hidden, so visibility is
    // what to check.
    EXPECT_FALSE(panel->findChild<QPushButton *>(QStringLiteral("bannerAction"))->isVisible());

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(panel->width(), 320);
    // QRect::right() is x + width - 1 on both sides, so the off-by-one cancels and the gap is
    // exactly 16 pixels.
    EXPECT_EQ(panel->geometry().right(), available.right() - 16);
    EXPECT_EQ(panel->y(), available.y() + 16);
    savePicture(panel, QStringLiteral("banner"));
}

TEST(BannerPresenter, PlacementFollowsTheScreenItIsOn)
{
    // A second display to the right of the first.
    const QRect second(1280, 0, 1920, 1050);
    // The screen's own left edge has to be counted: 1280 + 1920 - 320 - 16 gives x = 2864, while
    // leaving out the 1280 would put the banner on the first display.
    EXPECT_EQ(BannerPresenter::placement(second, QSize(320, 74)), QPoint(1280 + 1920 - 320 - 16, 16));
    // Here the available area starts 32 pixels down, so y is 32 + 16 = 48. The banner's height (74
    // above, 90 here) plays no part in either expected point.
    const QRect belowPanel(0, 32, 1280, 768);
    EXPECT_EQ(BannerPresenter::placement(belowPanel, QSize(320, 90)), QPoint(1280 - 320 - 16, 48));
}

TEST(BannerPresenter, ANewBannerRestartsTheTimer)
{
    FakeClock clock;
    FakeKeyboardActivity keyboard(clock);
    BannerPresenter presenter(clock, keyboard);
    presenter.show(offFocus(), 4);
    clock.advance(1);
    BannerContent second = offFocus();
    second.title = QStringLiteral("Chat hidden");
    presenter.show(second, 4);
    // The second banner came up at 1 s and is due to go at 5 s. This step reaches 4.5 s, where a
    // timer left from the first would already have hidden it; the next half second lands exactly
    // on 5 s.
    clock.advance(3.5); // past the first banner's 4 s
    EXPECT_TRUE(presenter.isShown());
    EXPECT_EQ(labelText(presenter.panel(), "bannerTitle"), QStringLiteral("Chat hidden"));
    clock.advance(0.5);
    EXPECT_FALSE(presenter.isShown());
    // Neither the replaced timer nor the one that fired may stay behind on the clock.
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(BannerPresenter, ActionTakesClicksRunsOnceAndDismisses)
{
    FakeClock clock;
    FakeKeyboardActivity keyboard(clock);
    BannerPresenter presenter(clock, keyboard);
    int runs = 0;
    BannerContent content{
        QStringLiteral("Chat hidden"),
        QStringLiteral("Blocked during Deep work. It's still running — nothing was closed."),
        QStringLiteral("eye.slash"), QStringLiteral("Pause blocking 5m"), [&] { ++runs; }};
    presenter.show(content, 6);
    QWidget *panel = presenter.panel();
    EXPECT_FALSE(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
    auto *button = panel->findChild<QPushButton *>(QStringLiteral("bannerAction"));
    ASSERT_TRUE(button && button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Pause blocking 5m"));
    savePicture(panel, QStringLiteral("banner-action"));
    // click() triggers the button directly, without a mouse event. It counts although no time has
    // passed since show(), unlike the early mouse clicks in the last test.
    button->click();
    EXPECT_EQ(runs, 1);
    // The clock never moved, so the 6 s timer can't have closed the banner: the action did, and
    // the empty clock below shows that the timer was cancelled with it.
    EXPECT_FALSE(presenter.isShown());
    EXPECT_EQ(clock.pendingCount(), 0);

    // The same window without an action lets clicks through again.
    presenter.show(offFocus(), 4);
    EXPECT_TRUE(presenter.panel()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(presenter.isShown());
}

TEST(BannerPresenter, LongMessagesStopAtThreeLinesAndTheHeightFollows)
{
    FakeClock clock;
    FakeKeyboardActivity keyboard(clock);
    BannerPresenter presenter(clock, keyboard);
    presenter.show(offFocus(), 4);
    const int shortHeight = presenter.panel()->height();

    BannerContent longer = offFocus();
    // Six copies of a 69-character sentence make 414 characters, far more than three lines of a
    // 320-pixel panel hold.
    longer.message =
        QStringLiteral("It keeps reopening, so Stillwick stopped hiding it for this session. ").repeated(6);
    presenter.show(longer, 4);
    QWidget *panel = presenter.panel();
    const QString shown = labelText(panel, "bannerMessage");
    // The label's own text is cut and ends in an ellipsis (U+2026), so the shortening can be read
    // from text() without looking at pixels.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_LT(shown.size(), longer.message.size());
    auto *message = panel->findChild<QLabel *>(QStringLiteral("bannerMessage"));
    // Three lines of the label's own font, with 4 pixels to spare, so the limit holds whatever
    // font the machine has.
    EXPECT_LE(message->height(), 3 * message->fontMetrics().lineSpacing() + 4);
    EXPECT_GT(panel->height(), shortHeight);
    EXPECT_EQ(panel->width(), 320);
    savePicture(panel, QStringLiteral("banner-long"));
}

// The banner comes up by itself: a click on its action in the first moment after it came on view,
// or after a newer banner took its place, was aimed at what was there before, and presses nothing.
// A click after that moment presses it.
TEST(BannerPresenter, AClickInTheBannersFirstMomentPressesNothing)
{
    FakeClock clock;
    FakeKeyboardActivity keyboard(clock);
    keyboard.setStampsAreTimes(true);
    BannerPresenter presenter(clock, keyboard);
    int runs = 0;
    // Both banners of a case add to the same counter, so a press that reached either one would be
    // seen.
    const auto banner = [&](const QString &title) {
        return BannerContent{title, QStringLiteral("Blocked during Deep work."), QStringLiteral("eye.slash"),
                             QStringLiteral("Pause blocking 5m"), [&] { ++runs; }};
    };
    // Sends a real press and release through Qt's window system layer, because the events must
    // carry a timestamp, taken here from keyboard.displayTime(). Synchronous delivery means that
    // both are handled before the call returns, so the count can be checked at once. The position
    // is mapped to the panel because the panel is the window that receives the event.
    const auto clickAction = [&] {
        QWidget *panel = presenter.panel();
        auto *button = panel->findChild<QPushButton *>(QStringLiteral("bannerAction"));
        const QPoint at = button->mapTo(panel, button->rect().center());
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
                panel->windowHandle(), ulong(keyboard.displayTime()), QPointF(at),
                QPointF(panel->mapToGlobal(at)),
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton, type);
        }
    };
    const struct {
        const char *what;
        bool newer;   // a newer banner takes the place of the one up
        double after; // seconds after it came up
        int runs;
    } cases[] = {
        {"0.2 s after it came on view", false, 0.2, 0},
        {"a second after", false, 1, 1},
        {"0.2 s after a newer banner took its place", true, 0.2, 0},
        {"a second after that", true, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        runs = 0;
        // One presenter serves all the cases, so each starts by taking down what the previous one
        // may have left up.
        presenter.dismiss();
        presenter.show(banner(QStringLiteral("Chat hidden")), 6);
        // Handles the window events queued by show() before the clock moves, so they are dealt
        // with at the time the banner came up.
        QWindowSystemInterface::flushWindowSystemEvents();
        if (c.newer) {
            // Two seconds is within the first banner's 6 s, so it is still up when replaced. A
            // click 0.2 s later comes 2.2 s after the first banner appeared and must still press
            // nothing: the moment is counted from the replacement.
            clock.advance(2);
            presenter.show(banner(QStringLiteral("Video hidden")), 6);
        }
        clock.advance(c.after);
        clickAction();
        EXPECT_EQ(runs, c.runs);
    }
}

// The tray's popover window offscreen: a frameless popup 288 wide placed by its anchor, closed
// by the next tray click, and not reopened by the click that just closed it. Where there is no
// tray (offscreen), the tray item makes nothing; in a tray it follows the session.
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "ViewsTestSupport.h"
#include "platform/TrayHost.h"
#include "sessions/SessionManager.h"
#include "views/tray/MenuBarContentView.h"
#include "views/tray/MenuBarLabel.h"
#include "views/tray/PopoverWindow.h"
#include "views/tray/TrayItem.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

class PopoverWindowTest : public ::testing::Test {
protected:
    PopoverWindowTest()
    {
        useFixedLook();
        popover = std::make_unique<PopoverWindow>(
            [this] {
                ++built;
                auto *model = new SessionPanelModel(SessionPanelModel::Place::popover, *hub);
                auto *content = new MenuBarContentView(model);
                model->setParent(content);
                return content;
            },
            hub.fakes.clock);
    }

    ViewsHub hub;
    int built = 0;
    std::unique_ptr<PopoverWindow> popover;
};

TEST_F(PopoverWindowTest, OpensAsAFramelessPopupUnderItsAnchor)
{
    EXPECT_TRUE(popover->windowFlags() & Qt::Popup);
    EXPECT_TRUE(popover->windowFlags() & Qt::FramelessWindowHint);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    popover->toggle(QRect(available.center().x(), available.top() + 2, 22, 22));
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->width(), 288);
    EXPECT_EQ(popover->geometry().top(), available.top() + 24);
    EXPECT_GT(popover->height(), 200);
    EXPECT_TRUE(popover->findChild<QPushButton *>(QStringLiteral("startButton"))->hasFocus())
        << "Return starts a session";
}

TEST_F(PopoverWindowTest, TheTrayClickThatClosedItDoesNotReopenIt)
{
    const QRect anchor(600, 2, 22, 22);
    popover->toggle(anchor);
    ASSERT_TRUE(popover->isVisible());
    popover->toggle(anchor);
    EXPECT_FALSE(popover->isVisible()) << "a click on the item while open closes it";

    // A click elsewhere closed it, and the same click then reached the tray item.
    popover->open(anchor);
    popover->close();
    popover->toggle(anchor);
    EXPECT_FALSE(popover->isVisible());
    hub.fakes.clock.advance(1);
    popover->toggle(anchor);
    EXPECT_TRUE(popover->isVisible()) << "a later click opens it again";
}

TEST_F(PopoverWindowTest, ItsContentIsBuiltAtTheFirstOpeningWithTheSessionAlreadyRunning)
{
    EXPECT_EQ(popover->content(), nullptr) << "nothing built before it opens";
    hub->startSession(test::mode(QStringLiteral("Deep work"), ModeKind::focus, 50), 50 * 60);
    hub.fakes.clock.advance(61);
    const QRect anchor(600, 2, 22, 22);
    popover->toggle(anchor);
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(built, 1);
    auto *active = popover->findChild<QWidget *>(QStringLiteral("activeSession"));
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(active->isVisible()) << "the running session, not the chooser";
    EXPECT_FALSE(popover->findChild<QWidget *>(QStringLiteral("sessionChooser"))->isVisible());
    auto *ring = popover->findChild<QWidget *>(QStringLiteral("timerRing"));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->accessibleName(), QStringLiteral("Deep work, 48:59 remaining"));

    popover->toggle(anchor);
    hub.fakes.clock.advance(1);
    popover->toggle(anchor);
    EXPECT_EQ(built, 1) << "built once, kept";
}

TEST_F(PopoverWindowTest, ClosedItKeepsNothingAndOpensAgainWithItsContentBuiltAfresh)
{
    const QRect anchor(600, 2, 22, 22);
    popover->toggle(anchor);
    ASSERT_NE(popover->windowHandle(), nullptr);
    QPointer<QWidget> content = popover->content();
    const QRect frame = popover->geometry();
    popover->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(popover->windowHandle(), nullptr);
    EXPECT_EQ(popover->content(), nullptr);
    EXPECT_TRUE(content.isNull());

    hub.fakes.clock.advance(1);
    popover->toggle(anchor);
    ASSERT_TRUE(popover->isVisible());
    ASSERT_NE(popover->windowHandle(), nullptr);
    EXPECT_TRUE(popover->windowHandle()->flags() & Qt::Popup);
    ASSERT_NE(popover->content(), nullptr);
    EXPECT_EQ(popover->content()->parentWidget(), popover.get());
    EXPECT_EQ(popover->geometry().topLeft(), frame.topLeft());
    EXPECT_EQ(popover->width(), 288);
    EXPECT_TRUE(popover->findChild<QPushButton *>(QStringLiteral("startButton"))->hasFocus());
}

// A desktop with no tray.
class NoTrayHost final : public TrayHost {
public:
    bool isAvailable() const override { return false; }
    Result<std::unique_ptr<TrayIcon>> createIcon() override { return Error{QStringLiteral("no tray")}; }
};

TEST_F(PopoverWindowTest, WithoutATrayNothingIsPutThere)
{
    NoTrayHost host;
    TrayItem tray(*hub, *popover, host);
    EXPECT_FALSE(tray.show()) << "the offscreen platform has no tray";
    EXPECT_FALSE(tray.isShown());
}

// An item that keeps what it was given, in a tray that shows text.
class RecordingTrayIcon final : public TrayIcon {
public:
    void setIcon(const QIcon &value) override
    {
        icon = value;
        ++icons;
    }
    void setToolTip(const QString &text) override { toolTip = text; }
    void setLabel(const QString &text, const QString &widest) override
    {
        label = text;
        labelGuide = widest;
    }
    void show() override { shownWithIcon = !icon.isNull(); }
    QRect geometry() const override { return {}; }

    QIcon icon;
    int icons = 0;
    QString toolTip;
    QString label;
    QString labelGuide;
    std::optional<bool> shownWithIcon;
};

class RecordingTrayHost final : public TrayHost {
public:
    bool isAvailable() const override { return true; }
    Result<std::unique_ptr<TrayIcon>> createIcon() override
    {
        auto made = std::make_unique<RecordingTrayIcon>();
        item = made.get();
        return std::unique_ptr<TrayIcon>(std::move(made));
    }
    RecordingTrayIcon *item = nullptr;
};

// The item follows the session on every tick: the glance drawn into its icon, the countdown in
// its tooltip and beside it; a click opens the popover.
TEST_F(PopoverWindowTest, TheItemShowsTheTimeLeftInItsIconTooltipAndLabel)
{
    RecordingTrayHost host;
    TrayItem tray(*hub, *popover, host);
    ASSERT_TRUE(tray.show());
    ASSERT_NE(host.item, nullptr);
    EXPECT_EQ(host.item->shownWithIcon, std::optional<bool>(true)) << "drawn before it is shown";
    EXPECT_EQ(host.item->toolTip, QStringLiteral("Stillwick"));
    EXPECT_EQ(host.item->label, QString()) << "nothing beside the mark while idle";

    hub->startSession(hub->modes().mode(std::nullopt, ModeKind::focus), 25 * 60);
    EXPECT_EQ(host.item->toolTip, QStringLiteral("25:00"));
    EXPECT_EQ(host.item->label, QStringLiteral("25:00"));
    EXPECT_EQ(host.item->labelGuide, QStringLiteral("00:00"));
    const int drawn = host.item->icons;
    hub.advance(15 * 60 + 1);
    EXPECT_EQ(host.item->label, QStringLiteral("09:59"));
    EXPECT_GT(host.item->icons, drawn);
    const QImage shown = host.item->icon.pixmap(QSize(22, 22), 1.0).toImage();
    const QImage expected =
        MenuBarLabel::render(tray.labelState(), QSize(22, 22), 1.0,
                             TrayItem::panelInk(qEnvironmentVariable("XDG_CURRENT_DESKTOP")))
            .toImage();
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(tray.labelState().glance, std::optional<QString>(QStringLiteral("10")));

    Q_EMIT host.item->activated();
    EXPECT_TRUE(popover->isVisible());
}

// Nothing ticks while the app sits idle: a session started after a while shows its length
// from its first frame, in the label, the tooltip and the glance alike.
TEST_F(PopoverWindowTest, TheItemsFirstFrameOfASessionStartedAfterAnIdleSpellShowsItsLength)
{
    RecordingTrayHost host;
    TrayItem tray(*hub, *popover, host);
    ASSERT_TRUE(tray.show());
    QStringList shown;
    const auto record = [&] {
        if (const MenuBarLabelState &state = tray.labelState(); state.countdown)
            shown.append(*state.countdown + QLatin1Char(' ') + state.toolTip + QLatin1Char(' ') +
                         state.glance.value_or(QString()));
    };
    // After the item's own connections: what it shows once each change has reached it.
    QObject::connect(&hub->sessions(), &SessionManager::currentSessionChanged, record);
    QObject::connect(&hub->sessions(), &SessionManager::nowChanged, record);

    hub.advance(70);
    hub->startSession(hub->modes().mode(std::nullopt, ModeKind::focus), 25 * 60);
    ASSERT_FALSE(shown.isEmpty());
    for (const QString &frame : std::as_const(shown))
        EXPECT_EQ(frame, QStringLiteral("25:00 25:00 25"));
    EXPECT_EQ(host.item->label, QStringLiteral("25:00"));
}

TEST(TrayItem, GnomesDarkBarGetsWhiteAndEveryOtherPanelAnEdgedLabel)
{
    EXPECT_EQ(TrayItem::panelInk(QStringLiteral("GNOME")), MenuBarInk(Qt::white)) << "GNOME's bar is dark";
    EXPECT_EQ(TrayItem::panelInk(QStringLiteral("ubuntu:GNOME")), MenuBarInk(Qt::white));
    for (const char *desktop : {"KDE", "XFCE", "LXQt", ""}) {
        const MenuBarInk ink = TrayItem::panelInk(QString::fromLatin1(desktop));
        EXPECT_GT(ink.glyph.lightnessF(), 0.9) << desktop;
        ASSERT_TRUE(ink.edge) << desktop;
        EXPECT_LT(ink.edge->lightnessF(), 0.1) << desktop;
    }
}

} // namespace

// Reordering modes with the real mouse on a real X server with a window manager (Xvfb and
// openbox): xdotool presses on a row, pulls it through Qt's own drag loop and lets go over
// another row, and the new order is read back from the settings file.
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "platform/Defaults.h"
#include "sessions/UuidText.h"
#include "views/modes/ModesScreenView.h"

#include <QFileInfo>
#include <QProcess>
#include <QWindow>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// The modes as a relaunch reads them from the settings file.
QStringList namesOnDisk(const ViewsHub &hub)
{
    const QFileInfo file(hub->preferences().defaults()->filePath());
    auto defaults =
        std::make_shared<Defaults>(file.absolutePath(), hub->preferences().defaults()->suiteName());
    PreferencesStore preferences(defaults, [] { return QStringList(); });
    ModeStore store(defaults, preferences);
    QStringList names;
    for (const FocusMode &mode : store.modes())
        names << mode.name;
    return names;
}

QStringList xdotoolMove(QPoint at)
{
    return {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
            QString::number(at.y())};
}

class ModesDragTest : public ::testing::Test {
protected:
    ModesDragTest()
    {
        useFixedLook();
        study = mode(QStringLiteral("Study"), 25);
        work = mode(QStringLiteral("Work"), 50);
        rest = mode(QStringLiteral("Break"), 5, ModeKind::rest);
        hub->modes().setModes({study, work, rest});
        view = std::make_unique<ModesScreenView>(hub->modes(), nullptr);
        view->resize(640, 480);
        view->show();
        view->activateWindow();
    }

    QWidget *row(const FocusMode &m) const
    {
        return view->findChild<QWidget *>(QStringLiteral("modeRow/") + uuidText(m.id));
    }

    // Presses on `from` (screen coordinates), pulls past the drag distance and on to `to` and
    // lets go, and runs this app's events until the pointer is released. Qt's drag loop runs
    // inside those events, fed by the X server's pointer, so the input comes from another
    // process.
    bool drag(QPoint from, QPoint to)
    {
        QStringList steps = xdotoolMove(from);
        steps << QStringLiteral("mousedown") << QStringLiteral("1");
        for (const QPoint &at : {from + QPoint(0, 8), from + QPoint(0, 20), (from + to) / 2, to})
            steps << xdotoolMove(at);
        steps << QStringLiteral("mouseup") << QStringLiteral("1");
        QProcess xdotool;
        xdotool.setProcessChannelMode(QProcess::ForwardedChannels);
        xdotool.start(QStringLiteral("xdotool"), steps);
        // The loop stays free while xdotool moves the pointer: the drag runs in it.
        const bool done = waitUntil([&] { return xdotool.state() == QProcess::NotRunning; }, 15000);
        settleEvents();
        return done && xdotool.exitCode() == 0;
    }

    static void settleEvents()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    ViewsHub hub;
    FocusMode study, work, rest;
    std::unique_ptr<ModesScreenView> view;
};

} // namespace

TEST_F(ModesDragTest, DraggingARowWithTheMouseReordersTheModesOnDisk)
{
    ASSERT_TRUE(waitUntil([&] { return view->windowHandle() && view->windowHandle()->isExposed(); }));
    settleEvents();
    ASSERT_NE(row(study), nullptr);
    ASSERT_NE(row(rest), nullptr);

    struct Case {
        const char *what;
        const FocusMode *pulled;
        const FocusMode *onto;
        bool lowerHalf;
        QStringList expected;
    };
    const Case cases[] = {
        {"the first row onto the lower half of the last: to the end",
         &study,
         &rest,
         true,
         {QStringLiteral("Work"), QStringLiteral("Break"), QStringLiteral("Study")}},
        {"the last row onto the upper half of the first: to the top",
         &study,
         &work,
         false,
         {QStringLiteral("Study"), QStringLiteral("Work"), QStringLiteral("Break")}},
        {"a row onto its own place: nothing moves",
         &work,
         &work,
         false,
         {QStringLiteral("Study"), QStringLiteral("Work"), QStringLiteral("Break")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget *pulled = row(*c.pulled);
        QWidget *onto = row(*c.onto);
        ASSERT_TRUE(pulled && onto);
        // Away from the row's buttons, which take their own presses.
        const QPoint from = pulled->mapToGlobal(QPoint(60, pulled->height() / 2));
        const int y = c.lowerHalf ? onto->height() - 4 : 4;
        const QPoint to = onto->mapToGlobal(QPoint(60, y));
        ASSERT_TRUE(drag(from, to));
        EXPECT_TRUE(waitUntil([&] { return namesOnDisk(hub) == c.expected; }))
            << namesOnDisk(hub).join(QLatin1Char(',')).toStdString();
    }
}

// Reordering modes with the real mouse on a real X server with a window manager (Xvfb and
// openbox): xdotool presses on a row, pulls it through Qt's own drag loop and lets go over
// another row, and the new order is read back from the settings file.
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "platform/Defaults.h"
#include "sessions/UuidText.h"
#include "views/modes/ModesScreenView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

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

// xdotool's steps one at a time, each once the app has taken the one before. Fired all at once,
// they are over before a busy app has read them: it then takes the pointer's moves in a pile, of
// which Qt keeps only the last, so that its drag loop may start after the pointer has stopped and
// see no move before the release. That loop runs nested inside the move that starts it, where the
// test's own code cannot go on: the steps go on from the event loop instead, looked at every few
// milliseconds.
class PointerSteps : public QObject {
public:
    void add(const QStringList &arguments, std::function<bool()> reached, const char *what)
    {
        m_steps.append({arguments, std::move(reached), what});
    }

    // Runs the steps; false, with `stuck` naming it, at the first whose state never came.
    bool run(int timeoutMs = 15000)
    {
        m_deadline = QDeadlineTimer(timeoutMs);
        connect(&m_xdotool, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                stop(QStringLiteral("xdotool did not start"));
        });
        m_xdotool.setProcessChannelMode(QProcess::ForwardedChannels);
        connect(&m_look, &QTimer::timeout, this, &PointerSteps::look);
        m_look.start(5);
        m_xdotool.start(QStringLiteral("xdotool"), m_steps.at(0).arguments);
        // The deadline is looked at inside the drag loop too, where stop() gives the pointer back.
        return waitUntil([this] { return m_ended; }, timeoutMs + 5000) && stuck.isEmpty();
    }

    QString stuck;

private:
    struct Step {
        QStringList arguments;
        std::function<bool()> reached;
        const char *what;
    };

    void look()
    {
        const Step &step = m_steps.at(m_at);
        if (m_deadline.hasExpired()) {
            stop(QString::fromLatin1(step.what));
        } else if (m_xdotool.state() != QProcess::NotRunning) {
            return;
        } else if (m_xdotool.exitStatus() != QProcess::NormalExit || m_xdotool.exitCode() != 0) {
            stop(QStringLiteral("xdotool failed: ") + QString::fromLatin1(step.what));
        } else if (step.reached()) {
            if (++m_at == m_steps.size()) {
                m_look.stop();
                m_ended = true;
            } else {
                m_xdotool.start(QStringLiteral("xdotool"), m_steps.at(m_at).arguments);
            }
        }
    }

    void stop(const QString &why)
    {
        m_look.stop();
        stuck = why;
        m_ended = true;
        // A drag left running would hold the pointer, and the test's own frame under its loop.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    QList<Step> m_steps;
    qsizetype m_at = 0;
    QProcess m_xdotool;
    QTimer m_look;
    QDeadlineTimer m_deadline;
    bool m_ended = false;
};

// What a drag does over the rows, as the rows see it: where it entered and last moved, and its drop.
class DragWatch : public QObject {
public:
    explicit DragWatch(QWidget *rows) : m_rows(rows) { rows->installEventFilter(this); }

    std::optional<QPoint> at;
    bool dropped = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_rows)
            return false;
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)
            at = static_cast<QDropEvent *>(event)->position().toPoint();
        else if (event->type() == QEvent::Drop)
            dropped = true;
        return false;
    }

private:
    QWidget *m_rows;
};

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

    // Whether the rows stand in the window in this order of names, laid out: shown, one under the
    // other. Rows made anew after a drop are shown and placed by the event loop a while later.
    bool laidOutAs(const QStringList &names) const
    {
        int bottom = -1;
        for (const QString &name : names) {
            const QWidget *r = nullptr;
            for (const FocusMode *m : {&study, &work, &rest}) {
                if (m->name == name)
                    r = row(*m);
            }
            if (!r || !r->isVisible() || r->geometry().top() <= bottom)
                return false;
            bottom = r->geometry().bottom();
        }
        return !names.isEmpty();
    }

    // Presses on `pulled` at `from` (screen coordinates), pulls past the drag distance, over the
    // rows and on to `to`, and lets go there. Qt's drag loop runs in this app's events, fed by
    // the X server's pointer, so the input comes from another process; each step waits for the
    // app to have taken the one before.
    bool drag(QWidget *pulled, QPoint from, QPoint to)
    {
        auto *rows = view->findChild<ModeRowsWidget *>(QStringLiteral("modeRows"));
        if (!rows)
            return false;
        const QPointer<QWidget> source(pulled);
        DragWatch watch(rows);
        const QPoint past = from + QPoint(0, QApplication::startDragDistance() + 10);
        const QPoint end = rows->mapFromGlobal(to);
        const auto buttonDown = [] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton); };
        PointerSteps steps;
        steps.add(
            xdotoolMove(from), [] { return true; }, "the pointer on the row");
        steps.add({QStringLiteral("mousedown"), QStringLiteral("1")}, buttonDown, "the press");
        steps.add(
            xdotoolMove(past), [&] { return source && source->findChild<QDrag *>(); },
            "the drag loop's start");
        steps.add(
            xdotoolMove((from + to) / 2), [&] { return watch.at.has_value(); }, "the drag over the rows");
        steps.add(
            xdotoolMove(to), [&] { return watch.at == end; }, "the drag at its end");
        steps.add(
            {QStringLiteral("mouseup"), QStringLiteral("1")}, [&] { return watch.dropped && !buttonDown(); },
            "the drop");
        const bool done = steps.run();
        if (!done)
            ADD_FAILURE() << "never came: " << steps.stuck.toStdString();
        return done;
    }

    ViewsHub hub;
    FocusMode study, work, rest;
    std::unique_ptr<ModesScreenView> view;
};

} // namespace

TEST_F(ModesDragTest, DraggingARowWithTheMouseReordersTheModesOnDisk)
{
    ASSERT_TRUE(waitUntil([&] { return view->windowHandle() && view->windowHandle()->isExposed(); }));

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
        // The places are read once the rows stand in the order the last drop left.
        ASSERT_TRUE(waitUntil([&] { return laidOutAs(namesOnDisk(hub)); }))
            << namesOnDisk(hub).join(QLatin1Char(',')).toStdString();
        QWidget *pulled = row(*c.pulled);
        QWidget *onto = row(*c.onto);
        ASSERT_TRUE(pulled && onto);
        // Away from the row's buttons, which take their own presses.
        const QPoint from = pulled->mapToGlobal(QPoint(60, pulled->height() / 2));
        const int y = c.lowerHalf ? onto->height() - 4 : 4;
        const QPoint to = onto->mapToGlobal(QPoint(60, y));
        ASSERT_TRUE(drag(pulled, from, to));
        EXPECT_TRUE(waitUntil([&] { return namesOnDisk(hub) == c.expected; }))
            << namesOnDisk(hub).join(QLatin1Char(',')).toStdString();
    }
}

#include "SessionScenes.h"

#include "FullFileSystem.h"
#include "ManualAnimationDriver.h"
#include "PlannerSignIn.h"
#include "planner/VerdaleHabit.h"
#include "planner/VerdaleTask.h"
#include "platform/fake/FakePlatform.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "views/common/Motion.h"
#include "views/common/TimerRingView.h"
#include "views/mainwindow/TimerScreenView.h"
#include "views/session/SessionChooserView.h"
#include "views/session/SessionPanelModel.h"
#include "views/tray/MenuBarContentView.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <utility>

namespace stillwick::screenshots {
namespace {

// ---- The ring -------------------------------------------------------------------------------

TimerRingState ringState(const QString &state)
{
    TimerRingState s{0.4, QStringLiteral("15:00"), QStringLiteral("Deep work"), ModeTint::purple, false, 132};
    if (state.startsWith(QLatin1String("large-")))
        s.diameter = 210;
    const QString kind = state.section(QLatin1Char('-'), -1);
    if (kind == QLatin1String("paused")) {
        s.caption = QStringLiteral("Paused");
        s.isPaused = true;
    } else if (kind == QLatin1String("sleep")) {
        s.caption = QStringLiteral("Paused \u00b7 sleep");
        s.isPaused = true;
    } else if (kind == QLatin1String("start")) {
        s = {0, QStringLiteral("50:00"), QStringLiteral("Deep work"), ModeTint::purple, false, s.diameter};
    } else if (kind == QLatin1String("done")) {
        s = {1.2, QStringLiteral("00:00"), QStringLiteral("Break"), ModeTint::green, false, s.diameter};
    } else if (kind == QLatin1String("hours")) {
        s = {0.02,      QStringLiteral("3:55:12"), QStringLiteral("Long haul"), ModeTint::accent, false,
             s.diameter};
    } else if (kind == QLatin1String("longname")) {
        s.caption = QStringLiteral("Quarterly planning and budget review");
        s.tint = ModeTint::red;
    }
    return s;
}

QWidget *ringScreen(const QString &state, Context &)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *ring = new TimerRingView;
    ring->render(ringState(state));
    layout->addWidget(ring, 0, Qt::AlignCenter);
    return page;
}

// ---- The chooser ----------------------------------------------------------------------------

QWidget *chooserScreen(SessionChooserModel::Style style, const QString &state, Context &context)
{
    QList<FocusMode> modes = everydayModes();
    std::optional<QUuid> initial;
    if (state == QLatin1String("longname")) {
        modes.prepend(makeMode(9, QStringLiteral("Quarterly planning and budget review"),
                               QStringLiteral("chart.bar"), ModeTint::red, 45, ModeKind::focus,
                               AppRule::blockList, {QStringLiteral("slack")}));
    } else if (state == QLatin1String("many")) {
        const QStringList extra{
            QStringLiteral("Writing"), QStringLiteral("Email"),     QStringLiteral("Code review"),
            QStringLiteral("Gym"),     QStringLiteral("Music"),     QStringLiteral("Calls"),
            QStringLiteral("Errands"), QStringLiteral("Sketching"), QStringLiteral("Planning"),
            QStringLiteral("Photos"),  QStringLiteral("Games"),     QStringLiteral("Health")};
        const QStringList symbols{
            QStringLiteral("pencil"),   QStringLiteral("envelope"),       QStringLiteral("hammer"),
            QStringLiteral("dumbbell"), QStringLiteral("music.note"),     QStringLiteral("phone"),
            QStringLiteral("link"),     QStringLiteral("paintbrush"),     QStringLiteral("list.bullet"),
            QStringLiteral("camera"),   QStringLiteral("gamecontroller"), QStringLiteral("stethoscope")};
        for (int i = 0; i < extra.size(); ++i)
            modes.append(makeMode(20 + i, extra[i], symbols[i], allModeTints().at(i % 8), 20 + 5 * i));
    } else if (state == QLatin1String("empty")) {
        modes.clear();
    } else if (state == QLatin1String("rest")) {
        initial = fixedId(4);
    } else if (state == QLatin1String("custom")) {
        modes[0].defaultMinutes = 37;
    } else if (state == QLatin1String("preset")) {
        // Reading, last set to 45 minutes with a preset: the chooser comes up on it.
        modes[1].defaultMinutes = 45;
        initial = fixedId(2);
    } else if (state == QLatin1String("ampersand")) {
        // Names with an "&", shown as typed on the chips and on Start.
        modes.prepend(makeMode(10, QStringLiteral("A && B"), QStringLiteral("pencil"), ModeTint::green, 30));
        modes.prepend(makeMode(9, QStringLiteral("R&D"), QStringLiteral("hammer"), ModeTint::purple, 25));
    } else if (state == QLatin1String("light-accent")) {
        // A desktop with a yellow accent, and a mode in the accent: Start's label turns dark.
        modes.prepend(makeMode(9, QStringLiteral("Focus"), QStringLiteral("target"), ModeTint::accent, 25));
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Highlight, QColor(0xf5, 0xc2, 0x11));
        QApplication::setPalette(palette);
    }
    context.modes().setModes(modes);
    context.preferences().setPresetDurations({15, 25, 45, 60});

    auto *model = new SessionChooserModel(style, context.modes(), context.preferences(), initial);
    auto *view = new SessionChooserView(model);
    model->setParent(view);
    // The popover and the prompts hold the chooser inside their own margins.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    const int margin = style == SessionChooserModel::Style::compact ? 16 : 40;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(view);
    layout->addStretch(1);
    return page;
}

// ---- The popover and the timer screen, over the real hub ------------------------------------

// A hub from the real services over fake seams, its history and preferences in a scratch
// folder, the clock fixed; the page owns it and drops its views before it.
class HubPage : public QWidget {
public:
    // Signed in to the planner when asked: a refresh token waits in the keyring.
    explicit HubPage(const QDateTime &now, bool signedIn = false)
        : m_fakes(m_dir.path() + QStringLiteral("/config"))
    {
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toLocal8Bit());
        m_fakes.clock.setNow(now);
        if (signedIn)
            test::leaveSignIn(m_fakes);
        m_hub = std::make_unique<AppModel>(m_fakes.seams());
        m_hub->preferences().setTimeZone(QTimeZone::utc());
        m_hub->preferences().setPresetDurations({15, 25, 45, 60});
        setLayout(new QVBoxLayout);
        layout()->setContentsMargins(0, 0, 0, 0);
    }
    ~HubPage() override
    {
        // The views read the hub while they go.
        qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    }

    AppModel &hub() { return *m_hub; }
    FakeClock &clock() { return m_fakes.clock; }
    // The history's folder full from now on; false where that cannot be done.
    bool fillHistoryDisk()
    {
        m_disk = fullHistoryDisk(m_dir.path() + QStringLiteral("/data"));
        return m_disk != nullptr;
    }

private:
    QTemporaryDir m_dir;
    FakePlatform m_fakes;
    std::unique_ptr<test::FullFileSystem> m_disk;
    std::unique_ptr<AppModel> m_hub;
};

// What happens to a page this far into the digits' roll.
struct Interruption {
    int milliseconds = 0;
    std::function<void()> act;
};

// Once the page is laid out and on the screen, something moves it (its clock on a second, say)
// and the animations stand still a given time into the digits' roll; the picture is what the
// frames left on the screen. An interruption (a pause) comes first, at its own time into the
// roll. Animations go off again with the page.
class MidRoll : public QObject {
public:
    MidRoll(QWidget *page, std::function<void()> move, int milliseconds, Interruption interruption = {})
        : QObject(page), m_move(std::move(move)), m_milliseconds(milliseconds),
          m_interruption(std::move(interruption))
    {
        catchOnScreen(page, [this] { roll(); });
    }
    ~MidRoll() override { Motion::setEnabled(false); }

private:
    void roll()
    {
        m_driver = std::make_unique<test::ManualAnimationDriver>();
        Motion::setEnabled(true);
        m_move();
        if (m_interruption.act) {
            m_driver->advanceBy(m_interruption.milliseconds);
            m_interruption.act();
            m_driver->advanceBy(m_milliseconds - m_interruption.milliseconds);
        } else {
            m_driver->advanceBy(m_milliseconds);
        }
    }

    std::function<void()> m_move;
    int m_milliseconds;
    Interruption m_interruption;
    std::unique_ptr<test::ManualAnimationDriver> m_driver;
};

// The digits' roll is caught this far into its 300 ms.
constexpr int midRollMilliseconds = 100;
// "rolling-paused": the pause comes half-way through the roll, the picture after its end.
constexpr int pauseInRollMilliseconds = 150;
constexpr int afterRollMilliseconds = 400;

// The clock on a second, as the session clock ticks.
std::function<void()> nextSecond(FakeClock &clock)
{
    return [&clock] { clock.advance(1); };
}

// idle, running (ten minutes in, the loop on and blocking), paused, blocking paused for five
// minutes ("blocking-paused"), and a long mode name; signed
// in to the planner with today's tasks and habits, idle ("planner-idle") or running for a task
// ("planner"); "rolling" is forty minutes left, caught in the roll to 39:59; "rolling-kerned" the
// same in the roll from 21:11 to 21:10 (the digits' font kerns "11"); "rolling-paused" the roll
// to 39:59 paused half-way, after its end; "started-after-idle" a start once the page has sat
// idle for 70 seconds, caught as far into its first frames as a roll would be;
// "started-after-ended" a start right after a session ended at 18:25, caught the same way.
void setUpSession(HubPage &page, const QString &state)
{
    AppModel &hub = page.hub();
    const bool planner = state.startsWith(QLatin1String("planner"));
    if (planner) {
        // The start-up task reads the keyring.
        QCoreApplication::processEvents();
        const auto task = [](const char *id, const char *title) {
            VerdaleTask t;
            t.id = QString::fromLatin1(id);
            t.title = QString::fromLatin1(title);
            t.dayIndex = 2; // Monday
            t.dayID = QStringLiteral("mon");
            return t;
        };
        hub.setVerdaleTasks({task("t1", "Write the quarterly report for the garden club"),
                             task("t2", "Slides for Thursday's seminar")});
        VerdaleHabit stretch;
        stretch.id = QStringLiteral("h1");
        stretch.name = QStringLiteral("Stretch");
        hub.setVerdaleHabits({stretch});
    }
    QList<FocusMode> modes = everydayModes();
    modes[0].blockedSites = {QStringLiteral("news.example.com")};
    if (state == QLatin1String("longname"))
        modes.prepend(makeMode(9, QStringLiteral("Quarterly planning and budget review"),
                               QStringLiteral("chart.bar"), ModeTint::red, 45));
    hub.modes().setModes(modes);
    CycleSettings loop = hub.preferences().cycle();
    loop.isEnabled = true;
    loop.focusSessionsBeforeLongBreak = 4;
    hub.preferences().setCycle(loop);
    if (state == QLatin1String("started-after-idle")) {
        FakeClock *clock = &page.clock();
        new MidRoll(
            &page,
            [clock, &hub, work = modes[0]] {
                clock->advance(70);
                hub.startSession(work, work.defaultMinutes * 60.0);
            },
            midRollMilliseconds);
        return;
    }
    if (state == QLatin1String("started-after-ended")) {
        hub.startSession(modes[0], modes[0].defaultMinutes * 60.0);
        page.clock().advance(modes[0].defaultMinutes * 60 - (18 * 60 + 25));
        new MidRoll(
            &page,
            [&hub, work = modes[0]] {
                hub.sessions().end(true);
                hub.startSession(work, work.defaultMinutes * 60.0);
            },
            midRollMilliseconds);
        return;
    }
    if (state == QLatin1String("idle") || state == QLatin1String("planner-idle"))
        return;
    std::optional<SessionLink> link;
    if (planner) {
        SessionLink task;
        task.id = QUuid(0x11a4c000, 0, 0x4000, 0xa0, 0, 0, 0, 0, 0, 0, 1);
        task.kind = LinkKind::task;
        task.taskID = QStringLiteral("t1");
        task.title = QStringLiteral("Write the quarterly report for the garden club");
        task.startedAt = page.clock().now();
        link = task;
    }
    hub.startSession(modes[0], modes[0].defaultMinutes * 60.0, link);
    if (state == QLatin1String("rolling")) {
        page.clock().advance(10 * 60);
        new MidRoll(&page, nextSecond(page.clock()), midRollMilliseconds);
        return;
    }
    if (state == QLatin1String("rolling-kerned")) {
        page.clock().advance(modes[0].defaultMinutes * 60 - (21 * 60 + 11));
        new MidRoll(&page, nextSecond(page.clock()), midRollMilliseconds);
        return;
    }
    if (state == QLatin1String("rolling-paused")) {
        page.clock().advance(10 * 60);
        AppModel *paused = &hub;
        new MidRoll(&page, nextSecond(page.clock()), afterRollMilliseconds,
                    {pauseInRollMilliseconds, [paused] { paused->sessions().pause(PauseReason::user); }});
        return;
    }
    page.clock().advance(10 * 60 + 1);
    if (state == QLatin1String("paused"))
        hub.sessions().pause(PauseReason::user);
    if (state == QLatin1String("blocking-paused"))
        hub.pauseBlocking(5);
}

// "save-failed": running on a full disk; "save-failed-idle": that session ended;
// "settings-save-failed": running while the settings file is a link in a circle;
// "save-failed-both": both at once.
QWidget *popoverScreen(const QString &state, Context &context)
{
    auto *page = new HubPage(context.now(), state.startsWith(QLatin1String("planner")));
    if (state.startsWith(QLatin1String("save-failed"))) {
        if (!page->fillHistoryDisk()) {
            delete page;
            return nullptr;
        }
        setUpSession(*page, QStringLiteral("running"));
        if (state.endsWith(QLatin1String("-idle")))
            page->hub().sessions().end(false);
        if (state.endsWith(QLatin1String("-both")))
            breakSettingsFile(page->hub());
    } else if (state == QLatin1String("settings-save-failed")) {
        setUpSession(*page, QStringLiteral("running"));
        breakSettingsFile(page->hub());
    } else {
        setUpSession(*page, state);
    }
    auto *model = new SessionPanelModel(SessionPanelModel::Place::popover, page->hub());
    auto *view = new MenuBarContentView(model);
    model->setParent(view);
    page->layout()->addWidget(view);
    return page;
}

QWidget *timerScreen(const QString &state, Context &context)
{
    auto *page = new HubPage(context.now(), state.startsWith(QLatin1String("planner")));
    setUpSession(*page, state);
    auto *model = new SessionPanelModel(SessionPanelModel::Place::timerScreen, page->hub());
    auto *view = new TimerScreenView(model);
    model->setParent(view);
    page->layout()->addWidget(view);
    return page;
}

} // namespace

QList<Screen> sessionScreens()
{
    return {
        {QStringLiteral("ring"), &ringScreen},
        {QStringLiteral("chooser-compact"),
         [](const QString &state, Context &c) {
             return chooserScreen(SessionChooserModel::Style::compact, state, c);
         }},
        {QStringLiteral("chooser-overlay"),
         [](const QString &state, Context &c) {
             return chooserScreen(SessionChooserModel::Style::overlay, state, c);
         }},
        {QStringLiteral("popover"), &popoverScreen},
        {QStringLiteral("timer"), &timerScreen},
    };
}

} // namespace stillwick::screenshots

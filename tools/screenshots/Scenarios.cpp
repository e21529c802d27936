#include "Scenarios.h"

#include "DiagnosticsScenes.h"
#include "HistoryScenes.h"
#include "PlannerShots.h"
#include "PlannerSignIn.h"
#include "PromptShots.h"
#include "WindowScenes.h"
#include "blocking/InstalledApps.h"
#include "planner/VerdaleHabit.h"
#include "planner/VerdaleTask.h"
#include "platform/fake/FakePlatform.h"
#include "sessions/SessionManager.h"
#include "sessions/UuidText.h"
#include "shell/AppModel.h"
#include "views/common/SymbolProvider.h"
#include "views/common/Theme.h"
#include "views/common/TimerRingView.h"
#include "views/mainwindow/TimerScreenView.h"
#include "views/modes/AppPickerView.h"
#include "views/modes/ModeEditorView.h"
#include "views/modes/ModesScreenView.h"
#include "views/session/SessionChooserView.h"
#include "views/session/SessionPanelModel.h"
#include "views/tray/MenuBarContentView.h"
#include "views/tray/MenuBarLabel.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QWidget>

namespace stillwick::screenshots {
namespace {

// Fixed identities, so that object names and pictures do not change from run to run.
QUuid fixedId(int n)
{
    return QUuid(0x5c4ee000, 0, 0x4000, 0xa0, 0, 0, 0, 0, 0, 0, quint8(n));
}

FocusMode makeMode(int n, const QString &name, const QString &symbol, ModeTint tint, qint64 minutes,
                   ModeKind kind = ModeKind::focus, AppRule rule = AppRule::off, QStringList apps = {})
{
    FocusMode m;
    m.id = fixedId(n);
    m.name = name;
    m.symbolName = symbol;
    m.tint = tint;
    m.defaultMinutes = minutes;
    m.kind = kind;
    m.rule = rule;
    m.apps = apps;
    return m;
}

} // namespace

QList<FocusMode> everydayModes()
{
    const QStringList apps{QStringLiteral("org.gnome.Evolution"), QStringLiteral("slack"),
                           QStringLiteral("discord")};
    return {
        makeMode(1, QStringLiteral("Deep work"), QStringLiteral("brain.head.profile"), ModeTint::purple, 50,
                 ModeKind::focus, AppRule::blockList, apps),
        makeMode(2, QStringLiteral("Reading"), QStringLiteral("text.book.closed"), ModeTint::teal, 30,
                 ModeKind::focus, AppRule::allowList, {QStringLiteral("org.gnome.Evince")}),
        makeMode(3, QStringLiteral("Study"), QStringLiteral("graduationcap"), ModeTint::blue, 25),
        makeMode(4, QStringLiteral("Break"), QStringLiteral("cup.and.saucer"), ModeTint::green, 5,
                 ModeKind::rest),
        makeMode(5, QStringLiteral("Walk"), QStringLiteral("figure.run"), ModeTint::orange, 15,
                 ModeKind::rest),
    };
}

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

// ---- The tray label -------------------------------------------------------------------------

// The label as a panel shows it: on a dark or light bar, drawn at the sizes trays ask for and as
// a row where the panel gives it room.
class TrayStrip : public QWidget {
public:
    explicit TrayStrip(MenuBarLabelState state) : m_state(std::move(state)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool dark = Theme::isDark(palette());
        // GNOME's bar is dark in both looks; a light panel shows the dark text colour.
        const QColor bar = dark ? QColor(0x1b, 0x1b, 0x1b) : QColor(0xeb, 0xeb, 0xeb);
        const QColor text = dark ? QColor(0xff, 0xff, 0xff) : QColor(0x2e, 0x34, 0x36);
        painter.fillRect(rect(), bar);
        const qreal ratio = devicePixelRatioF();
        int x = 8;
        for (const QSize size :
             {QSize(16, 16), QSize(22, 22), QSize(32, 32), QSize(64, 64), QSize(120, 24)}) {
            const QPixmap label = MenuBarLabel::render(m_state, size, ratio, text);
            painter.drawPixmap(x, (height() - size.height()) / 2, label);
            x += size.width() + 12;
        }
    }

private:
    MenuBarLabelState m_state;
};

QWidget *trayScreen(const QString &state, Context &context)
{
    std::optional<Session> session;
    if (state != QLatin1String("idle")) {
        Session s;
        s.id = fixedId(40);
        s.startedAt = context.now().addSecs(-10 * 60 - 1);
        s.plannedDuration = state == QLatin1String("hours") ? 75 * 60 : 25 * 60;
        if (state == QLatin1String("paused")) {
            s.status = SessionStatus::paused;
            s.pauseIntervals.append({context.now().addSecs(-60), std::nullopt});
        }
        session = s;
    }
    return new TrayStrip(MenuBarLabel::state(session, context.now()));
}

// ---- Modes, the mode editor and the application picker -------------------------------------

QWidget *modesScreen(const QString &state, Context &context)
{
    QList<FocusMode> modes = everydayModes();
    if (state == QLatin1String("longname"))
        modes[0].name = QStringLiteral("Deep work on the quarterly planning document before the review");
    context.modes().setModes(modes);
    auto *view = new ModesScreenView(context.modes(), nullptr);
    if (state == QLatin1String("refused")) {
        context.modes().setModes({modes.at(0), modes.at(3)});
        view->model().remove(modes.at(3).id);
    }
    return view;
}

QWidget *modeEditorScreen(const QString &state, Context &)
{
    FocusMode mode = everydayModes().at(0);
    if (state == QLatin1String("new"))
        mode = ModesListModel::newModeTemplate();
    if (state == QLatin1String("longname"))
        mode.name = QStringLiteral("Deep work on the quarterly planning document before the review");
    auto *editor = new ModeEditorView(mode, nullptr);
    // "websites": the same, tall enough to show the entries' hints at the bottom of the sheet.
    if (state == QLatin1String("sites") || state == QLatin1String("websites")) {
        editor->model().setSiteEntry(QStringLiteral("https://News.Example.org/today"));
        editor->model().addSite();
        editor->model().setSiteEntry(QStringLiteral("word"));
        editor->model().setManualBundleID(QStringLiteral("kate"));
    }
    editor->setWindowFlags(Qt::Widget);
    // The sheet has a fixed size; the tall picture lets it grow to show every section.
    if (state == QLatin1String("websites")) {
        editor->setMinimumSize(0, 0);
        editor->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    return editor;
}

QWidget *appPickerScreen(const QString &, Context &)
{
    static InstalledApps catalogue;
    auto *picker =
        new AppPickerView(catalogue, QStringLiteral("Apps to block during Deep work"),
                          {QStringLiteral("org.gnome.Evolution"), QStringLiteral("slack"),
                           QStringLiteral("a.very.long.application.identifier.that.does.not.fit")});
    picker->setWindowFlags(Qt::Widget);
    return picker;
}

// ---- Symbols -------------------------------------------------------------------------------

// Every symbol of a set, in the primary colour at 16 and 32 pixels, with its name.
class SymbolSheet : public QWidget {
public:
    explicit SymbolSheet(QStringList names) : m_names(std::move(names)) {}

    static constexpr int cellWidth = 150;
    static constexpr int cellHeight = 44;
    static constexpr int columns = 4;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor text = Theme::color(ColorRole::primary, palette());
        painter.setFont(Theme::font(FontRole::caption));
        for (qsizetype i = 0; i < m_names.size(); ++i) {
            const int x = 8 + int(i % columns) * cellWidth;
            const int y = 8 + int(i / columns) * cellHeight;
            const QString &name = m_names.at(i);
            SymbolProvider::icon(name, ColorRole::primary).paint(&painter, QRect(x, y + 8, 16, 16));
            SymbolProvider::icon(name, ColorRole::accent).paint(&painter, QRect(x + 22, y, 32, 32));
            painter.setPen(text);
            painter.drawText(QRect(x, y + 32, cellWidth - 6, 12), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(painter.font()).elidedText(name, Qt::ElideRight, cellWidth - 6));
        }
    }

private:
    QStringList m_names;
};

QWidget *symbolsScreen(const QString &state, Context &)
{
    QStringList names = SymbolProvider::ourSymbols();
    if (state == QLatin1String("theme")) {
        names = SymbolProvider::knownSymbols();
        for (const QString &ours : SymbolProvider::ourSymbols())
            names.removeAll(ours);
    }
    return new SymbolSheet(names);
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

private:
    QTemporaryDir m_dir;
    FakePlatform m_fakes;
    std::unique_ptr<AppModel> m_hub;
};

// idle, running (ten minutes in, the loop on and blocking), paused, and a long mode name; signed
// in to the planner with today's tasks and habits, idle ("planner-idle") or running for a task
// ("planner").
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
    page.clock().advance(10 * 60 + 1);
    if (state == QLatin1String("paused"))
        hub.sessions().pause(PauseReason::user);
}

QWidget *popoverScreen(const QString &state, Context &context)
{
    auto *page = new HubPage(context.now(), state.startsWith(QLatin1String("planner")));
    setUpSession(*page, state);
    auto *model = new SessionPanelModel(SessionPanelModel::Place::popover, page->hub());
    auto *view = new MenuBarContentView(model);
    model->setParent(view);
    page->layout()->addWidget(view);
    return page;
}

QWidget *timerScreen(const QString &state, Context &context)
{
    auto *page = new HubPage(context.now());
    setUpSession(*page, state);
    auto *model = new SessionPanelModel(SessionPanelModel::Place::timerScreen, page->hub());
    auto *view = new TimerScreenView(model);
    model->setParent(view);
    page->layout()->addWidget(view);
    return page;
}

} // namespace

Context::Context()
    : m_defaults(std::make_shared<Defaults>(m_dir.path(), QStringLiteral("screenshots"))),
      m_preferences(std::make_unique<PreferencesStore>(m_defaults, [] { return QStringList(); })),
      m_modes(std::make_unique<ModeStore>(m_defaults, *m_preferences))
{
}

QDateTime Context::now() const
{
    return QDateTime(QDate(2026, 3, 2), QTime(9, 41, 0), Qt::UTC);
}

QList<Screen> screens()
{
    QList<Screen> list{
        {QStringLiteral("ring"), &ringScreen},
        {QStringLiteral("chooser-compact"),
         [](const QString &state, Context &c) {
             return chooserScreen(SessionChooserModel::Style::compact, state, c);
         }},
        {QStringLiteral("chooser-overlay"),
         [](const QString &state, Context &c) {
             return chooserScreen(SessionChooserModel::Style::overlay, state, c);
         }},
        {QStringLiteral("tray-label"), &trayScreen},
        {QStringLiteral("symbols"), &symbolsScreen},
        {QStringLiteral("modes"), &modesScreen},
        {QStringLiteral("mode-editor"), &modeEditorScreen},
        {QStringLiteral("app-picker"), &appPickerScreen},
        {QStringLiteral("stats"), &statsScreen},
        {QStringLiteral("history"), &historyScreen},
        {QStringLiteral("popover"), &popoverScreen},
        {QStringLiteral("timer"), &timerScreen},
        {QStringLiteral("prompt"), &promptScreen},
        {QStringLiteral("diagnostics"), &diagnosticsScreen},
        {QStringLiteral("planner"), &plannerScreen},
    };
    list.append(windowScreens());
    return list;
}

QList<Scenario> scenarios()
{
    const QSize popover(288, 0);
    const QSize prompt(760, 0);
    const QSize ring(164, 164);
    const QSize largeRing(242, 242);
    const QSize tray(316, 80);
    // The main window's detail column at its default size, taller to show a whole screen, and
    // at its smallest.
    const QSize detail(680, 580);
    const QSize tallDetail(680, 860);
    const QSize narrowDetail(540, 520);
    // The main window's detail column at the window's default size.
    const QSize mainWindow(900, 620);
    // A small laptop screen: the prompts must fit it.
    const QSize screen(1024, 768);
    QList<Scenario> list{
        {QStringLiteral("ring"), QStringLiteral("running"), ring},
        {QStringLiteral("ring"), QStringLiteral("paused"), ring},
        {QStringLiteral("ring"), QStringLiteral("sleep"), ring},
        {QStringLiteral("ring"), QStringLiteral("start"), ring},
        {QStringLiteral("ring"), QStringLiteral("done"), ring},
        {QStringLiteral("ring"), QStringLiteral("hours"), ring},
        {QStringLiteral("ring"), QStringLiteral("longname"), ring},
        {QStringLiteral("ring"), QStringLiteral("large-running"), largeRing},
        {QStringLiteral("ring"), QStringLiteral("large-hours"), largeRing},
        {QStringLiteral("chooser-compact"), QStringLiteral("default"), popover},
        {QStringLiteral("chooser-compact"), QStringLiteral("custom"), popover},
        {QStringLiteral("chooser-compact"), QStringLiteral("preset"), popover},
        {QStringLiteral("chooser-compact"), QStringLiteral("longname"), popover},
        {QStringLiteral("chooser-compact"), QStringLiteral("many"), popover},
        {QStringLiteral("chooser-compact"), QStringLiteral("empty"), popover},
        {QStringLiteral("chooser-overlay"), QStringLiteral("default"), prompt},
        {QStringLiteral("chooser-overlay"), QStringLiteral("rest"), prompt},
        {QStringLiteral("chooser-overlay"), QStringLiteral("longname"), prompt},
        {QStringLiteral("tray-label"), QStringLiteral("idle"), tray},
        {QStringLiteral("tray-label"), QStringLiteral("running"), tray},
        {QStringLiteral("tray-label"), QStringLiteral("paused"), tray},
        {QStringLiteral("tray-label"), QStringLiteral("hours"), tray},
        {QStringLiteral("symbols"), QStringLiteral("ours"), QSize(616, 4 * 44 + 16)},
        {QStringLiteral("symbols"), QStringLiteral("theme"), QSize(616, 13 * 44 + 16)},
        {QStringLiteral("modes"), QStringLiteral("default"), QSize(640, 420)},
        {QStringLiteral("modes"), QStringLiteral("longname"), QSize(640, 420)},
        {QStringLiteral("modes"), QStringLiteral("refused"), QSize(640, 300)},
        {QStringLiteral("mode-editor"), QStringLiteral("new"), QSize(520, 560)},
        {QStringLiteral("mode-editor"), QStringLiteral("blocklist"), QSize(520, 560)},
        {QStringLiteral("mode-editor"), QStringLiteral("sites"), QSize(520, 560)},
        {QStringLiteral("mode-editor"), QStringLiteral("longname"), QSize(520, 560)},
        {QStringLiteral("mode-editor"), QStringLiteral("websites"), QSize(520, 940)},
        {QStringLiteral("app-picker"), QStringLiteral("extras"), QSize(520, 520)},
        {QStringLiteral("stats"), QStringLiteral("empty"), detail},
        {QStringLiteral("stats"), QStringLiteral("full"), tallDetail},
        {QStringLiteral("stats"), QStringLiteral("signedin"), tallDetail},
        {QStringLiteral("stats"), QStringLiteral("longname"), narrowDetail},
        {QStringLiteral("history"), QStringLiteral("empty"), detail},
        {QStringLiteral("history"), QStringLiteral("full"), detail},
        {QStringLiteral("history"), QStringLiteral("longname"), narrowDetail},
        {QStringLiteral("popover"), QStringLiteral("idle"), popover},
        {QStringLiteral("popover"), QStringLiteral("running"), popover},
        {QStringLiteral("popover"), QStringLiteral("paused"), popover},
        {QStringLiteral("popover"), QStringLiteral("longname"), popover},
        {QStringLiteral("popover"), QStringLiteral("planner-idle"), popover},
        {QStringLiteral("popover"), QStringLiteral("planner"), popover},
        {QStringLiteral("timer"), QStringLiteral("idle"), mainWindow},
        {QStringLiteral("timer"), QStringLiteral("running"), mainWindow},
        {QStringLiteral("timer"), QStringLiteral("paused"), mainWindow},
        {QStringLiteral("timer"), QStringLiteral("longname"), mainWindow},
        {QStringLiteral("prompt"), QStringLiteral("end-countdown-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-countdown-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-notnow-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-notnow-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-loopoff-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-loopoff-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-paused-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-paused-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-none-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-none-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("break-running-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("break-running-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("break-paused-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("break-paused-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("break-longname-opaque"), screen},
        {QStringLiteral("diagnostics"), QStringLiteral("empty"), detail},
        {QStringLiteral("diagnostics"), QStringLiteral("running"), detail},
        {QStringLiteral("diagnostics"), QStringLiteral("results"), detail},
        {QStringLiteral("diagnostics"), QStringLiteral("allgood"), detail},
        {QStringLiteral("diagnostics"), QStringLiteral("narrow"), narrowDetail},
        {QStringLiteral("planner"), QStringLiteral("signedout"), detail},
        {QStringLiteral("planner"), QStringLiteral("password"), detail},
        {QStringLiteral("planner"), QStringLiteral("browser"), detail},
        {QStringLiteral("planner"), QStringLiteral("tasks"), tallDetail},
        {QStringLiteral("planner"), QStringLiteral("running"), tallDetail},
        {QStringLiteral("planner"), QStringLiteral("account-notice"), detail},
        {QStringLiteral("planner"), QStringLiteral("web-timer"), detail},
        {QStringLiteral("planner"), QStringLiteral("offline"), detail},
        {QStringLiteral("planner"), QStringLiteral("tasks-narrow"), narrowDetail},
    };
    list.append(windowScenarios());
    return list;
}

} // namespace stillwick::screenshots

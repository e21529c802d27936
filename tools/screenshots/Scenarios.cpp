/*
 * Builds the table of pictures the screenshot tool can take, along with the fixed data and helpers
 * its scenes share. screens() maps a screen name to the function that builds its widget, and
 * scenarios() lists pictures as a screen name, a state and a size, so the names in the two have to
 * agree. A state is plain text that the scene's builder picks apart, which makes its spelling and
 * the order of its parts matter. Modes, their identities and the clock are fixed, so that names
 * and times stay the same between runs. A scene can also leave a callback for its page with
 * catchOnScreen(), to be collected once through takeMoment().
 */
#include "Scenarios.h"

#include "DiagnosticsScenes.h"
#include "FullFileSystem.h"
#include "HistoryScenes.h"
#include "ModesScenes.h"
#include "PlannerScenes.h"
#include "PromptScenes.h"
#include "SessionScenes.h"
#include "TrayScenes.h"
#include "WindowScenes.h"
#include "platform/Defaults.h"
#include "sessions/PreferencesStore.h"
#include "sessions/UuidText.h"
#include "shell/AppModel.h"
#include "views/common/SymbolProvider.h"
#include "views/common/Theme.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QWidget>
#include <cstdio>

namespace stillwick::screenshots {

// Fixed identities, so that object names and pictures do not change from run to run.
QUuid fixedId(int n)
{
    // The number fills the last byte alone, so identities differ for 0 to 255 and then repeat: 257
    // gives the same identity as 1.
    return QUuid(0x5c4ee000, 0, 0x4000, 0xa0, 0, 0, 0, 0, 0, 0, quint8(n));
}

// The number becomes the mode's identity through fixedId(), so two modes in one list need
// different numbers. Calls that stop after the minutes, as Study's does, take the kind, rule and
// apps from the defaults in the declaration.
FocusMode makeMode(int n, const QString &name, const QString &symbol, ModeTint tint, qint64 minutes,
                   ModeKind kind, AppRule rule, QStringList apps)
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

// Takes the scenario by value, so the caller's base stays as it was and one base can be given
// several focus variants.
Scenario withFocus(Scenario scenario, const QString &label, const QString &control)
{
    // The label keeps pictures of one base apart: "idle" with the label "start" becomes
    // "idle-focus-start", and with "mode" it becomes "idle-focus-mode". Scene builders compare
    // bare states, as the planner does with "tasks-keys" and the prompts do with an ending of
    // "-translucent", so this suffix has to come off before a builder is given the state.
    scenario.state += QStringLiteral("-focus-") + label;
    // The object name of the control to focus, such as "startButton", which must match the name
    // the view gives that control.
    scenario.focus = control;
    return scenario;
}

// The scenes pick from this list by position, so its order is part of its contract. The prompts
// take 0 as the focus mode, 2 for the "study" moment, and 0, 1 and 3 when they need just three
// modes; the planner runs its session with 1. Insert a mode in the middle and those pictures
// change their subject.
QList<FocusMode> everydayModes()
{
    // "slack" has to stay in this list: the end prompt brings that app to the front ten minutes
    // into a Deep work session to get its one look at a blocked app.
    const QStringList apps{QStringLiteral("org.gnome.Evolution"), QStringLiteral("slack"),
                           QStringLiteral("discord")};
    // The numbers 1 to 5 are used again in scenarios() to name the cards that take the focus, and
    // the prompts add a sixth mode with number 6. Break comes before Walk because the scenes take
    // the first rest mode as their break.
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

// ---- Symbols -------------------------------------------------------------------------------

// Every symbol of a set, in the primary colour at 16 and 32 pixels, with its name.
class SymbolSheet : public QWidget {
public:
    // The sheet does not size itself to its names; the scenario's size has to leave room for them.
    explicit SymbolSheet(QStringList names) : m_names(std::move(names)) {}

    // Four cells and a margin of 8 on both sides make 4 * 150 + 16 = 616, the width the symbol
    // scenarios ask for. Change this or the column count and those sizes must follow.
    static constexpr int cellWidth = 150;
    // 32 pixels for the larger icon and 12 for the name beneath it. The scenarios count rows of
    // this height: 4 * 44 + 16 has room for 16 names and 13 * 44 + 16 for 52, and names past that
    // fall below the picture's edge.
    static constexpr int cellHeight = 44;
    static constexpr int columns = 4;

protected:
    // Lays the names out row by row from the left, working out each cell from its index alone, so
    // an empty list paints nothing.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Taken from the widget's own palette, so the names follow whichever light or dark palette
        // the sheet is shown with.
        const QColor text = Theme::color(ColorRole::primary, palette());
        painter.setFont(Theme::font(FontRole::caption));
        for (qsizetype i = 0; i < m_names.size(); ++i) {
            // The remainder gives the column and the quotient the row. Index 5 is column 1 of row
            // 1, so its cell starts at x = 8 + 150 = 158 and y = 8 + 44 = 52.
            const int x = 8 + int(i % columns) * cellWidth;
            const int y = 8 + int(i / columns) * cellHeight;
            const QString &name = m_names.at(i);
            // Moved down by 8, half the difference between 32 and 16, so that the small icon is
            // centred on the large one beside it.
            SymbolProvider::icon(name, ColorRole::primary).paint(&painter, QRect(x, y + 8, 16, 16));
            // Starts 22 pixels in, which leaves a gap of 6 after the small icon, and uses the
            // accent so that the sheet shows the symbol tinted as well.
            SymbolProvider::icon(name, ColorRole::accent).paint(&painter, QRect(x + 22, y, 32, 32));
            painter.setPen(text);
            // The text is cut to the width of its own rectangle, 150 - 6 = 144 pixels, so a long
            // name ends in an ellipsis and does not run into the next cell.
            painter.drawText(QRect(x, y + 32, cellWidth - 6, 12), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(painter.font()).elidedText(name, Qt::ElideRight, cellWidth - 6));
        }
    }

private:
    QStringList m_names;
};

// Shows either our own symbols or the remaining known ones. The context goes unused, but the
// parameter stays because the functions in the table of screens share one signature.
QWidget *symbolsScreen(const QString &state, Context &)
{
    QStringList names = SymbolProvider::ourSymbols();
    // Any state other than "theme" falls through to our own symbols, so a misspelt state gives
    // that sheet and no error.
    if (state == QLatin1String("theme")) {
        names = SymbolProvider::knownSymbols();
        // Taking ours out keeps a symbol from appearing on both sheets. A name of ours that is not
        // among the known ones is simply not found, which does no harm.
        for (const QString &ours : SymbolProvider::ourSymbols())
            names.removeAll(ours);
    }
    // Made without a parent, so whoever asked for the screen has to take ownership of it.
    return new SymbolSheet(names);
}

} // namespace

// The settings go to the preferences, and both go to the mode store. Members are initialised in
// the order the class declares them, whatever the order written here, so the class must declare
// the folder, the settings, the preferences and the modes in that sequence. The preferences are
// given a function that returns an empty list.
Context::Context()
    : m_defaults(std::make_shared<Defaults>(m_dir.path(), QStringLiteral("screenshots"))),
      m_preferences(std::make_unique<PreferencesStore>(m_defaults, [] { return QStringList(); })),
      m_modes(std::make_unique<ModeStore>(m_defaults, *m_preferences))
{
}

// Sets up a full file system at the "Stillwick" folder under the given data home, so that a scene
// can show a failed save. Returns null when that cannot be done here, so callers must check before
// using it; otherwise the caller owns the disk.
std::unique_ptr<test::FullFileSystem> fullHistoryDisk(const QString &dataHome)
{
    auto disk = std::make_unique<test::FullFileSystem>(dataHome + QStringLiteral("/Stillwick"), 64);
    // A value here is the reason the disk cannot be had. It goes to the error stream and the run
    // carries on, so a machine without this ability does not stop the other pictures.
    if (const std::optional<QString> &why = disk->unavailable()) {
        std::fprintf(stderr, "screenshots: a failed save is not shown: %s\n", qPrintable(*why));
        return nullptr;
    }
    // Filled only after the check above has passed, and before the caller gets it, so the disk is
    // handed over already full.
    disk->fill();
    return disk;
}

// Makes the settings file impossible to open by putting a symbolic link that points to itself in
// its place: following it never reaches a file, and the system reports an error. Permissions would
// not serve as well, since a privileged user can write past them.
void breakSettingsFile(AppModel &hub)
{
    const QString suite = hub.platform().defaults->filePath();
    // The old file has to go first, because QFile::link() does not replace something that already
    // exists at the link's path.
    QFile::remove(suite);
    QFile::link(suite, suite);
    // Hands the sound setting the value it already has, so the picture's preferences stay as they
    // were. It comes after the link is in place, so that whatever the setter does with the file
    // meets the broken one.
    hub.preferences().setSoundsEnabled(hub.preferences().soundsEnabled());
}

namespace {
// The callbacks still waiting, keyed by page. Being a static inside a function, the table is built
// on first use and does not depend on the order in which other files' globals are set up. It has
// no lock, so it belongs to the thread that owns the widgets.
QHash<const QWidget *, std::function<void()>> &moments()
{
    static QHash<const QWidget *, std::function<void()>> waiting;
    return waiting;
}
} // namespace

// Leaves a callback for the page until takeMoment() collects it. A page holds one at a time: a
// second call for the same page replaces the first.
void catchOnScreen(QWidget *page, std::function<void()> moment)
{
    moments().insert(page, std::move(moment));
    // A page destroyed before its callback was collected must not leave its entry behind, or a
    // later widget at the same address would be given it. The pointer serves here as a key and is
    // never dereferenced, which matters because the widget part of the object is already gone when
    // the signal comes. If the callback was taken earlier, the removal finds nothing.
    QObject::connect(page, &QObject::destroyed, [page] { moments().remove(page); });
}

// Removes the callback as it returns it, so it is handed out once. A page with none gives an empty
// function, and calling that would throw, so test it first.
std::function<void()> takeMoment(const QWidget *page)
{
    return moments().take(page);
}

QDateTime Context::now() const
{
    // A Monday, which the planner's scene relies on: its tasks for today are filed under "mon". It
    // is in UTC, as are the hubs of the planner and the prompts, so the machine's time zone does
    // not move the clock. Scenes count back from it: the end prompt starts 25 minutes and 3
    // seconds earlier, at 9:15:57, and its steps of 600, 900 and 3 seconds bring it back to
    // 9:41:00.
    return QDateTime(QDate(2026, 3, 2), QTime(9, 41, 0), Qt::UTC);
}

// Pairs a screen's name with its builder. To add a screen, put its name here or in one of the
// appended lists, then use the same spelling in scenarios().
QList<Screen> screens()
{
    QList<Screen> list{{QStringLiteral("symbols"), &symbolsScreen}};
    list.append(sessionScreens());
    list.append(trayScreens());
    list.append(modesScreens());
    // Screens whose scene file offers a single builder are named here; the session, tray, modes
    // and window scenes bring lists of their own.
    list.append({
        {QStringLiteral("stats"), &statsScreen},
        {QStringLiteral("history"), &historyScreen},
        {QStringLiteral("prompt"), &promptScreen},
        {QStringLiteral("diagnostics"), &diagnosticsScreen},
        {QStringLiteral("planner"), &plannerScreen},
    });
    list.append(windowScreens());
    return list;
}

// Plain states come first, then the ones with keyboard focus, then the window scenes' own. Nothing
// here looks for duplicates, so a new entry needs a screen and state that are not taken yet.
QList<Scenario> scenarios()
{
    const QSize popover(288, 0);
    const QSize prompt(760, 0);
    const QSize ring(164, 164);
    // For the ring states that begin with "large-".
    const QSize largeRing(242, 242);
    // Two panels of the 22 and 24 pixel squares, as drawn and four times larger, and the row.
    const QSize tray(414, 224);
    // The main window's detail column at its default size, taller to show a whole screen, and
    // at its smallest.
    const QSize detail(680, 580);
    // For screens with more content than the default height holds, such as the full statistics and
    // the planner's task list.
    const QSize tallDetail(680, 860);
    // Pairs with long names and narrow states, where text has the least room before it must wrap
    // or be cut.
    const QSize narrowDetail(540, 520);
    // The main window's detail column at the window's default size.
    const QSize mainWindow(900, 620);
    // A small laptop screen: the prompts must fit it.
    const QSize screen(1024, 768);
    // A netbook's, with a new user's three modes and with six: the prompts tighten to fit.
    const QSize smallScreen(1024, 600);
    // A laptop's, which a prompt that was up on a netbook's height fits again.
    const QSize laptopScreen(1024, 800);
    // A prompt's state is read in pieces: the first part names the prompt, the second the moment,
    // and the rest are looked for with their hyphens. "wake-paused-sixmodes-refit-opaque" is the
    // wake prompt after a paused session, with a sixth mode added, fitted first to a height of 600
    // and then shown at this size of 800. In "end-small-opaque" the second part is "small", which
    // is no special moment, but "-small-" still cuts the modes to three.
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
        {QStringLiteral("chooser-compact"), QStringLiteral("light-accent"), popover},
        {QStringLiteral("chooser-compact"), QStringLiteral("ampersand"), popover},
        {QStringLiteral("chooser-overlay"), QStringLiteral("light-accent"), prompt},
        {QStringLiteral("tray-label"), QStringLiteral("idle"), tray},
        {QStringLiteral("tray-label"), QStringLiteral("start"), tray},
        {QStringLiteral("tray-label"), QStringLiteral("running"), tray},
        {QStringLiteral("tray-label"), QStringLiteral("last-minute"), tray},
        {QStringLiteral("tray-label"), QStringLiteral("last-seconds"), tray},
        {QStringLiteral("tray-label"), QStringLiteral("paused"), tray},
        {QStringLiteral("tray-label"), QStringLiteral("hour"), tray},
        {QStringLiteral("tray-label"), QStringLiteral("hours"), tray},
        {QStringLiteral("symbols"), QStringLiteral("ours"), QSize(616, 4 * 44 + 16)},
        {QStringLiteral("symbols"), QStringLiteral("theme"), QSize(616, 13 * 44 + 16)},
        {QStringLiteral("modes"), QStringLiteral("default"), QSize(640, 420)},
        {QStringLiteral("modes"), QStringLiteral("longname"), QSize(640, 420)},
        {QStringLiteral("modes"), QStringLiteral("longername"), QSize(640, 420)},
        {QStringLiteral("modes"), QStringLiteral("refused"), QSize(640, 300)},
        {QStringLiteral("mode-editor"), QStringLiteral("new"), QSize(520, 560)},
        {QStringLiteral("mode-editor"), QStringLiteral("blocklist"), QSize(520, 560)},
        {QStringLiteral("mode-editor"), QStringLiteral("sites"), QSize(520, 560)},
        {QStringLiteral("mode-editor"), QStringLiteral("longname"), QSize(520, 560)},
        {QStringLiteral("mode-editor"), QStringLiteral("websites"), QSize(520, 940)},
        {QStringLiteral("mode-editor"), QStringLiteral("desktop-palette"), QSize(520, 940)},
        {QStringLiteral("app-picker"), QStringLiteral("extras"), QSize(520, 520)},
        {QStringLiteral("app-picker"), QStringLiteral("loading"), QSize(520, 520)},
        {QStringLiteral("stats"), QStringLiteral("empty"), detail},
        {QStringLiteral("stats"), QStringLiteral("full"), tallDetail},
        {QStringLiteral("stats"), QStringLiteral("signedin"), tallDetail},
        {QStringLiteral("stats"), QStringLiteral("longname"), narrowDetail},
        {QStringLiteral("history"), QStringLiteral("empty"), detail},
        {QStringLiteral("history"), QStringLiteral("full"), detail},
        {QStringLiteral("history"), QStringLiteral("longname"), narrowDetail},
        {QStringLiteral("popover"), QStringLiteral("idle"), popover},
        {QStringLiteral("popover"), QStringLiteral("running"), popover},
        {QStringLiteral("popover"), QStringLiteral("rolling"), popover},
        {QStringLiteral("popover"), QStringLiteral("rolling-kerned"), popover},
        {QStringLiteral("popover"), QStringLiteral("rolling-paused"), popover},
        {QStringLiteral("popover"), QStringLiteral("started-after-idle"), popover},
        {QStringLiteral("popover"), QStringLiteral("started-after-ended"), popover},
        {QStringLiteral("popover"), QStringLiteral("paused"), popover},
        {QStringLiteral("popover"), QStringLiteral("longname"), popover},
        {QStringLiteral("popover"), QStringLiteral("planner-idle"), popover},
        {QStringLiteral("popover"), QStringLiteral("planner"), popover},
        {QStringLiteral("popover"), QStringLiteral("save-failed"), popover},
        {QStringLiteral("popover"), QStringLiteral("save-failed-idle"), popover},
        {QStringLiteral("popover"), QStringLiteral("settings-save-failed"), popover},
        {QStringLiteral("popover"), QStringLiteral("save-failed-both"), popover},
        {QStringLiteral("timer"), QStringLiteral("idle"), mainWindow},
        {QStringLiteral("timer"), QStringLiteral("running"), mainWindow},
        {QStringLiteral("timer"), QStringLiteral("rolling"), mainWindow},
        {QStringLiteral("timer"), QStringLiteral("rolling-kerned"), mainWindow},
        {QStringLiteral("timer"), QStringLiteral("rolling-paused"), mainWindow},
        {QStringLiteral("timer"), QStringLiteral("started-after-idle"), mainWindow},
        {QStringLiteral("timer"), QStringLiteral("started-after-ended"), mainWindow},
        {QStringLiteral("timer"), QStringLiteral("paused"), mainWindow},
        {QStringLiteral("timer"), QStringLiteral("longname"), mainWindow},
        {QStringLiteral("timer"), QStringLiteral("planner-idle"), mainWindow},
        {QStringLiteral("timer"), QStringLiteral("planner"), mainWindow},
        {QStringLiteral("prompt"), QStringLiteral("end-countdown-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-countdown-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-notnow-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-notnow-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-loopoff-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-loopoff-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-threemodes-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-ampersand-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-ampersand-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-paused-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-paused-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-none-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-none-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-paused-small-opaque"), smallScreen},
        {QStringLiteral("prompt"), QStringLiteral("wake-paused-small-translucent"), smallScreen},
        {QStringLiteral("prompt"), QStringLiteral("wake-none-small-opaque"), smallScreen},
        {QStringLiteral("prompt"), QStringLiteral("end-small-opaque"), smallScreen},
        {QStringLiteral("prompt"), QStringLiteral("end-countdown-sixmodes-opaque"), smallScreen},
        {QStringLiteral("prompt"), QStringLiteral("end-loopoff-sixmodes-translucent"), smallScreen},
        {QStringLiteral("prompt"), QStringLiteral("wake-paused-sixmodes-opaque"), smallScreen},
        {QStringLiteral("prompt"), QStringLiteral("wake-paused-sixmodes-translucent"), smallScreen},
        {QStringLiteral("prompt"), QStringLiteral("wake-none-sixmodes-opaque"), smallScreen},
        {QStringLiteral("prompt"), QStringLiteral("wake-paused-sixmodes-refit-opaque"), laptopScreen},
        {QStringLiteral("prompt"), QStringLiteral("break-running-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("break-running-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("break-paused-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("break-paused-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("break-longname-opaque"), screen},
        // Once the keyboard has been still a moment the keys act, and the ring shows where.
        {QStringLiteral("prompt"), QStringLiteral("end-loopoff-listening-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-countdown-listening-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-paused-listening-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-none-listening-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("break-running-listening-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("break-paused-listening-translucent"), screen},
        // Up as the user typed: once still, no ring until a move (here Tab), which shows where
        // Return acts.
        {QStringLiteral("prompt"), QStringLiteral("end-loopoff-typed-still-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-loopoff-typed-tab-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("end-loopoff-typed-hint-opaque"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-paused-typed-still-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-paused-typed-tab-translucent"), screen},
        {QStringLiteral("prompt"), QStringLiteral("wake-paused-typed-hint-translucent"), screen},
        // A focus link's question, up as the user typed: Return is held back, and it says how to
        // answer; Tab shows the ring on its default.
        {QStringLiteral("prompt"), QStringLiteral("question-link-typed-hint-opaque"), QSize(640, 360)},
        {QStringLiteral("prompt"), QStringLiteral("question-link-typed-tab-opaque"), QSize(640, 360)},
        {QStringLiteral("diagnostics"), QStringLiteral("empty"), detail},
        {QStringLiteral("diagnostics"), QStringLiteral("running"), detail},
        {QStringLiteral("diagnostics"), QStringLiteral("results"), detail},
        {QStringLiteral("diagnostics"), QStringLiteral("allgood"), detail},
        {QStringLiteral("diagnostics"), QStringLiteral("narrow"), narrowDetail},
        {QStringLiteral("diagnostics"), QStringLiteral("save-failed"), detail},
        {QStringLiteral("diagnostics"), QStringLiteral("faults"), detail},
        {QStringLiteral("planner"), QStringLiteral("signedout"), detail},
        {QStringLiteral("planner"), QStringLiteral("password"), detail},
        {QStringLiteral("planner"), QStringLiteral("browser"), detail},
        {QStringLiteral("planner"), QStringLiteral("desktop-palette"), detail},
        {QStringLiteral("planner"), QStringLiteral("tasks"), tallDetail},
        {QStringLiteral("planner"), QStringLiteral("running"), tallDetail},
        {QStringLiteral("planner"), QStringLiteral("account-notice"), detail},
        {QStringLiteral("planner"), QStringLiteral("web-timer"), detail},
        {QStringLiteral("planner"), QStringLiteral("nokeyring"), detail},
        {QStringLiteral("planner"), QStringLiteral("nokeyring-signedout"), detail},
        {QStringLiteral("planner"), QStringLiteral("nodefaultkeyring"), detail},
        {QStringLiteral("planner"), QStringLiteral("offline"), detail},
        {QStringLiteral("planner"), QStringLiteral("tasks-narrow"), narrowDetail},
    };
    // Keyboard focus on each kind of control the sessions' surfaces have: filled, tinted and
    // plain buttons, cards, the stepper, a split button and a toolbar button.
    const QString deepWork = QStringLiteral("mode/") + uuidText(fixedId(1));
    // Cards are found by the object name "mode/" and the mode's identity, so these numbers must
    // stay in step with everydayModes(): 2 is Reading there.
    const QString reading = QStringLiteral("mode/") + uuidText(fixedId(2));
    // Study is the third mode, the one the "study" moment of the wake prompt starts and then
    // pauses, so its card is the chosen one in that picture.
    const QString studyCard = QStringLiteral("mode/") + uuidText(fixedId(3));
    // Break is the first rest mode, the one that the pictures after a finished Deep work session
    // expect to find chosen.
    const QString breakCard = QStringLiteral("mode/") + uuidText(fixedId(4));
    // A base state given here need not be in the list above: "blocking-paused", "tasks-keys" and
    // "wake-study-listening-opaque" appear with focus alone. Prompt states carry "-listening"
    // because a prompt holds its keys back until the keyboard has been still. The last entry
    // focuses mode 6, which exists only because "-sixmodes-" in its state makes the prompt scene
    // add it.
    list.append({
        withFocus({QStringLiteral("popover"), QStringLiteral("idle"), popover}, QStringLiteral("start"),
                  QStringLiteral("startButton")),
        withFocus({QStringLiteral("popover"), QStringLiteral("idle"), popover}, QStringLiteral("mode"),
                  deepWork),
        withFocus({QStringLiteral("popover"), QStringLiteral("idle"), popover}, QStringLiteral("stepper"),
                  QStringLiteral("minutesStepper")),
        withFocus({QStringLiteral("popover"), QStringLiteral("idle"), popover}, QStringLiteral("stats"),
                  QStringLiteral("statsButton")),
        withFocus({QStringLiteral("popover"), QStringLiteral("paused"), popover}, QStringLiteral("resume"),
                  QStringLiteral("resumeButton")),
        withFocus({QStringLiteral("popover"), QStringLiteral("running"), popover}, QStringLiteral("end"),
                  QStringLiteral("endButton")),
        withFocus({QStringLiteral("popover"), QStringLiteral("blocking-paused"), popover},
                  QStringLiteral("resumeblocking"), QStringLiteral("resumeBlockingButton")),
        withFocus({QStringLiteral("timer"), QStringLiteral("idle"), mainWindow}, QStringLiteral("preset"),
                  QStringLiteral("preset/45")),
        withFocus({QStringLiteral("timer"), QStringLiteral("paused"), mainWindow}, QStringLiteral("resume"),
                  QStringLiteral("resumeButton")),
        withFocus({QStringLiteral("timer"), QStringLiteral("planner-idle"), mainWindow},
                  QStringLiteral("task"), QStringLiteral("plannerStart/t1")),
        withFocus({QStringLiteral("chooser-overlay"), QStringLiteral("default"), prompt},
                  QStringLiteral("card"), deepWork),
        withFocus({QStringLiteral("prompt"), QStringLiteral("end-loopoff-listening-opaque"), screen},
                  QStringLiteral("start"), QStringLiteral("startButton")),
        withFocus({QStringLiteral("prompt"), QStringLiteral("end-countdown-listening-translucent"), screen},
                  QStringLiteral("startnow"), QStringLiteral("startNowButton")),
        withFocus({QStringLiteral("prompt"), QStringLiteral("break-running-listening-opaque"), screen},
                  QStringLiteral("skip"), QStringLiteral("skipBreakButton")),
        withFocus({QStringLiteral("prompt"), QStringLiteral("break-paused-listening-translucent"), screen},
                  QStringLiteral("resume"), QStringLiteral("resumeButton")),
        withFocus({QStringLiteral("prompt"), QStringLiteral("wake-none-listening-opaque"), screen},
                  QStringLiteral("skip"), QStringLiteral("skipButton")),
        // Lists mark the row the keys stand on.
        withFocus({QStringLiteral("mode-editor"), QStringLiteral("blocklist"), QSize(520, 560)},
                  QStringLiteral("colour"), QStringLiteral("tint/purple")),
        withFocus({QStringLiteral("mode-editor"), QStringLiteral("blocklist"), QSize(520, 560)},
                  QStringLiteral("rule"), QStringLiteral("rule/blockList")),
        withFocus({QStringLiteral("app-picker"), QStringLiteral("keys"), QSize(520, 520)},
                  QStringLiteral("row"), QStringLiteral("appList")),
        withFocus({QStringLiteral("planner"), QStringLiteral("tasks-keys"), tallDetail},
                  QStringLiteral("row"), QStringLiteral("verdaleList")),
        withFocus({QStringLiteral("planner"), QStringLiteral("tasks"), tallDetail}, QStringLiteral("arrival"),
                  QStringLiteral("verdaleList")),
        withFocus({QStringLiteral("history"), QStringLiteral("full"), detail}, QStringLiteral("row"),
                  QStringLiteral("historyList")),
        // A screen of figures: the keys stop on its tiles.
        withFocus({QStringLiteral("stats"), QStringLiteral("signedin"), tallDetail}, QStringLiteral("tile"),
                  QStringLiteral("plannerTiles/0")),
        // The chosen card against the ring: on the chosen card itself (in a colour of its own and in
        // the accent's) and on the one beside it.
        withFocus({QStringLiteral("prompt"), QStringLiteral("end-loopoff-listening-opaque"), screen},
                  QStringLiteral("chosencard"), breakCard),
        withFocus({QStringLiteral("prompt"), QStringLiteral("wake-study-listening-opaque"), screen},
                  QStringLiteral("chosencard"), studyCard),
        withFocus({QStringLiteral("prompt"), QStringLiteral("end-loopoff-listening-translucent"), screen},
                  QStringLiteral("card"), reading),
        withFocus({QStringLiteral("prompt"), QStringLiteral("wake-paused-listening-opaque"), screen},
                  QStringLiteral("card"), reading),
        // The ring on a length, where Return chooses it: a length of its own, and the chosen one in
        // the chosen mode's colour.
        withFocus({QStringLiteral("prompt"), QStringLiteral("end-loopoff-listening-opaque"), screen},
                  QStringLiteral("length"), QStringLiteral("preset/45")),
        withFocus({QStringLiteral("prompt"), QStringLiteral("end-loopoff-listening-opaque"), screen},
                  QStringLiteral("chosenlength"), QStringLiteral("preset/5")),
        withFocus({QStringLiteral("prompt"), QStringLiteral("wake-paused-listening-translucent"), screen},
                  QStringLiteral("length"), QStringLiteral("preset/25")),
        // The keys bring a card the grid scrolled away into sight.
        withFocus(
            {QStringLiteral("prompt"), QStringLiteral("wake-paused-sixmodes-listening-opaque"), smallScreen},
            QStringLiteral("lastcard"), QStringLiteral("mode/") + uuidText(fixedId(6))),
    });
    // The window scenes keep their scenarios beside their builders, so a new one of theirs is
    // added there and reaches this list by itself.
    list.append(windowScenarios());
    return list;
}

} // namespace stillwick::screenshots

/*
 * Builds the planner screen's state from the hub's data and the screen's own fields, and passes
 * the user's actions back to the hub. Hub signals and local setters all end in changed(), which
 * carries no data: the receiver calls state() again for a fresh snapshot. Rows and menus carry
 * only ids, so an action looks its task, habit or mode up again and does nothing if it is gone.
 * Sign-ins run as coroutines that may outlive the screen, and a start may wait in
 * m_pendingDoubleStart until confirmStart() or cancelStart() settles it.
 */
#include "VerdaleScreenModel.h"

#include "planner/PlannerError.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleCategory.h"
#include "planner/VerdalePresence.h"
#include "planner/VerdaleSync.h"
#include "planner/VerdaleWeek.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "shell/FocusLinks.h"
#include "views/common/MainWindowScreen.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

namespace stillwick {
namespace {

const QString signedInFallback = QStringLiteral("Verdale");
const QString nothingTodayText = QStringLiteral("Nothing planned for today in Verdale.");
const QString habitsHeaderText = QStringLiteral("Today's habits");
const QString noHabitsText = QStringLiteral("No habits today.");
const QString doneTodayText = QStringLiteral("Done today");
const QString startInText = QStringLiteral("Start in");
const QString restartInText = QStringLiteral("Restart in");
const QString alwaysUseForText = QStringLiteral("Always use for ");
const QString thisTaskText = QStringLiteral("this task");
const QString noRuleText = QStringLiteral("No rule");
const QString modesForVerdaleText = QStringLiteral("Modes for Verdale…");

using MenuItem = VerdaleScreenModel::MenuItem;

// Fills the fields most entries need; `checked` and `items` keep their defaults and are set by
// taskMenu() where a pin entry needs them.
MenuItem item(MenuItem::Kind kind, QString label = {}, QString symbol = {}, std::optional<QUuid> mode = {})
{
    MenuItem entry;
    entry.kind = kind;
    entry.label = std::move(label);
    entry.symbol = std::move(symbol);
    entry.modeID = mode;
    return entry;
}

} // namespace

bool VerdaleScreenModel::MenuItem::operator==(const MenuItem &other) const
{
    // Submenus are compared entry by entry through this same operator, and lists of different
    // lengths are unequal. Row's comparison relies on it, and the rows model skips rows that
    // compare equal, so a field left out here would leave an old menu in the list.
    return kind == other.kind && label == other.label && symbol == other.symbol && modeID == other.modeID &&
           checked == other.checked &&
           std::equal(items.cbegin(), items.cend(), other.items.cbegin(), other.items.cend());
}

VerdaleScreenModel::VerdaleScreenModel(AppModel &hub, QObject *parent) : QObject(parent), m_hub(hub)
{
    // Shared by the connections below. They name `this` as context, so Qt drops them when the
    // screen model is destroyed and the captured pointer is not used afterwards.
    auto changed = [this] { Q_EMIT this->changed(); };
    VerdaleAuth &auth = m_hub.verdaleAuth();
    // The braced list needs signals of one and the same member pointer type; a signal of another
    // class or signature has to be connected on its own.
    for (auto signal : {&VerdaleAuth::signedInChanged, &VerdaleAuth::isSigningInChanged,
                        &VerdaleAuth::isWaitingForBrowserChanged, &VerdaleAuth::emailChanged,
                        &VerdaleAuth::keyringProblemChanged})
        connect(&auth, signal, this, changed);
    for (auto signal : {&AppModel::verdaleTasksChanged, &AppModel::verdaleHabitsChanged,
                        &AppModel::verdaleCategoriesChanged, &AppModel::verdaleWeekFocusChanged,
                        &AppModel::isLoadingVerdaleChanged, &AppModel::verdaleLoadErrorChanged})
        connect(&m_hub, signal, this, changed);
    connect(&m_hub.focusLinks(), &FocusLinks::accountMismatchChanged, this, changed);
    connect(m_hub.verdaleSync(), &VerdaleSync::rowsChanged, this, changed);
    connect(m_hub.verdaleSync(), &VerdaleSync::lastSyncedAtChanged, this, changed);
    connect(m_hub.verdalePresence(), &VerdalePresence::otherLiveChanged, this, changed);
    connect(&m_hub.sessions(), &SessionManager::currentSessionChanged, this, changed);
    connect(&m_hub.modes(), &ModeStore::modesChanged, this, changed);
    connect(&m_hub.preferences(), &PreferencesStore::verdaleRoutingChanged, this, changed);
}

VerdaleScreenModel::~VerdaleScreenModel() = default;

VerdaleScreenModel::State VerdaleScreenModel::state() const
{
    State s;
    const VerdaleAuth &auth = m_hub.verdaleAuth();
    s.isSignedIn = auth.isSignedIn();
    s.isWaitingForBrowser = auth.isWaitingForBrowser();
    s.showsPasswordForm = m_showsPasswordForm;
    s.email = m_email;
    s.password = m_password;
    s.signInTitle = VerdaleScreenTexts::signInTitle(auth.isSigningIn());
    s.canSignIn = VerdaleScreenTexts::canSignIn(m_email, m_password, auth.isSigningIn());
    s.signInError = m_signInError;
    s.keyringNote = VerdaleScreenTexts::keyringNote(auth.keyringProblem());
    // Signed out, the fields from `account` on keep their defaults, so no rows are built.
    if (!s.isSignedIn)
        return s;

    const QTimeZone zone = m_hub.preferences().timeZone();
    s.account = auth.email().value_or(signedInFallback);
    s.syncLine = VerdaleScreenTexts::syncLine(m_hub.verdaleSync()->pendingCount(),
                                              m_hub.verdaleWeekFocus().totalSeconds(),
                                              m_hub.verdaleSync()->lastSyncedAt(), zone);
    s.isLoading = m_hub.isLoadingVerdale();
    if (const std::optional<QString> &email = m_hub.focusLinks().accountMismatch())
        s.accountNotice = VerdaleScreenTexts::accountNotice(*email);
    s.webTimerNotice = VerdaleScreenTexts::webTimerNotice(m_hub.verdalePresence()->otherLive());
    if (!auth.keyringProblem().isEmpty())
        s.keyringNotice = auth.keyringProblem();
    s.loadError = m_hub.verdaleLoadError();
    // The pending start decides, not the title: m_doubleStartTitle keeps its last value after a
    // start was confirmed or cancelled.
    if (m_pendingDoubleStart)
        s.confirmStartTitle = VerdaleScreenTexts::confirmStartTitle(m_doubleStartTitle);
    // A load error leaves the rows empty, while the account, the notices and a waiting
    // confirmation set above are still reported.
    if (s.loadError)
        return s;

    // Read once, so that the header's date and the day index given to the task rows agree even
    // around midnight.
    const QDateTime now = m_hub.clock().now();
    const int today = VerdaleWeek::dayIndex(now, zone);
    Row header;
    header.kind = Row::Kind::header;
    header.title = VerdaleScreenTexts::todayHeader(now, zone);
    s.rows.append(header);
    const QList<VerdaleTask> todays = m_hub.verdaleTasksForToday();
    if (todays.isEmpty()) {
        Row empty;
        empty.kind = Row::Kind::emptyLine;
        empty.title = nothingTodayText;
        s.rows.append(empty);
    }
    for (const VerdaleTask &task : todays)
        s.rows.append(taskRow(task, today));
    const QList<VerdaleTask> earlier = m_hub.verdaleTasksEarlierThisWeek();
    // Without earlier tasks there is no toggle at all. With three of them, a closed group adds one
    // row, the toggle with its count, and an open group adds four.
    if (!earlier.isEmpty()) {
        Row toggle;
        toggle.kind = Row::Kind::earlierToggle;
        toggle.title = VerdaleScreenTexts::earlierLabel(int(earlier.size()));
        toggle.expanded = m_showsEarlier;
        s.rows.append(toggle);
        if (m_showsEarlier) {
            for (const VerdaleTask &task : earlier)
                s.rows.append(taskRow(task, today));
        }
    }
    Row habits;
    habits.kind = Row::Kind::header;
    habits.title = habitsHeaderText;
    s.rows.append(habits);
    if (m_hub.verdaleHabits().isEmpty()) {
        Row empty;
        empty.kind = Row::Kind::emptyLine;
        empty.title = noHabitsText;
        s.rows.append(empty);
    }
    for (const VerdaleHabit &habit : m_hub.verdaleHabits())
        s.rows.append(habitRow(habit));
    return s;
}

// Takes two answers from the hub: the route gives the mode whose tint the row wears, the action
// gives the wording and symbol of the start control. The same action goes to the note and the
// menu, so the parts of a row agree with each other.
VerdaleScreenModel::Row VerdaleScreenModel::taskRow(const VerdaleTask &task, int today) const
{
    const VerdaleRouter::Route route = m_hub.route(task);
    const VerdaleRouter::Action action = m_hub.action(task);
    Row row;
    row.kind = Row::Kind::task;
    row.id = task.id;
    row.title = task.title;
    row.symbol = task.isHighPriority ? QStringLiteral("exclamationmark.circle") : QStringLiteral("circle");
    row.symbolRole = task.isHighPriority ? ColorRole::orange : ColorRole::secondary;
    if (const std::optional<VerdaleCategory> category =
            VerdaleCategory::resolve(task.categoryID, m_hub.verdaleCategories())) {
        row.categoryName = category->name;
        std::optional<VerdaleCategory::Color> color = VerdaleCategory::color(category->colorHex);
        // Used when the category's own colour can't be read. If the fallback gave nothing either,
        // categoryColor would stay an invalid QColor, with the name still set.
        if (!color)
            color = VerdaleCategory::color(QString::fromLatin1(VerdaleCategory::fallbackColorHex));
        if (color)
            row.categoryColor = QColor::fromRgbF(float(color->red), float(color->green), float(color->blue),
                                                 float(color->alpha));
    }
    row.subtitle = VerdaleScreenTexts::subtitle(task, today, m_hub.routingTarget(task).spentSeconds);
    row.startTitle = VerdaleScreenTexts::startTitle(action);
    row.startSymbol = VerdaleScreenTexts::startSymbol(action);
    row.tint = Theme::role(route.mode.tint);
    row.note = VerdaleScreenTexts::mismatchNote(action, m_hub.sessions().currentSession());
    row.menu = taskMenu(task, action);
    return row;
}

// A simpler taskRow(): a habit gets no category and no mismatch note, and a subtitle only once it
// is done today.
VerdaleScreenModel::Row VerdaleScreenModel::habitRow(const VerdaleHabit &habit) const
{
    const VerdaleRouter::Route route = m_hub.route(habit);
    const VerdaleRouter::Action action = m_hub.action(habit);
    Row row;
    row.kind = Row::Kind::habit;
    row.id = habit.id;
    row.title = habit.name;
    row.symbol = habit.doneToday ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    row.symbolRole = habit.doneToday ? ColorRole::green : ColorRole::secondary;
    if (habit.doneToday)
        row.subtitle = doneTodayText;
    row.startTitle = VerdaleScreenTexts::startTitle(action);
    row.startSymbol = VerdaleScreenTexts::startSymbol(action);
    row.tint = Theme::role(route.mode.tint);
    row.menu = habitMenu();
    return row;
}

// Lists a start or restart entry per mode, then the pin submenu if the task has something to pin
// to, then the way to the settings. With two modes that makes seven entries with the submenu and
// its divider, five without. The kinds set here are what choose() later switches on.
QList<MenuItem> VerdaleScreenModel::taskMenu(const VerdaleTask &task,
                                             const VerdaleRouter::Action &action) const
{
    using Kind = VerdaleRouter::Action::Kind;
    // One flag sets both the section title and the kind of the mode entries, so "Start in" can't
    // stand above entries that restart.
    const bool starts = action.kind == Kind::start || action.kind == Kind::endBreakAndStart;
    QList<MenuItem> menu;
    menu.append(item(MenuItem::Kind::section, starts ? startInText : restartInText));
    const QList<FocusMode> modes = m_hub.modes().modes();
    // The minutes are asked for per mode, since the route for this task may differ from one mode
    // to the next.
    for (const FocusMode &mode : modes)
        menu.append(item(starts ? MenuItem::Kind::start : MenuItem::Kind::restart,
                         VerdaleScreenTexts::modeItemLabel(mode.name, m_hub.route(task, mode).minutes),
                         mode.symbolName, mode.id));
    // Names what the rule is for: the category comes first, and "this task" is used only when no
    // category resolves and the task has a masterID. With neither, the name stays empty and the
    // submenu is left out.
    std::optional<QString> pinName;
    if (const std::optional<VerdaleCategory> category =
            VerdaleCategory::resolve(task.categoryID, m_hub.verdaleCategories()))
        pinName = category->name;
    else if (task.masterID)
        pinName = thisTaskText;
    if (pinName) {
        const std::optional<FocusMode> pinned = m_hub.pinnedMode(task);
        MenuItem pins = item(MenuItem::Kind::pinMenu, alwaysUseForText + *pinName);
        for (const FocusMode &mode : modes) {
            const bool checked = pinned && pinned->id == mode.id;
            // The checkmark takes the place of the mode's symbol; `checked` carries the same fact
            // for code that doesn't look at symbols.
            MenuItem pin = item(MenuItem::Kind::pin, mode.name,
                                checked ? QStringLiteral("checkmark") : mode.symbolName, mode.id);
            pin.checked = checked;
            pins.items.append(pin);
        }
        pins.items.append(item(MenuItem::Kind::divider));
        pins.items.append(item(MenuItem::Kind::noRule, noRuleText));
        menu.append(item(MenuItem::Kind::divider));
        menu.append(pins);
    }
    menu.append(item(MenuItem::Kind::divider));
    menu.append(item(MenuItem::Kind::modesForVerdale, modesForVerdaleText));
    return menu;
}

// Offers only start entries, the one mode choice that choose() accepts for a habit. The labels are
// plain mode names without minutes.
QList<MenuItem> VerdaleScreenModel::habitMenu() const
{
    QList<MenuItem> menu;
    menu.append(item(MenuItem::Kind::section, startInText));
    for (const FocusMode &mode : m_hub.modes().modes())
        menu.append(item(MenuItem::Kind::start, mode.name, mode.symbolName, mode.id));
    menu.append(item(MenuItem::Kind::divider));
    menu.append(item(MenuItem::Kind::modesForVerdale, modesForVerdaleText));
    return menu;
}

void VerdaleScreenModel::shown()
{
    if (m_hub.verdaleAuth().isSignedIn())
        m_hub.refreshVerdale(false);
}

// Like the other setters, stays silent when nothing changes, so a form that writes back the text
// it got from state() doesn't set off another round of changed().
void VerdaleScreenModel::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT changed();
}

void VerdaleScreenModel::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    Q_EMIT changed();
}

void VerdaleScreenModel::setShowsPasswordForm(bool shows)
{
    if (m_showsPasswordForm == shows)
        return;
    m_showsPasswordForm = shows;
    Q_EMIT changed();
}

void VerdaleScreenModel::attemptSignIn()
{
    // Return in the password field asks too; it follows the button's rule.
    if (!VerdaleScreenTexts::canSignIn(m_email, m_password, m_hub.verdaleAuth().isSigningIn()))
        return;
    // The old message is cleared and announced before the attempt begins, so it doesn't stand
    // beside a running sign-in.
    m_signInError.reset();
    Q_EMIT changed();
    // The lambda captures nothing on purpose: it is a temporary and is gone once the coroutine
    // first suspends, and captures would go with it. Parameters are copied into the coroutine's
    // frame and last until it ends. The QPointer turns null if the screen is destroyed meanwhile.
    [](QPointer<VerdaleScreenModel> self, AppModel *hub, QString email,
       QString password) -> QCoro::Task<void> {
        AppModel::Ref alive(hub);
        // The failure is kept here so that the code after the wait handles both outcomes in one
        // place.
        std::exception_ptr error;
        try {
            co_await hub->verdaleAuth().signIn(email, password);
        } catch (...) {
            error = std::current_exception();
        }
        // The screen may be gone by now; the hub's part of a sign-in goes on without it.
        if (self) {
            // After a failure the typed password stays for another try; after a success it is
            // dropped from the form. The email stays in both cases.
            if (error) {
                self->m_signInError = describePlannerFailure(error);
            } else {
                self->m_password.clear();
            }
            Q_EMIT self->changed();
        }
        // Pending links are replayed only after the refresh has finished. The hub is checked again
        // because it may have gone during that second wait.
        if (!error && alive) {
            co_await hub->refreshVerdale(true);
            if (alive)
                alive->focusLinks().replayPending();
        }
    }(this, &m_hub, m_email, m_password);
}

// The same course as attemptSignIn(), without form fields to check or clear. After the wait, only
// a failure emits changed() from here.
void VerdaleScreenModel::signInWithGoogle()
{
    m_signInError.reset();
    Q_EMIT changed();
    [](QPointer<VerdaleScreenModel> self, AppModel *hub) -> QCoro::Task<void> {
        AppModel::Ref alive(hub);
        std::exception_ptr error;
        try {
            co_await hub->verdaleAuth().signInWithGoogle();
        } catch (...) {
            error = std::current_exception();
        }
        if (self && error) {
            self->m_signInError = describePlannerFailure(error);
            Q_EMIT self->changed();
        }
        if (!error && alive) {
            co_await hub->refreshVerdale(true);
            if (alive)
                alive->focusLinks().replayPending();
        }
    }(this, &m_hub);
}

void VerdaleScreenModel::cancelBrowserSignIn()
{
    m_hub.verdaleAuth().cancelBrowserSignIn();
}

void VerdaleScreenModel::refresh()
{
    m_hub.refreshVerdale(false);
}

void VerdaleScreenModel::signOut()
{
    m_hub.signOutOfVerdale();
}

void VerdaleScreenModel::dismissAccountNotice()
{
    m_hub.focusLinks().dismissAccountMismatch();
}

void VerdaleScreenModel::setShowsEarlier(bool shows)
{
    if (m_showsEarlier == shows)
        return;
    m_showsEarlier = shows;
    Q_EMIT changed();
}

// Searches the hub's whole task list, not just the rows on show, and returns a copy that stays
// valid when a refresh replaces the list.
std::optional<VerdaleTask> VerdaleScreenModel::findTask(const QString &id) const
{
    for (const VerdaleTask &task : m_hub.verdaleTasks()) {
        if (task.id == id)
            return task;
    }
    return std::nullopt;
}

std::optional<VerdaleHabit> VerdaleScreenModel::findHabit(const QString &id) const
{
    for (const VerdaleHabit &habit : m_hub.verdaleHabits()) {
        if (habit.id == id)
            return habit;
    }
    return std::nullopt;
}

// Runs the start at once, or stores it while the web timer is running and lets state() report the
// confirmation's title. There is one slot: a second held start replaces the first.
void VerdaleScreenModel::hold(const QString &title, std::function<void()> start)
{
    if (!m_hub.verdalePresence()->webIsFocusing()) {
        start();
        return;
    }
    m_doubleStartTitle = title;
    m_pendingDoubleStart = std::move(start);
    Q_EMIT changed();
}

void VerdaleScreenModel::primary(const QString &id)
{
    // The start may run much later, from confirmStart(), so it holds a checked reference to the
    // hub and its own copy of the task or habit. What starts is the item as it was when clicked,
    // even if a refresh has changed the list since.
    AppModel::Ref hub(&m_hub);
    if (const std::optional<VerdaleTask> task = findTask(id)) {
        hold(task->title, [hub, t = *task] {
            if (hub)
                hub->startOnVerdale(t);
        });
    } else if (const std::optional<VerdaleHabit> habit = findHabit(id)) {
        hold(habit->name, [hub, h = *habit] {
            if (hub)
                hub->startOnVerdale(h);
        });
    }
}

// Carries out an entry built by taskMenu() or habitMenu(). The settings entry comes first because
// it needs neither a row nor a mode.
void VerdaleScreenModel::choose(const QString &id, const MenuItem &choice)
{
    if (choice.kind == MenuItem::Kind::modesForVerdale) {
        openRoutingSettings();
        return;
    }
    // Empty for entries without a mode and for a mode that the store no longer finds; the cases
    // that need one then do nothing.
    const std::optional<FocusMode> mode = choice.modeID ? m_hub.modes().mode(*choice.modeID) : std::nullopt;
    if (const std::optional<VerdaleHabit> habit = findHabit(id)) {
        if (choice.kind == MenuItem::Kind::start && mode)
            m_hub.startOnVerdale(*habit, mode);
        return;
    }
    const std::optional<VerdaleTask> task = findTask(id);
    if (!task)
        return;
    switch (choice.kind) {
    case MenuItem::Kind::start:
        if (mode)
            m_hub.startOnVerdale(*task, mode);
        break;
    case MenuItem::Kind::restart:
        if (mode)
            m_hub.restartOnVerdale(*task, mode);
        break;
    case MenuItem::Kind::pin:
        if (mode)
            m_hub.alwaysUse(mode, *task);
        break;
    case MenuItem::Kind::noRule:
        // No mode means no rule, so this is the one task choice that doesn't check `mode`.
        m_hub.alwaysUse(std::nullopt, *task);
        break;
    // Section titles, dividers and the pin submenu's own entry carry no action.
    default:
        break;
    }
}

// Names no mode, unlike a restart from the menu. Only tasks are looked up, as habit rows never get
// a note.
void VerdaleScreenModel::restartFromNote(const QString &id)
{
    if (const std::optional<VerdaleTask> task = findTask(id))
        m_hub.restartOnVerdale(*task);
}

void VerdaleScreenModel::confirmStart()
{
    // The slot is emptied before anything else happens. The changed() below therefore already
    // reports a state without the confirmation, and a second confirm finds nothing to run, so one
    // click can't start twice.
    std::function<void()> start = std::exchange(m_pendingDoubleStart, nullptr);
    Q_EMIT changed();
    if (start)
        start();
}

void VerdaleScreenModel::cancelStart()
{
    // With nothing held back there is nothing to announce.
    if (!m_pendingDoubleStart)
        return;
    m_pendingDoubleStart = nullptr;
    Q_EMIT changed();
}

void VerdaleScreenModel::openRoutingSettings()
{
    // The screen is stored before the callback runs, so the choice is in place when the window is
    // asked to show. Without a callback only the stored value changes.
    m_hub.preferences().defaults()->set(QString::fromLatin1(MainWindowScreen::key),
                                        QStringLiteral("settings"));
    if (onShowMainWindow)
        onShowMainWindow();
}

} // namespace stillwick

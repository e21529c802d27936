/*
 * Gathers what the Settings screen shows from the hub's services into one State value and passes
 * the user's changes back to those services. Setters for preferences write to a store, and the
 * store's change signal, connected in the constructor, leads back to update(), which builds a new
 * State from scratch. update() emits changed() when that State differs from the one last
 * announced, so a listener can read state() and redraw. The export result and the last failed
 * preview have no store behind them: they live here and update() merges them in. Browser probes
 * run as coroutines that may end after the model is gone.
 */
#include "SettingsModel.h"

#include "blocking/SiteBlocker.h"
#include "blocking/SupportedBrowser.h"
#include "planner/VerdaleCategory.h"
#include "platform/BrowserBridge.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/UrlOpener.h"
#include "platform/Workspace.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "shell/NotificationService.h"
#include "shell/SoundPlayer.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

namespace stillwick {
namespace {

const QString notCheckedText = QStringLiteral("not checked");
const QString savedToText = QStringLiteral("Saved to ");
const QString exportFailedText = QStringLiteral("Export failed: ");
// In place of "Open Settings" where it cannot help.
const QString needsServiceText =
    QStringLiteral("Needs a notification service: your desktop's, or one such as dunst");
const QString noSettingsText = QStringLiteral("Allow Stillwick in your desktop's notification settings");
const QString previewFailedText = QStringLiteral("%1 could not be played: %2");

// Drops the fraction and forces the result into the range of int: 12.9 gives 12, -0.5 gives 0 and
// 1e12 gives the largest int.
int wholeSeconds(double seconds)
{
    // NaN has to leave here, because std::clamp would hand it on to the cast unchanged.
    if (!std::isfinite(seconds))
        return 0;
    // The clamp comes before the cast because converting a double outside int's range is undefined
    // behaviour. It works on double, which holds both int limits exactly.
    return int(std::clamp<double>(std::trunc(seconds), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

} // namespace

// A count of exactly 1 drops the plural: 0 gives "0 focus sessions done", 1 gives "1 focus session
// done".
QString SettingsModel::roundText(qint64 completed)
{
    return QString::number(completed) + QStringLiteral(" focus session") +
           (completed == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" done");
}

QString SettingsModel::secondsText(double seconds)
{
    // Tested here as well as in wholeSeconds(), which would turn such a value into 0 and make it
    // read "0s".
    if (!std::isfinite(seconds))
        return QStringLiteral("–");
    return QString::number(wholeSeconds(seconds)) + QLatin1Char('s');
}

// There is no default case, so a compiler that checks enum switches can point at an event added
// later. A value outside the enumerators gives an empty label.
QString SettingsModel::soundLabel(SoundEvent event)
{
    switch (event) {
    case SoundEvent::sessionEnd:
        return QStringLiteral("Session ends");
    case SoundEvent::breakEnd:
        return QStringLiteral("Break ends");
    case SoundEvent::distraction:
        return QStringLiteral("Distraction");
    }
    return {};
}

QString SettingsModel::notificationText(NotificationService::Authorization authorization)
{
    return toString(authorization);
}

// Denied and unavailable share the warning colour. Unknown stays neutral, since nothing has been
// refused yet.
ColorRole SettingsModel::notificationRole(NotificationService::Authorization authorization)
{
    switch (authorization) {
    case NotificationService::Authorization::unknown:
        return ColorRole::secondary;
    case NotificationService::Authorization::authorized:
        return ColorRole::success;
    case NotificationService::Authorization::denied:
    case NotificationService::Authorization::unavailable:
        return ColorRole::warning;
    }
    return ColorRole::secondary;
}

SettingsModel::NotificationHelp
SettingsModel::notificationHelp(NotificationService::Authorization authorization, bool hasSettings)
{
    switch (authorization) {
    // Authorized returns the default value, no button and no text, so the row shows the status
    // alone.
    case NotificationService::Authorization::authorized:
        return {};
    case NotificationService::Authorization::unavailable:
        // No settings pane starts a missing service.
        return {false, needsServiceText};
    // Not asked yet and refused are handled alike: both get the settings button if the desktop has
    // settings to open, else the text that tells the user where to look.
    case NotificationService::Authorization::unknown:
    case NotificationService::Authorization::denied:
        break;
    }
    if (hasSettings)
        return {true, {}};
    return {false, noSettingsText};
}

// The first entry has no id and stands for "no rule". Its label names the mode that then runs, so
// the caller must pass the mode the fallback resolves to: with a fallback called Deep, it reads
// "Default (Deep)".
QList<SettingsModel::Option> SettingsModel::modeOptions(const QList<FocusMode> &modes,
                                                        const FocusMode &defaultMode)
{
    QList<Option> options{{std::nullopt, QStringLiteral("Default (") + defaultMode.name + QLatin1Char(')')}};
    for (const FocusMode &mode : modes)
        options.append({mode.id, mode.name});
    return options;
}

// Same layout as modeOptions(), but the entry without an id names the first focus mode, because
// the fallback has no further rule to lean on.
QList<SettingsModel::Option> SettingsModel::fallbackOptions(const QList<FocusMode> &modes,
                                                            const FocusMode &firstFocus)
{
    QList<Option> options{
        {std::nullopt, QStringLiteral("First focus mode (") + firstFocus.name + QLatin1Char(')')}};
    for (const FocusMode &mode : modes)
        options.append({mode.id, mode.name});
    return options;
}

QColor SettingsModel::categoryColor(const VerdaleCategory &category)
{
    // Two tries: the category's own colour text, then the fallback constant. If neither can be
    // read, the result is an invalid QColor, which callers can test with isValid().
    std::optional<VerdaleCategory::Color> color = VerdaleCategory::color(category.colorHex);
    if (!color)
        color = VerdaleCategory::color(QString::fromLatin1(VerdaleCategory::fallbackColorHex));
    if (!color)
        return {};
    return QColor::fromRgbF(float(color->red), float(color->green), float(color->blue), float(color->alpha));
}

std::optional<QString> SettingsModel::extensionHelp(const QString &dataFolder)
{
    // The order is the preference: the extension folder wins when both exist. update() asks
    // whether there is a result at all, and openExtensionHelp() opens it.
    for (const QString &name : {QStringLiteral("browser-extension"), QStringLiteral("README.md")}) {
        const QString path = QDir(dataFolder).absoluteFilePath(name);
        if (QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

QStringList SettingsModel::timeZoneIDs(const QString &current)
{
    // Built once, at the first call, and shared by later calls, as update() comes through here on
    // each pass. Zones added to the system afterwards do not appear until the app restarts.
    static const QStringList available = [] {
        QStringList list;
        for (const QByteArray &id : QTimeZone::availableTimeZoneIds())
            list.append(QString::fromUtf8(id));
        return list;
    }();
    // An empty id must not become an entry of its own, and a listed one needs no insertion.
    if (current.isEmpty() || available.contains(current))
        return available;
    QStringList ids = available;
    // Finds the first id that sorts after the current one, which relies on the platform's list
    // being sorted. With Europe/Paris and Europe/Rome listed, Europe/Prague lands between them; an
    // id after the last one goes to the end.
    const auto place =
        std::find_if(ids.cbegin(), ids.cend(), [&](const QString &id) { return id > current; });
    // The iterator is turned into an index before insert() changes the list, since the insertion
    // may move the elements and leave the iterator dangling.
    ids.insert(place - ids.cbegin(), current);
    return ids;
}

SettingsModel::SettingsModel(AppModel &hub, QObject *parent)
    : QObject(parent), dataFolder(Paths::installedDataFolder()), m_hub(hub)
{
    PreferencesStore &preferences = hub.preferences();
    // The braced list needs one common pointer type, so a signal with other parameters has to be
    // connected on its own. A preference shown on the screen whose signal is absent here would not
    // refresh by itself.
    for (auto signal :
         {&PreferencesStore::cycleChanged, &PreferencesStore::soundsEnabledChanged,
          &PreferencesStore::soundNamesChanged, &PreferencesStore::breakOverlayEnabledChanged,
          &PreferencesStore::autoStartDelayChanged, &PreferencesStore::soundOnDistractionChanged,
          &PreferencesStore::distractionGracePeriodChanged, &PreferencesStore::verdaleRoutingChanged,
          &PreferencesStore::timeZoneChanged})
        connect(&preferences, signal, this, &SettingsModel::update);
    connect(&hub.modes(), &ModeStore::modesChanged, this, &SettingsModel::update);
    connect(&hub.cycle(), &CycleCoordinator::completedFocusCountChanged, this, &SettingsModel::update);
    connect(&hub.notifications(), &NotificationService::authorizationChanged, this, &SettingsModel::update);
    connect(&hub, &AppModel::verdaleCategoriesChanged, this, &SettingsModel::update);
    connect(&hub, &AppModel::verdaleTasksChanged, this, &SettingsModel::update);
    // Switching applications happens often; update() stays quiet when the rebuilt State equals the
    // announced one, so this does not redraw the screen each time.
    connect(&hub.platform().workspace, &Workspace::applicationActivated, this, &SettingsModel::update);
    // A browser that starts or quits comes or goes at once.
    connect(&hub.platform().workspace, &Workspace::applicationsChanged, this, &SettingsModel::update);
    // This signal names a browser and has its own slot, because a recorded answer may have to be
    // asked for again before the line is right.
    connect(&hub.platform().browserBridge, &BrowserBridge::extensionsChanged, this,
            &SettingsModel::extensionsChanged);
    // Fills the state for the first reader. Nobody can be connected to changed() yet, which is why
    // SettingsView renders once by itself after connecting.
    update();
}

void SettingsModel::setLoopEnabled(bool on)
{
    // The loop setters copy the whole CycleSettings, change one field and write it back, so the
    // other fields keep their stored values.
    CycleSettings cycle = m_hub.preferences().cycle();
    cycle.isEnabled = on;
    m_hub.preferences().setCycle(cycle);
    afterLoopWrite();
}

void SettingsModel::setLoopFocusMode(const QUuid &id)
{
    CycleSettings cycle = m_hub.preferences().cycle();
    cycle.focusModeID = id;
    m_hub.preferences().setCycle(cycle);
    afterLoopWrite();
}

void SettingsModel::setLoopBreakMode(const QUuid &id)
{
    CycleSettings cycle = m_hub.preferences().cycle();
    cycle.breakModeID = id;
    m_hub.preferences().setCycle(cycle);
    afterLoopWrite();
}

void SettingsModel::setLoopValue(Field field, int value)
{
    CycleSettings cycle = m_hub.preferences().cycle();
    // One setter serves the four steppers; the field picks the member, and the value is stored as
    // given. The ranges are set on the view's spin boxes.
    switch (field) {
    case Field::focusMinutes:
        cycle.focusMinutes = value;
        break;
    case Field::shortBreakMinutes:
        cycle.shortBreakMinutes = value;
        break;
    case Field::longBreakMinutes:
        cycle.longBreakMinutes = value;
        break;
    case Field::sessionsBeforeLongBreak:
        cycle.focusSessionsBeforeLongBreak = value;
        break;
    }
    m_hub.preferences().setCycle(cycle);
    afterLoopWrite();
}

// Runs after setCycle(), since it reads the enabled flag back through the coordinator. Switching
// the loop off leaves the stopped flag alone.
void SettingsModel::afterLoopWrite()
{
    // Any write while the loop is on re-arms a loop the user stopped; the predicted step is
    // worked out again at the next start.
    if (m_hub.cycle().settings().isEnabled)
        m_hub.cycle().setStopped(false);
    m_hub.cycle().refreshUpcoming(std::nullopt);
    // Called directly so that the state also reflects what the coordinator has just changed. If a
    // signal has already led to the same State, this pass announces nothing.
    update();
}

void SettingsModel::setSoundsEnabled(bool on)
{
    // No update() here or in the other plain preference setters: the store's signal brings it.
    m_hub.preferences().setSoundsEnabled(on);
}

void SettingsModel::setSoundName(SoundEvent event, const QString &name)
{
    m_hub.preferences().setSoundName(name, event);
}

void SettingsModel::preview(SoundEvent event)
{
    // The name is read once and kept with the failure, so that update() can tell later whether the
    // text still belongs to the chosen sound.
    const QString name = m_hub.preferences().soundName(event);
    // There is a single slot for failures: a new one replaces the last, and a preview that works
    // clears it, even when it was for another event.
    const Result<void> played = m_hub.sounds().play(name);
    if (played.hasError())
        m_previewFailure = PreviewFailure{event, name, previewFailedText.arg(name, played.error().message)};
    else
        m_previewFailure.reset();
    // No service announces a preview result, so the row would stay as it was without this call.
    update();
}

void SettingsModel::setBreakOverlayEnabled(bool on)
{
    // Written before the sync, so that a sync that looks at the preference finds the new value.
    m_hub.preferences().setBreakOverlayEnabled(on);
    m_hub.syncOverlay();
}

void SettingsModel::setAutoStartDelay(int seconds)
{
    m_hub.preferences().setAutoStartDelay(seconds);
}

void SettingsModel::setSoundOnDistraction(bool on)
{
    m_hub.preferences().setSoundOnDistraction(on);
}

void SettingsModel::setGracePeriod(int seconds)
{
    m_hub.preferences().setDistractionGracePeriod(seconds);
}

void SettingsModel::refreshNotifications()
{
    // The answer is not read here; it arrives through authorizationChanged, which leads to
    // update().
    m_hub.notifications().refreshAuthorization();
}

void SettingsModel::openNotificationSettings()
{
    m_hub.notifications().openSystemNotificationSettings();
}

void SettingsModel::checkBrowserAccess()
{
    // Collected up front, because update() replaces m_state.browsers between the probes. Lines
    // whose id has no SupportedBrowser are left out.
    QList<SupportedBrowser> browsers;
    for (const BrowserLine &line : m_state.browsers) {
        if (const std::optional<SupportedBrowser> browser = SupportedBrowser::browser(line.id))
            browsers.append(*browser);
    }
    // One browser after another, as listed; each answer redraws its line.
    [](QPointer<SettingsModel> self, SiteBlocker *blocker, QList<SupportedBrowser> list) -> QCoro::Task<> {
        // The lambda captures nothing: its parameters are copied into the coroutine's frame, while
        // captures would die with the temporary lambda at the first suspension. The blocker is a
        // plain pointer, so it has to outlive the run.
        for (const SupportedBrowser &browser : list) {
            co_await blocker->probeAccess(browser);
            // The screen may have been closed during the wait. Checking after each probe ends the
            // run before it touches a deleted model.
            if (!self)
                co_return;
            self->update();
        }
    }(QPointer<SettingsModel>(this), &m_hub.siteBlocker(), browsers);
}

void SettingsModel::extensionsChanged(const QString &browserId)
{
    // The recorded answer of a running browser whose extension came or went is out of date:
    // ask it again. A browser never asked stays "not checked"; one that quit keeps its answer
    // for when it runs again.
    const std::optional<SupportedBrowser> browser = SupportedBrowser::browser(browserId);
    // All three conditions must hold: a browser the app supports, one that has been asked before,
    // and one running now, as the probe needs it to answer.
    if (browser && m_hub.siteBlocker().access(browserId) != BrowserAccess::unknown &&
        m_hub.platform().browserBridge.isRunning(browserId)) {
        [](QPointer<SettingsModel> self, SiteBlocker *blocker, SupportedBrowser asked) -> QCoro::Task<> {
            co_await blocker->probeAccess(asked);
            if (self)
                self->update();
        }(QPointer<SettingsModel>(this), &m_hub.siteBlocker(), *browser);
    }
    // Redraws at once with the recorded answer; the probe started above calls update() again when
    // its own answer is in.
    update();
}

void SettingsModel::openExtensionHelp()
{
    // Looked up again at the click rather than remembered, so help that has gone since the last
    // update() opens nothing.
    if (const std::optional<QString> help = extensionHelp(dataFolder))
        m_hub.platform().urlOpener.open(QUrl::fromLocalFile(*help));
}

void SettingsModel::previewWakePrompt()
{
    m_hub.presentWakePrompt();
}

void SettingsModel::runTestSession()
{
    // Uses the same lookup as the "First focus mode" entry, so the test runs in that mode whatever
    // the fallback rule says. The 10 is the length the view's button promises as "10s".
    m_hub.startSession(m_hub.modes().mode(std::nullopt, ModeKind::focus), 10);
}

void SettingsModel::setUsesEstimates(bool on)
{
    // The routing setters follow the pattern of the loop: copy the whole VerdaleRouting, change
    // one part, store it. verdaleRoutingChanged then refreshes the screen.
    VerdaleRouting routing = m_hub.preferences().verdaleRouting();
    routing.usesEstimates = on;
    m_hub.preferences().setVerdaleRouting(routing);
}

void SettingsModel::setMinimumMinutes(int minutes)
{
    VerdaleRouting routing = m_hub.preferences().verdaleRouting();
    routing.minimumMinutes = minutes;
    m_hub.preferences().setVerdaleRouting(routing);
}

void SettingsModel::setMaximumMinutes(int minutes)
{
    VerdaleRouting routing = m_hub.preferences().verdaleRouting();
    routing.maximumMinutes = minutes;
    m_hub.preferences().setVerdaleRouting(routing);
}

void SettingsModel::setCategoryMode(const QString &categoryID, const std::optional<QUuid> &mode)
{
    VerdaleRouting routing = m_hub.preferences().verdaleRouting();
    // No mode is the picker's "Default" entry, meaning the category has no rule of its own.
    routing.setModeForCategory(mode, categoryID);
    m_hub.preferences().setVerdaleRouting(routing);
}

void SettingsModel::setHabitMode(const std::optional<QUuid> &mode)
{
    VerdaleRouting routing = m_hub.preferences().verdaleRouting();
    routing.habitModeID = mode;
    m_hub.preferences().setVerdaleRouting(routing);
}

void SettingsModel::setFallbackMode(const std::optional<QUuid> &mode)
{
    VerdaleRouting routing = m_hub.preferences().verdaleRouting();
    routing.fallbackModeID = mode;
    m_hub.preferences().setVerdaleRouting(routing);
}

void SettingsModel::clearTaskExceptions()
{
    VerdaleRouting routing = m_hub.preferences().verdaleRouting();
    // Drops the rules for single tasks; those for categories, habits and the fallback stay. The
    // count then becomes 0, which hides the row in the view.
    routing.taskModeIDs.clear();
    m_hub.preferences().setVerdaleRouting(routing);
}

void SettingsModel::setTimeZone(const QString &id)
{
    const QTimeZone zone(id.toUtf8());
    // An id that gives no valid zone falls back to the system's zone, so the store is not handed
    // an invalid one.
    m_hub.preferences().setTimeZone(zone.isValid() ? zone : QTimeZone::systemTimeZone());
}

void SettingsModel::exportTo(HistoryExporter::Format format, const QString &destination)
{
    const Result<void> result =
        HistoryExporter::export_(m_hub.sessions().archive(), format, m_hub.preferences().timeZone(),
                                 destination, m_hub.storeURL(), m_hub.clock().now());
    // Written straight into m_state, from where update() carries both values into the next State.
    // The announced copy still holds the old ones, so the difference is noticed.
    m_state.exportFailed = !result.ok();
    if (result.ok())
        m_state.exportMessage =
            savedToText + QDir::toNativeSeparators(QFileInfo(destination).absoluteFilePath());
    else
        m_state.exportMessage = exportFailedText + result.error().message;
    update();
}

QList<SettingsModel::BrowserLine> SettingsModel::runningBrowsers() const
{
    QList<BrowserLine> lines;
    for (const SupportedBrowser &browser : SupportedBrowser::all()) {
        // Lines follow the order of SupportedBrowser::all(), not the order in which the browsers
        // were started, so they keep their places.
        if (m_hub.platform().workspace.runningApplications(browser.bundleIdentifier).isEmpty())
            continue;
        const BrowserAccess access = m_hub.siteBlocker().access(browser.bundleIdentifier);
        // Never asked reads as not checked: the blocker keeps no separate "unknown" answer.
        lines.append({browser.bundleIdentifier, browser.name,
                      access == BrowserAccess::unknown ? notCheckedText : toString(access),
                      access == BrowserAccess::denied});
    }
    return lines;
}

// Every field starts from the State defaults and is read anew, so a value not set here would fall
// back to its default on each pass.
void SettingsModel::update()
{
    const PreferencesStore &preferences = m_hub.preferences();
    const ModeStore &modes = m_hub.modes();
    State next;
    // These two have no source outside m_state and would be lost with it if they were not copied.
    next.exportMessage = m_state.exportMessage;
    next.exportFailed = m_state.exportFailed;

    const CycleSettings cycle = preferences.cycle();
    next.loopEnabled = cycle.isEnabled;
    for (const FocusMode &mode : modes.focusModes())
        next.focusModes.append({mode.id, mode.name});
    for (const FocusMode &mode : modes.restModes())
        next.breakModes.append({mode.id, mode.name});
    // Returns the id if it is among the options, else none. A loop mode that has been deleted thus
    // shows as an empty picker, while the stored preference is left as it is.
    auto among = [](const std::optional<QUuid> &id, const QList<Option> &options) -> std::optional<QUuid> {
        for (const Option &option : options) {
            if (id && option.id == id)
                return id;
        }
        return std::nullopt;
    };
    next.loopFocusMode = among(cycle.focusModeID, next.focusModes);
    next.loopBreakMode = among(cycle.breakModeID, next.breakModes);
    next.focusMinutes = int(cycle.focusMinutes);
    next.shortBreakMinutes = int(cycle.shortBreakMinutes);
    next.longBreakMinutes = int(cycle.longBreakMinutes);
    next.sessionsBeforeLongBreak = int(cycle.focusSessionsBeforeLongBreak);
    next.roundText = roundText(m_hub.cycle().completedFocusCount());

    next.soundsEnabled = preferences.soundsEnabled();
    next.soundNames = SoundPlayer::availableSoundNames();
    for (SoundEvent event : allSoundEvents()) {
        const QString name = preferences.soundName(event);
        // The selected name is given only if it is on offer. The failure shows while both event
        // and sound match the recorded preview: choosing another sound hides it, and choosing the
        // first one again brings it back, until another preview replaces or clears it.
        next.sounds.append(
            {event, soundLabel(event),
             next.soundNames.contains(name) ? std::optional<QString>(name) : std::nullopt,
             m_previewFailure && m_previewFailure->event == event && m_previewFailure->name == name
                 ? std::optional<QString>(m_previewFailure->text)
                 : std::nullopt});
    }

    next.breakOverlayEnabled = preferences.breakOverlayEnabled();
    // Number and text come from the same preference and agree for ordinary values: 10.7 gives 10
    // and "10s". For an infinite value the number is 0 and the text is the dash.
    next.autoStartDelay = wholeSeconds(preferences.autoStartDelay());
    next.autoStartDelayText = secondsText(preferences.autoStartDelay());
    next.soundOnDistraction = preferences.soundOnDistraction();
    next.gracePeriod = wholeSeconds(preferences.distractionGracePeriod());
    next.gracePeriodText = secondsText(preferences.distractionGracePeriod());
    const NotificationService::Authorization authorization = m_hub.notifications().authorization();
    next.notificationText = notificationText(authorization);
    next.notificationRole = notificationRole(authorization);
    const bool authorized = authorization == NotificationService::Authorization::authorized;
    const NotificationHelp help =
        notificationHelp(authorization, m_hub.notifications().hasSystemNotificationSettings());
    next.showsNotificationSettings = help.opensSettings;
    next.notificationHelp = help.text;
    // Shown for each state but authorized, so also before the user has been asked.
    next.showsFallbackNote = !authorized;
    next.browsers = runningBrowsers();
    // Without help to open, the set-up button would do nothing, so each line loses it.
    if (!extensionHelp(dataFolder)) {
        for (BrowserLine &line : next.browsers)
            line.showsSetUp = false;
    }

    const VerdaleRouting routing = preferences.verdaleRouting();
    next.usesEstimates = routing.usesEstimates;
    next.minimumMinutes = int(routing.minimumMinutes);
    next.maximumMinutes = int(routing.maximumMinutes);
    // contains() is asked first because value() returns a null QUuid for a missing key, and that
    // would count as a chosen mode rather than as no rule.
    for (const VerdaleCategory &category : m_hub.verdaleCategoryCatalogue())
        next.categories.append({category.id, category.name, categoryColor(category),
                                routing.categoryModeIDs.contains(category.id)
                                    ? std::optional<QUuid>(routing.categoryModeIDs.value(category.id))
                                    : std::nullopt});
    // The default entry is named after the resolved fallback, so changing the fallback also
    // renames the first entry of the category and habit pickers.
    next.modeOptions = modeOptions(modes.modes(), modes.mode(routing.fallbackModeID, ModeKind::focus));
    next.habitMode = routing.habitModeID;
    next.fallbackOptions = fallbackOptions(modes.modes(), modes.mode(std::nullopt, ModeKind::focus));
    next.fallbackMode = routing.fallbackModeID;
    next.taskExceptions = int(routing.taskModeIDs.size());

    next.timeZoneID = QString::fromUtf8(preferences.timeZone().id());
    // Needs the id set just above: the list is completed with it, so the view finds the zone in
    // use among the entries.
    next.timeZoneOptions = timeZoneIDs(next.timeZoneID);
    if (m_hub.storeURL())
        next.storePath = QDir::toNativeSeparators(*m_hub.storeURL());

    // Stored before the comparison and the signal, because listeners read state() when changed()
    // reaches them.
    m_state = next;
    // Compared with the last announced State and not with m_state, which exportTo() edits in
    // place; against m_state an export result would never count as a change.
    if (m_announced && *m_announced == m_state)
        return;
    // Recorded before emitting, so a listener that leads back into update() with the same data
    // ends at the comparison and does not loop.
    m_announced = m_state;
    Q_EMIT changed();
}

} // namespace stillwick

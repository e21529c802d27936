#pragma once

#include "sessions/SoundEvent.h"
#include "sessions/VerdaleRouting.h"
#include "shell/NotificationService.h"
#include "stats/HistoryExporter.h"
#include "views/common/Theme.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace stillwick {

class AppModel;
struct FocusMode;
struct VerdaleCategory;

// The Settings screen: the automatic loop, sounds, alerts and website access, planner routing,
// and data. Every control writes through to the hub's services at once; the screen's own state
// is the export message, which starts empty each time the screen is built.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    struct Option {
        std::optional<QUuid> id; // none: no rule
        QString text;
        bool operator==(const Option &) const = default;
    };

    struct SoundRow {
        SoundEvent event;
        QString label;
        // The name the picker shows; none when it is not among the offered names.
        std::optional<QString> selected;
        // Why the last preview of this sound was not heard, while that sound is still chosen.
        std::optional<QString> previewFailure;
        bool operator==(const SoundRow &) const = default;
    };

    struct BrowserLine {
        QString id;
        QString name;
        QString stateText;
        bool showsSetUp = false;
        bool operator==(const BrowserLine &) const = default;
    };

    struct CategoryRow {
        QString id;
        QString name;
        QColor color;
        std::optional<QUuid> selected;
        bool operator==(const CategoryRow &) const = default;
    };

    struct State {
        // Automatic loop.
        bool loopEnabled = false;
        QList<Option> focusModes;
        QList<Option> breakModes;
        std::optional<QUuid> loopFocusMode; // only when it is one of the options
        std::optional<QUuid> loopBreakMode;
        int focusMinutes = 25;
        int shortBreakMinutes = 5;
        int longBreakMinutes = 15;
        int sessionsBeforeLongBreak = 4;
        QString roundText;
        // Sounds.
        bool soundsEnabled = true;
        QStringList soundNames;
        QList<SoundRow> sounds;
        // Alerts.
        bool breakOverlayEnabled = true;
        int autoStartDelay = 10;
        QString autoStartDelayText;
        bool soundOnDistraction = true;
        int gracePeriod = 2;
        QString gracePeriodText;
        QString notificationText;
        ColorRole notificationRole = ColorRole::secondary;
        bool showsNotificationSettings = false;
        QString notificationHelp; // in place of the settings button; empty: none
        bool showsFallbackNote = false;
        QList<BrowserLine> browsers;
        // Planner routing.
        bool usesEstimates = true;
        int minimumMinutes = 5;
        int maximumMinutes = 120;
        QList<CategoryRow> categories;
        QList<Option> modeOptions;
        std::optional<QUuid> habitMode;
        QList<Option> fallbackOptions;
        std::optional<QUuid> fallbackMode;
        int taskExceptions = 0;
        // Data.
        QString timeZoneID;
        QStringList timeZoneOptions;
        std::optional<QString> exportMessage;
        bool exportFailed = false;
        std::optional<QString> storePath;

        bool operator==(const State &) const = default;
    };

    enum class Field { focusMinutes, shortBreakMinutes, longBreakMinutes, sessionsBeforeLongBreak };

    // "2 focus sessions done".
    static QString roundText(qint64 completed);
    // "10s": whole seconds; what cannot be shown as a number reads "–".
    static QString secondsText(double seconds);
    static QString soundLabel(SoundEvent event);
    // "denied", shown orange, for the notification service's state.
    static QString notificationText(NotificationService::Authorization authorization);
    static ColorRole notificationRole(NotificationService::Authorization authorization);
    // What the notifications row offers while they are not authorized: the desktop's settings
    // where there are some we can open, else a short help text; nothing once authorized.
    struct NotificationHelp {
        bool opensSettings = false;
        QString text;
        bool operator==(const NotificationHelp &) const = default;
    };
    static NotificationHelp notificationHelp(NotificationService::Authorization authorization,
                                             bool hasSettings);
    // The options shared by the category and habit pickers, and the fallback's own.
    static QList<Option> modeOptions(const QList<FocusMode> &modes, const FocusMode &defaultMode);
    static QList<Option> fallbackOptions(const QList<FocusMode> &modes, const FocusMode &firstFocus);
    // A category's dot: its colour, else the planner's fallback colour.
    static QColor categoryColor(const VerdaleCategory &category);
    // The folder or file that explains how to add the browser extension; none when there is
    // neither beside the app's data.
    static std::optional<QString> extensionHelp(const QString &dataFolder);
    // The time zone ids offered: the platform's, in its order, and the zone in use where that
    // list lacks it (aliases such as Etc/UTC, which a machine may well be set to), in its
    // alphabetical place.
    static QStringList timeZoneIDs(const QString &current);

    explicit SettingsModel(AppModel &hub, QObject *parent = nullptr);

    const State &state() const { return m_state; }

    // Automatic loop.
    void setLoopEnabled(bool on);
    void setLoopFocusMode(const QUuid &id);
    void setLoopBreakMode(const QUuid &id);
    void setLoopValue(Field field, int value);
    // Sounds.
    void setSoundsEnabled(bool on);
    void setSoundName(SoundEvent event, const QString &name);
    // Plays the event's sound; where it cannot be played, its row says why.
    void preview(SoundEvent event);
    // Alerts.
    void setBreakOverlayEnabled(bool on);
    void setAutoStartDelay(int seconds);
    void setSoundOnDistraction(bool on);
    void setGracePeriod(int seconds);
    void refreshNotifications();
    void openNotificationSettings();
    void checkBrowserAccess();
    // Opens the extension set-up help for a browser without the extension.
    void openExtensionHelp();
    void previewWakePrompt();
    void runTestSession();
    // Planner routing.
    void setUsesEstimates(bool on);
    void setMinimumMinutes(int minutes);
    void setMaximumMinutes(int minutes);
    void setCategoryMode(const QString &categoryID, const std::optional<QUuid> &mode);
    void setHabitMode(const std::optional<QUuid> &mode);
    void setFallbackMode(const std::optional<QUuid> &mode);
    void clearTaskExceptions();
    // Data.
    void setTimeZone(const QString &id);
    // Writes the export to the file chosen in the save dialog and says how it went.
    void exportTo(HistoryExporter::Format format, const QString &destination);

    // Where the extension help opens, for tests; the app's installed data by default.
    QString dataFolder;

Q_SIGNALS:
    void changed();

private:
    void update();
    void afterLoopWrite();
    void extensionsChanged(const QString &browserId);
    QList<BrowserLine> runningBrowsers() const;

    // The last preview that could not be played: its event, its sound and why.
    struct PreviewFailure {
        SoundEvent event;
        QString name;
        QString text;
    };

    AppModel &m_hub;
    State m_state;
    std::optional<PreviewFailure> m_previewFailure;
    std::optional<State> m_announced;
};

} // namespace stillwick

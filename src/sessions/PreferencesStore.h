#pragma once

#include "CycleSettings.h"
#include "SessionType.h"
#include "SoundEvent.h"
#include "VerdaleRouting.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <functional>
#include <memory>

namespace stillwick {

class Defaults;

// Every user preference, read once from the defaults at construction and written back the moment
// it is assigned (even to its current value); observers hear only of real changes. Main thread only.
class PreferencesStore : public QObject {
    Q_OBJECT
public:
    // The names of the installed sounds, against which chosen sound names are checked.
    using SoundNameSource = std::function<QStringList()>;
    // The zone the system is set to, used when no known zone is stored.
    using ZoneSource = std::function<QTimeZone()>;

    // Without sources, the sounds installed on this machine and its zone are used.
    explicit PreferencesStore(std::shared_ptr<Defaults> defaults, SoundNameSource installedSoundNames = {},
                              ZoneSource systemZone = {}, QObject *parent = nullptr);

    const std::shared_ptr<Defaults> &defaults() const { return m_defaults; }

    static const QMap<SessionType, QStringList> &defaultAllowLists();
    static const QMap<SessionType, double> &defaultDurations();
    static const QMap<QString, QString> &defaultSoundNames();

    // Per-session-type allow lists and lengths of earlier versions; they only feed the seeding
    // of the built-in modes.
    QMap<SessionType, QStringList> allowLists() const { return m_allowLists; }
    void setAllowLists(const QMap<SessionType, QStringList> &value);
    QMap<SessionType, double> plannedDurations() const { return m_plannedDurations; }
    void setPlannedDurations(const QMap<SessionType, double> &value);

    bool soundOnDistraction() const { return m_soundOnDistraction; }
    void setSoundOnDistraction(bool value);
    // Seconds an app that breaks the mode's rule may stay in front before it is logged.
    double distractionGracePeriod() const { return m_distractionGracePeriod; }
    void setDistractionGracePeriod(double value);
    // The zone in which days and weeks are counted.
    QTimeZone timeZone() const { return m_timeZone; }
    void setTimeZone(const QTimeZone &value);
    // Minutes offered as one-tap lengths.
    QList<qint64> presetDurations() const { return m_presetDurations; }
    void setPresetDurations(const QList<qint64> &value);
    bool soundsEnabled() const { return m_soundsEnabled; }
    void setSoundsEnabled(bool value);
    // Chosen sound per event, keyed by the event's raw value; read through soundName().
    QMap<QString, QString> soundNames() const { return m_soundNames; }
    void setSoundNames(const QMap<QString, QString> &value);
    double autoStartDelay() const { return m_autoStartDelay; }
    void setAutoStartDelay(double value);
    bool breakOverlayEnabled() const { return m_breakOverlayEnabled; }
    void setBreakOverlayEnabled(bool value);
    // Stored sanitised; the value in memory stays as assigned until the next construction.
    VerdaleRouting verdaleRouting() const { return m_verdaleRouting; }
    void setVerdaleRouting(const VerdaleRouting &value);
    // The one-time seeding of the routing rules from the modes, run at every start: once it
    // has happened, a rule the user cleared is never seeded back.
    void seedVerdaleRoutingOnce(const QList<FocusMode> &modes);
    // Stored clamped; the value in memory stays as assigned until the next construction.
    CycleSettings cycle() const { return m_cycle; }
    void setCycle(const CycleSettings &value);

    // The chosen sound when it is installed, else the event's default.
    QString soundName(SoundEvent event) const;
    // Records the choice without checking that it is installed.
    void setSoundName(const QString &name, SoundEvent event);

Q_SIGNALS:
    void allowListsChanged();
    void plannedDurationsChanged();
    void soundOnDistractionChanged();
    void distractionGracePeriodChanged();
    void timeZoneChanged();
    void presetDurationsChanged();
    void soundsEnabledChanged();
    void soundNamesChanged();
    void autoStartDelayChanged();
    void breakOverlayEnabledChanged();
    void verdaleRoutingChanged();
    void cycleChanged();

private:
    void load();

    std::shared_ptr<Defaults> m_defaults;
    SoundNameSource m_installedSoundNames;
    ZoneSource m_systemZone;

    QMap<SessionType, QStringList> m_allowLists;
    QMap<SessionType, double> m_plannedDurations;
    bool m_soundOnDistraction = true;
    double m_distractionGracePeriod = 2.0;
    QTimeZone m_timeZone;
    QList<qint64> m_presetDurations;
    bool m_soundsEnabled = true;
    QMap<QString, QString> m_soundNames;
    double m_autoStartDelay = 10.0;
    bool m_breakOverlayEnabled = true;
    VerdaleRouting m_verdaleRouting;
    CycleSettings m_cycle;
};

} // namespace stillwick

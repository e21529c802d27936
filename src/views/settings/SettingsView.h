/*
 * A QWidget that owns its SettingsModel by value and holds pointers to the form's controls. Five
 * section functions each return a widget for one part of the form, and render takes a model State
 * to show. Form row positions and lists of shown data are kept as members, so they last from one
 * render call to the next.
 */
#pragma once

#include "SettingsModel.h"
#include "views/common/FormParts.h"

#include <QFileDialog>
#include <QMap>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace stillwick {

class ElidedLabel;

// The Settings screen: one grouped form of the Automatic loop, Sounds, Alerts, Verdale and
// Data sections. It shows the model's state and hands every change to it.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(AppModel &hub, QWidget *parent = nullptr);

    SettingsModel &model() { return m_model; }
    // The save dialog of the export running now.
    QFileDialog *exportDialog() const { return m_exportDialog; }

private:
    QWidget *loopSection();
    QWidget *soundsSection();
    QWidget *alertsSection();
    QWidget *routingSection();
    QWidget *dataSection();
    void render(const SettingsModel::State &state);
    void startExport(HistoryExporter::Format format);

    // Being a member, it is destroyed before the QWidget base deletes the child controls, so a
    // control's signal handler must not reach the model during that teardown.
    SettingsModel m_model;
    // The raw pointers from here on have no initialiser and hold garbage until assigned, so render
    // must not run before they are set.
    FormPage *m_page;
    // Loop.
    QCheckBox *m_loopEnabled;
    QFormLayout *m_loopRows;
    QComboBox *m_focusMode;
    QComboBox *m_breakMode;
    QSpinBox *m_focusMinutes;
    QSpinBox *m_shortBreak;
    QSpinBox *m_longBreak;
    QSpinBox *m_sessions;
    QLabel *m_round;
    // Sounds.
    QCheckBox *m_soundsEnabled;
    QFormLayout *m_soundRows;
    QMap<SoundEvent, QComboBox *> m_soundPickers;
    QMap<SoundEvent, QLabel *> m_previewFailures;
    // Alerts.
    QCheckBox *m_breakOverlay;
    QSpinBox *m_autoStart;
    QCheckBox *m_soundOnDistraction;
    QSpinBox *m_grace;
    QLabel *m_notificationStatus;
    QPushButton *m_openNotificationSettings;
    QLabel *m_notificationHelp;
    QLabel *m_fallbackNote;
    QPushButton *m_checkBrowserAccess;
    QVBoxLayout *m_browserLines;
    QFormLayout *m_alertRows;
    int m_browserRow = 0;
    QList<SettingsModel::BrowserLine> m_shownBrowsers;
    // Routing.
    QCheckBox *m_usesEstimates;
    QFormLayout *m_routingRows;
    QSpinBox *m_minimum;
    QSpinBox *m_maximum;
    int m_firstCategoryRow = 0;
    int m_categoryRowCount = 0;
    QList<SettingsModel::CategoryRow> m_shownCategories;
    QList<SettingsModel::Option> m_shownModeOptions;
    QComboBox *m_habits;
    QComboBox *m_fallback;
    QLabel *m_exceptionCount;
    // Data.
    QComboBox *m_timeZone;
    QStringList m_shownTimeZones;
    QLabel *m_exportMessage;
    ElidedLabel *m_storePath;
    // QPointer turns null by itself once the dialog is deleted, so exportDialog() then returns
    // null instead of a dangling pointer.
    QPointer<QFileDialog> m_exportDialog;
};

} // namespace stillwick

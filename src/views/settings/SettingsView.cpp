/*
 * Builds the Settings screen as five form sections in a scroll area and keeps them in step with
 * SettingsModel. The section methods run once, from the constructor: they create the controls,
 * connect them to the model's setters and store the pointers that render() needs, so they must
 * come before the first render. After that, control flows in a circle: a user's change goes to the
 * model, the model emits changed(), and render() puts the whole State into the widgets. render()
 * must not look like user input, so handlers listen to signals the user alone causes, or the
 * widget's signals are blocked.
 */
#include "SettingsView.h"

#include "sessions/UuidText.h"
#include "views/common/ElidedLabel.h"
#include "views/common/SymbolProvider.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace stillwick {
namespace {

const QString loopTitle = QStringLiteral("Automatic loop");
const QString loopFooter = QStringLiteral("Focus and breaks chain on their own. Ending a session by hand "
                                          "stops the loop; starting one starts it again.");
const QString soundsTitle = QStringLiteral("Sounds");
const QString soundsFooter = QStringLiteral(
    "Stillwick plays these itself, so they work even when notifications are denied or a Focus mode is on.");
const QString alertsTitle = QStringLiteral("Alerts");
const QString routingTitle = QStringLiteral("Verdale");
const QString routingFooter = QStringLiteral("Starting a task runs the mode its category is set to here. "
                                             "Anything without a rule — including a task with "
                                             "no category — runs the mode at the bottom. The menu next to a "
                                             "task on the Verdale screen sets these too.");
const QString dataTitle = QStringLiteral("Data");
const QString fallbackNoteText =
    QStringLiteral("Session-end alerts fall back to the in-app banner while notifications are unavailable.");
const QString blockingText = QStringLiteral(
    "Blocking a website works by asking the browser what its front tab is showing, which needs the Stillwick "
    "browser extension in that browser. Browsers installed as Flatpak or Snap cannot be watched at all — "
    "their "
    "sandbox keeps the extension from reaching Stillwick.");
const QString zoneCaption =
    QStringLiteral("Days and streaks are bucketed in this zone, so travelling does not break them.");

// The box has no parent yet; the layout it is put into gives it one. The name is for finding it,
// the suffix is shown after the number.
QSpinBox *stepper(const QString &name, int minimum, int maximum, int step, const QString &suffix)
{
    auto *box = new QSpinBox;
    box->setObjectName(name);
    // A value outside the range is shown as the nearest limit: 300 focus minutes would read 240.
    // render() blocks signals while it sets values, so the limit is not written back to the store.
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setSuffix(suffix);
    // Holds valueChanged back until typing is finished. Otherwise typing 45 would first store 4
    // and redraw the screen in between.
    box->setKeyboardTracking(false);
    box->setFont(Theme::font(FontRole::body, true));
    FormParts::keepValueFromPage(box);
    return box;
}

// Wraps a control with a stretch behind it, so that it stays at the left at its own width where
// the form would otherwise stretch it over the whole field column. A width above 0 fixes the
// control's width.
QWidget *leading(QWidget *control, int width = 0)
{
    auto *holder = new QWidget;
    auto *line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    if (width > 0)
        control->setFixedWidth(width);
    line->addWidget(control);
    line->addStretch(1);
    return holder;
}

QComboBox *picker(const QString &name)
{
    auto *box = new QComboBox;
    box->setObjectName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FormParts::keepValueFromPage(box);
    return box;
}

// The text stored with each entry: the id, or an empty string for the entry without one. chosen()
// turns it back, so the two must change together.
QString optionData(const std::optional<QUuid> &id)
{
    return id ? uuidText(*id) : QString();
}

// Shows the options (rebuilt only when they changed) with the selected one, or none.
void showOptions(QComboBox *box, const QList<SettingsModel::Option> &options,
                 const std::optional<QUuid> &selected, bool noneIsAnOption)
{
    // Clearing, filling and selecting all move the current index, and none of that should be
    // reported as a change while the box is being filled.
    const QSignalBlocker block(box);
    // The count is compared first and the loop stops at the first difference, so at(i) stays
    // within both lists. An unchanged box is left alone, which matters because render() runs for
    // unrelated changes too.
    bool same = box->count() == options.size();
    for (int i = 0; same && i < options.size(); ++i)
        same = box->itemText(i) == options.at(i).text &&
               box->itemData(i).toString() == optionData(options.at(i).id);
    if (!same) {
        box->clear();
        for (const SettingsModel::Option &option : options)
            box->addItem(option.text, optionData(option.id));
    }
    // The loop pickers have no "no rule" entry, so with nothing selected they go blank. Filling an
    // empty box selects its first entry by itself, which would show a mode nobody chose.
    if (!selected && !noneIsAnOption) {
        box->setCurrentIndex(-1);
        return;
    }
    // Without a selection this looks for the empty string and finds the "Default" or "First focus
    // mode" entry. An id that no entry has, such as that of a deleted mode, gives -1 and a blank
    // box.
    box->setCurrentIndex(box->findData(optionData(selected)));
}

std::optional<QUuid> chosen(QComboBox *box, int index)
{
    const QString data = box->itemData(index).toString();
    // Empty data is the entry without an id; an index outside the box gives the same result. The
    // routing pickers pass none on as "no rule", the loop pickers ignore it.
    if (data.isEmpty())
        return std::nullopt;
    return QUuid::fromString(data);
}

// Draws an 8 by 8 dot at the screen's resolution: at a ratio of 2 the pixmap has 16 by 16 real
// pixels, while the painter goes on counting 0 to 8.
QPixmap dot(const QColor &color)
{
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(QSize(8, 8) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so the corners around the circle have to be made
    // transparent first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, 8, 8));
    return pixmap;
}

} // namespace

SettingsView::SettingsView(AppModel &hub, QWidget *parent) : QWidget(parent), m_model(hub)
{
    // Object names are set on the widgets throughout, so that they can be found by name; render()
    // itself finds the category pickers that way.
    setObjectName(QStringLiteral("settingsScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    m_page = new FormPage(scroll);
    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // Each section creates widgets that render() uses without checking, so all five have to exist
    // before the render at the end of the constructor.
    column->addWidget(loopSection());
    column->addWidget(soundsSection());
    column->addWidget(alertsSection());
    column->addWidget(routingSection());
    column->addWidget(dataSection());
    column->addStretch(1);

    // The model announced its first State while it was being constructed, before this connection
    // existed. The direct render below makes up for that.
    connect(&m_model, &SettingsModel::changed, this, [this] { render(m_model.state()); });
    render(m_model.state());
}

QWidget *SettingsView::loopSection()
{
    QFormLayout *form = nullptr;
    QGroupBox *box = FormParts::section(loopTitle, QStringLiteral("loopSection"), &form);
    // The checkbox must stay at row 0: render() hides the rows from 1 on while the loop is off,
    // and the switch has to remain reachable.
    m_loopRows = form;
    m_loopEnabled = new QCheckBox(QStringLiteral("Run sessions automatically"));
    m_loopEnabled->setObjectName(QStringLiteral("loopEnabled"));
    // clicked comes from the user alone, while toggled would also fire for setChecked() in
    // render() and write the value back. The other checkboxes here are connected the same way.
    connect(m_loopEnabled, &QCheckBox::clicked, &m_model, &SettingsModel::setLoopEnabled);
    form->addRow(m_loopEnabled);
    m_focusMode = picker(QStringLiteral("loopFocusMode"));
    // activated, unlike currentIndexChanged, is sent when the user picks an entry and not when
    // code selects one.
    connect(m_focusMode, &QComboBox::activated, this, [this](int index) {
        if (const std::optional<QUuid> id = chosen(m_focusMode, index))
            m_model.setLoopFocusMode(*id);
    });
    form->addRow(QStringLiteral("Focus sessions run as"), leading(m_focusMode));
    m_breakMode = picker(QStringLiteral("loopBreakMode"));
    connect(m_breakMode, &QComboBox::activated, this, [this](int index) {
        if (const std::optional<QUuid> id = chosen(m_breakMode, index))
            m_model.setLoopBreakMode(*id);
    });
    form->addRow(QStringLiteral("Breaks run as"), leading(m_breakMode));
    const QString minutes = QStringLiteral(" min");
    // Steps of 5 start from the current value: 25 goes to 30, while 1 goes to 6. Other values can
    // be typed.
    m_focusMinutes = stepper(QStringLiteral("focusStepper"), 1, 240, 5, minutes);
    m_shortBreak = stepper(QStringLiteral("shortBreakStepper"), 1, 120, 5, minutes);
    m_longBreak = stepper(QStringLiteral("longBreakStepper"), 1, 120, 5, minutes);
    m_sessions = stepper(QStringLiteral("sessionsStepper"), 1, 12, 1, QStringLiteral(" sessions"));
    // Ties each stepper to its title and to the model field it writes, so that one loop connects
    // and adds them in this order.
    const std::tuple<QString, QSpinBox *, SettingsModel::Field> steppers[] = {
        {QStringLiteral("Focus"), m_focusMinutes, SettingsModel::Field::focusMinutes},
        {QStringLiteral("Short break"), m_shortBreak, SettingsModel::Field::shortBreakMinutes},
        {QStringLiteral("Long break"), m_longBreak, SettingsModel::Field::longBreakMinutes},
        {QStringLiteral("Long break after"), m_sessions, SettingsModel::Field::sessionsBeforeLongBreak},
    };
    for (const auto &[title, spin, field] : steppers) {
        // The lambda takes its own copy of the field, as it outlives both the loop and the local
        // table.
        connect(spin, &QSpinBox::valueChanged, this,
                [this, f = field](int value) { m_model.setLoopValue(f, value); });
        form->addRow(title, leading(spin));
    }
    m_round = FormParts::label(QString(), FontRole::body, ColorRole::secondary);
    m_round->setObjectName(QStringLiteral("roundText"));
    form->addRow(QStringLiteral("This round"), m_round);
    return FormParts::withFooter(box, nullptr, loopFooter);
}

QWidget *SettingsView::soundsSection()
{
    QFormLayout *form = nullptr;
    QGroupBox *box = FormParts::section(soundsTitle, QStringLiteral("soundsSection"), &form);
    m_soundRows = form;
    m_soundsEnabled = new QCheckBox(QStringLiteral("Play sounds"));
    m_soundsEnabled->setObjectName(QStringLiteral("soundsEnabled"));
    connect(m_soundsEnabled, &QCheckBox::clicked, &m_model, &SettingsModel::setSoundsEnabled);
    form->addRow(m_soundsEnabled);
    // One row for each event: picker, play button and a place for the failure text. Row 0 holds
    // the switch, and render() hides these rows while sounds are off.
    for (SoundEvent event : allSoundEvents()) {
        auto *line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        QComboBox *names = picker(QStringLiteral("sound/") + toString(event));
        // The width is fixed and does not follow the contents, so that a long sound name cannot
        // widen the row and push the button and the failure text aside.
        names->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        names->setFixedWidth(150);
        // A sound is stored by its name, which is also the entry's text, so the entries carry no
        // separate data.
        connect(names, &QComboBox::activated, this,
                [this, event, names](int index) { m_model.setSoundName(event, names->itemText(index)); });
        row->addWidget(names);
        QToolButton *play =
            FormParts::iconButton(QStringLiteral("play.circle"), ColorRole::accent, QStringLiteral("Play"));
        play->setObjectName(QStringLiteral("preview/") + toString(event));
        connect(play, &QToolButton::clicked, this, [this, event] { m_model.preview(event); });
        row->addWidget(play);
        QLabel *failure = FormParts::label(QString(), FontRole::caption, ColorRole::failure, true);
        failure->setObjectName(QStringLiteral("previewFailure/") + toString(event));
        failure->hide();
        // While visible, the failure text gets the free room through its stretch of 1. While it is
        // hidden, the stretch behind it fills the line and keeps picker and button at the left.
        row->addWidget(failure, 1);
        row->addStretch(0);
        // Kept by event, so that render() can find the widgets that belong to a SoundRow whatever
        // the order of the rows.
        m_soundPickers.insert(event, names);
        m_previewFailures.insert(event, failure);
        form->addRow(SettingsModel::soundLabel(event), line);
    }
    return FormParts::withFooter(box, nullptr, soundsFooter);
}

QWidget *SettingsView::alertsSection()
{
    QFormLayout *form = nullptr;
    QGroupBox *box = FormParts::section(alertsTitle, QStringLiteral("alertsSection"), &form);
    m_breakOverlay = new QCheckBox(QStringLiteral("Break takes over the screen"));
    m_breakOverlay->setObjectName(QStringLiteral("breakOverlay"));
    connect(m_breakOverlay, &QCheckBox::clicked, &m_model, &SettingsModel::setBreakOverlayEnabled);
    form->addRow(m_breakOverlay);
    // Starts at 1, so the delay cannot be set to 0 here; the grace period further down can, as its
    // range begins at 0.
    m_autoStart = stepper(QStringLiteral("autoStartStepper"), 1, 120, 5, QStringLiteral("s"));
    connect(m_autoStart, &QSpinBox::valueChanged, &m_model, &SettingsModel::setAutoStartDelay);
    form->addRow(QStringLiteral("Auto-start next session after"), leading(m_autoStart));
    m_soundOnDistraction = new QCheckBox(QStringLiteral("Sound with the distraction banner"));
    m_soundOnDistraction->setObjectName(QStringLiteral("soundOnDistraction"));
    connect(m_soundOnDistraction, &QCheckBox::clicked, &m_model, &SettingsModel::setSoundOnDistraction);
    form->addRow(m_soundOnDistraction);
    m_grace = stepper(QStringLiteral("graceStepper"), 0, 30, 1, QStringLiteral("s"));
    connect(m_grace, &QSpinBox::valueChanged, &m_model, &SettingsModel::setGracePeriod);
    form->addRow(QStringLiteral("Grace period"), leading(m_grace));

    auto *notifications = new QWidget;
    auto *line = new QHBoxLayout(notifications);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // Starts empty; render() sets both its text and its colour from the authorization state.
    m_notificationStatus = FormParts::label(QString(), FontRole::body, ColorRole::secondary);
    m_notificationStatus->setObjectName(QStringLiteral("notificationStatus"));
    line->addWidget(m_notificationStatus);
    auto *refresh = new QPushButton(QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("refreshNotifications"));
    connect(refresh, &QPushButton::clicked, &m_model, &SettingsModel::refreshNotifications);
    line->addWidget(refresh);
    m_openNotificationSettings = new QPushButton(QStringLiteral("Open Settings"));
    m_openNotificationSettings->setObjectName(QStringLiteral("openNotificationSettings"));
    connect(m_openNotificationSettings, &QPushButton::clicked, &m_model,
            &SettingsModel::openNotificationSettings);
    line->addWidget(m_openNotificationSettings);
    m_notificationHelp = FormParts::label(QString(), FontRole::caption, ColorRole::secondary, true);
    m_notificationHelp->setObjectName(QStringLiteral("notificationHelp"));
    // The help takes the line's room when it shows; the stretch, when it does not.
    line->addWidget(m_notificationHelp, 1);
    line->addStretch();
    form->addRow(QStringLiteral("Notifications"), notifications);
    // The text is fixed, and render() merely shows or hides it.
    m_fallbackNote = FormParts::label(fallbackNoteText, FontRole::caption, ColorRole::secondary, true);
    m_fallbackNote->setObjectName(QStringLiteral("fallbackNote"));
    form->addRow(m_fallbackNote);

    // Kept as a member because render() starts the Tab order of the browsers' buttons from it.
    m_checkBrowserAccess = new QPushButton(QStringLiteral("Check browser access"));
    m_checkBrowserAccess->setObjectName(QStringLiteral("checkBrowserAccess"));
    connect(m_checkBrowserAccess, &QPushButton::clicked, &m_model, &SettingsModel::checkBrowserAccess);
    form->addRow(QStringLiteral("Website blocking"), leading(m_checkBrowserAccess));
    auto *browsers = new QWidget;
    browsers->setObjectName(QStringLiteral("browserLines"));
    // Stays empty here. render() fills it with one line for each running browser and replaces the
    // lines when the list changes.
    m_browserLines = new QVBoxLayout(browsers);
    m_browserLines->setContentsMargins(0, 0, 0, 0);
    m_browserLines->setSpacing(6);
    // With no browser running the row goes, else its empty widget keeps the form's spacing.
    m_alertRows = form;
    // rowCount() before addRow() is the index the new row will get. It stays right because rows
    // are added to this form only at its end.
    m_browserRow = form->rowCount();
    form->addRow(browsers);
    // Needed for the first render: that one touches the row only if the browser list differs from
    // m_shownBrowsers, which starts empty, so with no browser running nothing else would hide it.
    form->setRowVisible(m_browserRow, false);
    QLabel *blockingNote = FormParts::label(blockingText, FontRole::caption, ColorRole::secondary, true);
    blockingNote->setObjectName(QStringLiteral("blockingNote"));
    form->addRow(blockingNote);

    auto *actions = new QWidget;
    auto *actionLine = new QHBoxLayout(actions);
    actionLine->setContentsMargins(0, 0, 0, 0);
    auto *wake = new QPushButton(QStringLiteral("Preview wake prompt"));
    wake->setObjectName(QStringLiteral("previewWakePrompt"));
    connect(wake, &QPushButton::clicked, &m_model, &SettingsModel::previewWakePrompt);
    actionLine->addWidget(wake);
    auto *test = new QPushButton(QStringLiteral("Run 10s test session"));
    test->setObjectName(QStringLiteral("runTestSession"));
    connect(test, &QPushButton::clicked, &m_model, &SettingsModel::runTestSession);
    actionLine->addWidget(test);
    actionLine->addStretch(1);
    form->addRow(actions);
    return box;
}

QWidget *SettingsView::routingSection()
{
    QFormLayout *form = nullptr;
    QGroupBox *box = FormParts::section(routingTitle, QStringLiteral("routingSection"), &form);
    // render() relies on this order of rows: the checkbox at 0, the two limits at 1 and 2, then
    // the categories, and the single-task exceptions last. A row added in between means changing
    // the numbers there.
    m_routingRows = form;
    m_usesEstimates = new QCheckBox(QStringLiteral("Use Verdale's estimate as the session length"));
    m_usesEstimates->setObjectName(QStringLiteral("usesEstimates"));
    connect(m_usesEstimates, &QCheckBox::clicked, &m_model, &SettingsModel::setUsesEstimates);
    form->addRow(m_usesEstimates);
    m_minimum = stepper(QStringLiteral("minimumStepper"), 1, 120, 5, QStringLiteral(" min"));
    connect(m_minimum, &QSpinBox::valueChanged, &m_model, &SettingsModel::setMinimumMinutes);
    form->addRow(QStringLiteral("Never shorter than"), leading(m_minimum));
    m_maximum = stepper(QStringLiteral("maximumStepper"), 5, 240, 5, QStringLiteral(" min"));
    connect(m_maximum, &QSpinBox::valueChanged, &m_model, &SettingsModel::setMaximumMinutes);
    form->addRow(QStringLiteral("Never longer than"), leading(m_maximum));
    // The category rows go here, in the section's own rows so that their pickers line up with
    // the others.
    m_firstCategoryRow = form->rowCount();
    m_habits = picker(QStringLiteral("habitsPicker"));
    // None is passed on rather than ignored, as it is the "Default" entry and removes the rule.
    connect(m_habits, &QComboBox::activated, this,
            [this](int index) { m_model.setHabitMode(chosen(m_habits, index)); });
    form->addRow(QStringLiteral("Habits"), leading(m_habits));
    m_fallback = picker(QStringLiteral("fallbackPicker"));
    connect(m_fallback, &QComboBox::activated, this,
            [this](int index) { m_model.setFallbackMode(chosen(m_fallback, index)); });
    form->addRow(QStringLiteral("Anything else"), leading(m_fallback));
    auto *exceptions = new QWidget;
    auto *line = new QHBoxLayout(exceptions);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_exceptionCount = FormParts::label(QString(), FontRole::body, ColorRole::secondary);
    m_exceptionCount->setObjectName(QStringLiteral("exceptionCount"));
    m_exceptionCount->setFont(Theme::font(FontRole::body, true));
    line->addWidget(m_exceptionCount);
    auto *clear = new QPushButton(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("clearExceptions"));
    connect(clear, &QPushButton::clicked, &m_model, &SettingsModel::clearTaskExceptions);
    line->addWidget(clear);
    line->addStretch(1);
    // Has to remain the last row, because render() finds it as rowCount() - 1.
    form->addRow(QStringLiteral("Single-task exceptions"), exceptions);
    return FormParts::withFooter(box, nullptr, routingFooter);
}

QWidget *SettingsView::dataSection()
{
    QFormLayout *form = nullptr;
    QGroupBox *box = FormParts::section(dataTitle, QStringLiteral("dataSection"), &form);
    m_timeZone = picker(QStringLiteral("timeZonePicker"));
    // The list of zones is long, so the popup shows up to 20 entries before it scrolls.
    m_timeZone->setMaxVisibleItems(20);
    // The entries' texts are the zone ids themselves, so the text goes to the model as it is.
    connect(m_timeZone, &QComboBox::activated, this,
            [this](int index) { m_model.setTimeZone(m_timeZone->itemText(index)); });
    form->addRow(QStringLiteral("Time zone"), leading(m_timeZone));
    form->addRow(FormParts::label(zoneCaption, FontRole::caption, ColorRole::secondary, true));
    auto *buttons = new QWidget;
    auto *line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    // A format added to allFormats gets its button, with its name and label, from its raw value:
    // "csv" would give "Export CSV".
    for (HistoryExporter::Format format : HistoryExporter::allFormats) {
        const QString raw = HistoryExporter::rawValue(format);
        auto *button = new QPushButton(QStringLiteral("Export ") + raw.toUpper());
        button->setObjectName(QStringLiteral("export/") + raw);
        connect(button, &QPushButton::clicked, this, [this, format] { startExport(format); });
        line->addWidget(button);
    }
    line->addStretch(1);
    form->addRow(buttons);
    m_exportMessage = FormParts::label(QString(), FontRole::caption, ColorRole::secondary, true);
    m_exportMessage->setObjectName(QStringLiteral("exportMessage"));
    form->addRow(m_exportMessage);
    // One line, its middle left out when the row is too narrow (the whole path in its tooltip):
    // wrapped at its slashes, a path a little longer than the row was left a line short.
    m_storePath = new ElidedLabel;
    m_storePath->setElideMode(Qt::ElideMiddle);
    m_storePath->setFont(Theme::font(FontRole::caption2));
    Theme::setTextRole(m_storePath, ColorRole::tertiary);
    m_storePath->setObjectName(QStringLiteral("storePath"));
    // The path can be selected and copied, by mouse or keyboard, although the label is not
    // editable.
    m_storePath->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    form->addRow(m_storePath);
    return box;
}

void SettingsView::startExport(HistoryExporter::Format format)
{
    // One dialog at a time: a second click while it is open does nothing. The dialog deletes
    // itself on closing, so m_exportDialog has to read as null again after that, or no further
    // export could start.
    if (m_exportDialog)
        return;
    m_exportDialog = new QFileDialog(this);
    m_exportDialog->setObjectName(QStringLiteral("exportDialog"));
    m_exportDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_exportDialog->setFileMode(QFileDialog::AnyFile);
    m_exportDialog->setDirectory(QDir::homePath());
    m_exportDialog->selectFile(HistoryExporter::suggestedFileName(format));
    m_exportDialog->setAttribute(Qt::WA_DeleteOnClose);
    // Sent when the user accepts a file. Cancelling sends nothing, so the message of an earlier
    // export stays. The format is the one of the button that opened this dialog.
    connect(m_exportDialog, &QFileDialog::fileSelected, this, [this, format](const QString &path) {
        // exportTo() ends in update(), and a changed State is rendered before the call returns.
        // The message therefore has its new text and is visible by the time the page scrolls to
        // it.
        m_model.exportTo(format, path);
        // Its line is below the buttons, at the foot of the form: out of sight in a short window.
        m_page->reveal(m_exportMessage);
    });
    // open() returns at once and does not wait for the user, so the outcome is handled in the
    // connection above.
    m_exportDialog->open();
}

// Puts the whole State into the widgets and may run at any time, also from within a control's own
// signal. It therefore leaves alone what already matches, above all lists and rows that would have
// to be deleted and made again.
void SettingsView::render(const SettingsModel::State &state)
{
    m_loopEnabled->setChecked(state.loopEnabled);
    // Starts at 1 so that the switch in row 0 stays visible when the loop is off.
    for (int row = 1; row < m_loopRows->rowCount(); ++row)
        m_loopRows->setRowVisible(row, state.loopEnabled);
    // The false marks that these lists have no entry for "none": a mode that no longer exists
    // leaves the picker blank.
    showOptions(m_focusMode, state.focusModes, state.loopFocusMode, false);
    showOptions(m_breakMode, state.breakModes, state.loopBreakMode, false);
    const std::pair<QSpinBox *, int> values[] = {
        {m_focusMinutes, state.focusMinutes},  {m_shortBreak, state.shortBreakMinutes},
        {m_longBreak, state.longBreakMinutes}, {m_sessions, state.sessionsBeforeLongBreak},
        {m_autoStart, state.autoStartDelay},   {m_grace, state.gracePeriod},
        {m_minimum, state.minimumMinutes},     {m_maximum, state.maximumMinutes}};
    for (const auto &[spin, value] : values) {
        // Steppers write to the model on valueChanged, which setValue() also emits. Unblocked, a
        // stored delay of 0 would be shown as 1, the lowest the box allows, and that 1 would be
        // written over the 0.
        const QSignalBlocker block(spin);
        spin->setValue(value);
    }
    m_round->setText(state.roundText);

    m_soundsEnabled->setChecked(state.soundsEnabled);
    for (int row = 1; row < m_soundRows->rowCount(); ++row)
        m_soundRows->setRowVisible(row, state.soundsEnabled);
    for (const SettingsModel::SoundRow &row : state.sounds) {
        QComboBox *names = m_soundPickers.value(row.event);
        const QSignalBlocker block(names);
        // The offered names are compared with what the picker holds now, so no separate copy has
        // to be kept for each picker.
        QStringList shown;
        for (int i = 0; i < names->count(); ++i)
            shown.append(names->itemText(i));
        if (shown != state.soundNames) {
            names->clear();
            names->addItems(state.soundNames);
        }
        // Set on each pass, because filling the box selects its first entry. A chosen sound that
        // is not on offer shows as blank and not as some other sound.
        names->setCurrentIndex(row.selected ? names->findText(*row.selected) : -1);
        QLabel *failure = m_previewFailures.value(row.event);
        failure->setText(row.previewFailure.value_or(QString()));
        failure->setVisible(row.previewFailure.has_value());
    }

    m_breakOverlay->setChecked(state.breakOverlayEnabled);
    m_soundOnDistraction->setChecked(state.soundOnDistraction);
    m_notificationStatus->setText(state.notificationText);
    Theme::setTextRole(m_notificationStatus, state.notificationRole);
    m_openNotificationSettings->setVisible(state.showsNotificationSettings);
    m_notificationHelp->setText(state.notificationHelp);
    // The text decides: with the settings button on offer the model leaves it empty, and the label
    // gives its room to the stretch.
    m_notificationHelp->setVisible(!state.notificationHelp.isEmpty());
    m_fallbackNote->setVisible(state.showsFallbackNote);
    // Lines are made again when the list differs from the one shown last. Otherwise each unrelated
    // change would delete a set-up button that may hold the keyboard focus.
    if (state.browsers != m_shownBrowsers) {
        m_shownBrowsers = state.browsers;
        FormParts::clear(m_browserLines);
        // Controls made now join the end of the window's Tab order: each goes after the one
        // above it.
        QWidget *above = m_checkBrowserAccess;
        for (const SettingsModel::BrowserLine &browser : state.browsers) {
            auto *lineWidget = new QWidget;
            lineWidget->setObjectName(QStringLiteral("browser/") + browser.id);
            auto *line = new QHBoxLayout(lineWidget);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            line->addWidget(FormParts::label(browser.name, FontRole::caption, ColorRole::primary));
            QLabel *stateLabel = FormParts::label(browser.stateText, FontRole::caption, ColorRole::secondary);
            stateLabel->setObjectName(QStringLiteral("browserState"));
            line->addWidget(stateLabel);
            if (browser.showsSetUp) {
                auto *setUp = new QPushButton(QStringLiteral("Set Up Extension"));
                setUp->setObjectName(QStringLiteral("setUpExtension/") + browser.id);
                setUp->setFont(Theme::font(FontRole::caption));
                connect(setUp, &QPushButton::clicked, &m_model, &SettingsModel::openExtensionHelp);
                line->addWidget(setUp);
            }
            line->addStretch(1);
            m_browserLines->addWidget(lineWidget);
            // The button exists on some lines only. The line is already in the page's layout here,
            // as setTabOrder() needs both widgets in the same window. With buttons on two lines
            // the order becomes access check, first button, second button.
            if (auto *setUp = lineWidget->findChild<QPushButton *>()) {
                QWidget::setTabOrder(above, setUp);
                above = setUp;
            }
        }
        m_alertRows->setRowVisible(m_browserRow, !state.browsers.isEmpty());
    }

    m_usesEstimates->setChecked(state.usesEstimates);
    // Rows 1 and 2 are the shortest and longest length, which limit the estimate and mean nothing
    // without it.
    m_routingRows->setRowVisible(1, state.usesEstimates);
    m_routingRows->setRowVisible(2, state.usesEstimates);
    if (state.categories != m_shownCategories || state.modeOptions != m_shownModeOptions) {
        // Compares id, name and colour but not the selected mode. Picking a mode in a category row
        // changes just that, and making the rows again would delete the very picker whose signal
        // is still being handled.
        const bool sameRows = [&] {
            if (state.categories.size() != m_shownCategories.size())
                return false;
            for (qsizetype i = 0; i < state.categories.size(); ++i) {
                if (state.categories.at(i).id != m_shownCategories.at(i).id ||
                    state.categories.at(i).name != m_shownCategories.at(i).name ||
                    state.categories.at(i).color != m_shownCategories.at(i).color)
                    return false;
            }
            return true;
        }();
        if (!sameRows) {
            // Removes the same index again and again, since the rows below move up each time: with
            // three categories, row 3 goes three times and Habits is back at row 3. removeRow()
            // also deletes the widgets.
            for (; m_categoryRowCount > 0; --m_categoryRowCount)
                m_routingRows->removeRow(m_firstCategoryRow);
            // As the browsers' buttons: each picker goes after the control above it.
            QWidget *above = m_maximum;
            for (const SettingsModel::CategoryRow &category : state.categories) {
                auto *label = new QWidget;
                auto *labelLine = new QHBoxLayout(label);
                labelLine->setContentsMargins(0, 0, 0, 0);
                labelLine->setSpacing(6);
                auto *dotLabel = new QLabel;
                dotLabel->setPixmap(dot(category.color));
                labelLine->addWidget(dotLabel);
                labelLine->addWidget(FormParts::label(category.name, FontRole::body, ColorRole::primary));
                // The name stays by its dot when the label column is wider than the row.
                labelLine->addStretch(1);
                QComboBox *box = picker(QStringLiteral("category/") + category.id);
                // The id is copied into the lambda because category refers to the State being
                // rendered, which is replaced later. Capturing the box is fine, as the connection
                // ends with it.
                connect(box, &QComboBox::activated, this, [this, box, id = category.id](int index) {
                    m_model.setCategoryMode(id, chosen(box, index));
                });
                // The count is used and then raised, so the categories land at rows 3, 4, 5 in the
                // model's order, and the total is ready for the next removal.
                m_routingRows->insertRow(m_firstCategoryRow + m_categoryRowCount++, label, leading(box));
                QWidget::setTabOrder(above, box);
                above = box;
            }
        }
        // Remembered after the comparisons above, which need the lists of the previous render.
        m_shownCategories = state.categories;
        m_shownModeOptions = state.modeOptions;
    }
    // Runs on each render, also when the rows were kept, so that a new selection or a renamed mode
    // reaches the existing pickers. They are found by the object name given when they were made.
    for (const SettingsModel::CategoryRow &category : state.categories) {
        if (auto *box = findChild<QComboBox *>(QStringLiteral("category/") + category.id))
            showOptions(box, state.modeOptions, category.selected, true);
    }
    showOptions(m_habits, state.modeOptions, state.habitMode, true);
    // The fallback has its own options, since its first entry names the first focus mode where the
    // other pickers name the fallback.
    showOptions(m_fallback, state.fallbackOptions, state.fallbackMode, true);
    m_exceptionCount->setText(QString::number(state.taskExceptions));
    // Counted from the end because the categories shift the index: with three of them there are
    // nine rows and this is row 8. With no exceptions there is nothing to clear, so the row goes.
    m_routingRows->setRowVisible(m_routingRows->rowCount() - 1, state.taskExceptions > 0);

    {
        const QSignalBlocker block(m_timeZone);
        // The list last shown is kept in a member, so the many zone names need not be read back
        // from the box. It is refilled when the zone in use is one the platform's list lacks, or
        // stops being so.
        if (m_shownTimeZones != state.timeZoneOptions) {
            m_timeZone->clear();
            m_timeZone->addItems(state.timeZoneOptions);
            m_shownTimeZones = state.timeZoneOptions;
        }
        // Selected again even if the list is the same, since the zone may have changed; after a
        // refill the first entry would be selected instead.
        m_timeZone->setCurrentIndex(m_timeZone->findText(state.timeZoneID));
    }
    // No message until the first export, so the label takes no room before that.
    m_exportMessage->setVisible(state.exportMessage.has_value());
    m_exportMessage->setText(state.exportMessage.value_or(QString()));
    Theme::setTextRole(m_exportMessage, state.exportFailed ? ColorRole::failure : ColorRole::secondary);
    m_storePath->setVisible(state.storePath.has_value());
    m_storePath->setFullText(state.storePath.value_or(QString()));
    // These two come after every change of rows, texts and visibility above, so that they work on
    // the page as it will be shown.
    FormParts::shareLabelColumn(m_page->findChildren<QFormLayout *>());
    m_page->fit();
}

} // namespace stillwick

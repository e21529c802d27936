/*
 * Builds the dialog that edits one focus mode and keeps it in step with its ModeEditorModel. Input
 * goes from a widget's signal to a model setter, the model's `changed` signal calls render(), and
 * render() writes the state back into the widgets. The loop ends there because the signals in use
 * are ones that writing a value does not set off, or are blocked while render() writes. The three
 * section builders must run before the first render(), which uses the widgets they make. The app
 * and website rows are rebuilt when their lists change, and the app picker opens and closes from
 * the state too.
 */
#include "ModeEditorView.h"

#include "AppPickerView.h"
#include "views/common/FocusRing.h"
#include "views/common/FormParts.h"
#include "views/common/PageKeys.h"
#include "views/common/SymbolProvider.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace stillwick {
namespace {

const QString modeTitle = QStringLiteral("Mode");
const QString nameText = QStringLiteral("Name");
const QString kindText = QStringLiteral("Kind");
const QString focusText = QStringLiteral("Focus");
const QString breakText = QStringLiteral("Break");
const QString lengthText = QStringLiteral("Default length");
const QString colourText = QStringLiteral("Colour");
const QString iconText = QStringLiteral("Icon");
const QString appsTitle = QStringLiteral("Apps");
const QString ruleText = QStringLiteral("Rule");
const QString offText = QStringLiteral("Don't watch apps");
const QString allowText = QStringLiteral("Allow only these");
const QString blockText = QStringLiteral("Block these");
const QString hideOffListText = QStringLiteral("Hide anything off the list");
const QString hideBlockedText = QStringLiteral("Hide blocked apps on sight");
const QString chooseAppsText = QStringLiteral("Choose apps…");
const QString orAddText = QStringLiteral("Or add by application id");
const QString addText = QStringLiteral("Add");
const QString removeHelp = QStringLiteral("Remove");
const QString sitesTitle = QStringLiteral("Websites");
const QString addWebsiteText = QStringLiteral("Add a website");
const QString cancelText = QStringLiteral("Cancel");
const QString saveText = QStringLiteral("Save");

// Returns the holder without a parent, so the caller has to add it to a layout, and hands the text
// label back through `info`, which must not be null. The label's parent is the holder: render()
// relies on that to hide the symbol and the text together.
QWidget *labelledLine(QLabel **info, const QString &text)
{
    auto *holder = new QWidget;
    auto *line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(FormParts::symbol(QStringLiteral("info.circle"), ColorRole::secondary, 14), 0,
                    Qt::AlignTop);
    *info = FormParts::label(text, FontRole::caption, ColorRole::secondary, true);
    line->addWidget(*info, 1);
    return holder;
}

// Rows made while editing join the end of the window's Tab order, after Cancel and Save: their
// controls go after the control above them instead.
void followInTabOrder(QWidget *above, const QList<QToolButton *> &controls)
{
    // Each control becomes the start for the next, so the order of the list is kept: with `above`
    // A and controls r1, r2 the calls link A to r1, then r1 to r2. Qt links only widgets of the
    // same window, so the rows must already be in the dialog's layout. An empty list changes
    // nothing.
    for (QWidget *control : controls) {
        QWidget::setTabOrder(above, control);
        above = control;
    }
}

void setTextKeepingCursor(QLineEdit *field, const QString &text)
{
    // An equal text is left alone because setText() would move the cursor to the end and drop the
    // selection and undo history. This is the usual case while typing: the edit goes to the model
    // and comes back through render() unchanged.
    if (field->text() == text)
        return;
    field->setText(text);
    // A text put there for the user to read starts at its beginning, not scrolled to its end.
    if (!field->hasFocus())
        field->setCursorPosition(0);
}

// A row that scrolls along its width only. A plain mouse wheel has no other way to go, so it
// moves the row; at either end the wheel goes on to the page around it.
class SidewaysScrollArea : public QScrollArea {
protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint delta = event->angleDelta();
        // Sideways movement, as from a touchpad, and events with no vertical part keep the normal
        // handling.
        if (delta.x() != 0 || delta.y() == 0) {
            QScrollArea::wheelEvent(event);
            return;
        }
        QScrollBar *bar = horizontalScrollBar();
        const int before = bar->value();
        // A wheel notch is 120 units. With a single step of 20 and 3 wheel lines, a notch towards
        // the user (-120) gives before + 120 * 20 * 3 / 120, so the row moves 60 to the right.
        // setValue() clamps to the bar's range, so an unchanged value below means there was
        // nowhere left to go, and the ignored event passes to the parent.
        bar->setValue(before - delta.y() * bar->singleStep() * QApplication::wheelScrollLines() / 120);
        if (bar->value() == before)
            event->ignore();
        else
            event->accept();
    }
};

} // namespace

TintSwatch::TintSwatch(ModeTint tint, QWidget *parent) : QAbstractButton(parent), m_tint(tint)
{
    setCheckable(true);
    setFixedSize(sizeHint());
    setToolTip(toString(tint));
    setAccessibleName(toString(tint));
    setCursor(Qt::PointingHandCursor);
    // Half the width makes the focus ring a circle: 22 / 2.0 is a radius of 11.
    setProperty(FocusRing::radiusProperty, width() / 2.0);
}

void TintSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 18-wide circle leaves a margin of 2 on each side of the 22-wide button.
    const QRectF circle(2, 2, 18, 18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::fill(Theme::role(m_tint), palette()));
    painter.drawEllipse(circle);
    if (isChecked()) {
        QPen ring(Theme::color(ColorRole::primary, palette()), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so the path is drawn 1 inside the circle's
        // edge. The path runs from 3 to 19 and the stroke reaches from 2 to 20, just the extent of
        // the filled circle.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
}

SymbolChoice::SymbolChoice(const QString &symbol, QWidget *parent) : QAbstractButton(parent), m_symbol(symbol)
{
    setCheckable(true);
    setFixedSize(sizeHint());
    setToolTip(symbol);
    setAccessibleName(symbol);
    setCursor(Qt::PointingHandCursor);
    setProperty(FocusRing::radiusProperty, 6);
}

void SymbolChoice::setTint(ModeTint tint)
{
    // render() passes the tint to every choice on each change of the model, so an unchanged tint
    // must not cost a repaint of the whole row.
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void SymbolChoice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
        QColor fill = Theme::fill(Theme::role(m_tint), palette());
        fill.setAlphaF(0.25);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, fill);
    }
    const int pixels = 16;
    // The pixmap is asked for at the screen's pixel ratio but placed in logical units: in the
    // 26-wide button the 16-wide symbol starts at (26 - 16) / 2 = 5.
    const QPixmap pixmap = SymbolProvider::pixmap(
        m_symbol, pixels, Theme::color(ColorRole::primary, palette()), devicePixelRatioF());
    painter.drawPixmap(QPoint((width() - pixels) / 2, (height() - pixels) / 2), pixmap);
}

// `apps` is kept as a plain pointer and not owned, so it has to outlive the dialog. It may be null
// as far as render() is concerned, which then opens no picker.
ModeEditorView::ModeEditorView(const FocusMode &mode, InstalledApps *apps, QWidget *parent)
    : QDialog(parent), m_model(mode, apps), m_installedApps(apps)
{
    setObjectName(QStringLiteral("modeEditor"));
    setWindowTitle(mode.name);
    setWindowModality(Qt::WindowModal);
    // The window never grows with its content. The scroll area takes the height left over by the
    // divider and the button bar, and longer content scrolls inside it.
    setFixedSize(size);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("modeEditorScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new FormPage(scroll);
    m_page = content;
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(16, 16, 16, 16);
    sections->setSpacing(16);
    sections->addWidget(modeSection());
    sections->addWidget(appsSection());
    sections->addWidget(sitesSection());
    // Takes up spare height, so that short sections stay at the top instead of spreading out.
    sections->addStretch(1);
    column->addWidget(scroll, 1);
    column->addWidget(FormParts::divider());

    QHBoxLayout *bar = FormParts::buttonBar();
    bar->addStretch(1);
    // The bar has no keyboard shortcuts: Cancel and Save answer Return only while they have the
    // focus, and Return in a field presses neither (see keyPressEvent).
    auto *cancel = new QPushButton(cancelText);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // An auto-default button clicks itself on Return while it has the focus, so that key press
    // does not get as far as the dialog's keyPressEvent().
    cancel->setAutoDefault(true);
    connect(cancel, &QPushButton::clicked, &m_model, &ModeEditorModel::cancel);
    bar->addWidget(cancel);
    m_save = new QPushButton(saveText);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setAutoDefault(true);
    // A dialog always has a default button, of its own choosing if not told (the first button to
    // take the focus, drawn and announced as the default): Save, whose look does not change with
    // it. Nothing presses it but a click or a key on Save itself.
    m_save->setDefault(true);
    Theme::styleButton(m_save, ButtonStyle::prominent, ControlSize::regular, ColorRole::accent);
    connect(m_save, &QPushButton::clicked, &m_model, &ModeEditorModel::save);
    bar->addWidget(m_save);
    column->addLayout(bar);
    PageKeys::scrollFrom(this);

    // Nothing has changed yet at this point, so the first render() is called by hand. It must come
    // after the sections and the Save button exist, and before the name is selected below, since
    // it is what puts the name in the field.
    connect(&m_model, &ModeEditorModel::changed, this, [this] { render(m_model.state()); });
    render(m_model.state());
    // Typing replaces the name ("New mode" for a new one), which still shows from its start.
    m_name->setSelection(int(m_name->text().size()), -int(m_name->text().size()));
}

// Does not call QDialog::reject(), so the dialog is not hidden here: the model is told, and
// whoever listens to it has to close the window. QDialog also sends a close of the window through
// here, and ignores the close if the dialog is still visible afterwards.
void ModeEditorView::reject()
{
    // Escape is Cancel.
    m_model.cancel();
}

void ModeEditorView::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter that a control leaves press nothing: a dialog would press its default.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return in a line edit arrives here even after returnPressed has been handled, because
        // QLineEdit leaves the key event unaccepted. Without this stop, adding an app id or a
        // website with Return would also press Save.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QWidget *ModeEditorView::modeSection()
{
    QFormLayout *form = nullptr;
    QGroupBox *box = FormParts::section(modeTitle, QStringLiteral("modeSection"), &form);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("nameField"));
    // textEdited fires for the user's typing but not for setText(), so render() can fill the field
    // without calling the model again. The app id and website fields depend on the same thing.
    connect(m_name, &QLineEdit::textEdited, &m_model, &ModeEditorModel::setName);
    form->addRow(nameText, m_name);

    m_kind = new QComboBox;
    m_kind->setObjectName(QStringLiteral("kindPicker"));
    // Each item carries its ModeKind as data, so the order in the list is free to differ from the
    // enum's values. render() finds the item by that data and the handler below turns it back into
    // a kind.
    m_kind->addItem(focusText, int(ModeKind::focus));
    m_kind->addItem(breakText, int(ModeKind::rest));
    FormParts::keepValueFromPage(m_kind);
    // `activated` is sent for a choice by the user and not for setCurrentIndex(), so render()
    // needs no signal blocker here.
    connect(m_kind, &QComboBox::activated, this,
            [this](int index) { m_model.setKind(ModeKind(m_kind->itemData(index).toInt())); });
    form->addRow(kindText, m_kind);

    m_minutes = new QSpinBox;
    m_minutes->setObjectName(QStringLiteral("lengthStepper"));
    m_minutes->setRange(ModeEditorModel::minimumMinutes, ModeEditorModel::maximumMinutes);
    m_minutes->setSingleStep(5);
    m_minutes->setSuffix(QStringLiteral(" min"));
    // With tracking off, a typed number is reported when the edit is finished, not on every digit.
    // Typing 45 would otherwise put a 4 forward first, if the range allows it, and render() would
    // write the model's answer back in the middle of typing.
    m_minutes->setKeyboardTracking(false);
    m_minutes->setFont(Theme::font(FontRole::body, true));
    FormParts::keepValueFromPage(m_minutes);
    // valueChanged also fires when code sets the value. It is connected after setRange(), which
    // can move the value itself, and render() blocks it while writing.
    connect(m_minutes, &QSpinBox::valueChanged, this,
            [this](int value) { m_model.setDefaultMinutes(value); });
    auto *minutesHolder = new QWidget;
    auto *minutesLine = new QHBoxLayout(minutesHolder);
    minutesLine->setContentsMargins(0, 0, 0, 0);
    minutesLine->addWidget(m_minutes);
    // Keeps the spin box at its own width instead of filling the form's column.
    minutesLine->addStretch(1);
    form->addRow(lengthText, minutesHolder);

    auto *tints = new QWidget;
    tints->setObjectName(QStringLiteral("tintRow"));
    auto *tintLine = new QHBoxLayout(tints);
    tintLine->setContentsMargins(0, 0, 0, 0);
    tintLine->setSpacing(8);
    // Each row is one stop of the Tab chain, on its chosen item; the arrows choose within it.
    m_tints = new QButtonGroup(this);
    for (ModeTint tint : allModeTints()) {
        auto *swatch = new TintSwatch(tint);
        swatch->setObjectName(QStringLiteral("tint/") + toString(tint));
        // `clicked` is not sent by setChecked(), so checking the chosen swatch in render() does
        // not come back here. The symbols, rule buttons and check boxes work the same way.
        connect(swatch, &QAbstractButton::clicked, this, [this, tint] { m_model.setTint(tint); });
        tintLine->addWidget(swatch);
        // The size is read before the button joins, so the ids run 0, 1, 2 and match the positions
        // in allModeTints(). render() looks a swatch up by that position, so both have to use the
        // same order.
        m_tints->addButton(swatch, int(m_tints->buttons().size()));
    }
    FormParts::oneTabStop(m_tints);
    tintLine->addStretch(1);
    form->addRow(colourText, tints);

    auto *symbolScroll = new SidewaysScrollArea;
    symbolScroll->setObjectName(QStringLiteral("symbolRow"));
    symbolScroll->setFrameShape(QFrame::NoFrame);
    // Hiding the bars does not stop the scrolling: the horizontal bar keeps its range and value,
    // and SidewaysScrollArea moves it.
    symbolScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    symbolScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fits one line of choices: 26 for the button plus margins of 3 above and below.
    symbolScroll->setFixedHeight(32);
    symbolScroll->setWidgetResizable(true);
    auto *symbols = new QWidget;
    auto *symbolLine = new QHBoxLayout(symbols);
    symbolLine->setContentsMargins(0, 3, 0, 3);
    symbolLine->setSpacing(6);
    m_symbols = new QButtonGroup(this);
    for (const QString &name : ModeEditorModel::symbols()) {
        auto *choice = new SymbolChoice(name);
        choice->setObjectName(QStringLiteral("symbol/") + name);
        connect(choice, &QAbstractButton::clicked, this, [this, name] { m_model.setSymbolName(name); });
        symbolLine->addWidget(choice);
        // Ids are positions in ModeEditorModel::symbols(), found again by index in render().
        m_symbols->addButton(choice, int(m_symbols->buttons().size()));
    }
    FormParts::oneTabStop(m_symbols);
    symbolScroll->setWidget(symbols);
    symbolScroll->setMinimumWidth(0);
    form->addRow(iconText, symbolScroll);
    return box;
}

QWidget *ModeEditorView::appsSection()
{
    QFormLayout *form = nullptr;
    QGroupBox *box = FormParts::section(appsTitle, QStringLiteral("appsSection"), &form);
    auto *rules = new QWidget;
    auto *ruleColumn = new QVBoxLayout(rules);
    ruleColumn->setContentsMargins(0, 0, 0, 0);
    ruleColumn->setSpacing(4);
    m_rule = new QButtonGroup(this);
    const std::pair<AppRule, QString> options[] = {
        {AppRule::off, offText}, {AppRule::allowList, allowText}, {AppRule::blockList, blockText}};
    for (const auto &[rule, text] : options) {
        auto *radio = new QRadioButton(text);
        radio->setObjectName(QStringLiteral("rule/") + toString(rule));
        // The id is the rule's own value, unlike the position ids of the tints and symbols, so it
        // converts straight back with AppRule(id) in the handler below.
        m_rule->addButton(radio, int(rule));
        ruleColumn->addWidget(radio);
    }
    connect(m_rule, &QButtonGroup::idClicked, this, [this](int id) { m_model.setRule(AppRule(id)); });
    FormParts::oneTabStop(m_rule);
    form->addRow(ruleText, rules);

    m_hidesOffList = new QCheckBox(hideOffListText);
    m_hidesOffList->setObjectName(QStringLiteral("hidesAnythingOffList"));
    connect(m_hidesOffList, &QCheckBox::clicked, &m_model, &ModeEditorModel::setHidesAnythingOffList);
    form->addRow(m_hidesOffList);
    m_hidesBlocked = new QCheckBox(hideBlockedText);
    m_hidesBlocked->setObjectName(QStringLiteral("hidesBlockedApps"));
    connect(m_hidesBlocked, &QCheckBox::clicked, &m_model, &ModeEditorModel::setHidesBlockedApps);
    form->addRow(m_hidesBlocked);
    m_hidingNote =
        FormParts::label(ModeEditorModel::hidingNote(), FontRole::caption, ColorRole::secondary, true);
    m_hidingNote->setObjectName(QStringLiteral("hidingNote"));
    form->addRow(m_hidingNote);

    // Holds everything that belongs to the list of apps, so render() can show or hide it with one
    // call.
    m_appList = new QWidget;
    m_appList->setObjectName(QStringLiteral("appList"));
    auto *listColumn = new QVBoxLayout(m_appList);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(8);
    // A layout of its own for the rows, so that render() can empty it without touching the button
    // and the entry field below.
    m_appLines = new QVBoxLayout;
    m_appLines->setSpacing(8);
    listColumn->addLayout(m_appLines);
    auto *choose = new QPushButton(chooseAppsText);
    choose->setObjectName(QStringLiteral("chooseAppsButton"));
    choose->setIcon(SymbolProvider::icon(QStringLiteral("square.grid.2x2"), ColorRole::primary));
    connect(choose, &QPushButton::clicked, this, [this] { m_model.setPickingApps(true); });
    listColumn->addWidget(choose, 0, Qt::AlignLeft);
    QLabel *orAdd = FormParts::label(orAddText, FontRole::caption, ColorRole::secondary);
    orAdd->setContentsMargins(0, 4, 0, 0);
    listColumn->addWidget(orAdd);
    auto *entry = new QHBoxLayout;
    entry->setSpacing(8);
    m_bundleField = new QLineEdit;
    m_bundleField->setObjectName(QStringLiteral("bundleIDField"));
    m_bundleField->setPlaceholderText(ModeEditorModel::exampleBundleIDPlaceholder());
    m_bundleField->setMinimumWidth(220);
    connect(m_bundleField, &QLineEdit::textEdited, &m_model, &ModeEditorModel::setManualBundleID);
    // Return goes straight to the model, whether or not the Add button is enabled at that moment.
    connect(m_bundleField, &QLineEdit::returnPressed, &m_model, &ModeEditorModel::addBundleID);
    entry->addWidget(m_bundleField, 1);
    m_addBundle = new QPushButton(addText);
    m_addBundle->setObjectName(QStringLiteral("addBundleIDButton"));
    connect(m_addBundle, &QPushButton::clicked, this, [this] {
        // The button goes off once the id is in: the keys go on from the field, not past Save.
        m_bundleField->setFocus();
        m_model.addBundleID();
    });
    entry->addWidget(m_addBundle);
    listColumn->addLayout(entry);
    m_bundleHint = FormParts::label(QString(), FontRole::caption, ColorRole::warning);
    m_bundleHint->setObjectName(QStringLiteral("bundleHint"));
    listColumn->addWidget(m_bundleHint);
    form->addRow(m_appList);
    // The footer starts empty and is kept in m_appsFooter, because its text depends on the state
    // and is set by each render(). The footer of the websites section is fixed, so no pointer to
    // it is kept there.
    return FormParts::withFooter(box, &m_appsFooter, QString());
}

QWidget *ModeEditorView::sitesSection()
{
    QFormLayout *form = nullptr;
    QGroupBox *box = FormParts::section(sitesTitle, QStringLiteral("sitesSection"), &form);
    auto *lines = new QWidget;
    m_siteLines = new QVBoxLayout(lines);
    m_siteLines->setContentsMargins(0, 0, 0, 0);
    m_siteLines->setSpacing(6);
    form->addRow(lines);

    auto *adder = new QWidget;
    auto *adderColumn = new QVBoxLayout(adder);
    adderColumn->setContentsMargins(0, 0, 0, 0);
    adderColumn->setSpacing(6);
    adderColumn->addWidget(FormParts::label(addWebsiteText, FontRole::caption, ColorRole::secondary));
    auto *entry = new QHBoxLayout;
    entry->setSpacing(8);
    m_siteField = new QLineEdit;
    m_siteField->setObjectName(QStringLiteral("siteField"));
    m_siteField->setPlaceholderText(ModeEditorModel::exampleDomain());
    m_siteField->setMinimumWidth(220);
    connect(m_siteField, &QLineEdit::textEdited, &m_model, &ModeEditorModel::setSiteEntry);
    connect(m_siteField, &QLineEdit::returnPressed, &m_model, &ModeEditorModel::addSite);
    entry->addWidget(m_siteField, 1);
    m_addSite = new QPushButton(addText);
    m_addSite->setObjectName(QStringLiteral("addSiteButton"));
    connect(m_addSite, &QPushButton::clicked, this, [this] {
        // The focus moves before the add, for the same reason as with the app ids: a button that
        // is disabled while it has the focus passes it on to the next widget.
        m_siteField->setFocus();
        m_model.addSite();
    });
    entry->addWidget(m_addSite);
    adderColumn->addLayout(entry);
    m_siteHint = FormParts::label(QString(), FontRole::caption, ColorRole::secondary, true);
    m_siteHint->setObjectName(QStringLiteral("siteHint"));
    adderColumn->addWidget(m_siteHint);
    form->addRow(adder);

    QWidget *note = labelledLine(&m_sitesNote, ModeEditorModel::sitesNote());
    m_sitesNote->setObjectName(QStringLiteral("sitesNote"));
    note->setObjectName(QStringLiteral("sitesNoteRow"));
    form->addRow(note);
    return FormParts::withFooter(box, nullptr, ModeEditorModel::sitesFooter());
}

// Writes the state into the widgets, and can run as often as the model changes. Anything that
// would disturb the user when repeated, such as moving a cursor, rebuilding rows or opening the
// picker, is guarded by a comparison with what is already shown.
void ModeEditorView::render(const ModeEditorModel::State &state)
{
    const FocusMode &mode = state.mode;
    setTextKeepingCursor(m_name, mode.name);
    m_kind->setCurrentIndex(m_kind->findData(int(mode.kind)));
    {
        const QSignalBlocker block(m_minutes);
        m_minutes->setValue(int(mode.defaultMinutes));
    }
    // A value that is not in the list gives index -1, for which the group has no button. The check
    // is then left as it was.
    if (QAbstractButton *swatch = m_tints->button(int(allModeTints().indexOf(mode.tint))))
        swatch->setChecked(true);
    if (QAbstractButton *choice = m_symbols->button(int(ModeEditorModel::symbols().indexOf(mode.symbolName))))
        choice->setChecked(true);
    for (QAbstractButton *choice : m_symbols->buttons())
        static_cast<SymbolChoice *>(choice)->setTint(mode.tint);
    if (QAbstractButton *radio = m_rule->button(int(mode.rule)))
        radio->setChecked(true);
    // Each hiding option is shown under its own rule, so with the rule off neither is. The check
    // marks are still set while hidden, so they are right as soon as the rule changes.
    m_hidesOffList->setVisible(mode.rule == AppRule::allowList);
    m_hidesOffList->setChecked(mode.hidesAnythingOffList);
    m_hidesBlocked->setVisible(mode.rule == AppRule::blockList);
    m_hidesBlocked->setChecked(mode.hidesBlockedApps);
    m_hidingNote->setVisible(state.showsHidingNote);
    m_appList->setVisible(state.showsAppList);
    // Rebuilding on every change would replace the rows at each key typed in another field, and a
    // Remove button holding the focus would lose it. m_shownApps is the list the present rows were
    // made from, so it has to be updated with them.
    if (!m_rendered || state.apps != m_shownApps) {
        m_shownApps = state.apps;
        FormParts::clear(m_appLines);
        QList<QToolButton *> removes;
        for (const ModeEditorModel::AppLine &app : state.apps) {
            auto *line = new QWidget;
            line->setObjectName(QStringLiteral("app/") + app.id);
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(FormParts::label(app.displayName, FontRole::body, ColorRole::primary));
            texts->addWidget(FormParts::label(app.id, FontRole::caption, ColorRole::tertiary));
            row->addLayout(texts, 1);
            QToolButton *remove =
                FormParts::iconButton(QStringLiteral("minus.circle.fill"), ColorRole::secondary, removeHelp);
            remove->setObjectName(QStringLiteral("removeApp/") + app.id);
            // The id is captured as a copy: the button outlives this pass, while `app` is a
            // reference into the state being rendered.
            connect(remove, &QToolButton::clicked, this, [this, id = app.id] { m_model.removeApp(id); });
            row->addWidget(remove);
            m_appLines->addWidget(line);
            removes.append(remove);
        }
        // m_hidesBlocked comes just before the app list in Tab order. It serves as the anchor even
        // while hidden, since a hidden widget keeps its place in the chain and is merely skipped.
        followInTabOrder(m_hidesBlocked, removes);
    }
    setTextKeepingCursor(m_bundleField, state.manualBundleID);
    m_addBundle->setEnabled(state.canAddBundleID);
    m_bundleHint->setVisible(state.bundleHint.has_value());
    m_bundleHint->setText(state.bundleHint.value_or(QString()));
    m_appsFooter->setText(state.appsFooter);

    if (!m_rendered || mode.blockedSites != m_shownSites) {
        m_shownSites = mode.blockedSites;
        FormParts::clear(m_siteLines);
        QList<QToolButton *> removes;
        for (const QString &host : mode.blockedSites) {
            auto *line = new QWidget;
            line->setObjectName(QStringLiteral("site/") + host);
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(FormParts::symbol(QStringLiteral("globe"), ColorRole::secondary, 16));
            row->addWidget(FormParts::label(host, FontRole::body, ColorRole::primary), 1);
            QToolButton *remove =
                FormParts::iconButton(QStringLiteral("minus.circle.fill"), ColorRole::secondary, removeHelp);
            remove->setObjectName(QStringLiteral("removeSite/") + host);
            connect(remove, &QToolButton::clicked, this, [this, host] { m_model.removeSite(host); });
            row->addWidget(remove);
            m_siteLines->addWidget(line);
            removes.append(remove);
        }
        // The last control of the Apps section, so the website rows come between it and the
        // website field.
        followInTabOrder(m_addBundle, removes);
    }
    setTextKeepingCursor(m_siteField, state.siteEntry);
    m_addSite->setEnabled(state.canAddSite);
    m_siteHint->setVisible(state.siteHint.has_value());
    // Without a hint the label is hidden and keeps its old text. The colour role comes with the
    // hint, so it is set again each time.
    if (state.siteHint) {
        m_siteHint->setText(state.siteHint->text);
        Theme::setTextRole(m_siteHint, state.siteHint->role);
    }
    // The parent is the holder made by labelledLine(). Hiding the label alone would leave its info
    // symbol standing.
    m_sitesNote->parentWidget()->setVisible(state.showsSitesNote);
    m_save->setEnabled(state.canSave);
    m_rendered = true;
    // Comes after the rows and their visibility are set, so that the page is fitted to what is now
    // shown.
    m_page->fit();

    // Opens the picker when the flag is set and none exists, so later renders leave an open one
    // alone. Its callbacks are set before it opens, and both lead back to the model: closing
    // clears the flag, and the render() that follows takes the branch below.
    if (state.isPickingApps && !m_picker && m_installedApps) {
        m_picker = new AppPickerView(*m_installedApps, state.pickerTitle, mode.apps, this);
        m_picker->model().onSelection = [this](const QStringList &apps) { m_model.setApps(apps); };
        m_picker->model().onClose = [this] { m_model.setPickingApps(false); };
        m_picker->open();
        m_picker->model().appear();
    } else if (!state.isPickingApps && m_picker) {
        m_picker->hide();
        // This can run inside the picker's own onClose callback, so the picker must not be
        // destroyed until control is back in the event loop. Clearing m_picker at once lets the
        // next request create a new one.
        m_picker->deleteLater();
        m_picker = nullptr;
    }
}

} // namespace stillwick

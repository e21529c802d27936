/*
 * Shows the modes and keeps the list in step with ModesListModel. Clicks, menu choices and drops
 * go to the model, and its changed signal leads back to render, which rebuilds the rows if they
 * differ, sets the refused-deletion message and opens or closes the editor. A drag starts in
 * ModeRow, which sends its index as text under a private MIME type; ModeRowsWidget turns the drop
 * into a from and a to and calls onMove, which the screen ties to the model's move.
 */
#include "ModesScreenView.h"

#include "ModeEditorView.h"
#include "sessions/UuidText.h"
#include "views/common/ElidedLabel.h"
#include "views/common/FormParts.h"
#include "views/common/SymbolProvider.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace stillwick {
namespace {

const QString sectionTitle = QStringLiteral("Modes");
const QString footerText =
    QStringLiteral("A mode decides how long a session runs and what happens when you open another app.");
const QString newModeText = QStringLiteral("New mode");
const QString duplicateText = QStringLiteral("Duplicate");
const QString deleteText = QStringLiteral("Delete");
const QString editHelp = QStringLiteral("Edit");
const QString moreHelp = QStringLiteral("More");

// A mode's row: drags its place in the list when pulled by anything but its buttons.
class ModeRow : public QFrame {
public:
    // The index is fixed for the row's life: render makes new rows whenever the list differs, so
    // it keeps matching the row's place.
    ModeRow(int index, QWidget *parent = nullptr) : QFrame(parent), m_index(index) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressedAt = event->position().toPoint();
        QFrame::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A null point means no press is waiting. The distance adds across and down: with a
        // threshold of 10, a pull of 6 across and 4 down starts the drag, one of 5 and 4 does not.
        if (!(event->buttons() & Qt::LeftButton) || m_pressedAt.isNull() ||
            (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        // Cleared before exec, which runs an event loop of its own: further moves with the button
        // held cannot start a second drag.
        m_pressedAt = QPoint();
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setData(ModeRowsWidget::mimeType(), QByteArray::number(m_index));
        drag->setMimeData(mime);
        drag->setPixmap(grab());
        // Stays the last statement: the drop can rebuild the list, this row included, before exec
        // returns.
        drag->exec(Qt::MoveAction);
    }

private:
    int m_index;
    QPoint m_pressedAt;
};

} // namespace

QString ModeRowsWidget::mimeType()
{
    return QStringLiteral("application/x-stillwick-mode-row");
}

ModeRowsWidget::ModeRowsWidget(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
}

// Gives a slot from 0 to the row count, with the dragged row still counted in its old place. With
// three rows 40 high, whose middles are at 19, 59 and 99, y = 30 gives 1 and y = 110 gives 3. An
// empty list gives 0.
int ModeRowsWidget::destination(int y) const
{
    for (int i = 0; i < m_rows->count(); ++i) {
        const QWidget *row = m_rows->itemAt(i)->widget();
        if (row && y < row->geometry().center().y())
            return i;
    }
    return m_rows->count();
}

void ModeRowsWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends the move and drop events only to a widget that accepted the enter, so a foreign
    // drag ends here.
    if (event->mimeData()->hasFormat(mimeType()))
        event->acceptProposedAction();
}

void ModeRowsWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasFormat(mimeType()))
        return;
    event->acceptProposedAction();
    const int indicator = destination(event->position().toPoint().y());
    if (indicator != m_indicator) {
        m_indicator = indicator;
        update();
    }
}

void ModeRowsWidget::dragLeaveEvent(QDragLeaveEvent *)
{
    m_indicator = -1;
    update();
}

void ModeRowsWidget::dropEvent(QDropEvent *event)
{
    // The line goes first, whatever the drop turns out to carry.
    m_indicator = -1;
    update();
    if (!event->mimeData()->hasFormat(mimeType()))
        return;
    bool ok = false;
    // toInt gives 0 for text that is no number, which would pass for the first row, hence the flag
    // beside the range check.
    const int from = event->mimeData()->data(mimeType()).toInt(&ok);
    if (!ok || from < 0 || from >= m_rows->count())
        return;
    event->acceptProposedAction();
    // The destination is counted before the row is taken out: the first of three rows dropped at
    // the end gives (0, 3), not (0, 2).
    if (onMove)
        onMove(from, destination(event->position().toPoint().y()));
}

// Draws the drop line at the top of the row it would go before, or at the bottom of the last row
// for the slot past the end. With rows 40 high, slot 1 gives y = 40 and a line over pixels 39 and
// 40; at slot 0 qMax keeps it inside the widget.
void ModeRowsWidget::paintEvent(QPaintEvent *)
{
    if (m_indicator < 0)
        return;
    int y = 0;
    if (m_indicator < m_rows->count())
        y = m_rows->itemAt(m_indicator)->widget()->geometry().top();
    else if (m_rows->count() > 0)
        y = m_rows->itemAt(m_rows->count() - 1)->widget()->geometry().bottom();
    QPainter painter(this);
    painter.fillRect(QRect(0, qMax(0, y - 1), width(), 2), Theme::color(ColorRole::accent, palette()));
}

ModesScreenView::ModesScreenView(ModeStore &store, InstalledApps *apps, QWidget *parent)
    : QWidget(parent), m_model(store), m_apps(apps)
{
    setObjectName(QStringLiteral("modesScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("modesScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *content = new FormPage(scroll);
    m_page = content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto *box = new QGroupBox(sectionTitle);
    box->setObjectName(QStringLiteral("modesSection"));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setSpacing(6);
    m_rowsWidget = new ModeRowsWidget;
    m_rowsWidget->setObjectName(QStringLiteral("modeRows"));
    // The model moves a list of rows; a drag hands it a list of one.
    m_rowsWidget->onMove = [this](int from, int to) { m_model.move({from}, to); };
    boxColumn->addWidget(m_rowsWidget);
    m_newMode = new QPushButton(newModeText);
    m_newMode->setObjectName(QStringLiteral("newModeButton"));
    m_newMode->setIcon(SymbolProvider::icon(QStringLiteral("plus"), ColorRole::primary));
    m_newMode->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_newMode, &QPushButton::clicked, &m_model, &ModesListModel::newMode);
    boxColumn->addWidget(m_newMode, 0, Qt::AlignLeft);
    column->addWidget(FormParts::withFooter(box, nullptr, footerText));

    m_block = new QGroupBox;
    m_block->setObjectName(QStringLiteral("deletionBlock"));
    auto *blockRow = new QHBoxLayout(m_block);
    blockRow->setSpacing(8);
    blockRow->addWidget(FormParts::symbol(QStringLiteral("exclamationmark.triangle"), ColorRole::warning, 16),
                        0, Qt::AlignTop);
    m_blockText = FormParts::label(QString(), FontRole::body, ColorRole::warning, true);
    m_blockText->setObjectName(QStringLiteral("deletionBlockText"));
    blockRow->addWidget(m_blockText, 1);
    column->addWidget(m_block);
    column->addStretch(1);

    // The signal reports later changes only, so the first state is rendered by hand, once the
    // widgets that render touches exist.
    connect(&m_model, &ModesListModel::changed, this, [this] { render(m_model.state()); });
    render(m_model.state());
}

// The index serves the drag alone. The buttons act by the mode's id, and the ids in the object
// names let render find a row's last button for the Tab order.
QWidget *ModesScreenView::makeRow(const ModesListModel::Row &row, int index)
{
    const QString id = uuidText(row.id);
    auto *frame = new ModeRow(index);
    frame->setObjectName(QStringLiteral("modeRow/") + id);
    auto *line = new QHBoxLayout(frame);
    line->setContentsMargins(4, 6, 4, 6);
    line->setSpacing(12);
    QLabel *icon = FormParts::symbol(row.symbolName, row.tint, 18);
    icon->setFixedWidth(22);
    line->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Ignored across, so that a long name takes the room the buttons leave and no more.
    const auto elided = [](const QString &text, FontRole font, ColorRole role, const QString &objectName) {
        auto *label = new ElidedLabel;
        label->setObjectName(objectName);
        label->setFont(Theme::font(font));
        Theme::setTextRole(label, role);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        label->setFullText(text);
        return label;
    };
    ElidedLabel *name = elided(row.name, FontRole::body, ColorRole::primary, QStringLiteral("modeName"));
    ElidedLabel *subtitle =
        elided(row.subtitle, FontRole::caption, ColorRole::secondary, QStringLiteral("modeSubtitle"));
    texts->addWidget(name);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);

    QToolButton *edit = FormParts::iconButton(QStringLiteral("pencil"), ColorRole::accent, editHelp);
    edit->setObjectName(QStringLiteral("edit/") + id);
    // The id is copied into the closure, since the row reference need not outlive this call and
    // the click comes later.
    connect(edit, &QToolButton::clicked, this, [this, modeID = row.id] { m_model.edit(modeID); });
    line->addWidget(edit);

    QToolButton *more = FormParts::iconButton(QStringLiteral("ellipsis.circle"), ColorRole::accent, moreHelp);
    more->setObjectName(QStringLiteral("more/") + id);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setFixedWidth(40);
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;width:0}"));
    // A tool button does not take ownership of its menu, so the menu is made its child to go with
    // the row.
    auto *menu = new QMenu(more);
    QAction *duplicate = menu->addAction(duplicateText);
    duplicate->setObjectName(QStringLiteral("duplicate/") + id);
    connect(duplicate, &QAction::triggered, this, [this, modeID = row.id] { m_model.duplicate(modeID); });
    QAction *remove = menu->addAction(deleteText);
    remove->setObjectName(QStringLiteral("delete/") + id);
    connect(remove, &QAction::triggered, this, [this, modeID = row.id] { m_model.remove(modeID); });
    more->setMenu(menu);
    line->addWidget(more);
    return frame;
}

void ModesScreenView::render(const ModesListModel::State &state)
{
    // Skipping equal rows keeps the row widgets, and the focus in them, when just the message or
    // the editor changes.
    if (state.rows != m_shownRows) {
        m_shownRows = state.rows;
        FormParts::clear(m_rowsWidget->rows());
        for (int i = 0; i < state.rows.size(); ++i)
            m_rowsWidget->rows()->addWidget(makeRow(state.rows.at(i), i));
        // Rows made now join the end of the window's Tab order: New mode, below them, follows them.
        if (!state.rows.isEmpty())
            QWidget::setTabOrder(
                m_rowsWidget->findChild<QWidget *>(QStringLiteral("more/") + uuidText(state.rows.last().id)),
                m_newMode);
    }
    m_block->setVisible(state.deletionBlock.has_value());
    m_blockText->setText(state.deletionBlock.value_or(QString()));
    m_page->fit();

    // The editor is matched by the mode's id alone: a change that leaves the same mode in editing
    // returns below and keeps the open editor with what was typed in it. Another id replaces the
    // editor, and none closes it.
    const std::optional<QUuid> editing =
        state.editing ? std::optional<QUuid>(state.editing->id) : std::optional<QUuid>();
    if (editing == m_editing)
        return;
    m_editing = editing;
    // Deleted later rather than at once: render can be running inside this editor's own onSave or
    // onCancel, by way of the model's signal.
    if (m_editor) {
        m_editor->hide();
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    if (state.editing) {
        m_editor = new ModeEditorView(*state.editing, m_apps, this);
        // The callbacks just tell the model. The editor closes when a later state no longer names
        // its mode.
        m_editor->model().onSave = [this](const FocusMode &mode) { m_model.save(mode); };
        m_editor->model().onCancel = [this] { m_model.cancel(); };
        m_editor->open();
    }
}

} // namespace stillwick

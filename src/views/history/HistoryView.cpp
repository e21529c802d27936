/*
 * Lays out the current session above the list of past ones and fills both from one HistoryModel.
 * The constructor builds the widgets once; afterwards each changed() signal runs render(), which
 * only swaps texts and visibility. List rows take another path: the list view reads them straight
 * from the model's HistoryListModel and HistoryRowDelegate paints them. The view holds the model
 * by reference, so the model must live as long as the view uses it.
 */
#include "HistoryView.h"

#include "HistoryRowDelegate.h"
#include "views/common/Theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

namespace stillwick {
namespace {

// Has to match the number of rows HistoryModel::details() returns, since a further row would find
// no labels in render().
constexpr int detailRows = 8;

QLabel *label(const QString &name, const QFont &font, ColorRole role, QWidget *parent)
{
    auto *result = new QLabel(parent);
    result->setObjectName(name);
    // Labels would otherwise guess the format, and text that looks like markup would be shown as
    // rich text.
    result->setTextFormat(Qt::PlainText);
    result->setFont(font);
    Theme::setTextRole(result, role);
    return result;
}

// The one-pixel line between the current session and the list.
class Separator : public QWidget {
public:
    // Only the height is fixed; the layout stretches the line over the window's width.
    explicit Separator(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is looked up at each paint, so a changed palette shows with the next repaint.
        QPainter(this).fillRect(rect(), Theme::color(ColorRole::separator, palette()));
    }
};

} // namespace

HistoryView::HistoryView(HistoryModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("historyView"));
    setMinimumSize(smallestSize);

    auto *current = new QWidget(this);
    current->setObjectName(QStringLiteral("currentSession"));
    auto *block = new QVBoxLayout(current);
    block->setContentsMargins(16, 16, 16, 16);
    block->setSpacing(6);
    QLabel *heading =
        label(QStringLiteral("currentHeading"), Theme::font(FontRole::headline), ColorRole::primary, current);
    heading->setText(HistoryModel::currentHeading());
    block->addWidget(heading);
    m_noSession =
        label(QStringLiteral("noSession"), Theme::font(FontRole::body), ColorRole::secondary, current);
    m_noSession->setText(HistoryModel::noSession());
    block->addWidget(m_noSession);

    m_details = new QWidget(current);
    m_details->setObjectName(QStringLiteral("details"));
    auto *grid = new QGridLayout(m_details);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    const QFont callout = Theme::font(FontRole::callout, true);
    for (int row = 0; row < detailRows; ++row) {
        QLabel *name = label(QStringLiteral("detailLabel/") + QString::number(row), callout,
                             ColorRole::secondary, m_details);
        QLabel *value = label(QStringLiteral("detailValue/") + QString::number(row), callout,
                              ColorRole::primary, m_details);
        grid->addWidget(name, row, 0);
        grid->addWidget(value, row, 1);
        m_labels.append(name);
        m_values.append(value);
    }
    // The empty third column takes the spare width, which keeps names and values side by side at
    // the left.
    grid->setColumnStretch(2, 1);
    block->addWidget(m_details);

    m_storePath =
        label(QStringLiteral("storePath"), Theme::font(FontRole::caption2), ColorRole::tertiary, current);
    m_storePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path is cut at the window's edge rather than widening it.
    m_storePath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_storePath->setContentsMargins(0, 4, 0, 0);
    block->addWidget(m_storePath);

    auto *listBlock = new QWidget(this);
    auto *listColumn = new QVBoxLayout(listBlock);
    // No bottom margin: the list runs down to the window's edge.
    listColumn->setContentsMargins(16, 12, 16, 0);
    listColumn->setSpacing(6);
    m_header = label(QStringLiteral("historyHeader"), Theme::font(FontRole::headline), ColorRole::secondary,
                     listBlock);
    listColumn->addWidget(m_header);
    m_list = new QListView(listBlock);
    m_list->setObjectName(QStringLiteral("historyList"));
    // The view does not take ownership: the list model is a member of HistoryModel and goes with
    // it.
    m_list->setModel(&m_model.list());
    // setItemDelegate() takes no ownership either, so the list is made the delegate's parent to
    // delete it.
    m_list->setItemDelegate(new HistoryRowDelegate(m_list));
    // Every row is as high as the first: the list never measures a long history row by row.
    m_list->setUniformItemSizes(true);
    // A stop of the keys, which move a marked row through it: a long history scrolls from them.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // No sideways scrolling is needed, as the delegate shortens the name and start to the row's
    // width.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listColumn->addWidget(m_list, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(current);
    column->addWidget(new Separator(this));
    // Only the list block stretches, so extra window height goes to the history while the session
    // block keeps its own.
    column->addWidget(listBlock, 1);

    connect(&m_model, &HistoryModel::changed, this, [this] { render(m_model.state()); });
    // The signal reports later changes only; this call fills the labels with the state the model
    // already has.
    render(m_model.state());
}

void HistoryView::render(const HistoryModel::State &state)
{
    const bool hasCurrent = !state.current.isEmpty();
    m_noSession->setVisible(!hasCurrent);
    m_details->setVisible(hasCurrent);
    // Bounded by both lists. Without a session it runs zero times, and the hidden labels keep
    // their last texts until a session fills them again.
    for (qsizetype row = 0; row < m_labels.size() && row < state.current.size(); ++row) {
        m_labels[row]->setText(state.current[row].label);
        m_values[row]->setText(state.current[row].value);
    }
    m_storePath->setVisible(state.storePath.has_value());
    m_storePath->setText(state.storePath.value_or(QString()));
    // The label may cut the path off, so the tooltip carries it whole. Without a path, both are
    // emptied and the label is hidden.
    m_storePath->setToolTip(state.storePath.value_or(QString()));
    m_header->setText(state.header);
}

} // namespace stillwick

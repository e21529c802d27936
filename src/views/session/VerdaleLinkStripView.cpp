/*
 * Draws the link strip and keeps it in step with its model. The constructor builds the fixed line
 * once, with symbol, title and Change button, and then each changed() leads to render(), which
 * compares the new state with the last one drawn and touches only what differs. The menu is
 * rebuilt when its items differ, and the link rows when their ids or titles do. m_rowWidgets
 * follows the order of m_state.linkRows, so an index into one fits the other.
 */
#include "VerdaleLinkStripView.h"

#include "sessions/UuidText.h"
#include "views/common/ElidedLabel.h"
#include "views/common/Shown.h"
#include "views/common/SymbolProvider.h"
#include "views/common/Theme.h"
#include "views/common/TypedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace stillwick {
namespace {

const QString changeText = QStringLiteral("Change");
const QString linkSymbol = QStringLiteral("link");

constexpr int columnSpacing = 4;
constexpr int rowSpacing = 6;

// The kind is part of the name, so a habit and a task with the same id still get different names.
QString itemObjectName(const VerdaleLinkStripModel::MenuItem &item)
{
    switch (item.kind) {
    case VerdaleLinkStripModel::MenuItem::Kind::nothing:
        return QStringLiteral("link/nothing");
    case VerdaleLinkStripModel::MenuItem::Kind::habit:
        return QStringLiteral("link/habit/") + item.id;
    case VerdaleLinkStripModel::MenuItem::Kind::task:
        return QStringLiteral("link/task/") + item.id;
    }
    return {};
}

} // namespace

VerdaleLinkStripView::VerdaleLinkStripView(VerdaleLinkStripModel *model, bool isCompact, QWidget *parent)
    : QWidget(parent), m_model(model), m_compact(isCompact)
{
    setObjectName(QStringLiteral("linkStrip"));
    const QFont font = Theme::font(isCompact ? FontRole::caption : FontRole::callout);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(columnSpacing);

    // This layout has no parent yet; its widgets become children of the strip when it is added to
    // the column below.
    auto *current = new QHBoxLayout;
    current->setSpacing(rowSpacing);
    auto *symbol = new QLabel;
    // The symbol scales with the text: a font height of 20 gives 20 * 0.95 = 19 pixels a side.
    const int side = qRound(QFontMetricsF(font).height() * 0.95);
    symbol->setPixmap(SymbolProvider::icon(linkSymbol, ColorRole::secondary).pixmap(QSize(side, side)));
    current->addWidget(symbol, 0, Qt::AlignVCenter);
    m_title = new ElidedLabel;
    m_title->setObjectName(QStringLiteral("linkTitle"));
    m_title->setFont(font);
    // The title alone has a stretch factor, so it takes the spare width and the button keeps its
    // own size.
    current->addWidget(m_title, 1, Qt::AlignVCenter);
    m_change = new QToolButton;
    m_change->setObjectName(QStringLiteral("changeLinkButton"));
    m_change->setText(changeText);
    m_change->setFont(font);
    m_change->setAutoRaise(true);
    m_change->setPopupMode(QToolButton::InstantPopup);
    m_change->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Theme::styleButton(m_change, ButtonStyle::borderless, ControlSize::regular, ColorRole::accent);
    // setMenu() does not take ownership, so the button is made the menu's parent to have it
    // deleted along with it.
    m_menu = new QMenu(m_change);
    m_menu->setObjectName(QStringLiteral("changeLinkMenu"));
    m_change->setMenu(m_menu);
    current->addWidget(m_change, 0, Qt::AlignVCenter);
    column->addLayout(current);

    m_rows = new QVBoxLayout;
    m_rows->setSpacing(columnSpacing);
    column->addLayout(m_rows);

    connect(m_model, &VerdaleLinkStripModel::changed, this, [this] { render(m_model->state()); });
    // The signal reports later changes only, so the first state is drawn here.
    render(m_model->state());
}

void VerdaleLinkStripView::render(const VerdaleLinkStripModel::State &state)
{
    if (m_rendered && state == m_state)
        return;
    // Both comparisons need the old m_state, so they come before it is overwritten. Rebuilding the
    // menu on a mere clock tick would remove its entries while the user has it open.
    const bool menuChanged = !m_rendered || state.menu != m_state.menu;
    // The focused time is left out on purpose: going from "12m" to "13m" keeps the row widgets and
    // takes the short path below. The first render never counts as the same, since no rows exist
    // yet.
    bool sameRows = m_rendered && state.linkRows.size() == m_state.linkRows.size();
    for (qsizetype i = 0; sameRows && i < state.linkRows.size(); ++i)
        sameRows = state.linkRows[i].id == m_state.linkRows[i].id &&
                   state.linkRows[i].title == m_state.linkRows[i].title;
    m_state = state;
    m_rendered = true;
    setShown(this, state.isVisible);
    m_title->setFullText(state.currentTitle);
    if (menuChanged)
        buildMenu(state.menu);
    if (sameRows) {
        // The clock moved: only the times change.
        for (qsizetype i = 0; i < state.linkRows.size(); ++i)
            m_rowWidgets[i]
                ->findChild<QLabel *>(QStringLiteral("linkTime"))
                ->setText(state.linkRows[i].focused);
        return;
    }
    // Deleting a row also removes it from m_rows and deletes its labels. The list must be cleared
    // as well, because qDeleteAll leaves the old pointers in it.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    const QFont font = Theme::font(m_compact ? FontRole::caption2 : FontRole::caption);
    for (const VerdaleLinkStripModel::LinkRow &link : state.linkRows) {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("linkRow/") + uuidText(link.id));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(rowSpacing);
        auto *title = new ElidedLabel;
        title->setFont(font);
        title->setFullText(link.title);
        Theme::setTextRole(title, ColorRole::tertiary);
        layout->addWidget(title, 1);
        auto *time = new QLabel(link.focused);
        // The short path above finds the label by this name, so the two strings must stay equal.
        time->setObjectName(QStringLiteral("linkTime"));
        time->setFont(Theme::font(m_compact ? FontRole::caption2 : FontRole::caption, true));
        Theme::setTextRole(time, ColorRole::tertiary);
        layout->addWidget(time);
        m_rows->addWidget(row);
        m_rowWidgets.append(row);
    }
}

void VerdaleLinkStripView::buildMenu(const QList<VerdaleLinkStripModel::MenuItem> &items)
{
    // Deletes the menu's old actions, and their connections to the model with them.
    m_menu->clear();
    for (const VerdaleLinkStripModel::MenuItem &item : items) {
        if (item.startsSection)
            m_menu->addSeparator();
        // QMenu reads an ampersand as a shortcut marker, so a title such as "R&D" cannot go in as
        // it is.
        QAction *action = m_menu->addAction(withoutMnemonic(item.label));
        action->setObjectName(itemObjectName(item));
        // The item is captured by value because the action outlives the list being looped over.
        connect(action, &QAction::triggered, m_model, [model = m_model, item] { model->choose(item); });
    }
}

} // namespace stillwick

/*
 * Builds a planner task's two text lines and, for the timer screen, a row that adds a split Start
 * button. Its main part starts the task without naming a mode, its menu passes the chosen mode's
 * id, and the last menu entry asks the model for the planner modes. The row keeps no state: it is
 * filled once from the data passed in, and the model does the work.
 */
#include "PlannerTaskRow.h"

#include "sessions/UuidText.h"
#include "views/common/ElidedLabel.h"
#include "views/common/SymbolProvider.h"
#include "views/common/TypedText.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace stillwick {
namespace {

const QString startText = QStringLiteral("Start");
const QString startInText = QStringLiteral("Start in");
const QString modesForVerdaleText = QStringLiteral("Modes for Verdale\u2026");

} // namespace

// The layout comes back without a parent. The caller has to add it to a widget's layout, which
// then takes ownership of it and makes the labels that widget's children.
QVBoxLayout *plannerRowTexts(const SessionPanelModel::PlannerRow &row, int spacing)
{
    auto *texts = new QVBoxLayout;
    texts->setSpacing(spacing);
    auto *title = new ElidedLabel;
    title->setObjectName(QStringLiteral("plannerTitle"));
    title->setFont(Theme::font(FontRole::body));
    title->setFullText(row.title);
    texts->addWidget(title);
    auto *subtitle = new QLabel(row.subtitle);
    subtitle->setObjectName(QStringLiteral("plannerSubtitle"));
    subtitle->setFont(Theme::font(FontRole::caption2));
    Theme::setTextRole(subtitle, ColorRole::secondary);
    texts->addWidget(subtitle);
    return texts;
}

PlannerTaskRow::PlannerTaskRow(const SessionPanelModel::PlannerRow &row, SessionPanelModel *model,
                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("plannerRow/") + row.taskID);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(plannerRowTexts(row, 1), 1);

    auto *start = new QToolButton;
    start->setObjectName(QStringLiteral("plannerStart/") + row.taskID);
    // Splits the button: the main part triggers the default action, and the arrow opens the menu.
    start->setPopupMode(QToolButton::MenuButtonPopup);
    start->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    start->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Theme::styleButton(start, ButtonStyle::bordered, ControlSize::small, row.tint);
    auto *primary =
        new QAction(SymbolProvider::icon(QStringLiteral("play.fill"), row.tint), startText, start);
    primary->setObjectName(QStringLiteral("startTask"));
    // Copied for the slots below, which run long after the `row` reference may have ended. With
    // the model as context, the connections end when it is destroyed.
    const QString taskID = row.taskID;
    connect(primary, &QAction::triggered, model, [model, taskID] { model->startPlannerTask(taskID); });
    start->setDefaultAction(primary);

    auto *menu = new QMenu(start);
    menu->setObjectName(QStringLiteral("plannerStartMenu"));
    menu->addSection(startInText);
    for (const SessionPanelModel::ModeChoice &choice : row.modes) {
        // Qt reads an ampersand in an action's text as a shortcut marker, which a mode's name must
        // not become.
        QAction *item = menu->addAction(SymbolProvider::icon(choice.symbolName, ColorRole::primary),
                                        withoutMnemonic(choice.label));
        item->setObjectName(QStringLiteral("startIn/") + uuidText(choice.modeID));
        const QUuid modeID = choice.modeID;
        connect(item, &QAction::triggered, model,
                [model, taskID, modeID] { model->startPlannerTask(taskID, modeID); });
    }
    menu->addSeparator();
    QAction *routing = menu->addAction(modesForVerdaleText);
    routing->setObjectName(QStringLiteral("modesForVerdale"));
    connect(routing, &QAction::triggered, model, &SessionPanelModel::showPlannerModes);
    start->setMenu(menu);
    layout->addWidget(start, 0, Qt::AlignVCenter);
}

} // namespace stillwick

#pragma once

#include "SessionPanelModel.h"

#include <QWidget>

class QVBoxLayout;

namespace stillwick {

// A planner task's title over its subtitle, as both the popover's and the timer screen's rows
// show it.
QVBoxLayout *plannerRowTexts(const SessionPanelModel::PlannerRow &row, int spacing);

// One of today's planner tasks on the timer screen: its title over the mode and length a start
// would use, and a Start button whose menu starts it in any mode or opens the routing settings.
class PlannerTaskRow : public QWidget {
public:
    PlannerTaskRow(const SessionPanelModel::PlannerRow &row, SessionPanelModel *model,
                   QWidget *parent = nullptr);
};

} // namespace stillwick

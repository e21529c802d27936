#pragma once

#include "SessionPanelModel.h"

#include <QWidget>

namespace stillwick {

// One of today's planner tasks on the timer screen: its title over the mode and length a start
// would use, and a Start button whose menu starts it in any mode or opens the routing settings.
class PlannerTaskRow : public QWidget {
public:
    PlannerTaskRow(const SessionPanelModel::PlannerRow &row, SessionPanelModel *model,
                   QWidget *parent = nullptr);
};

} // namespace stillwick

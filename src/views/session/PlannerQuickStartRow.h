#pragma once

#include "SessionPanelModel.h"

#include <QPushButton>

namespace stillwick {

// One of today's planner tasks in the popover: its mode's symbol, its title over the mode and
// length a start would use, and a play glyph; the whole row is the button.
class PlannerQuickStartRow : public QPushButton {
public:
    explicit PlannerQuickStartRow(const SessionPanelModel::PlannerRow &row, QWidget *parent = nullptr);
};

} // namespace stillwick

#pragma once

#include "Scenarios.h"

namespace stillwick::screenshots {

// The statistics and history screens over a hub with a history made for the picture. States:
// "empty", "full" (a fortnight of sessions, one running), "longname" (a mode with a very long
// name), and for the statistics "signedin" (the planner week shown).
QWidget *statsScreen(const QString &state, Context &context);
QWidget *historyScreen(const QString &state, Context &context);

} // namespace stillwick::screenshots

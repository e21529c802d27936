#pragma once

#include "sessions/SessionLink.h"

#include <QDateTime>

namespace stillwick {

struct VerdaleHabit;
struct VerdaleTask;

// A new link, beginning at the given instant, for time spent on a planner task or habit.
SessionLink sessionLink(const VerdaleTask &task, const QDateTime &at);
SessionLink sessionLink(const VerdaleHabit &habit, const QDateTime &at);

} // namespace stillwick

#pragma once

#include "planner/VerdaleDeepLink.h"
#include "sessions/SessionLink.h"

#include <QDateTime>

namespace stillwick {

struct VerdaleHabit;
struct VerdaleTask;

// A new link, beginning at the given instant, for time spent on a planner task or habit.
SessionLink sessionLink(const VerdaleTask &task, const QDateTime &at);
SessionLink sessionLink(const VerdaleHabit &habit, const QDateTime &at);
// For the task a focus link names when this week's list lacks it: what the link says of it, on a
// plain title when it gives none.
SessionLink sessionLink(const VerdaleDeepLink::Focus &focus, const QDateTime &at);

} // namespace stillwick

#pragma once

#include "sessions/SessionArchive.h"

namespace stillwick::bench {

// A history as years of use leave it: focus sessions and breaks in turn with nights between,
// some paused or cancelled, most focus sessions with a distraction or two (a quarter of them
// websites), a third linked to planner tasks or habits. The same count gives the same history.
SessionArchive realisticArchive(int count);

} // namespace stillwick::bench

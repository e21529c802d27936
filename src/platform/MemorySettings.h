#pragma once

namespace stillwick {

// The heap settings the app runs with. Called first thing in main(), before any thread starts;
// a benchmark that measures the app's memory calls it too.
//
// glibc gives each thread that allocates an arena of its own, and what a thread frees stays in
// its arena for it to reuse: the history codec's worker threads, each with an arena, kept more
// and more of what every save and load had freed (2,000 rounds of a 10,000-session history grew
// resident memory from 24 to 70 MB). All threads share one arena instead; small allocations
// still come from each thread's own cache, without taking the arena's lock.
void applyMemorySettings();

} // namespace stillwick

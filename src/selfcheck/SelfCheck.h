#pragma once

#include "selfcheck/SelfCheckRun.h"

#include <QList>

// The built-in behavioural checks, run by "--self-check" and by the diagnostics screen.
namespace stillwick::SelfCheck {

// Every check of the suite, grouped and in the fixed order of the groups.
const QList<Check> &suite();

// The console run: a line per check, a blank line and the summary; returns the exit status.
int run();

// The whole suite without printing, for the diagnostics; while a run is under way, that run's
// results as they stand instead. Like every run, it leaves no scratch file behind.
QList<CheckResult> runSilently();

} // namespace stillwick::SelfCheck

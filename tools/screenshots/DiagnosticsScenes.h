#pragma once

#include "Scenarios.h"

namespace stillwick::screenshots {

// The diagnostics screen over a hub on the fake seams. States: "empty" (never run), "running"
// (half-way, the hiding test waiting), "results" (a finished run with every status and each
// kind of fix), "allgood" (a finished run with nothing to do) and "narrow" (the results in the
// window's narrowest detail column).
QWidget *diagnosticsScreen(const QString &state, Context &context);

} // namespace stillwick::screenshots

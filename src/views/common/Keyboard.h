#pragma once

namespace stillwick {

// How the keys go round the app's windows: the focus ring on the control the keys reach, and the
// pages that follow the focus. It belongs to the app, not to its look: installed once at the app's
// start (and by the tests and captures that stand in for it), so that setting the look again
// neither drops nor doubles it. The page keys' rule is the forms' own (PageKeys).
namespace Keyboard {

void install();

} // namespace Keyboard
} // namespace stillwick

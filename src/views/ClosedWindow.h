#pragma once

class QWidget;

namespace stillwick::ClosedWindow {

// Whether a top-level window may give back its native window and backing store now: it is
// closed (a minimized window is still shown), has one, and no window of its own (a question,
// a file dialog) is open over it.
bool mayRelease(const QWidget &window);

} // namespace stillwick::ClosedWindow

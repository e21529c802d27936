#pragma once

class QWidget;

namespace stillwick::ClosedWindow {

// Whether a top-level window may give back its native window and backing store now: it is
// closed (a minimized window is still shown), has one, and no window of its own (a question,
// a file dialog) is open over it.
bool mayRelease(const QWidget &window);

// Hands the heap's free pages back to the system. The allocator keeps what a deleted window
// freed for the next allocation, which in a tray app that idles all day may never come.
void giveBackFreedMemory();

} // namespace stillwick::ClosedWindow

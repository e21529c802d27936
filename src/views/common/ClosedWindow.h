#pragma once

#include <functional>

class QWidget;

namespace stillwick::ClosedWindow {

// Whether a top-level window may give back its native window and backing store now: it is
// closed (a minimized window is still shown), has one, and no window of its own (a question,
// a file dialog) is open over it.
bool mayRelease(const QWidget &window);

// Called from a closed window's hide event: on the event loop's next turn, runs `release` if
// the window may give back what it holds then.
void releaseWhenClosed(QWidget &window, std::function<void()> release);

// On the event loop's next turn, drops what drawing keeps for the next drawing (tinted symbols,
// Qt's pixmaps and font engines) and hands the heap's free pages back to the system. The
// allocator keeps what a deleted window freed for the next allocation, which in a tray app that
// idles all day may never come.
void giveBackMemory();

} // namespace stillwick::ClosedWindow

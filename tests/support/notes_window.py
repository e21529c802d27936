"""Another application's window that takes the keyboard, for the desktop tests: the user's notes,
where keys typed go while the app under test is behind. Prints the window's id once it is
mapped, then keeps it up until standard input closes; the keys it gets it drops.

Run with /usr/bin/python3 (python3-xlib).
"""
import select
import sys

from Xlib import X, Xutil, display


def main():
    d = display.Display()
    screen = d.screen()
    window = screen.root.create_window(
        20, 20, 500, 300, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
        background_pixel=screen.white_pixel, event_mask=X.KeyPressMask | X.StructureNotifyMask)
    window.set_wm_name('Notes')
    window.set_wm_class('notes', 'Notes')
    window.set_wm_hints(flags=Xutil.InputHint, input=1)
    window.map()
    d.flush()
    while True:
        if d.next_event().type == X.MapNotify:
            break
    print(hex(window.id), flush=True)
    while True:
        readable, _, _ = select.select([sys.stdin, d.fileno()], [], [])
        if sys.stdin in readable and not sys.stdin.readline():
            return
        while d.pending_events():
            d.next_event()


if __name__ == '__main__':
    main()

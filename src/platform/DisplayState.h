#pragma once

#include <cstdint>

namespace stillwick {

// Whether the app's windows are out of the user's sight and reach, as the display tells it:
// another client holding the keyboard (a screen locker's grab), a blank screen. Fed by the
// display's focus events on the app's windows, the screen saver's reports and what it delivers;
// judged by what the display says now, so that no belief stands that only an event the app may
// never see could end. Plain logic: the X11 backend and the fake drive the same.
class DisplayState {
public:
    // How the focus moved, as the display says.
    enum class FocusMode { normal, grab, ungrab, whileGrabbed };

    // One of the app's windows lost or got the focus. `synthetic`: another client sent the event
    // itself, which proves nothing.
    void focusOut(FocusMode mode, bool synthetic = false);
    void focusIn(FocusMode mode, bool synthetic = false);
    // The focus events at hand are read: a focus lost to a grab that no window of the app's took
    // is another client's.
    void settle();
    // The display delivered a key or a click to one of the app's windows: nobody else holds the
    // keyboard, and the screen shows.
    void delivered();
    // The screen saver blanked the screen, or took the blank away.
    void screenSaver(bool on);
    // The display is powered down, or up, as its power management says.
    void poweredDown(bool down);

    bool isHeldElsewhere() const { return m_heldElsewhere; }
    bool isBlank() const { return m_saverOn || m_poweredDown; }
    // A focus lost to a grab waits for settle().
    bool isSettling() const { return m_grabPending || m_ownUngrab; }

private:
    bool m_heldElsewhere = false;
    bool m_saverOn = false;
    bool m_poweredDown = false;
    // The app's own grab (a menu, a popup) holds the keyboard, or has just ended.
    bool m_ownGrab = false;
    bool m_ownUngrab = false;
    // An app window lost the focus to a grab, whose owner is told by what follows.
    bool m_grabPending = false;
};

// Whether a display power management report says the display is powered down: only when it is
// enabled and the level is not "on" (0).
bool isPoweredDown(bool enabled, std::uint16_t powerLevel);

} // namespace stillwick

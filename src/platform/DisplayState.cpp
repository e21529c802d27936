#include "DisplayState.h"

namespace stillwick {

void DisplayState::focusOut(FocusMode mode, bool synthetic)
{
    if (synthetic)
        return;
    // A grab's window gets the focus as the grab begins and loses it as it ends: a grab made by
    // another client does that with its own windows, so one seen on the app's windows is the
    // app's own (a menu, a popup), which takes the focus at once.
    switch (mode) {
    case FocusMode::ungrab:
        // The app's own grab ends; the focus it gives back follows at once, if to the app.
        m_ownGrab = false;
        m_ownUngrab = true;
        break;
    case FocusMode::grab:
        if (!m_ownGrab)
            m_grabPending = true;
        break;
    case FocusMode::normal:
    case FocusMode::whileGrabbed:
        break;
    }
}

void DisplayState::focusIn(FocusMode mode, bool synthetic)
{
    if (synthetic)
        return;
    switch (mode) {
    case FocusMode::grab:
        m_ownGrab = true;
        m_grabPending = false;
        break;
    case FocusMode::whileGrabbed:
        // The window manager gave it the focus under a grab: another client's, unless the app's.
        if (!m_ownGrab)
            m_heldElsewhere = true;
        break;
    case FocusMode::ungrab:
    case FocusMode::normal:
        // Handed the keyboard with no grab in force: whatever grab came before has ended, also one
        // whose end went to another client's window (a window manager's key binding that moved the
        // focus).
        m_ownGrab = false;
        m_ownUngrab = false;
        m_grabPending = false;
        m_heldElsewhere = false;
        break;
    }
}

void DisplayState::settle()
{
    m_ownUngrab = false;
    if (m_grabPending && !m_ownGrab)
        m_heldElsewhere = true;
    m_grabPending = false;
}

void DisplayState::delivered()
{
    m_grabPending = false;
    m_heldElsewhere = false;
    m_saverOn = false;
    m_poweredDown = false;
}

void DisplayState::screenSaver(bool on)
{
    m_saverOn = on;
}

void DisplayState::poweredDown(bool down)
{
    m_poweredDown = down;
}

bool isPoweredDown(bool enabled, std::uint16_t powerLevel)
{
    return enabled && powerLevel != 0;
}

} // namespace stillwick

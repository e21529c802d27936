/*
 * Counts the watches that keep input reports coming, and turns a backend's reports into stored
 * times and signals. Full watches and press-only watches are counted apart, and each count calls
 * its backend hook only on leaving or reaching zero. Times are stored before the matching signal
 * goes out, so a slot reads the new values.
 */
#include "KeyboardActivity.h"

#include <utility>

namespace stillwick {

KeyboardActivity::Watch::Watch(KeyboardActivity *activity, bool keys) : m_activity(activity), m_keys(keys)
{
    if (!m_keys) {
        if (m_activity->m_pressWatches++ == 0)
            m_activity->pressWatchChanged();
        return;
    }
    // Counted first, so isWatched() already holds inside startWatching(); the times are cleared
    // before reports can come.
    if (m_activity->m_watches++ == 0) {
        m_activity->m_watchedSince = m_activity->displayTime();
        m_activity->m_lastInput.reset();
        m_activity->m_lastAnyInput.reset();
        m_activity->startWatching();
    }
}

KeyboardActivity::Watch::~Watch()
{
    // The pointer is null when the activity was destroyed before this watch; nothing is left to
    // count down then.
    if (m_activity && !m_keys) {
        if (--m_activity->m_pressWatches == 0)
            m_activity->pressWatchChanged();
        return;
    }
    if (m_activity && --m_activity->m_watches == 0) {
        m_activity->m_watchedSince.reset();
        m_activity->m_lastInput.reset();
        m_activity->m_lastAnyInput.reset();
        m_activity->stopWatching();
    }
}

std::unique_ptr<KeyboardActivity::Watch> KeyboardActivity::watch()
{
    return std::unique_ptr<Watch>(new Watch(this, true));
}

std::unique_ptr<KeyboardActivity::Watch> KeyboardActivity::watchPresses()
{
    return std::unique_ptr<Watch>(new Watch(this, false));
}

void KeyboardActivity::reportKey(quint64 stamp, bool modifier)
{
    if (!isWatched())
        return;
    const qint64 time = timeOf(stamp);
    // The latest stamp wins, whatever the order of arrival: with 500 stored, a report at 480
    // leaves 500.
    if (!modifier)
        m_lastInput = qMax(m_lastInput.value_or(time), time);
    m_lastAnyInput = qMax(m_lastAnyInput.value_or(time), time);
    Q_EMIT keyPressed(stamp, modifier);
}

void KeyboardActivity::reportButton(quint64 stamp)
{
    if (!arePressesWatched())
        return;
    // What came since the watch of keys and presses began, alone.
    if (isWatched()) {
        const qint64 time = timeOf(stamp);
        m_lastInput = qMax(m_lastInput.value_or(time), time);
        m_lastAnyInput = qMax(m_lastAnyInput.value_or(time), time);
    }
    Q_EMIT buttonPressed(stamp);
}

void KeyboardActivity::reportDelivered(quint64 stamp)
{
    if (isWatched()) {
        const qint64 time = timeOf(stamp);
        m_lastAnyInput = qMax(m_lastAnyInput.value_or(time), time);
    }
    // Runs without a watch too, since the display state is kept whether or not anyone watches.
    m_display.delivered();
    tellDisplay();
}

void KeyboardActivity::tellDisplay()
{
    // The exchange stores the new state before signalling, so a slot that leads back here does not
    // repeat the signal.
    if (const bool held = m_display.isHeldElsewhere(); std::exchange(m_toldHeld, held) != held) {
        if (held)
            Q_EMIT keyboardTaken();
        else
            Q_EMIT keyboardReturned();
    }
    if (const bool blank = m_display.isBlank(); std::exchange(m_toldBlank, blank) != blank)
        Q_EMIT screenBlankChanged(blank);
}

} // namespace stillwick

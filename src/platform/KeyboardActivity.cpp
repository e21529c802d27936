#include "KeyboardActivity.h"

namespace stillwick {

KeyboardActivity::Watch::Watch(KeyboardActivity *activity) : m_activity(activity)
{
    if (m_activity->m_watches++ == 0) {
        m_activity->m_watchedSince = m_activity->displayTime();
        m_activity->m_lastInput.reset();
        m_activity->startWatching();
    }
}

KeyboardActivity::Watch::~Watch()
{
    if (m_activity && --m_activity->m_watches == 0) {
        m_activity->m_watchedSince.reset();
        m_activity->m_lastInput.reset();
        m_activity->stopWatching();
    }
}

std::unique_ptr<KeyboardActivity::Watch> KeyboardActivity::watch()
{
    return std::unique_ptr<Watch>(new Watch(this));
}

void KeyboardActivity::reportKey(quint64 stamp, bool modifier)
{
    if (!isWatched())
        return;
    if (!modifier)
        m_lastInput = qMax(m_lastInput.value_or(timeOf(stamp)), timeOf(stamp));
    Q_EMIT keyPressed(stamp, modifier);
}

void KeyboardActivity::reportButton(quint64 stamp)
{
    if (!isWatched())
        return;
    m_lastInput = qMax(m_lastInput.value_or(timeOf(stamp)), timeOf(stamp));
    Q_EMIT buttonPressed(stamp);
}

} // namespace stillwick

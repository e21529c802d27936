#include "KeyboardActivity.h"

namespace stillwick {

KeyboardActivity::Watch::Watch(KeyboardActivity *activity) : m_activity(activity)
{
    if (m_activity->m_watches++ == 0)
        m_activity->startWatching();
}

KeyboardActivity::Watch::~Watch()
{
    if (m_activity && --m_activity->m_watches == 0)
        m_activity->stopWatching();
}

std::unique_ptr<KeyboardActivity::Watch> KeyboardActivity::watch()
{
    return std::unique_ptr<Watch>(new Watch(this));
}

} // namespace stillwick

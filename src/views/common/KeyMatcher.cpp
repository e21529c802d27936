#include "KeyMatcher.h"

#include "platform/KeyboardActivity.h"

#include <algorithm>

namespace stillwick {
namespace {

// The display's clock counts milliseconds in 32 bits and wraps: `a` came before `b` when `b` is
// less than half the circle after it.
bool before(quint64 a, quint64 b)
{
    return qint32(quint32(b) - quint32(a)) > 0;
}

} // namespace

KeyMatcher::KeyMatcher(KeyboardActivity &keyboard, std::function<void(quint64)> elsewhere)
    : m_keyboard(keyboard), m_elsewhere(std::move(elsewhere))
{
}

KeyMatcher::~KeyMatcher() = default;

bool KeyMatcher::seen(quint64 time) const
{
    return m_lastKey && !before(*m_lastKey, time);
}

void KeyMatcher::expect(quint64 time)
{
    m_unmatched.append(time);
    if (m_wait)
        return;
    m_wait = m_keyboard.callAt(m_keyboard.displayTime() + matchMs, [this] {
        m_wait.reset();
        if (!m_unmatched.isEmpty()) {
            const quint64 first = m_unmatched.first();
            m_unmatched.clear();
            m_elsewhere(first);
        }
    });
}

bool KeyMatcher::got(quint64 time)
{
    // The app's own keys carry no time.
    if (time == 0)
        return false;
    if (!m_lastKey || before(*m_lastKey, time))
        m_lastKey = time;
    m_unmatched.removeAll(time);
    const bool elsewhere = std::any_of(m_unmatched.cbegin(), m_unmatched.cend(),
                                       [time](quint64 other) { return before(other, time); });
    if (elsewhere || m_unmatched.isEmpty())
        clear();
    return elsewhere;
}

void KeyMatcher::clear()
{
    m_unmatched.clear();
    m_wait.reset();
}

} // namespace stillwick

/*
 * Runs each registered callback at most once: cancel() sets the flag, takes the callbacks out of
 * the state and calls them in id order.
 */
#include "CancelToken.h"

#include <map>

namespace stillwick {

struct CancelToken::State {
    bool cancelled = false;
    int nextId = 1;
    std::map<int, std::function<void()>> callbacks;
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel()
{
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    // Callbacks may resume coroutines that register or remove callbacks: work on a copy.
    auto callbacks = std::move(m_state->callbacks);
    m_state->callbacks.clear();
    // A callback may drop the last token; this holds the state until the loop ends.
    auto keepAlive = m_state;
    for (auto &entry : callbacks)
        entry.second();
}

bool CancelToken::isCancelled() const
{
    return m_state->cancelled;
}

int CancelToken::onCancel(std::function<void()> callback)
{
    if (m_state->cancelled) {
        callback();
        // Stored ids start at 1, so 0 tells the caller there is nothing to remove.
        return 0;
    }
    const int id = m_state->nextId++;
    m_state->callbacks.emplace(id, std::move(callback));
    return id;
}

void CancelToken::removeCallback(int id)
{
    m_state->callbacks.erase(id);
}

} // namespace stillwick

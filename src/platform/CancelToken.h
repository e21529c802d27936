#pragma once

#include <functional>
#include <memory>

namespace stillwick {

// Shared cancellation flag for asynchronous work. Copies share one state, so the owner keeps
// a copy and hands others to the tasks it starts; cancel() wakes every wait registered on it.
class CancelToken {
public:
    CancelToken();

    void cancel();
    bool isCancelled() const;

    // Runs `callback` once when the token is cancelled (at once when it already is).
    // Returns an id for removeCallback().
    int onCancel(std::function<void()> callback);
    void removeCallback(int id);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace stillwick

#pragma once

// The pieces every coroutine of the app waits with. GCC 12 destroys a braced aggregate
// temporary awaiter twice (`co_await Awaiter{sharedState}` drops a reference it never took), so
// no awaiter here is an aggregate: each has a constructor and is made by a member function,
// as in `co_await finished.wait()`.

#include <QList>
#include <QObject>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace stillwick {

// Resumes `handle` from the event loop, so the resumed code never runs inside the caller's own
// frame (a socket's or timer's callback, or the destructor of what it waited on).
void resumeLater(std::coroutine_handle<> handle);

// How a completion wakes its waiters: inside the completing call, in the order they began to
// wait, or each from the event loop.
enum class Wake { now, later };

// A one-shot event that any number of coroutines wait for. Copies share one state, so a waiter
// stays safe when the object that was to complete it is gone.
class Completion {
    struct State {
        bool done = false;
        QList<std::coroutine_handle<>> waiters;
    };

public:
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        bool await_ready() const noexcept { return m_state->done; }
        void await_suspend(std::coroutine_handle<> handle) { m_state->waiters.append(handle); }
        void await_resume() const noexcept {}

    private:
        std::shared_ptr<State> m_state;
    };

    Completion() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done; }
    int waiterCount() const { return int(m_state->waiters.size()); }
    Awaiter wait() const { return Awaiter(m_state); }
    // Copies are equal: they share one state.
    bool operator==(const Completion &) const = default;

    // Marks it done and wakes every waiter; later calls do nothing.
    void complete(Wake wake)
    {
        const auto state = m_state; // a resumed waiter may drop the last other copy
        if (state->done)
            return;
        state->done = true;
        for (auto handle : std::exchange(state->waiters, {})) {
            if (wake == Wake::now)
                handle.resume();
            else
                resumeLater(handle);
        }
    }

    // Completes on the first emission of `signal`, or when `sender` is destroyed before that.
    template <typename Sender, typename Signal> void completeOn(Sender *sender, Signal signal, Wake wake)
    {
        Completion self = *this;
        QObject::connect(sender, signal, sender, [self, wake]() mutable { self.complete(wake); });
        QObject::connect(sender, &QObject::destroyed, [self, wake]() mutable { self.complete(wake); });
    }

private:
    std::shared_ptr<State> m_state;
};

// A value, or an error, produced once and awaited by any number of coroutines; each waiter
// gets its own copy of the value, or the error rethrown.
template <typename T> class SharedResult {
    struct State {
        Completion done;
        std::optional<T> value;
        std::exception_ptr error;
    };

public:
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : m_state(state), m_done(state->done.wait()) {}
        bool await_ready() const noexcept { return m_done.await_ready(); }
        void await_suspend(std::coroutine_handle<> handle) { m_done.await_suspend(handle); }
        T await_resume() const
        {
            if (m_state->error)
                std::rethrow_exception(m_state->error);
            return *m_state->value;
        }

    private:
        std::shared_ptr<State> m_state;
        Completion::Awaiter m_done;
    };

    SharedResult() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done.isDone(); }
    Awaiter wait() const { return Awaiter(m_state); }
    bool operator==(const SharedResult &) const = default;

    // The first value or error set is the result; later ones are dropped.
    void setValue(T value, Wake wake)
    {
        if (isDone())
            return;
        m_state->value = std::move(value);
        m_state->done.complete(wake);
    }
    void setError(std::exception_ptr error, Wake wake)
    {
        if (isDone())
            return;
        m_state->error = std::move(error);
        m_state->done.complete(wake);
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace stillwick

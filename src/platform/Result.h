#pragma once

#include <QString>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace stillwick {

// Why something failed, in words for the log and the diagnostics.
struct Error {
    QString message;

    bool operator==(const Error &) const = default;
};

// A value, or the error that kept it from being made: what a function that can fail returns
// (see CODING_GUIDELINES.md). Shaped like C++23's std::expected<T, Error>, except that it has
// no conversion to bool: `if (result)` has meant "failed" in this code base before, so callers
// say ok() or hasError().
template <typename T> class Result {
public:
    Result(const T &value) : m_state(std::in_place_index<0>, value) {}
    Result(T &&value) : m_state(std::in_place_index<0>, std::move(value)) {}
    // Anything a T is made from, such as a QStringBuilder for a Result<QString>.
    template <typename U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, T> && !std::is_same_v<std::remove_cvref_t<U>, Error> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result> && std::is_constructible_v<T, U &&>)
        Result(U &&value)
        : m_state(std::in_place_index<0>, std::forward<U>(value))
    {
    }
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    bool hasError() const { return !ok(); }

    // Throws std::bad_variant_access when there is no value.
    T &value() & { return std::get<0>(m_state); }
    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    template <typename U> T valueOr(U &&fallback) const &
    {
        return ok() ? value() : T(std::forward<U>(fallback));
    }
    template <typename U> T valueOr(U &&fallback) &&
    {
        return ok() ? std::move(*this).value() : T(std::forward<U>(fallback));
    }

    // Throws std::bad_variant_access when there is a value.
    const Error &error() const { return std::get<1>(m_state); }
    // The value, dropping the error (for callers that only need to know whether there is one).
    std::optional<T> toOptional() const & { return ok() ? std::optional<T>(value()) : std::nullopt; }

    friend bool operator==(const Result &a, const Result &b) { return a.m_state == b.m_state; }
    friend bool operator==(const Result &a, const T &b) { return a.ok() && a.value() == b; }
    friend bool operator==(const Result &a, const Error &b) { return a.hasError() && a.error() == b; }

private:
    std::variant<T, Error> m_state;
};

// Success, or the error.
template <> class Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error; }
    bool hasError() const { return m_error.has_value(); }
    // Throws std::bad_optional_access on success.
    const Error &error() const { return m_error.value(); }

    friend bool operator==(const Result &a, const Result &b) { return a.m_error == b.m_error; }
    friend bool operator==(const Result &a, const Error &b) { return a.m_error == b; }

private:
    std::optional<Error> m_error;
};

} // namespace stillwick

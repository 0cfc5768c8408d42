#pragma once
// A value or the error that took its place, for handing results across
// threads and into the application without throwing.

#include "Support/Errors.h"

#include <optional>
#include <utility>

struct ResultError {
    QString message;
    CheckErrorCategory category = CheckErrorCategory::other;
    bool isThrottle = false;
    bool operator==(const ResultError &) const = default;
};

template <typename T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(ResultError error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const ResultError &error() const { return *m_error; }

    // Runs f and captures whatever it throws.
    template <typename F>
    static Result capture(F &&f)
    {
        try {
            return Result(f());
        } catch (const QuenlarkError &e) {
            return Result(ResultError{e.message(), e.checkCategory(), e.isThrottle()});
        } catch (const std::exception &e) {
            return Result(ResultError{errorMessage(e), CheckErrorCategory::other, false});
        }
    }

private:
    std::optional<T> m_value;
    std::optional<ResultError> m_error;
};

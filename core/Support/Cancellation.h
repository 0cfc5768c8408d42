#pragma once
// Stopping a check early is not a failure: a cancelled check ends with
// CancellationError, which callers tell apart from a time-out or a lost
// connection (the check log and the scheduler treat it differently).
//
// Blocking work learns of cancellation through the token installed for its
// thread: the owner of a task keeps a CancellationToken and cancels it; the
// worker runs the task inside a Cancellation::Scope over a copy of it, and
// long waits (Cancellation::sleep) and request loops
// (Cancellation::checkCancelled) end early with CancellationError.

#include "Support/Errors.h"

#include <memory>

class CancellationError : public QuenlarkError {
public:
    // "The check was cancelled."
    QString message() const override;
    bool operator==(const CancellationError &) const { return true; }
};

// Copies share one flag.
class CancellationToken {
public:
    CancellationToken();

    void cancel();
    bool isCancelled() const;
    // Waits up to `seconds`; answers false when cancelled before (or while) waiting.
    bool wait(double seconds) const;

private:
    struct State;
    std::shared_ptr<State> d;
};

namespace Cancellation {

// Makes a token the current thread's for the life of the scope.
class Scope {
public:
    explicit Scope(CancellationToken token);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    CancellationToken m_token;
    const CancellationToken *m_previous;
};

// The current thread's token, or null outside any scope.
const CancellationToken *current();
// Throws CancellationError when the current thread's task was cancelled.
void checkCancelled();
// Sleeps for `seconds`; wakes at once and throws CancellationError when the
// current thread's task is cancelled.
void sleep(double seconds);

} // namespace Cancellation

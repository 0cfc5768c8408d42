/*
 * Carries a cancel request from a task's owner to the thread doing the work. Copies of a token
 * share one locked flag; a scope makes its copy the thread's current token, which the free
 * functions consult.
 */
#include "Support/Cancellation.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

QString CancellationError::message() const
{
    return QStringLiteral("The check was cancelled.");
}

struct CancellationToken::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool cancelled = false;
};

CancellationToken::CancellationToken() : d(std::make_shared<State>()) {}

void CancellationToken::cancel()
{
    {
        std::lock_guard lock(d->mutex);
        d->cancelled = true;
    }
    d->changed.notify_all();
}

bool CancellationToken::isCancelled() const
{
    std::lock_guard lock(d->mutex);
    return d->cancelled;
}

bool CancellationToken::wait(double seconds) const
{
    std::unique_lock lock(d->mutex);
    const auto span = std::chrono::duration<double>(seconds > 0 ? seconds : 0);
    // The flag is tested before waiting, so a token already cancelled answers false at once, even
    // for zero seconds.
    d->changed.wait_for(lock, span, [this] { return d->cancelled; });
    return !d->cancelled;
}

namespace Cancellation {

namespace {
thread_local const CancellationToken *t_current = nullptr;
}

Scope::Scope(CancellationToken token) : m_token(std::move(token)), m_previous(t_current)
{
    // Points into this scope, so scopes on a thread must end in reverse order of their start.
    t_current = &m_token;
}

Scope::~Scope()
{
    t_current = m_previous;
}

const CancellationToken *current()
{
    return t_current;
}

void checkCancelled()
{
    if (t_current && t_current->isCancelled())
        throw CancellationError();
}

void sleep(double seconds)
{
    if (t_current) {
        if (!t_current->wait(seconds))
            throw CancellationError();
        return;
    }
    // Without a token nothing can interrupt this sleep.
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace Cancellation

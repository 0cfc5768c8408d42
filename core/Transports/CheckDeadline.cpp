#include "Transports/CheckDeadline.h"

namespace {

thread_local const CheckScope *innermost = nullptr;
std::atomic<qint64> defaultBudgetMs{CheckDeadline::defaultBudget.count()};

} // namespace

CheckDeadline::CheckDeadline(std::chrono::milliseconds budget) : m_deadline(Clock::now() + budget) {}

CheckScope::CheckScope(std::shared_ptr<CheckDeadline> deadline)
    : m_deadline(deadline ? std::move(deadline) : std::make_shared<CheckDeadline>(defaultBudget())),
      m_outer(innermost)
{
    innermost = this;
}

CheckScope::CheckScope(std::chrono::milliseconds budget) : CheckScope(std::make_shared<CheckDeadline>(budget)) {}

CheckScope::CheckScope() : CheckScope(defaultBudget()) {}

CheckScope::~CheckScope()
{
    innermost = m_outer;
}

std::optional<CheckScope::Limit> CheckScope::current()
{
    if (!innermost)
        return std::nullopt;
    Limit limit;
    CheckDeadline::Clock::time_point earliest = CheckDeadline::Clock::time_point::max();
    for (const CheckScope *scope = innermost; scope; scope = scope->m_outer) {
        limit.cancelled = limit.cancelled || scope->m_deadline->cancelled();
        earliest = std::min(earliest, scope->m_deadline->deadline());
    }
    limit.remaining = std::chrono::duration_cast<std::chrono::milliseconds>(earliest - CheckDeadline::Clock::now());
    return limit;
}

std::chrono::milliseconds CheckScope::defaultBudget()
{
    return std::chrono::milliseconds(defaultBudgetMs.load(std::memory_order_relaxed));
}

void CheckScope::setDefaultBudget(std::chrono::milliseconds budget)
{
    defaultBudgetMs.store(budget.count(), std::memory_order_relaxed);
}

/*
 * Keeps the time limits of running checks as a chain of scopes per thread, linked from the
 * innermost outwards. Opening a scope puts it at the head of the chain and destroying it restores
 * the one before. The static queries walk the chain to find a cancellation, the earliest deadline
 * or the counters to raise. A deadline itself is shared by pointer, so it can outlive its scope.
 */
#include "Transports/CheckDeadline.h"

namespace {

// Points at a live scope without owning it, so scopes must end in reverse order of opening, on the
// thread that opened them.
thread_local const CheckScope *innermost = nullptr;
std::atomic<qint64> defaultBudgetMs{CheckDeadline::defaultBudget.count()};

} // namespace

CheckDeadline::CheckDeadline(std::chrono::milliseconds budget)
    : m_start(Clock::now()), m_deadline(m_start + budget), m_budget(budget)
{
}

void CheckDeadline::setBudget(std::chrono::milliseconds budget)
{
    m_budget = budget;
    // Counted from the start, not from now: 90 seconds set after 10 have passed leave 80.
    m_deadline.store(m_start + budget, std::memory_order_relaxed);
}

QString CheckDeadline::outOfBudgetSentence() const
{
    // Rounds up to whole seconds, so 1500 ms reads as 2 and 45000 as 45.
    const qint64 seconds = (m_budget.count() + 999) / 1000;
    const int read = pages();
    const QString after = read == 0 ? QStringLiteral("before its first answer")
        : read == 1                 ? QStringLiteral("after 1 page")
                                    : QStringLiteral("after ") + QString::number(read) + QStringLiteral(" pages");
    return QStringLiteral("The check ran out of its ") + QString::number(seconds) + QStringLiteral("-second budget ")
           + after + u'.';
}

void CheckDeadline::addNote(const QString &note)
{
    std::lock_guard lock(m_mutex);
    // A note repeated by several requests is kept once, in order of first arrival.
    if (!m_notes.contains(note))
        m_notes.append(note);
}

QStringList CheckDeadline::notes() const
{
    std::lock_guard lock(m_mutex);
    return m_notes;
}

CheckBudgetError CheckBudgetError::now(const QString &host)
{
    if (const std::shared_ptr<CheckDeadline> deadline = CheckScope::earliest())
        return CheckBudgetError(host, deadline->outOfBudgetSentence());
    return CheckBudgetError(host, QStringLiteral("The check ran out of its time budget."));
}

CheckScope::CheckScope(std::shared_ptr<CheckDeadline> deadline)
    : m_deadline(deadline ? std::move(deadline) : std::make_shared<CheckDeadline>(defaultBudget())),
      m_outer(innermost)
{
    innermost = this;
}

CheckScope::CheckScope(std::chrono::milliseconds budget) : CheckScope(std::make_shared<CheckDeadline>(budget)) {}

CheckScope::CheckScope()
    : CheckScope(innermost ? innermost->m_deadline : std::make_shared<CheckDeadline>(defaultBudget()))
{
}

CheckScope::~CheckScope()
{
    innermost = m_outer;
}

std::optional<CheckScope::Limit> CheckScope::current()
{
    if (!innermost)
        return std::nullopt;
    Limit limit;
    // Starts at the largest time so that the first scope's deadline replaces it.
    CheckDeadline::Clock::time_point earliest = CheckDeadline::Clock::time_point::max();
    for (const CheckScope *scope = innermost; scope; scope = scope->m_outer) {
        limit.cancelled = limit.cancelled || scope->m_deadline->cancelled();
        earliest = std::min(earliest, scope->m_deadline->deadline());
    }
    // Truncates towards zero: with under a millisecond left the result is already 0, and past the
    // deadline it turns negative.
    limit.remaining = std::chrono::duration_cast<std::chrono::milliseconds>(earliest - CheckDeadline::Clock::now());
    return limit;
}

std::shared_ptr<CheckDeadline> CheckScope::earliest()
{
    std::shared_ptr<CheckDeadline> first;
    for (const CheckScope *scope = innermost; scope; scope = scope->m_outer) {
        // Strictly earlier, so on equal deadlines the inner scope found first stays.
        if (!first || scope->m_deadline->deadline() < first->deadline())
            first = scope->m_deadline;
    }
    return first;
}

std::shared_ptr<CheckDeadline> CheckScope::innermostDeadline()
{
    return innermost ? innermost->m_deadline : nullptr;
}

void CheckScope::notePage()
{
    const CheckDeadline *last = nullptr;
    for (const CheckScope *scope = innermost; scope; scope = scope->m_outer) {
        // A scope opened without arguments shares its outer scope's deadline; skipping a repeat of
        // the previous one counts the page once for both.
        if (scope->m_deadline.get() != last)
            scope->m_deadline->notePage();
        last = scope->m_deadline.get();
    }
}

void CheckScope::noteItems(qint64 count)
{
    const CheckDeadline *last = nullptr;
    for (const CheckScope *scope = innermost; scope; scope = scope->m_outer) {
        if (scope->m_deadline.get() != last)
            scope->m_deadline->noteItems(count);
        last = scope->m_deadline.get();
    }
}

bool CheckScope::keepsPartialPages()
{
    const std::shared_ptr<CheckDeadline> first = earliest();
    return first && first->keepsPartialPages();
}

std::chrono::milliseconds CheckScope::defaultBudget()
{
    return std::chrono::milliseconds(defaultBudgetMs.load(std::memory_order_relaxed));
}

void CheckScope::setDefaultBudget(std::chrono::milliseconds budget)
{
    defaultBudgetMs.store(budget.count(), std::memory_order_relaxed);
}

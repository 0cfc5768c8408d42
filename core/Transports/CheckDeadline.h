#pragma once
// The time one check may take and whether it is still wanted, shared by
// every request the check sends. A check (a monitor's run, an editor's test,
// a detail) opens a CheckScope on its thread; every HTTP request sent on that
// thread while the scope lives stops at the deadline with the transport's
// time-out error, and stops within a fraction of a second, between requests
// or inside a transfer, once the deadline is cancelled (the app quits, the
// monitor is edited, the editor's test is superseded).
//
// Scopes nest: an inner scope never outlives its outer one's deadline, and a
// cancelled outer scope cancels the inner. The runner of checks may hold the
// deadline from another thread to cancel it.

#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class CheckDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // A whole check's default: well under a minute, so a slow service ends its
    // own check with a time-out and frees its slot for the other monitors.
    static constexpr std::chrono::milliseconds defaultBudget{45'000};

    explicit CheckDeadline(std::chrono::milliseconds budget = defaultBudget);

    Clock::time_point deadline() const { return m_deadline; }
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    Clock::time_point m_deadline;
    std::atomic<bool> m_cancelled{false};
};

class CheckScope {
public:
    explicit CheckScope(std::shared_ptr<CheckDeadline> deadline);
    // A scope of its own deadline of `budget`, or of defaultBudget().
    explicit CheckScope(std::chrono::milliseconds budget);
    CheckScope();
    ~CheckScope();
    CheckScope(const CheckScope &) = delete;
    CheckScope &operator=(const CheckScope &) = delete;

    const std::shared_ptr<CheckDeadline> &deadline() const { return m_deadline; }

    // What the scopes open on this thread ask of a request now.
    struct Limit {
        bool cancelled = false;
        // Time left before the earliest deadline (zero or less: none left).
        std::chrono::milliseconds remaining{0};
    };
    // None when no scope is open on this thread.
    static std::optional<Limit> current();

    // The budget a check's scope uses when its caller gives none; tests lower it.
    static std::chrono::milliseconds defaultBudget();
    static void setDefaultBudget(std::chrono::milliseconds budget);

private:
    std::shared_ptr<CheckDeadline> m_deadline;
    const CheckScope *m_outer = nullptr;
};

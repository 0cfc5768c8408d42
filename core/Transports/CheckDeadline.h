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
#include <QtCore/QStringList>

#include "Support/URLError.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class CheckDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // A whole check's default: well under a minute, so a slow service ends its
    // own check with a time-out and frees its slot for the other monitors.
    // A kind that may take longer says so (MonitorKind::budgetSeconds).
    static constexpr std::chrono::milliseconds defaultBudget{45'000};

    explicit CheckDeadline(std::chrono::milliseconds budget = defaultBudget);

    Clock::time_point deadline() const { return m_deadline.load(std::memory_order_relaxed); }
    std::chrono::milliseconds budget() const { return m_budget; }
    // The check's budget once its kind is known, counted from its start.
    void setBudget(std::chrono::milliseconds budget);
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    // What the check has read so far: answers from servers (its pages) and
    // the items the lists it read held before any filtering.
    int pages() const { return m_pages.load(std::memory_order_relaxed); }
    qint64 itemsRead() const { return m_items.load(std::memory_order_relaxed); }
    void notePage() { m_pages.fetch_add(1, std::memory_order_relaxed); }
    void noteItems(qint64 count) { m_items.fetch_add(count, std::memory_order_relaxed); }

    // Whether the check keeps the pages it read when its budget runs out
    // (the engine's checks do; a list read outside one fails instead).
    bool keepsPartialPages() const { return m_keepsPartial; }
    void setKeepsPartialPages(bool keeps) { m_keepsPartial = keeps; }

    // "The check ran out of its 45-second budget after 6 pages."
    QString outOfBudgetSentence() const;

    // What the check has to say beside its rows, gathered on the way (the
    // budget that ended a list early).
    void addNote(const QString &note);
    QStringList notes() const;

private:
    Clock::time_point m_start;
    std::atomic<Clock::time_point> m_deadline;
    std::chrono::milliseconds m_budget;
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_pages{0};
    std::atomic<qint64> m_items{0};
    bool m_keepsPartial = false;
    mutable std::mutex m_mutex;
    QStringList m_notes;
};

class CheckScope {
public:
    explicit CheckScope(std::shared_ptr<CheckDeadline> deadline);
    // A scope of its own deadline of `budget`.
    explicit CheckScope(std::chrono::milliseconds budget);
    // Inside an open scope, the same check (its deadline, its counts); on its
    // own, a check of defaultBudget().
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

    // The deadline that ends the check first among the open scopes (the
    // innermost on a tie); none when no scope is open.
    static std::shared_ptr<CheckDeadline> earliest();
    // The innermost scope's deadline; none when no scope is open.
    static std::shared_ptr<CheckDeadline> innermostDeadline();
    // Counts an answer read in every open scope.
    static void notePage();
    // Counts the items of a list page in every open scope.
    static void noteItems(qint64 count);
    // Whether the innermost deadline that ran out keeps its pages.
    static bool keepsPartialPages();

    // The budget a check's scope uses when its caller gives none; tests lower it.
    static std::chrono::milliseconds defaultBudget();
    static void setDefaultBudget(std::chrono::milliseconds budget);

private:
    std::shared_ptr<CheckDeadline> m_deadline;
    const CheckScope *m_outer = nullptr;
};

// The transport's time-out when it is the check's whole budget that ran out,
// not a host that stopped answering: it says how long the check had and how
// far it got.
class CheckBudgetError : public URLError {
public:
    CheckBudgetError(QString host, QString sentence)
        : URLError(Code::timedOut, std::move(host)), m_sentence(std::move(sentence))
    {
    }
    // The earliest deadline's sentence (a generic one outside any scope).
    static CheckBudgetError now(const QString &host);
    QString message() const override { return m_sentence; }

private:
    QString m_sentence;
};

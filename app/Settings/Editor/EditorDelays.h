#pragma once
// Work the editor runs after a delay (the cost estimate's debounce, the
// summary's next-runs tick), on the injected clock: the application's
// delays run on Qt timers, tests' run when the test advances the clock.

#include "Support/Clock.h"

#include <QtCore/QDateTime>
#include <QtCore/QMap>

#include <functional>
#include <memory>

class EditorDelays {
public:
    using Handle = quint64;
    virtual ~EditorDelays() = default;
    virtual QDateTime now() const = 0;
    virtual Handle schedule(qint64 ms, std::function<void()> work) = 0;
    virtual void cancel(Handle handle) = 0;

    // Qt timers over the system clock.
    static std::shared_ptr<EditorDelays> timers();
};

// A clock that moves only when told; due work runs as it passes.
class ManualEditorDelays final : public EditorDelays {
public:
    explicit ManualEditorDelays(QDateTime start) : m_clock(std::make_shared<FixedClock>(start)) {}
    QDateTime now() const override { return m_clock->now(); }
    Handle schedule(qint64 ms, std::function<void()> work) override;
    void cancel(Handle handle) override { m_pending.remove(handle); }
    // Moves the clock and runs what fell due, earliest first.
    void advance(qint64 ms);
    qsizetype pending() const { return m_pending.size(); }
    std::shared_ptr<FixedClock> clock() const { return m_clock; }

private:
    struct Pending {
        QDateTime due;
        std::function<void()> work;
    };
    std::shared_ptr<FixedClock> m_clock;
    QMap<Handle, Pending> m_pending;
    Handle m_next = 1;
};

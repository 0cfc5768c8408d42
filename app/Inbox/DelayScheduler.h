#pragma once
// Runs a function once after a delay, cancellable. The application's runs on
// Qt timers; tests use a scheduler they advance by hand.

#include <QtCore/QDateTime>

#include <functional>
#include <memory>

class DelayScheduler {
public:
    virtual ~DelayScheduler() = default;
    using Handle = quint64;
    virtual QDateTime now() const = 0;
    virtual Handle schedule(qint64 ms, std::function<void()> work) = 0;
    virtual void cancel(Handle handle) = 0;

    static std::shared_ptr<DelayScheduler> timers();
};

/*
 * Backs each pending call with its own single-shot QTimer. A map from handle to timer lets a call
 * be cancelled until it fires, and the destructor deletes the timers still waiting, so their work
 * never runs.
 */
#include "Inbox/DelayScheduler.h"

#include <QtCore/QHash>
#include <QtCore/QTimer>

namespace {
class TimerScheduler final : public DelayScheduler {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    Handle schedule(qint64 ms, std::function<void()> work) override
    {
        const Handle handle = ++m_next;
        auto *timer = new QTimer();
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [this, handle, timer, work = std::move(work)] {
            m_timers.remove(handle);
            // Deferred because the running lambda, with its captured `work`, belongs to this
            // timer's connection.
            timer->deleteLater();
            work();
        });
        m_timers.insert(handle, timer);
        timer->start(int(ms));
        return handle;
    }
    void cancel(Handle handle) override
    {
        // take() gives null for a handle that has fired or was cancelled, so a repeated cancel
        // does nothing.
        if (QTimer *timer = m_timers.take(handle)) {
            timer->stop();
            timer->deleteLater();
        }
    }
    ~TimerScheduler() override
    {
        for (QTimer *timer : std::as_const(m_timers))
            delete timer;
    }

private:
    Handle m_next = 0;
    QHash<Handle, QTimer *> m_timers;
};
} // namespace

std::shared_ptr<DelayScheduler> DelayScheduler::timers()
{
    return std::make_shared<TimerScheduler>();
}

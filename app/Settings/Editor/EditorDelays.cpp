/*
 * Runs work after a delay, either on single-shot Qt timers or on a clock moved by hand. Both kinds
 * file the work under a growing handle and drop the entry before calling it, so cancelling a
 * handle that has already run finds nothing. Callers of timers() share one instance, and with it
 * one series of handles.
 */
#include "Settings/Editor/EditorDelays.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

namespace {

class TimerEditorDelays final : public EditorDelays {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    Handle schedule(qint64 ms, std::function<void()> work) override
    {
        const Handle handle = m_next++;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [this, handle, timer, work = std::move(work)] {
            m_timers.remove(handle);
            timer->deleteLater();
            work();
        });
        m_timers.insert(handle, timer);
        timer->start(int(std::max<qint64>(ms, 0)));
        return handle;
    }
    void cancel(Handle handle) override
    {
        if (QPointer<QTimer> timer = m_timers.take(handle))
            timer->deleteLater();
    }

private:
    QHash<Handle, QPointer<QTimer>> m_timers;
    Handle m_next = 1;
};

} // namespace

std::shared_ptr<EditorDelays> EditorDelays::timers()
{
    static std::shared_ptr<EditorDelays> shared = std::make_shared<TimerEditorDelays>();
    return shared;
}

EditorDelays::Handle ManualEditorDelays::schedule(qint64 ms, std::function<void()> work)
{
    const Handle handle = m_next++;
    m_pending.insert(handle, Pending{m_clock->now().addMSecs(ms), std::move(work)});
    return handle;
}

void ManualEditorDelays::advance(qint64 ms)
{
    // The target is fixed before the loop, so work scheduled by other work still runs in this call
    // if due by then: advance(100) runs a 40 ms job at 40 and the 40 ms job it schedules at 80.
    const QDateTime until = m_clock->now().addMSecs(ms);
    for (;;) {
        auto earliest = m_pending.end();
        // The strict comparison keeps the lowest handle on a tie, so work due at the same moment
        // runs in the order it was scheduled.
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
            if (it->due <= until && (earliest == m_pending.end() || it->due < earliest->due))
                earliest = it;
        if (earliest == m_pending.end())
            break;
        if (earliest->due > m_clock->now())
            m_clock->set(earliest->due);
        // Taken out of the map before the call, because the work may itself schedule or cancel and
        // so change the map.
        std::function<void()> work = std::move(earliest->work);
        m_pending.erase(earliest);
        work();
    }
    m_clock->set(until);
}

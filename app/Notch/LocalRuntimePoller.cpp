/*
 * Runs a cycle of question, answer and wait: poll() asks on a worker thread, answered() takes the
 * outcome on the poller's own thread, settle() stores it and schedule() sets the next poll. One
 * question is in flight at a time, guarded by m_inFlight, and m_next is zero when no poll is
 * waiting. The worker gets copies of the address, the generation and the fetch function. The
 * generation goes up with each change of address, which lets answered() drop what the old address
 * said.
 */
#include "Notch/LocalRuntimePoller.h"

#include "Usage/LocalRuntimeAnswer.h"
#include "WatchCenter/Log.h"

#include "Support/URLError.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

LocalRuntimePoller::LocalRuntimePoller(std::shared_ptr<DelayScheduler> scheduler, QObject *parent)
    : QObject(parent), m_scheduler(std::move(scheduler))
{
    // One connection kept for the poller's life; never a redirect, at most
    // the answer's cap, at most the time-out in all.
    auto fetcher = std::make_shared<URLSessionFetcher>(timeoutSeconds);
    // The fetcher is shared with each copy of this function, so it stays alive while a worker is
    // still using one.
    fetch = [fetcher](const QUrl &url) {
        return fetcher->get(url, HTTPHeaders{{QStringLiteral("Accept"), QStringLiteral("application/json")}},
                            HTTPLimits{LocalRuntimeAnswer::maxBytes, timeoutSeconds});
    };
    setAddress(LocalRuntimeAnswer::defaultAddress());
}

// The join comes before the QObject base is destroyed, so the worker still has an object to post
// its outcome to; the posted call is then discarded with it.
LocalRuntimePoller::~LocalRuntimePoller()
{
    *m_alive = false;
    if (m_next)
        m_scheduler->cancel(m_next);
    // A question in flight ends within its time-out.
    if (m_worker.joinable())
        m_worker.join();
}

void LocalRuntimePoller::setAddress(const QString &address)
{
    QString why;
    // An empty address turns the runtime's cells off.
    const std::optional<QUrl> endpoint =
        address.trimmed().isEmpty() ? std::nullopt : LocalRuntimeAnswer::endpoint(address, &why);
    // Two missing endpoints count as the same only with the same reason: going from a refused
    // address to an empty one must still clear the reason.
    if (endpoint == m_endpoint && (endpoint || why == m_reason))
        return;
    m_endpoint = endpoint;
    ++m_generation; // an answer from the old address is dropped
    if (!endpoint) {
        if (!why.isEmpty())
            qCWarning(Log::notch(), "local runtime: %s", qUtf8Printable(why));
        settle(std::nullopt, why);
        return;
    }
    // With a question in flight nothing is started here: answered() sees the older generation and
    // asks the new address at once.
    if (m_polling && !m_inFlight) {
        if (m_next)
            m_scheduler->cancel(m_next);
        // schedule() takes a non-zero handle for a poll still waiting, so leaving it set would end
        // the cycle.
        m_next = 0;
        poll();
    }
}

void LocalRuntimePoller::start()
{
    if (m_polling)
        return;
    m_polling = true;
    // After a stop() and start() during one question nothing is asked twice: the answer finds
    // m_polling true again and schedules the next poll.
    if (!m_inFlight)
        poll();
}

void LocalRuntimePoller::stop()
{
    // A question in flight is left to finish; its answer is still stored, but schedule() then sets
    // no further poll.
    m_polling = false;
    if (m_next)
        m_scheduler->cancel(m_next);
    m_next = 0;
}

void LocalRuntimePoller::schedule()
{
    if (!m_polling || m_next)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_next = m_scheduler->schedule(intervalMs, [this, alive] {
        if (alive.expired() || !*alive.lock())
            return;
        m_next = 0;
        if (m_polling && !m_inFlight)
            poll();
    });
}

void LocalRuntimePoller::poll()
{
    if (!m_endpoint) {
        schedule();
        return;
    }
    // Assigning to a std::thread that is still joinable would end the program.
    if (m_worker.joinable())
        m_worker.join(); // the last question has answered already
    m_inFlight = true;
    const QUrl url = *m_endpoint;
    const quint64 generation = m_generation;
    auto question = fetch;
    QPointer<LocalRuntimePoller> self(this);
    m_worker = std::thread([self, url, generation, question] {
        Outcome outcome;
        try {
            const HTTPReply reply = question(url);
            // A reply with an error status also counts as an answer, but leaves `reading` empty,
            // which answered() treats as not read.
            outcome.kind = Outcome::Kind::answer;
            if (const auto error = HTTPFetchError::check(reply)) {
                outcome.message = error->message();
            } else {
                const LocalRuntimeAnswer::Read read = LocalRuntimeAnswer::loadedModels(reply.body);
                outcome.reading = read.reading;
                outcome.message = read.reasons.join(u' ');
            }
        } catch (const URLError &error) {
            // Failing to connect means there is no runtime, so its cell goes; other transport
            // errors leave the last reading up as stale.
            outcome.kind = error.code() == URLError::Code::cannotConnectToHost ? Outcome::Kind::unreachable
                                                                                : Outcome::Kind::failed;
            outcome.message = error.message();
        } catch (const HTTPBodyTooLarge &) {
            outcome.message = QStringLiteral("The answer is larger than %1 bytes.").arg(LocalRuntimeAnswer::maxBytes);
        } catch (const QuenlarkError &error) {
            outcome.message = error.message();
        } catch (const std::exception &error) {
            outcome.message = QString::fromLocal8Bit(error.what());
        }
        // Delivered on the main thread; dropped when the poller is gone.
        QMetaObject::invokeMethod(self.data(), [self, outcome, generation] {
            if (self)
                self->answered(outcome, generation);
        }, Qt::QueuedConnection);
    });
}

void LocalRuntimePoller::answered(const Outcome &outcome, quint64 generation)
{
    m_inFlight = false;
    if (generation != m_generation) {
        if (m_polling)
            poll();
        return;
    }
    const QDateTime now = m_scheduler->now();
    if (outcome.kind == Outcome::Kind::unreachable) {
        // Not running: its models are unloaded with it.
        m_lastGood.reset();
        settle(std::nullopt, QString());
        schedule();
        return;
    }
    const QString &why = outcome.message;
    if (outcome.kind == Outcome::Kind::answer && outcome.reading) {
        m_lastGood = now;
        if (!why.isEmpty())
            qCInfo(Log::notch(), "local runtime: %s", qUtf8Printable(why));
        settle(LocalRuntimeAnswer::snapshot(*outcome.reading), why);
        schedule();
        return;
    }
    qCWarning(Log::notch(), "local runtime: the answer was not read: %s", qUtf8Printable(why));
    // The last reading stays a while, marked stale since it was read.
    std::optional<ProviderSnapshot> kept;
    // With staleMs at 120000, a reading from 12:00:00 is still kept at 12:01:59 and goes at a
    // failure from 12:02:00 on. The status carries the time of the last good reading, not of the
    // failure, so repeated failures do not alter the kept snapshot or emit changed() again.
    if (m_snapshot && m_lastGood && m_lastGood->msecsTo(now) < staleMs) {
        kept = m_snapshot;
        kept->status = ProviderStatus{ProviderStatus::Kind::stale, QString(), *m_lastGood};
    }
    settle(kept, why);
    schedule();
}

void LocalRuntimePoller::settle(std::optional<ProviderSnapshot> next, const QString &reason)
{
    // Stored before the comparison, so the reason stays current even when the cell is the same and
    // changed() is not emitted.
    m_reason = reason;
    if (next == m_snapshot)
        return;
    m_snapshot = std::move(next);
    Q_EMIT changed();
}

#include "moc_LocalRuntimePoller.cpp"

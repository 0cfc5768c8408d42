/*
 * Moves work off the main thread and brings its result back as a queued call. offMain() serves any
 * pool and keeps no order between calls, while writeAlerts() lines its bodies up in m_writeQueue
 * and completes a ticket for each. Callbacks and folds run on the center's thread and may touch
 * its members; bodies run on a pool thread and must not.
 */
#pragma once
// The write queue and the pool hand-off, shared by the watch center's
// source files.

#include "WatchCenter/Log.h"
#include "WatchCenter/WatchCenter.h"

#include "Alerts/AlertStore.h"
#include "Watch/WatchStateStore.h"

#include <QtCore/QPointer>

template <typename T>
void WatchCenter::offMain(QThreadPool &pool, std::function<T()> body, std::function<void(Result<T>)> then)
{
    // Tested again on the main thread, so a result that arrives after the center is gone is
    // dropped.
    QPointer<WatchCenter> self(this);
    pool.start([self, body = std::move(body), then = std::move(then), context = this]() mutable {
        auto result = std::make_shared<Result<T>>(Result<T>::capture(body));
        // The destructor waits for the pools, so the context outlives this call.
        QMetaObject::invokeMethod(
            context,
            [self, result, then = std::move(then)]() mutable {
                if (self)
                    then(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

// Writes run one at a time in call order: a body starts only after the
// previous body ended and its fold ran on the main thread.
template <typename T>
WriteHandle<T> WatchCenter::writeAlerts(std::function<T(AlertStore &, WatchStateStore &)> body,
                                        std::function<void(const T &)> fold)
{
    auto ticket = std::make_shared<WriteTicket<T>>();
    auto alerts = m_alertStore;
    auto state = m_store;
    // An entry must call next() when it is finished, as that is what lets the queue go on.
    m_writeQueue.append([this, ticket, alerts, state, body = std::move(body),
                         fold = std::move(fold)](std::function<void()> next) mutable {
        QPointer<WatchCenter> self(this);
        struct Done {
            std::optional<T> value;
            QString error;
            QList<WatchAlert> storedAnyway;
        };
        auto done = std::make_shared<Done>();
        m_writer.start([self, context = this, done, alerts, state, body = std::move(body), fold = std::move(fold),
                        ticket, next = std::move(next)]() mutable {
            try {
                done->value = body(*alerts, *state);
            } catch (const UnseenCountNotSaved &error) {
                done->error = error.message();
                // Here the alerts were stored although the write as a whole failed. They are
                // carried back so that memory can match the store.
                done->storedAnyway = error.alerts;
            } catch (const std::exception &error) {
                done->error = errorMessage(error);
            }
            QMetaObject::invokeMethod(
                context,
                [self, done, fold = std::move(fold), ticket, next = std::move(next)]() {
                    if (!self)
                        return;
                    if (done->value) {
                        // The fold runs before the ticket completes, so code waiting on the ticket
                        // finds the center already updated.
                        if (fold)
                            fold(*done->value);
                        ticket->succeed(*done->value);
                    } else {
                        if (!done->storedAnyway.isEmpty())
                            self->merge(done->storedAnyway);
                        qCCritical(Log::watch()).noquote() << QStringLiteral("alerts: %1").arg(done->error);
                        ticket->fail(done->error);
                    }
                    // Called after success and failure alike; otherwise one failed write would
                    // block those behind it.
                    next();
                },
                Qt::QueuedConnection);
        });
    });
    pumpWrites();
    // Completion arrives as a queued call, so a caller on the main thread can still attach
    // whenDone() in time.
    return ticket;
}

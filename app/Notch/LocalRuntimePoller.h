#pragma once
// Asks the local model runtime on this machine which models it has loaded,
// every few seconds while the island is shown, and holds the runtime's cell.
// Each question runs on a thread of its own, under a cap on time and size,
// so a slow or stuck runtime never holds up a frame. A runtime that is not
// running has no cell; one whose answer cannot be read keeps its last
// reading, marked stale, for a while, and the reason is logged.

#include "Inbox/DelayScheduler.h"
#include "Usage/ProviderSnapshot.h"

#include "Transports/HTTP.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

class LocalRuntimePoller : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 intervalMs = 10000;
    // How long a reading is shown stale after the runtime stops answering readably.
    static constexpr qint64 staleMs = 120000;
    // The longest one question may take.
    static constexpr double timeoutSeconds = 2.0;

    explicit LocalRuntimePoller(std::shared_ptr<DelayScheduler> scheduler, QObject *parent = nullptr);
    ~LocalRuntimePoller() override;

    // Where the runtime listens ("http://127.0.0.1:11434"); anything but a
    // plain HTTP address on this machine is refused (reason()) and not asked.
    void setAddress(const QString &address);
    // Asks now and then every interval, until stop().
    void start();
    void stop();
    bool isPolling() const { return m_polling; }

    // The runtime's cell, when it is running and has answered.
    const std::optional<ProviderSnapshot> &snapshot() const { return m_snapshot; }
    // Why the last answer was refused or partly left out; empty when whole.
    const QString &reason() const { return m_reason; }

    // The question itself, run off the main thread; throws the transport's
    // errors. Tests may replace it before start().
    std::function<HTTPReply(const QUrl &)> fetch;

Q_SIGNALS:
    // The cell appeared, changed or went away.
    void changed();

private:
    struct Outcome {
        enum class Kind { answer, unreachable, failed } kind = Kind::failed;
        // The answer is read on the question's thread too, so a large one
        // never holds the main thread.
        std::optional<LocalRuntimeReading> reading;
        QString message; // why it was refused, or what was left out
    };
    void poll();
    void answered(const Outcome &outcome, quint64 generation);
    void schedule();
    void settle(std::optional<ProviderSnapshot> next, const QString &reason);

    std::shared_ptr<DelayScheduler> m_scheduler;
    std::optional<QUrl> m_endpoint;
    std::optional<ProviderSnapshot> m_snapshot;
    std::optional<QDateTime> m_lastGood;
    QString m_reason;
    bool m_polling = false;
    bool m_inFlight = false;
    quint64 m_generation = 0;
    DelayScheduler::Handle m_next = 0;
    std::thread m_worker;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

/*
 * Wraps a wire stream so that one end time, fixed at construction, bounds the whole session.
 * Before a read, a write or a deadline check, the time left by the given clock becomes a
 * steady-clock deadline on the inner stream, so later waits get only what earlier ones left. Once
 * a read has returned bytes, running out is reported as a stall.
 */
#include "SQL/SQLSessionBudget.h"

#include "Support/URLError.h"

#include <cmath>

SQLSessionBudget::SQLSessionBudget(std::unique_ptr<WireStream> inner, double seconds, QString host,
                                   std::shared_ptr<const Clock> clock)
    : m_inner(std::move(inner)), m_host(std::move(host)), m_clock(std::move(clock))
{
    // Held to a year, so a careless time-out cannot overflow the date.
    const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 86400.0 * 365) : 0.0;
    // A time-out that is not finite has become 0 here, so the first read or write fails at once.
    m_seconds = bounded;
    m_end = m_clock->now().addMSecs(qint64(bounded * 1000));
}

QString SQLSessionBudgetError::message() const
{
    const QString host = this->host().isEmpty() ? QStringLiteral("the server") : this->host();
    return QStringLiteral("The session's time budget of %1 s ran out: %2 answered, then stalled.")
        .arg(QString::number(m_seconds), host);
}

void SQLSessionBudget::ranOut() const
{
    if (m_answered)
        throw SQLSessionBudgetError(m_host, m_seconds);
    throw URLError(URLError::Code::timedOut, m_host);
}

void SQLSessionBudget::spend()
{
    const qint64 left = m_clock->now().msecsTo(m_end);
    if (left <= 0)
        ranOut();
    m_inner->setDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(left));
}

QByteArray SQLSessionBudget::read()
{
    spend();
    QByteArray bytes;
    try {
        bytes = m_inner->read();
    } catch (const URLError &error) {
        // The stream's wait ends with the budget (its own is no longer).
        if (error.code() == URLError::Code::timedOut && m_answered)
            ranOut();
        // Before the first answer the stream's own time-out passes unchanged.
        throw;
    }
    if (!bytes.isEmpty())
        m_answered = true;
    return bytes;
}

void SQLSessionBudget::write(const QByteArray &data)
{
    spend();
    m_inner->write(data);
}

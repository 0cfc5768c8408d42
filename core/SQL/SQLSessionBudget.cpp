#include "SQL/SQLSessionBudget.h"

#include "Support/URLError.h"

#include <cmath>

SQLSessionBudget::SQLSessionBudget(std::unique_ptr<WireStream> inner, double seconds, QString host,
                                   std::shared_ptr<const Clock> clock)
    : m_inner(std::move(inner)), m_host(std::move(host)), m_clock(std::move(clock))
{
    // Held to a year, so a careless time-out cannot overflow the date.
    const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 86400.0 * 365) : 0.0;
    m_end = m_clock->now().addMSecs(qint64(bounded * 1000));
}

void SQLSessionBudget::spend()
{
    const qint64 left = m_clock->now().msecsTo(m_end);
    if (left <= 0)
        throw URLError(URLError::Code::timedOut, m_host);
    m_inner->setDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(left));
}

QByteArray SQLSessionBudget::read()
{
    spend();
    return m_inner->read();
}

void SQLSessionBudget::write(const QByteArray &data)
{
    spend();
    m_inner->write(data);
}

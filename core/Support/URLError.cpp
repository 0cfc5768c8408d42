/*
 * Turns a transport failure into a sentence for the user and into the category a check reports.
 * Both are worked out on demand from the stored code, host and detail, so nothing is cached or
 * changed.
 */
#include "Support/URLError.h"

// For cannotConnectToHost with host "db" and detail "Connection refused" this gives "Could not
// connect to db (Connection refused)." The time-out, no-network and cancelled sentences leave the
// detail out.
QString URLError::message() const
{
    const QString host = m_host.isEmpty() ? QStringLiteral("the server") : m_host;
    const QString because = m_detail.isEmpty() ? QString() : QStringLiteral(" (") + m_detail + QStringLiteral(")");
    switch (m_code) {
    case Code::badURL:
        return QStringLiteral("The address of ") + host + QStringLiteral(" is not valid") + because + QLatin1Char('.');
    case Code::timedOut:
        return QStringLiteral("The connection to ") + host + QStringLiteral(" timed out.");
    case Code::cannotFindHost:
        return QStringLiteral("The host ") + host + QStringLiteral(" could not be found") + because + QLatin1Char('.');
    case Code::cannotConnectToHost:
        return QStringLiteral("Could not connect to ") + host + because + QLatin1Char('.');
    case Code::networkConnectionLost:
        return QStringLiteral("The connection to ") + host + QStringLiteral(" was lost") + because + QLatin1Char('.');
    case Code::notConnectedToInternet:
        return QStringLiteral("This computer is not connected to a network.");
    case Code::secureConnectionFailed:
        return QStringLiteral("A secure connection to ") + host + QStringLiteral(" could not be made") + because
               + QLatin1Char('.');
    case Code::cancelled:
        return QStringLiteral("The connection to ") + host + QStringLiteral(" was cancelled.");
    // Leaves the switch for the general sentence below. With no default label, compilers can warn
    // when a new code is not handled.
    case Code::unknown:
        break;
    }
    return QStringLiteral("The connection to ") + host + QStringLiteral(" failed") + because + QLatin1Char('.');
}

CheckErrorCategory URLError::checkCategory() const
{
    return m_code == Code::timedOut ? CheckErrorCategory::timeout : CheckErrorCategory::network;
}

#pragma once
// The transport failures of connections this program opens itself (database
// wire streams, mail channels): what went wrong, named as URL-loading codes so
// every caller reads them alike, with the host it happened on.

#include "Support/Errors.h"

#include <QtCore/QString>

class URLError : public QuenlarkError {
public:
    enum class Code {
        badURL,                 // the address cannot be used (a port out of range, an empty host)
        timedOut,               // nothing moved within the time-out
        cannotFindHost,         // the host name does not resolve
        cannotConnectToHost,    // refused, unreachable, or no route
        networkConnectionLost,  // the peer closed or reset an open connection
        notConnectedToInternet, // no network at all
        secureConnectionFailed, // the TLS handshake failed for a reason other than the certificate
        cancelled,              // the connection was closed by this side
        unknown,
    };

    explicit URLError(Code code, QString host = {}, QString detail = {})
        : m_code(code), m_host(std::move(host)), m_detail(std::move(detail)) {}

    Code code() const { return m_code; }
    // The host the connection was for; may be empty.
    const QString &host() const { return m_host; }
    // The system's own words for the cause (an errno text, an OpenSSL reason); may be empty.
    const QString &detail() const { return m_detail; }

    QString message() const override;
    // timedOut reads as a time-out, every other code as a network failure.
    CheckErrorCategory checkCategory() const override;

    bool operator==(const URLError &other) const
    {
        return m_code == other.m_code && m_host == other.m_host && m_detail == other.m_detail;
    }

private:
    Code m_code;
    QString m_host;
    QString m_detail;
};

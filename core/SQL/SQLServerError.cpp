/*
 * Builds the errors of the database connectors and turns them into a sentence for the user and a
 * category for the check. Each factory sets a case and stores only the variable parts: m_text and
 * m_detail hold different things from case to case, and message() puts the fixed words around
 * them. checkCategory() looks at the case alone. Adding a case therefore means a factory, a
 * sentence and a category that agree.
 */
#include "SQL/SQLServerError.h"

#include "Transports/WireStream.h"

#include "Support/Redaction.h"

using namespace Qt::StringLiterals;

// The optional name selects the sentence: with it, message() names the missing connector and lists
// the available ones; without it, it says that none exists yet.
SQLServerError SQLServerError::noConnector(QString product, std::optional<QString> name, QStringList available)
{
    SQLServerError e(Case::noConnector);
    e.m_product = std::move(product);
    e.m_name = std::move(name);
    e.m_available = std::move(available);
    return e;
}

// Works on a copy, so the caught error stays as it was. Only the text and the detail are cleaned;
// product, connector name and the list of available names are carried over unchanged.
SQLServerError SQLServerError::redacting(const QString &secret) const
{
    SQLServerError e = *this;
    e.m_text = Redaction::redacted(m_text, secret);
    if (m_detail)
        e.m_detail = Redaction::redacted(*m_detail, secret);
    return e;
}

// NAME is used twice, for the factory and for its Case, so the two have to be spelled alike.
// Factories that need more than one text are written out below.
#define QUENLARK_TEXT_CASE(NAME)                                                                   \
    SQLServerError SQLServerError::NAME(QString message)                                           \
    {                                                                                              \
        SQLServerError e(Case::NAME);                                                              \
        e.m_text = std::move(message);                                                             \
        return e;                                                                                  \
    }

QUENLARK_TEXT_CASE(invalid)
QUENLARK_TEXT_CASE(unknownKind)
QUENLARK_TEXT_CASE(loginRefused)
QUENLARK_TEXT_CASE(notAllowed)
QUENLARK_TEXT_CASE(noDatabase)
QUENLARK_TEXT_CASE(readOnly)
QUENLARK_TEXT_CASE(tooManyConnections)
QUENLARK_TEXT_CASE(malformed)
#undef QUENLARK_TEXT_CASE

SQLServerError SQLServerError::passwordRefused(QString product, QString message)
{
    SQLServerError e(Case::passwordRefused);
    e.m_product = std::move(product);
    e.m_text = std::move(message);
    return e;
}

SQLServerError SQLServerError::tlsUnavailable(QString product)
{
    SQLServerError e(Case::tlsUnavailable);
    e.m_product = std::move(product);
    return e;
}

// The host goes into m_text and the reason into m_detail, which is how message() reads them back.
SQLServerError SQLServerError::untrustedCertificate(QString host, QString reason)
{
    SQLServerError e(Case::untrustedCertificate);
    e.m_text = std::move(host);
    e.m_detail = std::move(reason);
    return e;
}

// The code is optional: "no such table" with code "42P01" reads "no such table (42P01)", and
// without a code the message stands alone.
SQLServerError SQLServerError::sql(QString message, std::optional<QString> code)
{
    SQLServerError e(Case::sql);
    e.m_text = std::move(message);
    e.m_detail = std::move(code);
    return e;
}

SQLServerError SQLServerError::timedOut()
{
    return SQLServerError(Case::timedOut);
}

QString SQLServerError::message() const
{
    // The switch has no default, so a compiler that warns about unhandled enum values can point
    // out a case added without a sentence.
    switch (m_case) {
    case Case::noConnector:
        if (m_name) {
            return u"No "_s + m_product + u" connector named \""_s + *m_name + u"\". Available: "_s
                + (m_available.isEmpty() ? u"none"_s : m_available.join(u", "_s)) + u'.';
        }
        return u"No "_s + m_product + u" connector yet. Add one in Settings › Connectors."_s;
    // These texts are shown as given, so their callers have to pass complete sentences. The other
    // cases add words of their own.
    case Case::invalid:
    case Case::noDatabase:
        return m_text;
    case Case::unknownKind:
        return m_text + u" is not a monitor type this version runs."_s;
    case Case::passwordRefused:
        return m_product + u" refused the user or the password: "_s + m_text;
    case Case::loginRefused:
        return u"The server refused the sign-in: "_s + m_text;
    case Case::notAllowed:
        return u"Signed in, but not allowed: "_s + m_text;
    case Case::readOnly:
        return u"Monitors only read, in a read-only transaction; the server refused a write: "_s + m_text;
    case Case::tlsUnavailable:
        return u"This "_s + m_product
            + u" server does not offer TLS. Turn TLS on at the server, or, for a server on this computer only, set TLS to \""_s
            + WireTLSs::label(WireTLS::disable) + u"\"."_s;
    case Case::untrustedCertificate:
        return u"The certificate of "_s + m_text + u" could not be verified ("_s + m_detail.value_or(QString())
            + u"). If the server uses its own certificate authority (Cloud SQL, some RDS setups), set TLS to \"Encrypted, server not verified\"."_s;
    case Case::tooManyConnections:
        return u"The server has no room for another connection: "_s + m_text;
    case Case::sql:
        return m_detail ? m_text + u" ("_s + *m_detail + u')' : m_text;
    // Expects a phrase without a full stop: "a SCRAM challenge that cannot be read" becomes
    // "Unexpected answer from the server: a SCRAM challenge that cannot be read."
    case Case::malformed:
        return u"Unexpected answer from the server: "_s + m_text + u'.';
    case Case::timedOut:
        return u"The query ran past its time and was cancelled."_s;
    }
    // Reached only if m_case holds a value outside the cases above.
    return m_text;
}

CheckErrorCategory SQLServerError::checkCategory() const
{
    // Cases are grouped by what has to change. Missing TLS counts as configuration, since a
    // setting resolves it, while an unverified certificate counts as auth, together with a refused
    // password. A missing database is notFound and a refused write is a query error.
    switch (m_case) {
    case Case::noConnector:
    case Case::invalid:
    case Case::unknownKind:
    case Case::tlsUnavailable:
        return CheckErrorCategory::configuration;
    case Case::passwordRefused:
    case Case::loginRefused:
    case Case::untrustedCertificate:
        return CheckErrorCategory::auth;
    case Case::notAllowed:
        return CheckErrorCategory::permission;
    case Case::noDatabase:
        return CheckErrorCategory::notFound;
    case Case::readOnly:
    case Case::sql:
        return CheckErrorCategory::query;
    case Case::tooManyConnections:
        return CheckErrorCategory::rateLimited;
    case Case::malformed:
        return CheckErrorCategory::server;
    case Case::timedOut:
        return CheckErrorCategory::timeout;
    }
    return CheckErrorCategory::other;
}

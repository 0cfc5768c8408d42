#pragma once
// The one error of the connectors that reach a database server by host and
// port, of their wire sessions and of their sign-ins. Its sentence never
// holds a password.

#include "Connectors/Connectors.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

class SQLServerError : public ProviderError {
public:
    enum class Case {
        noConnector,
        invalid,
        unknownKind,
        passwordRefused,
        loginRefused,
        notAllowed,
        noDatabase,
        readOnly,
        tlsUnavailable,
        untrustedCertificate,
        tooManyConnections,
        sql,
        malformed,
        timedOut,
    };

    static SQLServerError noConnector(QString product, std::optional<QString> name, QStringList available);
    static SQLServerError invalid(QString message);
    static SQLServerError unknownKind(QString kind);
    static SQLServerError passwordRefused(QString product, QString message);
    static SQLServerError loginRefused(QString message);
    static SQLServerError notAllowed(QString message);
    static SQLServerError noDatabase(QString message);
    static SQLServerError readOnly(QString message);
    static SQLServerError tlsUnavailable(QString product);
    static SQLServerError untrustedCertificate(QString host, QString reason);
    static SQLServerError tooManyConnections(QString message);
    static SQLServerError sql(QString message, std::optional<QString> code);
    static SQLServerError malformed(QString message);
    static SQLServerError timedOut();

    Case errorCase() const { return m_case; }
    // The product ("PostgreSQL", "MySQL") of noConnector, passwordRefused and
    // tlsUnavailable.
    const QString &product() const { return m_product; }
    // The connector name of noConnector.
    const std::optional<QString> &name() const { return m_name; }
    const QStringList &available() const { return m_available; }
    // The payload text: the server's or the check's message, the kind id of
    // unknownKind, the host of untrustedCertificate.
    const QString &text() const { return m_text; }
    // The reason of untrustedCertificate, the code of sql.
    const std::optional<QString> &detail() const { return m_detail; }

    // The same error with `secret` (and every long run of its characters)
    // taken out of the texts that came from the server, which may echo it.
    SQLServerError redacting(const QString &secret) const;

    QString message() const override;
    CheckErrorCategory checkCategory() const override;
    bool isThrottle() const override { return m_case == Case::tooManyConnections; }

    bool operator==(const SQLServerError &other) const
    {
        return m_case == other.m_case && m_product == other.m_product && m_name == other.m_name
            && m_available == other.m_available && m_text == other.m_text && m_detail == other.m_detail;
    }

private:
    explicit SQLServerError(Case c) : m_case(c) {}

    Case m_case;
    QString m_product;
    std::optional<QString> m_name;
    QStringList m_available;
    QString m_text;
    std::optional<QString> m_detail;
};

#pragma once
// The one error of the web layer (HTTP endpoints and pages, feeds, status
// pages, calendar feeds, local probes) and of the parsers those connectors
// share (key:value queries, JSON values and paths, web addresses, forms),
// which report malformed input as `invalid`.
//
// No case carries a credential: addresses are display forms, and a redirect
// target has had the connector's key removed before it gets here.

#include "Support/Errors.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

class WebError : public ProviderError {
public:
    enum class Kind {
        noConnector,
        invalid,
        refused,
        forbidden,
        notFound,
        moved,
        tooLarge,
        unreadable,
        status,
        unknownKind,
    };

    // `provider` as users see it; `name` the connector a monitor asked for.
    static WebError noConnector(QString provider, std::optional<QString> name, QStringList available);
    static WebError invalid(QString message);
    static WebError refused(QString address);
    static WebError forbidden(QString address);
    // Also used for a 410 answer.
    static WebError notFound(QString address);
    static WebError moved(QString address, std::optional<QString> to);
    static WebError tooLarge(QString address, qint64 limit);
    static WebError unreadable(QString address, QString detail);
    static WebError status(QString address, int status);
    static WebError unknownKind(QString kind);

    Kind kind() const { return m_kind; }
    // The address display of the address-carrying cases.
    const QString &address() const { return m_address; }
    const QString &provider() const { return m_address; }
    const std::optional<QString> &name() const { return m_optional; }
    const QStringList &available() const { return m_available; }
    const std::optional<QString> &to() const { return m_optional; }
    qint64 limit() const { return m_number; }
    const QString &detail() const { return m_text; }
    int httpStatus() const { return int(m_number); }
    // The monitor kind id of unknownKind.
    const QString &monitorKind() const { return m_text; }

    QString message() const override;
    CheckErrorCategory checkCategory() const override;

    bool operator==(const WebError &other) const;

private:
    explicit WebError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_address;                 // address; provider of noConnector
    QString m_text;                    // invalid's message, unreadable's detail, unknownKind's kind
    std::optional<QString> m_optional; // noConnector's name, moved's target
    QStringList m_available;
    qint64 m_number = 0;               // tooLarge's limit, status's code
};

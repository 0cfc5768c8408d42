#pragma once
// What the Jira and Confluence connectors share before and during their
// requests: the site check of a typed Atlassian address (Cloud or a
// self-hosted Data Center site under a context path), the credential (Basic
// e-mail:token for Cloud, Bearer for Data Center) with every text derived
// from the secret, and the client that sends it and reads Atlassian's
// answers, parameterised by the connector's error class.

#include "REST/JSONBody.h"
#include "REST/RESTConnection.h"
#include "Support/AccessToken.h"
#include "Support/Errors.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>
#include <variant>

namespace AtlassianSite {

// The two domains Cloud sites live under, each written with its dot.
const QStringList &cloudSuffixes();
// A host is a Cloud site's when it equals a Cloud domain or ends in "." and
// it: "acme.atlassian.net" is, "evilatlassian.net" is not.
bool isCloudHost(const QString &host);
// Example addresses shown in sentences.
QString exampleCloudSite();
QString exampleServerSite();

// The typed text as an address (https:// put in front when it names no scheme).
std::optional<QUrl> components(const QString &typed);
// The site's own name (Cloud), or its host's first labels, joined by "-".
QString suggestedName(const QString &typed);

// The sentence when the typed site cannot be used, else the site address:
// https, lower-case host, any port, and (self-hosted only) the context path
// without a trailing "/".
std::variant<QUrl, QString> check(const QString &typed, const QString &service);

template <ProviderErrorType E>
std::variant<QUrl, E> address(const QString &typed)
{
    auto checked = check(typed, E::service());
    if (const QString *sentence = std::get_if<QString>(&checked))
        return E::invalid(*sentence);
    return std::get<QUrl>(checked);
}

} // namespace AtlassianSite

struct AtlassianCredential {
    AccessToken authorization;
    QList<AccessToken> secrets;

    // "Basic " + Base64(email ":" token); the token and the Base64 text are secrets.
    static AtlassianCredential cloud(const QString &email, const QString &token);
    // "Bearer " + token; the token is the secret.
    static AtlassianCredential dataCenter(const QString &token);
};

namespace AtlassianReplies {

// The reasons of an Atlassian error body ("errorMessages", "errors" as an
// object or a list, "data.errors[].message.translation", "message").
QStringList reasons(QByteArrayView body);
// Whether the site answered as nobody although credentials were sent.
bool fellBackToAnonymous(const HTTPReply &reply);

} // namespace AtlassianReplies

// What an error class gives the Atlassian client:
//     static QString service();                        // "Jira", "Confluence"
//     static E invalid(QString sentence);
//     static E refused(QStringList reasons);           // a 400
//     static std::optional<E> denied(int status, const QStringList &reasons, const QUrl &site);
template <typename E>
concept AtlassianFailure = ProviderErrorType<E> && requires(const QStringList &reasons, const QUrl &site) {
    { E::service() } -> std::convertible_to<QString>;
    { E::refused(reasons) } -> std::convertible_to<E>;
    { E::denied(401, reasons, site) } -> std::same_as<std::optional<E>>;
};

template <AtlassianFailure E>
class AtlassianClient {
public:
    AtlassianClient(QUrl site, std::optional<AtlassianCredential> credential, std::shared_ptr<HTTPFetching> http)
        : m_site(std::move(site)), m_credential(std::move(credential)),
          m_connection(m_site, headers(m_credential, false), secretTexts(m_credential), http),
          m_posting(m_site, headers(m_credential, true), secretTexts(m_credential), std::move(http))
    {
    }

    const QUrl &site() const { return m_site; }
    bool hasCredential() const { return m_credential.has_value(); }
    QString redact(const QString &text) const { return m_connection.redact(text); }

    // The path's pieces under the site (a context path kept in front), the
    // query pairs in their order.
    QUrl url(const QString &path, const QList<URLEncoding::QueryItem> &query = {}) const
    {
        if (auto made = m_connection.url(RESTConnection::pathComponents(path), query))
            return *made;
        throw E::invalid(QStringLiteral("The query cannot be sent to ") + E::service() + QStringLiteral(" as written."));
    }

    // One GET whose reply passed check(); its body is not read yet.
    HTTPReply fetch(const QString &path, const QList<URLEncoding::QueryItem> &query = {}) const
    {
        const QUrl address = url(path, query);
        refuseForeign(address);
        HTTPReply reply = m_connection.get(address, {}, E::service());
        check(reply);
        return reply;
    }

    template <typename T>
    T get(const QString &path, const QList<URLEncoding::QueryItem> &query = {}) const
    {
        return read<T>(fetch(path, query));
    }

    template <typename T>
    T post(const QString &path, const QList<URLEncoding::QueryItem> &query, const QByteArray &json) const
    {
        const QUrl address = url(path, query);
        refuseForeign(address);
        return decode<T>(m_posting.post(address, json, E::service()));
    }

    // Throws the failure a reply is, whatever its status.
    void check(const HTTPReply &reply) const
    {
        if (m_credential && AtlassianReplies::fellBackToAnonymous(reply))
            throw HTTPFetchError::unauthorized();
        if (reply.status == 400 || reply.status == 401 || reply.status == 403) {
            QStringList reasons;
            for (const QString &reason : AtlassianReplies::reasons(reply.body))
                reasons.append(m_connection.redact(reason));
            if (reply.status == 400)
                throw E::refused(reasons);
            if (std::optional<E> denied = E::denied(reply.status, reasons, m_site))
                throw *denied;
        }
        if (const std::optional<HTTPFetchError> failed = HTTPFetchError::check(reply))
            throw *failed;
    }

    template <typename T>
    T decode(const HTTPReply &reply) const
    {
        check(reply);
        return read<T>(reply);
    }
    // A checked reply's body as T, in the service's words when it does not fit.
    template <typename T>
    static T read(const HTTPReply &reply)
    {
        return JSONBody::decode<T>(reply.body, E::service(), JSONKeyDecoding::useDefaultKeys);
    }

private:
    static HTTPHeaders headers(const std::optional<AtlassianCredential> &credential, bool posting)
    {
        HTTPHeaders made{{QStringLiteral("Accept"), QStringLiteral("application/json")}};
        if (credential)
            made.insert(QStringLiteral("Authorization"), credential->authorization.secret);
        if (posting)
            made.insert(QStringLiteral("X-Atlassian-Token"), QStringLiteral("no-check"));
        return made;
    }
    static QStringList secretTexts(const std::optional<AtlassianCredential> &credential)
    {
        QStringList texts;
        if (credential) {
            for (const AccessToken &secret : credential->secrets)
                texts.append(secret.secret);
        }
        return texts;
    }
    void refuseForeign(const QUrl &address) const
    {
        if (auto problem = m_connection.addressProblem(address, E::service(), {}))
            throw E::invalid(*problem);
    }

    QUrl m_site;
    std::optional<AtlassianCredential> m_credential;
    RESTConnection m_connection;
    RESTConnection m_posting;
};

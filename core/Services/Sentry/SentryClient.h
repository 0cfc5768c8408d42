#pragma once
// The bottom of the Sentry connector: the address of a Sentry server (the
// hosted service in its regions, or a self-hosted one over https) and the
// region roots it may hand out, the connector's error class with its
// sentences and check-log categories, and the client that reads paths below
// a root's "api/0/" with a bearer token, page by page.

#include "REST/Paging.h"
#include "REST/ServiceErrors.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>
#include <variant>

namespace SentryNames {
// The hosted service's host, and the example self-hosted address of messages.
inline QString cloudHost() { return QStringLiteral("sentry.io"); }
inline QString exampleServer() { return QStringLiteral("https://sentry.example.com"); }
// The markers Sentry puts at the start of personal and organization tokens.
inline QString personalTokenPrefix() { return QStringLiteral("sntryu_"); }
inline QString organizationTokenPrefix() { return QStringLiteral("sntrys_"); }
// "Sentry's rate limit was reached; the next check tries again."
QString rateLimitNote();
} // namespace SentryNames

enum class SentryErrorKind { noConnector, invalid, refused, notVisible, unknownKind, merged, moved };

class SentryError : public ServiceErrorTable<SentryError, SentryErrorKind> {
public:
    using Kind = SentryErrorKind;

    static SentryError notVisible(QString organization, QStringList sees);
    static SentryError merged() { return of(Kind::merged); }
    static SentryError moved() { return of(Kind::moved); }

    static const Rows &rows();
    bool operator==(const SentryError &other) const { return sameBase(other); }

    // What the REST layer reads of the error class.
    static QString service() { return QStringLiteral("Sentry"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    using ServiceErrorTable::message;
    // The "detail" of an error body: a string, or an array of strings joined
    // by spaces; nothing otherwise.
    static std::optional<QString> message(QByteArrayView body);
    static RESTError<SentryError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                          const std::optional<QString> &said, const std::optional<QString> &about,
                                          const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
};

// A Sentry server's address: always https, the hosted service's one address
// for every region and organization sub-domain of it, or a self-hosted
// server's lower-cased host (and port) with the path as typed.
struct SentryAddress {
    QUrl url;

    static const SentryAddress &cloud();
    // An empty text is the hosted service; http is refused.
    static std::variant<SentryAddress, SentryError> parse(const std::optional<QString> &text);

    bool isCloud() const { return *this == cloud(); }
    // Host, ":" and port when given, then the path.
    QString name() const;
    // A region root the server reported, when the token may be sent there:
    // https without user information, port or query; on the hosted service a
    // host inside its domain by whole labels, else exactly this host and port.
    std::optional<QUrl> region(const std::optional<QString> &text) const;

    bool operator==(const SentryAddress &other) const { return url == other.url; }
};

class SentryClient {
public:
    using REST = RESTClient<SentryError>;

    // A client of one API root: "Authorization: Bearer <token>", the token as
    // the one secret to redact.
    SentryClient(QUrl root, const QString &token, std::shared_ptr<HTTPFetching> http);

    const QUrl &root() const { return m_root; }
    const REST &rest() const { return m_rest; }
    // "SentryClient(<root>)": never the token.
    QString description() const;

    // The piece unchanged when it can stand as one path component; else
    // SentryError::invalid "<piece> cannot be sent to Sentry as written.".
    static QString segment(const QString &piece);

    // The address of the components below "api/0/", each percent-encoded once,
    // ending in "/" (Sentry's collection and object paths all do), with the
    // query items in the layer's percent-encoding.
    QUrl url(const QStringList &components, const QList<URLEncoding::QueryItem> &query = {}) const;

    // One GET through the failure mapping.
    HTTPReply get(const QUrl &url) const;
    template <typename T>
    T get(const QStringList &components, const QList<URLEncoding::QueryItem> &query = {}) const
    {
        return REST::decode<T>(get(url(components, query)));
    }

    template <typename T>
    struct Pages {
        QList<T> items;
        bool complete = true;
        std::optional<QString> note;
    };

    // Follows the "link" header's next page marked results="true" on the same
    // host, at most 10 pages; stops early (incomplete, with the note) when
    // Sentry says no request is left, and (complete) when `more` answers false
    // for the page just read. A page already read, or one holding only items
    // already read, ends the list incomplete; no item is kept twice.
    template <typename T>
    Pages<T> pages(const QStringList &components, const QList<URLEncoding::QueryItem> &query,
                   const std::function<bool(const QList<T> &)> &more = {}) const
    {
        struct Page {
            QList<T> items;
            bool goOn = true;
        };
        Pages<T> result;
        const Paging::Rule<Page> rule = [&](const Paging::Seen &seen, const Page &page) {
            const std::optional<QUrl> next = nextPage(seen.reply, seen.url);
            if (!next || !page.goOn)
                return Paging::Next::end();
            if (seen.reply.header(u"x-sentry-rate-limit-remaining") == QStringLiteral("0")) {
                result.note = SentryNames::rateLimitNote();
                return Paging::Next::stop();
            }
            return Paging::Next::follow(*next);
        };
        Paging::Pages<T> read = Paging::collect<T, Page>(
            url(components, query), [&](const QUrl &address) { return get(address); },
            [&](const HTTPReply &reply) {
                Page page{REST::decode<QList<T>>(reply)};
                page.goOn = !more || more(page.items);
                return page;
            },
            [](Page &page) { return std::move(page.items); }, rule);
        result.items = std::move(read.items);
        result.complete = read.complete;
        return result;
    }

private:
    // The next page a reply names; throws when it points away from this root.
    std::optional<QUrl> nextPage(const HTTPReply &reply, const QUrl &current) const;

    QUrl m_root;
    REST m_rest;
};

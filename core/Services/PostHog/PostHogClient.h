#pragma once
// The bottom of the PostHog connector: a project's address (cloud or
// self-hosted, ingestion hosts read as the web host), the connector's error
// with its sentences and its mapping of failed replies, and the client of a
// personal API key: GETs of records and the POST of a read-only query.

#include "REST/ServiceErrors.h"

#include <QtCore/QUrl>

enum class PostHogErrorKind { noConnector, invalid, notAllowed, refused, notFound, notATrend, unknownKind, keyRefused };

class PostHogError : public ServiceErrorTable<PostHogError, PostHogErrorKind> {
public:
    using Kind = PostHogErrorKind;

    static PostHogError notAllowed(QString text) { return of(Kind::notAllowed, std::move(text)); }
    static PostHogError notFound(QString what) { return of(Kind::notFound, std::move(what)); }
    static PostHogError notATrend(QString insight) { return of(Kind::notATrend, std::move(insight)); }
    static PostHogError keyRefused() { return of(Kind::keyRefused); }

    static const Rows &rows();
    bool operator==(const PostHogError &other) const { return sameBase(other); }

    static QString service() { return QStringLiteral("PostHog"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    using ServiceErrorTable::message;
    // The "detail" of an error body.
    static std::optional<QString> message(QByteArrayView body);
    static RESTError<PostHogError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                           const std::optional<QString> &said, const std::optional<QString> &about,
                                           const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
};

struct PostHogPlace {
    QUrl host;
    QString project;

    // PostHogError::invalid with the address sentences; plain http only to this computer.
    static PostHogPlace from(const QString &address);
    // "us.posthog.com · project 12345".
    QString detail() const;
    // An address inside the project: host/project/<n>/<path>.
    QString page(const QString &path) const;
    bool operator==(const PostHogPlace &) const = default;
};

namespace PostHogHosts {
QString usWeb();
QString euWeb();
} // namespace PostHogHosts

class PostHogClient {
public:
    // "Authorization: Bearer <key>", the key redacted.
    PostHogClient(PostHogPlace place, const QString &key, std::shared_ptr<HTTPFetching> http);

    PostHogPlace place;
    RESTClient<PostHogError> rest;

    QString description() const { return QStringLiteral("PostHogClient(") + place.detail() + u')'; }
    // api/projects/<n>/<path>/ unless the path starts with "api/"; always a final "/".
    QUrl url(const QString &path, const QList<URLEncoding::QueryItem> &query = {}) const;

    template <typename T>
    T get(const QString &path, const QList<URLEncoding::QueryItem> &query, const QString &about) const
    {
        return RESTClient<PostHogError>::decode<T>(rest.get(url(path, query), about));
    }
    // POSTs {"query": <query>, "refresh": "blocking"} to the project's query endpoint.
    template <typename T>
    T query(const JSONValue &query) const
    {
        JSONObject body;
        body.insert(QStringLiteral("query"), query);
        body.insert(QStringLiteral("refresh"), JSONValue::fromString(QStringLiteral("blocking")));
        return RESTClient<PostHogError>::decode<T>(
            rest.post(url(QStringLiteral("query")), JSONValue::fromObject(body).data(JSONFormat::compact),
                      QStringLiteral("Project ") + place.project));
    }
};

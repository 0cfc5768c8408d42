#pragma once
// The bottom of the dbt Cloud connector: the access URL and account a
// connector reaches (any https host: single-tenant hosts are real), the
// error class with its sentences and categories, and the client of the
// account-scoped version 2 API (one "Token" header, answers in a "data"
// envelope, every account URL ending in "/" and artifact files in ".json").

#include "REST/ServiceErrors.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace DbtCloudNames {
inline QString regionalExample() { return QStringLiteral("ab123.us1.dbt.com"); }
inline QString multiTenantHost() { return QStringLiteral("cloud.getdbt.com"); }
// A dbt time such as "2024-05-01 10:00:00.123456+00:00" (or with "T"):
// date, one space or "T", time with an optional fraction, and a zone.
// Nothing for any other text.
std::optional<QDateTime> time(const std::optional<QString> &text);
// "runtime-error" → "Runtime error".
QString readable(const QString &word);
} // namespace DbtCloudNames

enum class DbtCloudErrorKind { noConnector, invalid, notAllowed, refused, notFound, unknownKind, tokenRefused };

class DbtCloudError : public ServiceErrorTable<DbtCloudError, DbtCloudErrorKind> {
public:
    using Kind = DbtCloudErrorKind;

    static DbtCloudError notAllowed(std::optional<QString> detail);
    static DbtCloudError notFound(QString what) { return of(Kind::notFound, std::move(what)); }
    static DbtCloudError tokenRefused() { return of(Kind::tokenRefused); }

    static const Rows &rows();
    bool operator==(const DbtCloudError &other) const { return sameBase(other); }

    static QString service() { return QStringLiteral("dbt"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    using ServiceErrorTable::message;
    // "status"."user_message", else "detail".
    static std::optional<QString> message(QByteArrayView body);
    static RESTError<DbtCloudError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                            const std::optional<QString> &said, const std::optional<QString> &about,
                                            const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
};

struct DbtCloudPlace {
    QUrl host;       // "https://host[:port]", no path
    QString account; // a positive 64-bit number in decimal

    // Throws DbtCloudError::invalid with the sentence to show.
    static DbtCloudPlace read(const QString &address, const std::optional<QString> &account);
    // "host · account 12345".
    QString detail() const;
    // The web page "deploy/<account>/<path>".
    QString page(const QString &path) const;
    bool operator==(const DbtCloudPlace &) const = default;
};

class DbtCloudClient {
public:
    DbtCloudClient(DbtCloudPlace place, const QString &token, std::shared_ptr<HTTPFetching> http);

    const DbtCloudPlace &place() const { return m_place; }
    const RESTClient<DbtCloudError> &rest() const { return m_rest; }
    // "DbtCloudClient(host · account 1)": never the token.
    QString description() const;

    // The account URL of a path: ".../api/v2/accounts/<id>/<path>/", no
    // slash after a ".json" file; the query after it.
    QUrl url(const QString &path, const QList<URLEncoding::QueryItem> &query = {}) const;
    // "include_related" = ["a","b"].
    static URLEncoding::QueryItem related(const QStringList &names);

    // One GET, decoded as T (an envelope or a file's own shape).
    template <typename T>
    T file(const QString &path, const QList<URLEncoding::QueryItem> &query, const QString &about) const
    {
        return RESTClient<DbtCloudError>::decode<T>(m_rest.get(url(path, query), about));
    }

    template <typename T>
    struct Envelope {
        T data;
        static Envelope decode(const JsonReader &reader)
        {
            if constexpr (requires { T::decode(reader); })
                return {reader.member(u"data").template decode<T>()};
            else
                return {reader.member(u"data").template decodeList<typename T::value_type>()};
        }
    };

private:
    DbtCloudPlace m_place;
    RESTClient<DbtCloudError> m_rest;
};

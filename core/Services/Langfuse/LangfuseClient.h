#pragma once
// The bottom of the Langfuse connector: the four cloud regions, where a
// project lives (a region or a self-hosted https address), the connector's
// error with its sentences and its mapping of failed replies, and the client
// that reads Langfuse's public API with a project's key pair.

#include "REST/ServiceErrors.h"

#include <QtCore/QUrl>

enum class LangfuseErrorKind { noConnector, invalid, keysRefused, notAllowed, refused, notFound, unknownKind };

class LangfuseError : public ServiceErrorTable<LangfuseError, LangfuseErrorKind> {
public:
    using Kind = LangfuseErrorKind;

    static LangfuseError keysRefused(QString host) { return of(Kind::keysRefused, std::move(host)); }
    static LangfuseError notAllowed(QString text) { return of(Kind::notAllowed, std::move(text)); }
    static LangfuseError notFound(QString what) { return of(Kind::notFound, std::move(what)); }

    static const Rows &rows();
    bool operator==(const LangfuseError &other) const { return sameBase(other); }

    static QString service() { return QStringLiteral("Langfuse"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    using ServiceErrorTable::message;
    // "message", then the reasons of "error" joined by "; ".
    static std::optional<QString> message(QByteArrayView body);
    // A web page where the API should answer.
    static std::optional<RESTError<LangfuseError>> notData(const HTTPReply &reply);
    static RESTError<LangfuseError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                            const std::optional<QString> &said, const std::optional<QString> &about,
                                            const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
};

enum class LangfuseRegion { eu, us, jp, hipaa };

namespace LangfuseRegions {
const QList<LangfuseRegion> &allCases();
QString rawValue(LangfuseRegion region);
std::optional<LangfuseRegion> fromRawValue(QStringView text);
QString host(LangfuseRegion region);
// "EU (cloud.langfuse.com)".
QString title(LangfuseRegion region);
// The start of public and secret keys.
inline QString publicKeyPrefix() { return QStringLiteral("pk-lf-"); }
inline QString secretKeyPrefix() { return QStringLiteral("sk-lf-"); }
} // namespace LangfuseRegions

struct LangfusePlace {
    // Scheme, host, optional port and leading folder; never ends in "/".
    QUrl base;

    // The address wins over the region; LangfuseError::invalid on a bad one,
    // and on plain http to anything but this computer.
    static LangfusePlace from(const QString &region, const QString &address);
    std::optional<LangfuseRegion> region() const;
    // The host, with ":port" when the base has one.
    QString host() const;
    // An address inside the instance; nothing for an empty, "." or ".." segment.
    std::optional<QString> page(const QStringList &segments,
                                const QList<std::pair<QString, std::optional<QString>>> &query = {}) const;
    std::optional<QString> trace(const QString &trace, const std::optional<QString> &project,
                                 const std::optional<QString> &observation) const;
    bool operator==(const LangfusePlace &) const = default;
};

struct LangfuseProject : Wire::Record<LangfuseProject> {
    QString id;
    std::optional<QString> name, organization;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &LangfuseProject::id), Wire::field(u"name", &LangfuseProject::name),
                            Wire::field({u"organization", u"name"}, &LangfuseProject::organization));
    }
};

class LangfuseClient {
public:
    // Basic authorization of the pair; the secret and the credentials are redacted.
    LangfuseClient(LangfusePlace place, const QString &publicKey, const QString &secretKey,
                   std::shared_ptr<HTTPFetching> http);

    LangfusePlace place;
    // The pair's public half (the project's names are kept by it).
    QString publicKey;
    RESTClient<LangfuseError> rest;

    // "LangfuseClient(<host>)".
    QString description() const { return QStringLiteral("LangfuseClient(") + place.host() + u')'; }

    // One GET below "api/public/"; refused keys name the place's host.
    template <typename T>
    T get(const QString &path, const QList<URLEncoding::QueryItem> &query, const QString &about) const
    {
        try {
            return rest.get<T>(QStringLiteral("api/public/") + path, query, about);
        } catch (const LangfuseError &error) {
            if (error.kind() == LangfuseError::Kind::keysRefused)
                throw LangfuseError::keysRefused(place.host());
            throw;
        }
    }
    // The project the keys belong to.
    LangfuseProject project() const;
};

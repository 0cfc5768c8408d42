#pragma once
// The bottom of the Cloudflare connector: its one error class with the
// sentences and check-log categories, the client of the Cloudflare REST API
// (one bearer token), the envelope around every answer, the GraphQL
// analytics answer, a Pages deployment and its pipeline run, and the
// service's deployment and zone state words.

#include "Connectors/PipelineRuns.h"
#include "REST/ServiceErrors.h"
#include "Transports/GraphQL.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <optional>

namespace CloudflareNames {
inline QString apiHost() { return QStringLiteral("api.cloudflare.com"); }
inline QString apiBase() { return QStringLiteral("https://api.cloudflare.com/client/v4"); }
inline QString dashboardHost() { return QStringLiteral("dash.cloudflare.com"); }
inline QString webDomain() { return QStringLiteral("cloudflare.com"); }
// "Post build check" of "post_build-check".
QString readable(const QString &word);
} // namespace CloudflareNames

enum class CloudflareErrorKind { noConnector, invalid, tokenRefused, notAllowed, refused, failed, unknownKind };

class CloudflareError : public ServiceErrorTable<CloudflareError, CloudflareErrorKind> {
public:
    using Kind = CloudflareErrorKind;

    static CloudflareError tokenRefused(std::optional<QString> said);
    static CloudflareError notAllowed(std::optional<QString> about, std::optional<QString> said);

    const std::optional<QString> &about() const { return m_about; }

    static const Rows &rows();
    bool operator==(const CloudflareError &other) const { return sameBase(other) && m_about == other.m_about; }

    static QString service() { return QStringLiteral("Cloudflare"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    using ServiceErrorTable::message;
    // Cloudflare's first error message in an error body.
    static std::optional<QString> message(QByteArrayView body);
    static RESTError<CloudflareError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                              const std::optional<QString> &said, const std::optional<QString> &about,
                                              const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
    std::optional<QString> m_about;
};

using CloudflareClient = RESTClient<CloudflareError>;

struct CloudflareMessage : Wire::Record<CloudflareMessage> {
    std::optional<qint64> code;
    std::optional<QString> message;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"code", &CloudflareMessage::code),
                            Wire::field(u"message", &CloudflareMessage::message));
    }
};

struct CloudflareInfo : Wire::Record<CloudflareInfo> {
    std::optional<qint64> total_pages;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"total_pages", &CloudflareInfo::total_pages)); }
};

// The envelope of every REST answer.
template <typename T>
struct CloudflareEnvelope : Wire::Record<CloudflareEnvelope<T>> {
    std::optional<bool> success;
    std::optional<QList<CloudflareMessage>> errors;
    std::optional<T> result;
    std::optional<CloudflareInfo> result_info;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"success", &CloudflareEnvelope::success),
                            Wire::field(u"errors", &CloudflareEnvelope::errors),
                            Wire::field(u"result", &CloudflareEnvelope::result),
                            Wire::field(u"result_info", &CloudflareEnvelope::result_info));
    }
};

struct CloudflareStage : Wire::Record<CloudflareStage> {
    std::optional<QString> name, status, started_on, ended_on;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"name", &CloudflareStage::name),
                            Wire::field(u"status", &CloudflareStage::status),
                            Wire::field(u"started_on", &CloudflareStage::started_on),
                            Wire::field(u"ended_on", &CloudflareStage::ended_on));
    }
};

struct CloudflareTriggerMetadata : Wire::Record<CloudflareTriggerMetadata> {
    std::optional<QString> branch, commit_hash, commit_message;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"branch", &CloudflareTriggerMetadata::branch),
                            Wire::field(u"commit_hash", &CloudflareTriggerMetadata::commit_hash),
                            Wire::field(u"commit_message", &CloudflareTriggerMetadata::commit_message));
    }
};

struct CloudflareTrigger : Wire::Record<CloudflareTrigger> {
    std::optional<QString> type;
    std::optional<CloudflareTriggerMetadata> metadata;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"type", &CloudflareTrigger::type),
                            Wire::field(u"metadata", &CloudflareTrigger::metadata));
    }
};

struct CloudflarePagesDeployment : Wire::Record<CloudflarePagesDeployment> {
    QString id;
    std::optional<QString> short_id, url, environment, project_name, created_on;
    std::optional<CloudflareStage> latest_stage;
    std::optional<QList<CloudflareStage>> stages;
    std::optional<CloudflareTrigger> deployment_trigger;
    std::optional<bool> is_skipped;
    static constexpr auto wire()
    {
        using D = CloudflarePagesDeployment;
        return Wire::fields(Wire::field(u"id", &D::id), Wire::field(u"short_id", &D::short_id),
                            Wire::field(u"url", &D::url), Wire::field(u"environment", &D::environment),
                            Wire::field(u"project_name", &D::project_name), Wire::field(u"created_on", &D::created_on),
                            Wire::field(u"latest_stage", &D::latest_stage), Wire::field(u"stages", &D::stages),
                            Wire::field(u"deployment_trigger", &D::deployment_trigger),
                            Wire::field(u"is_skipped", &D::is_skipped));
    }

    // The deployment as a run of the project it was listed under.
    PipelineRun run(const QString &account, const QString &project) const;
};

namespace CloudflareStates {
std::pair<std::optional<QString>, ItemDetail::Tone> reading(const std::optional<QString> &status);
std::pair<QString, ItemDetail::Tone> zone(const std::optional<QString> &status);
} // namespace CloudflareStates

namespace CloudflareAPI {

CloudflareClient client(const QString &token, std::shared_ptr<HTTPFetching> http,
                        const QUrl &base = QUrl(CloudflareNames::apiBase()));

// The envelope of one GET.
template <typename T>
CloudflareEnvelope<T> envelope(const CloudflareClient &client, const QString &path,
                               const QList<URLEncoding::QueryItem> &query, const std::optional<QString> &about)
{
    return client.get<CloudflareEnvelope<T>>(path, query, about);
}

// An answer's result; one without it fails as refused (its first error's words).
template <typename T>
T resultOf(const CloudflareClient &client, CloudflareEnvelope<T> &answer)
{
    if (answer.result)
        return std::move(*answer.result);
    if (answer.errors && !answer.errors->isEmpty() && answer.errors->first().message)
        throw CloudflareError::refused(client.redact(*answer.errors->first().message));
    throw CloudflareError::refused(QStringLiteral("the answer has no result."));
}

// The envelope's result; an answer without one fails as refused.
template <typename T>
T result(const CloudflareClient &client, const QString &path, const QList<URLEncoding::QueryItem> &query,
         const std::optional<QString> &about)
{
    CloudflareEnvelope<T> answer = envelope<T>(client, path, query, about);
    return resultOf(client, answer);
}

// Whether a page without its list fails (a check's list) or reads as empty
// (a sign-in test's or picker's list).
enum class ListResult { required, optional };

// Every page of a list, `perPage` at a time and at most five: the page after
// one numbered below the envelope's total pages (or, without a total, after a
// full page) is read next.
template <typename T>
Paging::Pages<T> pages(const CloudflareClient &client, const QString &path, const QList<URLEncoding::QueryItem> &query,
                       int perPage, const std::optional<QString> &about,
                       ListResult needs = ListResult::optional)
{
    using Page = CloudflareEnvelope<QList<T>>;
    const auto numbered = [&](int page) {
        QList<URLEncoding::QueryItem> items = query;
        items.append({QStringLiteral("page"), QString::number(page)});
        items.append({QStringLiteral("per_page"), QString::number(perPage)});
        return client.url(path, items);
    };
    return Paging::collect<T, Page>(
        numbered(1), [&](const QUrl &url) { return client.get(url, about); },
        [](const HTTPReply &reply) { return CloudflareClient::decode<Page>(reply); },
        [&](Page &page) {
            return needs == ListResult::required ? resultOf(client, page) : page.result.value_or(QList<T>());
        },
        Paging::Rule<Page>([&](const Paging::Seen &seen, const Page &page) {
            const int number = seen.pageIndex + 1;
            const bool more = page.result_info && page.result_info->total_pages
                                  ? number < *page.result_info->total_pages && seen.pageItems >= 1
                                  : seen.pageItems >= perPage;
            return more ? Paging::Next::follow(numbered(number + 1)) : Paging::Next::end();
        }),
        5);
}

// The analytics answer's failure: its first error's message when it has
// errors (even beside data), none when it has neither errors nor data.
[[noreturn]] void graphQLFailure(const std::optional<QString> &message, const std::optional<QString> &about);

// One analytics query; its data, or the failure above.
template <typename T>
T graphQL(const CloudflareClient &client, const QString &query, const QVariantMap &variables, const QString &about)
{
    const std::optional<QByteArray> body = GraphQL::body(query, variables);
    if (!body)
        throw CloudflareError::invalid(QStringLiteral("The analytics query cannot be sent to Cloudflare as written."));
    struct Failure : Wire::Record<Failure> {
        std::optional<QString> message;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"message", &Failure::message)); }
    };
    struct Answer : Wire::Record<Answer> {
        std::optional<T> data;
        std::optional<QList<Failure>> errors;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"data", &Answer::data), Wire::field(u"errors", &Answer::errors));
        }
    };
    Answer answer = client.template post<Answer>(QStringLiteral("graphql"), *body, about);
    if (answer.errors && !answer.errors->isEmpty()) {
        const auto &first = answer.errors->first().message;
        graphQLFailure(first ? std::optional<QString>(client.redact(*first)) : std::nullopt, about);
    }
    if (answer.data)
        return std::move(*answer.data);
    graphQLFailure(std::nullopt, about);
}

} // namespace CloudflareAPI

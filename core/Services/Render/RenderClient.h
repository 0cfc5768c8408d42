#pragma once
// The bottom of the Render connector: its one error class with the
// sentences and check-log categories, the client of the Render REST API
// (one bearer key), the cursor paging every list goes through, the records
// the connector reads, and Render's deploy-state words.

#include "Connectors/PipelineRuns.h"
#include "REST/ServiceErrors.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

namespace RenderNames {
// The API's host and base, the dashboard's host, the public web domain.
inline QString apiHost() { return QStringLiteral("api.render.com"); }
inline QString apiBase() { return QStringLiteral("https://api.render.com/v1"); }
inline QString dashboardHost() { return QStringLiteral("dashboard.render.com"); }
inline QString webDomain() { return QStringLiteral("render.com"); }
// "Background worker" of "background_worker": "_" and "-" made spaces, the
// first letter upper-cased.
QString readable(const QString &word);
} // namespace RenderNames

enum class RenderErrorKind { noConnector, invalid, notAllowed, refused, failed, gone, unknownKind, keyRefused };

class RenderError : public ServiceErrorTable<RenderError, RenderErrorKind> {
public:
    using Kind = RenderErrorKind;
    static constexpr Kind tokenCase = Kind::keyRefused;

    static RenderError notAllowed(std::optional<QString> about, std::optional<QString> said);
    static RenderError gone(QString sentence) { return of(Kind::gone, std::move(sentence)); }
    static RenderError keyRefused() { return of(Kind::keyRefused); }

    // What a forbidden request was about, when it said.
    const std::optional<QString> &about() const { return m_about; }

    static const Rows &rows();
    bool operator==(const RenderError &other) const { return sameBase(other) && m_about == other.m_about; }

    static QString service() { return QStringLiteral("Render"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    static RESTError<RenderError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                          const std::optional<QString> &said, const std::optional<QString> &about,
                                          const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
    std::optional<QString> m_about;
};

using RenderClient = RESTClient<RenderError>;

struct RenderService : Wire::Record<RenderService> {
    QString id;
    QString name;
    std::optional<QString> type, ownerId, suspended;
    std::optional<QStringList> suspenders;
    std::optional<QString> dashboardUrl, branch, updatedAt;

    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &RenderService::id), Wire::field(u"name", &RenderService::name),
                            Wire::field(u"type", &RenderService::type),
                            Wire::field(u"ownerId", &RenderService::ownerId),
                            Wire::field(u"suspended", &RenderService::suspended),
                            Wire::field(u"suspenders", &RenderService::suspenders),
                            Wire::field(u"dashboardUrl", &RenderService::dashboardUrl),
                            Wire::field(u"branch", &RenderService::branch),
                            Wire::field(u"updatedAt", &RenderService::updatedAt));
    }
};

struct RenderCommit : Wire::Record<RenderCommit> {
    std::optional<QString> id, message;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &RenderCommit::id), Wire::field(u"message", &RenderCommit::message));
    }
};

struct RenderDeploy : Wire::Record<RenderDeploy> {
    QString id;
    std::optional<RenderCommit> commit;
    std::optional<QString> status, trigger, createdAt, startedAt, finishedAt;

    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &RenderDeploy::id), Wire::field(u"commit", &RenderDeploy::commit),
                            Wire::field(u"status", &RenderDeploy::status),
                            Wire::field(u"trigger", &RenderDeploy::trigger),
                            Wire::field(u"createdAt", &RenderDeploy::createdAt),
                            Wire::field(u"startedAt", &RenderDeploy::startedAt),
                            Wire::field(u"finishedAt", &RenderDeploy::finishedAt));
    }

    // The deploy as a pipeline run of its service.
    PipelineRun run(const RenderService &service) const;
};

// A workspace the key reaches: a team or a personal account.
struct RenderOwner : Wire::Record<RenderOwner> {
    QString id;
    QString name;
    std::optional<QString> type;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &RenderOwner::id), Wire::field(u"name", &RenderOwner::name),
                            Wire::field(u"type", &RenderOwner::type));
    }
};

namespace RenderStates {
// "build_failed", "update_failed", "pre_deploy_failed".
const QStringList &failed();
// A state's text and tone, compared exactly.
std::pair<std::optional<QString>, ItemDetail::Tone> reading(const std::optional<QString> &status);
} // namespace RenderStates

namespace RenderAPI {

// "Authorization: Bearer <key>" and the key as the one secret.
RenderClient client(const QString &key, std::shared_ptr<HTTPFetching> http, const QUrl &base = QUrl(RenderNames::apiBase()));

template <typename T>
using Pages = Paging::Pages<T>;

// One list element: a "cursor" and the record under "service", "deploy" or
// "owner" (the first present, "service" when none is).
template <typename T>
struct Paged {
    std::optional<QString> cursor;
    T item;
    static Paged decode(const JsonReader &reader)
    {
        Paged paged{reader.member(u"cursor").optionalString(), {}};
        QStringView key = u"service";
        for (QStringView each : {QStringView(u"service"), QStringView(u"deploy"), QStringView(u"owner")}) {
            if (reader.member(each).isPresent()) {
                key = each;
                break;
            }
        }
        paged.item = reader.member(key).template decode<T>();
        return paged;
    }
};

// Every page of a list, 100 at a time, at most 5 pages; incomplete only when
// the fifth page was full and its last element carried a cursor.
template <typename T>
Pages<T> pages(const RenderClient &client, const QString &path, QList<URLEncoding::QueryItem> query,
               const std::optional<QString> &about)
{
    using Page = QList<Paged<T>>;
    query.append({QStringLiteral("limit"), QStringLiteral("100")});
    const QUrl first = client.url(path, query);
    return Paging::collect<T, Page>(
        first, [&](const QUrl &url) { return client.get(url, about); },
        [](const HTTPReply &reply) { return RenderClient::decode<Page>(reply); },
        [](Page &page) {
            QList<T> items;
            items.reserve(page.size());
            for (const Paged<T> &each : page)
                items.append(each.item);
            return items;
        },
        Paging::Rule<Page>([](const Paging::Seen &seen, const Page &page) {
            if (page.size() != 100 || !page.last().cursor)
                return Paging::Next::end();
            const auto next = Paging::withQueryItem(seen.url, QStringLiteral("cursor"), *page.last().cursor);
            return next ? Paging::Next::follow(*next) : Paging::Next::stop();
        }),
        5);
}

} // namespace RenderAPI

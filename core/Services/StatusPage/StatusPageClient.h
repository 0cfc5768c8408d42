#pragma once
// Public status pages that publish Statuspage's JSON documents: the listed
// services, a page's address and its documents, the summary and incidents
// records with their one fetch, the words and tones of statuses, and a
// monitor's query with the rows of each kind.

#include "Connectors/KeyValueFilters.h"
#include "Connectors/Items.h"
#include "Connectors/Rows.h"
#include "REST/WireRecord.h"
#include "Support/WebError.h"
#include "Transports/WebFetch.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

struct StatusPageService {
    QString id;
    QString name;
    QString host;

    // The 49 listed services, by id.
    static const QList<StatusPageService> &catalog();
    // The entry whose id is the lower-cased text (not trimmed).
    static std::optional<StatusPageService> named(const QString &text);
    bool operator==(const StatusPageService &) const = default;
};

namespace StatusPageNames {
// The example status page host of messages.
inline QString exampleHost() { return QStringLiteral("status.example.com"); }
} // namespace StatusPageNames

struct StatusPageAddress {
    QUrl base;
    std::optional<StatusPageService> service;

    // A listed id or a page's own address; throws WebError::invalid.
    static StatusPageAddress from(const QString &text);
    // base, "/api/v2/", the document, ".json".
    QUrl api(const QString &document) const;
    QString baseText() const { return QString::fromUtf8(base.toEncoded()); }
    bool operator==(const StatusPageAddress &) const = default;
};

struct StatusPageSummary : Wire::Record<StatusPageSummary> {
    struct Page : Wire::Record<Page> {
        std::optional<QString> id;
        QString name;
        std::optional<QString> url;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &Page::id), Wire::field(u"name", &Page::name),
                                Wire::field(u"url", &Page::url));
        }
    };
    struct Status : Wire::Record<Status> {
        std::optional<QString> indicator, description;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"indicator", &Status::indicator),
                                Wire::field(u"description", &Status::description));
        }
    };
    struct Component : Wire::Record<Component> {
        QString id, name;
        std::optional<QString> status, description;
        std::optional<bool> group;
        std::optional<QString> groupId, updatedAt;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &Component::id), Wire::field(u"name", &Component::name),
                                Wire::field(u"status", &Component::status),
                                Wire::field(u"description", &Component::description),
                                Wire::field(u"group", &Component::group), Wire::field(u"group_id", &Component::groupId),
                                Wire::field(u"updated_at", &Component::updatedAt));
        }
        bool isGroup() const { return group.value_or(false); }
    };
    struct Update : Wire::Record<Update> {
        QString id;
        std::optional<QString> status, body, createdAt, displayAt;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &Update::id), Wire::field(u"status", &Update::status),
                                Wire::field(u"body", &Update::body), Wire::field(u"created_at", &Update::createdAt),
                                Wire::field(u"display_at", &Update::displayAt));
        }
    };
    struct Incident : Wire::Record<Incident> {
        QString id, name;
        std::optional<QString> status, impact, createdAt, updatedAt, startedAt, resolvedAt, shortlink;
        std::optional<QList<Update>> incidentUpdates;
        std::optional<QList<Component>> components;
        static constexpr auto wire()
        {
            return Wire::fields(
                Wire::field(u"id", &Incident::id), Wire::field(u"name", &Incident::name),
                Wire::field(u"status", &Incident::status), Wire::field(u"impact", &Incident::impact),
                Wire::field(u"created_at", &Incident::createdAt), Wire::field(u"updated_at", &Incident::updatedAt),
                Wire::field(u"started_at", &Incident::startedAt), Wire::field(u"resolved_at", &Incident::resolvedAt),
                Wire::field(u"shortlink", &Incident::shortlink),
                Wire::field(u"incident_updates", &Incident::incidentUpdates),
                Wire::field(u"components", &Incident::components));
        }
        // The update created last (the first of equal times); none without updates.
        std::optional<Update> latest() const;
    };
    // The "incidents" document.
    struct Incidents : Wire::Record<Incidents> {
        std::optional<Page> page;
        QList<Incident> incidents;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"page", &Incidents::page), Wire::field(u"incidents", &Incidents::incidents));
        }
    };

    Page page;
    std::optional<Status> status;
    std::optional<QList<Component>> components;
    std::optional<QList<Incident>> incidents;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"page", &StatusPageSummary::page),
                            Wire::field(u"status", &StatusPageSummary::status),
                            Wire::field(u"components", &StatusPageSummary::components),
                            Wire::field(u"incidents", &StatusPageSummary::incidents));
    }

    // One GET of the page's document through the web client; a body that is
    // not the record fails as "<site>: this is not a Statuspage status page
    // (its <document>.json is not Statuspage JSON).".
    template <typename T>
    static T fetch(const QString &document, const StatusPageAddress &page, const WebClient &client);
};

namespace StatusPageDocuments {
HTTPReply get(const QString &document, const StatusPageAddress &page, const WebClient &client);
[[noreturn]] void notStatuspage(const QString &document, const StatusPageAddress &page);
} // namespace StatusPageDocuments

template <typename T>
T StatusPageSummary::fetch(const QString &document, const StatusPageAddress &page, const WebClient &client)
{
    const HTTPReply reply = StatusPageDocuments::get(document, page, client);
    const std::optional<JSONValue> root = JSONValue::parse(reply.body);
    if (!root)
        StatusPageDocuments::notStatuspage(document, page);
    try {
        return Wire::decode<T>(JsonReader(*root));
    } catch (const JSONDecodingError &) {
        StatusPageDocuments::notStatuspage(document, page);
    }
}

namespace StatusPageWords {
struct Word {
    QString text;
    ItemDetail::Tone tone = ItemDetail::Tone::neutral;
    bool operator==(const Word &) const = default;
};
Word component(const std::optional<QString> &status);
Word incident(const std::optional<QString> &status);
Word indicator(const std::optional<QString> &indicator);
std::optional<QString> impact(const std::optional<QString> &impact);
int rank(const std::optional<QString> &level);
// "_" and "-" to spaces, the first character upper-cased.
QString readable(QString text);
// "minor", "major", "critical".
const QStringList &levels();
} // namespace StatusPageWords

// A kind's words: its keys, the ones it repeats, its flags and the key of
// the least level it counts (none: components count every status).
struct StatusPageKindWords {
    QString kind;
    QStringList keys;
    QSet<QString> repeatable;
    QStringList flags;
    QString levelKey;

    static const StatusPageKindWords &incidents();
    static const StatusPageKindWords &components();
    static const StatusPageKindWords &status();
    // WebError::unknownKind for any other kind.
    static const StatusPageKindWords &of(const QString &kind);
};

// A status-page monitor's query, read for its kind before any request.
struct StatusPageQuery {
    StatusPageAddress page;
    std::optional<QString> level;
    bool updates = true;
    QStringList components;
    bool maintenance = true;

    StatusPageQuery(const StatusPageKindWords &kind, const QString &body);
    StatusPageQuery(const QString &kind, const QString &body);

    static KeyValueFilters filters(const StatusPageKindWords &kind, const QString &body);
    static std::optional<QString> levelOf(const KeyValueFilters &filters, const QString &key);
};

namespace StatusPageRows {
const QList<ResultColumn> &incidentColumns();
const QList<ResultColumn> &componentColumns();
const QList<ResultColumn> &statusColumns();
ResultSet incidents(const StatusPageSummary &summary, const StatusPageQuery &query);
ResultSet components(const StatusPageSummary &summary, const StatusPageQuery &query);
ResultSet status(const StatusPageSummary &summary, const StatusPageQuery &query);
QString link(const StatusPageSummary::Incident &incident, const StatusPageSummary &summary,
             const StatusPageAddress &page);
} // namespace StatusPageRows

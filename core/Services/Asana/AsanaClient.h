#pragma once
// The bottom of the Asana connector: Asana's fixed hosts, the connector's one
// error class with its sentences and check-log categories, the Asana flavour
// of the REST client (one Bearer header, Asana's mapping of a failed reply),
// the offset paging of Asana's lists, and the records its replies are read into.

#include "REST/ServiceErrors.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

namespace AsanaNames {
// The API host and the web host are constants: no saved setting ever points
// a client (and its token) anywhere else.
inline QString apiHost() { return QStringLiteral("app.asana.com"); }
inline QString webHost() { return QStringLiteral("app.asana.com"); }
// "https://app.asana.com/api/1.0"
QUrl apiBase();
// "https://app.asana.com/0/my-apps": the developer console's apps page.
QString consoleAddress();
// The example id of messages and placeholders.
inline QString exampleID() { return QStringLiteral("1202178852626547"); }
} // namespace AsanaNames

enum class AsanaErrorKind {
    noConnector,
    invalid,
    refused,
    paidPlan,
    notAllowed,
    failed,
    pickWorkspace,
    unknownKind,
    tokenRefused,
    taskGone
};

class AsanaError : public ServiceErrorTable<AsanaError, AsanaErrorKind> {
public:
    using Kind = AsanaErrorKind;

    // refused: the reason ends with a full stop.
    static AsanaError paidPlan(std::optional<QString> said);
    static AsanaError notAllowed(std::optional<QString> about, std::optional<QString> said);
    static AsanaError pickWorkspace(QStringList names);
    static AsanaError tokenRefused() { return of(Kind::tokenRefused); }
    static AsanaError taskGone() { return of(Kind::taskGone); }

    // notAllowed's subject, when one was named.
    const std::optional<QString> &about() const { return m_about; }
    // pickWorkspace's workspace names.
    const QStringList &workspaces() const { return m_available; }

    static const Rows &rows();

    bool operator==(const AsanaError &other) const { return sameBase(other) && m_about == other.m_about; }

    // What the REST layer reads of the error class.
    static QString service() { return QStringLiteral("Asana"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    using ServiceErrorTable::message;
    // The first of the body's "errors" messages.
    static std::optional<QString> message(QByteArrayView body);
    static RESTError<AsanaError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                         const std::optional<QString> &said, const std::optional<QString> &about,
                                         const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;

    std::optional<QString> m_about;
};

// Anything Asana refers to by id and name (user, project, section, tag,
// workspace, parent task).
struct AsanaNamed : Wire::Record<AsanaNamed> {
    QString gid;
    std::optional<QString> name;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"gid", &AsanaNamed::gid), Wire::field(u"name", &AsanaNamed::name));
    }
    bool operator==(const AsanaNamed &o) const { return gid == o.gid && name == o.name; }
};

struct AsanaTask : Wire::Record<AsanaTask> {
    struct Membership : Wire::Record<Membership> {
        std::optional<AsanaNamed> project;
        std::optional<AsanaNamed> section;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"project", &Membership::project),
                                Wire::field(u"section", &Membership::section));
        }
        bool operator==(const Membership &o) const { return project == o.project && section == o.section; }
    };

    QString gid;
    std::optional<QString> name;
    std::optional<bool> completed;
    std::optional<QString> dueOn, dueAt;
    std::optional<AsanaNamed> assignee;
    std::optional<QString> createdAt, modifiedAt, permalinkUrl;
    std::optional<QList<Membership>> memberships;
    std::optional<QList<AsanaNamed>> tags;
    std::optional<AsanaNamed> parent, workspace;
    std::optional<QString> notes;
    std::optional<qint64> numSubtasks, numLikes;
    std::optional<QList<AsanaNamed>> followers;

    static constexpr auto wire()
    {
        return Wire::fields(
            Wire::field(u"gid", &AsanaTask::gid), Wire::field(u"name", &AsanaTask::name),
            Wire::field(u"completed", &AsanaTask::completed), Wire::field(u"due_on", &AsanaTask::dueOn),
            Wire::field(u"due_at", &AsanaTask::dueAt), Wire::field(u"assignee", &AsanaTask::assignee),
            Wire::field(u"created_at", &AsanaTask::createdAt), Wire::field(u"modified_at", &AsanaTask::modifiedAt),
            Wire::field(u"permalink_url", &AsanaTask::permalinkUrl),
            Wire::field(u"memberships", &AsanaTask::memberships), Wire::field(u"tags", &AsanaTask::tags),
            Wire::field(u"parent", &AsanaTask::parent), Wire::field(u"workspace", &AsanaTask::workspace),
            Wire::field(u"notes", &AsanaTask::notes), Wire::field(u"num_subtasks", &AsanaTask::numSubtasks),
            Wire::field(u"num_likes", &AsanaTask::numLikes), Wire::field(u"followers", &AsanaTask::followers));
    }

    // The first membership that has a project, whole.
    std::optional<Membership> place() const;
    // The gid of every membership's project, in order.
    QStringList projectIDs() const;
};

struct AsanaStory : Wire::Record<AsanaStory> {
    QString gid;
    std::optional<QString> resourceSubtype, text, htmlText;
    std::optional<AsanaNamed> createdBy;
    std::optional<QString> createdAt;

    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"gid", &AsanaStory::gid),
                            Wire::field(u"resource_subtype", &AsanaStory::resourceSubtype),
                            Wire::field(u"text", &AsanaStory::text), Wire::field(u"html_text", &AsanaStory::htmlText),
                            Wire::field(u"created_by", &AsanaStory::createdBy),
                            Wire::field(u"created_at", &AsanaStory::createdAt));
    }
};

struct AsanaNextPage : Wire::Record<AsanaNextPage> {
    std::optional<QString> offset;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"offset", &AsanaNextPage::offset)); }
};

// Every Asana reply wraps its record, or its page of records, in "data".
template <typename T>
struct AsanaEnvelope : Wire::Record<AsanaEnvelope<T>> {
    T data{};
    std::optional<AsanaNextPage> nextPage;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"data", &AsanaEnvelope::data),
                            Wire::field(u"next_page", &AsanaEnvelope::nextPage));
    }
};

using AsanaClient = RESTClient<AsanaError>;

namespace AsanaAPI {

// A client of the fixed API base: "Authorization: Bearer <token>", the token
// as the one secret.
AsanaClient client(const QString &token, std::shared_ptr<HTTPFetching> http);

// One record of a path, unwrapped from its envelope.
template <typename T>
T one(const AsanaClient &client, const QString &path, const QList<URLEncoding::QueryItem> &query,
      const std::optional<QString> &about)
{
    return client.get<AsanaEnvelope<T>>(path, query, about).data;
}

// Reads a list of at most `pages` pages of 100: the caller's query items,
// then "limit", then "offset" from the second page on. No next offset (no
// "next_page", or none in it, or an empty one) ends the list; a page with no
// elements but an offset goes on. A budget of 0 sends nothing and answers an
// incomplete empty list.
template <typename T>
Paging::Pages<T> pages(const AsanaClient &client, const QString &path, QList<URLEncoding::QueryItem> query,
                       const std::optional<QString> &about, int pages)
{
    if (pages <= 0)
        return Paging::Pages<T>{{}, false};
    using Page = AsanaEnvelope<QList<T>>;
    query.append({QStringLiteral("limit"), QStringLiteral("100")});
    return Paging::collect<T, Page>(
        client.url(path, query), [&](const QUrl &url) { return client.get(url, about); },
        [](const HTTPReply &reply) { return AsanaClient::decode<Page>(reply); },
        [](Page &page) { return std::move(page.data); },
        Paging::byCursor<Page>(QStringLiteral("offset"), [](const Page &page) -> std::optional<QString> {
            return page.nextPage ? page.nextPage->offset : std::nullopt;
        }),
        pages);
}

// An Asana id as a row or a reply gives it: digits only.
bool isID(const std::optional<QString> &text);

} // namespace AsanaAPI

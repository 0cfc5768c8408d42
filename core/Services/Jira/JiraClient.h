#pragma once
// The bottom of the Jira connector: its one error class, the wire records of
// Jira's REST API version 2, and the client of one site: a JQL search that
// pages Cloud by token and Data Center by offset (at most ten pages, each
// issue once), and the lookup of the site's Sprint field.

#include "REST/ServiceErrors.h"
#include "Services/Atlassian/Atlassian.h"

enum class JiraErrorKind { invalid, noConnector, refused, unknownKind, noSprintField };

class JiraError : public ServiceErrorTable<JiraError, JiraErrorKind> {
public:
    using Kind = JiraErrorKind;

    static JiraError refused(QStringList reasons);
    static JiraError noSprintField() { return of(Kind::noSprintField); }

    const QStringList &reasons() const { return m_reasons; }

    static const Rows &rows();
    bool operator==(const JiraError &other) const { return sameBase(other) && m_reasons == other.m_reasons; }

    // What the Atlassian client reads of the error class.
    static QString service() { return QStringLiteral("Jira"); }
    static std::optional<JiraError> denied(int, const QStringList &, const QUrl &) { return std::nullopt; }

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
    QStringList m_reasons;
};

enum class JiraDeployment { cloud, dataCenter };

namespace JiraDeployments {
// "cloud" or "datacenter", exactly.
std::optional<JiraDeployment> read(const QString &text);
QString text(JiraDeployment deployment);
} // namespace JiraDeployments

// Jira's times ("2024-05-01T10:00:00.000+0000") read as dates; a fraction is
// cut, never rounded into the next second.
namespace JiraTime {
std::optional<QDateTime> date(const std::optional<QString> &text);
std::optional<QString> epoch(const std::optional<QString> &text);
} // namespace JiraTime

struct JiraNamed : Wire::Record<JiraNamed> {
    std::optional<QString> name;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"name", &JiraNamed::name)); }
};

struct JiraUser : Wire::Record<JiraUser> {
    std::optional<QString> displayName;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"displayName", &JiraUser::displayName)); }
};

struct JiraComment {
    QString id;
    std::optional<JiraUser> author;
    std::optional<QString> body; // absent when Jira sends a rich-text document
    std::optional<QString> created;
    static JiraComment decode(const JsonReader &reader);
};

struct JiraCommentPage : Wire::Record<JiraCommentPage> {
    QList<JiraComment> comments;
    std::optional<qint64> startAt, total;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"comments", &JiraCommentPage::comments),
                            Wire::field(u"startAt", &JiraCommentPage::startAt),
                            Wire::field(u"total", &JiraCommentPage::total));
    }
    // Comments were dropped: the page holds some, and fewer than the issue has after its start.
    bool dropsComments() const;
};

struct JiraSprint {
    std::optional<QString> name, state;
    static JiraSprint decode(const JsonReader &reader);
    // The key=value pairs of a sprint's text form "...[id=7,name=S, 1,state=ACTIVE]".
    static QMap<QString, QString> values(const QString &text);
};

struct JiraFields : Wire::Record<JiraFields> {
    struct Status : Wire::Record<Status> {
        std::optional<QString> id, name;
        std::optional<JiraNamed> statusCategory;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &Status::id), Wire::field(u"name", &Status::name),
                                Wire::field(u"statusCategory", &Status::statusCategory));
        }
    };
    struct Project : Wire::Record<Project> {
        std::optional<QString> key;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"key", &Project::key)); }
    };
    std::optional<QString> summary;
    std::optional<Status> status;
    std::optional<JiraNamed> issuetype, priority;
    std::optional<JiraUser> assignee, reporter;
    std::optional<Project> project;
    std::optional<QString> created, updated, duedate;
    std::optional<JiraCommentPage> comment;
    QList<JiraSprint> sprints; // read by JiraClient from the site's Sprint field
    static constexpr auto wire()
    {
        using F = JiraFields;
        return Wire::fields(Wire::field(u"summary", &F::summary), Wire::field(u"status", &F::status),
                            Wire::field(u"issuetype", &F::issuetype), Wire::field(u"priority", &F::priority),
                            Wire::field(u"assignee", &F::assignee), Wire::field(u"reporter", &F::reporter),
                            Wire::field(u"project", &F::project), Wire::field(u"created", &F::created),
                            Wire::field(u"updated", &F::updated), Wire::field(u"duedate", &F::duedate),
                            Wire::field(u"comment", &F::comment));
    }
};

struct JiraChangelog : Wire::Record<JiraChangelog> {
    struct Item : Wire::Record<Item> {
        std::optional<QString> field, from, fromString, to;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"field", &Item::field), Wire::field(u"from", &Item::from),
                                Wire::field(u"fromString", &Item::fromString), Wire::field(u"to", &Item::to));
        }
    };
    struct History : Wire::Record<History> {
        std::optional<QString> created;
        QList<Item> items;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"created", &History::created), Wire::field(u"items", &History::items));
        }
    };
    QList<History> histories;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"histories", &JiraChangelog::histories)); }
};

struct JiraIssue : Wire::Record<JiraIssue> {
    QString id;
    QString key;
    JiraFields fields;
    std::optional<JiraChangelog> changelog;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &JiraIssue::id), Wire::field(u"key", &JiraIssue::key),
                            Wire::field(u"fields", &JiraIssue::fields), Wire::field(u"changelog", &JiraIssue::changelog));
    }
};

struct JiraSearchPage {
    QList<JiraIssue> issues;
    std::optional<QString> nextPageToken;
    std::optional<bool> isLast;
    std::optional<qint64> total;
    std::optional<QStringList> warningMessages;
    // Reads the page; with a sprint field, each issue's sprints from it.
    static JiraSearchPage read(const JSONValue &root, const std::optional<QString> &sprintField);
};

class JiraClient {
public:
    explicit JiraClient(AtlassianClient<JiraError> atlassian) : m_atlassian(std::move(atlassian)) {}

    const AtlassianClient<JiraError> &atlassian() const { return m_atlassian; }

    struct Search {
        QList<JiraIssue> issues;
        bool isComplete = true;
        QStringList warnings;
    };

    // One search of up to ten pages, each issue id once. On Cloud a search
    // that finds nothing asks Jira to check the JQL: a broken query fails as
    // refused, so it never saves an empty answer as the baseline.
    Search search(const QString &jql, const QStringList &fields, const std::optional<QString> &expand,
                  JiraDeployment deployment, int pageSize, const std::optional<QString> &sprintField) const;
    // The id of the site's Sprint field, or noSprintField.
    QString sprintFieldID() const;

    static constexpr int pageCap = 10;

private:
    JiraSearchPage page(const QString &path, const QList<URLEncoding::QueryItem> &query,
                        const std::optional<QString> &sprintField) const;

    AtlassianClient<JiraError> m_atlassian;
};

#pragma once
// The GitLab monitor queries: each is read from a monitor's query text
// (refusing a text it cannot run with GitLabError::invalid, before any
// request) and run on a GitLab client, one page of at most 100 items per
// project, answering a table of rows.

#include "Connectors/Rows.h"
#include "Services/GitLab/GitLabClient.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>

// "gitlab.review-requests", "gitlab.merge-requests" and "gitlab.issues".
class GitLabChanges final : public GitLabMonitor {
public:
    enum class Kind { reviews, mergeRequests, issues };

    GitLabChanges(const QString &text, Kind kind);

    Kind kind = Kind::mergeRequests;
    QStringList projects;
    QList<URLEncoding::QueryItem> parameters;

    // The scope words with the "scope" value each sends.
    static const QList<std::pair<QString, QString>> &scopes();
    static QStringList scopeWords(Kind kind);
    static const QStringList &mergeRequestStates();
    static const QStringList &issueStates();
    static const QueryWords &words(Kind kind);
    static const QList<ResultColumn> &columns();
    ResultSet run(const GitLabClient &client) const override;
};

// "gitlab.pipelines": pipelines of named projects updated in the last 7 days.
class GitLabPipelines final : public GitLabMonitor {
public:
    GitLabPipelines(const QString &text, const QDateTime &now);

    QStringList projects;
    QList<URLEncoding::QueryItem> parameters;

    static const QStringList &statuses();
    static const QueryWords &words();
    static const QList<ResultColumn> &columns();
    ResultSet run(const GitLabClient &client) const override;
};

// "gitlab.releases": releases of the last 30 days, or tags with is:tag.
class GitLabReleases final : public GitLabMonitor {
public:
    GitLabReleases(const QString &text, const QDateTime &now);

    QStringList projects;
    bool tags = false;
    QDateTime since;
    QDateTime now;

    struct Tag : Wire::Record<Tag> {
        struct Commit : Wire::Record<Commit> {
            std::optional<QString> authorName, createdAt, webUrl;
            static constexpr auto wire()
            {
                return Wire::fields(Wire::field(u"author_name", &Commit::authorName),
                                    Wire::field(u"created_at", &Commit::createdAt),
                                    Wire::field(u"web_url", &Commit::webUrl));
            }
        };
        QString name;
        std::optional<QString> message, createdAt;
        std::optional<Commit> commit;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Tag::name), Wire::field(u"message", &Tag::message),
                                Wire::field(u"created_at", &Tag::createdAt), Wire::field(u"commit", &Tag::commit));
        }
        // The tag's page beside its commit's: ".../-/commit/<sha>" -> ".../-/tags/<name>".
        std::optional<QString> webURL() const;
        // Its own date, else its commit's.
        std::optional<QString> date() const { return createdAt ? createdAt : commit ? commit->createdAt : std::nullopt; }
    };

    static const QueryWords &words();
    static const QList<ResultColumn> &columns();
    ResultSet run(const GitLabClient &client) const override;
};

// "gitlab.todos": the signed-in user's to-do items.
class GitLabTodos final : public GitLabMonitor {
public:
    explicit GitLabTodos(const QString &text);

    QString state = QStringLiteral("pending");
    QSet<QString> actions;
    QSet<QString> types; // GitLab's target type names

    static const QStringList &states();
    static const QStringList &allActions();
    // The query words with GitLab's target type names.
    static const QList<std::pair<QString, QString>> &allTypes();
    static QStringList typeWords();
    static const QueryWords &words();
    static const QList<ResultColumn> &columns();
    ResultSet run(const GitLabClient &client) const override;
};

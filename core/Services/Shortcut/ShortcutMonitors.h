#pragma once
// One check of a Shortcut monitor: a story search as written (with "me" made
// the token's member), the stories that moved into a workflow state lately,
// or the started iterations that end soon; and the rows of each.

#include "Connectors/NameCache.h"
#include "Connectors/Rows.h"
#include "Services/Shortcut/ShortcutClient.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>

#include <variant>

struct ShortcutSession {
    ShortcutClient client;
    NameCache *names = nullptr;
    QString place;
    QDateTime now;
};

// The member that owns the token.
struct ShortcutMe : Wire::Record<ShortcutMe> {
    struct Workspace : Wire::Record<Workspace> {
        std::optional<QString> name, urlSlug;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Workspace::name), Wire::field(u"url_slug", &Workspace::urlSlug));
        }
    };
    QString id;
    std::optional<QString> name;
    QString mentionName;
    std::optional<QString> role;
    std::optional<Workspace> workspace2;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &ShortcutMe::id), Wire::field(u"name", &ShortcutMe::name),
                            Wire::field(u"mention_name", &ShortcutMe::mentionName),
                            Wire::field(u"role", &ShortcutMe::role),
                            Wire::field(u"workspace2", &ShortcutMe::workspace2));
    }
};

struct ShortcutSearch {
    QString query;
    // Whether a word is owner:me or requester:me (with "!" or "-" before it).
    bool namesMe() const;
    // The search with each such word pointed at the member id.
    QString naming(const QString &member) const;
    bool operator==(const ShortcutSearch &) const = default;
};

struct ShortcutStateFilters {
    QString state;
    QString within = QStringLiteral("7d");
    static const QStringList &windows();
    // The words without the check of the state.
    static ShortcutStateFilters reading(const QString &text);
    // The words, then the state: given and all digits.
    explicit ShortcutStateFilters(const QString &text);
    ShortcutStateFilters() = default;
    bool operator==(const ShortcutStateFilters &) const = default;
};

struct ShortcutIterationFilters {
    QString within = QStringLiteral("3d");
    static const QStringList &windows();
    explicit ShortcutIterationFilters(const QString &text);
    ShortcutIterationFilters() = default;
    bool operator==(const ShortcutIterationFilters &) const = default;
};

using ShortcutRequest = std::variant<ShortcutSearch, ShortcutStateFilters, ShortcutIterationFilters>;

namespace ShortcutRequests {
// The query's lines joined by single spaces and trimmed.
QString oneLine(const QString &body);
// The search of a stories query; ShortcutError::invalid for an empty one.
ShortcutSearch search(const QString &body);
} // namespace ShortcutRequests

namespace ShortcutRows {

struct Names {
    QHash<qint64, ShortcutWorkflow::State> statesByID;
    QHash<QString, QString> memberNames;
    Names(const QList<ShortcutWorkflow> &workflows, const QList<ShortcutMember> &members);
    Names() = default;
    // The name of a member, or "Unknown member".
    QString member(const QString &id) const;
};

// "workflows" and "members", one after the other.
Names names(const ShortcutClient &client);

const QList<ResultColumn> &storyColumns();
const QList<ResultColumn> &iterationColumns();
ResultRow story(const ShortcutStory &story, const Names &names);
ResultRow iteration(const ShortcutIteration &iteration);

} // namespace ShortcutRows

class ShortcutMonitor final : public ServiceMonitor<ShortcutSession> {
public:
    ShortcutMonitor(ShortcutRequest request, QDateTime now);

    ShortcutRequest request;
    QDateTime now;

    ResultSet run(const ShortcutSession &session) const override;

    static ResultSet stories(const ShortcutClient &client, const ShortcutSearch &search);
    // The table and the watched state's name.
    static std::pair<ResultSet, QString> stories(const ShortcutClient &client, const ShortcutStateFilters &filters,
                                                 const QDateTime &now);
    static ResultSet iterations(const ShortcutClient &client, const ShortcutIterationFilters &filters,
                                const QDateTime &now);
};

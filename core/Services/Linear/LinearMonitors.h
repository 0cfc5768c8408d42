/*
 * Gives the shapes that carry a Linear monitor from its stored query text to its result rows. A
 * kind and its text become one of three request structs in LinearRequest, a GraphQL answer is
 * decoded into the Wire records, and the row functions turn each record into cells. Those cells
 * are matched to columns() by position only, so a row function and its column list have to change
 * together. In each record wire() pairs a JSON key with a member, so a new member also needs its
 * entry there.
 */
#pragma once
// What a Linear monitor is without talking to Linear: the wire records and
// the fixed documents, the six kinds with their columns, the rows of issues
// and notifications, the filter object read from and written to its text, and
// the request a kind and a query text make.

#include "Connectors/Rows.h"
#include "Services/Linear/LinearClient.h"

#include <QtCore/QDateTime>

#include <variant>

// Shared by assignees, creators, comment authors, history actors, notification actors and update
// authors, so a key added here concerns every document that selects a user.
struct LinearUser : Wire::Record<LinearUser> {
    std::optional<QString> displayName, avatarUrl;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"displayName", &LinearUser::displayName),
                            Wire::field(u"avatarUrl", &LinearUser::avatarUrl));
    }
};

// A comment as it hangs below an issue. Notifications carry a smaller Comment of their own,
// without id, time or author.
struct LinearComment : Wire::Record<LinearComment> {
    QString id;
    std::optional<QString> body, url, createdAt;
    std::optional<LinearUser> user;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &LinearComment::id), Wire::field(u"body", &LinearComment::body),
                            Wire::field(u"url", &LinearComment::url),
                            Wire::field(u"createdAt", &LinearComment::createdAt),
                            Wire::field(u"user", &LinearComment::user));
    }
};

// A GraphQL connection read without its page info: whoever holds it cannot tell whether Linear had
// more nodes. Use LinearPage where that matters.
template <typename Node>
struct LinearNodes : Wire::Record<LinearNodes<Node>> {
    QList<Node> nodes;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"nodes", &LinearNodes::nodes)); }
};

// A connection that can be followed forwards: endCursor of one page goes back to Linear as the
// "after" variable of the next request.
template <typename Node>
struct LinearPage : Wire::Record<LinearPage<Node>> {
    struct Info : Wire::Record<Info> {
        // Starts as false, so a page that was never filled in counts as the last one.
        bool hasNextPage = false;
        // May be absent even when hasNextPage is true; linearIssues() then stops, because there is
        // nothing to send as "after".
        std::optional<QString> endCursor;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"hasNextPage", &Info::hasNextPage),
                                Wire::field(u"endCursor", &Info::endCursor));
        }
    };
    QList<Node> nodes;
    Info pageInfo;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"nodes", &LinearPage::nodes), Wire::field(u"pageInfo", &LinearPage::pageInfo));
    }
};

// Everything except id and identifier is optional, which lets one record hold the answers of
// documents that select different fields. Code reading it must expect a member to be empty because
// it was not asked for, not just because the issue lacks it.
struct LinearIssue : Wire::Record<LinearIssue> {
    struct State : Wire::Record<State> {
        std::optional<QString> id, name, type;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &State::id), Wire::field(u"name", &State::name),
                                Wire::field(u"type", &State::type));
        }
    };
    struct Team : Wire::Record<Team> {
        std::optional<QString> key, name;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"key", &Team::key), Wire::field(u"name", &Team::name));
        }
    };
    struct Project : Wire::Record<Project> {
        std::optional<QString> name;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"name", &Project::name)); }
    };
    struct Cycle : Wire::Record<Cycle> {
        // A double because it arrives as a JSON number, although cycleName() shows it whole, as in
        // "Cycle 12".
        std::optional<double> number;
        std::optional<QString> name, endsAt;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"number", &Cycle::number), Wire::field(u"name", &Cycle::name),
                                Wire::field(u"endsAt", &Cycle::endsAt));
        }
    };
    struct Label : Wire::Record<Label> {
        QString name;
        std::optional<QString> color;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Label::name), Wire::field(u"color", &Label::color));
        }
    };
    // One stay of the issue in a workflow state, beginning at startedAt. Two spans in a row are
    // enough to tell a move: the state that was left and the one entered.
    struct Span : Wire::Record<Span> {
        struct SpanState : Wire::Record<SpanState> {
            std::optional<QString> id, name;
            static constexpr auto wire()
            {
                return Wire::fields(Wire::field(u"id", &SpanState::id), Wire::field(u"name", &SpanState::name));
            }
        };
        std::optional<QString> startedAt;
        std::optional<SpanState> state;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"startedAt", &Span::startedAt), Wire::field(u"state", &Span::state));
        }
    };
    // Comments are paged from the other end than LinearPage: hasPreviousPage tells that older
    // comments exist before the ones held here.
    struct Comments : Wire::Record<Comments> {
        struct Info : Wire::Record<Info> {
            bool hasPreviousPage = false;
            static constexpr auto wire() { return Wire::fields(Wire::field(u"hasPreviousPage", &Info::hasPreviousPage)); }
        };
        QList<LinearComment> nodes;
        std::optional<Info> pageInfo;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"nodes", &Comments::nodes), Wire::field(u"pageInfo", &Comments::pageInfo));
        }
    };
    // One entry of the issue's history. The two states are optional because an entry may record
    // something other than a move between states.
    struct Change : Wire::Record<Change> {
        struct Named : Wire::Record<Named> {
            std::optional<QString> name;
            static constexpr auto wire() { return Wire::fields(Wire::field(u"name", &Named::name)); }
        };
        std::optional<QString> createdAt;
        std::optional<LinearUser> actor;
        std::optional<Named> fromState, toState;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"createdAt", &Change::createdAt), Wire::field(u"actor", &Change::actor),
                                Wire::field(u"fromState", &Change::fromState),
                                Wire::field(u"toState", &Change::toState));
        }
    };

    // id is Linear's internal identity, while identifier is the key people read, such as ENG-12.
    QString id, identifier;
    std::optional<QString> title, url;
    // Runs from 0 to 4, where 0 means no priority, 1 urgent and 4 low. Sorting by the bare number
    // would therefore put issues without a priority ahead of urgent ones.
    std::optional<double> priority;
    // Times stay the text Linear sent and have to be parsed before they are compared. Of the SLA
    // times, slaBreachesAt decides whether there is a status at all: without it slaStatus() gives
    // none.
    std::optional<QString> priorityLabel, createdAt, updatedAt, dueDate, slaBreachesAt, slaHighRiskAt,
        slaMediumRiskAt;
    std::optional<qint64> customerTicketCount;
    std::optional<State> state;
    std::optional<LinearUser> assignee, creator;
    std::optional<Team> team;
    std::optional<Project> project;
    std::optional<Cycle> cycle;
    // Absent and empty differ here: no value means the labels were not in the answer, an empty
    // node list means the issue has none.
    std::optional<LinearNodes<Label>> labels;
    // Filled only by the document issues(true) returns, which linearIssues() asks for in the
    // status kind alone.
    std::optional<LinearNodes<Span>> stateHistory;
    std::optional<QString> description, archivedAt;
    std::optional<double> estimate;
    std::optional<QString> slaStartedAt;
    std::optional<Comments> comments;
    std::optional<LinearNodes<Change>> history;

    static constexpr auto wire()
    {
        return Wire::fields(
            Wire::field(u"id", &LinearIssue::id), Wire::field(u"identifier", &LinearIssue::identifier),
            Wire::field(u"title", &LinearIssue::title), Wire::field(u"url", &LinearIssue::url),
            Wire::field(u"priority", &LinearIssue::priority),
            Wire::field(u"priorityLabel", &LinearIssue::priorityLabel),
            Wire::field(u"createdAt", &LinearIssue::createdAt), Wire::field(u"updatedAt", &LinearIssue::updatedAt),
            Wire::field(u"dueDate", &LinearIssue::dueDate), Wire::field(u"slaBreachesAt", &LinearIssue::slaBreachesAt),
            Wire::field(u"slaHighRiskAt", &LinearIssue::slaHighRiskAt),
            Wire::field(u"slaMediumRiskAt", &LinearIssue::slaMediumRiskAt),
            Wire::field(u"customerTicketCount", &LinearIssue::customerTicketCount),
            Wire::field(u"state", &LinearIssue::state), Wire::field(u"assignee", &LinearIssue::assignee),
            Wire::field(u"creator", &LinearIssue::creator), Wire::field(u"team", &LinearIssue::team),
            Wire::field(u"project", &LinearIssue::project), Wire::field(u"cycle", &LinearIssue::cycle),
            Wire::field(u"labels", &LinearIssue::labels), Wire::field(u"stateHistory", &LinearIssue::stateHistory),
            Wire::field(u"description", &LinearIssue::description),
            Wire::field(u"archivedAt", &LinearIssue::archivedAt), Wire::field(u"estimate", &LinearIssue::estimate),
            Wire::field(u"slaStartedAt", &LinearIssue::slaStartedAt),
            Wire::field(u"comments", &LinearIssue::comments), Wire::field(u"history", &LinearIssue::history));
    }

    // The cycle's name as shown: its own name unless blank, else "Cycle 12" or "Cycle".
    std::optional<QString> cycleName() const;
};

// A notification need not concern an issue or a comment, so both are optional, and both are cut
// down to a few text fields instead of reusing LinearIssue and LinearComment.
struct LinearNotification : Wire::Record<LinearNotification> {
    struct IssueRef : Wire::Record<IssueRef> {
        std::optional<QString> identifier, title, url;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"identifier", &IssueRef::identifier),
                                Wire::field(u"title", &IssueRef::title), Wire::field(u"url", &IssueRef::url));
        }
    };
    struct Comment : Wire::Record<Comment> {
        std::optional<QString> body, url;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"body", &Comment::body), Wire::field(u"url", &Comment::url));
        }
    };
    QString id;
    // linearInbox() compares category with the categories asked for and takes a missing one as the
    // empty string.
    std::optional<QString> type, category, createdAt, readAt, url, inboxUrl, title, subtitle;
    std::optional<LinearUser> actor;
    std::optional<IssueRef> issue;
    std::optional<Comment> comment;
    static constexpr auto wire()
    {
        return Wire::fields(
            Wire::field(u"id", &LinearNotification::id), Wire::field(u"type", &LinearNotification::type),
            Wire::field(u"category", &LinearNotification::category),
            Wire::field(u"createdAt", &LinearNotification::createdAt),
            Wire::field(u"readAt", &LinearNotification::readAt), Wire::field(u"url", &LinearNotification::url),
            Wire::field(u"inboxUrl", &LinearNotification::inboxUrl), Wire::field(u"title", &LinearNotification::title),
            Wire::field(u"subtitle", &LinearNotification::subtitle), Wire::field(u"actor", &LinearNotification::actor),
            Wire::field(u"issue", &LinearNotification::issue), Wire::field(u"comment", &LinearNotification::comment));
    }
};

// One posted project update. linearUpdates() picks by health after the answer has arrived, so the
// document has to select that field even if no column showed it.
struct LinearProjectUpdate : Wire::Record<LinearProjectUpdate> {
    struct Project : Wire::Record<Project> {
        std::optional<QString> name;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"name", &Project::name)); }
    };
    QString id;
    std::optional<QString> health, body, url, createdAt;
    std::optional<LinearUser> user;
    std::optional<Project> project;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &LinearProjectUpdate::id),
                            Wire::field(u"health", &LinearProjectUpdate::health),
                            Wire::field(u"body", &LinearProjectUpdate::body),
                            Wire::field(u"url", &LinearProjectUpdate::url),
                            Wire::field(u"createdAt", &LinearProjectUpdate::createdAt),
                            Wire::field(u"user", &LinearProjectUpdate::user),
                            Wire::field(u"project", &LinearProjectUpdate::project));
    }
};

// The answers of the three monitor requests.
struct LinearIssuesAnswer : Wire::Record<LinearIssuesAnswer> {
    // The only one of the three answers with page info, as the issue list is the only one read
    // over several requests.
    LinearPage<LinearIssue> issues;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"issues", &LinearIssuesAnswer::issues)); }
};
struct LinearInboxAnswer : Wire::Record<LinearInboxAnswer> {
    // Without page info, so a single request is the whole reading of the inbox.
    LinearNodes<LinearNotification> notifications;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"notifications", &LinearInboxAnswer::notifications));
    }
};
struct LinearUpdatesAnswer : Wire::Record<LinearUpdatesAnswer> {
    // Read in one request like the inbox.
    LinearNodes<LinearProjectUpdate> projectUpdates;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"projectUpdates", &LinearUpdatesAnswer::projectUpdates));
    }
};

// The fixed GraphQL documents; filters, cursors and ids only ever travel as variables.
namespace LinearDocuments {
// The documents that never vary come back by reference to one text; issues() returns by value
// because its text depends on the flag.
const QString &issueRowFragment();
const QString &issueDetailFragment();
// The issue list, 50 a page; with the last two state-history spans of each issue when asked.
QString issues(bool withHistory);
const QString &issue();
const QString &notification();
const QString &inbox();
const QString &updates();
// Its answer is read into LinearTestAnswer in LinearProvider.cpp, so the fields selected here and
// that record must agree.
const QString &test();
} // namespace LinearDocuments

// The first four share LinearIssuesRequest and the issue rows; inbox and projects each have a
// request, an answer and a row function of their own.
enum class LinearMonitor { issues, status, triage, sla, inbox, projects };

namespace LinearMonitors {
const QList<LinearMonitor> &allCases();
QString rawValue(LinearMonitor monitor);
// Gives none for an unknown kind. The ids of the issue kinds in LinearProvider::kinds() must be
// known here, because linearIssueKind() dereferences the result without a check.
std::optional<LinearMonitor> fromRawValue(const QString &kind);
bool isIssueKind(LinearMonitor monitor);
const QStringList &timestampColumns();
// The order is a contract with the row functions. For status the list has to hold 22 columns, the
// 19 issue cells followed by the three of Move, since linearIssues() appends those at the end of
// the row.
QList<ResultColumn> columns(LinearMonitor monitor);
// The 19 issue cells at the time of the check.
ResultRow issueRow(const LinearIssue &issue, const QDateTime &now);
// "Breached", "HighRisk", "MediumRisk", "LowRisk", or none without a breach time.
std::optional<QString> slaStatus(const LinearIssue &issue, const QDateTime &now);
// Cells follow columns(LinearMonitor::inbox), the list linearInbox() sets beside them.
ResultRow inboxRow(const LinearNotification &notification);
// Cells follow columns(LinearMonitor::projects) in the same way.
ResultRow updateRow(const LinearProjectUpdate &update);
// The extra cells of a status row, appended in the order from, since, state. Each may be empty.
struct Move {
    std::optional<QString> from, since, state;
};
// Needs an issue read with issues(true); an issue from the plain list carries no stateHistory to
// work from.
Move lastMove(const LinearIssue &issue);
} // namespace LinearMonitors

// Linear's IssueFilter as its text: read strictly, written compactly with keys sorted.
namespace LinearFilter {
// Throws LinearError::invalid for a text that is not JSON or not an object.
JSONObject object(const QString &text);
// "" for the empty object.
QString text(const JSONObject &object);
} // namespace LinearFilter

struct LinearProjectsForm;

// One request type for the four issue kinds: monitor picks the columns and whether state history
// is fetched, filter is what Linear itself applies.
struct LinearIssuesRequest {
    LinearMonitor monitor = LinearMonitor::issues;
    // With no value the "filter" variable is left out of the request altogether, which is
    // different from sending an empty object.
    std::optional<JSONObject> filter;
};
struct LinearInboxRequest {
    // An empty set means every category, so no notification is dropped.
    QSet<QString> categories;
};
struct LinearProjectsRequest {
    // Unlike the inbox categories, an empty set here matches nothing, since linearUpdates() keeps
    // only updates whose health is in it. Any default has to be filled in before the request is
    // run.
    QSet<QString> healths;
    // Sent with each request, even when empty, and applied by Linear; the healths are applied
    // afterwards on this side.
    JSONObject filter;
};
using LinearRequest = std::variant<LinearIssuesRequest, LinearInboxRequest, LinearProjectsRequest>;

namespace LinearRequests {
// The request of a kind and its query text; throws LinearError, sends nothing.
LinearRequest make(const QString &kind, const QString &body);
} // namespace LinearRequests

namespace LinearQuery {
std::optional<QString> problem(const QString &kind, const QString &query);
} // namespace LinearQuery

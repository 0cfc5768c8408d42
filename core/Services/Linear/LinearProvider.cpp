/*
 * Connects Linear to the app: it describes the sign-in form and the six kinds, tests a key, runs
 * the monitors and words their settings. An entry of kinds() turns a query text into a LinearRun,
 * whose answer() picks one of three functions by the request's type; each queries Linear and
 * builds a ResultSet. Form values take another path, through workspace() for the address and
 * draft() for the connector to store, with signInTest() holding the key against the workspace
 * entered. LinearContext::facts() reads the same query texts back through the query forms and puts
 * them into words for display.
 */
#include "Services/Linear/LinearProvider.h"

#include "Services/Linear/LinearItems.h"
#include "Services/Linear/LinearQueryForms.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The common start of the issue kinds' hints. Each kind appends its own sentence, beginning with a
// space because there is none at the end here.
const QString linearFilterHint = u"Linear's IssueFilter as JSON, as its API takes it."_s;

// Open issues only: a placeholder that also watched done issues would pass
// the five-page cap in any team with a history, and a capped answer is
// never compared.
const QString linearOpenTeam =
    u"{\"state\":{\"type\":{\"nin\":[\"completed\",\"canceled\"]}},\"team\":{\"key\":{\"eq\":\"ENG\"}}}"_s;

// What a key can tell about itself in one request: whose it is, which workspace it opens and which
// teams it sees.
struct LinearTestAnswer : Wire::Record<LinearTestAnswer> {
    struct Viewer : Wire::Record<Viewer> {
        // All optional, because linearIdentity() can do without any of them: it falls back from
        // name to displayName and leaves out what is missing.
        std::optional<QString> name, displayName, email;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Viewer::name), Wire::field(u"displayName", &Viewer::displayName),
                                Wire::field(u"email", &Viewer::email));
        }
    };
    struct Organization : Wire::Record<Organization> {
        // urlKey is the workspace's part of its web address, the same text workspace() takes from
        // the form, which is what makes the comparison in signInTest() possible.
        QString name, urlKey;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Organization::name),
                                Wire::field(u"urlKey", &Organization::urlKey));
        }
    };
    struct Team : Wire::Record<Team> {
        QString id;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"id", &Team::id)); }
    };
    Viewer viewer;
    Organization organization;
    // Only the first page is read. Its hasNextPage merely turns the count into "at least this
    // many".
    LinearPage<Team> teams;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"viewer", &LinearTestAnswer::viewer),
                            Wire::field(u"organization", &LinearTestAnswer::organization),
                            Wire::field(u"teams", &LinearTestAnswer::teams));
    }
};

// Reads the issue list page by page, up to LinearProvider::issuePages, and makes the rows once all
// pages are in. An answer that did not reach the end is still returned, but marked as truncated.
QueryAnswer linearIssues(const LinearIssuesRequest &request, const LinearClient &client, const QDateTime &now)
{
    // Only the status rows use the state history, so the other kinds ask for the lighter document.
    const bool status = request.monitor == LinearMonitor::status;
    const QString document = LinearDocuments::issues(status);
    using IssuesReply = LinearClient::Reply<LinearIssuesAnswer>;
    // Filled from inside the paging callback, because the paging hands back only the issues and
    // the warnings of each reply would be lost.
    QStringList warnings;
    // Through the kit's paging: a cursor Linear gives twice ends the list
    // incomplete, and no issue is read twice.
    const Paging::Pages<LinearIssue> pages = Paging::collectByPosition<LinearIssue, IssuesReply>(
        [&](const std::optional<QString> &cursor) {
            // Built anew for every page, as Linear needs the filter again beside each cursor. The
            // first page is asked for without "after".
            JSONObject variables;
            if (request.filter)
                variables.insert(u"filter"_s, JSONValue::fromObject(*request.filter));
            if (cursor)
                variables.insert(u"after"_s, JSONValue::fromString(*cursor));
            IssuesReply reply = client.query<LinearIssuesAnswer>(document, variables);
            for (const QString &warning : reply.warnings) {
                // Pages of the same query tend to carry the same warning; each text is kept once,
                // in the order of first appearance.
                if (!warnings.contains(warning))
                    warnings.append(warning);
            }
            return reply;
        },
        [](IssuesReply &reply) { return std::move(reply.data.issues.nodes); },
        [](const IssuesReply &reply) { return reply.data.issues.pageInfo.endCursor; },
        // "More" without a cursor to follow ends the list as Linear's pages say.
        [](const IssuesReply &reply) {
            // Still intact after the nodes were taken, since the callback above moves out only the
            // node list and leaves pageInfo in place.
            const auto &info = reply.data.issues.pageInfo;
            return info.hasNextPage && info.endCursor.has_value();
        },
        LinearProvider::issuePages);
    QList<ResultRow> rows;
    // All rows are made with the same now, so issues from the first and the last page are judged
    // against one moment.
    for (const LinearIssue &issue : pages.items) {
        ResultRow row = LinearMonitors::issueRow(issue, now);
        // Brings the row from 19 to 22 cells. The order from, since, state must match the last
        // three status columns.
        if (status) {
            const LinearMonitors::Move move = LinearMonitors::lastMove(issue);
            row << move.from << move.since << move.state;
        }
        rows.append(row);
    }
    // Covers both ways of stopping early, the page cap and a repeated cursor. The flag must not be
    // lost, as it tells a partial list from one in which issues no longer match.
    const bool truncated = !pages.complete;
    QueryAnswer answer;
    answer.result = ResultSet(LinearMonitors::columns(request.monitor), ResultRows(rows), truncated);
    answer.warnings = warnings;
    return answer;
}

// Makes one request without variables and picks the categories here. The choice narrows what was
// read and does not reach further back: if 3 of the 50 newest notifications fit, there are 3 rows.
QueryAnswer linearInbox(const LinearInboxRequest &request, const LinearClient &client)
{
    const auto reply = client.query<LinearInboxAnswer>(LinearDocuments::inbox());
    QList<ResultRow> rows;
    for (const LinearNotification &notification : reply.data.notifications.nodes) {
        // An empty set lets everything through. A notification without a category counts as "" and
        // so drops out as soon as some category is asked for.
        if (!request.categories.isEmpty() && !request.categories.contains(notification.category.value_or(QString())))
            continue;
        rows.append(LinearMonitors::inboxRow(notification));
    }
    QueryAnswer answer;
    // Never marked as truncated: the kind promises the newest notifications, not the whole inbox.
    answer.result = ResultSet(LinearMonitors::columns(LinearMonitor::inbox), ResultRows(rows), false);
    answer.warnings = reply.warnings;
    return answer;
}

// Splits the work: Linear applies the request's filter, and the health is checked here on what
// comes back.
QueryAnswer linearUpdates(const LinearProjectsRequest &request, const LinearClient &client)
{
    const auto reply = client.query<LinearUpdatesAnswer>(
        LinearDocuments::updates(), JSONObject{{u"filter"_s, JSONValue::fromObject(request.filter)}});
    QList<ResultRow> rows;
    for (const LinearProjectUpdate &update : reply.data.projectUpdates.nodes) {
        // There is no exception for an empty set as in the inbox, so the request must name its
        // healths. An update without a health is looked up as "".
        if (!request.healths.contains(update.health.value_or(QString())))
            continue;
        rows.append(LinearMonitors::updateRow(update));
    }
    QueryAnswer answer;
    answer.result = ResultSet(LinearMonitors::columns(LinearMonitor::projects), ResultRows(rows), false);
    answer.warnings = reply.warnings;
    return answer;
}

using LinearSignIn = std::function<LinearClient()>;

// A kind's entry: its run, its facts, and its rows' items, read with the
// table's clock and zone.
template <typename Item, typename Live>
ServiceKind<LinearClient> linearKind(MonitorKind kind, Item item, Live live)
{
    // Copied before kind is moved into the entry below. The closures need a copy of their own
    // anyway, because they outlive this call.
    const QString id = kind.id;
    // The values fill ServiceKind by position: the kind, the run, the facts, the item of a saved
    // row, then its live item.
    return {std::move(kind),
            [id](const QString &text, const QDateTime &now) -> std::unique_ptr<ServiceMonitor<LinearClient>> {
                // make() throws for a text it cannot use, so a bad query fails here, before a
                // client is involved. The run keeps now, which fixes the time its rows are judged
                // by.
                return std::make_unique<LinearRun>(LinearRequests::make(id, text), now);
            },
            [id](const QString &text) { return LinearContext::facts(id, text); },
            [item](const SavedFields &row, const ItemClock &clock) {
                // LinearItems is made for each call with the clock and zone handed in, so nothing
                // of an earlier row or time zone lingers.
                return item(LinearItems{clock.now, clock.zone}, row);
            },
            [live](const SavedFields &row, const LinearSignIn &signIn, const ItemClock &clock) {
                // The sign-in is passed on as a function, not as a client, which leaves it to the
                // live item whether and when to call it.
                return live(LinearItems{clock.now, clock.zone}, row, signIn);
            }};
}

// A kind whose rows are issues.
ServiceKind<LinearClient> linearIssueKind(MonitorKind kind)
{
    // Has to be read before kind is moved below. The dereference relies on the id being one
    // fromRawValue() knows, so a new issue kind must be added there first.
    const LinearMonitor monitor = *LinearMonitors::fromRawValue(kind.id);
    return linearKind(
        std::move(kind),
        [monitor](const LinearItems &items, const SavedFields &row) { return items.issueItem(row, monitor); },
        [monitor](const LinearItems &items, const SavedFields &row, const LinearSignIn &signIn) {
            return items.liveIssue(row, monitor, signIn);
        });
}

// The ids "name", "workspace" and "key" are looked up again by draft(), suggestedName() and
// linearConnector(), so renaming one here means renaming it there.
QList<ConnectorField> linearFields()
{
    // The host in the hint and in the settings link comes from the same function workspace() uses
    // to strip a pasted address, so the three cannot drift apart.
    const QString web = LinearNames::webHost();
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"linear"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Workspace"_s),
        ConnectorField(u"workspace"_s, u"Workspace"_s, u"acme"_s,
                       u"Optional: what follows "_s + web
                           + u"/ in your Linear address. Test then checks the key belongs to it."_s,
                       ConnectorField::Kind::identifier(), false, std::nullopt, u"Workspace"_s),
        ConnectorField(u"key"_s, u"Personal API key"_s, u"lin_api_\u2026"_s,
                       u"Create a personal API key in Linear \u203A Settings \u203A Account \u203A Security & access "_s
                       u"\u203A Personal API keys.\n- Permissions: Read is enough, since Quenlark only reads.\n- No "_s
                       u"Personal API keys section? A workspace admin has to allow member API keys first."_s,
                       ConnectorField::Kind::secret(), true,
                       QUrl(u"https://"_s + web + u"/settings/account/security"_s), u"Access"_s),
    };
}

// Says how form values become stored settings and how a stored connector is shown. The key is not
// among the settings; only the workspace is.
ServiceConnector linearConnector()
{
    ServiceConnector shape = ServiceConnector::addressed(
        [](const FormValues &values) -> QMap<QString, QString> {
            // Stores the normalised form, so "Acme/settings" is kept as "acme". A blank field
            // stores no "workspace" entry at all, and a text workspace() refuses throws out of
            // this callback.
            if (const auto space = LinearProvider::workspace(values.value(u"workspace"_s)))
                return {{u"workspace"_s, *space}};
            return {};
        },
        {}, u"personal API key"_s);
    // Must be the id of the secret field in linearFields().
    shape.tokenField = u"key"_s;
    shape.shown = [](const StoredConnector &connector) -> std::optional<QString> {
        const QString space = connector.settings.value(u"workspace"_s);
        // Without a workspace the bare host is shown, which avoids an address ending in a slash.
        if (Text::trimmedWhitespaceAndNewlines(space).isEmpty())
            return LinearNames::webHost();
        return LinearNames::webHost() + u"/"_s + space;
    };
    return shape;
}

// A connector saved without a workspace gives no fact at all, not one with an empty value.
QList<ItemDetailFact> linearWorkspaceFacts(const StoredConnector &connector)
{
    const QString space = connector.settings.value(u"workspace"_s);
    if (space.isEmpty())
        return {};
    return {{u"Workspace"_s, space}};
}

// The single request behind both identity() and signInTest(). Only the data is passed on; the
// reply's warnings are not.
LinearTestAnswer linearTestAnswer(const LinearClient &client)
{
    return client.query<LinearTestAnswer>(LinearDocuments::test()).data;
}

// The viewer, the workspace and its teams as the test's lines.
ConnectorIdentity linearIdentity(const LinearTestAnswer &answer)
{
    // Up to four lines: the person, the email, the workspace as in "Acme (acme)", and the teams.
    // Lines for a missing person or email are left out.
    QStringList summary;
    if (answer.viewer.name)
        summary.append(*answer.viewer.name);
    else if (answer.viewer.displayName)
        summary.append(*answer.viewer.displayName);
    if (answer.viewer.email)
        summary.append(*answer.viewer.email);
    summary.append(answer.organization.name + u" ("_s + answer.organization.urlKey + u")"_s);
    // Counts the first page only, hence the plus sign when more follow. With no further page, 1
    // gives "sees 1 team" and 3 gives "sees 3 teams".
    const qsizetype teams = answer.teams.nodes.size();
    if (answer.teams.pageInfo.hasNextPage)
        summary.append(u"sees "_s + QString::number(teams) + u"+ teams"_s);
    else
        summary.append(u"sees "_s + QString::number(teams) + (teams == 1 ? u" team"_s : u" teams"_s));
    return ConnectorIdentity{summary, std::nullopt};
}

} // namespace

// The clock and zone are moved into the base, which is why session() asks declared() for the
// clock; only the HTTP layer is kept in this class. The kinds are handed over as a function, not
// as a finished table.
LinearProvider::LinearProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now,
                               QTimeZone timeZone)
    : ListingServiceProvider(std::move(store), {.id = u"linear"_s,
                                                .name = u"Linear"_s,
                                                .queryLanguage = u"Linear filter"_s,
                                                .suggestedName = u"linear"_s,
                                                .connector = linearConnector(),
                                                .fields = linearFields(),
                                                .kinds = &kinds,
                                                .queryFact = u"Filter"_s,
                                                .pickers = pickers(),
                                                .testReadsForm = true,
                                                .connectorFacts = linearWorkspaceFacts,
                                                .now = std::move(now),
                                                .timeZone = std::move(timeZone)}),
      m_http(std::move(http))
{
}

// The identity columns decide what counts as a new row. With ID alone an issue is new once, when
// it starts matching. With STATE_ID beside it every state it enters is new, and with SLA_STATUS a
// request that goes from high risk to breached is new a second time. Changing these columns
// changes what alerts.
const KindTable<LinearClient> &LinearProvider::kinds()
{
    // Built on the first call and shared from then on. The last argument is the table's answer to
    // a kind it does not hold, which throws instead of yielding an entry.
    static const KindTable<LinearClient> table(
        {
            linearIssueKind(
                {.id = u"linear.issues"_s,
                 .title = u"Issues"_s,
                 .subtitle = u"Know when issues start matching a filter."_s,
                 .symbol = u"list.bullet.rectangle"_s,
                 .identityColumns = {u"ID"_s},
                 .queryPlaceholder = u"{\"assignee\":{\"isMe\":{\"eq\":true}},"_s
                                     u"\"state\":{\"type\":{\"nin\":[\"completed\",\"canceled\"]}}}"_s,
                 .queryHint = linearFilterHint + u" An issue alerts when it starts matching."_s,
                 .noun = {u"issue"_s, u"issues"_s},
                 .rowLine = u"{KEY} {TITLE}"_s}),
            linearIssueKind({.id = u"linear.status"_s,
                             .title = u"Status changes"_s,
                             .subtitle = u"Hear when issues move."_s,
                             .symbol = u"arrow.triangle.swap"_s,
                             .identityColumns = {u"ID"_s, u"STATE_ID"_s},
                             .queryPlaceholder = linearOpenTeam,
                             .queryHint = linearFilterHint
                                          + u" An issue alerts each time it lands in a new workflow state."_s,
                             .freshnessColumn = u"STATE_SINCE"_s,
                             .noun = {u"status change"_s, u"status changes"_s},
                             .rowLine = u"{KEY} {TITLE}"_s}),
            linearIssueKind({.id = u"linear.triage"_s,
                             .title = u"New in triage"_s,
                             .subtitle = u"Issues entering a team's Triage."_s,
                             .symbol = u"tray.and.arrow.down"_s,
                             .identityColumns = {u"ID"_s},
                             .queryPlaceholder = u"{\"team\":{\"key\":{\"eq\":\"ENG\"}}}"_s,
                             .queryHint = linearFilterHint + u" Name the team; only issues in Triage are watched."_s,
                             .noun = {u"issue"_s, u"issues"_s},
                             .rowLine = u"{KEY} {TITLE}"_s}),
            linearIssueKind({.id = u"linear.sla"_s,
                             .title = u"SLA at risk"_s,
                             .subtitle = u"Issues turning high risk or breached (Business and Enterprise)."_s,
                             .symbol = u"timer"_s,
                             .identityColumns = {u"ID"_s, u"SLA_STATUS"_s},
                             .queryPlaceholder = u"{\"team\":{\"key\":{\"eq\":\"ENG\"}}}"_s,
                             .queryHint = linearFilterHint
                                          + u" Name the team; high risk and breached SLAs are watched unless "_s
                                            u"slaStatus says otherwise."_s,
                             .noun = {u"request"_s, u"requests"_s},
                             .rowLine = u"{KEY} {TITLE}"_s}),
            linearKind(
                {.id = u"linear.inbox"_s,
                 .title = u"Inbox"_s,
                 .subtitle = u"Your mentions, replies and assignments."_s,
                 .symbol = u"tray"_s,
                 .identityColumns = {u"NOTIFICATION_ID"_s},
                 .queryPlaceholder = u"category:mentions,commentsAndReplies"_s,
                 .queryHint = u"category: one or more of Linear's notification categories, or category:all. Your 50 "_s
                              u"newest notifications are read."_s,
                 .freshnessColumn = u"CREATED"_s,
                 .noun = {u"notification"_s, u"notifications"_s},
                 .rowLine = u"{KEY} {SUBTITLE}"_s},
                [](const LinearItems &items, const SavedFields &row) { return items.notificationItem(row); },
                [](const LinearItems &items, const SavedFields &row, const LinearSignIn &signIn) {
                    // Inbox and project rows are not issues, so these two entries name their item
                    // functions themselves instead of going through linearIssueKind().
                    return items.liveNotification(row, signIn);
                }),
            linearKind(
                {.id = u"linear.project-updates"_s,
                 .title = u"Project health"_s,
                 .subtitle = u"Project updates posted at risk or off track."_s,
                 .symbol = u"chart.line.downtrend.xyaxis"_s,
                 .identityColumns = {u"UPDATE_ID"_s},
                 .queryPlaceholder = u"health:atRisk,offTrack team:ENG"_s,
                 .queryHint = u"health:atRisk,offTrack,onTrack (the first two unless given); optionally team:KEY and "_s
                              u"project:slug. Updates of the last 14 days."_s,
                 .freshnessColumn = u"CREATED"_s,
                 .noun = {u"update"_s, u"updates"_s},
                 .rowLine = u"{PROJECT}: {HEALTH}"_s},
                [](const LinearItems &items, const SavedFields &row) { return items.updateItem(row); },
                [](const LinearItems &items, const SavedFields &row, const LinearSignIn &signIn) {
                    return items.liveUpdate(row, signIn);
                }),
        },
        [](const QString &kind) { throw LinearError::unknownKind(kind); });
    return table;
}

// Takes a bare name or a pasted address. With the scheme and host in front, "Acme/inbox" is
// lowered, loses its prefixes and is cut at the slash, which leaves "acme". None means nothing was
// entered; a text that cannot be a workspace throws.
std::optional<QString> LinearProvider::workspace(const QString &text)
{
    QString value = Text::trimmedWhitespaceAndNewlines(text).toLower();
    // The order matters: the host stands at the start only once the scheme is gone. Each prefix is
    // taken off at most once.
    for (const QString &prefix : QStringList{u"https://"_s, u"http://"_s, LinearNames::webHost() + u"/"_s}) {
        if (value.startsWith(prefix))
            value = value.mid(prefix.size());
    }
    // Keeps what stands before the first slash, so a link to any page inside the workspace works
    // too.
    value = value.section(u'/', 0, 0);
    if (value.isEmpty())
        return std::nullopt;
    // Compares plain ASCII ranges, since QChar's letter test would also admit accented letters. A
    // dot is refused as well, so "acme.com" throws.
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-'))
            throw LinearError::invalid(u"Enter the workspace as it follows "_s + LinearNames::webHost()
                                       + u"/ in your Linear address, like acme."_s);
    }
    return value;
}

// Turns the workspace into a connector name, so "acme-eu" suggests "acme_eu". Without a usable
// workspace the suggestion is "linear".
QString LinearProvider::suggestedName(const FormValues &values) const
{
    // A workspace that is refused costs only the suggestion; the error is swallowed and the fixed
    // name below is returned.
    try {
        if (const auto space = workspace(values.value(u"workspace"_s))) {
            QString name = *space;
            for (QChar &c : name) {
                // In practice this replaces hyphens, the only character workspace() lets through
                // that is neither letter nor digit.
                if (!c.isLetterOrNumber())
                    c = u'_';
            }
            return name;
        }
    } catch (const QuenlarkError &) {
    }
    return u"linear"_s;
}

// Checks the name, then the address, then the key, so with several mistakes in the form the name's
// problem is the one reported first.
ConnectorDraft LinearProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const QString name = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    if (auto problem = LocalConnectorStore::nameProblem(name, others))
        refuse(*problem);
    const QMap<QString, QString> settings = address(values);
    const QString key = checkedToken(values);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = name;
    draft.connector.settings = settings;
    // The key travels apart from the settings, which linearConnector() and linearWorkspaceFacts()
    // show in plain text.
    draft.secret = key;
    return draft;
}

FormValues LinearProvider::keepingSecrets(const FormValues &values, const QString &connectorName) const
{
    // The qualified name picks the base's version. An unqualified call would be dispatched back to
    // this override and never end.
    return LocallyStoredProvider::keepingSecrets(values, connectorName);
}

LinearClient LinearProvider::session(const SignIn &signIn) const
{
    return LinearClient(signIn.token, m_http, declared().now);
}

// Tells who the key belongs to without holding it against a workspace; that comparison is made in
// signInTest() alone.
ConnectorIdentity LinearProvider::identity(const LinearClient &client) const
{
    return linearIdentity(linearTestAnswer(client));
}

// Asks Linear first and compares afterwards, since only the answer says which workspace the key
// opens. With a match, or no workspace entered, the result is the same lines identity() gives.
ConnectorIdentity LinearProvider::signInTest(const SignIn &form) const
{
    const LinearTestAnswer answer = linearTestAnswer(session(form));
    const QString space = form.connector.settings.value(u"workspace"_s);
    // The workspace is optional, so an empty one skips the check. Case is ignored because
    // workspace() lowers what was typed while Linear's own spelling is taken as it comes.
    if (!space.isEmpty() && answer.organization.urlKey.compare(space, Qt::CaseInsensitive) != 0)
        throw LinearError::invalid(u"This key belongs to workspace "_s + answer.organization.urlKey + u", not "_s
                                   + space + u"."_s);
    return linearIdentity(answer);
}


// Picks the function by the type held in the variant. Only the issue rows depend on the time, so
// now goes to that one alone.
QueryAnswer LinearRun::answer(const LinearClient &client) const
{
    if (const auto *issues = std::get_if<LinearIssuesRequest>(&request))
        return linearIssues(*issues, client, now);
    if (const auto *inbox = std::get_if<LinearInboxRequest>(&request))
        return linearInbox(*inbox, client);
    // std::get throws for any other type, so a fourth request type needs a branch of its own above
    // this line.
    return linearUpdates(std::get<LinearProjectsRequest>(request), client);
}

// ---------------------------------------------------------------- words and facts

QString LinearWords::priority(qint64 value)
{
    // The position is Linear's priority number, so the order must stay. The clamp keeps the index
    // in range: 7 reads "Low" and -1 reads "No priority".
    static const QStringList words{u"No priority"_s, u"Urgent"_s, u"High"_s, u"Medium"_s, u"Low"_s};
    return words[std::clamp<qint64>(value, 0, 4)];
}

QString LinearWords::window(const QString &text)
{
    // These are ISO 8601 durations. Any other text is returned unchanged, and so is the empty one,
    // which linearFact() then leaves out.
    if (text == u"P1D"_s)
        return u"1 day"_s;
    if (text == u"P1W"_s)
        return u"1 week"_s;
    if (text == u"P2W"_s)
        return u"2 weeks"_s;
    return text;
}

QString LinearWords::risk(const QString &text)
{
    // "Breached" has no case here, as it already reads as a word and falls through unchanged.
    if (text == u"HighRisk"_s)
        return u"High risk"_s;
    if (text == u"MediumRisk"_s)
        return u"Medium risk"_s;
    if (text == u"LowRisk"_s)
        return u"Low risk"_s;
    return text;
}

namespace {

// Drops empty values and joins the rest, so "ENG", "" and "OPS" become "ENG, OPS". With nothing
// left there is no fact, which lets callers pass unset form fields without checking them first.
std::optional<ItemDetailFact> linearFact(const QString &label, const QStringList &values)
{
    QStringList kept;
    for (const QString &value : values) {
        if (!value.isEmpty())
            kept.append(value);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return ItemDetailFact{label, kept.join(u", "_s)};
}

} // namespace

QString LinearWords::category(const QString &text)
{
    // Words for what happened, as in "Mentioned" or "Replied", unlike camel(), which only respells
    // the category's own name. A category not listed is split into words instead of being shown
    // raw.
    static const QHash<QString, QString> words{
        {u"mentions"_s, u"Mentioned"_s},          {u"commentsAndReplies"_s, u"Replied"_s},
        {u"assignments"_s, u"Assigned"_s},        {u"statusChanges"_s, u"Status changed"_s},
        {u"reactions"_s, u"Reacted"_s},           {u"reviews"_s, u"Review"_s},
        {u"triage"_s, u"Triage"_s},               {u"customers"_s, u"Customer"_s},
        {u"postsAndUpdates"_s, u"Update"_s},      {u"reminders"_s, u"Reminder"_s},
        {u"subscriptions"_s, u"Subscribed"_s},    {u"documentChanges"_s, u"Document changed"_s},
        {u"appsAndIntegrations"_s, u"Integration"_s}};
    return words.value(text, Text::wordsOfIdentifier(text));
}

QString LinearWords::camel(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.isUpper() && !out.isEmpty())
            out += u' ';
        out += c.toLower();
    }
    return out.left(1).toUpper() + out.mid(1);
}

// Words a query by reading it back through the form of its kind. A text the form cannot represent,
// or a kind that is not known, falls to the end and is shown as it was written.
QList<ItemDetailFact> LinearContext::facts(const QString &kind, const QString &query)
{
    QList<ItemDetailFact> facts;
    const auto add = [&](const std::optional<ItemDetailFact> &fact) {
        if (fact)
            facts.append(*fact);
    };
    const auto monitor = LinearMonitors::fromRawValue(kind);
    // An optional without a value equals none of the cases, so an unknown kind passes all three
    // branches.
    if (monitor == LinearMonitor::projects) {
        if (const auto form = LinearProjectsForm::fromQuery(query)) {
            QStringList healths;
            // Walks the full list and not the chosen set, because a QSet has no fixed order and
            // the words would otherwise change places between runs.
            for (const QString &health : LinearProjectsForm::allHealths()) {
                if (form->healths.contains(health))
                    healths.append(LinearWords::camel(health));
            }
            add(linearFact(u"Health"_s, healths));
            add(linearFact(u"Team"_s, {form->team}));
            add(linearFact(u"Project"_s, {form->project}));
            return facts;
        }
    } else if (monitor == LinearMonitor::inbox) {
        if (const auto form = LinearInboxForm::fromQuery(query)) {
            QStringList categories;
            for (const QString &category : LinearInboxForm::allCategories()) {
                if (form->categories.contains(category))
                    categories.append(LinearWords::camel(category));
            }
            // An empty choice is spelled out, in line with linearInbox(), which then keeps every
            // category.
            add(linearFact(u"Categories"_s, categories.isEmpty() ? QStringList{u"All categories"_s} : categories));
            return facts;
        }
    } else if (monitor) {
        if (const auto form = LinearIssueForm::fromQuery(query)) {
            add(linearFact(u"Teams"_s, form->teams));
            // Collects three parts of the form in one fact: "Open" first, then the state types in
            // their fixed order, then the state names as entered.
            QStringList state;
            if (form->openOnly)
                state.append(u"Open"_s);
            for (const QString &type : LinearIssueForm::allStateTypes()) {
                if (form->stateTypes.contains(type))
                    state.append(Text::wordsOfIdentifier(type));
            }
            state.append(form->stateNames);
            add(linearFact(u"State"_s, state));
            QStringList priorities;
            for (const int priority : LinearIssueForm::allPriorities()) {
                if (form->priorities.contains(priority))
                    priorities.append(LinearWords::priority(priority));
            }
            add(linearFact(u"Priority"_s, priorities));
            // An unrestricted assignee adds no fact. There is no default case, so a compiler that
            // checks enum switches can point here when a kind is added.
            switch (form->assignee.kind) {
            case LinearIssueForm::Assignee::Kind::email:
                add(linearFact(u"Assignee"_s, {form->assignee.address}));
                break;
            case LinearIssueForm::Assignee::Kind::me:
                add(linearFact(u"Assignee"_s, {u"Me"_s}));
                break;
            case LinearIssueForm::Assignee::Kind::unassigned:
                add(linearFact(u"Assignee"_s, {u"Unassigned"_s}));
                break;
            case LinearIssueForm::Assignee::Kind::anyone:
                break;
            }
            add(linearFact(u"Labels"_s, form->labels));
            add(linearFact(u"Created within"_s, {LinearWords::window(form->createdWithin)}));
            if (monitor == LinearMonitor::sla) {
                // With no risk chosen, the fact names high risk and breached, the two the kind's
                // hint says are watched by default. Change both together.
                const QSet<QString> risks =
                    form->risks.isEmpty() ? QSet<QString>{u"HighRisk"_s, u"Breached"_s} : form->risks;
                QStringList words;
                for (const QString &risk : LinearIssueForm::allRisks()) {
                    if (risks.contains(risk))
                        words.append(LinearWords::risk(risk));
                }
                add(linearFact(u"Risk"_s, words));
            }
            // Added whatever the filter holds, so a status monitor never reaches the "Every issue"
            // line below.
            if (monitor == LinearMonitor::status)
                facts.append({u"Watching"_s, u"State moves"_s});
            // Says outright that nothing narrows the list, where an empty set of facts would leave
            // the reader guessing.
            if (facts.isEmpty())
                facts.append({u"Filter"_s, u"Every issue"_s});
            return facts;
        }
    }
    // Reached only when no form could read the text. The list is still empty here, since each
    // branch above adds facts only on its way to a return.
    if (!query.isEmpty())
        facts.append({u"Filter"_s, query});
    return facts;
}

// The Linear connector without the network: the fixed documents, the filter
// object both ways, the forms, the rows of each kind and the requests a kind
// and a query text make.

#include "Services/Linear/LinearMonitors.h"
#include "Services/Linear/LinearProvider.h"
#include "Services/Linear/LinearQueryForms.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Goes through the same JsonReader decoding as any other payload, so a missing required field or a
// wrong type surfaces as JSONDecodingError. IssueCells relies on that for its EXPECT_THROW checks.
LinearIssue linearIssueFrom(const QByteArray &json)
{
    return JsonReader(JSONValue::fromData(json)).decode<LinearIssue>();
}

// Turns a thrown QuenlarkError into its message, so refusals can be compared as plain text. An
// action that throws nothing yields "(no error)", which makes a failed comparison easy to read.
// Exceptions of unrelated types are not caught and fail the test themselves.
QString linearMessage(const std::function<void()> &action)
{
    try {
        action();
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return u"(no error)"_s;
}

// Works only for kinds that make a LinearIssuesRequest: std::get throws std::bad_variant_access
// for any other alternative. "(none)" marks an absent filter and stays distinct from a filter that
// is present but empty, whose text is the empty string.
QString linearSent(const LinearRequest &request)
{
    const auto &issues = std::get<LinearIssuesRequest>(request);
    return issues.filter ? LinearFilter::text(*issues.filter) : u"(none)"_s;
}

} // namespace

TEST(LinearDocumentsTest, DocumentsHaveTheirFixedLengthsAndShapes)
{
    // The lengths pin the exact query text, so any edit to a document, even to its whitespace, has
    // to be repeated here. The two issue documents differ by 64 characters, which is the length of
    // the history selection removed below.
    EXPECT_EQ(LinearDocuments::issues(false).size(), 584);
    EXPECT_EQ(LinearDocuments::issues(true).size(), 648);
    EXPECT_EQ(LinearDocuments::issue().size(), 772);
    EXPECT_EQ(LinearDocuments::notification().size(), 955);
    QString withHistory = LinearDocuments::issues(true);
    // Cutting the history selection out must give back the plain document, which proves that the
    // flag adds this one piece and changes nothing else.
    withHistory.remove(u" stateHistory(last: 2) { nodes { startedAt state { id name } } }"_s);
    EXPECT_EQ(withHistory, LinearDocuments::issues(false));
    EXPECT_FALSE(LinearDocuments::issues(false).contains(u"stateHistory"_s));
    // The fragment has to close the document exactly, with this field order and line layout. A
    // field added to the issue row must be added here and in the lengths above.
    EXPECT_TRUE(LinearDocuments::issues(false).endsWith(u"}\nfragment IssueRow on Issue {"_s
                                                       u"\n  id identifier title url priority priorityLabel createdAt updatedAt dueDate"_s
                                                       u"\n  slaBreachesAt slaHighRiskAt slaMediumRiskAt customerTicketCount"_s
                                                       u"\n  state { id name type } assignee { displayName avatarUrl } creator { displayName avatarUrl }"_s
                                                       u"\n  team { key name } project { name } cycle { number name endsAt }"_s
                                                       u"\n  labels(first: 20) { nodes { name color } }\n}"_s));
}

TEST(LinearFilterTest, ReadsObjectsAndRefusesEverythingElse)
{
    // Blank text means "no filter" and gives an empty object instead of a parse error, whatever
    // kind of whitespace it holds.
    EXPECT_TRUE(LinearFilter::object(u""_s).isEmpty());
    EXPECT_TRUE(LinearFilter::object(u"  \n\t "_s).isEmpty());
    // Two refusals are kept apart: text that parses but is an array, number or null gets this
    // message with an example, while text that does not parse is reported as invalid JSON.
    const QString notObject = u"The filter is a JSON object, like {\"team\":{\"key\":{\"eq\":\"ENG\"}}}."_s;
    EXPECT_EQ(linearMessage([] { LinearFilter::object(u"[1,2]"_s); }), notObject);
    EXPECT_EQ(linearMessage([] { LinearFilter::object(u"42"_s); }), notObject);
    EXPECT_EQ(linearMessage([] { LinearFilter::object(u"null"_s); }), notObject);
    EXPECT_EQ(linearMessage([] { LinearFilter::object(u"{\"team\":"_s); }), u"The filter is not valid JSON."_s);
    try {
        LinearFilter::object(u"{"_s);
    } catch (const LinearError &error) {
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::configuration);
    }
    // Keys sorted at every level, slashes bare, the empty object as no text.
    EXPECT_EQ(LinearFilter::text(LinearFilter::object(u"{\"b\":{\"z\":1,\"y\":\"a/b\"},\"a\":true}"_s)),
              u"{\"a\":true,\"b\":{\"y\":\"a/b\",\"z\":1}}"_s);
    EXPECT_EQ(LinearFilter::text({}), QString());
    // Numbers are written in their shortest form, so 2.0 and 1e0 become 2 and 1. Array order is
    // kept: only object keys are sorted, and [2,1] stays as given.
    EXPECT_EQ(LinearFilter::text(LinearFilter::object(u"{\"priority\":{\"in\":[2.0, 1e0]}}"_s)),
              u"{\"priority\":{\"in\":[2,1]}}"_s);
}

TEST(LinearIssueFormTest, WritesAndReadsBack)
{
    using A = LinearIssueForm::Assignee;
    LinearIssueForm mine;
    mine.assignee = {A::Kind::me, {}};
    mine.openOnly = true;
    // openOnly is written as an exclusion of the two finished state types, not as a list of the
    // open ones.
    EXPECT_EQ(mine.query(), u"{\"assignee\":{\"isMe\":{\"eq\":true}},\"state\":{\"type\":{\"nin\":[\"completed\",\"canceled\"]}}}"_s);
    LinearIssueForm more = mine;
    // Priorities are a QSet, whose iteration order is unspecified, so the query has to sort them.
    // {2, 1} comes out as [1,2], and equal forms give equal text.
    more.priorities = {2, 1};
    more.labels = {u"regression"_s};
    EXPECT_EQ(more.query(), u"{\"assignee\":{\"isMe\":{\"eq\":true}},\"labels\":{\"some\":{\"name\":{\"in\":[\"regression\"]}}},"_s
                            u"\"priority\":{\"in\":[1,2]},\"state\":{\"type\":{\"nin\":[\"completed\",\"canceled\"]}}}"_s);
    LinearIssueForm order;
    // 0 stands for no priority and sorts after the real ones, so {0, 1} is written as [1,0]. Risks
    // also get a fixed order, whereas teams keep the order they were given in. The window P2W is
    // negated to -P2W because the filter compares with a moment in the past.
    order.priorities = {0, 1};
    order.risks = {u"MediumRisk"_s, u"HighRisk"_s};
    order.teams = {u"OPS"_s, u"ENG"_s};
    order.createdWithin = u"P2W"_s;
    EXPECT_EQ(order.query(), u"{\"createdAt\":{\"gt\":\"-P2W\"},\"priority\":{\"in\":[1,0]},"_s
                             u"\"slaStatus\":{\"in\":[\"HighRisk\",\"MediumRisk\"]},\"team\":{\"key\":{\"in\":[\"OPS\",\"ENG\"]}}}"_s);
    // Writing and reading back must give an equal form. This includes the default form, whose
    // query is the empty string.
    for (const LinearIssueForm &form : {LinearIssueForm(), mine, more, order})
        EXPECT_EQ(LinearIssueForm::fromQuery(form.query()), form) << form.query().toStdString();
    EXPECT_EQ(LinearIssueForm().query(), QString());

    // Explicit state types win over openOnly: only the "in" list is written. The flag is therefore
    // lost on reading back, which is why this form is not part of the round-trip loop above.
    LinearIssueForm started;
    started.openOnly = true;
    started.stateTypes = {u"started"_s};
    EXPECT_EQ(started.query(), u"{\"state\":{\"type\":{\"in\":[\"started\"]}}}"_s);
    EXPECT_FALSE(LinearIssueForm::fromQuery(started.query())->openOnly);

    // Reading accepts more than writing produces. The excluded states are compared as a set, so
    // order and repeats do not matter, 2.0 counts as the whole number 2, and a single "eq" team
    // becomes a list of one.
    EXPECT_EQ(LinearIssueForm::fromQuery(u"{\"state\":{\"type\":{\"nin\":[\"canceled\",\"completed\",\"canceled\"]}}}"_s)->openOnly, true);
    EXPECT_EQ(LinearIssueForm::fromQuery(u"{\"priority\":{\"in\":[2.0]}}"_s)->priorities, QSet<int>{2});
    EXPECT_EQ(LinearIssueForm::fromQuery(u"{\"team\":{\"key\":{\"eq\":\"ENG\"}}}"_s)->teams, QStringList{u"ENG"_s});
    // Whatever the form cannot show exactly gives nullopt, so that no condition is silently
    // dropped. That covers partial exclusions, priorities outside the known range or of another
    // type, empty lists, fields the form lacks, windows it does not offer such as -P3D, other
    // operators, and "eq" combined with "in". Broken JSON also gives nullopt here, where
    // LinearFilter::object throws.
    for (const QString &unreadable :
         {u"{\"state\":{\"type\":{\"nin\":[\"completed\"]}}}"_s, u"{\"state\":{}}"_s,
          u"{\"priority\":{\"in\":[2.5]}}"_s, u"{\"priority\":{\"in\":[5]}}"_s, u"{\"priority\":{\"in\":[true]}}"_s,
          u"{\"priority\":{\"in\":[\"2\"]}}"_s, u"{\"priority\":{\"in\":[]}}"_s,
          u"{\"assignee\":{\"isMe\":{\"eq\":false}}}"_s, u"{\"assignee\":{\"isMe\":{\"eq\":1}}}"_s,
          u"{\"assignee\":{\"email\":{\"eq\":\"\"}}}"_s, u"{\"project\":{\"name\":{\"eq\":\"x\"}}}"_s,
          u"{\"and\":[]}"_s, u"null"_s, u"[1,2]"_s, u"{"_s, u"{\"createdAt\":{\"gt\":\"P2W\"}}"_s,
          u"{\"createdAt\":{\"gt\":\"-P3D\"}}"_s, u"{\"createdAt\":{\"gte\":\"-P2W\"}}"_s,
          u"{\"team\":{\"key\":{\"eq\":\"ENG\",\"in\":[\"OPS\"]}}}"_s})
        EXPECT_EQ(LinearIssueForm::fromQuery(unreadable), std::nullopt) << unreadable.toStdString();
}

TEST(LinearKeyValueFormsTest, InboxAndProjectHealth)
{
    // An empty category set stands for all categories. It is written out as category:all, and both
    // that word and blank text read back as the empty set.
    EXPECT_EQ(LinearInboxForm().query(), u"category:all"_s);
    EXPECT_EQ((LinearInboxForm{{u"reviews"_s, u"mentions"_s}}).query(), u"category:mentions,reviews"_s);
    for (const QString &all : {u""_s, u"category:all"_s, u"category:ALL"_s})
        EXPECT_TRUE(LinearInboxForm::checking(all).categories.isEmpty());
    // Names match without regard to case and are stored in lower case, so later comparisons need
    // only one spelling.
    EXPECT_EQ(LinearInboxForm::checking(u"category:Mentions,REVIEWS"_s).categories,
              (QSet<QString>{u"mentions"_s, u"reviews"_s}));
    const QString known = u"mentions, commentsandreplies, assignments, statuschanges, reactions, reviews, triage, "_s
                          u"customers, postsandupdates, reminders, subscriptions, documentchanges, "_s
                          u"appsandintegrations, feed, billing or system."_s;
    // "all" is accepted only on its own. Next to another category it is treated as an unknown
    // name, and the message quotes the whole term before the offending part.
    EXPECT_EQ(linearMessage([] { LinearInboxForm::checking(u"category:all,mentions"_s); }),
              u"category:all,mentions: \"all\" is not one of "_s + known);
    // A trailing comma leaves an empty last entry, which is refused instead of skipped.
    EXPECT_EQ(linearMessage([] { LinearInboxForm::checking(u"category:mentions,"_s); }),
              u"category:mentions,: \"\" is not one of "_s + known);
    // A category Linear does not send would match nothing: it is refused.
    EXPECT_EQ(linearMessage([] { LinearInboxForm::checking(u"category:loops"_s); }),
              u"category:loops: \"loops\" is not one of "_s + known);
    EXPECT_EQ(linearMessage([] { LinearInboxForm::checking(u"state:open"_s); }),
              u"Unknown filter \"state:\". Use category:."_s);

    EXPECT_EQ(LinearProjectsForm().query(), u"health:atRisk,offTrack"_s);
    // Clearing every health writes no text, and blank text reads back as the default pair. An
    // empty selection therefore does not survive a round trip, unlike the issue forms.
    LinearProjectsForm none;
    none.healths.clear();
    EXPECT_EQ(none.query(), QString());
    EXPECT_EQ(LinearProjectsForm::checking(none.query()).healths, LinearProjectsForm::defaultHealths());
    // Health names are matched in any case but stored in Linear's own spelling, so ONTRACK becomes
    // onTrack. The team key is kept as typed.
    const LinearProjectsForm read = LinearProjectsForm::checking(u"health:ONTRACK team:ENG"_s);
    EXPECT_EQ(read.healths, QSet<QString>{u"onTrack"_s});
    EXPECT_EQ(read.team, u"ENG"_s);
    EXPECT_EQ(linearMessage([] { LinearProjectsForm::checking(u"team:ENG team:OPS"_s); }),
              u"team: is given twice; give it once."_s);
    EXPECT_EQ(linearMessage([] { LinearProjectsForm::checking(u"health:bad"_s); }),
              u"health:bad: \"bad\" is not one of atrisk, offtrack or ontrack."_s);
    // The filter holds the fixed 14-day window and, if given, the team. The chosen healths never
    // enter it: this form selects onTrack, yet no health condition appears in the text.
    EXPECT_EQ(LinearFilter::text(read.filter()),
              u"{\"createdAt\":{\"gt\":\"-P14D\"},\"project\":{\"accessibleTeams\":{\"some\":{\"key\":{\"eq\":\"ENG\"}}}}}"_s);
    EXPECT_EQ(LinearFilter::text(LinearProjectsForm().filter()), u"{\"createdAt\":{\"gt\":\"-P14D\"}}"_s);
}

TEST(LinearRowsTest, IssueCells)
{
    // A fixed clock makes the SLA results repeatable, since the status depends on how the issue's
    // times compare with now.
    const QDateTime now(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc());
    const LinearIssue issue = linearIssueFrom(
        R"({"id":"i1","identifier":"ENG-1","title":"Crash","priority":2,"priorityLabel":"High",)"
        R"("createdAt":"2026-12-01T10:00:00.750Z","dueDate":"2026-12-24","slaBreachesAt":"2026-12-17T12:00:00Z",)"
        R"("customerTicketCount":3,"labels":{"nodes":[{"name":"Design","color":null},{"name":"UI"}]},)"
        R"("cycle":{"name":"   ","number":7.9},"team":{"key":"ENG"}})");
    const QList<ResultColumn> columns = LinearMonitors::columns(LinearMonitor::issues);
    const ResultRow row = LinearMonitors::issueRow(issue, now);
    // Columns and cells are matched by position, so the sizes must agree before the lookup below
    // may use a column's index on the row.
    ASSERT_EQ(row.size(), columns.size());
    // Looks a cell up by column name, so most checks survive a reordering of columns. A misspelled
    // name returns "(no column)", which cannot be mistaken for an empty cell.
    const auto cell = [&](const QString &name) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (columns[i].name == name)
                return row[i];
        }
        return ResultCell(u"(no column)"_s);
    };
    EXPECT_EQ(cell(u"PRIORITY"_s), u"High"_s);
    EXPECT_EQ(cell(u"LABELS"_s), u"Design, UI"_s);
    // A cycle name made only of spaces counts as missing, so the number is used instead, cut to a
    // whole one: 7.9 gives "Cycle 7".
    EXPECT_EQ(cell(u"CYCLE"_s), u"Cycle 7"_s);
    // Timestamps become whole epoch seconds and the .750 fraction is dropped, not rounded up.
    EXPECT_EQ(cell(u"CREATED"_s), u"1796119200"_s);
    // The breach time equals now exactly, so the boundary itself already counts as breached.
    EXPECT_EQ(cell(u"SLA_STATUS"_s), u"Breached"_s);
    EXPECT_EQ(cell(u"CUSTOMERS"_s), u"3"_s);
    EXPECT_EQ(cell(u"DUE"_s), u"2026-12-24"_s);
    EXPECT_EQ(cell(u"STATE"_s), std::nullopt);

    const LinearIssue bare = linearIssueFrom(
        R"({"id":"i2","identifier":"ENG-2","priority":0,"priorityLabel":"No priority","customerTicketCount":0,)"
        R"("slaHighRiskAt":"2026-01-01T00:00:00Z","labels":{"nodes":[]}})");
    const ResultRow empty = LinearMonitors::issueRow(bare, now);
    // These cells are checked by position, so inserting a column before one of them means
    // renumbering the list. The streamed column name tells which cell failed.
    for (const int i : {4, 9, 10, 14, 16})
        EXPECT_EQ(empty[i], std::nullopt) << columns[i].name.toStdString();
    // A breach time still ahead, with no risk times reached, gives the lowest risk and not an
    // empty status.
    EXPECT_EQ(LinearMonitors::slaStatus(linearIssueFrom(R"({"id":"a","identifier":"b","slaBreachesAt":"2027-01-01T00:00:00Z"})"), now),
              u"LowRisk"_s);
    // With neither name nor number the label is the bare word. Below, a name with visible text is
    // kept whole, spaces included: trimming only decides whether the name is blank.
    EXPECT_EQ(linearIssueFrom(R"({"id":"a","identifier":"b","cycle":{}})").cycleName(), u"Cycle"_s);
    EXPECT_EQ(linearIssueFrom(R"({"id":"a","identifier":"b","cycle":{"name":" S1 "}})").cycleName(), u" S1 "_s);

    // An integer field refuses a fraction; a floating one takes a whole number.
    EXPECT_THROW(linearIssueFrom(R"({"id":"a","identifier":"b","customerTicketCount":2.5})"), JSONDecodingError);
    // The identifier and a label's name are required, so null or absence fails the whole decode. A
    // label's colour may be null or missing, as in the first issue above.
    EXPECT_THROW(linearIssueFrom(R"({"id":"a","identifier":null})"), JSONDecodingError);
    EXPECT_THROW(linearIssueFrom(R"({"id":"a","identifier":"b","labels":{"nodes":[{"color":"red"}]}})"), JSONDecodingError);
    EXPECT_EQ(linearIssueFrom(R"({"id":"a","identifier":"b","priority":2})").priority, 2.0);

    const QList<ResultColumn> status = LinearMonitors::columns(LinearMonitor::status);
    // Stops the test on a wrong count, because the lines below index up to 20 and QList does not
    // allow an index past its end.
    ASSERT_EQ(status.size(), 22);
    // The time of the last move is a timestamp column and is filled with epoch seconds, while the
    // due date is a calendar day without a time and stays text.
    EXPECT_EQ(status[20], ResultColumn(u"STATE_SINCE"_s, u"timestamp_ltz"_s));
    EXPECT_EQ(status[13], ResultColumn(u"DUE"_s, u"text"_s));
}

TEST(LinearRowsTest, LastMoveAndInbox)
{
    const auto move = [](const char *json) { return LinearMonitors::lastMove(linearIssueFrom(json)); };
    // Without any history the state still comes from the issue itself, but where it came from and
    // since when remain unknown.
    const auto none = move(R"({"id":"a","identifier":"b","state":{"id":"s9"}})");
    EXPECT_EQ(none.from, std::nullopt);
    EXPECT_EQ(none.since, std::nullopt);
    EXPECT_EQ(none.state, u"s9"_s);
    // B (later) is the issue's state: it came from A.
    const auto moved = move(R"({"id":"a","identifier":"b","state":{"id":"sB"},"stateHistory":{"nodes":[)"
                            R"({"startedAt":"2026-12-02T00:00:00Z","state":{"id":"sB","name":"Doing"}},)"
                            R"({"startedAt":"2026-12-01T00:00:00Z","state":{"id":"sA","name":"Todo"}}]}})");
    EXPECT_EQ(moved.from, u"Todo"_s);
    EXPECT_EQ(moved.since, u"1796169600"_s);
    EXPECT_EQ(moved.state, u"sB"_s);
    // No span matches: the last is current; an unreadable start counts as earliest.
    const auto odd = move(R"({"id":"a","identifier":"b","state":{"id":"sX"},"stateHistory":{"nodes":[)"
                          R"({"startedAt":"2026-12-02T00:00:00Z","state":{"id":"sB","name":"Doing"}},)"
                          R"({"startedAt":"soon","state":{"id":"sA","name":"Todo"}}]}})");
    // The reported state is taken from the history span, sB, even though the issue itself names
    // sX. State and origin thus describe the same move.
    EXPECT_EQ(odd.from, u"Todo"_s);
    EXPECT_EQ(odd.state, u"sB"_s);

    // The unknown member "extra" must not break decoding, so fields Linear adds later do no harm.
    const auto notification = JsonReader(JSONValue::fromData(
        R"({"id":"n1","category":"mentions","url":"https://linear.app/n","comment":{"body":"hi","url":"https://linear.app/c"},"extra":1})"))
                                  .decode<LinearNotification>();
    const ResultRow row = LinearMonitors::inboxRow(notification);
    EXPECT_EQ(row[9], u"false"_s);
    // The comment's own link wins over the notification's, so the row opens the exact comment.
    EXPECT_EQ(row[10], u"https://linear.app/c"_s);
    EXPECT_EQ(row[7], u"hi"_s);
}

TEST(LinearRequestsTest, KindsFiltersAndTheirMessages)
{
    // Blank text sends no filter at all instead of an empty object.
    EXPECT_EQ(linearSent(LinearRequests::make(u"linear.issues"_s, u"  "_s)), u"(none)"_s);
    // The user's filter and the kind's fixed condition are joined under "and" instead of merged. A
    // state condition of the user's own therefore cannot overwrite the triage one.
    EXPECT_EQ(linearSent(LinearRequests::make(u"linear.triage"_s, u"{\"team\":{\"key\":{\"eq\":\"ENG\"}}}"_s)),
              u"{\"and\":[{\"team\":{\"key\":{\"eq\":\"ENG\"}}},{\"state\":{\"type\":{\"eq\":\"triage\"}}}]}"_s);
    // Only the presence of the "team" key is required, not a usable value: null passes, while the
    // filter without the key in the table below is refused.
    EXPECT_EQ(linearSent(LinearRequests::make(u"linear.triage"_s, u"{\"team\":null}"_s)),
              u"{\"and\":[{\"team\":null},{\"state\":{\"type\":{\"eq\":\"triage\"}}}]}"_s);
    EXPECT_EQ(linearSent(LinearRequests::make(u"linear.sla"_s, u"{\"team\":{\"key\":{\"eq\":\"ENG\"}}}"_s)),
              u"{\"and\":[{\"team\":{\"key\":{\"eq\":\"ENG\"}}},{\"slaStatus\":{\"in\":[\"HighRisk\",\"Breached\"]}}]}"_s);
    // A filter that already names slaStatus is sent unchanged. The default pair of risks is added
    // only when that key is absent.
    EXPECT_EQ(linearSent(LinearRequests::make(u"linear.sla"_s, u"{\"slaStatus\":{\"eq\":\"Breached\"},\"team\":{}}"_s)),
              u"{\"slaStatus\":{\"eq\":\"Breached\"},\"team\":{}}"_s);
    // The rows also fix the order of checks. An unknown kind is reported before its broken filter
    // is looked at, and invalid JSON before a missing team. Kind ids are case-sensitive, so
    // Linear.issues is unknown.
    const QList<std::tuple<QString, QString, QString>> refused = {
        {u"linear.projects"_s, u"{"_s, u"This version does not know the monitor type linear.projects."_s},
        {u"Linear.issues"_s, u""_s, u"This version does not know the monitor type Linear.issues."_s},
        {u"linear.triage"_s, u"{"_s, u"The filter is not valid JSON."_s},
        {u"linear.triage"_s, u"{\"labels\":{}}"_s, u"Pick a team: triage is watched team by team."_s},
        {u"linear.sla"_s, u""_s, u"Pick a team: SLAs are watched team by team."_s},
        {u"linear.inbox"_s, u"category:loops"_s, u"category:loops: \"loops\" is not one of mentions, commentsandreplies, "_s
         u"assignments, statuschanges, reactions, reviews, triage, customers, postsandupdates, reminders, "_s
         u"subscriptions, documentchanges, appsandintegrations, feed, billing or system."_s},
    };
    // problem() hands the refusal back as a value instead of throwing, and nullopt means that the
    // query can run.
    for (const auto &[kind, text, message] : refused)
        EXPECT_EQ(LinearQuery::problem(kind, text), message) << kind.toStdString();
    EXPECT_EQ(LinearQuery::problem(u"linear.triage"_s, u"{\"team\":{\"key\":{\"eq\":\"ENG\"}}}"_s), std::nullopt);
    // Every kind's placeholder runs as it stands.
    for (const MonitorKind &kind : LinearProvider(LocalConnectorStore(u"/nonexistent/c.json"_s, nullptr), nullptr).monitorKinds())
        EXPECT_EQ(LinearQuery::problem(kind.id, kind.queryPlaceholder), std::nullopt) << kind.id.toStdString();
}

TEST(LinearProviderFormTest, WorkspaceKeyAndName)
{
    // Accepts a pasted address as well as the bare name: outer spaces, the scheme in any case and
    // the host are removed, the first path segment is kept and lowered, and the rest is ignored.
    EXPECT_EQ(LinearProvider::workspace(u"  HTTPS://linear.app/Acme/team/ENG/active "_s), u"acme"_s);
    EXPECT_EQ(LinearProvider::workspace(u"acme"_s), u"acme"_s);
    EXPECT_EQ(LinearProvider::workspace(u"acme-2"_s), u"acme-2"_s);
    // The workspace is optional, so blank input is nullopt, while text that cannot be a workspace
    // name throws.
    EXPECT_EQ(LinearProvider::workspace(u" "_s), std::nullopt);
    for (const QString &bad : {u"ac_me"_s, u"ac me"_s, u"acme.io"_s, u"acmé"_s})
        EXPECT_EQ(linearMessage([&] { LinearProvider::workspace(bad); }),
                  u"Enter the workspace as it follows linear.app/ in your Linear address, like acme."_s);
    const LinearProvider provider(LocalConnectorStore(u"/nonexistent/c.json"_s, nullptr), nullptr);
    // A hyphen is not kept in a suggested name and becomes an underscore. A workspace that would
    // be refused falls back to "linear" here instead of raising an error.
    EXPECT_EQ(provider.suggestedName({{u"workspace"_s, u"acme-corp"_s}}), u"acme_corp"_s);
    EXPECT_EQ(provider.suggestedName({{u"workspace"_s, u"a.b"_s}}), u"linear"_s);
    EXPECT_EQ(linearMessage([&] { provider.draft({{u"name"_s, u"eng"_s}}, {}); }), u"Paste the personal API key."_s);
    // Whitespace inside the key is refused, whereas spaces and line breaks around it, common after
    // pasting, are trimmed in the draft below.
    EXPECT_EQ(linearMessage([&] { provider.draft({{u"name"_s, u"eng"_s}, {u"key"_s, u"lin_api a"_s}}, {}); }),
              u"The key cannot contain spaces or line breaks."_s);
    const ConnectorDraft draft =
        provider.draft({{u"name"_s, u"eng"_s}, {u"key"_s, u"  lin_api_x \n"_s}, {u"workspace"_s, u"Acme"_s}}, {});
    EXPECT_EQ(draft.secret, u"lin_api_x"_s);
    // Comparing the whole map shows that the key goes only into the secret and never into the
    // settings. The workspace is stored in its normalized lower-case form.
    EXPECT_EQ(draft.connector.settings, (QMap<QString, QString>{{u"workspace"_s, u"acme"_s}}));
    // A workspace that was not given leaves no entry at all, not an empty one.
    EXPECT_TRUE(provider.draft({{u"name"_s, u"eng"_s}, {u"key"_s, u"k"_s}}, {}).connector.settings.isEmpty());
}

TEST(LinearContextTest, FactsOfEachKind)
{
    using Facts = QList<ItemDetailFact>;
    // An empty object limits nothing, so it reads as "Every issue".
    EXPECT_EQ(LinearContext::facts(u"linear.issues"_s, u"{}"_s), (Facts{{u"Filter"_s, u"Every issue"_s}}));
    // A filter the form cannot read is shown as its JSON text, so the user still sees what is
    // being watched.
    EXPECT_EQ(LinearContext::facts(u"linear.issues"_s, u"{\"project\":{\"name\":{\"eq\":\"x\"}}}"_s),
              (Facts{{u"Filter"_s, u"{\"project\":{\"name\":{\"eq\":\"x\"}}}"_s}}));
    // The query names no risk, yet the facts list the two that the request adds by default,
    // matching what linear.sla really sends.
    EXPECT_EQ(LinearContext::facts(u"linear.sla"_s, u"{\"team\":{\"key\":{\"eq\":\"ENG\"}}}"_s),
              (Facts{{u"Teams"_s, u"ENG"_s}, {u"Risk"_s, u"High risk, Breached"_s}}));
    // Values appear in a fixed order whatever the query's order: Triage before Started, and
    // priority 0 last as "No priority". The status kind adds a closing fact saying that it watches
    // moves.
    EXPECT_EQ(LinearContext::facts(u"linear.status"_s,
                                   u"{\"priority\":{\"in\":[0,1]},\"state\":{\"type\":{\"in\":[\"started\",\"triage\"]}}}"_s),
              (Facts{{u"State"_s, u"Triage, Started"_s}, {u"Priority"_s, u"Urgent, No priority"_s},
                     {u"Watching"_s, u"State moves"_s}}));
    EXPECT_EQ(LinearContext::facts(u"linear.inbox"_s, u"category:all"_s), (Facts{{u"Categories"_s, u"All categories"_s}}));
    EXPECT_EQ(LinearContext::facts(u"linear.inbox"_s, u"category:commentsAndReplies"_s),
              (Facts{{u"Categories"_s, u"Comments and replies"_s}}));
    EXPECT_EQ(LinearContext::facts(u"linear.project-updates"_s, u"health:offTrack,atRisk"_s),
              (Facts{{u"Health"_s, u"At risk, Off track"_s}}));
    // Out-of-range priorities are clamped to the nearest end instead of failing: below zero reads
    // as none, above the scale as Low.
    EXPECT_EQ(LinearWords::priority(-3), u"No priority"_s);
    EXPECT_EQ(LinearWords::priority(9), u"Low"_s);
    // A window without a wording of its own is returned as written.
    EXPECT_EQ(LinearWords::window(u"P3D"_s), u"P3D"_s);
    EXPECT_EQ(LinearWords::category(u"mentions"_s), u"Mentioned"_s);
    // An unknown category is made readable from its id: the underscore becomes a space and the
    // first letter a capital.
    EXPECT_EQ(LinearWords::category(u"billing_alert"_s), u"Billing alert"_s);
    // Every capital starts a new word, so a run of capitals is split letter by letter. Only the
    // first letter of the result stays upper case.
    EXPECT_EQ(LinearWords::camel(u"URLKey"_s), u"U r l key"_s);
}

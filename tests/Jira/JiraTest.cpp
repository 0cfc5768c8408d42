// The Jira connector: its searches on Cloud and Data Center sites served
// from loopback (paging, duplicates, the JQL check), the rows of each kind,
// the form and sign-in test, a check through the provider, and items.

#include "JiraFixture.h"
#include "Connectors/TokenConnectors.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Jira/JiraProvider.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Tone = ItemDetail::Tone;
using JiraTest::issueJSON;

namespace {

// Builds a search answer with the given issues. The extra text goes in right after the array, so
// it must be empty or start with a comma: {1, 2} with ,"total":3 gives {"issues":[...],"total":3}.
std::string jiraPageOf(const std::vector<int> &ids, const std::string &extra)
{
    std::string body = "{\"issues\":[";
    for (std::size_t i = 0; i < ids.size(); ++i)
        body += (i ? "," : "") + issueJSON(ids[i]);
    return body + "]" + extra + "}";
}

TEST(JiraSearch, CloudPagesByTokenStopsAtTenAndDropsDuplicates)
{
    JiraTest::Fixture jira;
    int served = 0;
    // Each answer claims that another page follows, so nothing the server says can end the search;
    // the client's own limit has to.
    jira.service.routes().Get("/rest/api/2/search/jql", [&](const httplib::Request &req, httplib::Response &res) {
        ++served;
        // The first request carries no token and reads as page 0. After that the token is simply
        // the number of the next page.
        const std::string token = req.get_param_value("nextPageToken");
        const int page = token.empty() ? 0 : std::stoi(token);
        // Each page repeats the last issue of the one before.
        res.set_content(jiraPageOf({page * 2, page * 2 + 1, page * 2 + 2},
                                   ",\"nextPageToken\":\"" + std::to_string(page + 1) + "\",\"isLast\":false"),
                        "application/json");
    });
    jira.start();
    const JiraClient client(jira.cloud());
    const auto search = client.search(u"project = OPS"_s, {u"summary"_s, u"status"_s}, std::nullopt,
                                      JiraDeployment::cloud, 100, std::nullopt);
    // The client gives up after ten pages and marks the search incomplete, because the tenth still
    // promised more.
    EXPECT_EQ(served, 10);
    EXPECT_FALSE(search.isComplete);
    // Pages 0 to 9 serve 30 issues, ids 2p to 2p + 2. Nine of them repeat the last id of the page
    // before, which leaves the ids 0 to 20.
    EXPECT_EQ(search.issues.size(), 21);
    EXPECT_EQ(search.issues.last().id, u"20"_s);
    const auto first = jira.service.server().requests().front();
    EXPECT_EQ(first.path, "/rest/api/2/search/jql?jql=project%20%3D%20OPS&fields=summary%2Cstatus&maxResults=100");
    EXPECT_EQ(first.header("Authorization"),
              AtlassianCredential::cloud(JiraTest::email, JiraTest::token).authorization.secret.toStdString());
    // The parameters stay the same from page to page, with the token added at the end.
    EXPECT_EQ(jira.service.server().requests()[1].path,
              "/rest/api/2/search/jql?jql=project%20%3D%20OPS&fields=summary%2Cstatus&maxResults=100&nextPageToken=1");
}

TEST(JiraSearch, CloudEndsOnTheLastPageAndFailsABrokenQueryThatFoundNothing)
{
    JiraTest::Fixture jira;
    // isLast wins over the token that comes with it: a client that followed "x" would send a
    // second search and break the request count below.
    jira.answer("/rest/api/2/search/jql", jiraPageOf({}, ",\"nextPageToken\":\"x\",\"isLast\":true"));
    // The same reason twice, each with the token in it, so that both the redaction and the
    // dropping of repeats are seen.
    jira.answer("/rest/api/2/jql/parse",
                "{\"queries\":[{\"query\":\"x\",\"errors\":[\"Field 'prio' does not exist " + JiraTest::token.toStdString()
                    + "\",\"Field 'prio' does not exist " + JiraTest::token.toStdString() + "\"]}]}");
    jira.start();
    const JiraClient client(jira.cloud());
    try {
        // The search itself succeeds with no issues. That is the moment the client asks the parser
        // whether the query is valid, since an empty answer may hide a misspelt field.
        client.search(u"prio = 1"_s, {u"summary"_s}, std::nullopt, JiraDeployment::cloud, 100, std::nullopt);
        FAIL() << "a broken query passed as an empty answer";
    } catch (const JiraError &error) {
        EXPECT_EQ(error.message(), u"Jira refused the query: Field 'prio' does not exist <redacted>"_s);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::query);
    }
    const auto requests = jira.service.server().requests();
    // One search and one parse. The assertion also guards the index used below.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/rest/api/2/jql/parse?validation=strict");
    EXPECT_EQ(requests[1].body, R"({"queries":["prio = 1"]})");
    // Atlassian's header for passing its cross-site request check, which applies to a POST.
    EXPECT_EQ(requests[1].header("X-Atlassian-Token"), "no-check");
}

TEST(JiraSearch, DataCenterPagesByOffsetUnderItsPathAndChecksTheCounts)
{
    JiraTest::Fixture jira;
    jira.service.routes().Get("/jira/rest/api/2/search", [&](const httplib::Request &req, httplib::Response &res) {
        // stoi throws on an empty text, so a request without startAt gets no page; the first one
        // has to send 0.
        const int start = std::stoi(req.get_param_value("startAt"));
        // The total grows along with the offset: one issue is served, and the total stays two
        // ahead of what has been read. The counts therefore never meet.
        if (req.get_param_value("jql") == "drifting")
            res.set_content(jiraPageOf({start + 1}, ",\"total\":" + std::to_string(3 + start)), "application/json");
        else if (start == 0)
            res.set_content(jiraPageOf({1, 2}, ",\"total\":3,\"warningMessages\":[\"w " + JiraTest::token.toStdString()
                                                   + "\",\"w " + JiraTest::token.toStdString() + "\"]"),
                            "application/json");
        else
            res.set_content(jiraPageOf({3}, ",\"total\":3"), "application/json");
    });
    jira.start();
    const JiraClient client(jira.dataCenter());
    const auto search = client.search(u"project = OPS"_s, {u"summary"_s}, u"changelog"_s, JiraDeployment::dataCenter,
                                      1000, std::nullopt);
    // Two issues and then one make up the total of 3, so the search is complete.
    EXPECT_TRUE(search.isComplete);
    EXPECT_EQ(search.issues.size(), 3);
    // The warning arrived twice with the token inside; it is kept once and redacted.
    EXPECT_EQ(search.warnings, QStringList{u"w <redacted>"_s});
    // The second offset is 2, the number of issues received, and not 1000, the page size asked
    // for. A site may cap its pages below the size requested, and stepping by the request would
    // skip issues. The list holds the requests so far, so it is compared before the drifting
    // search adds its own.
    EXPECT_EQ(jira.targets(), (std::vector<std::string>{
                                  "GET /jira/rest/api/2/search?jql=project%20%3D%20OPS&fields=summary&maxResults=1000&"
                                  "expand=changelog&startAt=0",
                                  "GET /jira/rest/api/2/search?jql=project%20%3D%20OPS&fields=summary&maxResults=1000&"
                                  "expand=changelog&startAt=2"}));
    EXPECT_EQ(jira.service.server().requests().front().header("Authorization"), "Bearer " + JiraTest::token.toStdString());
    const auto drifting =
        client.search(u"drifting"_s, {u"summary"_s}, std::nullopt, JiraDeployment::dataCenter, 1, std::nullopt);
    EXPECT_FALSE(drifting.isComplete);
    // The offsets 0 to 9 give one issue each before the page limit ends the search, so it is
    // reported as incomplete.
    EXPECT_EQ(drifting.issues.size(), 10);
}

TEST(JiraSearch, ReadsSprintsFromTheSitesSprintField)
{
    JiraTest::Fixture jira;
    // The sprint field is known by its schema's custom type, since its id differs between sites.
    // Fields without a schema or without a custom type are passed over, and of the two that match,
    // the first listed is taken.
    jira.answer("/rest/api/2/field", R"([{"id":"summary"},{"id":"customfield_1","schema":{"type":"array"}},
        {"id":"customfield_10020","schema":{"custom":"com.pyxis.greenhopper.jira:gh-sprint"}},
        {"id":"customfield_2","schema":{"custom":"com.pyxis.greenhopper.jira:gh-sprint"}}])");
    // Sprints come in two forms, a Java object printed as text and a JSON object, and one list may
    // mix them. The name "Sprint 7, Web" has a comma in it, so the text cannot simply be split at
    // commas.
    jira.answer("/rest/api/2/search/jql", "{\"issues\":[" + issueJSON(1, R"({"customfield_10020":[
        "com.atlassian.greenhopper.service.sprint.Sprint@1[id=7,rapidViewId=3,state=ACTIVE,name=Sprint 7, Web,startDate=<null>]",
        {"name":"S8","state":"future"}]})") + "," + issueJSON(2) + "]}");
    jira.start();
    const JiraClient client(jira.cloud());
    const QString field = client.sprintFieldID();
    EXPECT_EQ(field, u"customfield_10020"_s);
    // The field id is given twice: once among the fields to request, and once to say which of them
    // holds the sprints.
    const auto search = client.search(u"x"_s, {u"summary"_s, field}, std::nullopt, JiraDeployment::cloud, 100, field);
    ASSERT_EQ(search.issues.size(), 2);
    ASSERT_EQ(search.issues[0].fields.sprints.size(), 2);
    EXPECT_EQ(search.issues[0].fields.sprints[0].name, u"Sprint 7, Web"_s);
    EXPECT_EQ(search.issues[0].fields.sprints[0].state, u"ACTIVE"_s);
    EXPECT_TRUE(search.issues[1].fields.sprints.isEmpty());
    // A key with a digit in it is not taken, so b alone remains. With the brackets in the wrong
    // order there is nothing to read, and the result is empty rather than a failure.
    EXPECT_EQ(JiraSprint::values(u"x[a1=1,b=2]"_s), (QMap<QString, QString>{{u"b"_s, u"2"_s}}));
    EXPECT_TRUE(JiraSprint::values(u"x]a=1["_s).isEmpty());
}

// Decodes an issue straight from JSON text, so the tests of rows need no server.
JiraIssue jiraIssue(const std::string &json)
{
    return JSONBody::decode<JiraIssue>(QByteArray::fromStdString(json), u"Jira"_s, JSONKeyDecoding::useDefaultKeys);
}

QString jiraCells(const ResultSet &result, int row)
{
    QStringList cells;
    for (const ResultCell &cell : result.rows[row])
        cells.append(cell.value_or(u"\u2205"_s));
    return cells.join(u'|');
}

TEST(JiraRows, FormEachKindsRows)
{
    const QUrl site(u"https://jira.acme.test/jira"_s);
    JiraClient::Search search;
    // The first history entry is the one that counts. The second has a date that cannot be read,
    // the third has the same time and does not replace it, and the last, though later, goes from 3
    // to 3 and changes nothing. The created and updated times are written differently but fall in
    // the same second.
    search.issues = {jiraIssue(R"({"id":"10","key":"OPS-1","fields":{"summary":"Down","status":{"id":"3","name":"In Progress",
        "statusCategory":{"name":"In Progress"}},"issuetype":{"name":"Bug"},"priority":{"name":"High"},
        "assignee":{"displayName":"Ann"},"reporter":{"displayName":"Bob"},"project":{"key":"OPS"},
        "created":"2024-05-01T10:00:00.999+0000","updated":"2024-05-01T12:00:00.000+0200","duedate":"2024-05-09"},
        "changelog":{"histories":[
          {"created":"2024-05-01T11:00:00.000+0000","items":[{"field":"status","from":"1","fromString":"To Do","to":"3"}]},
          {"created":"bad","items":[{"field":"status","from":"9","fromString":"Nope","to":"3"}]},
          {"created":"2024-05-01T11:00:00.000+0000","items":[{"field":"Status","from":"2","fromString":"Later","to":"3"}]},
          {"created":"2024-05-01T12:00:00.000+0000","items":[{"field":"status","from":"3","to":"3"}]}]}})"),
                     jiraIssue(R"({"id":"11","key":"OPS-2","fields":{}})")};
    const ResultSet status = JiraMonitors::result(JiraMonitor::statusChanges, search, site);
    // The shared issue columns are followed by two of this kind: the status before, and the time
    // of the change. The due date at index 11 stays text because it is a day without a time.
    EXPECT_EQ(status.columns.size(), 16);
    EXPECT_EQ(status.columns[9].type, u"timestamp_ltz"_s);
    EXPECT_EQ(status.columns[11].type, u"text"_s);
    // 10:00:00.999 UTC and 12:00 at +0200 both give 1714557600, with the milliseconds dropped. The
    // change at 11:00 UTC is 3600 seconds later, 1714561200. The link keeps the site's /jira path.
    EXPECT_EQ(jiraCells(status, 0), u"OPS-1|Down|In Progress|In Progress|Bug|High|Ann|Bob|OPS|1714557600|1714557600|"
                                    u"2024-05-09|https://jira.acme.test/jira/browse/OPS-1|10|To Do|1714561200"_s);
    // An issue without fields still gives a row: its key, link and id are there and the rest is
    // absent.
    EXPECT_EQ(jiraCells(status, 1), u"OPS-2|\u2205|\u2205|\u2205|\u2205|\u2205|\u2205|\u2205|\u2205|\u2205|\u2205|\u2205|"
                                    u"https://jira.acme.test/jira/browse/OPS-2|11|\u2205|\u2205"_s);
    EXPECT_FALSE(status.isTruncated);

    // Comments: only a page that left comments out truncates.
    const auto comments = [&](const std::string &page) {
        JiraClient::Search one;
        one.issues = {jiraIssue(R"({"id":"12","key":"OPS-12","fields":{"summary":"S","comment":)" + page + "}}")};
        return JiraMonitors::result(JiraMonitor::comments, one, QUrl(u"https://acme.atlassian.net"_s));
    };
    // Builds comments with the ids 30 to 49. Their bodies are objects and not text, which must not
    // cost them their rows.
    const std::string twenty = [] {
        std::string list;
        for (int i = 0; i < 20; ++i)
            list += (i ? "," : "") + std::string(R"({"id":")") + std::to_string(30 + i) + R"(","body":{"type":"doc"}})";
        return list;
    }();
    // The page starts at 5 and holds 20, which reaches the total of 25. Starting at 0, the same
    // page ends at 20 and five comments are left out, so the next one is truncated but keeps its
    // 20 rows.
    EXPECT_FALSE(comments(R"({"comments":[)" + twenty + R"(],"startAt":5,"total":25})").isTruncated);
    const ResultSet partial = comments(R"({"comments":[)" + twenty + R"(],"startAt":0,"total":25})");
    EXPECT_TRUE(partial.isTruncated);
    EXPECT_EQ(partial.rows.size(), 20);
    // A page size of 0 with no comments does not count as truncated, although the total is 25; nor
    // does a page that gives no total.
    EXPECT_FALSE(comments(R"({"comments":[],"startAt":0,"total":25,"maxResults":0})").isTruncated);
    EXPECT_FALSE(comments(R"({"comments":[{"id":"42"}]})").isTruncated);
    const ResultSet one = comments(
        R"({"comments":[{"id":"42","author":{"displayName":"Cy"},"body":"Hi","created":"2024-05-01T10:00:00.000+0000"}]})");
    // The link points at the comment itself through focusedCommentId, while the two ids before it
    // are the comment's and the issue's.
    EXPECT_EQ(jiraCells(one, 0), u"OPS-12|Cy|Hi|S|1714557600|42|12|https://acme.atlassian.net/browse/OPS-12?focusedCommentId=42"_s);

    // Closed sprints are left out as long as another is active or to come: closed and active give
    // S5, future and active give both. If all are closed, the last one is named. The state is
    // compared without regard to case, and an empty list gives no value rather than an empty text.
    QList<JiraSprint> sprints{{u"S4"_s, u"closed"_s}, {u"S5"_s, u"active"_s}};
    EXPECT_EQ(JiraMonitors::sprintNames(sprints), u"S5"_s);
    sprints[0].state = u"FUTURE"_s;
    EXPECT_EQ(JiraMonitors::sprintNames(sprints), u"S4, S5"_s);
    sprints[0].state = sprints[1].state = u"Closed"_s;
    EXPECT_EQ(JiraMonitors::sprintNames(sprints), u"S5"_s);
    EXPECT_EQ(JiraMonitors::sprintNames({}), std::nullopt);
}

// Gives each test an empty connector store in a temporary folder, secrets in memory, and loopback
// sites. The providers it makes work on that store and reach the sites through the fixture's
// fetcher.
class JiraProviderTest : public ::testing::Test {
protected:
    std::shared_ptr<JiraProvider> provider() { return std::make_shared<JiraProvider>(store, jira.fetcher()); }
    // Fills in what the provider tests vary. Without a connection the choice of connector is left
    // to the provider.
    WatchDefinition definition(const QString &kind, const QString &body, std::optional<QString> connection = {})
    {
        WatchDefinition d;
        d.kind = kind;
        d.body = body;
        d.connection = std::move(connection);
        return d;
    }
    // An empty text means that the form was accepted.
    QString problem(const FormValues &values) { return provider()->problemAdding(values).value_or(QString()); }

    // Declared before the store, which takes its path from it while being built. Members are
    // destroyed in reverse order, so the folder also outlasts the store.
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    JiraTest::Fixture jira;
};

TEST_F(JiraProviderTest, ChecksTheFormAndSavesTheDeployment)
{
    const auto p = provider();
    // A Cloud site needs an email next to the token, because the two together form the Basic
    // credential.
    EXPECT_EQ(problem({{u"site"_s, u"acme.atlassian.net"_s}, {u"name"_s, u"acme"_s}, {u"token"_s, u"t"_s}}),
              u"Enter the email of the Atlassian account the token belongs to."_s);
    // The look-alike is no Cloud site: it is never sent Basic credentials as one.
    EXPECT_EQ(problem({{u"site"_s, u"evilatlassian.net"_s}, {u"name"_s, u"x"_s}, {u"token"_s, u"t"_s}}), QString());
    EXPECT_EQ(problem({{u"site"_s, u"acme.atlassian.net"_s}, {u"name"_s, u"y"_s}, {u"email"_s, u"ann at acme"_s},
                       {u"token"_s, u"t"_s}}),
              u"Enter the email address the token belongs to."_s);
    // Unlike the outer spaces trimmed from other fields below, a space inside the token is an
    // error.
    EXPECT_EQ(problem({{u"site"_s, u"jira.acme.test"_s}, {u"name"_s, u"z"_s}, {u"token"_s, u"a b"_s}}),
              u"The token cannot contain spaces or line breaks."_s);
    // The spaces around the values and the site's trailing slash are gone once saved. The address
    // is not a Cloud host, which settles the deployment as datacenter.
    p->add({{u"site"_s, u" https://jira.acme.test/jira/ "_s}, {u"name"_s, u" dc "_s}, {u"token"_s, u"pat"_s}});
    p->add({{u"site"_s, u"acme.atlassian.net"_s}, {u"name"_s, u"cloud"_s}, {u"email"_s, u" ann@acme.test "_s},
            {u"token"_s, u"tok"_s}});
    const auto saved = store.connectors(u"jira"_s);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].name, u"dc"_s);
    // The whole map is compared, so this also shows that the token is not written among the
    // settings.
    EXPECT_EQ(saved[0].settings, (QMap<QString, QString>{{u"site"_s, u"https://jira.acme.test/jira"_s},
                                                          {u"deployment"_s, u"datacenter"_s}}));
    EXPECT_EQ(saved[1].settings.value(u"email"_s), u"ann@acme.test"_s);
    EXPECT_EQ(p->connectors()[0].detail, u"jira.acme.test/jira"_s);
    EXPECT_EQ(p->suggestedName({{u"site"_s, u"acme.atlassian.net"_s}}), u"acme"_s);

    // A blank token stays only while the site and e-mail read the same.
    EXPECT_EQ(p->problemUpdating(u"cloud"_s, {{u"site"_s, u"evilatlassian.net"_s}, {u"email"_s, u"ann@acme.test"_s}}),
              TokenConnectorProvider::retypeSentence());
    EXPECT_EQ(p->problemUpdating(u"cloud"_s, {{u"site"_s, u"acme.atlassian.net"_s}, {u"email"_s, u"eve@evil.test"_s}}),
              TokenConnectorProvider::retypeSentence());
    // The addresses are compared after clean-up: upper case in the host and a trailing slash make
    // no difference, and the saved token may stay.
    EXPECT_EQ(p->problemUpdating(u"cloud"_s, {{u"site"_s, u"https://ACME.atlassian.net/"_s}, {u"email"_s, u"ann@acme.test"_s}}),
              std::nullopt);
}

TEST_F(JiraProviderTest, TheSignInTestAsksTheSiteBeforeSendingTheToken)
{
    // The Data Center account has just a name and the Cloud one a display name and another email,
    // so the summaries show which value is picked.
    jira.answer("/jira/rest/api/2/serverInfo", R"({"version":"9.12.0","deploymentType":"Server"})");
    jira.answer("/jira/rest/api/2/myself", R"({"name":"ann"})");
    jira.answer("/rest/api/2/serverInfo", R"({"deploymentType":"CLOUD"})");
    jira.answer("/rest/api/2/myself", R"({"displayName":"Ann Lee","emailAddress":"other@acme.test"})");
    jira.start();
    const auto p = provider();
    // With no display name the account's name is used. The type "Server" is shown as Data Center,
    // together with its version.
    EXPECT_EQ(p->test({{u"site"_s, u"jira.acme.test/jira"_s}, {u"name"_s, u"dc"_s}, {u"token"_s, JiraTest::token}}).summary,
              (QStringList{u"ann"_s, u"Data Center 9.12.0"_s, u"jira.acme.test"_s}));
    const auto requests = jira.service.server().requests();
    // The first request asks for serverInfo without a credential. The token follows in the second,
    // once the site has answered as Jira.
    EXPECT_FALSE(requests[0].has("Authorization"));
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer " + JiraTest::token.toStdString());
    EXPECT_EQ(p->test({{u"site"_s, u"acme.atlassian.net"_s}, {u"name"_s, u"c"_s}, {u"email"_s, JiraTest::email},
                       {u"token"_s, JiraTest::token}})
                  .summary,
              (QStringList{u"Ann Lee"_s, JiraTest::email, u"Jira Cloud"_s, u"acme.atlassian.net"_s}));
    try {
        p->test({{u"site"_s, u"acme.atlassian.net"_s}, {u"name"_s, u"c"_s}, {u"token"_s, JiraTest::token}});
        FAIL();
    } catch (const JiraError &error) {
        EXPECT_EQ(error.message(), u"Enter the email of the Atlassian account the token belongs to."_s);
    }
    try {
        // The opposite mistake: an email is given, but a Data Center site signs in with the token
        // alone, so the form is refused instead of the email being ignored.
        p->test({{u"site"_s, u"jira.acme.test/jira"_s}, {u"name"_s, u"c"_s}, {u"email"_s, JiraTest::email},
                 {u"token"_s, JiraTest::token}});
        FAIL();
    } catch (const JiraError &error) {
        EXPECT_EQ(error.message(),
                  u"This is a Data Center site: leave Email empty, it signs in with a personal access token."_s);
    }
}

TEST_F(JiraProviderTest, ASiteThatDoesNotAnswerAsJiraIsNamed)
{
    jira.answer("/nojira/rest/api/2/serverInfo", "<html>Welcome</html>", 200, {}, "text/html");
    // The redirect leads to another host; it has to end as "not a Jira site" and must not be
    // followed.
    jira.answer("/moved/rest/api/2/serverInfo", "", 302, {{"Location", "https://evil.test/"}});
    jira.start();
    // Three ways of not being Jira: a page of HTML, a redirect, and a path with no route, which
    // the server answers with an error. They give the same sentence, with the path that was typed.
    for (const QString &path : {u"nojira"_s, u"moved"_s, u"missing"_s}) {
        try {
            provider()->test({{u"site"_s, u"https://jira.acme.test/"_s + path}, {u"name"_s, u"x"_s}, {u"token"_s, u"t"_s}});
            FAIL();
        } catch (const JiraError &error) {
            EXPECT_EQ(error.message(), u"jira.acme.test/"_s + path
                                           + u" does not answer as a Jira site. Enter the address you open Jira at; for "
                                             u"Data Center include any path, e.g. https://jira.example.com/jira."_s);
        }
    }
    // The token was typed in all three forms, but it must not go out to an address that has not
    // answered as Jira.
    for (const auto &request : jira.service.server().requests())
        EXPECT_FALSE(request.has("Authorization"));
}

TEST_F(JiraProviderTest, RunsAKindWithItsFieldsAndPageSize)
{
    jira.answer("/jira/rest/api/2/search", jiraPageOf({1}, ",\"total\":1"));
    jira.answer("/rest/api/2/field", R"([{"id":"customfield_5","schema":{"custom":"com.pyxis.greenhopper.jira:gh-sprint"}}])");
    // The answer has neither a token nor isLast, and the search takes it as the last page.
    jira.answer("/rest/api/2/search/jql", jiraPageOf({1}, ""));
    jira.start();
    const auto p = provider();
    // These three runs fail before a connector is saved. They must not send a request either, as
    // the count of targets below would show it. An unknown kind is reported even though there is
    // no connector to run it on.
    try {
        p->run(definition(u"jira.bugs"_s, u"x"_s), u"t"_s);
        FAIL();
    } catch (const JiraError &error) {
        EXPECT_EQ(error.message(), u"This version does not know the monitor type jira.bugs."_s);
    }
    try {
        // Spaces and line breaks alone count as no JQL.
        p->run(definition(u"jira.issues"_s, u" \n "_s), u"t"_s);
        FAIL();
    } catch (const JiraError &error) {
        EXPECT_EQ(error.message(), u"Write the JQL to run."_s);
    }
    try {
        p->run(definition(u"jira.issues"_s, u"x"_s, u"nobody"_s), u"t"_s);
        FAIL();
    } catch (const JiraError &error) {
        EXPECT_EQ(error.message(), u"No Jira connector is named nobody."_s);
    }
    p->add({{u"site"_s, u"https://jira.acme.test/jira"_s}, {u"name"_s, u"dc"_s}, {u"token"_s, u"pat"_s}});
    p->add({{u"site"_s, u"acme.atlassian.net"_s}, {u"name"_s, u"cloud"_s}, {u"email"_s, JiraTest::email},
            {u"token"_s, JiraTest::token}});
    // No connection is named and two are saved; the run goes to dc, the first one added, as its
    // startAt paging shows.
    const QueryAnswer issues = p->run(definition(u"jira.issues"_s, u"project = OPS\n"_s), u"t"_s);
    EXPECT_EQ(issues.result.rows.size(), 1);
    const QueryAnswer status = p->run(definition(u"jira.status"_s, u"project = OPS"_s), u"t"_s);
    // Names its connector, so it goes to the Cloud site. It needs two requests: one to find the
    // sprint field's id and one to search with it.
    const QueryAnswer sprint = p->run(definition(u"jira.sprint"_s, u"sprint in openSprints()"_s, u"cloud"_s), u"t"_s);
    EXPECT_EQ(sprint.result.columns.last().name, u"SPRINT"_s);
    const auto targets = jira.targets();
    // Two requests for the runs on dc and two for the sprint run, in that order. The indexes below
    // rely on it.
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_NE(targets[0].find("maxResults=1000&startAt=0"), std::string::npos) << targets[0];
    // Status changes ask for the changelog with each issue and use pages of 100 instead of 1000.
    EXPECT_NE(targets[1].find("maxResults=100&expand=changelog&startAt=0"), std::string::npos) << targets[1];
    EXPECT_EQ(targets[2], "GET /rest/api/2/field");
    // The id found in the field list is added after the usual fields, so that the search brings
    // the sprints along.
    EXPECT_NE(targets[3].find("duedate%2Ccustomfield_5&maxResults=100"), std::string::npos) << targets[3];

    QStringList facts;
    // The query is shown on one line: the two line breaks between a and b become a single space.
    // The site is written without its scheme.
    for (const ItemDetailFact &fact : p->context(definition(u"jira.issues"_s, u"a\n\nb"_s)))
        facts.append(fact.label + u'=' + fact.value);
    EXPECT_EQ(facts, (QStringList{u"Site=jira.acme.test/jira"_s, u"JQL=a b"_s}));
}

TEST(JiraItemsTest, BuildCardsFromRows)
{
    // A status category is known by its key or its name, without regard to case. Anything else is
    // neutral.
    EXPECT_EQ(JiraItems::tone(u"DONE"_s), Tone::success);
    EXPECT_EQ(JiraItems::tone(u"indeterminate"_s), Tone::progress);
    EXPECT_EQ(JiraItems::tone(u"To Do"_s), Tone::open);
    EXPECT_EQ(JiraItems::tone(u"other"_s), Tone::neutral);
    // There is no fetcher, so item() has to build its card from the row alone.
    const JiraProvider p(LocalConnectorStore(QString(), std::make_shared<MemorySecretStore>()), nullptr);
    const auto status = p.item({{u"KEY"_s, u"OPS-1"_s}, {u"STATUS"_s, u"Done"_s}, {u"FROM_STATUS"_s, u"Review"_s},
                                {u"STATUS_CATEGORY"_s, u"Done"_s}, {u"TYPE"_s, u"Bug"_s}, {u"URL"_s, u"ftp://x"_s}},
                               u"jira.status"_s);
    ASSERT_TRUE(status);
    // With a previous status in the row, the first fact shows the change instead of just the
    // current status.
    EXPECT_EQ(status->facts.first().value, u"Review \u2192 Done"_s);
    EXPECT_EQ(status->facts.last().label, u"Type"_s);
    // The row's address is ftp, and the card offers no link rather than that one.
    EXPECT_FALSE(status->url);
    const auto comment = p.item({{u"KEY"_s, u"OPS-1"_s}, {u"COMMENT_ID"_s, u"9"_s}, {u"BODY"_s, u"a<b"_s}}, u"jira.comments"_s);
    ASSERT_EQ(comment->comments.size(), 1);
    // The row's own comment is the one that fired, so it is marked. Without a status category the
    // tone is neutral.
    EXPECT_TRUE(comment->comments.first().isHighlighted);
    EXPECT_EQ(comment->tone, Tone::neutral);
    // A row without a key gives no card, and neither does a kind the provider does not know.
    EXPECT_FALSE(p.item({{u"ID"_s, u"1"_s}}, u"jira.issues"_s));
    EXPECT_FALSE(p.item({{u"KEY"_s, u"A-1"_s}}, u"jira.other"_s));
}

TEST_F(JiraProviderTest, OpensTheIssueWithTheCommentThatFiredFirst)
{
    // Two lists with the same seven ids: the plain comments and their rendered HTML. The detail
    // has to combine them, taking the author from one and the body from the other.
    std::string comments, rendered;
    for (int i = 1; i <= 7; ++i) {
        comments += (i > 1 ? "," : "") + std::string(R"({"id":")") + std::to_string(i)
                    + R"(","body":"c)" + std::to_string(i) + R"(","author":{"avatarUrls":{"48x48":"http://x/a.png"}}})";
        rendered += (i > 1 ? "," : "") + std::string(R"({"id":")") + std::to_string(i) + R"(","body":"<p>r)"
                    + std::to_string(i) + R"(</p>"})";
    }
    // The blank description and the component without a name are there to be left out of the card.
    jira.answer("/rest/api/2/issue/10427", R"({"key":"OPS-1","fields":{"summary":"Down","status":{"name":"Done",
        "statusCategory":{"key":"done"}},"components":[{"name":"API"},{}],"comment":{"comments":[)" + comments
                                             + R"(]}},"renderedFields":{"description":" \n","comment":{"comments":[)"
                                             + rendered + "]}}}");
    jira.start();
    const auto p = provider();
    p->add({{u"site"_s, u"acme.atlassian.net"_s}, {u"name"_s, u"cloud"_s}, {u"email"_s, JiraTest::email},
            {u"token"_s, JiraTest::token}});
    // The spaces around the id are trimmed before it goes into the path, as the request below
    // shows.
    const ItemDetail item = p->detail({{u"ID"_s, u" 10427 "_s}, {u"COMMENT_ID"_s, u"2"_s}}, u"jira.comments"_s, {});
    EXPECT_EQ(jira.targets().front(),
              "GET /rest/api/2/issue/10427?expand=renderedFields&fields=summary%2Cstatus%2Cissuetype%2Cpriority%2C"
              "assignee%2Creporter%2Clabels%2Ccomponents%2Ccreated%2Cduedate%2Cdescription%2Ccomment");
    QStringList ids;
    for (const auto &comment : item.comments)
        ids.append(comment.id + (comment.isHighlighted ? u"*"_s : QString()));
    // The comment that fired comes first and is marked, though it is older than the rest. The five
    // latest follow, 3 to 7, and comment 1 is left out. commentCount below still gives all seven.
    EXPECT_EQ(ids, (QStringList{u"2*"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s}));
    // The rendered "r2" is shown and not the plain "c2".
    EXPECT_EQ(item.comments.first().html, u"<p>r2</p>"_s);
    EXPECT_EQ(item.comments.first().author->name, u"Unknown"_s);
    EXPECT_FALSE(item.comments.first().author->avatar);
    EXPECT_EQ(item.commentCount, 7);
    EXPECT_EQ(item.tone, Tone::success);
    // The rendered description is a space and a line break, which counts as no body.
    EXPECT_FALSE(item.bodyHTML);
    EXPECT_EQ(item.url, QUrl(u"https://acme.atlassian.net/browse/OPS-1"_s));
    EXPECT_EQ(item.facts.last().value, u"API"_s);
    // Gives the message of a failed detail(), or an empty text if it succeeds, which then fails
    // the comparison.
    const auto sentence = [&](const QHash<QString, QString> &row, const QString &kind) {
        try {
            p->detail(row, kind, {});
        } catch (const QuenlarkError &error) {
            return error.message();
        }
        return QString();
    };
    // The id becomes part of the request's path, so it must consist of ASCII digits. The third
    // value is written in full-width digits, which a Unicode digit test would accept.
    for (const QString &bad : {u"12a"_s, u"-1"_s, u"\uFF11\uFF12"_s, u""_s})
        EXPECT_EQ(sentence({{u"ID"_s, bad}}, u"jira.issues"_s), u"This alert's row does not say which Jira issue it is."_s);
    EXPECT_EQ(sentence({{u"ID"_s, u"1"_s}}, u"jira.x"_s), u"This version does not know the monitor type jira.x."_s);
    // The one request is from the detail opened first: the refused ids and the unknown kind did
    // not reach the network.
    EXPECT_EQ(jira.targets().size(), 1u);
}

} // namespace

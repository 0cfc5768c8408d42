// The Confluence connector against a Cloud site served from loopback: its
// form (typed or reusing a Jira Cloud connector), sign-in test, each kind's
// requests and rows, the items of saved rows and their live details.

#include "HostedServiceFixture.h"
#include "Connectors/TokenConnectors.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Confluence/ConfluenceProvider.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString confluenceProviderToken = u"ATATT3xWIKITOKEN0123"_s;
// 2024-02-05T12:00:00Z, a Monday.
const QDateTime confluenceProviderNow = QDateTime(QDate(2024, 2, 5), QTime(12, 0), QTimeZone::utc());

// Gives each test a connector store in a temporary folder, with secrets in memory, and a loopback
// server for the provider's requests. Tests register their routes first, then call
// service.start(), and only then let the provider send anything.
class ConfluenceProviderTest : public ::testing::Test {
protected:
    // These are the host names handed to the loopback service. The last one ends in the same
    // letters as a Cloud site but lacks the dot before atlassian.net.
    ConfluenceProviderTest()
        : service(QStringList{u"acme.atlassian.net"_s, u"other.atlassian.net"_s, u"evilatlassian.net"_s})
    {
    }

    // The clock is fixed and the time zone is UTC, so due dates and the milliseconds sent in task
    // requests come out the same on every machine. Each call builds a new provider over the same
    // store, so nothing but the store carries over between two of them.
    std::shared_ptr<ConfluenceProvider> provider()
    {
        return std::make_shared<ConfluenceProvider>(store, service.fetcher(), [] { return confluenceProviderNow; },
                                                    QTimeZone::utc());
    }
    // Writes the connector straight into the store, past the form and its checks. The account is
    // the one the sign-in test expects in the Authorization header.
    void saveWiki()
    {
        store.add(StoredConnector{u"confluence"_s, u"wiki"_s,
                                  {{u"site"_s, u"https://acme.atlassian.net"_s}, {u"email"_s, u"ann@acme.test"_s}},
                                  true, std::nullopt},
                  confluenceProviderToken);
    }
    // Registers one fixed answer for both GET and POST, because users-bulk is asked with POST and
    // the rest with GET. httplib matches the pattern against the whole path, so a route for
    // /wiki/api/v2/pages does not answer for /wiki/api/v2/pages/41. The query string plays no part
    // in the match, so the answer is the same whatever filters were sent.
    void answer(const std::string &path, const std::string &body, int status = 200, httplib::Headers headers = {})
    {
        // Captures by value: the handler runs on the server's side long after this call has
        // returned and its arguments are gone.
        const auto handler = [=](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            res.set_content(body, "application/json");
        };
        service.routes().Get(path, handler);
        service.routes().Post(path, handler);
    }
    // The account id acc-ann given here is the one that must turn up as assigned-to in the tasks
    // request.
    void me() { answer("/wiki/rest/api/user/current", R"({"type":"known","accountId":"acc-ann","displayName":"Ann Lee"})"); }
    // Lists the requests received so far as method, space and path, in order. The path still has
    // its query string, so a test can compare encoded parameters too.
    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const auto &request : service.server().requests())
            out.push_back(request.method + " " + request.path);
        return out;
    }
    // Leaves every other field at its default. A test that needs a certain connector or check
    // interval sets it on the result.
    static WatchDefinition definition(const QString &kind, const QString &body)
    {
        WatchDefinition d;
        d.kind = kind;
        d.body = body;
        return d;
    }
    // Percent-encodes everything but letters, digits and - . _ ~, so a space becomes %20 and =
    // becomes %3D. The result is plain ASCII, which makes the Latin-1 step lossless.
    static std::string encoded(const QString &text)
    {
        return QString::fromLatin1(QUrl::toPercentEncoding(text)).toStdString();
    }
    // Runs the call and gives back the message of the QuenlarkError it throws. Without an error
    // the placeholder is returned, so the comparison fails with readable text; an exception of
    // another type is let through and fails the test.
    template <typename F>
    static QString failure(F &&call)
    {
        try {
            call();
        } catch (const QuenlarkError &error) {
            return error.message();
        }
        return u"(no failure)"_s;
    }

    // The order of these members matters: store takes its path from home, so home must be built
    // first, and it is destroyed last, after the store that uses its folder.
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    WebTest::HostedServiceFixture service;
};

// Covers the parts that turn typed text into CQL or refuse it. None of them needs a server, so
// these are plain tests without the fixture.
TEST(ConfluenceCQLTest, NarrowsTypedCQLOutsideQuotesAndOrdering)
{
    // A type clause and a two-day limit are each added only when the typed filter does not mention
    // that field itself. The typed filter goes into parentheses so that an OR in it cannot swallow
    // the added clauses, and the ordering is moved behind them. A word inside quotes, or in the
    // ordering, does not count as a mention: title ~ "type" still gets the type clause. When
    // nothing is added, the text stays as typed, without parentheses.
    const QList<std::pair<QString, QString>> updates = {
        {u"watcher = currentUser()"_s,
         u"(watcher = currentUser()) AND type in (page, blogpost) AND lastmodified >= now(\"-2d\")"_s},
        {u"space = ENG AND type = blogpost ORDER BY created"_s,
         u"(space = ENG AND type = blogpost) AND lastmodified >= now(\"-2d\") ORDER BY created"_s},
        {u"title ~ \"type\" AND lastmodified > now(\"-1w\")"_s,
         u"(title ~ \"type\" AND lastmodified > now(\"-1w\")) AND type in (page, blogpost)"_s},
        {u"type = page AND lastModified > now(\"-1d\")"_s, u"type = page AND lastModified > now(\"-1d\")"_s},
        {u"order by created"_s, u"type in (page, blogpost) AND lastmodified >= now(\"-2d\") order by created"_s},
        {u"space = ENG order by lastModified"_s,
         u"(space = ENG) AND type in (page, blogpost) AND lastmodified >= now(\"-2d\") order by lastModified"_s},
    };
    for (const auto &[typed, searched] : updates)
        EXPECT_EQ(ConfluenceMonitor::updatesCQL(typed), searched) << typed.toStdString();
    // The quoted order by belongs to the filter and the one outside quotes starts the ordering.
    // Cutting at the first match would break the string in two.
    const auto split = ConfluenceCQL::split(u"text ~ \"order by\" order by title"_s);
    EXPECT_EQ(split.filter, u"text ~ \"order by\""_s);
    EXPECT_EQ(split.order, u"order by title"_s);
    // With two orderings outside quotes, the last one is taken.
    EXPECT_EQ(ConfluenceCQL::split(u"a order by b order by c"_s).order, u"order by c"_s);
    // With no clauses to add the text comes back untouched, blanks included.
    EXPECT_EQ(ConfluenceCQL::adding({}, u"  x  "_s), u"  x  "_s);
    // A pattern that does not compile gives no matches instead of an error.
    EXPECT_TRUE(ConfluenceCQL::matches(u"abc"_s, u"(unclosed"_s).isEmpty());

    // The look-back and the spaces are turned into clauses: 14d becomes now("-14d"), and the keys
    // are quoted and joined in the order given.
    ConfluenceMentionsForm mentions;
    mentions.spaces = {u"ENG"_s, u"OPS"_s};
    mentions.within = u"14d"_s;
    EXPECT_EQ(ConfluenceMonitor::mentionsCQL(mentions),
              u"mention = currentUser() AND lastmodified >= now(\"-14d\") AND space in (\"ENG\", \"OPS\") order by "
              u"lastmodified desc"_s);
    // The page ids go in without quotes, unlike space keys.
    EXPECT_EQ(ConfluenceMonitor::commentsCQL({u"12"_s, u"34"_s}),
              u"type = comment AND container in (12, 34) AND created >= now(\"-7d\") order by created desc"_s);
    // Gives one sentence for each key that is not among the site's spaces, so a key listed twice
    // is reported twice. ENG is found and says nothing.
    EXPECT_EQ(ConfluenceMonitor::unknownSpaces({u"ENG"_s, u"XYZ"_s, u"XYZ"_s}, {ConfluenceSpace{{}, u"1"_s, u"ENG"_s, {}}}),
              (QStringList{u"No space XYZ on this site."_s, u"No space XYZ on this site."_s}));

    const QList<std::pair<QString, QString>> refusals = {
        {u"confluence.updates"_s, u"Write the CQL to run, like watcher = currentUser()."_s},
        {u"confluence.search"_s, u"Write the CQL to run, like type = page AND space = ENG."_s},
        {u"confluence.comments"_s, u"Write the CQL to run, like type = page AND creator = currentUser()."_s},
        {u"confluence.nosuch"_s, u"This version does not know the monitor type confluence.nosuch."_s},
    };
    // Judging a query takes neither a request nor a saved connector, so a null fetcher will do
    // here.
    const ConfluenceProvider p(LocalConnectorStore(QString(), std::make_shared<MemorySecretStore>()), nullptr);
    // Text made of blanks, tabs and line breaks counts as no query at all. The example in the
    // sentence depends on the kind.
    for (const auto &[kind, sentence] : refusals)
        EXPECT_EQ(p.queryProblem(kind, u" \n\t "_s), sentence);
    // A kind that belongs to another service gets no objection here, while an unknown kind that
    // starts with confluence. is refused above.
    EXPECT_EQ(p.queryProblem(u"jira.issues"_s, QString()), std::nullopt);
    // The sentence of the query form's error comes through unchanged.
    EXPECT_EQ(p.queryProblem(u"confluence.tasks"_s, u"status:overdue due-within:3d"_s),
              u"due-within: is for open tasks; overdue ones are already due."_s);
}

// Walks one connector through its life: the form with and without a Jira connector to reuse,
// adding, editing, and one whose settings are incomplete. The server is not started, as all of
// this is settled from the store alone.
TEST_F(ConfluenceProviderTest, FormReusesAJiraCloudConnectorAndKeepsTokensWithTheirSite)
{
    auto p = provider();
    // The field list depends on what the store holds at the time of the call: four fields now, and
    // a fifth, placed first, once a Jira Cloud connector exists.
    EXPECT_EQ(p->fields().size(), 4);
    EXPECT_EQ(p->fields().first().id, u"site"_s);
    store.add(StoredConnector{u"jira"_s, u"acme-jira"_s,
                              {{u"site"_s, u"https://acme.atlassian.net"_s}, {u"deployment"_s, u"cloud"_s},
                               {u"email"_s, u"ann@acme.test"_s}},
                              false, std::nullopt},
              u"jira-token"_s);
    ASSERT_EQ(p->fields().size(), 5);
    EXPECT_EQ(p->fields().first().id, u"reuse"_s);
    // The suggestion comes from the site's host, acme.atlassian.net, and not from the Jira
    // connector's own name, acme-jira.
    EXPECT_EQ(p->suggestedName({{u"reuse"_s, u"acme-jira"_s}}), u"acme"_s);

    // The look-alike of the Cloud domain is refused before anything is saved.
    EXPECT_EQ(p->problemAdding({{u"site"_s, u"evilatlassian.net"_s}, {u"name"_s, u"x"_s}, {u"email"_s, u"a@b.c"_s},
                                {u"token"_s, u"t"_s}}),
              u"Quenlark connects to Confluence Cloud: enter your site's address, like "_s
                  + AtlassianSite::exampleCloudSite() + u"."_s);
    // Reusing copies the site, email and token into a connector of its own. The Jira connector is
    // removed right after, so the checks below would fail if the new one merely pointed at it.
    p->add({{u"reuse"_s, u"acme-jira"_s}, {u"name"_s, u"wiki"_s}});
    store.remove(u"jira"_s, u"acme-jira"_s);
    const auto saved = store.connector(u"confluence"_s, u"wiki"_s);
    ASSERT_TRUE(saved);
    // The deployment setting belongs to the Jira connector and is not carried over.
    EXPECT_EQ(saved->settings, (QMap<QString, QString>{{u"site"_s, u"https://acme.atlassian.net"_s},
                                                        {u"email"_s, u"ann@acme.test"_s}}));
    EXPECT_EQ(store.secret(*saved), u"jira-token"_s);
    EXPECT_EQ(p->connectors().first().detail, u"acme.atlassian.net"_s);
    EXPECT_EQ(p->connectors().first().problem, std::nullopt);

    // A blank token goes only where it was typed for.
    EXPECT_EQ(p->problemUpdating(u"wiki"_s, {{u"site"_s, u"evil.atlassian.net"_s}, {u"email"_s, u"ann@acme.test"_s},
                                             {u"name"_s, u"wiki"_s}}),
              TokenConnectorProvider::retypeSentence());
    // The same site with a trailing slash is still the same site, so the saved token may stay and
    // nothing has to be typed again.
    EXPECT_EQ(p->problemUpdating(u"wiki"_s, {{u"site"_s, u"https://acme.atlassian.net/"_s},
                                             {u"email"_s, u"ann@acme.test"_s}, {u"name"_s, u"wiki"_s}}),
              std::nullopt);

    // Saved without an email, which the form would not do. The store takes any settings, so the
    // provider has to notice the gap when it reads them.
    store.add(StoredConnector{u"confluence"_s, u"broken"_s, {{u"site"_s, u"https://acme.atlassian.net"_s}}, false,
                              std::nullopt},
              u"t"_s);
    const Connector broken = p->connectors().last();
    // With incomplete settings the detail falls back to the saved site text as it stands; a
    // complete connector shows just the host.
    EXPECT_EQ(broken.detail, u"https://acme.atlassian.net"_s);
    EXPECT_EQ(broken.problem, u"The saved settings of broken are incomplete. Add it again."_s);
    auto monitor = definition(u"confluence.search"_s, u"type = page"_s);
    monitor.connection = u"broken"_s;
    // Running a monitor on this connector fails with the same sentence that the list shows as its
    // problem.
    EXPECT_EQ(failure([&] { p->run(monitor, {}); }), *broken.problem);
    EXPECT_EQ(failure([&] { p->run(definition(u"confluence.nosuch"_s, u"x"_s), {}); }),
              u"This version does not know the monitor type confluence.nosuch."_s);
    // Every refusal above came before a request was made.
    EXPECT_TRUE(service.server().requests().empty());
}

// One handler plays two sites, told apart by the Host header, so the same typed form can succeed
// on one and fail on the other.
TEST_F(ConfluenceProviderTest, TheSignInTestNamesTheUserOrSaysTheSiteIsNoConfluence)
{
    service.routes().Get("/wiki/rest/api/user/current", [](const httplib::Request &req, httplib::Response &res) {
        // The other site is no Confluence: nothing is there.
        if (req.get_header_value("Host").rfind("other.atlassian.net", 0) == 0) {
            res.status = 404;
            return;
        }
        // A request without Basic authorization gets a 500, so a wrong scheme shows up as a failed
        // sign-in and not as a user name.
        const std::string auth = req.get_header_value("Authorization");
        if (auth.find("Basic ") != 0) {
            res.status = 500;
            return;
        }
        // There is no displayName in this answer, so the publicName has to serve as the user's
        // name.
        res.set_content(R"({"type":"known","accountId":"a1","publicName":"ann.lee"})", "application/json");
    });
    service.start();
    auto p = provider();
    const FormValues typed{{u"site"_s, u"acme.atlassian.net"_s}, {u"name"_s, u"taken"_s}, {u"email"_s, u"ann@acme.test"_s},
                           {u"token"_s, confluenceProviderToken}};
    saveWiki();
    EXPECT_EQ(p->test(typed).summary,
              (QStringList{u"ann.lee"_s, u"ann@acme.test"_s, u"Confluence Cloud"_s, u"acme.atlassian.net"_s}));
    // Basic authorization is the Base64 form of email, colon and token, here with the values typed
    // into the form.
    const auto request = service.server().requests().front();
    EXPECT_EQ(request.header("Authorization"),
              "Basic " + QByteArray("ann@acme.test:" + confluenceProviderToken.toUtf8()).toBase64().toStdString());
    FormValues other = typed;
    // Only the site changes. Its 404 for the current user is read as no Confluence at this
    // address, not as a wrong token.
    other.insert(u"site"_s, u"other.atlassian.net"_s);
    EXPECT_EQ(failure([&] { p->test(other); }),
              u"other.atlassian.net does not answer as a Confluence Cloud site. Enter the address you open Confluence "
              u"at, like "_s + AtlassianSite::exampleCloudSite() + u"."_s);
}

// Runs three kinds against one search route that picks its answer by the CQL it receives. A query
// that the handler does not expect gets an empty list, so a wrong CQL shows up as missing rows.
TEST_F(ConfluenceProviderTest, EachKindSendsItsRequestsAndAnswersItsTable)
{
    me();
    // Counts the requests and also serves as the id and the cursor of each endless page, so no two
    // pages are alike.
    int searches = 0;
    service.routes().Get("/wiki/rest/api/search", [&](const httplib::Request &req, httplib::Response &res) {
        ++searches;
        const std::string cql = req.get_param_value("cql");
        std::string body;
        if (cql == "type = page AND space = ENG") {
            // Endless: one hit per page, each with a next link.
            body = R"({"results":[{"content":{"id":")" + std::to_string(searches)
                   + R"(","type":"page","title":"  ","version":{"number":3,"when":"2024-05-01T10:00:00.000Z","by":{"displayName":"Bo"}},"space":{"key":"ENG"}},"title":"Roadmap","excerpt":"the @@@hl@@@launch@@@endhl@@@ plan","url":"/spaces/ENG/pages/1"}],)"
                   + R"("_links":{"next":"/rest/api/search?cql=type+%3D+page+AND+space+%3D+ENG&cursor=)"
                   + std::to_string(searches) + R"("}})";
        } else if (cql.rfind("type = page AND creator", 0) == 0) {
            // The hit with id 55 is a comment. It must be dropped before the second search, which
            // therefore asks for containers 12 and 34.
            body = R"({"results":[{"content":{"id":"12","type":"page"}},{"content":{"id":"55","type":"comment"}},{"content":{"id":"34","type":"blogpost"}}]})";
        } else if (cql.rfind("type = comment AND container in (12, 34)", 0) == 0) {
            // The comment was created by Cy and last edited by Di, and its container id is a
            // number where other ids are text. The row has to name Cy and hold the id as text.
            body = R"({"results":[{"content":{"id":"900","type":"comment","container":{"id":12,"title":"Plan"},"extensions":{"location":"inline"},"history":{"createdDate":"2024-02-05T10:00:00Z","createdBy":{"displayName":"Cy"}},"version":{"by":{"displayName":"Di"}},"body":{"storage":{"value":"<p>Looks <b>good</b></p>"}}},"resultGlobalContainer":{"displayUrl":"/spaces/OPS"},"url":"/spaces/OPS/pages/12?focusedCommentId=900"}]})";
        } else {
            body = R"({"results":[]})";
        }
        res.set_content(body, "application/json");
    });
    // The site lists no spaces, which makes XYZ unknown further down.
    answer("/wiki/api/v2/spaces", R"({"results":[]})");
    service.start();
    saveWiki();
    auto p = provider();

    const QueryAnswer found = p->run(definition(u"confluence.search"_s, u"type = page AND space = ENG"_s), {});
    // The answers would go on for ever, so the provider's own limit must end the loop: ten pages
    // of one hit each give ten rows, marked as truncated.
    EXPECT_EQ(searches, 10);
    EXPECT_TRUE(found.result.isTruncated);
    ASSERT_EQ(found.result.rows.size(), 10);
    EXPECT_EQ(found.result.columns.size(), 11);
    EXPECT_EQ(found.result.columns[5], ResultColumn(u"LAST_MODIFIED"_s, u"timestamp_ltz"_s));
    const ResultRow &first = found.result.rows.first();
    // The title inside content is blank, so the title of the hit itself is used.
    EXPECT_EQ(first[0], u"Roadmap"_s);
    EXPECT_EQ(first[2], u"ENG"_s);
    EXPECT_EQ(first[3], std::nullopt);
    EXPECT_EQ(first[4], u"Bo"_s);
    // Times are kept as seconds since 1970 in text form: 2024-05-01T10:00:00Z is 1714557600.
    EXPECT_EQ(first[5], u"1714557600"_s);
    // The markers that the search puts around a matched word are taken out, and the word between
    // them stays.
    EXPECT_EQ(first[8], u"the launch plan"_s);
    // The site answers with a path that lacks /wiki, so the link is the site's address, /wiki and
    // that path.
    EXPECT_EQ(first[9], u"https://acme.atlassian.net/wiki/spaces/ENG/pages/1"_s);
    const auto requests = service.server().requests();
    // The current user is asked for before the first search.
    EXPECT_EQ(requests[0].path, "/wiki/rest/api/user/current");
    EXPECT_EQ(requests[1].path, "/wiki/rest/api/search?cql=" + encoded(u"type = page AND space = ENG"_s)
                                    + "&limit=50&expand=content.version%2Ccontent.space%2Ccontent.history%2Ccontent."
                                      "container%2Ccontent.extensions");

    searches = 0;
    WatchDefinition mentions = definition(u"confluence.mentions"_s, u"space:XYZ within:7d"_s);
    // Eight days between checks against a look-back of seven leaves a day that no check covers,
    // which is what the first warning says. The unknown space follows as a second warning, and the
    // run still succeeds.
    mentions.interval = 8 * 86400;
    const QueryAnswer heard = p->run(mentions, {});
    EXPECT_EQ(heard.warnings, (QStringList{u"Look back (7d) is shorter than the check interval: mentions between "
                                           u"checks can be missed."_s,
                                           u"No space XYZ on this site."_s}));
    EXPECT_FALSE(heard.result.isTruncated);

    // This kind takes two searches: the typed CQL finds the pages, and a second one finds the
    // comments in them.
    const QueryAnswer commented = p->run(definition(u"confluence.comments"_s, u"type = page AND creator = currentUser()"_s), {});
    ASSERT_EQ(commented.result.rows.size(), 1);
    // The body is reduced from HTML to plain text, the space key OPS is taken from the path of the
    // hit's container, and 10:00 UTC on 5 February 2024 becomes 1707127200.
    EXPECT_EQ(commented.result.rows[0],
              (ResultRow{u"Plan"_s, u"Cy"_s, u"Looks good"_s, u"1707127200"_s, u"900"_s, u"inline"_s, u"OPS"_s, u"12"_s,
                         u"https://acme.atlassian.net/wiki/spaces/OPS/pages/12?focusedCommentId=900"_s}));
}

// Checks how a task list is put together from several lookups: space keys to ids before the tasks
// are read, then page titles and user names for the tasks found.
TEST_F(ConfluenceProviderTest, TasksLookUpSpacesAndKeepOnlyOverdueOnes)
{
    me();
    answer("/wiki/api/v2/spaces", R"({"results":[{"id":"77","key":"ENG"}]})");
    // The clock stands at noon on 5 February 2024. The first task was due the day before, the
    // second is due at 23:00 the same day, and the third has a due date that cannot be read.
    answer("/wiki/api/v2/tasks", R"({"results":[
        {"id":"1","status":"incomplete","pageId":"12","spaceId":"77","createdBy":"acc-bo","dueAt":"2024-02-04T09:00:00.000Z","createdAt":"2024-01-01T00:00:00Z","body":{"storage":{"value":"<p>Ship <i>it</i></p>"}}},
        {"id":"2","status":"incomplete","blogPostId":"34","spaceId":"88","dueAt":"2024-02-05T23:00:00Z"},
        {"id":"3","status":"incomplete","pageId":"12","dueAt":"soon"}]})");
    answer("/wiki/api/v2/pages", R"({"results":[{"id":"12","title":"Plan","_links":{"webui":"/spaces/ENG/pages/12"}}]})");
    answer("/wiki/api/v2/blogposts", R"({"results":[]})");
    answer("/wiki/api/v2/users-bulk", R"({"results":[{"accountId":"acc-bo","displayName":"Bo"}]})");
    service.start();
    saveWiki();
    const QueryAnswer overdue = provider()->run(definition(u"confluence.tasks"_s, u"space:ENG space:NOPE status:overdue"_s), {});
    // ENG is found and narrows the request by its id, 77. NOPE is left out of it and becomes a
    // warning instead of an error.
    EXPECT_EQ(overdue.warnings, QStringList{u"No space NOPE on this site."_s});
    // The server ignores the due filter and answers with all three tasks, so a single row shows
    // that the provider also drops tasks that are not overdue by itself.
    ASSERT_EQ(overdue.result.rows.size(), 1);
    EXPECT_EQ(overdue.result.rows[0],
              (ResultRow{u"Ship it"_s, u"Plan"_s, u"ENG"_s, u"1707037200"_s, u"overdue"_s, u"Bo"_s, u"1704067200"_s,
                         u"1"_s, u"12"_s, u"https://acme.atlassian.net/wiki/spaces/ENG/pages/12"_s}));
    const auto sent = targets();
    // The service takes space ids and milliseconds: noon on 5 February 2024 is sent as
    // 1707134400000, while rows hold seconds.
    const std::string tasks = "GET /wiki/api/v2/tasks?assigned-to=acc-ann&status=incomplete&body-format=storage&limit=250"
                              "&space-id=77&due-at-to="
                              + std::to_string(confluenceProviderNow.toMSecsSinceEpoch());
    // Looks for the request anywhere in the list, so the test does not depend on the order of the
    // lookups.
    EXPECT_NE(std::find(sent.begin(), sent.end(), tasks), sent.end());
    // Both keys are looked up in one request, joined by an encoded comma.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "GET /wiki/api/v2/spaces?keys=ENG%2CNOPE&limit=250"), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "POST /wiki/api/v2/users-bulk"), sent.end());

    // Open tasks keep every listed task: the blog post's is found by its own id.
    const QueryAnswer open = provider()->run(definition(u"confluence.tasks"_s, QString()), {});
    // An empty query means status:open, which keeps the task due later and the one without a
    // readable date.
    ASSERT_EQ(open.result.rows.size(), 3);
    EXPECT_EQ(open.result.rows[1][4], u"open"_s);
    // No blog post was found for id 34, so the link is built from the id alone.
    EXPECT_EQ(open.result.rows[1][9], u"https://acme.atlassian.net/wiki/pages/viewpage.action?pageId=34"_s);
    // The due date "soon" gives a null cell, and a task without a date is open, not overdue.
    EXPECT_EQ(open.result.rows[2][3], std::nullopt);
    EXPECT_EQ(open.result.rows[2][4], u"open"_s);
}

// No connector is saved and the server is not started, so whatever an item shows must come from
// the row and the fixed clock.
TEST_F(ConfluenceProviderTest, ItemsComeFromSavedRowsWithoutARequest)
{
    const auto p = provider();
    const auto comment = p->item({{u"COMMENT_ID"_s, u"9"_s}, {u"PAGE"_s, u"Design notes"_s}, {u"BODY"_s, u"Looks good"_s},
                                  {u"KIND"_s, u"inline"_s}},
                                 u"confluence.comments"_s);
    ASSERT_TRUE(comment);
    // A comment goes by its page as reference and by its text as title. The text is also shown as
    // a single, highlighted comment.
    EXPECT_EQ(comment->reference, u"Design notes"_s);
    EXPECT_EQ(comment->title, u"Looks good"_s);
    EXPECT_EQ(comment->state, u"Inline"_s);
    EXPECT_EQ(comment->facts, (QList<ItemDetailFact>{{u"Page"_s, u"Design notes"_s}}));
    ASSERT_EQ(comment->comments.size(), 1);
    EXPECT_TRUE(comment->comments[0].isHighlighted);

    const auto mention = p->item({{u"ID"_s, u"5"_s}, {u"TYPE"_s, u"comment"_s}, {u"TITLE"_s, u"Re: x"_s},
                                  {u"PARENT"_s, u"Roadmap"_s}, {u"SPACE"_s, u"ENG"_s}, {u"AUTHOR"_s, u"Bo"_s}},
                                 u"confluence.mentions"_s);
    // For a mention in a comment, the parent page's title replaces the comment's own "Re: x".
    EXPECT_EQ(mention->title, u"Roadmap"_s);
    EXPECT_EQ(mention->reference, u"ENG \u00B7 in a comment"_s);
    EXPECT_EQ(mention->facts.last(), (ItemDetailFact{u"Page"_s, u"Roadmap"_s}));
    const auto update = p->item({{u"ID"_s, u"5"_s}, {u"VERSION"_s, u"7"_s}, {u"SPACE"_s, u"ENG"_s}}, u"confluence.updates"_s);
    // The parts of a reference that the row has are joined with a middle dot: here space and
    // version.
    EXPECT_EQ(update->reference, u"ENG \u00B7 v7"_s);
    const auto post = p->item({{u"ID"_s, u"5"_s}, {u"TYPE"_s, u"blogpost"_s}}, u"confluence.search"_s);
    // Without a space only the type is left, and no separator is written.
    EXPECT_EQ(post->reference, u"Blog post"_s);

    // Read on Mon 5 Feb 2024.
    const auto due = [&](const QString &day) {
        // Each date is set to 09:00, three hours before the fixed clock. 5 February is still "Due
        // today" at noon, because whole days are compared, not hours.
        return p->item({{u"TASK_ID"_s, u"1"_s},
                        {u"DUE"_s, QString::number(QDateTime(QDate::fromString(day, Qt::ISODate), QTime(9, 0), QTimeZone::utc())
                                                       .toSecsSinceEpoch())}},
                       u"confluence.tasks"_s);
    };
    EXPECT_EQ(due(u"2024-02-05"_s)->state, u"Due today"_s);
    EXPECT_EQ(due(u"2024-02-04"_s)->tone, ItemDetail::Tone::failed);
    EXPECT_EQ(due(u"2024-02-04"_s)->facts.first(), (ItemDetailFact{u"Due"_s, u"Sun 4 Feb, 1 day overdue"_s}));
    EXPECT_EQ(due(u"2024-02-07"_s)->state, u"Due Wed 7 Feb"_s);
    // A task is known by its TASK_ID. A row with just an ID gives no item.
    EXPECT_EQ(p->item({{u"ID"_s, u"5"_s}}, u"confluence.tasks"_s), std::nullopt);
    // Hyphens and underscores turn into blanks, and only the first letter is raised.
    EXPECT_EQ(ConfluenceItems::typeName(u"space-overview_page"_s), u"Space overview page"_s);
    // Null and empty parts are skipped, so no lone separator is left over.
    EXPECT_EQ(ConfluenceItems::joined({std::nullopt, QString()}), QString());
}

// Sets up one small site for several detail reads. Missing pieces are built in on purpose: a label
// without a name, a version that is gone, a user nobody knows and a page without access.
TEST_F(ConfluenceProviderTest, DetailsReadPagesVersionsCommentsAndTasksLive)
{
    answer("/wiki/api/v2/pages/41", R"({"id":"41","status":"archived","title":"Plan","version":{"number":4,"authorId":"acc-bo","createdAt":"2024-02-01T08:00:00Z","message":"tidy"},"body":{"export_view":{"value":"<p>Now</p>"}},"labels":{"results":[{"name":"q1"},{}]},"_links":{"webui":"/spaces/ENG/pages/41"}})");
    // Version 3 cannot be read while the current version 4 can, so the update has nothing to
    // compare with.
    service.routes().Get("/wiki/api/v2/pages/42", [](const httplib::Request &req, httplib::Response &res) {
        const std::string version = req.get_param_value("version");
        if (version == "3") {
            res.status = 404;
            return;
        }
        res.set_content(R"({"id":"42","title":" ","version":{"number":4,"minorEdit":true},"body":{"storage":{"value":"<p>b</p>"}}})",
                        "application/json");
    });
    // A row does not say which sort of comment it holds. This 404 makes the provider find the
    // comment among the inline ones.
    answer("/wiki/api/v2/footer-comments/900", "{}", 404);
    answer("/wiki/api/v2/inline-comments/900", R"({"id":"900","pageId":"41","resolutionStatus":"resolved","version":{"authorId":"acc-cy"},"body":{"export_view":{"value":"<p>Fixed</p>"}}})");
    // The entry for 900 has no body here, so its text has to come from the read of the comment
    // itself.
    answer("/wiki/api/v2/pages/41/footer-comments", R"({"results":[{"id":"900"},{"id":"901","version":{"authorId":"acc-zz"},"body":{"storage":{"value":"<p>Also</p>"}}}]})");
    answer("/wiki/api/v2/tasks/7", R"({"id":"7","status":"complete","pageId":"41","assignedTo":"acc-zz","completedBy":"acc-bo","completedAt":"2024-02-04T10:00:00Z","body":{"storage":{"value":"<p> </p>"}}})");
    answer("/wiki/api/v2/pages/43", "{}", 403);
    // acc-zz is missing from the answer and must be shown as Unknown, not as an account id.
    answer("/wiki/api/v2/users-bulk", R"({"results":[{"accountId":"acc-bo","displayName":"Bo"},{"accountId":"acc-cy","displayName":"Cy"}]})");
    service.start();
    saveWiki();
    const auto p = provider();

    const ItemDetail page = p->detail({{u"ID"_s, u"41"_s}, {u"TYPE"_s, u"page"_s}, {u"SPACE"_s, u"ENG"_s}}, u"confluence.search"_s, {});
    EXPECT_EQ(page.reference, u"ENG \u00B7 Page"_s);
    EXPECT_EQ(page.state, u"Archived"_s);
    EXPECT_EQ(page.tone, ItemDetail::Tone::closed);
    EXPECT_EQ(page.author, (ItemDetail::Person{u"Bo"_s, std::nullopt}));
    // The label without a name is left out.
    EXPECT_EQ(page.labels, (QList<ItemDetail::Label>{{u"q1"_s, std::nullopt}}));
    EXPECT_EQ(page.bodyHTML, u"<p>Now</p>"_s);
    EXPECT_EQ(page.url, QUrl(u"https://acme.atlassian.net/wiki/spaces/ENG/pages/41"_s));
    EXPECT_TRUE(page.isLive);

    const ItemDetail update = p->detail({{u"ID"_s, u"42"_s}, {u"VERSION"_s, u"4"_s}, {u"AUTHOR"_s, u"Row Author"_s}},
                                        u"confluence.updates"_s, {});
    // The live title is blank and the row has none either, which leaves Untitled.
    EXPECT_EQ(update.title, u"Untitled"_s);
    EXPECT_EQ(update.state, u"Minor edit"_s);
    // The row's version 4 is set against the one before it. As version 3 is gone, the detail says
    // so and does not fail.
    EXPECT_EQ(update.facts, (QList<ItemDetailFact>{{u"Version"_s, u"v3 \u2192 v4"_s}, {u"Changes"_s, u"Changes not available"_s}}));
    // The live version names no author, so the row's author stands in.
    EXPECT_EQ(update.author, (ItemDetail::Person{u"Row Author"_s, std::nullopt}));

    const ItemDetail comment = p->detail({{u"ID"_s, u"900"_s}, {u"TYPE"_s, u"comment"_s}, {u"SPACE"_s, u"ENG"_s}},
                                         u"confluence.search"_s, {});
    EXPECT_EQ(comment.state, u"Resolved"_s);
    // The page title is not in the row and was read live from page 41.
    EXPECT_EQ(comment.facts, (QList<ItemDetailFact>{{u"Page"_s, u"Plan"_s}, {u"Space"_s, u"ENG"_s}}));
    ASSERT_EQ(comment.comments.size(), 2);
    EXPECT_EQ(comment.comments[0].html, u"<p>Fixed</p>"_s);
    EXPECT_EQ(comment.comments[0].author->name, u"Cy"_s);
    EXPECT_EQ(comment.comments[1].author->name, u"Unknown"_s);
    EXPECT_FALSE(comment.comments[1].isHighlighted);

    const ItemDetail task = p->detail({{u"TASK_ID"_s, u"7"_s}, {u"TASK"_s, u"Row task"_s}}, u"confluence.tasks"_s, {});
    // The live text of the task is a blank paragraph, so the row's text is kept.
    EXPECT_EQ(task.title, u"Row task"_s);
    EXPECT_EQ(task.state, u"Done"_s);
    EXPECT_EQ(task.assignees, (QList<ItemDetail::Person>{{u"Unknown"_s, std::nullopt}}));
    EXPECT_EQ(task.facts.last(), (ItemDetailFact{u"Completed"_s, u"Sun 4 Feb \u00B7 by Bo"_s}));

    // A 403 and a 404 get different sentences. Page 44 has no route, so the server answers 404 for
    // it.
    EXPECT_EQ(failure([&] { p->detail({{u"ID"_s, u"43"_s}}, u"confluence.search"_s, {}); }),
              u"You no longer have access to this page."_s);
    EXPECT_EQ(failure([&] { p->detail({{u"ID"_s, u"44"_s}}, u"confluence.search"_s, {}); }),
              u"This page is no longer on Confluence, or no longer visible to you."_s);
    // An id becomes part of the request's path, so one that is not a plain id is refused first.
    // The count of requests must stay the same.
    const auto before = service.server().requests().size();
    EXPECT_EQ(failure([&] { p->detail({{u"ID"_s, u"../x"_s}}, u"confluence.search"_s, {}); }),
              u"This alert's row does not say which Confluence item it is."_s);
    EXPECT_EQ(service.server().requests().size(), before);
}

} // namespace

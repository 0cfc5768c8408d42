// The Confluence client against a Cloud site served from loopback: its
// error sentences and the 401/403 readings, lists paged by next links that
// stay on the site and the list's path, and web addresses of records.

#include "HostedServiceFixture.h"
#include "Services/Confluence/ConfluenceClient.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One id is enough to decode a reply and to tell which request an item of a list came from.
struct ConfluenceSpaceProbe : Wire::Record<ConfluenceSpaceProbe> {
    QString id;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"id", &ConfluenceSpaceProbe::id)); }
};

// Both the client's credential and the text the server echoes in the "refused" reply, so the
// redaction check runs on the very token in use.
const QString confluenceToken = u"ATATT3xCONFLUENCE0123"_s;

// Drives a client against the loopback service. A test that sends requests first registers its
// routes, then calls service.start(), and can afterwards read what arrived through targets().
class ConfluenceClientTest : public ::testing::Test {
protected:
    // evil.test is named beside the real site so that requestsTo can show that no request went
    // there.
    ConfluenceClientTest() : service(QStringList{u"acme.atlassian.net"_s, u"evil.test"_s}) {}

    ConfluenceClient client()
    {
        return ConfluenceClient(AtlassianClient<ConfluenceError>(
            QUrl(u"https://acme.atlassian.net"_s), AtlassianCredential::cloud(u"ann@acme.test"_s, confluenceToken),
            service.fetcher()));
    }
    // Registers one fixed reply. The path is the full one on the server, with the /wiki that the
    // client puts before the paths it is given.
    void answer(const std::string &path, const std::string &body, int status = 200, httplib::Headers headers = {})
    {
        // Captured by value, because the handler runs long after the arguments of answer() are
        // gone.
        service.routes().Get(path, [=](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            res.set_content(body, "application/json");
        });
    }
    // Paths with their queries, in order of arrival since the test began. Each call takes a new
    // copy, so indexes count from the test's first request, not from the latest call.
    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const auto &request : service.server().requests())
            out.push_back(request.path);
        return out;
    }
    // Turns a failed get into one comparable string, the message and then the category's number in
    // brackets. A get that succeeds gives an empty string, so an expected failure that does not
    // happen shows up as a mismatch.
    QString sentence(const QString &path)
    {
        try {
            client().get<ConfluenceSpaceProbe>(path);
        } catch (const QuenlarkError &error) {
            return error.message() + u" ["_s + QString::number(int(error.checkCategory())) + u"]"_s;
        }
        return QString();
    }

    WebTest::HostedServiceFixture service;
};

TEST(ConfluenceErrorTest, ReadsDeniedRepliesAndWordsEveryCase)
{
    const QUrl site(u"https://acme.atlassian.net"_s);
    // The reply's words are matched without regard to case.
    EXPECT_EQ(ConfluenceError::denied(401, {u"API Token use is BLOCKED"_s}, site), ConfluenceError::tokenBlocked());
    EXPECT_EQ(ConfluenceError::denied(403, {u"You cannot"_s, u"Use Confluence here"_s}, site),
              ConfluenceError::noAccess(u"acme.atlassian.net"_s));
    // Status and words count together: "use confluence" means no access at 403 but nothing at 401,
    // and a 403 without messages means nothing either. The empty result leaves such a reply to the
    // general errors, as the "unauthorized" route below shows.
    EXPECT_EQ(ConfluenceError::denied(401, {u"use confluence"_s}, site), std::nullopt);
    EXPECT_EQ(ConfluenceError::denied(403, {}, site), std::nullopt);
    EXPECT_EQ(ConfluenceError::refused({}).message(), u"Confluence refused the query."_s);
    // Several messages are joined by a space after the colon; with none, the sentence closes with
    // a full stop instead.
    EXPECT_EQ(ConfluenceError::refused({u"a"_s, u"b"_s}).message(), u"Confluence refused the query: a b"_s);
    EXPECT_EQ(ConfluenceError::noConnector(u"wiki"_s).message(), u"No Confluence connector is named wiki."_s);
    EXPECT_EQ(ConfluenceError::noAccess(u"acme.atlassian.net"_s).checkCategory(), CheckErrorCategory::auth);
    EXPECT_EQ(ConfluenceError::gone().checkCategory(), CheckErrorCategory::notFound);
    EXPECT_EQ(ConfluenceError::notAllowed().checkCategory(), CheckErrorCategory::permission);
}

TEST_F(ConfluenceClientTest, MapsFailedRepliesWithoutShowingTheToken)
{
    answer("/wiki/api/v2/blocked", "{\"message\":\"Current user not permitted to use Confluence\"}", 403);
    answer("/wiki/api/v2/unauthorized", "{\"message\":\"use confluence\"}", 401);
    answer("/wiki/api/v2/refused", "{\"errors\":[{\"title\":\"bad " + confluenceToken.toStdString() + "\"}]}", 400);
    answer("/wiki/api/v2/unreadable", "not json", 400);
    // A 200 whose header names the user Anonymous must still fail as unauthorized, though its body
    // would decode; the "ok" route differs only in lacking that header.
    answer("/wiki/api/v2/anonymous", R"({"id":"1"})", 200, {{"X-AUSERNAME", "Anonymous"}});
    answer("/wiki/api/v2/ok", R"({"id":"1"})");
    service.start();
    const auto category = [](CheckErrorCategory c) -> QString { return u" ["_s + QString::number(int(c)) + u"]"_s; };
    EXPECT_EQ(sentence(u"api/v2/blocked"_s), ConfluenceError::noAccess(u"acme.atlassian.net"_s).message()
                                                 + category(CheckErrorCategory::auth));
    EXPECT_EQ(sentence(u"api/v2/unauthorized"_s),
              HTTPFetchError::unauthorized().message() + category(CheckErrorCategory::auth));
    EXPECT_EQ(sentence(u"api/v2/refused"_s),
              u"Confluence refused the query: bad <redacted>"_s + category(CheckErrorCategory::query));
    // An error body that is not JSON gives no messages, so the plain sentence stands and the
    // category stays query.
    EXPECT_EQ(sentence(u"api/v2/unreadable"_s), u"Confluence refused the query."_s + category(CheckErrorCategory::query));
    EXPECT_EQ(sentence(u"api/v2/anonymous"_s), HTTPFetchError::unauthorized().message() + category(CheckErrorCategory::auth));
    EXPECT_EQ(client().get<ConfluenceSpaceProbe>(u"api/v2/ok"_s).id, u"1"_s);
}

TEST_F(ConfluenceClientTest, FollowsNextLinksOnlyOnTheSiteAndTheListsPath)
{
    // Counts the handler's replies; the number becomes the item's id and, for ENDLESS, the next
    // cursor.
    int served = 0;
    service.routes().Get("/wiki/api/v2/spaces", [&](const httplib::Request &req, httplib::Response &res) {
        ++served;
        const std::string cursor = req.get_param_value("cursor");
        // The keys parameter, sent by the test as if it were a filter, picks which next link the
        // server offers.
        const std::string mode = req.get_param_value("keys");
        std::string next;
        if (mode == "ENDLESS")
            next = "/wiki/api/v2/spaces?keys=ENDLESS&cursor=" + std::to_string(served) + "&limit=250";
        else if (mode == "OTHERPATH")
            next = "/wiki/api/v2/pages?cursor=x";
        else if (mode == "OTHERHOST")
            next = "https://evil.test/wiki/api/v2/spaces?cursor=x";
        else if (mode == "SCHEMELESS")
            next = "//evil.test/wiki/api/v2/spaces?cursor=x";
        else if (mode == "BARE" && cursor.empty())
            next = "/wiki/api/v2/spaces";
        res.set_content("{\"results\":[{\"id\":\"" + std::to_string(served) + "\"}]" +
                            (next.empty() ? "" : ",\"_links\":{\"next\":\"" + next + "\"}") + "}",
                        "application/json");
    });
    service.start();
    const auto listed = [&](const QString &keys) {
        return client().list<ConfluenceSpaceProbe>(u"api/v2/spaces"_s, {{u"keys"_s, keys}, {u"limit"_s, u"250"_s}});
    };
    const auto endless = listed(u"ENDLESS"_s);
    // Every ENDLESS reply offers another link, so only the client's own limit of ten pages ends
    // the list, and isComplete must then be false.
    EXPECT_EQ(endless.items.size(), 10);
    EXPECT_FALSE(endless.isComplete);
    // The first reply had served at 1, hence cursor=1; the link's query is sent as it stands.
    EXPECT_EQ(targets()[1], "/wiki/api/v2/spaces?keys=ENDLESS&cursor=1&limit=250");
    // A link to another path, to another host or to a host without a scheme is not followed: the
    // first page's item is kept and the list is marked incomplete.
    for (const QString &mode : {u"OTHERPATH"_s, u"OTHERHOST"_s, u"SCHEMELESS"_s}) {
        const auto stopped = listed(mode);
        EXPECT_EQ(stopped.items.size(), 1) << mode.toStdString();
        EXPECT_FALSE(stopped.isComplete) << mode.toStdString();
    }
    EXPECT_TRUE(service.requestsTo(u"evil.test"_s).empty());
    served = 0;
    // This next link has no query, so the second request arrives without keys, gets no further
    // link and ends the list whole with two items.
    const auto bare = listed(u"BARE"_s);
    EXPECT_EQ(bare.items.size(), 2);
    EXPECT_TRUE(bare.isComplete);
    EXPECT_EQ(targets().back(), "/wiki/api/v2/spaces");

    // The address may carry /wiki before the path asked for. %3D is read as "=", "+" as a space,
    // and a name without "=" gets an empty value.
    EXPECT_EQ(ConfluenceClient::query(u"/wiki/rest/api/search?cql=type%3Dpage+and&next=true&x"_s, u"/rest/api/search"_s),
              (QList<URLEncoding::QueryItem>{{u"cql"_s, u"type=page and"_s}, {u"next"_s, u"true"_s}, {u"x"_s, QString()}}));
    EXPECT_EQ(ConfluenceClient::query(u"/rest/api/search"_s, u"/rest/api/search"_s), QList<URLEncoding::QueryItem>{});
}

TEST_F(ConfluenceClientTest, WritesWebAddressesOnTheSite)
{
    const ConfluenceClient c = client();
    // /wiki is put before a path that lacks it and not doubled where it stands; a path without a
    // leading slash gives no address.
    EXPECT_EQ(c.web(u"/spaces/ENG/pages/1"_s), QUrl(u"https://acme.atlassian.net/wiki/spaces/ENG/pages/1"_s));
    EXPECT_EQ(c.web(u"/wiki/spaces/ENG"_s), QUrl(u"https://acme.atlassian.net/wiki/spaces/ENG"_s));
    EXPECT_EQ(c.web(u"spaces/ENG"_s), std::nullopt);
    EXPECT_EQ(c.web(std::nullopt), std::nullopt);
}

TEST(ConfluenceRecordsTest, DecodeTheServicesShapes)
{
    const auto decode = [](const char *json) {
        return JSONBody::decode<ConfluenceSearchPage>(QByteArray(json), u"Confluence"_s, JSONKeyDecoding::useDefaultKeys);
    };
    // A container id may be a whole number, read as text, while 1.5 gives no id without failing
    // the page. The content's own space key wins over the container's address; without it, the key
    // is taken from /spaces/OPS, but not from /display/OPS.
    const auto page = decode(R"({"results":[
        {"content":{"id":"1","space":{"key":"ENG"},"container":{"id":12345,"type":"page"}},"resultGlobalContainer":{"displayUrl":"/spaces/OPS"}},
        {"content":{"id":"2","container":{"id":1.5}},"resultGlobalContainer":{"displayUrl":"/spaces/OPS"}},
        {"content":{"id":"3","container":{"id":true}},"resultGlobalContainer":{"displayUrl":"/display/OPS"}}]})");
    ASSERT_EQ(page.results.size(), 3);
    EXPECT_EQ(page.results[0].content->container->id, u"12345"_s);
    EXPECT_EQ(page.results[0].spaceKey(), u"ENG"_s);
    EXPECT_EQ(page.results[1].content->container->id, std::nullopt);
    EXPECT_EQ(page.results[1].spaceKey(), u"OPS"_s);
    EXPECT_EQ(page.results[2].spaceKey(), std::nullopt);
    const auto sentence = [&](const char *json) -> QString {
        try {
            decode(json);
        } catch (const QuenlarkError &error) {
            return error.message();
        }
        return QString();
    };
    EXPECT_EQ(sentence(R"({"_links":{}})"), HTTPFetchError::unreadable(u"Confluence's answer has no results"_s).message());
    // Unlike a container's id, the content's id must be a string, and the error names the path to
    // the offending value.
    EXPECT_EQ(sentence(R"({"results":[{"content":{"id":12}}]})"),
              HTTPFetchError::unreadable(u"Confluence's answer has an unexpected results.[0].content.id"_s).message());
    EXPECT_EQ(sentence(R"({"results":[{"content":{"id":"1","version":{"number":3.5}}}]})").isEmpty(), false);
    // A display name of blanks counts as missing, so the public name is used.
    const auto user = JSONBody::decode<ConfluenceUser>(QByteArray(R"({"displayName":"  ","publicName":"Ann"})"),
                                                       u"Confluence"_s, JSONKeyDecoding::useDefaultKeys);
    EXPECT_EQ(user.name(), u"Ann"_s);
    // The field is read from the key export_view; the exportView key beside it must be ignored.
    const auto body = JSONBody::decode<ConfluenceBody>(QByteArray(R"({"export_view":{"value":"<p>x</p>"},"exportView":{"value":"no"}})"),
                                                       u"Confluence"_s, JSONKeyDecoding::useDefaultKeys);
    EXPECT_EQ(body.exportView->value, u"<p>x</p>"_s);
}

TEST_F(ConfluenceClientTest, SearchesNamesAndBatches)
{
    // The two pages hold five results: one has no content and id 2 comes twice. The next link
    // lacks /wiki, which the client must add.
    service.routes().Get("/wiki/rest/api/search", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.get_param_value("cursor").empty())
            res.set_content(R"({"results":[{"content":{"id":"1"}},{"title":"no content"},{"content":{"id":"2"}}],
                               "_links":{"next":"/rest/api/search?cql=type%3Dpage&cursor=b&limit=50"}})",
                            "application/json");
        else
            res.set_content(R"({"results":[{"content":{"id":"2"}},{"content":{"id":"3"}}]})", "application/json");
    });
    service.routes().Post("/wiki/api/v2/users-bulk", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.body.find("fail") != std::string::npos) {
            res.status = 500;
            return;
        }
        res.set_content(R"({"results":[{"accountId":"a","displayName":"Ann"},{"accountId":"b","displayName":" "},
                                       {"accountId":"a","displayName":"Again"}]})",
                        "application/json");
    });
    service.routes().Get("/wiki/api/v2/pages", [&](const httplib::Request &req, httplib::Response &res) {
        // Answers each batch with a single record named after the first three characters of its id
        // list, which is the batch's first id.
        res.set_content("{\"results\":[{\"id\":\"" + req.get_param_value("id").substr(0, 3) + "\"}]}", "application/json");
    });
    service.routes().Get("/wiki/rest/api/user/current", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"type":"ANONYMOUS","accountId":""})", "application/json");
    });
    service.start();
    const ConfluenceClient c = client();
    const auto all = c.search(u"type=page"_s, {u"content.version"_s, u"content.space"_s}, 50, 10);
    EXPECT_TRUE(all.isComplete);
    // Ids 1, 2 and 3 remain: the result without content and the repeated 2 are dropped.
    EXPECT_EQ(all.results.size(), 3);
    EXPECT_EQ(targets().front(), "/wiki/rest/api/search?cql=type%3Dpage&limit=50&expand=content.version%2Ccontent.space");
    // The second request takes its query from the link alone, so expand is not added again.
    EXPECT_EQ(targets()[1], "/wiki/rest/api/search?cql=type%3Dpage&cursor=b&limit=50");
    // The last argument caps the pages: one page leaves a next link unread, and zero pages is
    // incomplete as well.
    const auto one = c.search(u"type=page"_s, {}, 50, 1);
    EXPECT_FALSE(one.isComplete);
    EXPECT_EQ(one.results.size(), 2);
    const auto none = c.search(u"x"_s, {}, 50, 0);
    EXPECT_FALSE(none.isComplete);

    const auto before = targets().size();
    // Empty and repeated ids are dropped and the rest sorted before sending. In the answer, b's
    // blank name is left out and the first of a's two entries wins.
    EXPECT_EQ(c.names({u"b"_s, QString(), u"a"_s, u"b"_s}), (QHash<QString, QString>{{u"a"_s, u"Ann"_s}}));
    EXPECT_EQ(service.server().requests().back().body, R"({"accountIds":["a","b"]})");
    EXPECT_TRUE(c.names({QString()}).isEmpty());
    EXPECT_TRUE(c.names({u"fail"_s}).isEmpty());
    // Two requests for three calls: a list of only empty ids sends nothing, and the 500 reply
    // gives an empty result instead of an error.
    EXPECT_EQ(targets().size(), before + 2);

    QStringList ids;
    for (int i = 0; i < 251; ++i)
        ids.append(QString::number(100 + i));
    // The first batch takes 250 ids, 100 to 349, and the second starts at 350, so two records come
    // back and the last is 350.
    const auto pages = c.containers(u"pages"_s, ids + QStringList{u"100"_s});
    EXPECT_EQ(pages.size(), 2);
    EXPECT_EQ(pages.last().id, u"350"_s);
    // The reply has status 200, yet an anonymous user must be an error rather than a record.
    EXPECT_THROW(c.me(), HTTPFetchError);
}

} // namespace

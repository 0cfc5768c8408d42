// The "pagerduty" connector against PagerDuty's US and EU API hosts on
// loopback: the failure sentences, the region probe and what a save keeps,
// the six kinds' requests, columns and paging, the facts and pickers, and
// items with their live details. Every request is a GET.

#include "Connectors/NameCache.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "HostedServiceFixture.h"
#include "Services/PagerDuty/PagerDutyItems.h"
#include "Services/PagerDuty/PagerDutyProvider.h"

#include <QtCore/QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One value serves the stored secret, the typed form and the expected Authorization header, so a
// header check also shows that the token arrives unchanged, including its plus sign.
const QString pagerDutyToken = u"u+PDTESTTOKEN123"_s;

// The provider's clock stands still at Tuesday 5 March 2024, 12:00 UTC, which is 1709640000 in
// epoch seconds. The ages, windows and day names expected below are worked out from it, so
// changing it means recalculating them.
QDateTime pagerDutyNow()
{
    return QDateTime(QDate(2024, 3, 5), QTime(12, 0), QTimeZone::utc());
}

// Gives the sentence of the QuenlarkError that the action throws, or "accepted" when it returns
// normally. A test that expects a refusal therefore fails with a readable difference if nothing
// was thrown. An exception of another type is not caught here and fails the test itself.
QString pagerDutyProblem(const std::function<void()> &action)
{
    try {
        action();
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return u"accepted"_s;
}

// Serves both API hosts from one loopback server and tells them apart by the Host header. A test
// first queues replies with `answer` or `on`, then calls `start`, which turns the queue into GET
// routes; replies queued later are not served. `saveConnector` and `provider` may follow in either
// order, as they share the store. Afterwards the recorded requests show what was asked and in
// which order.
class PagerDutyTest : public ::testing::Test {
protected:
    PagerDutyTest() : service(QStringList{u"api.pagerduty.com"_s, u"api.eu.pagerduty.com"_s}) {}

    void answer(const std::string &host, const std::string &path, std::string body, int status = 200,
                httplib::Headers headers = {})
    {
        // Capturing by value matters: the handler runs long after `answer` has returned, when its
        // parameters no longer exist.
        routes[path].push_back({host, [=](const httplib::Request &, httplib::Response &res) {
                                    res.status = status;
                                    for (const auto &[name, value] : headers)
                                        res.set_header(name.c_str(), value);
                                    res.set_content(body, "application/vnd.pagerduty+json;version=2");
                                }});
    }
    void on(const std::string &host, const std::string &path,
            std::function<void(const httplib::Request &, httplib::Response &)> handler)
    {
        routes[path].push_back({host, std::move(handler)});
    }
    // Registers one route for each path, even when both hosts answer it, and lets that route
    // choose by Host. If a host was queued twice for the same path, the first entry wins and the
    // second is never reached.
    void start()
    {
        for (const auto &[path, list] : routes) {
            // The lambda needs its own copy of the list, and `list` itself is a structured
            // binding, which a lambda cannot capture before C++20.
            auto handlers = list;
            service.routes().Get(path, [handlers](const httplib::Request &req, httplib::Response &res) {
                const std::string host = req.get_header_value("Host");
                for (const auto &[name, handler] : handlers) {
                    if (name == host) {
                        handler(req, res);
                        return;
                    }
                }
                // A host without an entry for this path gets a 404, so a request sent to the wrong
                // region shows up as a "not found" error instead of being answered by the other
                // host's handler.
                res.status = 404;
            });
        }
        service.start();
    }
    // Each call builds a new provider over the same store and the same memory object. The clock
    // and the time zone are passed in, so day names, query windows and the `time_zone` parameter
    // do not depend on the machine.
    std::shared_ptr<PagerDutyProvider> provider()
    {
        return std::make_shared<PagerDutyProvider>(store, service.fetcher(), memory, [] { return pagerDutyNow(); },
                                                   QTimeZone::utc());
    }
    // Writes to the store directly, without the region probe. A test can thus save an API address
    // that the provider has to refuse, or leave out the web address. The token goes in as the
    // secret, apart from the settings.
    void saveConnector(QMap<QString, QString> settings)
    {
        store.add(StoredConnector{u"pagerduty"_s, u"pd"_s, std::move(settings), true, std::nullopt}, pagerDutyToken);
    }
    WatchDefinition monitor(const QString &kind, const QString &body, double interval = 60)
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        definition.interval = interval;
        return definition;
    }
    // Lists the requests as "host path" in the order they arrived. The path includes the encoded
    // query string, so a comparison covers parameters and their order as well.
    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const auto &request : service.server().requests())
            out.push_back(request.header("Host") + " " + request.path);
        return out;
    }

    WebTest::HostedServiceFixture service;
    std::map<std::string, std::vector<std::pair<std::string, std::function<void(const httplib::Request &, httplib::Response &)>>>>
        routes;
    // Must stay declared before `store`: members are initialised in declaration order, and the
    // store's file path is taken from this directory. Destruction runs the other way round, so the
    // directory outlives the store.
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    std::shared_ptr<PagerDutyMemory> memory = std::make_shared<PagerDutyMemory>();
};

// The web address lies in the EU whichever host sends this reply, which the region tests depend
// on. The teams are out of order and one has no ID: a request for "mine" must send PTEAM1 and then
// PTEAM2, and nothing for the third.
const std::string pagerDutyMe =
    R"({"user":{"id":"PUSER1","name":"Ada","email":"ada@acme.test","role":"admin",)"
    R"("html_url":"https://acme.eu.pagerduty.com/users/PUSER1","teams":[{"id":"PTEAM2"},{"summary":"no id"},{"id":"PTEAM1"}]}})";

// Gives each case its own numbered path, asks for it through the bare client and compares the
// sentence and the throttle flag. No connector or provider takes part, so the sentences are
// checked at the level where replies are turned into errors.
TEST_F(PagerDutyTest, EveryFailedReplyHasItsSentence)
{
    struct Case {
        int status;
        std::string body;
        httplib::Headers headers;
        QString message;
        bool throttle = false;
    };
    const std::string token = pagerDutyToken.toStdString();
    // The rows fix the order of preference. The `errors` list is used ahead of `message`, and a
    // token echoed by the server is redacted. A final full stop in `message` is dropped, and an
    // empty body falls back to a general sentence. A 403 stays a permission problem even with no
    // requests remaining, so only the 429 rows are throttles. Of those, `ratelimit-reset` gains an
    // "s" while `Retry-After` is passed on as sent.
    const std::vector<Case> cases{
        {400, R"({"error":{"message":"Invalid Input Provided","errors":["Status is invalid.","Token )" + token + R"( bad"]}})",
         {}, u"PagerDuty refused the request: Status is invalid. Token <redacted> bad"_s},
        {400, R"({"error":{"message":"Invalid Input Provided."}})", {},
         u"PagerDuty refused the request: Invalid Input Provided"_s},
        {400, "", {}, u"PagerDuty refused the request: it is not valid."_s},
        {401, R"({"error":{"message":"Unauthorized"}})", {},
         u"The token was refused. Check it has not expired or been revoked. Create a new API User Token under My "
         u"Profile \u203A User Settings."_s},
        {402, R"({"error":{"message":"Team filtering is not available."}})", {},
         u"Your PagerDuty plan does not include team or urgency filters. Remove them. PagerDuty says: Team filtering is "
         u"not available."_s},
        {403, "", {{"ratelimit-remaining", "0"}}, u"Not allowed. The token may lack a permission."_s},
        {403, R"({"error":{"message":"Access Denied"}})", {}, u"Not allowed: Access Denied. The token may lack a permission."_s},
        {404, "{}", {}, HTTPFetchError::notFound().message()},
        {429, "{}", {{"ratelimit-reset", "17"}}, HTTPFetchError::rateLimited(u"17s"_s).message(), true},
        {429, "{}", {{"Retry-After", "30"}}, HTTPFetchError::rateLimited(u"30"_s).message(), true},
        {302, "", {{"Location", "https://evil.example/"}}, u"The answer could not be read: PagerDuty answered from another address."_s},
        {500, "oops", {}, HTTPFetchError::status(500).message()},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        answer("api.pagerduty.com", "/case/" + std::to_string(i), cases[i].body, cases[i].status, cases[i].headers);
    answer("api.pagerduty.com", "/gone", "{}", 404);
    start();
    const PagerDutyClient client = PagerDutyAPI::client(pagerDutyToken, PagerDutyRegion::us, service.fetcher());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        try {
            // The second argument is the sentence to use for a 404. With none, the 404 case gives
            // the general "not found" message, while the `/gone` request further down supplies its
            // own.
            client.get(client.url(QStringList{u"case"_s, QString::number(i)}), std::nullopt);
            // Reached only when `get` returns without throwing. It records the failure and lets
            // the loop go on to the next case.
            ADD_FAILURE();
        } catch (const QuenlarkError &error) {
            EXPECT_EQ(error.message(), cases[i].message);
            EXPECT_EQ(error.isThrottle(), cases[i].throttle);
        }
    }
    try {
        client.get(client.url(QStringList{u"gone"_s}), u"The incident is gone."_s);
        ADD_FAILURE();
    } catch (const PagerDutyError &error) {
        // The custom sentence changes only the wording: the error must still carry the `notFound`
        // category, so code that looks at the category is not affected by it.
        EXPECT_EQ(error.message(), u"The incident is gone."_s);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::notFound);
    }
    const auto request = service.server().requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Authorization"), "Token token=" + pagerDutyToken.toStdString());
    EXPECT_EQ(request.header("Accept"), "application/vnd.pagerduty+json;version=2");
    EXPECT_EQ(PagerDutyError::noConnector(u"work"_s, {u"a"_s, u"b"_s}).message(),
              u"No PagerDuty connector is named work. Available: a, b."_s);
}

// An API address must match exactly, so even a trailing slash is refused. A web link needs https
// and a real sub-domain: "evilpagerduty.com" ends in the right letters but has no dot before
// "pagerduty.com", so comparing the end of the text alone would not be enough.
TEST(PagerDutyRegions, ReadOnlyExactAddressesAndOwnLinks)
{
    EXPECT_EQ(PagerDutyRegions::fromAPI(u"https://api.eu.pagerduty.com"_s), PagerDutyRegion::eu);
    EXPECT_FALSE(PagerDutyRegions::fromAPI(u"https://api.pagerduty.com/"_s));
    EXPECT_FALSE(PagerDutyRegions::fromAPI(u"https://evil.example"_s));
    EXPECT_TRUE(PagerDutyRegions::isWebLink(QUrl(u"https://acme.pagerduty.com/incidents/P1"_s)));
    EXPECT_FALSE(PagerDutyRegions::isWebLink(QUrl(u"http://acme.pagerduty.com/x"_s)));
    EXPECT_FALSE(PagerDutyRegions::isWebLink(QUrl(u"https://evilpagerduty.com/x"_s)));
    EXPECT_FALSE(PagerDutyRegions::isWebLink(std::nullopt));
}

// The constructor does the whole reading and throws on the first problem, so building a query is
// itself the check. Unlike the forms, which return an empty optional, it has a sentence for each
// refusal.
TEST(PagerDutyQuery, ReadsEachKindsWordsAndRefusesTheRest)
{
    // The object is thrown away at once, since only the exception from its constructor is of
    // interest.
    const auto problem = [](PagerDutyKind kind, const QString &text) {
        return pagerDutyProblem([&] { PagerDutyQuery(kind, text); });
    };
    const PagerDutyQuery empty(PagerDutyKind::assigned, QString());
    EXPECT_EQ(empty.statuses, (QStringList{u"triggered"_s, u"acknowledged"_s}));
    const PagerDutyQuery teams(PagerDutyKind::incidents, u"service:pabc123 team:Mine"_s);
    // IDs are raised to upper case and the word "mine" is lowered, so the same filter typed in
    // different ways gives equal queries.
    EXPECT_EQ(teams.services, QStringList{u"PABC123"_s});
    EXPECT_EQ(teams.teams, QStringList{u"mine"_s});
    // Statuses come out in a fixed order, triggered before resolved, whatever order they were
    // typed in.
    EXPECT_EQ(PagerDutyQuery(PagerDutyKind::incidents, u"scope:all status:resolved,triggered urgency:HIGH"_s).statuses,
              (QStringList{u"triggered"_s, u"resolved"_s}));
    EXPECT_EQ(PagerDutyQuery(PagerDutyKind::status, u"team:P1"_s).statuses.size(), 3);
    EXPECT_EQ(PagerDutyQuery(PagerDutyKind::onCallNow, u"user:ME"_s).kind, PagerDutyKind::onCallNow);
    // Each text has one thing wrong, which is why the `older:` rows also carry `scope:all`:
    // without it the missing scope would be a second problem. The unit letter is case-sensitive
    // here, so 30M is refused although the form lowers it to 30m. The very long `within:` value
    // must be refused as out of range, because its seconds do not fit in 64 bits.
    const std::vector<std::tuple<PagerDutyKind, QString, QString>> refused{
        {PagerDutyKind::incidents, QString(),
         u"Pick a service or a team, or choose all incidents: service:PABC123, team:mine or scope:all."_s},
        {PagerDutyKind::incidents, u"service:PABC123 scope:all"_s,
         u"scope:all watches every incident: remove service: and team:, or scope:all."_s},
        {PagerDutyKind::incidents, u"scope:everything"_s,
         u"scope:everything is not a scope: write scope:all for every incident."_s},
        {PagerDutyKind::assigned, u"status:resolved"_s,
         u"status:resolved: \"resolved\" is not one of triggered or acknowledged."_s},
        {PagerDutyKind::assigned, u"urgency:high,low"_s, u"urgency: takes one value: high or low. Leave it out for both."_s},
        {PagerDutyKind::assigned, u"service:web-1"_s, u"service:web-1 is not a PagerDuty ID, like service:PABC123."_s},
        {PagerDutyKind::incidents, u"team:../x"_s, u"team:../x is not a PagerDuty ID, like team:PABC123."_s},
        {PagerDutyKind::onCallNow, u"policy:P%2F1"_s, u"policy:P%2F1 is not a PagerDuty ID, like policy:PABC123."_s},
        {PagerDutyKind::onCallNow, u"user:PXYZ123"_s, u"user:PXYZ123: only your own shifts are watched, so write user:me."_s},
        {PagerDutyKind::staleAcks, u"older:25h scope:all"_s, u"older:25h is not a length from 5m to 24h, like older:30m."_s},
        {PagerDutyKind::staleAcks, u"older:30M scope:all"_s, u"older:30M is not a length from 5m to 24h, like older:30m."_s},
        {PagerDutyKind::onCallNext, u"within:8d"_s, u"within:8d is not a length from 5m to 7d, like within:1h."_s},
        {PagerDutyKind::onCallNext, u"within:153722867280912931m"_s,
         u"within:153722867280912931m is not a length from 5m to 7d, like within:1h."_s},
        {PagerDutyKind::assigned, u"nonsense"_s,
         u"\"nonsense\" is not a filter: write key:value, like service:PABC123. Use service:, status: or urgency:."_s},
    };
    for (const auto &[kind, text, sentence] : refused)
        EXPECT_EQ(problem(kind, text), sentence) << text.toStdString();
}

// Reading and wording are separate: `duration` turns a word into seconds without applying the
// limits of a filter, so 7d is fine here although `older:` stops at 24h.
TEST(PagerDutyQuery, LengthsAndTheirWords)
{
    // A length is a positive whole number followed by m, h or d, with no sign, fraction or
    // capital. The large values surround the signed 64-bit limit of 9223372036854775807 seconds:
    // 106751991167300 days make 9223372036854720000 and fit, while one day more makes
    // 9223372036854806400 and must give nothing instead of wrapping round.
    const std::vector<std::pair<QString, std::optional<double>>> durations{
        {u"30m"_s, 1800}, {u"2h"_s, 7200}, {u"7d"_s, 604800}, {u"90"_s, std::nullopt}, {u"1.5h"_s, std::nullopt},
        {u"0m"_s, std::nullopt}, {u"30M"_s, std::nullopt}, {u"2w"_s, std::nullopt}, {QString(), std::nullopt},
        {u"-5m"_s, std::nullopt}, {u"+5m"_s, std::nullopt}, {u"99999999999999999999999d"_s, std::nullopt},
        {u"106751991167301d"_s, std::nullopt}, {u"153722867280912931m"_s, std::nullopt},
        {u"106751991167300d"_s, 106751991167300.0 * 86400}};
    for (const auto &[word, seconds] : durations)
        EXPECT_EQ(PagerDutyQuery::duration(word), seconds) << word.toStdString();
    // The largest unit that divides the length evenly is used. 3600 seconds become "1 hour", but
    // 5400 are not a whole number of hours and stay "90 min".
    const std::vector<std::pair<double, QString>> lengths{{1800, u"30 min"_s}, {3600, u"1 hour"_s}, {7200, u"2 hours"_s},
                                                          {5400, u"90 min"_s}, {86400, u"1 day"_s}, {604800, u"7 days"_s}};
    for (const auto &[seconds, text] : lengths)
        EXPECT_EQ(PagerDutyQuery::length(seconds), text);
}

// The US host refuses the token with a 401, so the probe goes on to the EU host and takes the
// region from there. The form's token has a space in front and a line break behind; the stored
// secret must equal the bare token, so the provider trims it.
TEST_F(PagerDutyTest, ProbesUSThenEUAndSavesWhatTheTestLearnt)
{
    answer("api.pagerduty.com", "/users/me", R"({"error":{"message":"Unauthorized"}})", 401);
    answer("api.eu.pagerduty.com", "/users/me", pagerDutyMe);
    start();
    const auto p = provider();
    const FormValues form{{u"name"_s, u"pd"_s}, {u"token"_s, u" "_s + pagerDutyToken + u"\n"_s}};
    EXPECT_EQ(p->test(form).summary, (QStringList{u"Ada"_s, u"ada@acme.test"_s, u"acme.eu.pagerduty.com"_s,
                                                  u"EU region"_s, u"role: admin"_s}));
    // Compared before `suggestedName` and `add` are called, so the list holds the requests of
    // `test` alone.
    EXPECT_EQ(targets(), (std::vector<std::string>{"api.pagerduty.com /users/me?include%5B%5D=teams",
                                                   "api.eu.pagerduty.com /users/me?include%5B%5D=teams"}));
    EXPECT_EQ(p->suggestedName(form), u"acme"_s);
    p->add(form);
    const auto saved = store.connector(u"pagerduty"_s, u"pd"_s);
    ASSERT_TRUE(saved);
    // Comparing the whole map also proves that the token is not among the plain settings. It is
    // read back from the secret store just below.
    EXPECT_EQ(saved->settings, (QMap<QString, QString>{{u"api"_s, u"https://api.eu.pagerduty.com"_s},
                                                       {u"region"_s, u"eu"_s},
                                                       {u"web"_s, u"acme.eu.pagerduty.com"_s}}));
    EXPECT_EQ(store.secret(*saved), pagerDutyToken);
    EXPECT_EQ(p->connectors().front().detail, u"acme.eu.pagerduty.com"_s);
}

// The API address must follow the host that accepted the token, not the region that the profile's
// web address suggests. The mismatch is told to the user as the last summary line, and the draft
// still saves the US address.
TEST_F(PagerDutyTest, AWebAddressOfTheOtherRegionNeverReplacesTheProbedOne)
{
    // Accepted in the US, but its web address is on an EU sub-domain.
    answer("api.pagerduty.com", "/users/me", pagerDutyMe);
    start();
    const auto p = provider();
    const FormValues form{{u"name"_s, u"pd"_s}, {u"token"_s, pagerDutyToken}};
    const QStringList summary = p->test(form).summary;
    EXPECT_EQ(summary[3], u"US region"_s);
    EXPECT_EQ(summary.last(), u"The web address acme.eu.pagerduty.com reads as the EU region, but the token was "
                              u"accepted in the US region, which monitors use."_s);
    EXPECT_EQ(p->draft(form, {}).connector.settings.value(u"api"_s), u"https://api.pagerduty.com"_s);
}

// Only an authentication refusal says that the token may belong to the other region. After a 500
// the probe must stop, and the request count proves it: a second try would have reached the EU
// host and been counted, even though the fixture has no reply there.
TEST_F(PagerDutyTest, ARefusalThatIsNotAnAuthenticationFailureIsNotRetriedInTheEU)
{
    answer("api.pagerduty.com", "/users/me", "oops", 500);
    start();
    EXPECT_EQ(pagerDutyProblem([&] { provider()->test({{u"token"_s, pagerDutyToken}}); }),
              HTTPFetchError::status(500).message());
    EXPECT_EQ(service.server().requests().size(), 1u);
}

// Builds one page of incidents numbered from `from`, so pages with different starts share no ID.
// `more` and `total` are independent, and an empty `total` leaves the key out altogether. Each
// incident has three assignments: one names its person with `summary`, one with `name`, and the
// last has no assignee, so the reading code has to cope with all three.
std::string pagerDutyIncidentsPage(int from, int count, bool more, std::optional<int> total)
{
    std::string items;
    for (int i = 0; i < count; ++i) {
        if (!items.empty())
            items += ",";
        const std::string id = "PINC" + std::to_string(from + i);
        items += R"({"id":")" + id + R"(","incident_number":)" + std::to_string(from + i)
                 + R"(,"title":"Checkout is down","status":"acknowledged","urgency":"high",)"
                   R"("html_url":"https://acme.pagerduty.com/incidents/)" + id + R"(",)"
                   R"("created_at":"2024-03-05T10:00:00Z","last_status_change_at":"2024-03-05T11:00:00Z",)"
                   R"("last_status_change_by":{"id":"PUSER2","summary":"Bob"},)"
                   R"("service":{"id":"PSVC1","summary":"Checkout API"},"escalation_policy":{"summary":"Web"},)"
                   R"("priority":{"summary":"P1"},)"
                   R"("assignments":[{"at":"2024-03-05T10:01:00Z","assignee":{"id":"PUSER2","summary":"Bob"}},)"
                   R"({"at":"2024-03-05T10:02:00Z","assignee":{"id":"PUSER1","name":"Ada"}},{"at":"x"}],)"
                   R"("acknowledgements":[{"at":"2024-03-05T11:00:00Z","acknowledger":{"summary":"Bob"}}],)"
                   R"("teams":[{"summary":"Payments"}]})";
    }
    std::string body = R"({"incidents":[)" + items + R"(],"more":)" + (more ? "true" : "false");
    if (total)
        body += R"(,"total":)" + std::to_string(*total);
    return body + "}";
}

// Runs the monitor kinds one after another on one provider, and the order matters: later steps
// count on the user, the abilities and the names that earlier ones left in memory, and some look
// at requests by their position.
TEST_F(PagerDutyTest, RunsEachKindWithItsParametersColumnsAndPaging)
{
    answer("api.pagerduty.com", "/users/me", pagerDutyMe);
    answer("api.pagerduty.com", "/abilities", R"({"abilities":["teams"]})");
    // Offset 0 gives incidents 1 to 100 and says there are more; any other offset gives 101 to 120
    // and ends the list. Two requests must therefore yield 120 rows, in agreement with the stated
    // total.
    on("api.pagerduty.com", "/incidents", [](const httplib::Request &req, httplib::Response &res) {
        const int offset = std::stoi(req.get_param_value("offset"));
        res.set_content(offset == 0 ? pagerDutyIncidentsPage(1, 100, true, 120) : pagerDutyIncidentsPage(101, 20, false, 120),
                        "application/json");
    });
    // The first shift starts exactly at the test clock, the second one second later. The second
    // also lacks a schedule and an end, to exercise the fallbacks for both.
    answer("api.pagerduty.com", "/oncalls",
           R"({"oncalls":[{"escalation_policy":{"id":"PPOL1","summary":"Web","html_url":"https://acme.pagerduty.com/ep/PPOL1"},)"
           R"("escalation_level":1,"schedule":{"id":"PSCH1","summary":"Primary","html_url":"https://acme.pagerduty.com/s/PSCH1"},)"
           R"("start":"2024-03-05T12:00:00Z","end":"2024-03-06T12:00:00Z"},)"
           R"({"escalation_policy":{"id":"PPOL1","summary":"Web","html_url":"https://acme.pagerduty.com/ep/PPOL1"},)"
           R"("escalation_level":2,"start":"2024-03-05T12:00:01Z"}],"more":false,"total":2})");
    start();
    saveConnector({{u"api"_s, u"https://api.pagerduty.com"_s}, {u"web"_s, u"acme.pagerduty.com"_s}});
    const auto p = provider();

    const QueryAnswer assigned = p->run(monitor(u"pagerduty.assigned"_s, u"urgency:high"_s), u"tag"_s);
    EXPECT_TRUE(assigned.isComplete);
    EXPECT_TRUE(assigned.warnings.isEmpty());
    EXPECT_FALSE(assigned.result.isTruncated);
    EXPECT_EQ(assigned.result.rows.size(), 120);
    EXPECT_EQ(assigned.result.columns.size(), 20);
    // Four requests are expected: the user and the abilities ahead of the rows, then the two
    // pages. That makes index 2 the first page.
    const auto requests = service.server().requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2].path, "/incidents?time_zone=UTC&user_ids%5B%5D=PUSER1&statuses%5B%5D=triggered"
                                "&statuses%5B%5D=acknowledged&urgencies%5B%5D=high&date_range=all"
                                "&sort_by=created_at%3Aasc&limit=100&offset=0&total=true");
    for (const auto &request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Authorization"), "Token token=" + pagerDutyToken.toStdString());
        EXPECT_EQ(request.header("Accept"), "application/vnd.pagerduty+json;version=2");
    }
    const ResultRow first = assigned.result.rows[0];
    // Finds a cell by column name, so the checks do not depend on column order. A missing column
    // gives a marker text instead of an empty cell, because an empty cell is a valid result and is
    // expected for URGENCY below.
    const auto cell = [&](const ResultSet &set, const ResultRow &row, const QString &name) {
        for (qsizetype i = 0; i < set.columns.size(); ++i) {
            if (set.columns[i].name == name)
                return row[i];
        }
        return ResultCell(u"(no column)"_s);
    };
    // This is 10:02 UTC, when Ada, the token's own user, was assigned. Bob's assignment at 10:01
    // comes first in the list but must not be used.
    EXPECT_EQ(cell(assigned.result, first, u"ASSIGNED_AT"_s), u"1709632920"_s);
    EXPECT_EQ(cell(assigned.result, first, u"URGENCY"_s), std::nullopt); // the plan has no urgencies
    EXPECT_EQ(cell(assigned.result, first, u"ASSIGNEES"_s), u"Bob, Ada"_s);
    // The assignment without an assignee leaves an empty entry at the end, hence the final comma.
    // ASSIGNEES skips it instead, so the two lists can differ in length.
    EXPECT_EQ(cell(assigned.result, first, u"ASSIGNEE_IDS"_s), u"PUSER2,PUSER1,"_s);
    EXPECT_EQ(cell(assigned.result, first, u"USER_ID"_s), u"PUSER1"_s);

    // The user is remembered: later checks ask for the rows alone.
    const QueryAnswer stale = p->run(monitor(u"pagerduty.stale-acks"_s, u"older:1h team:mine"_s), QString());
    EXPECT_EQ(stale.result.rows.size(), 120); // acknowledged an hour ago: exactly old enough
    EXPECT_EQ(cell(stale.result, stale.result.rows[0], u"ACKED_FOR"_s), u"3600"_s);
    // "mine" is replaced by the user's team IDs in sorted order, and no user filter is sent. Index
    // 4 directly follows the four requests of the first run, which shows that the user was not
    // fetched again.
    EXPECT_EQ(service.server().requests()[4].path,
              "/incidents?time_zone=UTC&team_ids%5B%5D=PTEAM1&team_ids%5B%5D=PTEAM2&statuses%5B%5D=acknowledged"
              "&date_range=all&sort_by=created_at%3Aasc&limit=100&offset=0&total=true");
    // 61 minutes are 3660 seconds and each incident was acknowledged 3600 seconds ago, so all of
    // them are still too recent.
    EXPECT_TRUE(p->run(monitor(u"pagerduty.stale-acks"_s, u"older:61m scope:all"_s), QString()).result.rows.isEmpty());
    EXPECT_EQ(p->run(monitor(u"pagerduty.incidents"_s, u"scope:all"_s), QString()).result.columns.size(), 19);
    const QueryAnswer changes = p->run(monitor(u"pagerduty.status"_s, u"service:PSVC1"_s), QString());
    EXPECT_EQ(changes.result.columns.size(), 19);
    // A status monitor asks for the 24 hours that end at the clock, although the check interval
    // here is only 60 seconds.
    EXPECT_NE(service.server().requests().back().path.find("&since=2024-03-04T12%3A00%3A00Z&until=2024-03-05T12%3A00%3A00Z"),
              std::string::npos);

    const QueryAnswer now = p->run(monitor(u"pagerduty.oncall-now"_s, u"policy:pPOL1"_s), QString());
    ASSERT_EQ(now.result.rows.size(), 2);
    EXPECT_EQ(now.result.rows[0], (ResultRow{u"Web"_s, u"1"_s, u"Primary"_s, u"1709640000"_s, u"1709726400"_s, u"PPOL1"_s,
                                             u"PSCH1"_s, u"https://acme.pagerduty.com/s/PSCH1"_s, u"PUSER1"_s}));
    // With no schedule to link to, the row falls back to the escalation policy's page.
    EXPECT_EQ(now.result.rows[1][7], u"https://acme.pagerduty.com/ep/PPOL1"_s);
    const QueryAnswer next = p->run(monitor(u"pagerduty.oncall-next"_s, u"within:2h"_s, 300), QString());
    ASSERT_EQ(next.result.rows.size(), 1); // the shift starting exactly now is not "next"
    EXPECT_NE(service.server().requests().back().path.find("&until=2024-03-05T14%3A00%3A00Z&earliest=true"),
              std::string::npos);
    // An hour ahead with an hourly check is refused because the two are equal: the window has to
    // be longer than the interval. The run above, two hours ahead every 300 seconds, is accepted.
    EXPECT_EQ(pagerDutyProblem([&] { p->run(monitor(u"pagerduty.oncall-next"_s, u"within:1h"_s, 3600), QString()); }),
              u"within: must be longer than the check interval, or a shift can start unseen."_s);

    // The names the rows carried describe the monitors.
    QStringList facts;
    // The service shows its name because earlier rows carried it. No row mentioned PX, so its ID
    // is shown as it is, and the missing `status:` appears as the default pair.
    for (const ItemDetailFact &fact : p->context(monitor(u"pagerduty.incidents"_s, u"service:PSVC1 team:mine team:PX"_s)))
        facts.append(fact.label + u": "_s + fact.value);
    EXPECT_EQ(facts, (QStringList{u"Account: acme.pagerduty.com"_s, u"Services and teams: Checkout API, My teams, PX"_s,
                                  u"Status: Triggered, Acknowledged"_s}));
}

// Two ways to end up capped. The assigned run gets a single short page that says there is no more
// but gives no total; the incidents run keeps being offered more until it reaches the page limit.
// The failing abilities request must not stop either of them.
TEST_F(PagerDutyTest, AnAnswerWithoutTotalsOrWithMorePagesIsMarkedCapped)
{
    answer("api.pagerduty.com", "/users/me", pagerDutyMe);
    answer("api.pagerduty.com", "/abilities", "{}", 500);
    // The presence of a service filter tells the two runs apart. Each page starts its IDs at the
    // offset, so no page repeats an earlier one; a repeat would end the list before the limit is
    // reached.
    on("api.pagerduty.com", "/incidents", [](const httplib::Request &req, httplib::Response &res) {
        const int offset = std::stoi(req.get_param_value("offset"));
        if (req.has_param("service_ids[]"))
            res.set_content(pagerDutyIncidentsPage(offset, 100, true, 5000), "application/json");
        else
            res.set_content(pagerDutyIncidentsPage(offset, 3, false, std::nullopt), "application/json");
    });
    start();
    saveConnector({{u"api"_s, u"https://api.pagerduty.com"_s}});
    const auto p = provider();
    EXPECT_TRUE(p->run(monitor(u"pagerduty.assigned"_s, QString()), QString()).result.isTruncated);
    const auto before = service.server().requests().size();
    const QueryAnswer capped = p->run(monitor(u"pagerduty.incidents"_s, u"service:PSVC1"_s), QString());
    EXPECT_TRUE(capped.result.isTruncated);
    // Ten pages of 100 rows are read, at offsets 0 to 900, although the server claims 5000. The
    // request count also shows that nothing besides these pages was asked for.
    EXPECT_EQ(capped.result.rows.size(), 1000);
    EXPECT_EQ(service.server().requests().size() - before, 10u);
}

TEST_F(PagerDutyTest, ARepeatedPageEndsTheListIncompleteWithNoItemTwice)
{
    // Each list misbehaves its own way: by the offset it is sent ("*" for any
    // other), the ids on its page; every page claims more.
    struct Case {
        std::string list; // the service id asked for, or "oncalls"
        QString kind, query, column;
        // Maps the offset, as text, to the IDs on that page.
        std::map<std::string, std::vector<std::string>> pages;
        QStringList ids;
        int requests;
    };
    const std::vector<Case> cases{
        // Every offset answered with the first page again.
        {"PSVC1", u"pagerduty.incidents"_s, u"service:PSVC1"_s, u"ID"_s,
         {{"0", {"PA", "PB"}}, {"*", {"PA", "PB"}}}, {u"PA"_s, u"PB"_s}, 2},
        // The first page met again two pages later.
        {"PSVC2", u"pagerduty.incidents"_s, u"service:PSVC2"_s, u"ID"_s,
         {{"0", {"PA", "PB"}}, {"100", {"PC", "PD"}}, {"*", {"PA", "PB"}}},
         {u"PA"_s, u"PB"_s, u"PC"_s, u"PD"_s}, 3},
        // Shifts: the same entries at every offset.
        {"oncalls", u"pagerduty.oncall-now"_s, u"user:me"_s, u"POLICY_ID"_s,
         {{"0", {"PPOL1", "PPOL2"}}, {"*", {"PPOL1", "PPOL2"}}}, {u"PPOL1"_s, u"PPOL2"_s}, 2},
    };
    // Counts row requests by list, so the user and abilities requests do not disturb the expected
    // numbers.
    std::map<std::string, int> asked;
    // Serves all the cases from one handler body. `list` has to be the name of a case, because the
    // search result is used without a check for "not found".
    const auto page = [&](const std::string &list, const httplib::Request &req, httplib::Response &res) {
        const Case &c = *std::find_if(cases.begin(), cases.end(), [&](const Case &each) { return each.list == list; });
        ++asked[list];
        const auto found = c.pages.find(req.get_param_value("offset"));
        std::string items;
        for (const std::string &id : found != c.pages.end() ? found->second : c.pages.at("*")) {
            items += items.empty() ? "" : ",";
            items += list == "oncalls"
                         ? R"({"escalation_policy":{"id":")" + id + R"("},"escalation_level":1,"start":"2024-03-05T11:00:00Z"})"
                         : R"({"id":")" + id + R"(","status":"triggered"})";
        }
        // Each page claims more, so the server never ends the list itself. Reading has to stop at
        // the first page already seen: in the second case offsets 0 and 100 bring four IDs and
        // offset 200 repeats the first page, which makes three requests and four rows.
        res.set_content((list == "oncalls" ? R"({"oncalls":[)" : R"({"incidents":[)") + items
                            + R"(],"more":true,"total":50})",
                        "application/json");
    };
    answer("api.pagerduty.com", "/users/me", pagerDutyMe);
    answer("api.pagerduty.com", "/abilities", R"({"abilities":[]})");
    on("api.pagerduty.com", "/incidents", [&](const httplib::Request &req, httplib::Response &res) {
        // The service ID in the query doubles as the name of the case.
        page(req.get_param_value("service_ids[]"), req, res);
    });
    on("api.pagerduty.com", "/oncalls",
       [&](const httplib::Request &req, httplib::Response &res) { page("oncalls", req, res); });
    start();
    saveConnector({{u"api"_s, u"https://api.pagerduty.com"_s}});
    const auto p = provider();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        const QueryAnswer answer = p->run(monitor(c.kind, c.query), QString());
        // Stays at -1 when the column is missing, and the assertion after the loop then ends the
        // test before the value is used as an index.
        qsizetype at = -1;
        for (qsizetype i = 0; i < answer.result.columns.size(); ++i) {
            if (answer.result.columns[i].name == c.column)
                at = i;
        }
        ASSERT_GE(at, 0);
        QStringList ids;
        for (const ResultRow &row : answer.result.rows)
            ids.append(row[at].value_or(QString()));
        EXPECT_EQ(ids, c.ids);
        EXPECT_TRUE(answer.result.isTruncated);
        EXPECT_EQ(asked[c.list], c.requests);
    }
}

// No replies are queued, and the final count of zero shows that each refusal came before any
// network use. The saved address differs from a valid one only by its trailing slash.
TEST_F(PagerDutyTest, RefusesBadSettingsAndRowsBeforeAnyRequest)
{
    start();
    saveConnector({{u"api"_s, u"https://api.pagerduty.com/"_s}});
    const auto p = provider();
    EXPECT_EQ(p->connectors().front().problem, u"Its API address is not PagerDuty's. Add it again."_s);
    EXPECT_EQ(pagerDutyProblem([&] { p->run(monitor(u"pagerduty.assigned"_s, QString()), QString()); }),
              u"PagerDuty connector \"pd\": its API address is not PagerDuty's. Add it again."_s);
    // The connector is unusable too, yet the sentence is about the row, so the row is checked
    // before the connector's address. An ID with a hyphen or a slash is refused, which keeps such
    // characters out of a request path.
    EXPECT_EQ(pagerDutyProblem([&] { p->detail({{u"ID"_s, u"P-1"_s}}, u"pagerduty.assigned"_s, std::nullopt); }),
              u"This alert's row does not say which PagerDuty incident it is."_s);
    EXPECT_EQ(pagerDutyProblem([&] {
                  p->detail({{u"POLICY_ID"_s, u"P/1"_s}, {u"LEVEL"_s, u"1"_s}}, u"pagerduty.oncall-now"_s, std::nullopt);
              }),
              u"This alert's row does not say which PagerDuty shift it is."_s);
    // Here the policy ID is well formed and the level alone is wrong: levels start at 1.
    EXPECT_EQ(pagerDutyProblem([&] {
                  p->detail({{u"POLICY_ID"_s, u"P1"_s}, {u"LEVEL"_s, u"0"_s}}, u"pagerduty.oncall-now"_s, std::nullopt);
              }),
              u"This alert's row does not say which PagerDuty shift it is."_s);
    EXPECT_EQ(pagerDutyProblem([&] { p->detail({{u"ID"_s, u"P1"_s}}, u"pagerduty.nope"_s, std::nullopt); }),
              u"pagerduty.nope is not a PagerDuty monitor type this version runs."_s);
    EXPECT_EQ(p->queryProblem(u"pagerduty.nope"_s, QString()),
              u"pagerduty.nope is not a PagerDuty monitor type this version runs."_s);
    EXPECT_EQ(service.server().requests().size(), 0u);
}

// Builds items from saved fields alone, with no provider or server. A zone and a clock are enough,
// since the relative wording is worked out from those two.
TEST(PagerDutyItems, QuickItemsFromRowsAlone)
{
    const PagerDutyItems items{QTimeZone::utc(), pagerDutyNow()};
    // With nothing but an ID, both the reference and the title fall back to a general word instead
    // of staying empty.
    const auto bare = items.incident(SavedFields({{u"ID"_s, u"P1"_s}}), PagerDutyKind::incidents);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->reference, u"Incident"_s);
    EXPECT_EQ(bare->title, u"Incident"_s);
    // The user's ID P2 stands second among the assignee IDs, so the second name, Ada, must be
    // shown as "You". The link points outside PagerDuty and has to be dropped from the item.
    const SavedFieldValues stale{{u"ID"_s, u"P1"_s},         {u"NUMBER"_s, u"1234"_s},
                                 {u"SERVICE"_s, u"Checkout API"_s}, {u"STATUS"_s, u"acknowledged"_s},
                                 {u"URGENCY"_s, u"high"_s},  {u"ACKED_FOR"_s, u"5400"_s},
                                 {u"ASSIGNEES"_s, u"Bob, Ada"_s}, {u"ASSIGNEE_IDS"_s, u"P1,P2"_s},
                                 {u"USER_ID"_s, u"P2"_s},     {u"ACKNOWLEDGERS"_s, u"Bob"_s},
                                 {u"URL"_s, u"https://evil.example/x"_s}};
    const auto item = items.incident(SavedFields(stale), PagerDutyKind::staleAcks);
    EXPECT_EQ(item->reference, u"Checkout API #1234"_s);
    EXPECT_EQ(item->state, u"Acknowledged "_s + Durations::span(5400) + u" \u00B7 High"_s);
    EXPECT_EQ(item->tone, ItemDetail::Tone::warning);
    EXPECT_FALSE(item->url);
    EXPECT_EQ(item->assignees, (QList<ItemDetail::Person>{{u"Bob"_s, std::nullopt}, {u"You"_s, std::nullopt}}));
    EXPECT_EQ(item->facts.front(), (ItemDetailFact{u"Acknowledged for"_s, Durations::span(5400) + u", by Bob"_s}));
    EXPECT_EQ(item->glance, QStringList{u"Bob"_s});
    EXPECT_EQ(PagerDutyItems::tone(u"Triggered"_s), ItemDetail::Tone::neutral);
    // IDs are compared exactly as saved. After "P1, P2" is split at the comma the second entry has
    // a leading space and no longer equals P2, so Ada keeps her name.
    SavedFieldValues spaced = stale;
    spaced[u"ASSIGNEE_IDS"_s] = u"P1, P2"_s;
    EXPECT_EQ(items.incident(SavedFields(spaced), PagerDutyKind::assigned)->assignees.last().name, u"Ada"_s);

    // The times are 09:00 and 10:30 UTC on the clock's own day, 5400 seconds apart, which gives
    // "Today" in the title and a length of 1 h 30 min. No policy name is saved, so the reference
    // uses the policy ID.
    const SavedFieldValues shift{{u"POLICY_ID"_s, u"PPOL1"_s}, {u"LEVEL"_s, u"1"_s},
                                 {u"START"_s, u"1709629200"_s},  {u"END"_s, u"1709634600"_s}};
    const auto now = items.shift(SavedFields(shift), PagerDutyKind::onCallNow);
    EXPECT_EQ(now->reference, u"PPOL1 \u00B7 L1"_s);
    EXPECT_EQ(now->title, u"On call until Today 10:30"_s);
    EXPECT_EQ(now->facts.last(), (ItemDetailFact{u"Level"_s, u"1"_s}));
    QStringList labels;
    for (const auto &fact : now->facts)
        labels.append(fact.label + u"="_s + fact.value);
    EXPECT_TRUE(labels.contains(u"Length=1 h 30 min"_s));
    // Without a start or an end the title still has to read as a sentence, so each gets its own
    // wording.
    const auto next = items.shift(SavedFields({{u"POLICY"_s, u"Web"_s}}), PagerDutyKind::onCallNext);
    EXPECT_EQ(next->title, u"Starts soon, no end"_s);
    // The wording depends on the distance in days: tomorrow by name, three days ahead as the
    // weekday Friday, and ten days ahead as a date, because a weekday would be ambiguous by then.
    EXPECT_EQ(items.moment(pagerDutyNow().addDays(1)), u"Tomorrow 12:00"_s);
    EXPECT_EQ(items.moment(pagerDutyNow().addDays(3)), u"Fri 12:00"_s);
    EXPECT_EQ(items.moment(pagerDutyNow().addDays(10)), u"15 Mar 12:00"_s);
    EXPECT_EQ(PagerDutyItems::hours(7200), u"2 h"_s);
}

// The incident itself decides whether there is a live item; the alerts, log entries and notes only
// add to it. A refused side request therefore becomes a fact on the item, while a 404 or 403 for
// the incident itself is thrown as an error.
TEST_F(PagerDutyTest, TheLiveIncidentMakesItsRequestsAndShowsAFailedSideRequestAsUnavailable)
{
    answer("api.pagerduty.com", "/incidents/PINC1",
           R"({"incident":{"id":"PINC1","incident_number":7,"title":"Fresh title","status":"triggered","urgency":"high",)"
           R"("assignments":[{"assignee":{"id":"PUSER1","name":"Ada","avatar_url":"https://secure.gravatar.example/a.png"}},)"
           R"({"assignee":{"id":"PUSER2","summary":"Bob","avatar_url":"http://x.example/b.png"}}],)"
           R"("alert_counts":{"triggered":3,"resolved":1},"conference_bridge":{"conference_number":"+1 555"}}})");
    answer("api.pagerduty.com", "/incidents/PINC1/alerts",
           R"({"alerts":[{"severity":"critical","integration":{"summary":"Datadog"},"body":{"details":{"b":1,"a":"x<y"}}}]})");
    answer("api.pagerduty.com", "/incidents/PINC1/log_entries",
           R"({"log_entries":[{"id":"L1","type":"trigger_log_entry","summary":"Triggered","created_at":"2024-03-05T10:00:00Z"}]})");
    // The log entries arrive without trouble, but the timeline also needs the notes. This one
    // refusal makes the whole timeline unavailable and leaves the comments empty.
    answer("api.pagerduty.com", "/incidents/PINC1/notes", R"({"error":{"message":"Access Denied"}})", 403);
    answer("api.pagerduty.com", "/incidents/PGONE", "{}", 404);
    answer("api.pagerduty.com", "/incidents/PHIDDEN", R"({"error":{"message":"nope"}})", 403);
    start();
    saveConnector({{u"api"_s, u"https://api.pagerduty.com"_s}});
    const auto p = provider();
    const SavedFieldValues row{{u"ID"_s, u"PINC1"_s}, {u"TITLE"_s, u"Old title"_s}, {u"USER_ID"_s, u"PUSER1"_s},
                               {u"CHANGED_AT"_s, u"1709632800"_s}, {u"STATUS"_s, u"triggered"_s}};
    const ItemDetail live = p->detail(row, u"pagerduty.status"_s, std::nullopt);
    // Checked right after the first detail call, so it holds the requests of one item alone. The
    // incident has to come first, followed by the three side requests.
    EXPECT_EQ(targets(), (std::vector<std::string>{
                             "api.pagerduty.com /incidents/PINC1?include%5B%5D=assignees&include%5B%5D=acknowledgers",
                             "api.pagerduty.com /incidents/PINC1/alerts?limit=1&sort_by=created_at%3Aasc",
                             "api.pagerduty.com /incidents/PINC1/log_entries?is_overview=true&limit=25&time_zone=UTC",
                             "api.pagerduty.com /incidents/PINC1/notes"}));
    EXPECT_TRUE(live.isLive);
    EXPECT_EQ(live.title, u"Fresh title"_s);
    EXPECT_EQ(live.state, u"Triggered"_s); // the saved row had no urgency
    // Ada's ID equals the row's USER_ID, so she becomes "You". Her https picture is kept although
    // it is on another host, while Bob's plain http picture is dropped.
    EXPECT_EQ(live.assignees, (QList<ItemDetail::Person>{{u"You"_s, QUrl(u"https://secure.gravatar.example/a.png"_s)},
                                                         {u"Bob"_s, std::nullopt}}));
    QStringList facts;
    for (const auto &fact : live.facts)
        facts.append(fact.label + u"="_s + fact.value);
    // The first fact is left out of the comparison; the rest must match in both text and order.
    EXPECT_EQ(facts.mid(1), (QStringList{u"Alerts=3 triggered, 1 resolved"_s, u"Source=Datadog, critical"_s,
                                         u"Conference bridge=+1 555"_s,
                                         u"Timeline=unavailable: Not allowed: Access Denied. The token may lack a permission."_s}));
    // The alert's details are sorted by key, so "a" comes before "b" although it was sent second,
    // and the "<" in the value is escaped for HTML.
    EXPECT_EQ(live.bodyHTML, u"<table>\n<tr><th>a</th><td>x&lt;y</td></tr>\n<tr><th>b</th><td>1</td></tr>\n</table>"_s);
    EXPECT_TRUE(live.comments.isEmpty());
    EXPECT_EQ(live.commentsTitle, u"Timeline"_s);

    EXPECT_EQ(pagerDutyProblem([&] { p->detail({{u"ID"_s, u"PGONE"_s}}, u"pagerduty.incidents"_s, std::nullopt); }),
              u"This incident no longer exists in PagerDuty (merged or deleted). The saved copy is shown."_s);
    // The reply's own reason, "nope", does not appear. For the incident request a 403 has its own
    // sentence, unlike the notes above, whose reason is passed on.
    EXPECT_EQ(pagerDutyProblem([&] { p->detail({{u"ID"_s, u"PHIDDEN"_s}}, u"pagerduty.incidents"_s, std::nullopt); }),
              u"Not allowed: this user can no longer see this incident's service. The token may lack a permission."_s);
    for (const auto &request : service.server().requests())
        EXPECT_EQ(request.method, "GET");
}

// Two requests to the same path fill in the live shift: one for who is on call now and one for who
// follows. The row describes level 1 of policy PPOL1 as held by PUSER1, and both replies are
// narrowed down with that.
TEST_F(PagerDutyTest, TheLiveShiftNamesWhoElseIsOnCall)
{
    on("api.pagerduty.com", "/oncalls", [](const httplib::Request &req, httplib::Response &res) {
        // A `since` equal to the clock marks the request about the present. Of its three entries
        // only Cy may be shown: Ada is the row's own user, and Di is on level 2 while the row is
        // about level 1.
        if (req.get_param_value("since") == "2024-03-05T12:00:00Z")
            res.set_content(R"({"oncalls":[{"user":{"id":"PUSER3","summary":"Cy"},"escalation_level":1},)"
                            R"({"user":{"id":"PUSER1","summary":"Ada"},"escalation_level":1},)"
                            R"({"user":{"id":"PUSER4","summary":"Di"},"escalation_level":2}]})",
                            "application/json");
        else
            res.set_content(R"({"oncalls":[{"user":{"id":"PUSER5","summary":"Ed"},"escalation_level":1,)"
                            R"("start":"2024-03-05T18:00:00Z"},{"user":{"id":"PUSER3","summary":"Cy"},)"
                            R"("escalation_level":1,"start":"2024-03-05T08:00:00Z","end":"2024-03-06T08:00:00Z"}]})",
                            "application/json");
    });
    start();
    saveConnector({{u"api"_s, u"https://api.pagerduty.com"_s}});
    const auto p = provider();
    const SavedFieldValues row{{u"POLICY_ID"_s, u"PPOL1"_s}, {u"POLICY"_s, u"Web"_s}, {u"LEVEL"_s, u"1"_s},
                               {u"USER_ID"_s, u"PUSER1"_s}, {u"END"_s, u"1709661600"_s}};
    const ItemDetail live = p->detail(row, u"pagerduty.oncall-now"_s, std::nullopt);
    EXPECT_EQ(service.server().requests().size(), 2u);
    // The saved END is 18:00 UTC, 21600 seconds after the clock, hence six hours.
    EXPECT_EQ(live.state, u"Ends in "_s + Durations::span(6 * 3600));
    QStringList facts;
    for (const auto &fact : live.facts)
        facts.append(fact.label + u"="_s + fact.value);
    // Ed starts at 18:00, exactly when the row's shift ends. Cy is in the same reply but has been
    // on call since 08:00, so she is not the next one.
    EXPECT_TRUE(facts.contains(u"Next on call=Ed, from Tue 5 Mar, 18:00"_s)) << facts.join(u" | "_s).toStdString();
    EXPECT_EQ(facts.last(), u"Also on call now=Cy"_s);
}

} // namespace

// The "datadog" connector against Datadog's seven API hosts on loopback:
// sites and keys, every failed reply's sentence, the two query languages,
// the searches' paging, the metric threshold, the sign-in test, the saved
// connector and the items of rows. Only GETs reach Datadog.

#include "Services/Datadog/DatadogProvider.h"
#include "TelemetryFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TelemetryTest::problem;

namespace {

// The tests come in two sorts. Plain tests hand text straight to the value types for sites, keys,
// times, filters and metric queries, and check the parsed parts or the refusal's sentence. Tests
// on DatadogTest register canned replies, start the loopback service, run a client, a search or
// the provider against it, and then read back the requests it recorded. Refusals are compared
// through problem(), which gives the sentence of what was thrown, or "accepted" when nothing was.
// Expected addresses, columns and sentences are written out in full, so a change in wording,
// column order or request encoding shows up here.
const QString datadogAPIKey = u"0123456789abcdef0123456789abcdef"_s;
// It has to differ from the API key, because reading the form refuses two equal keys.
const QString datadogAppKey = u"fedcba9876543210fedcba9876543210fedcba98"_s;

// A fixed clock makes the metric windows predictable: this moment is 1715342400 in epoch seconds,
// so a five minute window asks from 1715342100.
QDateTime datadogNow() { return QDateTime(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc()); }

QStringList datadogHosts()
{
    // The list is built from allCases(), so a site added there reaches the fixture without a
    // change here.
    QStringList hosts;
    for (const DatadogSite site : DatadogSites::allCases())
        hosts.append(DatadogSites::apiHost(site));
    return hosts;
}

// GoogleTest builds a new object of this class for each test, so every test starts with its own
// fixture and registers the replies it needs itself.
class DatadogTest : public ::testing::Test {
protected:
    DatadogTest() : fixture(datadogHosts()) {}

    // Goes to the API without a saved connector, for tests about replies and searches rather than
    // about stored settings. Both keys are the constants above, which lets a test look for them in
    // the request headers.
    DatadogClient client(DatadogSite site = DatadogSite::us1)
    {
        return DatadogAPI::client(site, DatadogKeys{datadogAPIKey, datadogAppKey}, fixture.service.fetcher());
    }
    // The clock is handed over as a callable, so the provider takes the fixed time from the test
    // instead of the machine's.
    std::shared_ptr<DatadogProvider> provider()
    {
        return std::make_shared<DatadogProvider>(fixture.store, fixture.service.fetcher(), [] { return datadogNow(); });
    }
    // Writes to the store directly and skips the provider's draft(), which would turn a site into
    // its lower case form. That is how a test can store a site or a secret the provider cannot
    // read back.
    void save(const QString &name, QMap<QString, QString> settings, const QString &secret, bool isDefault = true)
    {
        fixture.store.add(StoredConnector{u"datadog"_s, name, std::move(settings), isDefault, std::nullopt}, secret);
    }
    // A complete form that passes every check unless a test spoils a field. An empty site is valid
    // and stands for US1, which draft() saves as no setting at all.
    FormValues form(const QString &site = {})
    {
        return {{u"name"_s, u"dd"_s}, {u"site"_s, site}, {u"apiKey"_s, datadogAPIKey},
                {u"applicationKey"_s, datadogAppKey}};
    }

    TelemetryTest::Fixture fixture;
};

// Checks each site in both directions: from the enum to its raw value, address and title, and back
// again from the raw value and from a client's address.
TEST(DatadogSites, HaveTheirHostsTitlesAndRawValues)
{
    // The count keeps the table below honest: a new site fails here until it gets a row.
    EXPECT_EQ(DatadogSites::allCases().size(), 7);
    const std::vector<std::tuple<DatadogSite, QString, QString, QString>> table{
        {DatadogSite::us1, u"us1"_s, u"api.datadoghq.com"_s, u"US1 (app.datadoghq.com)"_s},
        {DatadogSite::us3, u"us3"_s, u"api.us3.datadoghq.com"_s, u"US3 (us3.datadoghq.com)"_s},
        {DatadogSite::us5, u"us5"_s, u"api.us5.datadoghq.com"_s, u"US5 (us5.datadoghq.com)"_s},
        {DatadogSite::eu, u"eu"_s, u"api.datadoghq.eu"_s, u"EU (app.datadoghq.eu)"_s},
        {DatadogSite::ap1, u"ap1"_s, u"api.ap1.datadoghq.com"_s, u"AP1 (ap1.datadoghq.com)"_s},
        {DatadogSite::ap2, u"ap2"_s, u"api.ap2.datadoghq.com"_s, u"AP2 (ap2.datadoghq.com)"_s},
        {DatadogSite::us1fed, u"us1-fed"_s, u"api.ddog-gov.com"_s, u"US1-FED (app.ddog-gov.com)"_s},
    };
    // The client gets a null fetcher because no request is made: site() works the site out from
    // the client's address.
    for (const auto &[site, raw, api, title] : table) {
        EXPECT_EQ(DatadogSites::rawValue(site), raw);
        EXPECT_EQ(DatadogSites::fromRawValue(raw), site);
        EXPECT_EQ(DatadogSites::api(site).toString(), u"https://"_s + api);
        EXPECT_EQ(DatadogSites::title(site), title);
        const auto made = DatadogAPI::client(site, DatadogKeys{u"a"_s, u"b"_s}, nullptr);
        EXPECT_EQ(DatadogAPI::site(made), site);
    }
    // Raw values match exactly: capitals, a missing hyphen, a leading space and empty text are all
    // refused. Trimming and ignoring case belong to reading the form, as the sign-in test shows
    // with " EU ".
    for (const QString &text : {u"US1"_s, u"us1fed"_s, u" us1"_s, QString()})
        EXPECT_FALSE(DatadogSites::fromRawValue(text)) << text.toStdString();
    // A client on a host that is no Datadog site counts as US1, so site() has an answer for every
    // address.
    const DatadogClient stranger(QUrl(u"https://api.example.com"_s), {}, {}, nullptr);
    EXPECT_EQ(DatadogAPI::site(stranger), DatadogSite::us1);
    // Links for people lead to the site's app host, not to its API host, with the path parts
    // joined by slashes.
    EXPECT_EQ(DatadogSites::link(DatadogSite::eu, {u"monitors"_s, u"42"_s}), u"https://app.datadoghq.eu/monitors/42"_s);
}

// Covers the ways keys come in: typed into the form, read back from the stored secret, or built
// directly.
TEST(DatadogKeys, ReadFromTheFormAndTheirStoredForm)
{
    // Runs both fields through fromValues() and gives back the sentence of the refusal, or
    // "accepted".
    const auto read = [](const QString &api, const QString &app) {
        return problem([&] { DatadogKeys::fromValues({{u"apiKey"_s, api}, {u"applicationKey"_s, app}}); });
    };
    EXPECT_EQ(read(u"ab cd"_s, u"x"_s), u"The API key is letters, digits and _ only: copy it again from Datadog."_s);
    EXPECT_EQ(read(u"ab-cd_1"_s, u"xyz"_s), u"accepted"_s);
    EXPECT_EQ(read(u"abc"_s, u"abc"_s), u"The two keys are the same: the application key is a second, longer key."_s);
    // A field of spaces counts as empty, so the user is asked to paste the key instead of being
    // told about wrong characters.
    EXPECT_EQ(read(u"abc"_s, u"  "_s), u"Paste the application key."_s);
    // With both fields empty the API key is asked for first; one problem is reported at a time.
    EXPECT_EQ(read(QString(), QString()), u"Paste the API key."_s);
    // The accented letter is refused because letters here means ASCII letters.
    EXPECT_EQ(read(u"abc"_s, u"d\u00e9f"_s),
              u"The application key is letters, digits and _ only: copy it again from Datadog."_s);

    const DatadogKeys keys{u"k1"_s, u"k2"_s};
    // The secret is compact JSON with "api" before "app". Connectors already saved hold this form,
    // so changing it would leave their keys unreadable.
    EXPECT_EQ(keys.secret(), uR"({"api":"k1","app":"k2"})"_s);
    EXPECT_EQ(DatadogKeys::fromSecret(keys.secret()), keys);
    // The text form hides both keys, so printing the value in a log or a failed check does not
    // reveal them.
    EXPECT_EQ(keys.toString(), u"DatadogKeys(<redacted>)"_s);
    // A stored form filled into both fields (an edit that kept the keys) gives its two keys.
    const auto kept = DatadogKeys::fromValues({{u"apiKey"_s, keys.secret()}, {u"applicationKey"_s, keys.secret()}});
    EXPECT_EQ(kept, keys);
    // A secret must hold both keys, both as strings, and begin with the brace: the missing key,
    // the number 2 and the leading space each make it unreadable.
    EXPECT_FALSE(DatadogKeys::fromSecret(uR"({"api":"a"})"_s));
    EXPECT_FALSE(DatadogKeys::fromSecret(uR"({"api":"a","app":2})"_s));
    EXPECT_FALSE(DatadogKeys::fromSecret(uR"( {"api":"a","app":"b"})"_s));
    // A pasted stored form may not carry a line break into a header value.
    EXPECT_EQ(read(uR"({"api":"a\r\nX-Evil: 1","app":"b"})"_s, u"xyz"_s),
              u"The API key is letters, digits and _ only: copy it again from Datadog."_s);
    // Here the keys are built without fromValues(), so its character check has not run;
    // fitsHeaders() must catch the line break by itself, since a line break ends a header.
    EXPECT_FALSE((DatadogKeys{u"a\nb"_s, u"c"_s}.fitsHeaders()));
}

// Datadog's times arrive as seconds or as milliseconds, and both become whole seconds as text.
// 1700000000123 is taken as milliseconds and divided by 1000; 1700000000.9 is cut, not rounded up
// to 1700000001.
TEST(DatadogTime, ReadsSecondsAndMillisecondsAndRefusesWhatDoesNotFit)
{
    EXPECT_EQ(DatadogTime::epoch(1700000000123.0), u"1700000000"_s);
    EXPECT_EQ(DatadogTime::epoch(1700000000.9), u"1700000000"_s);
    EXPECT_EQ(DatadogTime::epoch(std::nullopt), std::nullopt);
    // Converting a double that is out of range, infinite or not a number to an integer is
    // undefined in C++, so such values must be turned away before the conversion.
    EXPECT_EQ(DatadogTime::epoch(1e300), std::nullopt);
    EXPECT_EQ(DatadogTime::epoch(-1e300), std::nullopt);
    EXPECT_EQ(DatadogTime::epoch(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(DatadogTime::epoch(std::numeric_limits<double>::infinity()), std::nullopt);
}

// Puts each failed reply on a path of its own, fetches them in turn, and compares the sentence,
// the category and the throttle flag of what is thrown.
TEST_F(DatadogTest, EveryFailedReplyHasItsSentence)
{
    // One reply with what must come of it. Throttle defaults to false, so just the 429 rows set
    // it.
    struct Case {
        int status;
        std::string body;
        httplib::Headers headers;
        QString message;
        CheckErrorCategory category;
        bool throttle = false;
    };
    const std::string key = datadogAPIKey.toStdString();
    // A key echoed in an error is replaced by <redacted>. "Forbidden" alone adds no reason, while
    // a second error does. X-RateLimit-Reset wins over Retry-After: with 12 and 30 the sentence
    // says 12s, and 30 is used as it stands when it comes alone. A redirect is not followed but
    // reported as unreadable; its category is taken from an error with the text "x", as the text
    // plays no part in it.
    const std::vector<Case> cases{
        {400, R"({"errors":["Invalid query","bad tag )" + key + R"("]})", {},
         u"Datadog refused the query: Invalid query bad tag <redacted>"_s, CheckErrorCategory::query},
        {400, "not json", {}, u"Datadog refused the query."_s, CheckErrorCategory::query},
        {401, R"({"errors":["Unauthorized"]})", {}, HTTPFetchError::unauthorized().message(), CheckErrorCategory::auth},
        {403, R"({"errors":["forbidden"]})", {}, HTTPFetchError::forbidden().message(), CheckErrorCategory::permission},
        {403, R"({"errors":["Forbidden","Missing scope"]})", {}, HTTPFetchError::forbidden(u"Missing scope"_s).message(),
         CheckErrorCategory::permission},
        {404, "{}", {}, HTTPFetchError::notFound().message(), CheckErrorCategory::notFound},
        {429, "{}", {{"X-RateLimit-Reset", "12"}, {"Retry-After", "30"}}, HTTPFetchError::rateLimited(u"12s"_s).message(),
         CheckErrorCategory::rateLimited, true},
        {429, "{}", {{"Retry-After", "30"}}, HTTPFetchError::rateLimited(u"30"_s).message(),
         CheckErrorCategory::rateLimited, true},
        {429, "{}", {}, HTTPFetchError::rateLimited().message(), CheckErrorCategory::rateLimited, true},
        {302, "", {{"Location", "https://evil.example/"}},
         u"The answer could not be read: Datadog answered from another address."_s, HTTPFetchError::unreadable(u"x"_s).checkCategory()},
        {500, "oops", {}, HTTPFetchError::status(500).message(), HTTPFetchError::status(500).checkCategory()},
    };
    // The row's index is its path, so the loop below reaches the same row's reply by number.
    for (size_t i = 0; i < cases.size(); ++i)
        fixture.get("api.datadoghq.com", "/case/" + std::to_string(i), cases[i].body, cases[i].status, cases[i].headers);
    fixture.get("api.datadoghq.com", "/gone", "{}", 404);
    fixture.get("api.datadoghq.com", "/html", "<html>", 200, {}, "text/html");
    // The 2048 spaces before {} are valid JSON, so the body's size is the one reason to refuse it.
    fixture.get("api.datadoghq.com", "/big", std::string(2048, ' ') + "{}");
    fixture.start();
    DatadogClient dd = client();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // A request that returns normally reaches ADD_FAILURE(), so a failed reply that is quietly
        // accepted also fails the test.
        try {
            dd.get(dd.url(QStringList{u"case"_s, QString::number(i)}), std::nullopt);
            ADD_FAILURE();
        } catch (const QuenlarkError &error) {
            EXPECT_EQ(error.message(), cases[i].message);
            EXPECT_EQ(error.checkCategory(), cases[i].category);
            EXPECT_EQ(error.isThrottle(), cases[i].throttle);
        }
    }
    // Naming what was asked for turns the general 404 sentence of the table into one about this
    // monitor.
    EXPECT_EQ(problem([&] { dd.get(dd.url(QStringList{u"gone"_s}), u"monitor"_s); }),
              u"This monitor is no longer on Datadog, or no longer visible to your keys."_s);
    // The smallest record that can be decoded. Its one field is optional, so {} would be accepted
    // and a refusal must come from the reply itself.
    struct Empty : Wire::Record<Empty> {
        std::optional<QString> x;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"x", &Empty::x)); }
    };
    // A reply with status 200 still fails when its body is a web page instead of JSON.
    EXPECT_EQ(problem([&] { dd.get<Empty>(u"html"_s, {}, std::nullopt); }),
              HTTPFetchError::unreadable(u"Datadog's answer is not JSON"_s).message());
    // The limit is lowered after the other requests, so it touches just this one: 2050 bytes
    // against 1024. The exact sentence is left open; what matters is that the body is refused.
    dd.limits().bodyBytes = 1024;
    EXPECT_NE(problem([&] { dd.get<Empty>(u"big"_s, {}, std::nullopt); }), u"accepted"_s);
    // Both keys travel in Datadog's own headers, and no Authorization header is sent beside them.
    const auto request = fixture.service.server().requests().front();
    EXPECT_EQ(request.header("DD-API-KEY"), key);
    EXPECT_EQ(request.header("DD-APPLICATION-KEY"), datadogAppKey.toStdString());
    EXPECT_FALSE(request.has("Authorization"));
    EXPECT_EQ(DatadogError::noConnector(u"prod"_s, {}).message(), u"No Datadog connector is named prod. Available: none."_s);
    EXPECT_EQ(DatadogError::notAllowed(u"monitors_read"_s, u"Missing scope"_s).message(),
              u"Not allowed: the application key needs the monitors_read permission (a scoped key must list it, and "
              u"your role must have it). Datadog says: Missing scope."_s);
}

// Follows filter text through its parsed parts to the query Datadog receives, then through the
// refusals. Each kind has its own keys: state and tag for monitors, severity and state for
// incidents.
TEST(DatadogFilters, ReadEachKindsWordsAndBuildTheSearches)
{
    // Empty text is not a search for everything: monitors default to alert and warn, incidents to
    // active and stable.
    const DatadogFilters empty(u"datadog.monitors"_s, QString());
    EXPECT_EQ(empty.states, (QStringList{u"alert"_s, u"warn"_s}));
    EXPECT_EQ(DatadogFilters(u"datadog.incidents"_s, QString()).states, (QStringList{u"active"_s, u"stable"_s}));
    // States come out in a fixed order, without regard to case and each once, so warn,alert,WARN
    // gives alert and warn. The search order therefore does not hang on how the user typed them.
    EXPECT_EQ(DatadogFilters(u"datadog.monitors"_s, u"state:warn,alert,WARN"_s).states,
              (QStringList{u"alert"_s, u"warn"_s}));
    // The key ignores case and ends at the first colon, so tag:env:prod has the value env:prod. A
    // monitor search takes one state at a time, and nodata becomes Datadog's quoted "no data".
    const DatadogFilters tagged(u"datadog.monitors"_s, u"tag:env:prod State:nodata tag:team:payments"_s);
    EXPECT_EQ(tagged.monitorSearch(u"nodata"_s), u"status:\"no data\" tag:\"env:prod\" tag:\"team:payments\""_s);
    EXPECT_EQ(DatadogFilters(u"datadog.monitors"_s, u"tag:production"_s).tags, QStringList{u"production"_s});
    // Several values are joined with OR in brackets, as AND would otherwise bind to a neighbour; a
    // single value, as in the next check, goes without brackets.
    EXPECT_EQ(DatadogFilters(u"datadog.incidents"_s, u"severity:sev-1,sev-2"_s).incidentSearch(),
              u"state:(active OR stable) AND severity:(SEV-1 OR SEV-2)"_s);
    EXPECT_EQ(DatadogFilters(u"datadog.incidents"_s, u"state:resolved severity:unknown"_s).incidentSearch(),
              u"state:resolved AND severity:UNKNOWN"_s);
    // Severities are kept in lower case and put in capitals when the search is built.
    EXPECT_EQ(DatadogFilters(u"datadog.incidents"_s, u"severity:SEV-2"_s).severities, QStringList{u"sev-2"_s});
    // Spaces separate filters, so in "tag:a b" the b stands alone and is refused. Tags may repeat
    // but state may not. Quotes and backslashes are refused in a tag because it is placed between
    // quotes in the search, where they would end or alter the quoted text.
    const std::vector<std::pair<QString, QString>> monitorsRefused{
        {u"state:alert,,warn"_s, u"state:alert,,warn: \"\" is not one of alert, warn or nodata."_s},
        {u"tag:a b"_s, u"\"b\" is not a filter: write key:value, like tag:env:prod. Use state: or tag:."_s},
        {u"tag:"_s, u"\"tag:\" is not a filter: write key:value, like tag:env:prod. Use state: or tag:."_s},
        {u"state:alert state:warn"_s, u"state: is given twice; give it once."_s},
        {u"tag:a\"b"_s, u"tag:a\"b is not a tag like tag:env:prod."_s},
        {u"tag:a\\b"_s, u"tag:a\\b is not a tag like tag:env:prod."_s},
        {u"severity:sev-1"_s, u"Unknown filter \"severity:\". Use state: or tag:."_s},
    };
    // The lambda captures a reference named text because a structured binding cannot be captured
    // directly before C++20.
    for (const auto &[text, sentence] : monitorsRefused)
        EXPECT_EQ(problem([&text = text] { DatadogFilters(u"datadog.monitors"_s, text); }), sentence) << text.toStdString();
    EXPECT_EQ(problem([&] { DatadogFilters(u"datadog.incidents"_s, u"tag:env:prod"_s); }),
              u"Unknown filter \"tag:\". Use severity: or state:."_s);
    // A metric monitor has a query instead of filters and is read by DatadogMetric, so this class
    // refuses the kind.
    EXPECT_EQ(problem([&] { DatadogFilters(u"datadog.metric"_s, QString()); }),
              u"datadog.metric is not a Datadog monitor type this version runs."_s);
}

// Takes a metric query apart into aggregator, window, query, comparison and threshold, then checks
// the window's limits, the averaging and how numbers are printed.
TEST(DatadogMetric, ReadsTheMonitorFormAndRefusesTheRest)
{
    const DatadogMetric read(u"avg(last_5m):avg:system.cpu.user{env:prod} by {host} > 80"_s);
    EXPECT_EQ(read.aggregator, u"avg"_s);
    // The window is held in seconds: 5m is 5 times 60.
    EXPECT_EQ(read.window, 300);
    EXPECT_EQ(read.windowText, u"5m"_s);
    EXPECT_EQ(read.query, u"avg:system.cpu.user{env:prod} by {host}"_s);
    EXPECT_EQ(read.comparison, u">"_s);
    EXPECT_EQ(read.threshold, 80);
    EXPECT_EQ(read.thresholdText, u"80"_s);
    // A leading comment line is dropped and a line break reads as a space, so this equals the
    // one-line form in every part.
    EXPECT_EQ(DatadogMetric(u"-- name: x\navg(last_5m):avg:system.cpu.user{env:prod}\nby {host} > 80"_s), read);
    // rebuilt() writes the query from its parsed parts, so the leading zero of 05m is gone.
    EXPECT_EQ(DatadogMetric(u"avg(last_05m):avg:system.cpu.user{env:prod} > 80"_s).rebuilt(),
              u"avg(last_5m):avg:system.cpu.user{env:prod} > 80"_s);
    EXPECT_EQ(DatadogMetric(u"sum(last_1h):sum:requests{env:prod} >= 5"_s).comparison, u">="_s);
    // One day is still allowed: 1440 times 60 is 86400 seconds, the same as 1d.
    EXPECT_EQ(DatadogMetric(u"max(last_1440m):m{a:b} < -0.5"_s).window, 86400);
    EXPECT_EQ(DatadogMetric(u"max(last_1d):m{a:b} < -0.5"_s).threshold, -0.5);
    const QString example =
        u"Write it as a metric monitor's query: avg(last_5m):avg:system.cpu.user{env:prod} by {host} > 80."_s;
    // A count that fits 64 bits but lies outside the limits gets the range sentence; one that does
    // not fit gets the example. The count must be checked before it is multiplied: 213503982334602
    // times 86400 wraps to 61184, which would pass for a window of about 17 hours. The aggregator
    // must be in lower case, seconds are no unit, and a threshold may not end in a point.
    const std::vector<std::pair<QString, QString>> refused{
        {u"avg(last_0m):m{a:b} > 1"_s, u"last_0m is outside 1m to 1d."_s},
        {u"avg(last_25h):m{a:b} > 1"_s, u"last_25h is outside 1m to 1d."_s},
        // Counts whose product with a day's seconds would wrap a 64-bit number.
        {u"avg(last_106751991167301d):m{a:b} > 1"_s, u"last_106751991167301d is outside 1m to 1d."_s},
        {u"avg(last_213503982334602d):m{a:b} > 1"_s, u"last_213503982334602d is outside 1m to 1d."_s},
        {u"avg(last_99999999999999999999m):m{a:b} > 1"_s, example},
        {u"AVG(last_5m):avg:system.cpu.user{env:prod} > 80"_s, example},
        {u"avg(last_5s):avg:system.cpu.user{env:prod} > 80"_s, example},
        {u"avg(last_5m):avg:system.cpu.user{env:prod}"_s, example},
        {u"avg(last_5m):avg:system.cpu.user{env:prod} > 80."_s, example},
        {u"avg(last_5m):system.cpu.user > 80"_s, u"system.cpu.user is not a metric query like avg:system.cpu.user{env:prod}."_s},
    };
    for (const auto &[text, sentence] : refused)
        EXPECT_EQ(problem([&text = text] { DatadogMetric{text}; }), sentence) << text.toStdString();

    // The average of 1, 2 and 4 is 7 / 3, printed with two decimals as 2.33.
    const DatadogMetric avg(u"avg(last_5m):m{a:b} > 1"_s);
    EXPECT_EQ(DatadogMetric::format(*avg.aggregate({1, 2, 4})), u"2.33"_s);
    EXPECT_EQ(DatadogMetric::format(80.0), u"80"_s);
    EXPECT_EQ(DatadogMetric::format(-3), u"-3"_s);
    // Whole numbers lose their decimals up to a limit; 1e15 is already past it and keeps them.
    EXPECT_EQ(DatadogMetric::format(1e15), u"1000000000000000.00"_s);
    // 1e300 has 301 digits before the point, and the point and two decimals make 304. The buffer
    // or string used must have room for that.
    EXPECT_EQ(DatadogMetric::format(1e300).size(), 304);
    // "last" takes the final point, 4, and not the largest, 9.
    EXPECT_EQ(DatadogMetric(u"last(last_5m):m{a:b} > 1"_s).aggregate({3, 9, 4}), 4);
    // Without points there is no value, which keeps an empty series apart from one that averages
    // 0.
    EXPECT_EQ(avg.aggregate({}), std::nullopt);
}

// Each state is searched by itself, page after page. The alert search offers 11 pages but is cut
// after ten, which gives 20 monitors; the warn search adds one more in a single request. That
// makes 21 rows, 11 requests and a truncated result.
TEST_F(DatadogTest, TheMonitorSearchPagesEachStateAndKeepsAMonitorOnce)
{
    // The extra text is pasted into the object as raw JSON, so it has to start with its own comma.
    const auto monitor = [](int id, const std::string &status, const std::string &extra = {}) {
        return R"({"id":)" + std::to_string(id) + R"(,"name":"M)" + std::to_string(id) + R"(","status":")" + status
               + R"(","type":"metric alert")" + extra + "}";
    };
    fixture.on("GET", "api.datadoghq.eu", "/api/v1/monitor/search", [&](const httplib::Request &req, httplib::Response &res) {
        const std::string query = req.get_param_value("query");
        const int page = std::stoi(req.get_param_value("page"));
        std::string body;
        // The ids run on across the pages: page 0 holds 1 and 2, page 9 holds 19 and 20. Two
        // monitors a page are far fewer than the 100 asked for, so it is page_count, not a short
        // page, that keeps the paging going.
        if (query == R"(status:alert tag:"env:prod")") {
            std::string list;
            for (int i = 0; i < 2; ++i)
                list += (i ? "," : "") + monitor(page * 2 + i + 1, "Alert",
                                                R"(,"tags":["env:prod","team:a"],"last_triggered_ts":1700000000123,"creator":{"handle":"ada@acme"})");
            body = R"({"monitors":[)" + list + R"(],"metadata":{"page_count":11}})";
        } else {
            // The answer for warn repeats monitor 1 and gives no page_count, so the search must
            // drop the repeat and stop after one page.
            body = R"({"monitors":[)" + monitor(1, "Warn") + "," + monitor(900, "Warn", R"(,"tags":[])") + R"(]})";
        }
        res.set_content(body, "application/json");
    });
    fixture.start();
    const DatadogMonitors search(DatadogFilters(u"datadog.monitors"_s, u"tag:env:prod"_s));
    const ResultSet result = search.run(client(DatadogSite::eu));
    EXPECT_TRUE(result.isTruncated);
    ASSERT_EQ(result.rows.size(), 21);
    EXPECT_EQ(result.columns.size(), 10);
    // Tags are joined into one cell, the trigger time goes from milliseconds to seconds, and the
    // link is built from the id and the client's site. Fields the reply lacks are nullopt.
    EXPECT_EQ(result.rows[0], (ResultRow{u"1"_s, u"M1"_s, u"Alert"_s, u"metric alert"_s, u"env:prod, team:a"_s,
                                         std::nullopt, u"1700000000"_s, u"ada@acme"_s, std::nullopt,
                                         u"https://app.datadoghq.eu/monitors/1"_s}));
    // Monitor 1 came under alert first; the warn search adds only 900, with empty tags.
    EXPECT_EQ(result.rows[20][0], u"900"_s);
    // An empty list of tags gives an empty cell, not a missing one: the reply did say there are
    // none.
    EXPECT_EQ(result.rows[20][4], QString());
    const auto targets = fixture.targets();
    ASSERT_EQ(targets.size(), 11u);
    // Spaces are sent as %20, and the colons and quotes inside the query are encoded too. Pages
    // count from 0.
    EXPECT_EQ(targets[0], "api.datadoghq.eu GET /api/v1/monitor/search?query=status%3Aalert%20tag%3A%22env%3Aprod%22&page=0&per_page=100");
    EXPECT_EQ(targets[9].substr(targets[9].find("&page")), "&page=9&per_page=100");
}

// The total decides when to stop: with 250 incidents and 100 a page the offsets are 0, 100 and
// 200, and the last page brings 50. All were read, so the result is not truncated.
TEST_F(DatadogTest, TheIncidentSearchPagesByTotalAndNamesCommanders)
{
    fixture.on("GET", "api.datadoghq.com", "/api/v2/incidents/search", [&](const httplib::Request &req, httplib::Response &res) {
        const int offset = std::stoi(req.get_param_value("page[offset]"));
        std::string hits;
        for (int i = 0; i < (offset == 200 ? 50 : 100); ++i) {
            const int n = offset + i + 1;
            // The incident holds just the commander's id, u1; the address shown in the row comes
            // from the users in "included".
            hits += std::string(i ? "," : "") + R"({"data":{"id":"inc-)" + std::to_string(n)
                    + R"(","attributes":{"title":"T","public_id":)" + std::to_string(n)
                    + R"(,"severity":"SEV-2","state":"active","customer_impacted":true,"created":"2024-05-10T10:00:00Z"},)"
                      R"("relationships":{"commander_user":{"data":{"id":"u1","type":"users"}}}}})";
        }
        // The user u1 is listed twice with different attributes. The first entry counts, so the
        // row shows its email and not "Later".
        res.set_content(R"({"data":{"attributes":{"incidents":[)" + hits + R"(],"total":250}},)"
                        R"("included":[{"id":"u1","type":"users","attributes":{"email":"ada@acme.test"}},)"
                        R"({"id":"u1","type":"users","attributes":{"name":"Later"}}]})",
                        "application/json");
    });
    fixture.start();
    const ResultSet result =
        DatadogIncidents(DatadogFilters(u"datadog.incidents"_s, u"severity:sev-2"_s)).run(client());
    EXPECT_FALSE(result.isTruncated);
    ASSERT_EQ(result.rows.size(), 250);
    // The creation time is turned into epoch seconds, and the link uses the public number 1, not
    // the id inc-1.
    EXPECT_EQ(result.rows[0], (ResultRow{u"inc-1"_s, u"1"_s, u"T"_s, u"SEV-2"_s, u"active"_s, u"true"_s,
                                         u"ada@acme.test"_s, u"1715335200"_s, u"https://app.datadoghq.com/incidents/1"_s}));
    const auto targets = fixture.targets();
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[2], "api.datadoghq.com GET /api/v2/incidents/search?query=state%3A%28active%20OR%20stable%29%20AND%20"
                          "severity%3ASEV-2&include=users&page%5Bsize%5D=100&page%5Boffset%5D=200");
}

// The second page brings no new incident, so the search stops after two requests instead of asking
// on towards a total it cannot reach. It holds 100 of 250, hence the truncated mark.
TEST_F(DatadogTest, AnIncidentSearchThatIgnoresTheOffsetEndsIncompleteWithNoIncidentTwice)
{
    // Every offset answers the first hundred incidents again.
    fixture.on("GET", "api.datadoghq.com", "/api/v2/incidents/search", [&](const httplib::Request &, httplib::Response &res) {
        std::string hits;
        for (int n = 1; n <= 100; ++n)
            hits += std::string(n > 1 ? "," : "") + R"({"data":{"id":"inc-)" + std::to_string(n)
                    + R"(","attributes":{"title":"T","public_id":)" + std::to_string(n) + R"(,"state":"active"}}})";
        res.set_content(R"({"data":{"attributes":{"incidents":[)" + hits + R"(],"total":250}}})", "application/json");
    });
    fixture.start();
    const ResultSet result = DatadogIncidents(DatadogFilters(u"datadog.incidents"_s, QString())).run(client());
    EXPECT_TRUE(result.isTruncated);
    ASSERT_EQ(result.rows.size(), 100);
    EXPECT_EQ(result.rows[99][0], u"inc-100"_s);
    EXPECT_EQ(fixture.targets().size(), 2u);
}

// Runs one metric query over five series and expects rows for just those whose average meets the
// threshold.
TEST_F(DatadogTest, AMetricIsHeldAgainstItsThresholdSeriesBySeries)
{
    fixture.on("GET", "api.us3.datadoghq.com", "/api/v1/query", [&](const httplib::Request &req, httplib::Response &res) {
        // Datadog can report a bad query inside a reply with status 200; the last check below
        // needs this branch.
        if (req.get_param_value("query") == "bad{a:b}") {
            res.set_content(R"({"status":"error","error":"bad query"})", "application/json");
            return;
        }
        // The averages are 93 for web-1, where the null is left out, 15 for web-2, none for web-3,
        // 80 for the series without a scope and 1e300 for the last. Against >= 80 the first,
        // fourth and fifth remain.
        res.set_content(R"({"status":"ok","series":[)"
                        R"({"metric":"system.cpu.user","scope":"host:web-1","pointlist":[[1,90],[2,null],[3,96]]},)"
                        R"({"metric":"system.cpu.user","scope":"host:web-2","pointlist":[[1,10],[2,20]]},)"
                        R"({"metric":"system.cpu.user","scope":"host:web-3","pointlist":[[1,null],[2,null]]},)"
                        R"({"metric":"system.cpu.user","pointlist":[[1,80],[2,80]]},)"
                        R"({"pointlist":[[1,1e300],[2,1e300]]}]})",
                        "application/json");
    });
    fixture.start();
    // The time is given when the metric is built, and the request's range is counted back from it.
    const DatadogMetric metric(u"avg(last_5m):avg:system.cpu.user{env:prod} by {host} >= 80"_s, datadogNow());
    const ResultSet result = metric.run(client(DatadogSite::us3));
    ASSERT_EQ(result.rows.size(), 3);
    EXPECT_EQ(result.rows[0], (ResultRow{u"host:web-1"_s, u"system.cpu.user"_s, u"93"_s, u">= 80"_s,
                                         u"avg(last_5m):avg:system.cpu.user{env:prod} by {host} >= 80"_s}));
    // A series without a scope is shown as *. Its average of exactly 80 is kept because the
    // comparison is >=.
    EXPECT_EQ(result.rows[1][0], u"*"_s);
    EXPECT_EQ(result.rows[1][2], u"80"_s);
    // The last series has no metric name, so its cell is missing rather than empty.
    EXPECT_EQ(result.rows[2][1], std::nullopt);
    EXPECT_FALSE(result.isTruncated);
    const qint64 to = datadogNow().toSecsSinceEpoch();
    // The range ends at the fixed time and starts the window's 300 seconds earlier.
    EXPECT_EQ(fixture.targets()[0], "api.us3.datadoghq.com GET /api/v1/query?from=" + std::to_string(to - 300) + "&to="
                                        + std::to_string(to) + "&query=avg%3Asystem.cpu.user%7Benv%3Aprod%7D%20by%20%7Bhost%7D");
    // The error status in the body must be raised as a refused query; taken as an empty list of
    // series, it would look as if nothing were wrong.
    EXPECT_EQ(problem([&] { DatadogMetric(u"avg(last_5m):bad{a:b} > 1"_s, datadogNow()).run(client(DatadogSite::us3)); }),
              u"Datadog refused the query: bad query"_s);
}

// A bare 403 does not help the user, so each search adds the permission it needs, along with
// Datadog's reason if there is one. A 401 is about the keys themselves, so its sentence names the
// site instead.
TEST_F(DatadogTest, SearchesNameThePermissionTheyNeed)
{
    fixture.get("api.datadoghq.com", "/api/v1/monitor/search", R"({"errors":["Forbidden","Missing scope"]})", 403);
    fixture.get("api.datadoghq.com", "/api/v2/incidents/search", R"({"errors":["Forbidden"]})", 403);
    fixture.get("api.datadoghq.com", "/api/v1/query", R"({"errors":["Unauthorized"]})", 401);
    fixture.start();
    EXPECT_EQ(problem([&] { DatadogMonitors(DatadogFilters(u"datadog.monitors"_s, {})).run(client()); }),
              DatadogError::notAllowed(u"monitors_read"_s, u"Missing scope"_s).message());
    EXPECT_EQ(problem([&] { DatadogIncidents(DatadogFilters(u"datadog.incidents"_s, {})).run(client()); }),
              DatadogError::notAllowed(u"incident_read"_s, std::nullopt).message());
    EXPECT_EQ(problem([&] { DatadogMetric(u"avg(last_5m):m{a:b} > 1"_s, datadogNow()).run(client()); }),
              u"Datadog (US1) refused the keys. Check the application key has not been revoked, and that both keys "
              u"come from this site."_s);
}

// The test signs in with two requests: validate checks the API key, then current_user checks the
// application key and names its owner.
TEST_F(DatadogTest, TheTestSignsInOnTheFormsSiteAndAcceptsAScopedKey)
{
    fixture.get("api.datadoghq.eu", "/api/v1/validate", R"({"valid":true})");
    fixture.get("api.datadoghq.eu", "/api/v2/current_user", R"({"errors":["Forbidden"]})", 403);
    fixture.get("api.us5.datadoghq.com", "/api/v1/validate", R"({"errors":["Forbidden"]})", 403);
    // The star stands for any host, so the sites without a reply of their own get this one, while
    // EU and US5 answer as set above.
    fixture.get("*", "/api/v1/validate", R"({"valid":true})");
    fixture.get("*", "/api/v2/current_user",
                R"({"data":{"attributes":{"name":"Ada","handle":"ada","email":"ada@acme.test","service_account":true}}})");
    fixture.start();
    const auto dd = provider();
    // The site is trimmed and its case ignored. A 403 from current_user after a valid API key
    // means a scoped application key, which is accepted, though without a name to show.
    EXPECT_EQ(dd->test(form(u" EU "_s)).summary,
              (QStringList{u"Keys accepted (a scoped application key)"_s, u"EU (app.datadoghq.eu)"_s}));
    // The same status from validate is a refusal, since there it concerns the API key.
    EXPECT_EQ(problem([&] { dd->test(form(u"us5"_s)); }),
              u"Datadog (US5) refused the API key. Check it was copied whole, has not been revoked, and that the site "
              u"is the one you sign in to."_s);
    // The summary runs name, email, site and then the service account mark; the loop below relies
    // on the site being at index 2.
    EXPECT_EQ(dd->test(form(u"Us1-Fed"_s)).summary,
              (QStringList{u"Ada"_s, u"ada@acme.test"_s, u"US1-FED (app.ddog-gov.com)"_s, u"service account"_s}));
    // Ignoring case does not stretch to a missing hyphen: us1fed is no site.
    EXPECT_EQ(problem([&] { dd->test(form(u"us1fed"_s)); }), u"Pick the Datadog site you sign in to."_s);
    // Every site signs in on its own API host, with GETs only.
    for (const DatadogSite site : {DatadogSite::us1, DatadogSite::us3, DatadogSite::ap1, DatadogSite::ap2})
        EXPECT_EQ(dd->test(form(DatadogSites::rawValue(site))).summary.at(2), DatadogSites::title(site));
    // A set counts each host once however often it was asked. EU, US5 and US1-FED from the checks
    // above and the four sites of the loop make seven.
    std::set<std::string> hosts;
    for (const auto &request : fixture.service.server().requests()) {
        EXPECT_EQ(request.method, "GET");
        hosts.insert(request.header("Host"));
    }
    EXPECT_EQ(hosts.size(), 7u);
}

// Follows a connector from the form to the store and back to a signed-in client, with the sentence
// for each step that can fail.
TEST_F(DatadogTest, AConnectorIsSavedByItsSiteAndSignsInWithItsKeys)
{
    fixture.get("api.datadoghq.eu", "/api/v1/monitor/search", R"({"monitors":[{"id":7,"status":"Alert"}]})");
    fixture.start();
    const auto dd = provider();
    EXPECT_TRUE(dd->draft(form(), {}).connector.settings.isEmpty());
    // The site is saved in its raw form, so "Eu" becomes eu; the keys go into the secret and not
    // into the settings.
    const ConnectorDraft eu = dd->draft(form(u"Eu"_s), {});
    EXPECT_EQ(eu.connector.settings, (QMap<QString, QString>{{u"site"_s, u"eu"_s}}));
    EXPECT_EQ(eu.secret, (DatadogKeys{datadogAPIKey, datadogAppKey}.secret()));
    // Both the site and the API key are wrong here, and the site is reported first.
    FormValues badSite = form(u"mars"_s);
    badSite[u"apiKey"_s] = QString();
    EXPECT_EQ(problem([&] { dd->draft(badSite, {}); }), u"Pick the Datadog site you sign in to."_s);
    // Names are compared without regard to case, so dd clashes with the saved DD.
    const StoredConnector taken{u"datadog"_s, u"DD"_s, {}, false, std::nullopt};
    EXPECT_EQ(problem([&] { dd->draft(form(), {taken}); }), u"A connector named dd already exists."_s);

    EXPECT_EQ(problem([&] { dd->client(std::nullopt); }), u"No Datadog connector yet. Add one in Settings \u203A Connectors."_s);
    // The store is still empty, so the unknown type must be noticed before a connector is looked
    // for.
    EXPECT_EQ(problem([&] { dd->run(TelemetryTest::monitor(u"datadog.events"_s, {}), {}); }),
              u"datadog.events is not a Datadog monitor type this version runs."_s);
    // One connector that works and is the default, one whose stored site is in capitals, and one
    // whose secret is not the keys' JSON. Stored sites must match exactly, unlike those typed into
    // the form.
    save(u"a"_s, {{u"site"_s, u"eu"_s}}, *eu.secret);
    save(u"b"_s, {{u"site"_s, u"EU"_s}}, *eu.secret, false);
    save(u"c"_s, {}, u"not keys"_s, false);
    EXPECT_EQ(problem([&] { dd->client(u"prod"_s); }), u"No Datadog connector is named prod. Available: a, b, c."_s);
    EXPECT_EQ(problem([&] { dd->client(u"b"_s); }),
              u"Datadog connector \"b\": its site is not one this version knows. Add it again."_s);
    EXPECT_EQ(problem([&] { dd->client(u"c"_s); }),
              u"Datadog connector \"c\": its saved keys cannot be read. Edit it and paste them again."_s);
    // Listing does not throw for a broken connector: b carries its problem as text, and c, which
    // has no site setting, shows the US1 address.
    const QList<Connector> listed = dd->connectors();
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].detail, u"app.datadoghq.eu"_s);
    EXPECT_EQ(listed[1].problem, u"Its Datadog site is not one this version knows. Add it again."_s);
    EXPECT_EQ(listed[2].detail, u"app.datadoghq.com"_s);

    // No connector is named, so the default one answers. Its site is EU, the one host with a reply
    // in this test.
    const QueryAnswer answer = dd->run(TelemetryTest::monitor(u"datadog.monitors"_s, u"state:alert"_s), {});
    ASSERT_EQ(answer.result.rows.size(), 1);
    EXPECT_EQ(answer.result.rows[0][9], u"https://app.datadoghq.eu/monitors/7"_s);

    // Facts beside monitors, and the query checks.
    auto definition = TelemetryTest::monitor(u"datadog.monitors"_s, u"state:nodata"_s);
    // The facts put the filters into words, and a filter that was not given says what that means:
    // no tags is every monitor.
    EXPECT_EQ(dd->context(definition), (QList<ItemDetailFact>{{u"Site"_s, u"EU"_s}, {u"States"_s, u"No data"_s},
                                                              {u"Tags"_s, u"Every monitor"_s}}));
    definition = TelemetryTest::monitor(u"datadog.incidents"_s, QString());
    EXPECT_EQ(dd->context(definition), (QList<ItemDetailFact>{{u"Site"_s, u"EU"_s}, {u"Severity"_s, u"Any"_s},
                                                              {u"States"_s, u"Active, Stable"_s}}));
    definition = TelemetryTest::monitor(u"datadog.metric"_s, u"avg(last_5m):m{a:b}\n> 80"_s);
    EXPECT_EQ(dd->context(definition), (QList<ItemDetailFact>{{u"Site"_s, u"EU"_s}, {u"Metric"_s, u"m{a:b}"_s},
                                                              {u"Alert when"_s, u"avg over 5m > 80"_s}}));
    // A query that cannot be parsed must not break the facts: its text is shown instead, with the
    // line breaks drawn together into one space.
    definition = TelemetryTest::monitor(u"datadog.monitors"_s, u"state:bogus\n\ntag:x"_s);
    EXPECT_EQ(dd->context(definition), (QList<ItemDetailFact>{{u"Site"_s, u"EU"_s}, {u"Query"_s, u"state:bogus tag:x"_s}}));
    // Gives the problem back as a value, nullopt when there is none, instead of throwing it.
    EXPECT_EQ(dd->queryProblem(u"datadog.monitors"_s, u"state:alert"_s), std::nullopt);
    EXPECT_EQ(dd->queryProblem(u"datadog.monitors"_s, u"state:bogus"_s),
              u"state:bogus: \"bogus\" is not one of alert, warn or nodata."_s);
}

// Compares the two views of a row: item() builds one from the saved fields, while detail() asks
// Datadog again and shows the present state.
TEST_F(DatadogTest, RowsOpenAsItemsAndLiveDetails)
{
    fixture.get("api.datadoghq.com", "/api/v1/monitor/42",
                R"({"name":"CPU high","type":"metric alert","query":"avg(last_5m):x{a:b} > 1","message":"Look <here>",)"
                R"("tags":["env:prod"],"priority":1,"creator":{"name":"Ada"},"overall_state":"Alert",)"
                R"("state":{"groups":{"g1":{"name":"role:web","status":"Warn"},"g2":{"name":"role:db","status":"Alert"},)"
                R"("g3":{"status":"No Data"},"g4":{"name":"role:ok","status":"OK"}}}})");
    fixture.get("api.datadoghq.com", "/api/v1/monitor/43", R"({"errors":["Monitor not found"]})", 404);
    fixture.get("api.datadoghq.com", "/api/v1/query",
                R"({"series":[{"metric":"m","scope":"host:web-1","pointlist":[[1,70]]}]})");
    fixture.start();
    save(u"dd"_s, {}, DatadogKeys{datadogAPIKey, datadogAppKey}.secret());
    const auto dd = provider();
    const SavedFieldValues monitorRow{{u"ID"_s, u"42"_s}, {u"NAME"_s, u"CPU"_s}, {u"STATE"_s, u"Alert"_s},
                                      {u"TYPE"_s, u"metric_alert"_s}, {u"TAGS"_s, u"env:prod, team:a"_s},
                                      {u"URL"_s, u"https://app.datadoghq.com/monitors/42"_s}};
    const auto quick = dd->item(monitorRow, u"datadog.monitors"_s);
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->reference, u"Metric alert"_s);
    EXPECT_EQ(quick->tone, ItemDetail::Tone::failed);
    EXPECT_EQ(quick->glance, QStringList{u"env:prod"_s});
    // Without an ID the row cannot be tied to a monitor, so there is no item.
    EXPECT_FALSE(dd->item({{u"STATE"_s, u"Alert"_s}}, u"datadog.monitors"_s));
    const auto incident = dd->item({{u"ID"_s, u"x"_s}, {u"SEVERITY"_s, u"SEV-2"_s}, {u"NUMBER"_s, u"42"_s},
                                    {u"STATE"_s, u"resolved"_s}, {u"CUSTOMER_IMPACTED"_s, u"true"_s}},
                                   u"datadog.incidents"_s);
    ASSERT_TRUE(incident);
    EXPECT_EQ(incident->reference, u"SEV-2 #42"_s);
    EXPECT_EQ(incident->tone, ItemDetail::Tone::success);
    EXPECT_EQ(incident->state, u"Resolved"_s);
    const SavedFieldValues seriesRow{{u"SCOPE"_s, u"host:web-1"_s}, {u"VALUE"_s, u"93.5"_s},
                                     {u"CONDITION"_s, u"> 90"_s}, {u"QUERY"_s, u"avg(last_5m):m{a:b} > 90"_s}};
    // The title uses the value saved with the row, 93.5, although the service would now answer 70.
    EXPECT_EQ(dd->item(seriesRow, u"datadog.metric"_s)->title, u"host:web-1 at 93.5"_s);
    EXPECT_EQ(dd->item(seriesRow, u"datadog.metric"_s)->state, u"Over > 90"_s);

    const ItemDetail live = dd->detail(monitorRow, u"datadog.monitors"_s, std::nullopt);
    EXPECT_TRUE(live.isLive);
    // The live name, "CPU high", replaces the "CPU" saved in the row.
    EXPECT_EQ(live.title, u"CPU high"_s);
    // Groups that are OK are left out, one without a name is shown as a question mark, and the
    // rest are ordered by name and not by their keys g1 to g3.
    EXPECT_EQ(live.facts.first(), (ItemDetailFact{u"Groups"_s, u"? (No Data), role:db (Alert), role:web (Warn)"_s}));
    EXPECT_EQ(live.facts[2], (ItemDetailFact{u"Priority"_s, u"P1"_s}));
    // The message is escaped before it goes into the paragraph, so its angle brackets stay text
    // instead of becoming a tag.
    EXPECT_EQ(live.bodyHTML, u"<p>Look &lt;here&gt;</p>"_s);
    EXPECT_EQ(problem([&] { dd->detail({{u"ID"_s, u"43"_s}}, u"datadog.monitors"_s, std::nullopt); }),
              u"This monitor is no longer on Datadog, or no longer visible to your keys."_s);
    // A monitor's ID must be a number. No connector called nobody exists, so this sentence also
    // shows that the ID is checked before the connector is looked up.
    EXPECT_EQ(problem([&] { dd->detail({{u"ID"_s, u"4x"_s}}, u"datadog.monitors"_s, u"nobody"_s); }),
              u"This alert's row does not say which Datadog monitor it is."_s);
    // The ID becomes part of the request's path, where ../x would lead to another address.
    EXPECT_EQ(problem([&] { dd->detail({{u"ID"_s, u"../x"_s}}, u"datadog.incidents"_s, std::nullopt); }),
              u"This alert's row does not say which Datadog incident it is."_s);
    // The saved query is run again: 70 is no longer over 90, so the state turns to "Back from" and
    // the tone to success, though the row still says 93.5.
    const ItemDetail back = dd->detail(seriesRow, u"datadog.metric"_s, std::nullopt);
    EXPECT_EQ(back.state, u"Back from > 90"_s);
    EXPECT_EQ(back.tone, ItemDetail::Tone::success);
    EXPECT_EQ(back.facts.first(), (ItemDetailFact{u"Now (avg, last 5m)"_s, u"70"_s}));
    // The monitor is asked for with its groups in the alert, warn and no data states, which the
    // list of groups above is made from.
    EXPECT_EQ(fixture.targets()[0], "api.datadoghq.com GET /api/v1/monitor/42?group_states=alert%2Cwarn%2Cno%20data");
}

} // namespace

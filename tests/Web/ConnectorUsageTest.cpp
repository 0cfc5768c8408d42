// The connector usage report against a loopback usage service, with its
// preferences in a temporary settings file.

#include "Connectors/ConnectorUsage.h"
#include "LoopbackServer.h"
#include "QtPrinting.h"
#include "Transports/HTTP.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace ConnectorUsageTests {

using WebTest::LoopbackServer;
using namespace std::chrono_literals;

namespace {

// Inputs may carry a zone such as Z; the result is held in UTC. Text that does not parse gives an
// invalid date, not an error.
QDateTime utc(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC(); }

// Objects made by usage() in one test share its settings file, clock, id source and list of waits,
// so a second object sees what the first one stored.
class ConnectorUsageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        server.routes().Post("/usage/connector-added", [this](const httplib::Request &, httplib::Response &response) {
            // httplib runs handlers on its own threads while the test thread refills the queue, so
            // both sides take the lock. An empty queue answers 201.
            std::lock_guard lock(statusMutex);
            response.status = statuses.empty() ? 201 : statuses.front();
            if (!statuses.empty())
                statuses.pop_front();
        });
        server.start();
        // Built after start(), from the running server's address. The first address serves the
        // production identity, the second the development one, and the third is the site behind
        // the request page.
        service = UsageService{QUrl(server.baseURL() + QStringLiteral("/")), QUrl(server.baseURL() + QStringLiteral("/staging")),
                               QUrl(QStringLiteral("https://site.example.test/"))};
    }

    // Replaces the whole queue, so answers left over from an earlier case cannot leak into the
    // next one.
    void answer(std::initializer_list<int> next)
    {
        std::lock_guard lock(statusMutex);
        statuses.assign(next);
    }

    // A null http means the fixture's fetcher and a null other means the fixture's service. The
    // clock reads now at each call, so a test moves time by assigning to it, and the wait function
    // records the delay instead of sleeping.
    ConnectorUsage usage(std::shared_ptr<HTTPFetching> http = nullptr, const UsageService *other = nullptr)
    {
        return ConnectorUsage(
            AppIdentity::production(), QStringLiteral("1.4.2"), preferences, http ? http : fetcher, [this] { return now; },
            [this] { return QUuid::fromString(QStringLiteral("{0000000%1-ABCD-4EF0-8123-456789ABCDEF}").arg(++ids)); }, 5s,
            [this](std::chrono::milliseconds delay) { waits.push_back(delay); }, other ? *other : service);
    }

    QTemporaryDir folder;
    std::shared_ptr<SettingsPreferences> preferences =
        std::make_shared<SettingsPreferences>(folder.filePath(QStringLiteral("settings.ini")));
    LoopbackServer server;
    // Declared after the server so its kept-alive connections close first.
    std::shared_ptr<HTTPFetching> fetcher = std::make_shared<URLSessionFetcher>(5);
    UsageService service;
    std::mutex statusMutex;
    std::deque<int> statuses;
    QDateTime now = utc("2025-03-14T09:00:00Z");
    int ids = 0;
    std::vector<std::chrono::milliseconds> waits;
};

TEST_F(ConnectorUsageTest, NothingIsSentUntilTheUserAgrees)
{
    ConnectorUsage u = usage();
    EXPECT_FALSE(u.isSharing());
    EXPECT_EQ(u.connectorAdded(QStringLiteral("github")), std::nullopt);
    EXPECT_EQ(preferences->stringForKey(ConnectorUsage::installIDKey), std::nullopt); // no id made either

    u.setSharing(true);
    EXPECT_EQ(u.connectorAdded(QStringLiteral("githib")), std::nullopt); // not in the catalogue
    // Covers both calls above: the one without consent and the one with an unknown name.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ConnectorUsageTest, PostsTheNoteInTheBackground)
{
    ConnectorUsage u = usage();
    u.setSharing(true);
    auto task = u.connectorAdded(QStringLiteral("github"));
    ASSERT_TRUE(task.has_value());
    // The post runs in the background, so the server's record is read after the task ends. The
    // empty status queue answers 201, which makes the result true.
    task->waitForFinished();
    EXPECT_TRUE(task->result());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/usage/connector-added");
    // The whole list is compared, so one extra header, such as a user agent, would fail here.
    EXPECT_EQ(requests[0].headerNames(), (std::vector<std::string>{"content-length", "content-type", "host"}));
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    const auto report = ConnectorUsage::Report::decode(QByteArray::fromStdString(requests[0].body));
    ASSERT_TRUE(report.has_value());
    // The id source is written in capitals; the report carries the id in lower case and without
    // braces.
    EXPECT_EQ(*report, (ConnectorUsage::Report{QStringLiteral("github"), QStringLiteral("1.4.2"),
                                               QStringLiteral("00000001-abcd-4ef0-8123-456789abcdef")}));
    // Decoding would accept another key order or spacing, so the exact bytes are checked too.
    EXPECT_EQ(requests[0].body, R"({"installId":"00000001-abcd-4ef0-8123-456789abcdef","provider":"github","version":"1.4.2"})");
}

TEST_F(ConnectorUsageTest, TheInstallIDLastsOneUTCMonth)
{
    ConnectorUsage u = usage();
    u.setSharing(true);
    const QString march = u.report(QStringLiteral("github"))->installId;
    // 32 hex digits and four hyphens; braces would make it 38.
    EXPECT_EQ(march.size(), 36);
    EXPECT_EQ(march, march.toLower());
    now = utc("2025-03-31T23:59:59Z");
    // A different connector, in the last second of March, still gets the same id: it belongs to
    // the installation and the month, not to the connector.
    EXPECT_EQ(u.report(QStringLiteral("postgres"))->installId, march);
    EXPECT_EQ(preferences->stringForKey(ConnectorUsage::installMonthKey), QStringLiteral("2025-03"));

    now = utc("2025-04-01T00:00:00Z");
    const QString april = u.report(QStringLiteral("github"))->installId;
    EXPECT_NE(april, march);
    EXPECT_EQ(preferences->stringForKey(ConnectorUsage::installMonthKey), QStringLiteral("2025-04"));

    // Turning sharing off and on again within the month starts a new id.
    u.setSharing(false);
    EXPECT_EQ(preferences->stringForKey(ConnectorUsage::installIDKey), std::nullopt);
    EXPECT_EQ(preferences->stringForKey(ConnectorUsage::installMonthKey), std::nullopt);
    EXPECT_EQ(u.report(QStringLiteral("github")), std::nullopt);
    u.setSharing(true);
    // The clock has not moved since April began, so the new id comes from setSharing(false) having
    // removed the stored one.
    EXPECT_NE(u.report(QStringLiteral("github"))->installId, april);
}

TEST_F(ConnectorUsageTest, AnswersAreKeptInTheSettingsFile)
{
    usage().setSharing(false);
    SettingsPreferences reread(folder.filePath(QStringLiteral("settings.ini")));
    // Saying no also sets this key. An absent key reads as false, so sharingKey alone could not
    // tell a refusal from no answer yet.
    EXPECT_TRUE(reread.boolForKey(ConnectorUsage::invitationKey));
    EXPECT_FALSE(reread.boolForKey(ConnectorUsage::sharingKey));
    EXPECT_FALSE(reread.boolForKey(QStringLiteral("neverSet")));

    usage().setSharing(true);
    SettingsPreferences again(folder.filePath(QStringLiteral("settings.ini")));
    EXPECT_TRUE(again.boolForKey(ConnectorUsage::sharingKey));
}

// A 5xx answer earns one wait and one more post, and the second answer is final, even another 503.
// A 404 or a redirect ends at the first post.
TEST_F(ConnectorUsageTest, RetriesOnceAfterAServerError)
{
    const ConnectorUsage::Report report{QStringLiteral("github"), QStringLiteral("1.4.2"),
                                        QStringLiteral("00000001-abcd-4ef0-8123-456789abcdef")};
    struct Case {
        std::initializer_list<int> statuses;
        bool accepted;
        size_t posts;
        size_t waits;
    };
    const QList<Case> cases = {
        {{503, 201}, true, 2, 1},
        {{503, 503}, false, 2, 1},
        {{500, 404}, false, 2, 1},
        {{404}, false, 1, 0},
        {{301}, false, 1, 0},
        {{200}, true, 1, 0},
    };
    // The server's count runs on across cases, so each case is measured from the count before it:
    // after the first case it is 2, after the second 4, and 4 - 2 gives 2 posts.
    size_t seen = 0;
    for (const Case &c : cases) {
        answer(c.statuses);
        waits.clear();
        EXPECT_EQ(usage().send(report), c.accepted) << *c.statuses.begin();
        EXPECT_EQ(server.requestCount() - seen, c.posts) << *c.statuses.begin();
        seen = server.requestCount();
        ASSERT_EQ(waits.size(), c.waits);
        if (!waits.empty()) {
            EXPECT_EQ(waits.front(), 5s);
        }
    }
    // Both posts carry the same bytes.
    const auto requests = server.requests();
    // The first case posted twice, so requests 0 and 1 are its first try and its retry.
    EXPECT_EQ(requests[0].body, requests[1].body);
}

TEST_F(ConnectorUsageTest, RetriesOnceAfterATransportFailure)
{
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    struct Case {
        std::vector<std::string> replies;
        bool accepted;
    };
    // An empty reply closes the connection without an answer.
    const QList<Case> cases = {{{"", ok}, true}, {{"", ""}, false}};
    for (const Case &c : cases) {
        WebTest::RawServer raw(c.replies);
        // Only the first address is filled in, because usage() takes the production identity,
        // which posts there.
        const UsageService rawService{QUrl(raw.baseURL() + QStringLiteral("/")), QUrl(), QUrl()};
        waits.clear();
        const ConnectorUsage::Report report{QStringLiteral("github"), QStringLiteral("1"), QStringLiteral("x")};
        EXPECT_EQ(usage(nullptr, &rawService).send(report), c.accepted);
        EXPECT_EQ(waits.size(), 1u);
        // Compares the raw requests, headers included, so the retry must repeat the first try
        // exactly.
        EXPECT_EQ(raw.received(0), raw.received(1));
    }
}

TEST_F(ConnectorUsageTest, EndpointsFollowTheIdentity)
{
    EXPECT_EQ(usage().endpoint(), QUrl(server.baseURL() + QStringLiteral("/usage/connector-added")));
    // The wait function is left empty because nothing here sends; the endpoint and the delay are
    // read straight from what was passed in.
    const ConnectorUsage development(AppIdentity::development(), QStringLiteral("1"), preferences, fetcher, systemNow(),
                                     [] { return QUuid::createUuid(); }, 5s, {}, service);
    EXPECT_EQ(development.endpoint(), QUrl(server.baseURL() + QStringLiteral("/staging/usage/connector-added")));
    EXPECT_EQ(development.retryDelay(), 5s);
}

TEST(ConnectorUsageStaticTest, RequestPage)
{
    const UsageService service{QUrl(), QUrl(), QUrl(QStringLiteral("https://site.example.test"))};
    // Text that is blank after trimming adds no q, and production adds no api, so the address has
    // no query at all. The slash missing from the site address is supplied.
    EXPECT_EQ(ConnectorUsage::requestPage(QStringLiteral("   \n"), AppIdentity::production(), service),
              QUrl(QStringLiteral("https://site.example.test/connectors/request/")));
    EXPECT_EQ(ConnectorUsage::requestPage(QStringLiteral(" postgres "), AppIdentity::development(), service).toEncoded(),
              QByteArray("https://site.example.test/connectors/request/?q=postgres&api=staging"));
    // A bare plus in a query is often read as a space, so it is sent as %2B and the real space as
    // %20.
    EXPECT_EQ(ConnectorUsage::requestPage(QStringLiteral("a b+c"), AppIdentity::production(), service).toEncoded(),
              QByteArray("https://site.example.test/connectors/request/?q=a%20b%2Bc"));
    EXPECT_EQ(ConnectorUsage::requestPage(QString(), AppIdentity::development(), service).toEncoded(),
              QByteArray("https://site.example.test/connectors/request/?api=staging"));
}

TEST(ConnectorUsageStaticTest, MonthIsTheUTCMonth)
{
    EXPECT_EQ(ConnectorUsage::month(utc("2025-03-31T23:59:59Z")), QStringLiteral("2025-03"));
    // 01:00 at +02:00 is 23:00 UTC on the day before, 31 March, so the month is still March.
    EXPECT_EQ(ConnectorUsage::month(QDateTime::fromString(QStringLiteral("2025-04-01T01:00:00+02:00"), Qt::ISODate)),
              QStringLiteral("2025-03"));
    // The year is padded to four digits, so 999 becomes 0999.
    EXPECT_EQ(ConnectorUsage::month(utc("0999-12-01T00:00:00Z")), QStringLiteral("0999-12"));
}

TEST(ConnectorUsageStaticTest, ReportsDecodeOnlyTheirOwnShape)
{
    const ConnectorUsage::Report report{QStringLiteral("linear"), QStringLiteral("2.0"), QStringLiteral("id")};
    EXPECT_EQ(ConnectorUsage::Report::decode(report.encoded()), report);
    // A missing key, a number where text belongs and text that is not JSON each reject the whole
    // report; no field gets a default.
    EXPECT_EQ(ConnectorUsage::Report::decode(R"({"provider":"linear","version":"2.0"})"), std::nullopt);
    EXPECT_EQ(ConnectorUsage::Report::decode(R"({"provider":"linear","version":2,"installId":"id"})"), std::nullopt);
    EXPECT_EQ(ConnectorUsage::Report::decode("not json"), std::nullopt);
}

} // namespace

} // namespace ConnectorUsageTests

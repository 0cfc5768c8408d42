// All five Sentry kinds run through the provider against the EU region host:
// each sends its own searches (projects by id) and answers its columns.

#include "SentryFixture.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Sentry/SentryProvider.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One provider runs all the kinds in turn, sharing its connector, region memory and server, so
// this checks the whole path from a definition to the query string sent and the shape of the
// table.
TEST(SentryKinds, EachKindSendsItsSearchesAndAnswersItsColumns)
{
    SentryTest::Fixture sentry;
    sentry.projects("de.sentry.io");
    // Every search finds the same issue: the regressions' two searches give it once.
    sentry.answer("de.sentry.io", "/api/0/organizations/acme/issues/", R"([{"id":"1","shortId":"API-1"}])");
    sentry.answer("de.sentry.io", "/api/0/organizations/acme/releases/",
                  R"([{"version":"2.0","dateCreated":"2024-05-09T00:00:00Z"}])");
    sentry.start();
    QTemporaryDir home;
    LocalConnectorStore store(home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    // The main address and the stored region differ on purpose: the routes exist just on the EU
    // host, so a search sent to sentry.io would get a 404.
    store.add(StoredConnector{u"sentry"_s, u"acme"_s,
                              {{u"address"_s, u"https://sentry.io"_s}, {u"organization"_s, u"acme"_s},
                               {u"region"_s, u"https://de.sentry.io"_s}},
                              true, std::nullopt},
              SentryTest::token);
    // The clock is fixed at 2024-05-10 so that the release created the day before stays inside the
    // period that sentry.releases looks back over.
    const SentryProvider provider(store, sentry.fetcher(), std::make_shared<SentryRegions>(),
                                  [] { return SentryTest::now(); });
    // Per kind: its name, the query text, the number of columns and the query strings in sending
    // order. Slugs must arrive as ids, so project:web becomes project=12.
    const std::vector<std::tuple<QString, QString, qsizetype, std::vector<std::string>>> kinds{
        {u"sentry.issues"_s, u"project:api"_s, 17, {"query=is%3Aunresolved&sort=new&limit=100&project=11"}},
        {u"sentry.regressions"_s, u"project:web"_s, 17,
         {"query=is%3Aregressed&sort=new&limit=100&project=12", "query=is%3Aescalating&sort=new&limit=100&project=12"}},
        {u"sentry.assigned"_s, QString(), 17, {"query=assigned%3Ame%20is%3Aunresolved&sort=new&limit=100"}},
        {u"sentry.outages"_s, u"environment:production"_s, 17,
         {"query=is%3Aunresolved%20issue.type%3A%5Bmonitor_check_in_failure%2Cuptime_domain_failure%2Cmetric_issue%5D"
          "&sort=new&limit=100&environment=production"}},
        {u"sentry.releases"_s, u"project:jobs"_s, 7, {"per_page=100&project=13"}},
    };
    for (const auto &[kind, body, columns, queries] : kinds) {
        SCOPED_TRACE(kind.toStdString());
        // The server's record grows across kinds, so this marks where the current kind's requests
        // begin.
        const auto before = sentry.requests().size();
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        const QueryAnswer answer = provider.run(definition, u"quenlark:x"_s);
        EXPECT_EQ(answer.result.columns.size(), columns);
        EXPECT_EQ(answer.result.rows.size(), 1);
        std::vector<std::string> sent;
        const auto requests = sentry.requests();
        for (size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].method, "GET");
            const std::string &path = requests[i].path;
            // Project lookups are left out because they depend on what is already remembered. A
            // path without a question mark would be kept whole, since npos plus one wraps to zero.
            if (path.find("/projects/") == std::string::npos)
                sent.push_back(path.substr(path.find('?') + 1));
        }
        EXPECT_EQ(sent, queries);
    }
}

} // namespace

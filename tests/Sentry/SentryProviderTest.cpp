// The "sentry" connector end to end against Sentry's hosts on loopback: the
// form, finding an organization's region, the sign-in test, running each
// kind, the facts beside a monitor, the pickers, and loading items.

#include "SentryFixture.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Sentry/SentryItems.h"
#include "Services/Sentry/SentryProvider.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace SentryProviderTests {

using namespace Qt::StringLiterals;
using SentryTest::Fixture;

namespace {

// Holds what a test's providers have in common. Each call to provider() builds a new
// SentryProvider over the same store and regions, so a test can show that a result outlives the
// instance that produced it. home has to be declared above store, because members are initialized
// in order and store's initializer asks home for its path.
class SentryProviderTest : public ::testing::Test {
protected:
    // acme lives in the EU region only: the main host and the US list other organizations.
    void startRegions()
    {
        // The email is a single space and the expected summary shows only Ada, so a blank email is
        // left out. The two scopes contain none for projects, which brings on the "Missing Read on
        // Project" line.
        sentry.answer("sentry.io", "/api/0/", R"({"user":{"name":"Ada","email":" "},"auth":{"scopes":["org:read","event:read"]}})");
        sentry.answer("sentry.io", "/api/0/organizations/", R"([{"slug":"other"}])");
        // Only two of these five entries lead to a region request: us and de over https. The plain
        // http address and the host outside Sentry are passed over, and the main host is not asked
        // a second time.
        sentry.answer("sentry.io", "/api/0/users/me/regions/",
                      R"({"regions":[{"name":"x","url":"http://de.sentry.io"},{"name":"y","url":"https://evil.example"},)"
                      R"({"name":"z","url":"https://sentry.io"},{"name":"us","url":"https://us.sentry.io"},)"
                      R"({"name":"de","url":"https://de.sentry.io"}]})");
        // The US answers without acme, so the search has to go on to the next region instead of
        // stopping at the first host that replies.
        sentry.answer("us.sentry.io", "/api/0/organizations/", R"([{"slug":"other"},{"slug":"us-org"}])");
        sentry.answer("de.sentry.io", "/api/0/organizations/",
                      R"([{"slug":"acme","links":{"regionUrl":"https://de.sentry.io","organizationUrl":"https://acme.sentry.io"}}])");
        sentry.projects("de.sentry.io");
        sentry.answer("de.sentry.io", "/api/0/organizations/acme/issues/", R"([{"id":"7","shortId":"API-7","level":"error"}])");
        sentry.start();
    }

    std::shared_ptr<SentryProvider> provider()
    {
        // The provider gets its time from the fixture's now(), passed as a function.
        return std::make_shared<SentryProvider>(store, sentry.fetcher(), regions, [] { return SentryTest::now(); });
    }

    FormValues form(const QString &organization = u" Acme "_s, const QString &address = QString())
    {
        return {{u"address"_s, address}, {u"organization"_s, organization}, {u"name"_s, u"acme"_s},
                {u"token"_s, u"  "_s + SentryTest::token + u" "_s}};
    }

    WatchDefinition monitor(const QString &kind, const QString &body, std::optional<QString> connection = {})
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        definition.connection = std::move(connection);
        return definition;
    }

    QString failure(const std::function<void()> &action)
    {
        // Catches only QuenlarkError; another exception type escapes to gtest and fails the test
        // there.
        try {
            action();
        } catch (const QuenlarkError &error) {
            return error.message();
        }
        // A marker that matches none of the expected sentences, so an action that wrongly goes
        // through fails the comparison.
        return u"succeeded"_s;
    }

    Fixture sentry;
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    // Passed to every provider built here, so an entry made through one instance is there for the
    // next.
    std::shared_ptr<SentryRegions> regions = std::make_shared<SentryRegions>();
};

TEST_F(SentryProviderTest, TheSignInTestFindsAnOrganizationListedOnlyInTheEURegion)
{
    startRegions();
    const ConnectorIdentity identity = provider()->test(form());
    // The scopes come out sorted, event:read before org:read, though the host sends them the other
    // way round. A missing permission is a line in the summary and does not make the test throw.
    EXPECT_EQ(identity.summary,
              (QStringList{u"Ada"_s, u"acme (EU, de.sentry.io)"_s, u"scopes: event:read org:read"_s,
                           u"Missing Read on Project: monitors will be refused until the token has it."_s}));
    // The order matters: first the sign-in, then the main host's own list, and only when acme is
    // not in it the regions, one host after another. The US comes before de because the earlier de
    // entry is the http one that is skipped.
    EXPECT_EQ(sentry.targets(), (std::vector<std::string>{"sentry.io /api/0/", "sentry.io /api/0/organizations/?per_page=100",
                                                          "sentry.io /api/0/users/me/regions/",
                                                          "us.sentry.io /api/0/organizations/?per_page=100",
                                                          "de.sentry.io /api/0/organizations/?per_page=100"}));
    // Drafting after the test saves the region; the connector then runs with no discovery.
    provider()->add(form());
    const auto saved = store.connector(u"sentry"_s, u"acme"_s);
    ASSERT_TRUE(saved);
    // The settings hold the normalized values, not the typed ones: the blank address is written
    // out in full and " Acme " is saved as acme.
    EXPECT_EQ(saved->settings, (QMap<QString, QString>{{u"address"_s, u"https://sentry.io"_s},
                                                       {u"organization"_s, u"acme"_s},
                                                       {u"region"_s, u"https://de.sentry.io"_s}}));
    // The token is kept apart from the settings and has lost its padding.
    EXPECT_EQ(store.secret(*saved), SentryTest::token);
    EXPECT_EQ(provider()->connectors().front().detail, u"EU, de.sentry.io"_s);

    // Counted here so that the comparison below measures the run alone.
    const auto before = sentry.requests().size();
    const QueryAnswer answer = provider()->run(monitor(u"sentry.issues"_s, u"project:api"_s), u"quenlark:x"_s);
    ASSERT_EQ(answer.result.rows.size(), 1);
    EXPECT_EQ(answer.result.rows[0][0], u"API-7"_s);
    EXPECT_EQ(sentry.requests().size(), before + 2); // the projects, then the search
}

TEST_F(SentryProviderTest, AConnectorWithoutRegionIsFoundOnceAndRemembered)
{
    startRegions();
    // The saved region carries a password in its address. It must be refused even though its host
    // is the right one, which makes the provider look for the region again.
    store.add(StoredConnector{u"sentry"_s, u"acme"_s,
                              {{u"address"_s, u"https://sentry.io"_s}, {u"organization"_s, u"acme"_s},
                               {u"region"_s, u"https://:secret@de.sentry.io"_s}},
                              true, std::nullopt},
              SentryTest::token);
    // No name is given, so the only saved connector is used.
    const auto session = provider()->session(std::nullopt);
    EXPECT_EQ(session.client.root(), QUrl(u"https://de.sentry.io"_s));
    EXPECT_EQ(sentry.requests().size(), 4u); // the saved root with a password was not used
    // This is a new provider asked by name, and the request count stays at 4: the region found
    // above is not looked up twice.
    const auto again = provider()->session(u"acme"_s);
    EXPECT_EQ(again.client.root(), QUrl(u"https://de.sentry.io"_s));
    EXPECT_EQ(sentry.requests().size(), 4u);
    // The sentence for an unknown name lists the connectors that do exist.
    EXPECT_EQ(failure([&] { provider()->session(u"nope"_s); }),
              u"No Sentry connector named \"nope\". Available: acme."_s);
}

TEST_F(SentryProviderTest, ReadsTheFormInOrderAndRefusesAnOrganizationToken)
{
    // No answers are scripted. The count of 0 further down proves that each refusal above it is
    // decided before a request is sent.
    sentry.start();
    const auto p = provider();
    EXPECT_EQ(p->suggestedName(form()), u"acme"_s);
    // A suggestion may not start with a digit, so 1acme falls back to the service's own name.
    EXPECT_EQ(p->suggestedName(form(u"1acme"_s)), u"sentry"_s);
    EXPECT_EQ(failure([&] { p->draft(form(u"Acme"_s, u"http://sentry.example.com"_s), {}); }),
              u"Use https: the token is only ever sent over an encrypted connection."_s);
    EXPECT_EQ(failure([&] { p->draft(form(u"-acme"_s), {}); }),
              u"Enter the organization's slug, like acme: lower-case letters, digits, - and _."_s);
    FormValues spaced = form();
    // Padding around a token is trimmed, but a space inside it is refused, not removed.
    spaced[u"token"_s] = u"a b"_s;
    EXPECT_EQ(failure([&] { p->draft(spaced, {}); }), u"The token cannot contain spaces or line breaks."_s);
    FormValues organizationToken = form();
    // The sntrys_ prefix alone is enough to recognize this kind of token, so test() refuses it
    // without asking Sentry.
    organizationToken[u"token"_s] = u"sntrys_abc"_s;
    EXPECT_EQ(failure([&] { p->test(organizationToken); }),
              u"This is an organization token, made for CI: it cannot read issues. Create a personal token."_s);
    EXPECT_EQ(sentry.requests().size(), 0u);
    // An address typed without a scheme gets https, its host is lower-cased, the port and path are
    // kept and the last slash is dropped. No region is saved, since none has been looked up.
    const ConnectorDraft draft = p->draft(form(u"acme"_s, u"Sentry.Example.com:8443/sentry/"_s), {});
    EXPECT_EQ(draft.connector.settings, (QMap<QString, QString>{{u"address"_s, u"https://sentry.example.com:8443/sentry"_s},
                                                                {u"organization"_s, u"acme"_s}}));
    EXPECT_EQ(draft.secret, SentryTest::token);
}

TEST_F(SentryProviderTest, ASelfHostedServerIsSearchedAtItsOwnAddressOnly)
{
    // The server lives under /sentry, so that path must come before each /api/0/ path.
    sentry.answer("sentry.example.com", "/sentry/api/0/", R"({"user":{"name":"Ada"}})");
    sentry.answer("sentry.example.com", "/sentry/api/0/organizations/", R"([{"slug":"other"},{"slug":"two"}])");
    sentry.start();
    EXPECT_EQ(failure([&] { provider()->test(form(u"acme"_s, u"sentry.example.com:8443/sentry"_s)); }),
              u"Organization acme is not visible to this token. It sees: other, two. Enter one of them."_s);
    // The organization list is the last request, the second of two. With an address other than
    // Sentry's own the regions are not asked for, even when the organization is not found.
    EXPECT_EQ(sentry.targets().back(), "sentry.example.com /sentry/api/0/organizations/?per_page=100");
    EXPECT_EQ(sentry.requests().size(), 2u);
}

TEST_F(SentryProviderTest, ChecksQueriesWithoutAConnectorAndDescribesMonitors)
{
    sentry.start();
    const auto p = provider();
    EXPECT_EQ(p->monitorKinds().size(), 5);
    EXPECT_EQ(p->queryProblem(u"sentry.releases"_s, QString()),
              u"Name a project: project:slug, one or more, then optionally environment:name."_s);
    EXPECT_EQ(p->queryProblem(u"sentry.nope"_s, QString()),
              u"sentry.nope is not a Sentry monitor type this version runs."_s);
    // A kind of another service yields no problem here, although the same text is refused for
    // sentry.issues just below.
    EXPECT_FALSE(p->queryProblem(u"github.issues"_s, u"project:Bad"_s));
    // The query is read before the connector is looked up: with no connector saved, the bad slug
    // is still what gets reported. The empty query after it is acceptable and so reaches the
    // connector check.
    EXPECT_EQ(failure([&] { p->run(monitor(u"sentry.issues"_s, u"project:Bad"_s), QString()); }),
              u"project:Bad is not a project slug, like project:checkout: lower-case letters, digits, - and _."_s);
    EXPECT_EQ(failure([&] { p->run(monitor(u"sentry.issues"_s, QString()), QString()); }),
              u"No Sentry connector yet. Add one in Settings \u203A Connectors."_s);

    store.add(StoredConnector{u"sentry"_s, u"acme"_s,
                              {{u"address"_s, u"https://sentry.io"_s}, {u"organization"_s, u"acme"_s},
                               {u"region"_s, u"https://us.sentry.io"_s}},
                              true, std::nullopt},
              SentryTest::token);
    // Flattens each fact to "label: value", so order and wording are compared together.
    const auto facts = [&](const QString &kind, const QString &body, std::optional<QString> connection = {}) {
        QStringList out;
        for (const ItemDetailFact &fact : p->context(monitor(kind, body, connection)))
            out.append(fact.label + u": "_s + fact.value);
        return out;
    };
    // A line break separates words just as a space does. With only projects given, the search
    // falls back to is:unresolved.
    EXPECT_EQ(facts(u"sentry.issues"_s, u"project:api\nproject:web"_s),
              (QStringList{u"Organization: acme \u00B7 US, us.sentry.io"_s, u"Scope: api, web"_s,
                           u"Search: is:unresolved"_s}));
    // No connector is named gone. The Organization line is dropped and the rest is still described
    // from the query alone.
    EXPECT_EQ(facts(u"sentry.regressions"_s, u"environment:prod is:regressed"_s, u"gone"_s),
              (QStringList{u"Scope: All projects \u00B7 prod"_s, u"Watching: Regressed"_s}));
    EXPECT_EQ(facts(u"sentry.outages"_s, QString(), u"gone"_s),
              (QStringList{u"Scope: All projects"_s, u"Monitors: Cron, Uptime, Metric"_s}));
    EXPECT_EQ(facts(u"sentry.releases"_s, u"project:api"_s, u"gone"_s),
              (QStringList{u"Scope: api"_s, u"Window: Last 30 days"_s}));
    // A query that cannot be read is shown as typed under Search instead of throwing.
    EXPECT_EQ(facts(u"sentry.assigned"_s, u"project:Bad x"_s, u"gone"_s), QStringList{u"Search: project:Bad x"_s});

    // The space in the organization makes it unusable as a slug. The connector stays in the list
    // with its problem, while session() throws and names it.
    store.add(StoredConnector{u"sentry"_s, u"broken"_s,
                              {{u"address"_s, u"https://sentry.io"_s}, {u"organization"_s, u"a cme"_s}}, false,
                              std::nullopt},
              SentryTest::token);
    EXPECT_EQ(p->connectors().back().problem, u"Its saved address or organization is missing. Add it again."_s);
    EXPECT_EQ(failure([&] { p->session(u"broken"_s); }),
              u"Sentry connector \"broken\": its saved address or organization is missing. Add it again."_s);
}

TEST_F(SentryProviderTest, ListsProjectsAndEnvironmentsForThePickers)
{
    startRegions();
    store.add(StoredConnector{u"sentry"_s, u"acme"_s,
                              {{u"address"_s, u"https://sentry.io"_s}, {u"organization"_s, u"acme"_s},
                               {u"region"_s, u"https://de.sentry.io"_s}},
                              true, std::nullopt},
              SentryTest::token);
    const auto p = provider();
    // The third field is optional: web and jobs come without it.
    EXPECT_EQ(p->choices(ChoiceList(u"projects"_s, QString(), {}), std::nullopt),
              (QList<Choice>{{u"api"_s, u"api"_s, u"API"_s}, {u"web"_s, u"web"_s, std::nullopt},
                             {u"jobs"_s, u"jobs"_s, std::nullopt}}));
    // Staging stands before dev, as it does when capitals sort ahead of small letters.
    EXPECT_EQ(p->choices(ChoiceList(u"environments"_s, QString(), {}), std::nullopt),
              (QList<Choice>{{u"Staging"_s, u"Staging"_s, std::nullopt}, {u"dev"_s, u"dev"_s, std::nullopt},
                             {u"production"_s, u"production"_s, std::nullopt}}));
    // List names are matched by exact case, so Projects is not projects.
    EXPECT_EQ(failure([&] { p->choices(ChoiceList(u"Projects"_s, QString(), {}), std::nullopt); }),
              u"Sentry has no list named Projects."_s);
}

} // namespace

} // namespace SentryProviderTests

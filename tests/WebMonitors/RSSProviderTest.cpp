// The RSS / Atom connector over a TLS server on loopback: rows and keywords,
// private feeds signed only under their site, conditional reads, names, the
// query and form, and the items read again from the feed.

#include "Connectors/ItemFields.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/NameCache.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "HostedServiceFixture.h"
#include "QtPrinting.h"
#include "Services/Feeds/RSSProvider.h"
#include "Support/WebError.h"
#include "TestSupport/TestSupport.h"
#include "Transports/WebFetch.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the provider against a local server. The store file, secrets and web cache belong to the
// fixture object, so each test starts with them empty, while providers are rebuilt on demand over
// that same state. NameCache::shared() lies outside the fixture and is not reset here.
class RSSProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto &r = fixture.routes();
        const std::string rss2 = TestSupport::readFixture(u"feeds/rss2.xml"_s).toStdString();
        const std::string atom = TestSupport::readFixture(u"feeds/atom.xml"_s).toStdString();
        // The feed text is captured by value because the handler runs long after SetUp has
        // returned; a reference to the local string would dangle.
        r.Get("/feed.xml", [rss2](const httplib::Request &req, httplib::Response &res) {
            res.set_header("ETag", "\"v1\"");
            // A client that sends the tag back gets a 304 with no body, so any rows it then
            // reports must come from its own cached copy.
            if (req.get_header_value("If-None-Match") == "\"v1\"") {
                res.status = 304;
                return;
            }
            res.set_content(rss2, "application/rss+xml");
        });
        r.Get("/private/releases.atom", [atom](const httplib::Request &req, httplib::Response &res) {
            // Basic credentials are the Base64 form of user:password. A missing header fails the
            // comparison just as a wrong one does, so both get a 401.
            if (req.get_header_value("Authorization") != "Basic " + QByteArray("ada:pw-secret").toBase64().toStdString()) {
                res.status = 401;
                return;
            }
            res.set_content(atom, "application/atom+xml");
        });
        // Feeds as found in the wild: HTML's named characters, and names no
        // table knows, before and after the first entry.
        r.Get("/nbsp.xml", [](const httplib::Request &, httplib::Response &res) {
            // XML itself defines just amp, lt, gt, quot and apos. The nbsp and eacute used here
            // are HTML names, which a plain XML parser rejects.
            res.set_content("<rss><channel><title>News&nbsp;daily</title><item><title>Caf&eacute;&nbsp;open</title>"
                            "<guid>a</guid></item><item><title>Two</title><guid>b</guid></item></channel></rss>",
                            "application/rss+xml");
        });
        r.Get("/broken.xml", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<rss><channel><item><guid>a</guid></item>\n<item><title>&bogus;</title></item></channel></rss>",
                            "application/rss+xml");
        });
        // Here the unknown name stands in the channel title, before any entry, so nothing can be
        // kept.
        r.Get("/bogus.xml", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<rss><channel><title>&bogus;</title><item><guid>a</guid></item></channel></rss>",
                            "application/rss+xml");
        });
        // Answers 200 with HTML, so the refusal has to come from looking at the content, not at
        // the status.
        r.Get("/page", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<html><body>no feed</body></html>", "text/html");
        });
        fixture.start();
    }

    LocalConnectorStore store() const { return LocalConnectorStore(dir.filePath(u"connectors.json"_s), secrets); }
    // Each call builds a new provider, but the file path, the secret store and the cache are
    // shared. A connector added through one provider is therefore found by the next, and cached
    // answers outlive the provider that fetched them.
    RSSProvider provider() const { return RSSProvider(store(), fixture.fetcher(), cache); }
    // Leaving connection empty leaves the choice of connector to the provider.
    QueryAnswer run(const QString &body, const std::optional<QString> &connection = std::nullopt) const
    {
        WatchDefinition definition;
        definition.id = u"feed.sql"_s;
        definition.kind = u"rss.entries"_s;
        definition.body = body;
        definition.connection = connection;
        return provider().run(definition, u"quenlark:feed.sql"_s);
    }
    // Returns the error message, or a marker when the run succeeds, so that an unexpected success
    // fails the comparison instead of passing unnoticed.
    QString failure(const QString &body, const std::optional<QString> &connection = std::nullopt) const
    {
        try {
            run(body, connection);
            return u"(no failure)"_s;
        } catch (const QuenlarkError &error) {
            return error.message();
        }
    }

    // Both host names are served by the one set of routes, so the tests can change host without
    // needing a second server.
    WebTest::HostedServiceFixture fixture{QStringList{u"blog.example.com"_s, u"intranet.example.com"_s}};
    QTemporaryDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<WebCache> cache = std::make_shared<WebCache>();
};

TEST_F(RSSProviderTest, RowsForEveryEntryOrTheOnesWithKeywords)
{
    // Even a public feed needs a connector, and none has been added at this point.
    EXPECT_EQ(failure(u"feed:https://blog.example.com/feed.xml"_s),
              u"No RSS / Atom connector yet. Add one in Settings \u203A Connectors."_s);
    provider().add({{u"name"_s, u"feeds"_s}});
    const QueryAnswer all = run(u"feed:https://blog.example.com/feed.xml"_s);
    EXPECT_EQ(all.result.columns, RSSEntries::columns());
    // ASSERT stops the test here on a wrong count; the checks below index rows 0 and 3 and would
    // otherwise read out of range.
    ASSERT_EQ(all.result.rows.size(), 4);
    EXPECT_EQ(all.result.rows[0],
              (ResultRow{u"Release notes"_s, u"https://blog.example.com/feed.xml"_s, u"release-2.0"_s, u"Version 2.0"_s,
                         u"https://blog.example.com/2.0"_s, u"Ada"_s, u"1748943561"_s, u"A big one"_s,
                         u"release, Caf\u00E9"_s}));
    // No title: the link as written; a link that is no web address is no LINK.
    EXPECT_EQ(all.result.rows[3][3], u"ftp://files.example.com/x"_s);
    EXPECT_EQ(all.result.rows[3][4], std::nullopt);
    // Reading a feed also records its title under the feed's address, which lets other views show
    // a name without fetching again.
    EXPECT_EQ(NameCache::shared().name(u"https://blog.example.com/feed.xml"_s, NameCache::Thing{u"feed"_s}, u"rss"_s),
              u"Release notes"_s);

    // Keywords ignore accents and case: cafe finds the entry in the category Café, and big+ONE is
    // the phrase "big one" from a summary.
    EXPECT_EQ(run(u"feed:https://blog.example.com/feed.xml keyword:cafe"_s).result.rows.size(), 1);
    EXPECT_EQ(run(u"feed:https://blog.example.com/feed.xml keyword:big+ONE keyword:hotfix"_s).result.rows.size(), 2);
    // A lone + decodes to a blank, which is dropped, so all four entries remain. %2B is a real
    // plus sign and does filter; no entry contains one.
    EXPECT_EQ(run(u"feed:https://blog.example.com/feed.xml keyword:+"_s).result.rows.size(), 4);
    EXPECT_EQ(run(u"feed:https://blog.example.com/feed.xml keyword:%2B"_s).result.rows.size(), 0);

    // The second read of an unchanged feed is answered 304 from the cache.
    const auto before = fixture.server().requests().size();
    EXPECT_EQ(run(u"feed:https://blog.example.com/feed.xml"_s).result.rows.size(), 4);
    EXPECT_EQ(fixture.server().requests().back().header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(fixture.server().requests().size(), before + 1);
}

TEST_F(RSSProviderTest, PrivateFeedsAndFailures)
{
    provider().add({{u"name"_s, u"work"_s},
                    {u"site"_s, u"https://intranet.example.com/private"_s},
                    {u"username"_s, u"ada"_s},
                    {u"secret"_s, u"pw-secret"_s}});
    // The path is appended to the connector's site, path included: /releases.atom becomes
    // /private/releases.atom on the intranet host, not a file at its root.
    EXPECT_EQ(run(u"feed:/releases.atom"_s).result.rows.size(), 2);
    // A connector with a key refuses addresses outside its site, so the key cannot follow a
    // monitor's address to another host.
    EXPECT_EQ(failure(u"feed:https://blog.example.com/feed.xml"_s),
              u"blog.example.com/feed.xml is not under intranet.example.com/private, the only site this connector's key "
              u"is sent to. Use another connector for it."_s);
    // This connector has neither site nor key. The calls below name it explicitly so that the
    // signed one is not used for them.
    provider().add({{u"name"_s, u"open"_s}});
    // Without a site there is nothing to join a path to.
    EXPECT_EQ(failure(u"feed:/feed.xml"_s, u"open"_s),
              u"/feed.xml is a path: give the whole address, or pick a connector with a site."_s);
    EXPECT_EQ(failure(u"feed:https://intranet.example.com/page"_s, u"open"_s),
              u"intranet.example.com/page: The answer is <html>, not a feed (RSS or Atom)."_s);
    // The same feed was read above through the signed connector. Sent without credentials it gets
    // a 401, and the message points at the connector rather than at the feed.
    EXPECT_EQ(failure(u"feed:https://intranet.example.com/private/releases.atom"_s, u"open"_s),
              u"intranet.example.com/private/releases.atom refused the credentials (HTTP 401). Check the connector's "
              u"key or password, or add one."_s);
    EXPECT_EQ(failure(u"feed:https://blog.example.com/feed.xml"_s, u"none"_s),
              u"No RSS / Atom connector named \"none\". Available: work, open."_s);
}

TEST_F(RSSProviderTest, QueryFormTestAndContext)
{
    // No connector is added in this test: checking a query, testing form values and building the
    // context must all work without a saved one.
    const RSSProvider rss = provider();
    EXPECT_EQ(rss.queryProblem(u"rss.entries"_s, u"releases"_s),
              u"\"releases\" is not a filter: write key:value, like feed:https://blog.example.com/feed.xml. Use feed: "
              u"or keyword:."_s);
    EXPECT_EQ(rss.queryProblem(u"rss.entries"_s, u"keyword:a"_s),
              u"Say which feed to read: feed:https://blog.example.com/feed.xml."_s);
    // feed: may appear once, while keyword: may repeat.
    EXPECT_EQ(rss.queryProblem(u"rss.entries"_s, u"feed:/a feed:/b"_s), u"feed: is given twice; give it once."_s);
    EXPECT_EQ(rss.queryProblem(u"rss.entries"_s, u"feed:/a keyword:x keyword:y"_s), std::nullopt);

    // Percent and plus must be escaped so that they survive decoding: "50% off" becomes 50%25+off
    // and "a+b" becomes a%2Bb. Reading the query back has to give the same form.
    const RSSForm form{u"https://blog.example.com/feed.xml"_s, {u"50% off"_s, u"a+b"_s}};
    EXPECT_EQ(form.query(), u"feed:https://blog.example.com/feed.xml keyword:50%25+off keyword:a%2Bb"_s);
    EXPECT_EQ(RSSForm::fromQuery(form.query()), form);

    // With no site there is no address to try, so the summary just explains how such a connector
    // works.
    EXPECT_EQ(rss.test({{u"name"_s, u"feeds"_s}}).summary,
              (QStringList{u"Public feeds: nothing is signed in"_s, u"Each monitor names its feed"_s}));
    // No route matches this path, so the server answers 404. The test reports that as a summary
    // line instead of throwing.
    EXPECT_EQ(rss.test({{u"name"_s, u"feeds"_s}, {u"site"_s, u"https://blog.example.com/nothing"_s}}).summary,
              (QStringList{u"blog.example.com/nothing answered HTTP 404"_s, u"Nothing sent"_s}));
    // A secret without a username is sent as a token, not as a name and password pair. Just the
    // last line is checked, as the earlier ones depend on what the site's root answers.
    EXPECT_EQ(rss.test({{u"name"_s, u"feeds"_s}, {u"site"_s, u"https://blog.example.com/"_s}, {u"secret"_s, u"t"_s}})
                  .summary.last(),
              u"Token sent"_s);

    // The name is planted by hand, and the server has no /x.xml route, so the title in the context
    // below can come only from the name cache.
    NameCache::shared().remember(u"Blog"_s, u"https://blog.example.com/x.xml"_s, NameCache::Thing{u"feed"_s}, u"rss"_s);
    WatchDefinition definition;
    definition.kind = u"rss.entries"_s;
    definition.body = u"feed:https://blog.example.com/x.xml keyword:a+b"_s;
    EXPECT_EQ(rss.context(definition), (QList<ItemDetailFact>{{u"Feed"_s, u"Blog \u00B7 blog.example.com/x.xml"_s},
                                                              {u"Keywords"_s, u"a b"_s}}));
    // A blank body gives no facts and does not throw, although it names no feed.
    definition.body = u"  \n"_s;
    EXPECT_TRUE(rss.context(definition).isEmpty());
}

TEST_F(RSSProviderTest, ItemsAndLiveDetails)
{
    const RSSProvider rss = provider();
    // Stands for a row saved with an alert. It has no feed title, so the quick item falls back to
    // the feed's address without its scheme.
    SavedFieldValues row{{u"FEED_URL"_s, u"https://blog.example.com/feed.xml"_s}, {u"ID"_s, u"release-2.0"_s},
                         {u"TITLE"_s, u"Old title"_s}, {u"SUMMARY"_s, u"line one\nline two"_s},
                         {u"CATEGORIES"_s, u"a, b"_s}, {u"PUBLISHED"_s, u"1748943561"_s}};
    const ItemDetail quick = *rss.item(row, u"rss.entries"_s);
    EXPECT_EQ(quick.reference, u"blog.example.com/feed.xml"_s);
    EXPECT_EQ(quick.title, u"Old title"_s);
    // Categories are stored as one string; they are split at the commas and trimmed back into
    // labels, which carry no colour or other extra value.
    EXPECT_EQ(quick.labels, (QList<ItemDetail::Label>{{u"a"_s, std::nullopt}, {u"b"_s, std::nullopt}}));
    EXPECT_EQ(quick.bodyHTML, u"<p>line one<br>line two</p>"_s);
    EXPECT_EQ(quick.date, QDateTime::fromSecsSinceEpoch(1748943561, QTimeZone::utc()));
    // Without an ID there is no entry to describe, so no item is made. With an ID but no feed
    // address, the reference falls back to the plain word Feed.
    EXPECT_EQ(rss.item({{u"FEED_URL"_s, u"/x"_s}}, u"rss.entries"_s), std::nullopt);
    EXPECT_EQ(rss.item({{u"ID"_s, u"i"_s}}, u"rss.entries"_s)->reference, u"Feed"_s);

    // Added after rss was built, yet rss.detail() finds it: connectors are looked up when needed,
    // not when the provider is constructed. rss.item() above worked from the row alone.
    provider().add({{u"name"_s, u"feeds"_s}});
    const ItemDetail live = rss.detail(row, u"rss.entries"_s, std::nullopt);
    EXPECT_TRUE(live.isLive);
    // Values read from the feed replace the saved ones, so "Old title" gives way to the current
    // title.
    EXPECT_EQ(live.title, u"Version 2.0"_s);
    EXPECT_EQ(live.reference, u"Release notes"_s);
    EXPECT_EQ(live.facts, (QList<ItemDetailFact>{{u"Feed"_s, u"Release notes"_s}, {u"Site"_s, u"https://blog.example.com/"_s}}));
    EXPECT_TRUE(live.bodyHTML->startsWith(u"<p>Full"_s));
    EXPECT_EQ(live.labels.size(), 2);

    // An entry that has dropped out of the feed is not an error. The feed was still read, so the
    // detail counts as live, keeps the saved title and states the absence as a fact.
    row[u"ID"_s] = u"gone"_s;
    const ItemDetail gone = rss.detail(row, u"rss.entries"_s, std::nullopt);
    EXPECT_TRUE(gone.isLive);
    EXPECT_EQ(gone.title, u"Old title"_s);
    EXPECT_EQ(gone.facts, (QList<ItemDetailFact>{{u"Now"_s, u"no longer in the feed"_s}}));
    try {
        rss.detail({{u"ID"_s, u"x"_s}}, u"rss.entries"_s, std::nullopt);
        // FAIL returns from the test rather than throwing by default, so the handler below does
        // not swallow it.
        FAIL();
    } catch (const WebError &error) {
        EXPECT_EQ(error.message(), u"This alert's row does not say which feed entry it is."_s);
    }
}

} // namespace

// Before, a feed using &nbsp; ran OK with no entries and no word.
TEST_F(RSSProviderTest, NamedCharactersAndFeedsThatBreak)
{
    provider().add({{u"name"_s, u"feeds"_s}});
    const QueryAnswer named = run(u"feed:https://blog.example.com/nbsp.xml"_s);
    ASSERT_EQ(named.result.rows.size(), 2);
    // The named space becomes U+00A0, not an ordinary space, so the expected text must use that
    // character too.
    EXPECT_EQ(named.result.rows[0][3], u"Caf\u00E9\u00A0open"_s);
    EXPECT_TRUE(named.warnings.isEmpty());

    // A fault after a complete entry keeps that entry and adds a warning. Column 21 is just past
    // the unknown name: 6 characters of item tag, 7 of title tag and 7 of &bogus; make 20.
    const QueryAnswer broken = run(u"feed:https://blog.example.com/broken.xml"_s);
    EXPECT_EQ(broken.result.rows.size(), 1);
    EXPECT_EQ(broken.warnings, QStringList{u"The feed breaks off at line 2, column 21: Entity 'bogus' not defined; the "
                                           u"entries before it were read."_s});

    // With no entry read before the fault, the run fails instead of returning an empty result that
    // would look like a quiet feed.
    EXPECT_EQ(failure(u"feed:https://blog.example.com/bogus.xml"_s),
              u"blog.example.com/bogus.xml: The feed breaks off at line 1, column 29: Entity 'bogus' not defined."_s);
}

// The Monitors pane without a window: its rules, the example catalogue,
// the list model and the routes, over a temporary watches folder and the
// real watch center.
#include "MonitorsFixture.h"

#include "Connectors/ConnectorProviders.h"
#include "Settings/Connectors/RecommendedMonitorsOffer.h"
#include "Settings/Monitors/MonitorExamples.h"
#include "Settings/Monitors/MonitorGalleryModel.h"
#include "Settings/Monitors/MonitorListModel.h"
#include "Settings/Monitors/MonitorPageModel.h"
#include "Settings/Monitors/MonitorsPaneModel.h"
#include "Settings/Monitors/MonitorsPaneRules.h"
#include "Watch/MonitorDrafts.h"

#include <QtCore/QSet>
#include <QtTest/QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

using namespace MonitorsTest;
using MonitorsPaneRules::MonitorFilter;

using namespace Qt::StringLiterals;

namespace {

// Leaves all but the id and name at their defaults, so each test shows exactly which fields lead
// to the result it expects.
WatchCenter::Item monitorsItem(const QString &id, const QString &name)
{
    WatchCenter::Item item;
    item.id = id;
    item.name = name;
    return item;
}

} // namespace

TEST(MonitorsPaneRules, DisplayPathComparesWholeComponents)
{
    struct Case {
        const char *path;
        const char *home;
        const char *shown;
    };
    // A trailing slash on either side makes no difference. "/home/anna/watches" begins with the
    // nine characters of "/home/ann" but must stay whole, since a plain prefix test would turn it
    // into "~a/watches". The parent of home and a relative path also come back unchanged.
    const Case cases[] = {
        {"/home/ann", "/home/ann", "~"},
        {"/home/ann/", "/home/ann", "~"},
        {"/home/ann/watches", "/home/ann", "~/watches"},
        {"/home/ann/watches", "/home/ann/", "~/watches"},
        {"/home/anna/watches", "/home/ann", "/home/anna/watches"},
        {"/srv/watches", "/home/ann", "/srv/watches"},
        {"/home", "/home/ann", "/home"},
        {"relative/watches", "/home/ann", "relative/watches"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MonitorsPaneRules::displayPath(QString::fromUtf8(c.path), QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.shown))
            << c.path;
}

// No value has two meanings here: the default connector is healthy and needs no naming, or there
// is no healthy connector at all. A caller that must tell them apart has to look at the list
// itself.
TEST(MonitorsPaneRules, UsableConnectorPrefersAHealthyDefault)
{
    const Connector healthyDefault{QStringLiteral("test"), QStringLiteral("main"), std::nullopt, true, std::nullopt};
    const Connector brokenDefault{QStringLiteral("test"), QStringLiteral("main"), std::nullopt, true, QStringLiteral("expired")};
    const Connector other{QStringLiteral("test"), QStringLiteral("other"), std::nullopt, false, std::nullopt};
    const Connector broken{QStringLiteral("test"), QStringLiteral("old"), std::nullopt, false, QStringLiteral("expired")};
    EXPECT_EQ(MonitorsPaneRules::usableConnector({other, healthyDefault}), std::nullopt);
    // The broken default and the broken connector both come earlier in the list and are passed
    // over, so health decides before position does.
    EXPECT_EQ(MonitorsPaneRules::usableConnector({brokenDefault, broken, other}), QStringLiteral("other"));
    EXPECT_EQ(MonitorsPaneRules::usableConnector({broken}), std::nullopt);
    EXPECT_EQ(MonitorsPaneRules::usableConnector({}), std::nullopt);
    EXPECT_EQ(MonitorsPaneRules::deleteTitle(QStringLiteral("Weekly sales")), QStringLiteral("Delete \u201CWeekly sales\u201D?"));
}

TEST(MonitorsPaneRules, FiltersAndSearchFollowTheListsCases)
{
    WatchCenter::Item orders = monitorsItem(QStringLiteral("orders-by-id.sql"), QStringLiteral("Big spenders"));
    orders.tables = {QStringLiteral("public.orders"), QStringLiteral("public.users")};
    orders.unacknowledged = 2;
    WatchCenter::Item labelled = monitorsItem(QStringLiteral("b.sql"), QStringLiteral("Refunds"));
    labelled.connectionLabel = QStringLiteral("Orders warehouse");
    labelled.runError = QStringLiteral("Connection refused");
    // "orders" appears in this monitor's id and nowhere else, so the "Orders" search below would
    // wrongly show index 2 if ids were searched.
    WatchCenter::Item idOnly = monitorsItem(QStringLiteral("orders.sql"), QStringLiteral("Signups"));
    // Upper case on purpose: the lower-case search "analytics" has to find it.
    idOnly.database = QStringLiteral("ANALYTICS");

    MonitorsPaneRules::MonitorIndex index;
    index.rebuild({orders, labelled, idOnly});
    // The tiles count every monitor whatever the search.
    EXPECT_EQ(index.count(MonitorFilter::all), 3);
    EXPECT_EQ(index.count(MonitorFilter::unseen), 1);
    EXPECT_EQ(index.count(MonitorFilter::failing), 1);

    // The expected numbers are positions in the list given to rebuild, in that order. Filter and
    // search must both hold: "big" finds monitor 0, but under the failing filter it gives nothing,
    // because only monitor 1 has an error.
    struct Case {
        MonitorFilter filter;
        const char *search;
        QList<int> shown;
    };
    const QList<Case> cases = {
        {MonitorFilter::all, "", {0, 1, 2}},
        {MonitorFilter::all, "  Orders\t", {0, 1}},        // a table, a connector label; never the id
        {MonitorFilter::all, "   ", {0, 1, 2}},            // blanks filter nothing
        {MonitorFilter::all, "analytics", {2}},            // the database
        {MonitorFilter::all, "users", {0}},                // a later table
        {MonitorFilter::all, "select", {}},                // the query is not searched
        {MonitorFilter::unseen, "", {0}},
        {MonitorFilter::failing, "", {1}},
        {MonitorFilter::failing, "big", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(index.shown(c.filter, QString::fromUtf8(c.search)), c.shown) << c.search;
}

// The same item gathers conditions and none is taken back, so each step proves that the newest one
// outranks those already set. From the top the order is paused, error, new rows, checking, then
// OK; an item with no count yet is waiting.
TEST(MonitorsPaneRules, RowStateTakesTheFirstThatApplies)
{
    WatchCenter::Item item = monitorsItem(QStringLiteral("a.sql"), QStringLiteral("A"));
    EXPECT_EQ(MonitorsPaneRules::rowState(item, false).text, QStringLiteral("Waiting"));
    EXPECT_EQ(MonitorsPaneRules::ringColor(item), QString());
    item.matchCount = 4;
    EXPECT_EQ(MonitorsPaneRules::rowState(item, false).text, QStringLiteral("OK"));
    // The second argument says that checks are asleep. It changes the text of an item that would
    // otherwise read OK, without touching the item.
    EXPECT_EQ(MonitorsPaneRules::rowState(item, true).text, QStringLiteral("Paused (asleep)"));
    EXPECT_EQ(MonitorsPaneRules::ringColor(item), QStringLiteral("accent"));
    item.isRunning = true;
    EXPECT_EQ(MonitorsPaneRules::rowState(item, false).text, QStringLiteral("Checking"));
    item.unacknowledged = 3;
    // The item is still marked as running here, so this also shows that unseen rows win over a
    // check in progress. The whole state is compared, not just its text.
    EXPECT_EQ(MonitorsPaneRules::rowState(item, false), (MonitorsPaneRules::RowState{QStringLiteral("+3 new"), QStringLiteral("fresh"), QStringLiteral("fresh")}));
    item.runError = QStringLiteral("line one\n\nline two");
    EXPECT_EQ(MonitorsPaneRules::rowState(item, false).text, QStringLiteral("Error"));
    EXPECT_EQ(MonitorsPaneRules::ringColor(item), QStringLiteral("error"));
    // The two line breaks in a row become one space, so an error of several lines fits in a single
    // row of the list.
    EXPECT_EQ(MonitorsPaneRules::oneLine(*item.runError), QStringLiteral("line one line two"));
    item.isPaused = true;
    EXPECT_EQ(MonitorsPaneRules::rowState(item, false).text, QStringLiteral("Paused"));
}

TEST(MonitorsPaneRules, PlaceLineAndClockTexts)
{
    const QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc());
    WatchCenter::Item item = monitorsItem(QStringLiteral("a.sql"), QStringLiteral("A"));
    item.tables = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Three tables give the first name and the number left over, hence "a +2". A next run 59
    // minutes away is left out of the line, while the one 61 minutes away below is named.
    EXPECT_EQ(MonitorsPaneRules::placeLine(item, now.addSecs(59 * 60), now, QTimeZone::utc()), QStringLiteral("a +2 \u00B7 no connector"));
    item.tables.clear();
    item.connectionLabel = QStringLiteral("prod");
    // Only the start is compared, which leaves the wording of the time itself open.
    EXPECT_TRUE(MonitorsPaneRules::placeLine(item, now.addSecs(61 * 60), now, QTimeZone::utc())
                    .startsWith(QStringLiteral("prod \u00B7 next run ")));
    // A schedule that runs once and has no next run counts as done. Pausing the same item, below,
    // takes that remark away again and leaves just the connector.
    item.schedule = Schedule::once(LocalDateTime{});
    EXPECT_EQ(MonitorsPaneRules::placeLine(item, std::nullopt, now, QTimeZone::utc()), QStringLiteral("prod \u00B7 done, it ran once"));
    item.isPaused = true;
    EXPECT_EQ(MonitorsPaneRules::placeLine(item, std::nullopt, now, QTimeZone::utc()), QStringLiteral("prod"));

    // Seconds are rounded before they are split into units. 59.5 becomes 60 and reads "1m 00s",
    // not "60s", and 3599.5 becomes 3600 and reads "1h 00m". Hours do not roll over into days:
    // 93780 is 26 × 3600 + 180, so "26h 03m".
    EXPECT_EQ(MonitorsPaneRules::duration(0.4), QStringLiteral("0s"));
    EXPECT_EQ(MonitorsPaneRules::duration(59.5), QStringLiteral("1m 00s"));
    EXPECT_EQ(MonitorsPaneRules::duration(245), QStringLiteral("4m 05s"));
    EXPECT_EQ(MonitorsPaneRules::duration(3599.5), QStringLiteral("1h 00m"));
    EXPECT_EQ(MonitorsPaneRules::duration(93780), QStringLiteral("26h 03m"));
    EXPECT_EQ(MonitorsPaneRules::until(now.addSecs(3600), now, QTimeZone::utc()), QStringLiteral("1h 00m"));
    // Times on the wrong side of now are clamped: a next run five seconds ago reads "now", and a
    // last run twelve seconds ahead, as after a clock change, reads "0s ago" rather than a
    // negative age.
    EXPECT_EQ(MonitorsPaneRules::until(now.addSecs(-5), now, QTimeZone::utc()), QStringLiteral("now"));
    EXPECT_EQ(MonitorsPaneRules::until(std::nullopt, now, QTimeZone::utc()), QStringLiteral("\u2014"));
    EXPECT_EQ(MonitorsPaneRules::since(now.addSecs(12), now), QStringLiteral("0s ago"));
}

TEST(MonitorsPaneRules, RowsFilterMatchesDisplayedCells)
{
    ResultSet result({ResultColumn(QStringLiteral("name"), QStringLiteral("text")),
                      ResultColumn(QStringLiteral("email"), QStringLiteral("text"))},
                     ResultRows{{ResultCell(QStringLiteral("Ada")), ResultCell(QStringLiteral("ada@example.com"))},
                                {ResultCell(QStringLiteral("Bob")), std::nullopt},
                                {ResultCell(QStringLiteral("Cy")), ResultCell(QStringLiteral("CY@EXAMPLE.COM"))}},
                     true);
    EXPECT_EQ(MonitorsPaneRules::filterRows(result, QStringLiteral("  "), QTimeZone::utc()), result);
    // A missing cell can be found by the word it is shown as, in either case. Bob is the one row
    // without an email, so he is the one match.
    const ResultSet nulls = MonitorsPaneRules::filterRows(result, QStringLiteral("Null"), QTimeZone::utc());
    ASSERT_EQ(nulls.rows.size(), 1);
    EXPECT_EQ(nulls.rows.at(0)[0], ResultCell(QStringLiteral("Bob")));
    // Narrowing the rows must not lose the mark that the result itself was cut short.
    EXPECT_TRUE(nulls.isTruncated);
    // The blanks around the word are trimmed and case is ignored, so both Ada's and Cy's addresses
    // match.
    EXPECT_EQ(MonitorsPaneRules::filterRows(result, QStringLiteral(" example "), QTimeZone::utc()).rows.size(), 2);

    // The page's filter over rows read once keeps the same rows, typing on
    // (narrowing), deleting (widening), across a cell's end, and emptied.
    MonitorsPaneRules::RowsFilter rows;
    rows.load(result, QTimeZone::utc());
    for (const QString &typed : {u"e"_s, u"ex"_s, u"example"_s, u"null"_s, u"nul"_s, u"c"_s, u"cy"_s, u"cyc"_s,
                                 u"adaada"_s, u"  "_s, u"a"_s})
        EXPECT_EQ(rows.filter(typed), MonitorsPaneRules::filterRows(result, typed, QTimeZone::utc())) << typed.toStdString();
}

TEST(MonitorsPaneRules, FileNamesFromTitlesStayInTheWatchesFolder)
{
    // "monitor.sql" is taken as well, so titles that leave no usable characters show both the
    // fallback name and its numbering.
    const QSet<QString> existing{QStringLiteral("orders.sql"), QStringLiteral("monitor.sql")};
    struct Case {
        QString title;
        QString file;
    };
    // Unusable characters turn into hyphens, and those at the start are dropped:
    // "../../etc/passwd" ends as "etc-passwd". Long titles are cut to 120 characters before the
    // extension. The literal "\x01" "c" is in two pieces because a hex escape would otherwise take
    // the c as another digit.
    const QList<Case> cases = {
        {QStringLiteral("Orders"), QStringLiteral("orders-2.sql")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("etc-passwd.sql")},
        {QStringLiteral(".."), QStringLiteral("monitor-2.sql")},
        {QStringLiteral("/"), QStringLiteral("monitor-2.sql")},
        {QStringLiteral("a\nb\x01" "c"), QStringLiteral("a-b-c.sql")},
        {QStringLiteral("~/watches"), QStringLiteral("watches.sql")},
        {QString(400, u'x'), QString(120, u'x') + QStringLiteral(".sql")},
    };
    for (const Case &c : cases) {
        const QString file = MonitorDraft::fileName(c.title, existing);
        EXPECT_EQ(file, c.file) << c.title.toStdString();
        // A slash could lead out of the folder and a leading dot would hide the file, so both are
        // checked apart from the exact name.
        EXPECT_FALSE(file.contains(u'/'));
        EXPECT_FALSE(file.startsWith(u'.'));
    }
}

TEST(MonitorExamples, CatalogueIsKeyedAndFilteredByTheBuild)
{
    // Examples are looked up by id, so two with the same id would make one of them unreachable.
    QSet<QString> ids;
    for (const MonitorExample &example : MonitorExample::all()) {
        EXPECT_FALSE(ids.contains(example.id())) << example.id().toStdString();
        ids.insert(example.id());
        // A query, a rule, or a line that says what to pick before it runs.
        EXPECT_TRUE(example.rule || !example.query.isEmpty() || example.summary.value_or(QString()).contains(u"Pick"))
            << example.id().toStdString();
    }
    // An example needs its kind in the registry; with no providers there is nothing to offer or
    // recommend.
    EXPECT_EQ(MonitorExample::available(ConnectorRegistry()).size(), 0);
    EXPECT_EQ(MonitorExample::recommendedDrafts(ConnectorRegistry()).size(), 0);

    Home home;
    auto center = home.center();
    const ConnectorRegistry registry = center->makeRegistry();
    const auto available = MonitorExample::available(registry);
    // The fixture adds the providers of the build after its own, so nothing in the catalogue is
    // filtered out here.
    EXPECT_EQ(available.size(), MonitorExample::all().size());
    for (const auto &[example, kind] : available)
        EXPECT_EQ(kind.id, example.kind);
    // Featured, grouped by category: calendar & mail, then code & deploys, then data.
    QStringList titles;
    for (const auto &[example, kind] : MonitorExample::templates(registry))
        titles.append(example.title);
    // Rebuilds the order independently: categories in their declared order, and within one
    // category the order of the catalogue. An example whose provider has no facts is left out, as
    // it has no category to stand under.
    QStringList expectedTemplates;
    for (const ProviderCategory category : ProviderCategories::allCases())
        for (const MonitorExample &example : MonitorExample::all()) {
            const auto facts = ProviderFacts::named(example.provider());
            if (example.featured && facts && facts->category == category)
                expectedTemplates.append(example.title);
        }
    // Without a fixed size, two empty lists would also compare equal.
    EXPECT_EQ(titles.size(), 10);
    EXPECT_EQ(titles, expectedTemplates);
    // Titles spelled out by hand, because the list above is computed from the same flags as the
    // templates and would follow a flag changed by mistake.
    for (const QString &title : {u"Containers over 2 GB"_s, u"High-priority bugs"_s, u"New errors today"_s,
                                 u"GitHub incidents"_s, u"Failed payments, last 24h"_s, u"Meetings, 5 min warning"_s})
        EXPECT_TRUE(titles.contains(title)) << title.toStdString();
    // A rule's example has no query in its draft and is never recommended.
    const auto large = MonitorExample::withID(QStringLiteral("snowflake.validation/Large orders"));
    ASSERT_TRUE(large);
    EXPECT_TRUE(large->rule);
    EXPECT_EQ(large->draft(MonitorKind{}).sql, QString());
    // The offer in the empty state adds these without opening the editor, so each has to be
    // savable as it stands.
    for (const MonitorDraft &draft : MonitorExample::recommendedDrafts(registry))
        EXPECT_EQ(draft.problem(), std::nullopt) << draft.name.toStdString();
}

// The catalogue walked whole: its groups and kinds in order with their
// counts, every kind registered in this build, every example with a query
// accepted by its kind as a saved monitor would be, every rule complete.
TEST(MonitorExamples, TheWholeCatalogueRunsInThisBuild)
{
    // Kind and number of examples, in order of first appearance.
    const QString perKind = u"snowflake.custom-sql 3, snowflake.validation 2; github.review-requests 2, github.issues 5, "
        "github.workflow-runs 1, github.releases 1, github.security-alerts 1; jira.issues 2, jira.status 1, "
        "jira.comments 1, jira.sla 1, jira.sprint 1; vercel.deployments 4, vercel.stuck 1, vercel.domains 1; "
        "linear.issues 7, linear.status 1, linear.triage 1, linear.sla 1, linear.inbox 2, linear.project-updates 1; "
        "sentry.issues 4, sentry.regressions 1, sentry.assigned 1, sentry.outages 1, sentry.releases 1; "
        "pagerduty.assigned 1, pagerduty.incidents 3, pagerduty.status 1, pagerduty.stale-acks 1, "
        "pagerduty.oncall-now 2, pagerduty.oncall-next 1; gmail.unread 2, gmail.search 6, gmail.count 1; "
        "confluence.search 4, confluence.mentions 2, confluence.updates 3, confluence.comments 2, confluence.tasks 2; "
        "calendar.meetings 2, calendar.changes 1; databricks.custom-sql 4, databricks.validation 2, "
        "databricks.job-runs 2, databricks.pipeline-updates 1, databricks.sql-alerts 1; stripe.failed-payments 1, "
        "stripe.disputes 1, stripe.subscriptions 2, stripe.payouts 1, stripe.balance 1; gitlab.review-requests 1, "
        "gitlab.merge-requests 1, gitlab.issues 1, gitlab.pipelines 1, gitlab.releases 1, gitlab.todos 1; "
        "asana.assigned 1, asana.due 2, asana.project 1, asana.comments 2; clickup.assigned 2, clickup.due 2, "
        "clickup.list 1; todoist.due 2, todoist.filter 3, todoist.project 1; cloudflare.pages 2, cloudflare.workers 2, "
        "cloudflare.zones 1; render.deploys 1, render.suspended 1; dbtcloud.runs 1, dbtcloud.long-runs 1, "
        "dbtcloud.freshness 1; posthog.hogql 2, posthog.insight 1, posthog.exceptions 1; supabase.health 1, "
        "supabase.advisors 1, supabase.sql 1; datadog.monitors 2, datadog.incidents 2, datadog.metric 1; "
        "newrelic.nrql 2, newrelic.issues 2; notion.rows 2, notion.edited 1, notion.comments 1; shortcut.stories 4, "
        "shortcut.state 1, shortcut.iteration 1; airtable.records 2, airtable.changed 1; langfuse.errors 1, "
        "langfuse.cost 2, langfuse.latency 1, langfuse.scores 1, langfuse.feedback 1; http.value 2, http.items 1, "
        "http.page 2; docker.down 2, docker.usage 3; rss.entries 4; statuspage.incidents 2, statuspage.components 1, "
        "statuspage.status 1; dockbadges.new 2, dockbadges.threshold 1; reminders.due 2, reminders.new 1; "
        "applemail.unread 1, applemail.senders 1; postgres.custom-sql 3, postgres.validation 1; mysql.custom-sql 2, "
        "mysql.validation 1; clickhouse.custom-sql 1, clickhouse.validation 1, clickhouse.failed-queries 2, "
        "clickhouse.long-queries 1, clickhouse.stuck-mutations 1, clickhouse.too-many-parts 1, "
        "clickhouse.replication-lag 1, clickhouse.disk-space 1; shell.exit-code 2, shell.lines 2, shell.json-rows 1; "
        "localdev.conflicts 2, localdev.ports 2, localdev.down 2, localdev.heavy 2"_s;
    // Each number is the sum of that provider's kinds above, such as 3 + 2 for snowflake, and
    // together they make the 221 checked below. A new example therefore means changing its kind's
    // number, its group's number and the totals that follow.
    const QList<std::pair<QString, int>> groups{
        {u"snowflake"_s, 5}, {u"github"_s, 10}, {u"jira"_s, 6}, {u"vercel"_s, 6}, {u"linear"_s, 13},
        {u"sentry"_s, 8}, {u"pagerduty"_s, 9}, {u"gmail"_s, 9}, {u"confluence"_s, 13}, {u"calendar"_s, 3},
        {u"databricks"_s, 10}, {u"stripe"_s, 6}, {u"gitlab"_s, 6}, {u"asana"_s, 6}, {u"clickup"_s, 5},
        {u"todoist"_s, 6}, {u"cloudflare"_s, 5}, {u"render"_s, 2}, {u"dbtcloud"_s, 3}, {u"posthog"_s, 4},
        {u"supabase"_s, 3}, {u"datadog"_s, 5}, {u"newrelic"_s, 4}, {u"notion"_s, 4}, {u"shortcut"_s, 6},
        {u"airtable"_s, 3}, {u"langfuse"_s, 6}, {u"http"_s, 5}, {u"docker"_s, 5}, {u"rss"_s, 4},
        {u"statuspage"_s, 4}, {u"dockbadges"_s, 3}, {u"reminders"_s, 3}, {u"applemail"_s, 2}, {u"postgres"_s, 4},
        {u"mysql"_s, 3}, {u"clickhouse"_s, 9}, {u"shell"_s, 5}, {u"localdev"_s, 8}};
    const QList<MonitorExample> &all = MonitorExample::all();
    ASSERT_EQ(all.size(), 221);

    // Groups in order, each one run of examples.
    QList<std::pair<QString, int>> seenGroups;
    QList<std::pair<QString, int>> seenKinds;
    // A group is compared with the last one only, so a provider whose examples are split into two
    // runs appears twice and fails the comparison. Kinds are searched for in the whole list
    // instead, so the examples of one kind may lie apart within their group.
    for (const MonitorExample &example : all) {
        if (seenGroups.isEmpty() || seenGroups.last().first != example.provider())
            seenGroups.append({example.provider(), 0});
        ++seenGroups.last().second;
        auto known = std::find_if(seenKinds.begin(), seenKinds.end(),
                                  [&example](const auto &entry) { return entry.first == example.kind; });
        if (known == seenKinds.end())
            seenKinds.append({example.kind, 1});
        else
            ++known->second;
    }
    EXPECT_EQ(seenGroups, groups);
    QStringList kinds;
    for (const auto &[kind, number] : seenKinds)
        kinds.append(kind + u' ' + QString::number(number));
    // The semicolons just mark where a provider ends, for the reader. They become commas in a
    // copy, because replace changes the string in place and the original is const.
    QString expectedKinds = perKind;
    EXPECT_EQ(kinds.join(u", "_s), expectedKinds.replace(u';', u','));
    EXPECT_EQ(seenKinds.size(), 134);

    const auto counted = [&all](const std::function<bool(const MonitorExample &)> &test) {
        return std::count_if(all.cbegin(), all.cend(), test);
    };
    EXPECT_EQ(counted([](const MonitorExample &e) { return e.featured; }), 10);
    EXPECT_EQ(counted([](const MonitorExample &e) { return e.recommended; }), 45);
    // The two flags are independent: 10 featured and 45 recommended with 4 in both means 51
    // examples carry at least one of them.
    EXPECT_EQ(counted([](const MonitorExample &e) { return e.featured && e.recommended; }), 4);
    EXPECT_EQ(counted([](const MonitorExample &e) { return e.rule.has_value(); }), 7);
    EXPECT_EQ(counted([](const MonitorExample &e) { return e.alert.has_value(); }), 3);
    EXPECT_EQ(counted([](const MonitorExample &e) { return e.summary.has_value(); }), 103);
    // Empty queries: the 7 rules and the 3 the user completes.
    EXPECT_EQ(counted([](const MonitorExample &e) { return e.query.isEmpty(); }), 10);

    Home home;
    auto center = home.center();
    const ConnectorRegistry registry = center->makeRegistry();
    QSet<QString> ids;
    // Collected from the providers themselves, so it also holds the fixture's two kinds, which are
    // taken out again near the end.
    QSet<QString> registeredKinds;
    for (const auto &provider : registry.providers())
        for (const MonitorKind &kind : provider->monitorKinds())
            registeredKinds.insert(kind.id);
    for (const MonitorExample &example : all) {
        SCOPED_TRACE(example.id().toStdString());
        EXPECT_FALSE(ids.contains(example.id()));
        ids.insert(example.id());
        // Stops the test rather than going on, because the provider and kind looked up next would
        // be missing and the later failures would say little.
        ASSERT_TRUE(registeredKinds.contains(example.kind));
        const auto provider = registry.provider(example.provider());
        ASSERT_TRUE(provider);
        MonitorKind kind;
        for (const MonitorKind &each : provider->monitorKinds())
            if (each.id == example.kind)
                kind = each;
        const MonitorDraft draft = example.draft(kind);
        EXPECT_EQ(draft.name, example.title);
        EXPECT_EQ(draft.alert, example.alert.value_or(kind.defaultAlert));
        // Three sorts of example follow: one with a rule, one with a query, and one with neither.
        // The rule's query is not in the draft, so the SQL it generates for this kind is what gets
        // checked.
        if (example.rule) {
            EXPECT_TRUE(draft.sql.isEmpty());
            EXPECT_TRUE(example.rule->isComplete());
            EXPECT_FALSE(example.recommended);
            EXPECT_EQ(provider->queryProblem(kind.id, example.rule->sql(kind.id)), std::nullopt);
        } else if (!example.query.isEmpty()) {
            // Savable as it is, and a query its kind accepts; or, for the
            // few whose summary asks the user to pick the team first, a
            // query the kind refuses only for that.
            EXPECT_EQ(draft.problem(), std::nullopt);
            const auto problem = provider->queryProblem(kind.id, draft.sql);
            if (problem) {
                // Both the summary and the refusal must speak of picking a team. A query refused
                // for another reason fails here instead of passing as one of these exceptions.
                EXPECT_TRUE(example.summary.value_or(QString()).contains(u"pick the team"));
                EXPECT_TRUE(problem->startsWith(u"Pick a team")) << problem->toStdString();
                EXPECT_FALSE(example.recommended);
            }
        } else {
            // The draft has to report a problem, so it cannot be saved before the user has made
            // the choice the example leaves open.
            EXPECT_TRUE(draft.problem().has_value());
            EXPECT_FALSE(example.recommended);
        }
    }
    // Every kind of the build has an example but the one the catalogue leaves
    // out.
    QSet<QString> without = registeredKinds;
    for (const MonitorExample &example : all)
        without.remove(example.kind);
    // These two come from the fixture's provider, not from the build, and have no place in the
    // catalogue.
    without.remove(u"test.rows"_s);
    without.remove(u"test.other"_s);
    EXPECT_EQ(without, QSet<QString>{u"gmail.senders"_s});

    // Looked up by kind: in order, and none for a kind without examples.
    EXPECT_TRUE(MonitorExample::of(u"gmail.senders"_s).isEmpty());
    const QList<MonitorExample> linear = MonitorExample::of(u"linear.issues"_s);
    ASSERT_EQ(linear.size(), 7);
    EXPECT_EQ(linear.first().title, u"Linear issues assigned to me"_s);
    EXPECT_EQ(linear.last().title, u"Customer-requested"_s);
    // The groups before linear hold 5 + 10 + 6 + 6 = 27 examples, and positions count from zero,
    // so 27 is the first of linear.
    EXPECT_EQ(all.indexOf(linear.first()), 27);

    // Alert rules: the kind's default, or the example's own.
    const auto alertOf = [&registry](const QString &id) {
        const auto example = MonitorExample::withID(id);
        for (const MonitorKind &kind : registry.provider(example->provider())->monitorKinds())
            if (kind.id == example->kind)
                return example->draft(kind).alert;
        return AlertRule();
    };
    EXPECT_EQ(alertOf(u"gmail.count/Inbox pile-up"_s), AlertRule::rowCount(AlertRule::Comparison::greater, 20));
    EXPECT_EQ(alertOf(u"pagerduty.incidents/Incident storm"_s), AlertRule::rowCount(AlertRule::Comparison::greater, 10));
    EXPECT_EQ(alertOf(u"pagerduty.oncall-now/Off call"_s), AlertRule::rowCount(AlertRule::Comparison::equal, 0));
    // Two kinds may share a title, since the kind is part of the id; a lookup by title alone would
    // mix them up.
    EXPECT_NE(MonitorExample::withID(u"postgres.custom-sql/Missing emails"_s),
              MonitorExample::withID(u"mysql.custom-sql/Missing emails"_s));

    // The recommended drafts: every recommended example of this build, in
    // order; a registry without Stripe leaves out its three.
    const QList<MonitorDraft> recommended = MonitorExample::recommendedDrafts(registry);
    EXPECT_EQ(recommended.size(), 45);
    // A copy of the list, so the full registry stays as it was. Dropping one provider must take
    // away its three recommended examples and no others: 45 - 3 = 42.
    QList<ConnectorRegistry::ProviderPointer> noStripe = registry.providers();
    noStripe.removeIf([](const auto &provider) { return provider->id() == u"stripe"; });
    QStringList left;
    for (const MonitorDraft &draft : MonitorExample::recommendedDrafts(ConnectorRegistry(noStripe)))
        left.append(draft.name);
    EXPECT_EQ(left.size(), 42);
    for (const QString &name : {u"Failed payments, last 24h"_s, u"New disputes"_s, u"Failed payouts"_s})
        EXPECT_FALSE(left.contains(name));
}

TEST(MonitorsPane, RoutesFollowTheTransitionTable)
{
    Home home;
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    auto center = home.center();
    center->start(false, std::nullopt);
    SettingsNavigation navigation;
    // The route lives in the navigation object and not in the pane. The pane writes its moves
    // there and also reacts to routes set by others, so the test can look at or drive either side.
    MonitorsPaneModel pane(*center, &navigation);
    EXPECT_EQ(pane.page(), QStringLiteral("list"));

    // The list opens a page; edit opens the editor on the file as read.
    pane.open(QStringLiteral("orders.sql"));
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::monitor(QStringLiteral("orders.sql")));
    pane.edit(QStringLiteral("orders.sql"));
    EXPECT_EQ(pane.page(), QStringLiteral("editor"));
    EXPECT_TRUE(pane.editorReady());
    EXPECT_FALSE(pane.editorIsNew());
    EXPECT_EQ(pane.editorKind(), QStringLiteral("test.rows"));
    // The whole file is kept, header lines included, and not just the query.
    EXPECT_EQ(pane.start().fileText, monitorText(QStringLiteral("Orders")));
    // Cancelling an edit returns to the list, not to the page.
    pane.editorCancelled();
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::list());
    // Cancelling also drops the prepared start, so a later visit to the editor cannot pick up the
    // old one.
    EXPECT_FALSE(pane.start().route);

    // A monitor that cannot be edited leaves the list in place.
    pane.edit(QStringLiteral("missing.sql"));
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::list());

    // A provider without connectors goes to the connector form; with one, to its kinds.
    QString added;
    // Stands in for the jump to the Connectors pane and records which provider was asked for. The
    // route stays at the choice of provider meanwhile.
    pane.onAddConnector = [&added](const QString &provider) { added = provider; };
    pane.newMonitor();
    EXPECT_EQ(pane.page(), QStringLiteral("providers"));
    pane.chooseProvider(QStringLiteral("test"));
    EXPECT_EQ(added, QStringLiteral("test"));
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::choosing());
    // Set after the center was built; the provider reads the shared table at each call, so the
    // same choice now takes the other path. The broken connector comes first to show that health,
    // not position, picks "warehouse".
    home.shared->connectors = {
        Connector{QStringLiteral("test"), QStringLiteral("broken"), std::nullopt, false, QStringLiteral("expired")},
        Connector{QStringLiteral("test"), QStringLiteral("warehouse"), std::nullopt, false, std::nullopt}};
    pane.chooseProvider(QStringLiteral("test"));
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::choosing(QStringLiteral("test")));
    EXPECT_EQ(pane.page(), QStringLiteral("kinds"));

    // A kind starts a blank draft on the first healthy connector.
    pane.begin(QStringLiteral("test.other"));
    EXPECT_EQ(pane.page(), QStringLiteral("editor"));
    EXPECT_TRUE(pane.editorIsNew());
    EXPECT_EQ(pane.editorKind(), QStringLiteral("test.other"));
    EXPECT_EQ(pane.editorConnector(), QStringLiteral("warehouse"));
    EXPECT_EQ(pane.editorTitle(), QString());
    // Cancelling a new monitor returns to its provider's kinds.
    pane.editorCancelled();
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::choosing(QStringLiteral("test")));

    // An editing route set from outside is prepared.
    const auto kinds = center->makeRegistry().provider(QStringLiteral("test"))->monitorKinds();
    // The next line checks the result without turning the event loop, so the pane must prepare the
    // editor during this call.
    navigation.setMonitorsRoute(MonitorsRoute::editing(kinds.first()));
    EXPECT_TRUE(pane.editorReady());
    // Two routes that differ only in the kind's fields are different routes.
    MonitorKind renamed = kinds.first();
    renamed.title = QStringLiteral("Renamed");
    // Equality covers the kind's contents and not just its id. Otherwise a move between the two
    // would look like no change.
    EXPECT_FALSE(MonitorsRoute::editing(renamed) == MonitorsRoute::editing(kinds.first()));

    // An example starts from its draft and its rule; saving returns to the list with a new file.
    pane.begin(QStringLiteral("localdev.ports"), QStringLiteral("localdev.ports/A new dev server"));
    EXPECT_EQ(pane.editorTitle(), QStringLiteral("A new dev server"));
    EXPECT_EQ(pane.editorQuery(), QStringLiteral("port:3000-9999"));
    // An empty string means the save went through; a failure comes back as its message. The file
    // name is made from the title, so "A new dev server" gives "a-new-dev-server.sql".
    EXPECT_EQ(pane.saveStart(), QString());
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::list());
    EXPECT_TRUE(home.exists(QStringLiteral("a-new-dev-server.sql")));
    // The fixture turns the timers off, so the test has to call the tick itself before counting
    // the original monitor and the new one.
    center->tick();
    EXPECT_EQ(center->items().size(), 2);
}

TEST(MonitorsPane, AFileChangedOnDiskIsNotOverwritten)
{
    Home home;
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    auto center = home.center();
    center->start(false, std::nullopt);
    SettingsNavigation navigation;
    MonitorsPaneModel pane(*center, &navigation);
    pane.edit(QStringLiteral("orders.sql"));
    // Must come after edit(), which has read the old text by then. The save finds other text on
    // disk and refuses, although nothing was typed in the editor.
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders, changed elsewhere")));
    EXPECT_EQ(pane.saveStart(), WatchCenter::SaveConflict().message());
    // Staying in the editor keeps the draft, so the user can still copy or compare it after the
    // refusal.
    EXPECT_EQ(pane.page(), QStringLiteral("editor"));
}

TEST(MonitorsPane, DeleteConfirmsThenTrashesAndLeavesThePage)
{
    Home home;
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    auto center = home.center();
    center->start(false, std::nullopt);
    SettingsNavigation navigation;
    MonitorsPaneModel pane(*center, &navigation);
    pane.open(QStringLiteral("orders.sql"));
    // Asking only records which monitor is meant and touches no file. The question shows the
    // monitor's name, "Orders", not its file name.
    pane.requestDelete(QStringLiteral("orders.sql"));
    EXPECT_TRUE(pane.deleting());
    EXPECT_EQ(pane.deletingName(), QStringLiteral("Orders"));
    // Dismissing keeps everything.
    pane.dismissDelete();
    EXPECT_FALSE(pane.deleting());
    EXPECT_TRUE(home.exists(QStringLiteral("orders.sql")));

    pane.requestDelete(QStringLiteral("orders.sql"));
    pane.confirmDelete();
    // The page that was open belonged to the deleted monitor, so the route has to leave it.
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::list());
    EXPECT_FALSE(home.exists(QStringLiteral("orders.sql")));
    // Checks for the file in the trash as well, since being gone from the folder would also be
    // true of a permanent delete.
    EXPECT_TRUE(QFile::exists(QDir(home.trash()).filePath(QStringLiteral("orders.sql"))));
    EXPECT_EQ(pane.problem(), QString());
    EXPECT_TRUE(center->items().isEmpty());
    // The route is still the list; the page reads "empty" because no monitor is left. The two
    // values answer different questions.
    EXPECT_EQ(pane.page(), QStringLiteral("empty"));
}

TEST(MonitorsPane, AFailedMoveToTheTrashKeepsTheFileAndSaysSo)
{
    Home home;
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    // No trash can be made: its folder's place is a plain file.
    QFile blocker(home.dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Has to come after Home is built, because its constructor sets the same variable. No folder
    // can be created below a plain file, so the move fails for any user, with no need for special
    // permissions.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName()));
    auto center = home.center();
    center->start(false, std::nullopt);
    SettingsNavigation navigation;
    MonitorsPaneModel pane(*center, &navigation);
    pane.requestDelete(QStringLiteral("orders.sql"));
    pane.confirmDelete();
    // A failed move must not fall back to deleting: the file stays, the monitor stays listed, and
    // the pane has a message to show.
    EXPECT_TRUE(home.exists(QStringLiteral("orders.sql")));
    EXPECT_TRUE(pane.problem().contains(QStringLiteral("to the trash")));
    EXPECT_EQ(center->items().size(), 1);
}

TEST(MonitorList, RowsShowStateCountsAndCheckNowReachesTheWatchCenter)
{
    Home home;
    home.write(QStringLiteral("a-orders.sql"), monitorText(QStringLiteral("Orders")));
    // "sometimes" is not an interval, so this file cannot be read as a monitor. It still gets a
    // row, because hiding it would leave the user without a sign of the mistake.
    home.write(QStringLiteral("b-broken.sql"), QStringLiteral("-- every: sometimes\n\nselect 1\n"));
    auto center = home.center();
    center->start(false, std::nullopt);
    SettingsNavigation navigation;
    MonitorsPaneModel pane(*center, &navigation);
    MonitorListModel list;
    list.setPane(&pane);
    ASSERT_EQ(list.rowCount(), 2);
    // Reads the model afresh on each call, so the same expression shows the state before and after
    // a check. Row 0 is a-orders and row 1 is b-broken.
    auto role = [&list](int row, int role) { return list.data(list.index(row), role); };
    // No check has run yet, so the count is a dash rather than 0, which would claim that a check
    // had found nothing.
    EXPECT_EQ(role(0, MonitorListModel::CountRole).toString(), QStringLiteral("\u2014"));
    EXPECT_EQ(role(0, MonitorListModel::StateTextRole).toString(), QStringLiteral("Waiting"));
    EXPECT_EQ(role(0, MonitorListModel::SparkValueRole).toString(), QStringLiteral("No checks yet"));
    EXPECT_EQ(role(0, MonitorListModel::RingColorRole).toString(), QString());
    EXPECT_TRUE(role(0, MonitorListModel::CheckEnabledRole).toBool());
    // The file that does not parse: listed with its error, and only deletable.
    EXPECT_EQ(role(1, MonitorListModel::StateTextRole).toString(), QStringLiteral("Error"));
    EXPECT_FALSE(role(1, MonitorListModel::ErrorRole).toString().isEmpty());
    EXPECT_FALSE(role(1, MonitorListModel::CanRunRole).toBool());
    EXPECT_FALSE(role(1, MonitorListModel::CheckEnabledRole).toBool());
    EXPECT_EQ(list.countsText(), QStringLiteral("2 monitors"));
    // A file that does not parse counts as failing, so the tile reads 1 before any check has run.
    EXPECT_EQ(list.tiles()[2].toMap().value(QStringLiteral("count")).toInt(), 1);

    // Two rows in place of the single default one, so the "2" awaited below can only come from
    // this table. They are set before the check starts, while nothing else reads them.
    home.shared->rows = {{QStringLiteral("1"), QStringLiteral("Ada")}, {QStringLiteral("2"), QStringLiteral("Bo")}};
    list.checkNow(QStringLiteral("a-orders.sql"));
    ASSERT_TRUE(spinUntil([&] { return role(0, MonitorListModel::CountRole).toString() == u"2"; }));
    // The count can show before the check has fully wound down. Waiting for the run and its writes
    // to end makes it sound to read runs without the lock and keeps later steps from racing a
    // pending write.
    ASSERT_TRUE(spinUntil([&] { return center->writesIdle() && !center->item(QStringLiteral("a-orders.sql"))->isRunning; }));
    // Exactly one run also shows that starting the center did not check anything by itself.
    EXPECT_EQ(home.shared->runs, 1);
    EXPECT_EQ(role(0, MonitorListModel::SparkValueRole).toString(), QStringLiteral("2 rows at the last check"));
    // The word comes from the kind's noun, which has one form for a single row and another for
    // several.
    EXPECT_EQ(role(0, MonitorListModel::CountLabelRole).toString(), QStringLiteral("2 orders"));

    // Filters and search narrow the rows; the tiles keep counting all.
    list.setFilter(QStringLiteral("failing"));
    EXPECT_EQ(list.shownIDs(), QStringList{QStringLiteral("b-broken.sql")});
    list.setFilter(QStringLiteral("all"));
    // The search text is held by the navigation, so the list must follow it there. Blanks at the
    // ends and case are ignored, as in the rules above.
    navigation.setMonitorSearch(QStringLiteral(" ORDERS "));
    EXPECT_EQ(list.shownIDs(), QStringList{QStringLiteral("a-orders.sql")});
    navigation.setMonitorSearch(QStringLiteral("zzz"));
    EXPECT_TRUE(list.nothingShown());
    EXPECT_EQ(list.emptyText(), QStringLiteral("No monitors match \u201Czzz\u201D."));
    // Typing on while nothing is shown still tells the view the text changed.
    const QMetaObject *meta = list.metaObject();
    // Finds the signal through the property, so the test does not depend on its name. The list is
    // empty both before and after the next search, so no row changes; without this signal a bound
    // view would go on showing the old text.
    QSignalSpy emptyTextNotified(&list, meta->property(meta->indexOfProperty("emptyText")).notifySignal());
    navigation.setMonitorSearch(QStringLiteral("zzz here"));
    EXPECT_TRUE(list.nothingShown());
    EXPECT_GE(emptyTextNotified.count(), 1);
    EXPECT_EQ(list.emptyText(), QStringLiteral("No monitors match \u201Czzz here\u201D."));

    // Pausing writes the monitor's own file.
    navigation.setMonitorSearch(QString());
    // The search was cleared first, because row 0 would not exist while nothing matches. The new
    // state is read right after the call, with no event loop turn in between.
    list.setPaused(QStringLiteral("a-orders.sql"), true);
    EXPECT_TRUE(center->item(QStringLiteral("a-orders.sql"))->isPaused);
    EXPECT_EQ(role(0, MonitorListModel::StateTextRole).toString(), QStringLiteral("Paused"));
    EXPECT_FALSE(role(0, MonitorListModel::CheckEnabledRole).toBool());
}

TEST(MonitorPage, RowsFilterAndCSVExportNeutraliseFormulas)
{
    Home home;
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    // One cell starts like a formula and the other holds a comma and quotes, the cases that the
    // export has to treat specially. They are in place before the page asks for its rows.
    home.shared->rows = {{QStringLiteral("1"), QStringLiteral("=HYPERLINK(\"http://x\")")},
                         {QStringLiteral("2"), QStringLiteral("Bo, \"the\" builder")}};
    auto center = home.center();
    center->start(false, std::nullopt);
    SettingsNavigation navigation;
    MonitorsPaneModel pane(*center, &navigation);
    MonitorPageModel page;
    page.setPane(&pane);
    page.setMonitorID(QStringLiteral("orders.sql"));
    // No check is requested: giving the page its pane and monitor is enough to make it load the
    // rows, though not at once.
    ASSERT_TRUE(spinUntil([&] { return page.rowsLoaded(); }));
    EXPECT_EQ(page.shownRowCount(), 2);
    // The text goes on with the time of the check, which differs from run to run, so just the
    // start is compared.
    EXPECT_TRUE(page.rowsSubtitle().startsWith(QStringLiteral("2 rows \u00B7 2 columns \u00B7 as of ")));
    EXPECT_EQ(page.tiles()[0].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("2"));

    const QString file = home.dir.filePath(QStringLiteral("out.csv"));
    page.exportCSV(file);
    EXPECT_EQ(page.exported(), QStringLiteral("Saved out.csv"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The cell starting with "=" gets an apostrophe in front, so a spreadsheet takes it as text.
    // It also contains quotes, so it is enclosed in quotes and those inside are doubled. "Bo,
    // "the" builder" is quoted for its comma and quotes but gets no apostrophe. Plain cells stay
    // bare, and lines end in a carriage return and line feed.
    EXPECT_EQ(QString::fromUtf8(written.readAll()),
              QStringLiteral("id,name\r\n1,\"'=HYPERLINK(\"\"http://x\"\")\"\r\n2,\"Bo, \"\"the\"\" builder\"\r\n"));

    // The filter narrows what is exported; the subtitle keeps counting all.
    page.setFilter(QStringLiteral("builder"));
    EXPECT_EQ(page.shownRowCount(), 1);
    EXPECT_TRUE(page.rowsSubtitle().startsWith(QStringLiteral("2 rows")));
    // The target lies below out.csv, which is a plain file, so it cannot be opened. The failure
    // must replace the earlier "Saved" message.
    page.exportCSV(file + QStringLiteral("/inside-a-file.csv"));
    EXPECT_TRUE(page.exported().startsWith(QStringLiteral("Could not save: ")));

    // Header actions: Check Now reaches the watch center; Mark as Seen is absent with nothing new.
    EXPECT_TRUE(page.canCheck());
    EXPECT_FALSE(page.showsMarkSeen());
    page.checkNow();
    // Waits for the writes as well as the count, so the test does not end and remove its folder
    // while the state is still being saved.
    ASSERT_TRUE(spinUntil([&] { return center->item(QStringLiteral("orders.sql"))->matchCount == 2 && center->writesIdle(); }));
}

// No monitor yet and a connector whose provider has recommended monitors:
// the empty state makes the Connectors pane's offer, and adding leaves the
// empty state for the list.
TEST(MonitorsPane, TheEmptyStateOffersTheRecommendedMonitors)
{
    Home home;
    {
        // The inner block closes the file, and so flushes it, before the center is built. This
        // goes through the build's own connector store; the fixture's shared list serves the
        // "test" provider alone.
        QFile file(home.paths.connectorsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"([{"isDefault": true, "name": "laptop", "provider": "localdev", "settings": {}}])");
    }
    auto center = home.center();
    center->start(false, std::nullopt);
    SettingsNavigation navigation;
    MonitorsPaneModel pane(*center, &navigation);
    ASSERT_EQ(pane.page(), u"empty"_s);
    // Asserted rather than expected, because the lines below use the pointer.
    ASSERT_NE(pane.offer(), nullptr);
    EXPECT_EQ(pane.offer()->state(), u"offer"_s);
    EXPECT_EQ(pane.offer()->providers(), QStringList{u"localdev"_s});
    pane.offer()->addAll();
    // Adding does not finish within the call, so the test waits until both monitors are listed and
    // their writes are done.
    ASSERT_TRUE(spinUntil([&] { return center->writesIdle() && center->items().size() == 2; }));
    QStringList names;
    for (const WatchCenter::Item &item : center->items())
        names.append(item.name);
    // The order of the monitors is not what is tested here, so the names are sorted before
    // comparing. They are the recommended ones of localdev, not its whole set of eight examples.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"Port conflicts"_s, u"Processes over 4 GB"_s}));
    // Nobody changed the route: the pane leaves the empty state by itself once there are monitors
    // to list.
    EXPECT_EQ(pane.page(), u"list"_s);
}

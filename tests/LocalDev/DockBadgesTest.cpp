// The taskbar badges connector over a source that replays what was heard:
// the badge-count rule, the query words, the rows and the counts remembered
// between checks, the items and the picker, and the command line's answer.

#include "LocalDev/DockBadges.h"

#include "Connectors/WatchDefinition.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Tests hold this through a shared pointer and change its public fields between provider calls, so
// the next call reads the new state. It keeps no history of its own: anything remembered between
// checks has to come from the DockBadgeMemory.
class ReplayedDockBadges final : public DockBadgeSource {
public:
    bool isTrusted() const override { return trusted; }
    QList<DockApp> dockApps() const override { return apps; }
    // No name lookup is replayed, so the names asserted below come from the DockApp values
    // themselves.
    std::optional<QString> appName(const QString &) const override { return std::nullopt; }
    bool knowsCounts(double) const override { return known; }
    bool trusted = true;
    bool known = true;
    QList<DockApp> apps;
};

DockApp dockBadgesApp(const QString &id, std::optional<QString> badge)
{
    return DockApp{id + u" app"_s, id, QUrl::fromLocalFile(u"/usr/share/applications/"_s + id + u".desktop"_s), std::move(badge)};
}

TEST(DockBadgesTest, CountsBadgesByTheBadgeRule)
{
    // Blank text is no badge, while a mark that is not a plain number still counts as 1, "0"
    // included. Grouping signs and a trailing plus are dropped, so "1,234" and "1.234" both give
    // 1234, but "1.2k" falls back to 1. So do the Arabic-Indic digit and the 25-digit number,
    // which does not fit a qint64.
    const QList<std::pair<std::optional<QString>, std::optional<qint64>>> table = {
        {std::nullopt, std::nullopt}, {u"   "_s, std::nullopt}, {u"\u2022"_s, 1}, {u"!"_s, 1}, {u"0"_s, 1},
        {u"3"_s, 3}, {u" 12 "_s, 12}, {u"99+"_s, 99}, {u"1,234"_s, 1234}, {u"1.234"_s, 1234}, {u"1 2"_s, 12},
        {u"1.2k"_s, 1}, {u"New"_s, 1}, {u"-3"_s, 1}, {u"\u0663"_s, 1}, {u"1234567890123456789012345"_s, 1},
    };
    for (const auto &[badge, count] : table)
        EXPECT_EQ(DockApp::count(badge), count) << badge.value_or(u"(none)"_s).toStdString();
}

TEST(DockBadgesTest, ReadsAndWritesTheQueryWords)
{
    const QString threshold = u"dockbadges.threshold"_s;
    EXPECT_EQ(DockBadgesQuery::parse(u""_s, threshold), DockBadgesQuery{});
    // Keys match in any letter case, app:ALL adds no id to the list, and a leading plus is
    // accepted, which leaves one app and a limit of 3.
    EXPECT_EQ(DockBadgesQuery::parse(u"app:ALL APP:thunderbird above:+3"_s, threshold),
              (DockBadgesQuery{{u"thunderbird"_s}, 3}));
    // The sentences are compared word for word, so rewording a message means changing it here too.
    // A repeated above: is refused even though both of its values are valid.
    const QList<std::pair<QString, QString>> refusals = {
        {u"above:-1"_s, u"above:-1 is not a count: write a whole number, like above:10."_s},
        {u"above:2.5"_s, u"above:2.5 is not a count: write a whole number, like above:10."_s},
        {u"above:3 above:4"_s, u"above: is given twice; give it once."_s},
        {u"app:"_s, u"\"app:\" is not a filter: write key:value, like app:thunderbird. Use app: or above:."_s},
        {u"colour:red"_s, u"Unknown filter \"colour:\". Use app: or above:."_s},
    };
    for (const auto &[text, sentence] : refusals) {
        try {
            DockBadgesQuery::parse(text, threshold);
            ADD_FAILURE() << text.toStdString();
        } catch (const DockBadgesError &error) {
            EXPECT_EQ(error.message(), sentence);
        }
    }
    // The monitor kind decides which words are allowed: above: parses for the threshold kind and
    // throws for this one.
    EXPECT_THROW(DockBadgesQuery::parse(u"above:5"_s, u"dockbadges.new"_s), DockBadgesError);
    // A limit of 0 is left out of the written query and an empty app list is written as app:all.
    // Reading the text back must give an equal value.
    const DockBadgesQuery two{{u"thunderbird"_s, u"discord"_s}, 0};
    EXPECT_EQ(two.query(), u"app:thunderbird app:discord"_s);
    EXPECT_EQ(DockBadgesQuery::fromQuery(two.query()), two);
    EXPECT_EQ(DockBadgesQuery{}.query(), u"app:all"_s);
}

TEST(DockBadgesTest, RisingMonitorsCompareWithTheirLastRealCheck)
{
    QTemporaryDir home;
    const LocalConnectorStore store(home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    auto source = std::make_shared<ReplayedDockBadges>();
    const DockBadgesProvider provider(store, source, std::make_shared<DockBadgeMemory>());
    WatchDefinition monitor;
    monitor.id = u"mail.sql"_s;
    monitor.kind = u"dockbadges.new"_s;
    // queryProblem hands the refusal back as a sentence, where parse throws it.
    EXPECT_EQ(provider.queryProblem(monitor.kind, u"above:1"_s), u"above: is for Badge over a threshold."_s);
    try {
        provider.run(monitor, QueryTags::scheduled(monitor.id));
        ADD_FAILURE();
    } catch (const DockBadgesError &error) {
        EXPECT_EQ(error.message(), u"No Dock badges connector yet. Add one in Connectors."_s);
    }
    // The name is trimmed before it is stored, as the next message shows with "dock". A second
    // connector is refused even under another name, since there is one taskbar per computer.
    provider.add({{u"name"_s, u" dock "_s}});
    EXPECT_EQ(provider.problemAdding({{u"name"_s, u"other"_s}}), u"This computer's taskbar is already added as dock."_s);

    // The tag decides whether a run updates the remembered counts: a scheduled one does, a one-off
    // does not.
    const auto check = [&](const QString &tag) { return provider.run(monitor, tag).result.rows; };
    source->apps = {dockBadgesApp(u"thunderbird"_s, u"3"_s), dockBadgesApp(u"slack"_s, std::nullopt)};
    auto rows = check(QueryTags::scheduled(monitor.id));
    ASSERT_EQ(rows.size(), 1);
    // With nothing remembered yet the earlier count is empty, and the badge still counts as risen.
    // Slack has no badge and so gets no row.
    EXPECT_EQ(rows[0], (ResultRow{u"thunderbird app"_s, u"3"_s, u"3"_s, std::nullopt, u"true"_s,
                                  u"file:///usr/share/applications/thunderbird.desktop"_s, u"thunderbird"_s}));
    source->apps[0].badge = u"5"_s;
    // A test run reads the counts but leaves them.
    EXPECT_EQ(check(QueryTags::oneOff())[0][3], u"3"_s);
    // The one-off run left 3 in memory, so 5 is again compared with 3. This scheduled run then
    // stores 5.
    rows = check(QueryTags::scheduled(monitor.id));
    EXPECT_EQ(rows[0][3], u"3"_s);
    EXPECT_EQ(rows[0][4], u"true"_s);
    // A fall is remembered as well: 2 against 5 is no rise, but it becomes the new baseline, so
    // the following 3 against 2 is one.
    source->apps[0].badge = u"2"_s;
    EXPECT_EQ(check(QueryTags::scheduled(monitor.id))[0][4], u"false"_s);
    source->apps[0].badge = u"3"_s;
    EXPECT_EQ(check(QueryTags::scheduled(monitor.id))[0][4], u"true"_s);

    // Until something is heard the answer is incomplete and nothing is kept.
    source->known = false;
    source->apps[0].badge = u"9"_s;
    const QueryAnswer unknown = provider.run(monitor, QueryTags::scheduled(monitor.id));
    EXPECT_FALSE(unknown.isComplete);
    EXPECT_TRUE(unknown.result.rows.isEmpty());
    EXPECT_EQ(unknown.warnings.size(), 1);
    source->known = true;
    // The baseline is still the 3 from the last complete check. Had the incomplete run stored its
    // 9, this would read 9.
    EXPECT_EQ(check(QueryTags::scheduled(monitor.id))[0][3], u"3"_s);

    monitor.kind = u"dockbadges.threshold"_s;
    // Naming an app the source does not list gives a warning, so the empty answer is not mistaken
    // for an app without a badge.
    monitor.body = u"app:nothere"_s;
    const QueryAnswer missing = provider.run(monitor, QueryTags::scheduled(monitor.id));
    EXPECT_TRUE(missing.result.rows.isEmpty());
    EXPECT_EQ(missing.warnings.size(), 1);
    // The limit is exclusive: the badge is 9 here and gives no row, while 10 does.
    monitor.body = u"above:9"_s;
    EXPECT_TRUE(provider.run(monitor, {}).result.rows.isEmpty());
    source->apps[0].badge = u"10"_s;
    EXPECT_EQ(provider.run(monitor, {}).result.rows.size(), 1);
    EXPECT_EQ(provider.context(monitor),
              (QList<ItemDetailFact>{{u"Apps"_s, u"Every app heard"_s}, {u"Alerts on"_s, u"a badge over 9"_s}}));

    source->trusted = false;
    EXPECT_EQ(provider.connectors()[0].problem, u"No desktop session bus is reachable."_s);
}

TEST(DockBadgesTest, ItemsDetailsAndThePicker)
{
    QTemporaryDir home;
    const LocalConnectorStore store(home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    // Stored directly rather than through provider.add, so this test starts with a connector in
    // place.
    store.add(StoredConnector{u"dockbadges"_s, u"dock"_s, {}, true, std::nullopt}, std::nullopt);
    auto source = std::make_shared<ReplayedDockBadges>();
    source->apps = {dockBadgesApp(u"thunderbird"_s, u"7"_s), dockBadgesApp(u"slack"_s, std::nullopt)};
    const DockBadgesProvider provider(store, source, std::make_shared<DockBadgeMemory>());
    // The saved row differs from the live source on purpose: it says 5 where the source says 7,
    // and its web address must not reach the item's url.
    const SavedFieldValues row{{u"APP"_s, u"Mail"_s}, {u"BADGE"_s, u"5"_s}, {u"WAS"_s, u"3"_s},
                               {u"APP_URL"_s, u"https://example.com/x.desktop"_s}, {u"KEY"_s, u"thunderbird"_s}};
    const auto item = provider.item(row, u"dockbadges.new"_s);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->state, u"badge 5"_s);
    EXPECT_EQ(item->facts, (QList<ItemDetailFact>{{u"Badge"_s, u"5, up from 3"_s}}));
    EXPECT_EQ(item->glance, QStringList{u"was 3"_s});
    EXPECT_EQ(item->url, std::nullopt);
    EXPECT_EQ(item->openTitle, u"Open Mail"_s);
    // A badge alone does not identify an app, so no item is made.
    EXPECT_EQ(provider.item({{u"BADGE"_s, u"1"_s}}, u"dockbadges.new"_s), std::nullopt);

    // The app is found by KEY, not by its shown name: "Mail" still reaches thunderbird, and the
    // live 7 is added as the last fact.
    const ItemDetail live = provider.detail(row, u"dockbadges.new"_s, std::nullopt);
    EXPECT_EQ(live.facts.last(), (ItemDetailFact{u"Now"_s, u"7"_s}));
    EXPECT_TRUE(live.isLive);
    SavedFieldValues slack = row;
    // insert replaces the copied KEY. An app that is listed without a badge reads as cleared,
    // while one that is not listed at all throws.
    slack.insert(u"KEY"_s, u"slack"_s);
    EXPECT_EQ(provider.detail(slack, u"dockbadges.new"_s, std::nullopt).state, u"cleared"_s);
    SavedFieldValues gone = row;
    gone.insert(u"KEY"_s, u"gone"_s);
    EXPECT_THROW(provider.detail(gone, u"dockbadges.new"_s, std::nullopt), DockBadgesError);

    const QList<Choice> choices = provider.choices(ChoiceList(u"apps"_s, {}, {}), std::nullopt);
    // More than two choices are allowed, but those after the first two must not offer slack again.
    ASSERT_GE(choices.size(), 2);
    EXPECT_EQ(choices[0], (Choice{u"thunderbird"_s, u"thunderbird app"_s, u"Badge 7"_s}));
    for (const Choice &choice : choices.mid(2))
        EXPECT_NE(choice.id, u"slack"_s);
    EXPECT_THROW(provider.choices(ChoiceList(u"channels"_s, {}, {}), std::nullopt), DockBadgesError);

    // The command line hears nothing, and says so rather than answering no rows.
    const DockBadgesProvider unheard(store, std::make_shared<UnheardDockBadges>(), std::make_shared<DockBadgeMemory>());
    // The store already holds a connector, so the refusal comes from the source and not from a
    // missing connector.
    WatchDefinition monitor;
    monitor.kind = u"dockbadges.threshold"_s;
    try {
        unheard.run(monitor, {});
        ADD_FAILURE();
    } catch (const DockBadgesError &error) {
        EXPECT_EQ(error.message(), u"Badge counts are heard only while the Quenlark application runs."_s);
    }
}

} // namespace

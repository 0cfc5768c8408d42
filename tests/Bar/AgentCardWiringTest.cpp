// The agent card's wiring: what its open and switch buttons do on each
// surface, and which alerts give the card a web link.
#include "Agents/AgentCardWiring.h"

#include "Connectors/Items.h"

#include <gtest/gtest.h>

namespace {

// Leaving openTitle out gives a detail without a title of its own, so a link then has to take its
// title from the item title passed beside it.
ItemDetail detail(const QString &url, std::optional<QString> openTitle = std::nullopt)
{
    ItemDetail item;
    item.url = QUrl(url);
    item.openTitle = std::move(openTitle);
    return item;
}

} // namespace

// Each row pairs a detail with a fallback title and names the title the link should carry. The
// first three rows have a fallback title at hand, so a missing link there comes from the absent
// detail or the scheme. The last row is the reverse: a good address with no title to show.
TEST(AgentCardLinks, OnlyWebAddressesWithATitle)
{
    const QString monitorTitle = QStringLiteral("Open in GitHub");
    struct Case {
        const char *what;
        std::optional<ItemDetail> detail;
        std::optional<QString> itemTitle;
        std::optional<QString> title; // none: no link
    };
    const Case cases[] = {
        {"no detail", std::nullopt, monitorTitle, std::nullopt},
        {"a mail address", detail(QStringLiteral("mailto:a@example.com")), monitorTitle, std::nullopt},
        {"a file", detail(QStringLiteral("file:///etc/passwd")), monitorTitle, std::nullopt},
        {"upper-case HTTPS", detail(QStringLiteral("HTTPS://example.com/pr/1")), monitorTitle, monitorTitle},
        {"the detail's own title", detail(QStringLiteral("http://example.com"), QStringLiteral("Open the run")),
         monitorTitle, QStringLiteral("Open the run")},
        {"no title anywhere", detail(QStringLiteral("https://example.com")), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<CardAction> link = AgentCardLinks::link(c.detail, c.itemTitle);
        EXPECT_EQ(link.has_value(), c.title.has_value()) << c.what;
        // The presence check above does not stop the test, so both optionals are tested here
        // before either is dereferenced.
        if (link && c.title) {
            EXPECT_EQ(link->title, *c.title) << c.what;
        }
    }
}

TEST(AgentCardLinks, ASessionOnAnAlertOfOneRowLinksToItsItem)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    NewRow row;
    WatchAlert oneRow = WatchAlert::make(QUuid::createUuid(), QStringLiteral("prs"), QStringLiteral("PRs"), now,
                                         AlertRule::newRows(), 1, 1, {row}, QStringLiteral("github.pulls"),
                                         std::nullopt, std::nullopt);
    // The copy keeps the same monitor and differs in its id and row count. It needs the new id
    // because a session names its alert by id; with a shared one, onOne and onTwo would point at
    // the same alert.
    WatchAlert twoRows = oneRow;
    twoRows.id = QUuid::createUuid();
    twoRows.rows = {row, row};
    auto session = [&](AgentRecord::Subject subject) {
        return AgentRecord::make(QUuid::createUuid(), AgentKind::claude, subject, QStringLiteral("t"),
                                 QStringLiteral("/w"), now);
    };
    const AgentRecord onOne = session(AgentRecord::Subject::forAlert(oneRow.id));
    const AgentRecord onTwo = session(AgentRecord::Subject::forAlert(twoRows.id));
    const AgentRecord onMonitor = session(AgentRecord::Subject::forMonitor(QStringLiteral("prs")));
    AgentCardLinks::Lookups lookups;
    lookups.record = [&](const QUuid &id) -> std::optional<AgentRecord> {
        for (const AgentRecord &r : {onOne, onTwo, onMonitor})
            if (r.id == id)
                return r;
        return std::nullopt;
    };
    lookups.alerts = {oneRow, twoRows};
    // The two optionals say different things: an empty outer one is the answer for a monitor other
    // than "prs", while an empty inner one would mean a known monitor without a title.
    lookups.itemOpenTitle = [](const QString &monitor) -> std::optional<std::optional<QString>> {
        if (monitor != QLatin1String("prs"))
            return std::nullopt;
        return std::optional<QString>(QStringLiteral("Open in GitHub"));
    };
    // The same web address is answered for whichever alert is asked about, so the refusal for
    // onTwo below cannot come from a missing address.
    lookups.detail = [](const WatchAlert &) { return detail(QStringLiteral("https://example.com/pr/7")); };
    const auto link = AgentCardLinks::of(onOne.id, lookups);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->url, QUrl(QStringLiteral("https://example.com/pr/7")));
    EXPECT_FALSE(AgentCardLinks::of(onTwo.id, lookups));
    EXPECT_FALSE(AgentCardLinks::of(onMonitor.id, lookups));
    EXPECT_FALSE(AgentCardLinks::of(QUuid::createUuid(), lookups));
}

TEST(AgentCardWiring, OpenAndSwitchFollowTheSurfaceTheCardWasBuiltOn)
{
    QStringList calls;
    // Each callback adds a word to one shared list, so comparing the whole list checks which
    // callbacks ran, in what order, and that no other did. The inner lambdas refer to the list in
    // the test body, which outlives this call.
    auto actions = [&calls](bool bar) {
        AgentCardWiring::Actions a;
        a.bar = bar;
        a.close = [&calls] { calls << QStringLiteral("close"); };
        a.showInbox = [&calls](const QUuid &) { calls << QStringLiteral("inbox"); };
        a.openAgentPage = [&calls](const QUuid &) { calls << QStringLiteral("page"); };
        a.showInBar = [&calls](const QUuid &) { calls << QStringLiteral("bar card"); };
        a.switchCard = [&calls](const QUuid &) { calls << QStringLiteral("island card"); };
        a.follow = [&calls](const QString &monitor, const CardAction &) { calls << QStringLiteral("follow ") + monitor; };
        return a;
    };
    const QUuid session = QUuid::createUuid();
    const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const CardAction link{QStringLiteral("Open"), QUrl(QStringLiteral("https://example.com")), true};

    AgentCardWiring onBar(session, QStringLiteral("prs"), link, actions(true));
    EXPECT_EQ(onBar.openHelp(), QStringLiteral("Open in the Inbox"));
    // On the bar, open() closes the card before it shows the inbox, and show() goes to the bar's
    // card. The link is followed for the monitor given above.
    onBar.open();
    onBar.show(other);
    onBar.follow();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("close"), QStringLiteral("inbox"), QStringLiteral("bar card"),
                                  QStringLiteral("follow prs")}));

    // Both wirings write to the same list, so the bar's four entries must go before the island's
    // are compared.
    calls.clear();
    AgentCardWiring onIsland(session, std::nullopt, link, actions(false));
    EXPECT_EQ(onIsland.openHelp(), QStringLiteral("Open in Quenlark, with its terminal"));
    onIsland.open();
    onIsland.show(other);
    onIsland.follow(); // no monitor: nothing to follow for
    EXPECT_EQ(calls, (QStringList{QStringLiteral("close"), QStringLiteral("page"), QStringLiteral("island card")}));
}

// What the settings window hears of the agent sessions: the Agents row's
// count of running sessions and its dot, a session page's title and
// subtitle, and a change whenever the hub publishes one.
#include "FakeHub.h"

#include "Agents/AgentSettingsFacts.h"
#include "Agents/AgentsPaneRules.h"

#include <gtest/gtest.h>

TEST(AgentSettingsFacts, CountDotTitleAndSubtitleFollowTheHub)
{
    FakeHub hub;
    AgentSettingsFacts facts(&hub);
    int changes = 0;
    QObject::connect(&facts, &SettingsAgentFacts::changed, [&] { ++changes; });
    EXPECT_EQ(facts.live(), 0);
    EXPECT_FALSE(facts.needsYou());

    const QDateTime start(QDate(2026, 12, 17), QTime(10, 0), QTimeZone::utc());
    const AgentRecord working = fixtureRecord(QStringLiteral("Fix the import"), start);
    const AgentRecord asking = fixtureRecord(QStringLiteral("Check the deploy"), start.addSecs(60));
    const AgentRecord ended = fixtureRecord(QStringLiteral("Old"), start.addSecs(120));
    hub.list = {ended, asking, working};
    hub.states.insert(working.id, AgentState::of(AgentState::Kind::working));
    hub.states.insert(asking.id, AgentState::of(AgentState::Kind::yourTurn));
    Q_EMIT hub.changed();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(facts.live(), 2); // the ended one does not count
    EXPECT_FALSE(facts.needsYou());
    hub.states.insert(asking.id, AgentState::needsYou(QStringLiteral("Run it?")));
    EXPECT_TRUE(facts.needsYou());

    EXPECT_EQ(facts.title(working.id), QStringLiteral("Fix the import"));
    EXPECT_EQ(facts.subtitle(working.id),
              AgentsPaneRules::subtitle(working, hub.state(working.id), QTimeZone::systemTimeZone(), QLocale()));
    EXPECT_FALSE(facts.subtitle(working.id).isEmpty());
    EXPECT_EQ(facts.title(QUuid::createUuid()), std::nullopt);
    EXPECT_EQ(facts.subtitle(QUuid::createUuid()), QString());
}

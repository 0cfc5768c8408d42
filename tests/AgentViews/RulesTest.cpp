// The decisions of the agent card, the session actions, the dock and the
// Agents pane, over a fake hub with fixture sessions.
#include "FakeHub.h"

#include "Agents/AgentCardRules.h"
#include "Agents/AgentDockRules.h"
#include "Agents/AgentSessionActions.h"
#include "Agents/AgentsPaneRules.h"

#include <gtest/gtest.h>

namespace {

// A fixed zone and locale are passed to the rules that format times, so expected words such as "16
// Dec 2026, 08:15" hold on a machine with other settings. Despite its name, c is British English
// and not Qt's C locale.
const QTimeZone utc = QTimeZone::utc();
const QLocale c(QLocale::English, QLocale::UnitedKingdom);

// Times fall on 17 December 2026 unless a day is given, so a test spells out the day only when it
// needs another date.
QDateTime at(int hour, int minute, int day = 17)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), utc);
}

} // namespace

TEST(AgentCardRules, SwitcherRunsOverTheMonitorsLiveSessionsOldestFirst)
{
    FakeHub hub;
    const AgentRecord a = fixtureRecord(QStringLiteral("a"), at(10, 0));
    const AgentRecord b = fixtureRecord(QStringLiteral("b"), at(10, 5));
    const AgentRecord cc = fixtureRecord(QStringLiteral("c"), at(10, 10));
    // This session is older than the other three, so it would head the oldest-first list if the
    // monitor m2 did not keep it out.
    AgentRecord other = fixtureRecord(QStringLiteral("other"), at(9, 0), AgentKind::codex, QStringLiteral("m2"));
    hub.list = {cc, other, b, a}; // newest first, as the hub keeps them
    for (const AgentRecord &r : hub.list)
        hub.states.insert(r.id, AgentState::of(AgentState::Kind::working));
    // The lambda holds the hub by reference and looks the state up on each call, so the later
    // switch of a to ended reaches siblings without a new callback.
    auto state = [&hub](const QUuid &id) { return hub.state(id); };

    const QList<QUuid> ids = AgentCardRules::siblings(hub.list, b.id, state);
    EXPECT_EQ(ids, (QList<QUuid>{a.id, b.id, cc.id}));
    // The index is zero-based and the words are one-based: index 1 of 3 reads "2 of 3". Stepping
    // goes round at the end, so next(2, 3) is 0 and leads from the last session back to a.
    EXPECT_EQ(AgentCardRules::counter(1, 3), QStringLiteral("2 of 3"));
    EXPECT_EQ(ids[AgentCardRules::before(1, 3)], a.id);
    EXPECT_EQ(ids[AgentCardRules::next(1, 3)], cc.id);
    EXPECT_EQ(ids[AgentCardRules::next(2, 3)], a.id);

    // An ended session is listed last, after the running ones.
    hub.states.insert(a.id, AgentState::of(AgentState::Kind::ended));
    // By start time a would still come first. Its ended state outweighs that, which gives b, cc,
    // a.
    EXPECT_EQ(AgentCardRules::siblings(hub.list, a.id, state), (QList<QUuid>{b.id, cc.id, a.id}));
    // No monitor, or no record: the session alone.
    EXPECT_EQ(AgentCardRules::siblings(hub.list, QUuid::createUuid(), state).size(), 1);
}

TEST(AgentCardRules, SubjectLineWordsFooterAndHeight)
{
    const AgentRecord alertSession = fixtureRecord(QStringLiteral("3 new in Open PRs"), at(9, 30));
    const AgentAlertFact today{WatchAlert::Status::new_, false, QStringLiteral("Fix login"), at(8, 15)};
    // The time passed here is now, 12:00 on the 17th. An alert found at 08:15 the same day shows
    // its time alone, and the copy moved to the 16th shows the date as well.
    const auto line = AgentCardRules::subjectLine(alertSession, today, at(12, 0), utc, c);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->what, QStringLiteral("Fix login"));
    EXPECT_EQ(line->when, QStringLiteral("08:15"));
    AgentAlertFact yesterday = today;
    yesterday.detectedAt = at(8, 15, 16);
    EXPECT_EQ(AgentCardRules::subjectLine(alertSession, yesterday, at(12, 0), utc, c)->when,
              QStringLiteral("16 Dec 2026, 08:15"));

    AgentRecord monitorSession = alertSession;
    monitorSession.subject = AgentRecord::Subject::forMonitor(QStringLiteral("m1"));
    // Without an alert fact the line takes fixed words and the session's own start, 09:30, where
    // the alert session above showed the alert's headline and detection time.
    EXPECT_EQ(AgentCardRules::subjectLine(monitorSession, std::nullopt, at(12, 0), utc, c),
              (AgentCardRules::SubjectLine{QStringLiteral("The monitor, as it is now"), QStringLiteral("09:30")}));
    EXPECT_EQ(AgentCardRules::firstMessage(monitorSession),
              QStringLiteral("> Help me with this Quenlark monitor: 3 new in Open PRs"));
    // With no record there is nothing to describe, so the result is empty, and callers must test
    // it before reading what or when.
    EXPECT_FALSE(AgentCardRules::subjectLine(std::nullopt, std::nullopt, at(12, 0), utc, c));

    using K = AgentState::Kind;
    // Preparing wins over any activity text: "Reading" and the count 3 are both passed and neither
    // shows. Once the session works, the activity text is shown as it is. Without one, working
    // with 0 reads "Investigating…" and starting with 2 reads "Working…".
    EXPECT_EQ(AgentCardRules::workingWords(AgentState::of(K::preparing), QStringLiteral("Reading"), 3),
              QStringLiteral("Gathering the alert\u2019s context\u2026"));
    EXPECT_EQ(AgentCardRules::workingWords(AgentState::of(K::working), QStringLiteral("Reading files"), 3),
              QStringLiteral("Reading files"));
    EXPECT_EQ(AgentCardRules::workingWords(AgentState::of(K::working), std::nullopt, 0), QStringLiteral("Investigating\u2026"));
    EXPECT_EQ(AgentCardRules::workingWords(AgentState::of(K::starting), std::nullopt, 2), QStringLiteral("Working\u2026"));

    // A failed session with no alert and no words has no footer.
    EXPECT_FALSE(AgentCardRules::showsFooter(false, AgentState::failed(QStringLiteral("x")), false));
    // The footer is worth exactly 44: 154.94 without it and 198.94 with it, for the same 100 of
    // content. A change to the card's fixed parts moves both numbers, a change to the footer only
    // the second.
    EXPECT_DOUBLE_EQ(AgentCardRules::contentHeight(100, false), 154.94017094017094);
    EXPECT_TRUE(AgentCardRules::showsFooter(false, AgentState::of(K::ended), true));
    // A session that needs the user gets a footer even with no alert and no words, unlike the
    // failed one above.
    EXPECT_TRUE(AgentCardRules::showsFooter(false, AgentState::needsYou(), false));
    EXPECT_DOUBLE_EQ(AgentCardRules::contentHeight(100, true), 198.94017094017094);

    EXPECT_EQ(AgentCardRules::accent(AgentKind::claude), QColor(217, 119, 87));
    // An agent without an accent of its own and a missing agent both give an empty result, so the
    // caller has to supply a fallback colour.
    EXPECT_FALSE(AgentCardRules::accent(AgentKind::codex));
    EXPECT_FALSE(AgentCardRules::accent(std::nullopt));
}

// The step is the length divided by 40, rounded up, and at least 1. So 400 characters go in 40
// steps of 10, while 401 need a step of 11 and finish in 37. Short replies go one character at a
// time and take fewer than 40 steps.
TEST(AgentCardRules, TypingPaceFinishesAnyReplyInFortySteps)
{
    struct Case {
        int characters;
        int step;
        int steps;
    };
    for (const Case &k : {Case{10, 1, 10}, Case{40, 1, 40}, Case{400, 10, 40}, Case{401, 11, 37}, Case{0, 1, 0}}) {
        const int step = AgentCardRules::typingStep(k.characters);
        EXPECT_EQ(step, k.step) << k.characters;
        // This division rounds up so that a last, shorter step counts too: (401 + 10) / 11 is 37.
        // It also needs the step of 1 for an empty reply, since a step of 0 would divide by zero.
        EXPECT_EQ((k.characters + step - 1) / step, k.steps) << k.characters;
    }
    // Characters are what a reader sees: a flag and an accented letter are one each.
    const QString text = QStringLiteral("a\U0001F1EB\U0001F1F7e\u0301z");
    // The text is 8 UTF-16 units long: 1 for a, 4 for the flag, 2 for e with its combining accent
    // and 1 for z. QString::size() would say 8, and cutting after 2 units would split the flag in
    // the middle of a surrogate pair.
    EXPECT_EQ(AgentCardRules::characterCount(text), 4);
    EXPECT_EQ(AgentCardRules::firstCharacters(text, 2), QStringLiteral("a\U0001F1EB\U0001F1F7"));
}

TEST(AgentSessionActions, OfferedByStateAndRecord)
{
    FakeHub hub;
    AgentRecord record = fixtureRecord(QStringLiteral("s"), at(9, 0));
    hub.list = {record};
    using A = AgentSessionActions::First;
    using K = AgentState::Kind;
    // The first action also decides the help on Archive: with stop on offer the help warns that
    // archiving will stop the session, and with none it speaks of putting it away alone.
    EXPECT_EQ(AgentSessionActions::first(AgentState::of(K::preparing)), A::none);
    EXPECT_EQ(AgentSessionActions::archiveHelp(A::none), QStringLiteral("Put it away"));
    EXPECT_EQ(AgentSessionActions::first(AgentState::of(K::working)), A::stop);
    EXPECT_EQ(AgentSessionActions::archiveHelp(A::stop), QStringLiteral("Stop it and put it away"));
    EXPECT_EQ(AgentSessionActions::first(AgentState::failed(QStringLiteral("no"))), A::resume);
    EXPECT_EQ(AgentSessionActions::menu(AgentState::of(K::preparing), record), QStringList{QStringLiteral("Archive")});

    // Archiving a running session stops it and archives the record in one step.
    AgentSessionActions::perform(hub, record.id, QStringLiteral("Archive"));
    // The lists are compared whole, so this pins the order too: the stop comes before the record
    // is replaced, and nothing else is called.
    EXPECT_EQ(hub.calls, (QStringList{QStringLiteral("stop ") + record.id.toString(),
                                      QStringLiteral("replace ") + record.id.toString()}));
    ASSERT_TRUE(hub.record(record.id));
    EXPECT_TRUE(hub.record(record.id)->archived);
    // perform was given only the id, so the local record still has archived unset. The changed
    // copy has to be read back from the hub, and its flag is what turns Archive into Unarchive and
    // picks the archived wording below.
    EXPECT_EQ(AgentSessionActions::menu(AgentState::of(K::ended), hub.record(record.id)),
              (QStringList{QStringLiteral("Resume"), QStringLiteral("Unarchive")}));
    EXPECT_EQ(AgentSessionActions::endedText(hub.record(record.id)), QStringLiteral("This session is archived."));
    EXPECT_EQ(AgentSessionActions::endedText(std::nullopt), QStringLiteral("This session ended."));
    EXPECT_EQ(AgentSessionActions::overlay(AgentState::of(K::ended), true),
              AgentSessionActions::Overlay::endedOverTerminal);

    // A record that is gone: Archive only stops.
    hub.calls.clear();
    const QUuid gone = QUuid::createUuid();
    AgentSessionActions::perform(hub, gone, QStringLiteral("Archive"));
    // The calls were cleared first because the whole list is compared. One entry proves that no
    // replace was attempted for an id the hub has no record of.
    EXPECT_EQ(hub.calls, QStringList{QStringLiteral("stop ") + gone.toString()});

    AgentRecord cortex = fixtureRecord(QStringLiteral("c"), at(9, 0), AgentKind::cortex);
    // The button takes both the flag and the right agent: the Cortex session loses it when the
    // flag is false, and the default fixture session, a Claude Code one, has none even when it is
    // true.
    EXPECT_EQ(AgentSessionActions::setupButton(hub, cortex, true), QStringLiteral("Set Up Cortex Code"));
    EXPECT_EQ(AgentSessionActions::setupButton(hub, cortex, false), QString());
    EXPECT_EQ(AgentSessionActions::setupButton(hub, record, true), QString());
}

TEST(AgentDockRules, TabsShownSessionOfferedAgentsAndHeights)
{
    FakeHub hub;
    AgentRecord newer = fixtureRecord(QStringLiteral("n"), at(10, 0));
    // The copies keep newer's subject, so all three belong to the same dock, and they share its
    // start time as well. They need ids of their own because shown tells the tabs apart by id.
    AgentRecord older = newer;
    older.id = QUuid::createUuid();
    AgentRecord archived = newer;
    archived.id = QUuid::createUuid();
    archived.archived = true;
    const QList<AgentRecord> tabs = AgentDockRules::sessions({newer, archived, older}, newer.subject);
    ASSERT_EQ(tabs.size(), 2);
    // With no id given the choice falls on newer. An id in the last argument is followed when it
    // is among the tabs, and the archived id in the middle one is not, so it falls back to newer.
    // No tabs at all give an empty result.
    EXPECT_EQ(AgentDockRules::shown(tabs, std::nullopt, std::nullopt), newer.id);
    EXPECT_EQ(AgentDockRules::shown(tabs, std::nullopt, older.id), older.id);
    EXPECT_EQ(AgentDockRules::shown(tabs, archived.id, std::nullopt), newer.id);
    EXPECT_FALSE(AgentDockRules::shown({}, std::nullopt, std::nullopt));

    // The named agents narrow the available ones: vibe is named but not available, so nothing is
    // offered. With no naming, the available agents are offered as they are, and demo mode offers
    // every agent whatever is available.
    hub.availableKinds = {AgentKind::claude, AgentKind::codex};
    hub.named = QList<AgentKind>{AgentKind::vibe};
    EXPECT_TRUE(AgentDockRules::offered(hub, newer.subject).isEmpty());
    hub.named = std::nullopt;
    EXPECT_EQ(AgentDockRules::offered(hub, newer.subject), hub.availableKinds);
    hub.demo = true;
    EXPECT_EQ(AgentDockRules::offered(hub, newer.subject), AgentKinds::allCases());

    EXPECT_EQ(AgentDockRules::terminalHeight(500, 350), 350);
    // The result is the smaller of the two numbers but not less than 80, so 60 is raised to 80.
    EXPECT_EQ(AgentDockRules::terminalHeight(300, 60), 80);
    // A downward drag, a positive distance, shrinks the terminal: 300 - 200 is 100, raised to the
    // minimum of 120. Upwards, 300 + 400 is 700, cut to the limit of 500. The limit is applied
    // last: with room for only 100, the result is 100 and not 120.
    EXPECT_EQ(AgentDockRules::dragged(300, 200, 500), 120);
    EXPECT_EQ(AgentDockRules::dragged(300, -400, 500), 500);
    EXPECT_EQ(AgentDockRules::dragged(300, 250, 100), 100);
}

TEST(AgentsPaneRules, RowDetailSubtitleFiltersAndStrip)
{
    AgentRecord record = fixtureRecord(QStringLiteral("Fix login"), at(10, 0));
    record.workedFor = 120;
    // Two times play a part: the 10:00 given to the fixture is the one printed after "started",
    // and startedAt is when the current stretch of work began. At 11:30 that stretch is 30
    // minutes, which with the stored 120 seconds makes the 32 min below.
    record.startedAt = at(11, 0);
    EXPECT_EQ(AgentsPaneRules::subtitle(record, AgentState::of(AgentState::Kind::working), utc, c),
              QStringLiteral("Claude Code \u00B7 Working \u00B7 started 17 Dec 2026, 10:00"));
    // A working session's time grows by the time since it started.
    EXPECT_EQ(AgentsPaneRules::rowDetail(record, AgentState::needsYou(QStringLiteral("Run tests?")),
                                         AgentUsage{1000, 500, 700}, at(11, 30), utc, c),
              QStringLiteral("Claude Code \u00B7 Run tests? \u00B7 2k tokens \u00B7 32 min \u00B7 started 17 Dec 2026, 10:00"));
    // An ended one shows its stored time; a start in the future adds nothing.
    EXPECT_EQ(AgentsPaneRules::rowDetail(record, AgentState::of(AgentState::Kind::ended), std::nullopt, at(11, 30), utc, c),
              QStringLiteral("Claude Code \u00B7 2 min \u00B7 started 17 Dec 2026, 10:00"));
    // Here now is 10:30, half an hour before startedAt. Adding the difference would give minus 28
    // minutes, so it counts as nothing and the stored 2 min remain.
    EXPECT_EQ(AgentsPaneRules::rowDetail(record, AgentState::of(AgentState::Kind::working), std::nullopt, at(10, 30), utc, c),
              QStringLiteral("Claude Code \u00B7 2 min \u00B7 started 17 Dec 2026, 10:00"));

    AgentRecord archived = record;
    archived.archived = true;
    const QList<AgentRecord> all{archived, archived};
    // The flag chooses which side is counted, archived or not. It is the same flag that picks the
    // text for an empty list.
    EXPECT_EQ(AgentsPaneRules::count(all, false), 0);
    EXPECT_EQ(AgentsPaneRules::count(all, true), 2);
    EXPECT_EQ(AgentsPaneRules::emptyFilterText(false), QStringLiteral("Every session is archived."));
    EXPECT_EQ(AgentsPaneRules::emptyFilterText(true), QStringLiteral("Nothing archived."));

    AgentConversationSummary one(AgentKind::claude, QStringLiteral("/logs/a.jsonl"), at(10, 0));
    one.workingDirectory = QStringLiteral("/src/app");
    // One conversation and one session over an alert, both within the three days up to noon, give
    // counts of 1 and so the singular labels. The number of days goes into the first label.
    AgentPeriod period = AgentPeriod::make({one}, {record}, 3, at(12, 0), utc);
    const auto figures = AgentsPaneRules::strip(period);
    ASSERT_EQ(figures.size(), 4);
    EXPECT_EQ(figures[0], (AgentsPaneRules::Figure{QStringLiteral("1"), QStringLiteral("conversation, last 3 days")}));
    EXPECT_EQ(figures[1].label, QStringLiteral("project"));
    EXPECT_EQ(figures[2].label, QStringLiteral("tokens, Cortex not counted"));
    EXPECT_EQ(figures[3], (AgentsPaneRules::Figure{QStringLiteral("1"), QStringLiteral("alert handed over")}));

    // No setup state means the check has not answered yet, which is kept apart from an answer of
    // missing.
    EXPECT_EQ(AgentsPaneRules::setupCapsule(std::nullopt).text, QStringLiteral("Checking"));
    EXPECT_FALSE(AgentsPaneRules::setupCapsule(std::nullopt).dot);
    AgentSetupState missing;
    missing.kind = AgentSetupState::Kind::missing;
    EXPECT_EQ(AgentsPaneRules::setupCapsule(missing).text, QStringLiteral("Not installed"));
}

TEST(AgentsPaneRules, OriginChipsAndLinks)
{
    FakeCenter center;
    AgentRecord record = fixtureRecord(QStringLiteral("Fix login"), at(10, 0));
    record.provider = QStringLiteral("github");
    center.monitors.insert(QStringLiteral("m1"), QStringLiteral("github"));
    // alertID() is optional and may be read without a test here because fixture sessions are about
    // an alert until their subject is changed.
    center.alerts.insert(*record.alertID(),
                         AgentAlertFact{WatchAlert::Status::acknowledged, true, QStringLiteral("h"), at(9, 0)});
    auto chips = AgentsPaneRules::origin(record, center);
    // The order is fixed and the checks below rely on it: alert, monitor, then provider.
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0].status, QStringLiteral("Snoozed")); // snoozed beats acknowledged
    EXPECT_EQ(chips[1].text, QStringLiteral("Open PRs"));
    EXPECT_EQ(chips[2].text, QStringLiteral("GitHub")); // no connector: the name alone
    EXPECT_TRUE(AgentsPaneRules::opensAlert(record, center));
    EXPECT_TRUE(AgentsPaneRules::opensMonitor(record, center));

    // The alert deleted: "deleted", no Open Alert, still Open Monitor.
    center.alerts.clear();
    record.connector = QStringLiteral("work");
    record.provider = QStringLiteral("acme");
    chips = AgentsPaneRules::origin(record, center);
    EXPECT_TRUE(chips[0].deleted);
    EXPECT_FALSE(AgentsPaneRules::opensAlert(record, center));
    EXPECT_TRUE(AgentsPaneRules::opensMonitor(record, center));
    // A provider the rules have no display name for is shown by its id, and a connector is added
    // after the dot.
    EXPECT_EQ(chips[2].text, QStringLiteral("acme \u00B7 work"));

    // About a monitor: no alert chip, "Monitor · " and its name.
    record.subject = AgentRecord::Subject::forMonitor(QStringLiteral("m1"));
    chips = AgentsPaneRules::origin(record, center);
    EXPECT_EQ(chips[0].kind, AgentsPaneRules::Chip::Kind::monitor);
    EXPECT_EQ(chips[0].text, QStringLiteral("Monitor \u00B7 Open PRs"));
    // No monitor name: no monitor chip, though the link follows the id.
    record.monitorName = std::nullopt;
    chips = AgentsPaneRules::origin(record, center);
    EXPECT_EQ(chips.size(), 1);
    EXPECT_TRUE(AgentsPaneRules::opensMonitor(record, center));
}

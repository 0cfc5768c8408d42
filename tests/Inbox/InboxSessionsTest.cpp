// The inbox over the agent hub: which entries the sessions at work give,
// what each needs and says, and the actions on a session, against a hub
// whose every answer the test sets.

#include "Inbox/InboxHubbing.h"
#include "Inbox/InboxModel.h"
#include "InboxFakeHub.h"
#include "InboxHome.h"

#include "Tour/TourDemo.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

namespace {

using Need = InboxEntry::Need;
using State = InboxHubbing::State;

// Builds a UTC time on one fixed day from "hh:mm": "09:30" becomes 2026-03-02T09:30:00Z, and the Z
// is what makes Qt read it as UTC rather than local time. A malformed string gives an invalid
// QDateTime and no error, so a typo shows up as a failed comparison.
QDateTime at(const char *hhmm)
{
    return QDateTime::fromString(QStringLiteral("2026-03-02T") + QString::fromLatin1(hhmm) + QStringLiteral(":00Z"),
                                 Qt::ISODate);
}

// Finds a session's entry whether the session stands alone or is joined to an alert, or gives null
// when no entry carries it. The pointer is into the list being walked, so the tests look the entry
// up again after a rebuild, or copy it, rather than hold on to it.
const InboxEntry *entryOf(const InboxModel &model, const QUuid &session)
{
    for (const InboxEntry &entry : model.entries())
        if (entry.session && entry.session->id == session)
            return &entry;
    return nullptr;
}

// The same search by alert. The entry of a session standing alone has no alert, so it is passed
// over before its id is read.
const InboxEntry *alertEntry(const InboxModel &model, const QUuid &alert)
{
    for (const InboxEntry &entry : model.entries())
        if (entry.alert && entry.alert->id == alert)
            return &entry;
    return nullptr;
}

// Makes a conversation with the replies in the order given and the pending action, if there is
// one, as its last entry. talk({"first", "last"}) gives two replies, the newest being "last";
// talk({}, "Run the tests") gives a single acting entry.
AgentConversation talk(const QStringList &replies, const std::optional<QString> &pendingAction = std::nullopt)
{
    AgentConversation conversation;
    for (const QString &words : replies)
        conversation.entries.append(AgentConversation::Entry::reply(words));
    if (pendingAction)
        conversation.entries.append(AgentConversation::Entry::acting({QStringLiteral("a1"), *pendingAction}));
    return conversation;
}

// Three alerts and four sessions cover the ways the two can meet: an alert already acknowledged,
// one with two sessions, one with none, and a session on a monitor with no alert.
TEST(InboxSessions, SessionsJoinTheirAlertOrStandAlone)
{
    Home home(3);
    const QUuid acked = home.seeded[0].id, shared = home.seeded[1].id, alone = home.seeded[2].id;
    home.center->setStatus(acked, WatchAlert::Status::acknowledged);
    // The new status is waited for before the model is built; otherwise the alert could still
    // count as new and take its session into its own entry.
    ASSERT_TRUE(spinUntil([&] { return home.statusOf(acked) == WatchAlert::Status::acknowledged; }));

    auto hub = std::make_shared<FakeHub>();
    const AgentRecord onAcked = hub->add(AgentRecord::Subject::forAlert(acked), QStringLiteral("Fix the deploy"),
                                         QStringLiteral("Monitor 0"), at("09:00"));
    const AgentRecord loose = hub->add(AgentRecord::Subject::forMonitor(QStringLiteral("m9")),
                                       QStringLiteral("Look around"), std::nullopt, at("09:10"));
    const AgentRecord older = hub->add(AgentRecord::Subject::forAlert(shared), QStringLiteral("First go"),
                                       QStringLiteral("Monitor 1"), at("09:20"));
    // The one session here that names its kind; the expected "codex" below shows that the joined
    // entry takes its agent from the later record, not the earlier one on the same alert.
    const AgentRecord newer = hub->add(AgentRecord::Subject::forAlert(shared), QStringLiteral("Second go"),
                                       QStringLiteral("Monitor 1"), at("09:30"), AgentKind::codex);
    // Two sessions get a state of their own; the other two keep what the fake hub answers by
    // default, which the model shows as working.
    hub->states[newer.id] = State{State::Kind::needsYou, std::nullopt, {}};
    hub->states[loose.id] = State{State::Kind::yourTurn, std::nullopt, {}};
    hub->chats[loose.id] = talk({QStringLiteral("Looking."), QStringLiteral("All clear.")});

    auto scheduler = std::make_shared<ManualScheduler>();
    scheduler->clock = at("10:00");
    InboxModel model(home.center.get(), scheduler, hub);
    model.refresh(scheduler->now());
    // Five entries: the two alerts not acknowledged, one of them carrying the newer session, and
    // the three sessions left over (on the acknowledged alert, on the monitor, and the older one
    // on the shared alert).
    ASSERT_EQ(model.entries().size(), 5);

    // The later session on an alert is the alert entry's; its time stays the alert's.
    const InboxEntry *joined = alertEntry(model, shared);
    ASSERT_TRUE(joined);
    ASSERT_TRUE(joined->session);
    EXPECT_EQ(joined->session->id, newer.id);
    EXPECT_EQ(joined->session->agent, QStringLiteral("codex"));
    EXPECT_EQ(joined->need, Need::answer);
    // The state carries no question, and there is neither a menu nor a pending action, so the note
    // falls back to the general words.
    EXPECT_EQ(joined->note, QStringLiteral("It waits for you"));
    for (const WatchAlert &alert : home.center->alerts())
        if (alert.id == shared) {
            EXPECT_EQ(joined->at, alert.detectedAt);
        }
    EXPECT_EQ(joined->title, QStringLiteral("Monitor 1"));

    // The earlier one, and the one on the acknowledged alert, stand alone.
    const InboxEntry *earlier = entryOf(model, older.id);
    ASSERT_TRUE(earlier);
    EXPECT_FALSE(earlier->alert);
    const InboxEntry *orphan = entryOf(model, onAcked.id);
    // The id is copied out as a string because the hub's change further down rebuilds the entries,
    // and the selection checks at the end still need it. The null test stands here because the
    // assertion comes one line later.
    const QString orphanID = orphan ? orphan->id() : QString();
    ASSERT_TRUE(orphan);
    EXPECT_FALSE(orphan->alert);
    EXPECT_EQ(orphan->title, QStringLiteral("Monitor 0"));
    EXPECT_EQ(orphan->detail, QStringLiteral("Fix the deploy"));
    EXPECT_EQ(orphan->need, Need::working);
    EXPECT_EQ(orphan->note, std::nullopt);
    EXPECT_EQ(orphan->at, at("09:00"));

    // No monitor: titled by itself, no detail. Finished without a finish
    // time: its start, and the agent's last reply.
    const InboxEntry *own = entryOf(model, loose.id);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->title, QStringLiteral("Look around"));
    EXPECT_EQ(own->detail, std::nullopt);
    EXPECT_EQ(own->need, Need::finished);
    EXPECT_EQ(own->note, QStringLiteral("All clear."));
    EXPECT_EQ(own->at, at("09:10"));

    // The alert nobody works on; the agents it offers are the available ones.
    const InboxEntry *plain = alertEntry(model, alone);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->need, Need::new_);
    EXPECT_FALSE(plain->session);
    EXPECT_EQ(plain->alert->agents, QStringList({QStringLiteral("claude"), QStringLiteral("codex")}));

    // The working sessions sort last and count nowhere in the badge.
    EXPECT_EQ(model.entries().first().id(), joined->id());
    // Of the five entries three count: the one that asks, the new alert and the finished turn.
    EXPECT_EQ(Inbox::badge(model.entries()), 3);

    // Nothing changed: nothing is published.
    int entries = 0, selected = 0;
    // Connected after the first refresh, so that the first build of the entries is not counted.
    QObject::connect(&model, &InboxModel::entriesChanged, [&] { ++entries; });
    QObject::connect(&model, &InboxModel::selectedChanged, [&] { ++selected; });
    model.refresh(scheduler->now());
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(selected, 0);

    // The hub saying it changed rebuilds the entries.
    hub->states[older.id] = State{State::Kind::needsYou, QStringLiteral("Push?"), {}};
    // No refresh and no turn of the event loop comes between the signal and the checks, so the
    // model has to rebuild within the emit, and once.
    Q_EMIT hub->changed();
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(entryOf(model, older.id)->need, Need::answer);
    EXPECT_EQ(entryOf(model, older.id)->note, QStringLiteral("Push?"));

    // select(session:) picks the entry that carries the session, and an id
    // no entry carries changes nothing.
    model.select(onAcked.id);
    EXPECT_EQ(model.selected(), orphanID);
    model.select(QUuid::createUuid());
    EXPECT_EQ(model.selected(), orphanID);
}

// Runs a table of cases, each with a hub and a model of its own, so that no remembered question or
// time passes from one to the next. The three clock times tell which source an entry's time came
// from: 09:00 is the start, 09:40 the finish and 10:00 the refresh at which a question was first
// seen.
TEST(InboxSessions, WhatASessionNeedsAndSays)
{
    AgentMenu asking;
    asking.question = QStringLiteral("Proceed?");
    asking.choices = {{1, QStringLiteral("Yes")}, {2, QStringLiteral("No")}};
    // A menu without a question, so the note has to come from elsewhere: the pending action if
    // there is one, else the general words for a choice.
    AgentMenu bare;
    bare.choices = {{1, QStringLiteral("Allow")}, {2, QStringLiteral("Deny")}};

    // One row: what the hub answers about the session, then the need, note and time its entry must
    // have. An empty note means that the entry has none.
    struct Case {
        const char *name;
        State state;
        std::optional<AgentMenu> menu;
        AgentConversation conversation;
        std::optional<QDateTime> finished;
        Need need;
        std::optional<QString> note;
        QDateTime at; // the session was created at 09:00; the refresh runs at 10:00
    };
    // After the kind, a state holds the words of its question and then the reason for a failure,
    // both optional.
    const State working{State::Kind::working, {}, {}}, needsYou{State::Kind::needsYou, {}, {}};
    const State yourTurn{State::Kind::yourTurn, {}, {}};
    // An open menu outranks the state: with the hub saying "working" the entry still asks. The
    // words are looked for in order, first the question, then the pending action, then a general
    // phrase that differs with and without a menu. A failed session on its own is listed as
    // working, with no note of the failure.
    const QList<Case> cases{
        {"working", working, {}, {}, {}, Need::working, {}, at("09:00")},
        {"preparing", {State::Kind::preparing, {}, {}}, {}, {}, {}, Need::working, {}, at("09:00")},
        {"failed", {State::Kind::failed, {}, QStringLiteral("gone")}, {}, {}, {}, Need::working, {}, at("09:00")},
        {"menu with a question", working, asking, {}, {}, Need::answer, QStringLiteral("Proceed?"), at("10:00")},
        {"menu and a pending action", working, bare, talk({}, QStringLiteral("Run the tests")), {}, Need::answer,
         QStringLiteral("Run the tests"), at("10:00")},
        {"bare menu", working, bare, {}, {}, Need::answer, QStringLiteral("It asks you to choose"), at("10:00")},
        {"needs you, says why", {State::Kind::needsYou, QStringLiteral("Which branch?"), {}}, {}, {}, {},
         Need::answer, QStringLiteral("Which branch?"), at("10:00")},
        {"needs you, pending action", needsYou, {}, talk({}, QStringLiteral("Edit main.cpp")), {}, Need::answer,
         QStringLiteral("Edit main.cpp"), at("10:00")},
        {"needs you, nothing said", needsYou, {}, {}, {}, Need::answer, QStringLiteral("It waits for you"),
         at("10:00")},
        {"finished", yourTurn, {}, talk({QStringLiteral("first"), QStringLiteral("last")}), at("09:40"),
         Need::finished, QStringLiteral("last"), at("09:40")},
        {"finished, silent, no time", yourTurn, {}, {}, {}, Need::finished, {}, at("09:00")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto hub = std::make_shared<FakeHub>();
        const AgentRecord record = hub->add(AgentRecord::Subject::forMonitor(QStringLiteral("m")),
                                            QStringLiteral("t"), std::nullopt, at("09:00"));
        hub->states[record.id] = c.state;
        // Menu and finish time are set just when the row has them, since an empty optional must
        // not be dereferenced and the hub should then hold nothing for the session.
        if (c.menu)
            hub->menus[record.id] = *c.menu;
        hub->chats[record.id] = c.conversation;
        if (c.finished)
            hub->finished[record.id] = *c.finished;
        auto scheduler = std::make_shared<ManualScheduler>();
        // Without a watch center there are no alerts, so the one entry is the session's.
        InboxModel model(nullptr, scheduler, hub);
        model.refresh(at("10:00"));
        // Guards first() on the next line, which must not be called on an empty list. A failure
        // here leaves the whole test, so the later rows are then not run.
        ASSERT_EQ(model.entries().size(), 1);
        const InboxEntry &entry = model.entries().first();
        EXPECT_EQ(entry.need, c.need);
        EXPECT_EQ(entry.note, c.note);
        EXPECT_EQ(entry.at, c.at);
        // The entry carries the choices its menu offers, and an empty list without a menu.
        EXPECT_EQ(entry.session->choices, c.menu ? c.menu->offered() : QList<AgentMenu::Choice>{});
    }
}

// The model has to remember when a question first showed, as the hub's state holds no time for it.
// The refresh times are passed in by hand and the scheduler's clock plays no part.
TEST(InboxSessions, AQuestionKeepsTheTimeItWasFirstSeen)
{
    auto hub = std::make_shared<FakeHub>();
    const AgentRecord record = hub->add(AgentRecord::Subject::forMonitor(QStringLiteral("m")), QStringLiteral("t"),
                                        std::nullopt, at("09:00"));
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(nullptr, scheduler, hub);
    hub->states[record.id] = State{State::Kind::needsYou, QStringLiteral("Go on?"), {}};
    model.refresh(at("10:00"));
    model.refresh(at("10:05"));
    // The second refresh, at 10:05, finds the same question and must not move the entry.
    EXPECT_EQ(model.entries().first().at, at("10:00"));
    hub->states[record.id] = State{State::Kind::working, {}, {}};
    model.refresh(at("10:10"));
    // Working again, the entry goes by the session's start.
    EXPECT_EQ(model.entries().first().at, at("09:00"));
    // The same words as before, on purpose: if the time seen at 10:00 had not been dropped while
    // the agent worked, the entry would show 10:00 here and not 10:20.
    hub->states[record.id] = State{State::Kind::needsYou, QStringLiteral("Go on?"), {}};
    model.refresh(at("10:20"));
    EXPECT_EQ(model.entries().first().at, at("10:20"));
}

TEST(InboxSessions, AnAlertsFailureNoteAndOfferedAgents)
{
    Home home(1);
    const QUuid alert = home.seeded[0].id;
    auto hub = std::make_shared<FakeHub>();
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler, hub);
    // Makes a record on the alert and sets its state, but leaves it out of the hub's list, so that
    // each step below chooses which sessions exist and in what order. The records share the start
    // time 09:00, so it is their place in the list, newest first, that tells them apart.
    const auto record = [&](AgentKind kind, State state, bool archived) {
        AgentRecord r = AgentRecord::make(QUuid::createUuid(), kind, AgentRecord::Subject::forAlert(alert),
                                          QStringLiteral("t"), QString(), at("09:00"));
        r.archived = archived;
        hub->states[r.id] = state;
        return r;
    };
    const State failed{State::Kind::failed, {}, QStringLiteral("not signed in")};
    const AgentRecord archivedFailure = record(AgentKind::claude, failed, true);
    const AgentRecord failure = record(AgentKind::codex, failed, false);
    const AgentRecord ended = record(AgentKind::claude, State{State::Kind::ended, {}, {}}, false);

    // The newest unarchived session failed; an archived one before it is passed over.
    hub->all = {archivedFailure, failure};
    model.refresh(scheduler->now());
    EXPECT_EQ(model.entries().first().note, QStringLiteral("Codex could not start: not signed in"));
    // A newer session that did not fail hides the older failure.
    hub->all = {ended, failure};
    model.refresh(scheduler->now());
    EXPECT_EQ(model.entries().first().note, std::nullopt);

    // The monitor's own list, kept to what is available; the tour's demo offers every kind.
    hub->named = QList<AgentKind>{AgentKind::cursor, AgentKind::codex};
    model.refresh(scheduler->now());
    EXPECT_EQ(model.entries().first().alert->agents, QStringList({QStringLiteral("codex")}));
    // The named list is still set here, so the demo has to override both it and what is available.
    hub->demo = true;
    model.refresh(scheduler->now());
    QStringList every;
    // Built from the kinds themselves, so a kind added later needs no change here. The comparison
    // also fixes the order in which they are offered.
    for (AgentKind kind : AgentKinds::allCases())
        every << AgentKinds::rawValue(kind);
    EXPECT_EQ(model.entries().first().alert->agents, every);

    // The tour's sample alert shows the tour's provider and cannot be snoozed.
    home.center->startDemo();
    home.center->fireDemo();
    model.refresh(scheduler->now());
    const auto demo = home.center->demoAlert();
    ASSERT_TRUE(demo);
    const InboxEntry *entry = alertEntry(model, demo->id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->alert->provider, QStringLiteral("github"));
    EXPECT_FALSE(model.canSnooze(*entry));
    // Selected first, so that the refusal comes from the alert being the tour's and not from a
    // missing selection.
    model.setSelected(entry->id());
    EXPECT_FALSE(model.snooze(QuietPeriod::minutes(60)));
}

// One model goes through a chain of steps, and the order matters: what the hub holds, what is
// selected and what was last refreshed carry over from step to step. The hub's log of calls shows
// what really reached the agent.
TEST(InboxSessions, ActionsOnTheSelectedSession)
{
    Home home(1);
    auto hub = std::make_shared<FakeHub>();
    const AgentRecord record = hub->add(AgentRecord::Subject::forMonitor(QStringLiteral("m")), QStringLiteral("t"),
                                        std::nullopt, at("09:00"));
    const QString id = record.id.toString();
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler, hub);
    model.refresh(scheduler->now());
    // Copies, not pointers, since the entries are rebuilt several times below while the alert's id
    // is still needed.
    const InboxEntry alert = *alertEntry(model, home.seeded[0].id);
    const InboxEntry session = *entryOf(model, record.id);

    // On an alert without a session, none of the session's actions act.
    model.setSelected(alert.id());
    // stop() returns nothing, so the empty call log below is what shows that it did nothing.
    model.stop();
    EXPECT_FALSE(model.interrupt());
    EXPECT_FALSE(model.reply(QStringLiteral("hi")));
    EXPECT_FALSE(model.requestReply());
    EXPECT_FALSE(model.toggleConversation());
    EXPECT_TRUE(hub->calls.isEmpty());

    model.setSelected(session.id());
    EXPECT_FALSE(model.requestReply()); // the agent takes no words now
    // No refresh follows: whether the agent takes words is asked of the hub at the moment of the
    // request, not read from the entry.
    hub->takingWords.insert(record.id);
    int requests = 0;
    QObject::connect(&model, &InboxModel::replyRequestChanged, [&] { ++requests; });
    EXPECT_TRUE(model.requestReply());
    // A running count, so that a second request for the same field can still be told from the
    // first.
    EXPECT_EQ(model.replyRequest(), 1);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(model.toggleConversation());
    EXPECT_TRUE(model.conversationExpanded());
    EXPECT_TRUE(model.toggleConversation());
    EXPECT_FALSE(model.conversationExpanded());

    // A session whose entry does not ask is not answered, even with a listed number.
    AgentMenu menu;
    menu.choices = {{1, QStringLiteral("Yes")}, {2, QStringLiteral("No")}};
    hub->menus[record.id] = menu;
    hub->states[record.id] = State{State::Kind::working, {}, {}};
    EXPECT_FALSE(model.answer(1)); // its entry still says it works
    model.refresh(scheduler->now());
    ASSERT_EQ(entryOf(model, record.id)->need, Need::answer);
    // The menu lists 1 and 2, so 3 is refused even though the entry asks.
    EXPECT_FALSE(model.answer(3));
    // The entry still asks and 1 is still among the choices it holds, yet the answer is refused:
    // the menu is read from the hub again before a number goes out, or the number could land on
    // something else.
    hub->menus.remove(record.id); // the menu went away since the refresh
    EXPECT_FALSE(model.answer(1));
    hub->menus[record.id] = menu;
    // Answering waits its 3 s, hidden, and can be undone.
    EXPECT_TRUE(model.answer(2));
    ASSERT_TRUE(model.pending());
    // The number is turned into the words of its choice: 2 is "No".
    EXPECT_EQ(model.pending()->words, QStringLiteral("Answered \u201CNo\u201D"));
    EXPECT_FALSE(entryOf(model, record.id));
    EXPECT_TRUE(model.undo());
    // Still empty after the undo: the choice had been held back, not sent and then recalled.
    EXPECT_TRUE(hub->calls.isEmpty());
    EXPECT_EQ(model.selected(), entryOf(model, record.id)->id());
    EXPECT_TRUE(model.answer(1));
    scheduler->advance(3000);
    // The log holds the second answer alone, which shows that the undone one left nothing behind
    // in the scheduler.
    EXPECT_EQ(hub->calls, QStringList({QStringLiteral("choose ") + id + QStringLiteral(" 1 on menu")}));
    // Emptied so that the last comparison sees just the reply, the interrupt and the stop.
    hub->calls.clear();

    // A waiting acknowledge is committed before the reply is typed.
    model.setSelected(alert.id());
    ASSERT_TRUE(model.done());
    model.setSelected(entryOf(model, record.id)->id());
    EXPECT_TRUE(model.reply(QStringLiteral("Go ahead")));
    EXPECT_FALSE(model.pending());
    // The clock was not advanced, so the acknowledge can have come from the reply alone. The write
    // takes effect later, hence the wait.
    ASSERT_TRUE(spinUntil([&] { return home.statusOf(alert.alert->id) == WatchAlert::Status::acknowledged; }));
    EXPECT_TRUE(model.interrupt());
    model.stop();
    EXPECT_EQ(hub->calls, QStringList({QStringLiteral("send ") + id + QStringLiteral(" Go ahead"),
                                       QStringLiteral("interrupt ") + id, QStringLiteral("stop ") + id}));
}

} // namespace

namespace {

// Done on a finished turn puts it away (after its undo window) until the
// agent does something newer; on a working or asking session it does nothing.
TEST(InboxSessions, DonePutsAFinishedTurnAwayUntilTheAgentMovesOn)
{
    // No alerts, so the session's entry is the only one there can be.
    Home home(0);
    auto hub = std::make_shared<FakeHub>();
    const AgentRecord record = hub->add(AgentRecord::Subject::forMonitor(QStringLiteral("m")), QStringLiteral("t"),
                                        std::nullopt, at("09:00"));
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler, hub);
    model.refresh(scheduler->now());
    ASSERT_TRUE(entryOf(model, record.id));
    model.setSelected(entryOf(model, record.id)->id());
    // Refused while the agent works; the same call succeeds below once the turn is finished.
    EXPECT_FALSE(model.done()); // it works

    hub->states[record.id] = State{State::Kind::yourTurn, {}, {}};
    hub->finished[record.id] = at("09:30");
    model.refresh(scheduler->now());
    ASSERT_EQ(entryOf(model, record.id)->need, Need::finished);
    model.setSelected(entryOf(model, record.id)->id());
    ASSERT_TRUE(model.done());
    ASSERT_TRUE(model.pending());
    EXPECT_EQ(model.pending()->words, QStringLiteral("Put away"));
    EXPECT_FALSE(entryOf(model, record.id));
    // Undone, it is back; done again, it stays away past its undo window.
    EXPECT_TRUE(model.undo());
    EXPECT_TRUE(entryOf(model, record.id));
    // No new selection is needed, since the undo brought the entry back as the selected one.
    ASSERT_TRUE(model.done());
    scheduler->advance(3000);
    EXPECT_FALSE(model.pending());
    // The finish time is still 09:30, so a rebuild from the hub must not bring the entry back.
    model.refresh(scheduler->now());
    EXPECT_FALSE(entryOf(model, record.id));
    // Working again, it stays away; a later turn brings it back.
    hub->states[record.id] = State{State::Kind::working, {}, {}};
    // A working entry goes by its start, 09:00, which is no later than the turn put away.
    model.refresh(scheduler->now());
    EXPECT_FALSE(entryOf(model, record.id));
    hub->states[record.id] = State{State::Kind::yourTurn, {}, {}};
    // 09:45 is later than the 09:30 that was put away, so this counts as a new turn. Had the time
    // stayed the same, the entry would have stayed hidden.
    hub->finished[record.id] = at("09:45");
    model.refresh(scheduler->now());
    ASSERT_TRUE(entryOf(model, record.id));
    EXPECT_EQ(entryOf(model, record.id)->need, Need::finished);
}

} // namespace

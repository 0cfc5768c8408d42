// How the inbox draws an entry's agent (its line, its question colour, the
// session bar's words) and what the detail's agent part offers and does,
// against a hub whose every answer the test sets.
#include "Inbox/InboxAgent.h"
#include "Inbox/InboxModel.h"
#include "Inbox/InboxQueueModel.h"
#include "Inbox/InboxWindow.h"
#include "Inbox/ReplyDraft.h"
#include "InboxFakeHub.h"
#include "InboxHome.h"

#include <gtest/gtest.h>

namespace {

using Need = InboxEntry::Need;
using State = InboxHubbing::State;
using Kind = InboxHubbing::State::Kind;

// Builds an entry that has a session and no alert, with a new id on each call. The agent is the
// kind's short name, such as claude, which the line turns into a display name.
InboxEntry sessionEntry(Need need, const QString &agent, std::optional<QString> note)
{
    return InboxEntry::forSession(need, {QUuid::createUuid(), agent, {}}, QStringLiteral("Fix it"), std::nullopt,
                                  std::move(note), QDateTime::currentDateTimeUtc());
}

TEST(AgentLine, SaysWhatTheAgentDoesByNeed)
{
    // One row of the table. The two flags at the end of the expected line say whether the agent is
    // asking and whether it is at work; at most one is set.
    struct Case {
        Need need;
        const char *agent;
        std::optional<QString> note;
        InboxAgent::Line line;
    };
    // The note is quoted for a question or a finished run and ignored while the agent works. A
    // question without a note becomes "a choice", and a finished run without one drops the colon.
    // An entry that is new but has a session reads as working.
    const QList<Case> cases{
        {Need::answer, "claude", QStringLiteral("Run the tests?"), {QStringLiteral("Claude asks: Run the tests?"), true, false}},
        {Need::answer, "codex", std::nullopt, {QStringLiteral("Codex asks: a choice"), true, false}},
        {Need::finished, "claude", QStringLiteral("All green."), {QStringLiteral("Claude finished: All green."), false, false}},
        {Need::finished, "claude", std::nullopt, {QStringLiteral("Claude finished"), false, false}},
        {Need::working, "claude", QStringLiteral("ignored"), {QStringLiteral("Claude is working\u2026"), false, true}},
        {Need::new_, "codex", std::nullopt, {QStringLiteral("Codex is working\u2026"), false, true}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InboxAgent::line(sessionEntry(c.need, QString::fromLatin1(c.agent), c.note)), c.line)
            << c.line.text.toStdString();

    // Without a session nothing is drawn.
    const InboxEntry alert = InboxEntry::forAlert(Need::new_, {QUuid::createUuid(), QStringLiteral("m"), QStringLiteral("github"), {}},
                                                  std::nullopt, QStringLiteral("t"), std::nullopt, QStringLiteral("n"),
                                                  QDateTime::currentDateTimeUtc());
    // A default Line has empty text and both flags off, which is how an entry without an agent is
    // told apart.
    EXPECT_EQ(InboxAgent::line(alert), InboxAgent::Line{});
}

// An invalid QColor means the agent has no question colour of its own, so a caller has to test
// isValid() before using the result. An unknown agent name gets the same answer.
TEST(AgentLine, QuestionColourIsTheMarksUnlessItIsTheTextColour)
{
    EXPECT_EQ(InboxAgent::askTint(QStringLiteral("claude")), QColor(217, 119, 87));
    EXPECT_EQ(InboxAgent::askTint(QStringLiteral("cortex")), QColor(41, 181, 232));
    EXPECT_EQ(InboxAgent::askTint(QStringLiteral("vibe")), QColor(250, 80, 15));
    // Drawn in the neutral colour: the inbox's accent instead.
    EXPECT_FALSE(InboxAgent::askTint(QStringLiteral("codex")).isValid());
    EXPECT_FALSE(InboxAgent::askTint(QStringLiteral("cursor")).isValid());
    EXPECT_FALSE(InboxAgent::askTint(QStringLiteral("nobody")).isValid());
}

TEST(SessionBar, StateWordsAskingFirst)
{
    struct Case {
        bool asking;
        State state;
        const char *words;
    };
    // The asking flag wins over the state, so the first row reads "Needs you" although the agent
    // is working. The question text and the failure reason do not change the words.
    const QList<Case> cases{
        {true, {Kind::working, {}, {}}, "Needs you"},
        {false, {Kind::needsYou, QStringLiteral("Proceed?"), {}}, "Needs you"},
        {false, {Kind::needsYou, std::nullopt, {}}, "Needs you"},
        {false, {Kind::failed, std::nullopt, QStringLiteral("not found")}, "Could not start"},
        {false, {Kind::preparing, {}, {}}, "Preparing"},
        {false, {Kind::starting, {}, {}}, "Starting"},
        {false, {Kind::working, {}, {}}, "Working"},
        {false, {Kind::yourTurn, {}, {}}, "Your turn"},
        {false, {Kind::ended, {}, {}}, "Ended"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InboxAgent::stateWords(c.asking, c.state), QString::fromLatin1(c.words)) << c.words;
}

// A home with two alerts, the first of them with an agent session on it, and a window that has
// that entry selected. Tests alter the fake hub and read the window again. The window and the
// model hold raw pointers to what is declared above them, so the order of the members also gives a
// valid order of destruction.
struct AgentHome {
    Home home{2};
    std::shared_ptr<FakeHub> hub = std::make_shared<FakeHub>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    AgentRecord record;
    std::unique_ptr<InboxModel> model;
    std::unique_ptr<InboxWindow> inbox;
    explicit AgentHome(State state = {Kind::working, {}, {}})
    {
        // The subject ties the session to the first seeded alert; the second stays without an
        // agent. The start time is a minute before the scheduler's clock.
        record = hub->add(AgentRecord::Subject::forAlert(home.seeded[0].id), QStringLiteral("Fix it"),
                          QStringLiteral("Monitor 0"), scheduler->now().addSecs(-60));
        // Set before the first refresh, so the entries are built from the state the test asked
        // for.
        hub->states[record.id] = state;
        model = std::make_unique<InboxModel>(home.center.get(), scheduler, hub);
        inbox = std::make_unique<InboxWindow>(model.get(), home.center.get(), nullptr);
        // The window takes its time from the manual scheduler, so nothing depends on the real
        // clock. The lambda captures this, so an AgentHome must not be moved once it is built.
        inbox->now = [this] { return scheduler->now(); };
        model->refresh(scheduler->now());
        // Entries exist only after the refresh, which is why the selection comes last.
        for (const InboxEntry &entry : model->entries())
            if (entry.session)
                inbox->select(entry.id());
    }
    // Gives the op of each control at the leading end of the bar, in order, for one density of the
    // layout. An unknown density gives an empty list, since the map lookups fall back to empty
    // values.
    QStringList leading(const char *density = "full") const
    {
        QStringList out;
        const QVariantMap bar = inbox->actions().value(QString::fromLatin1(density)).toMap();
        for (const QVariant &control : bar.value(QStringLiteral("leading")).toList())
            out << control.toMap().value(QStringLiteral("op")).toString();
        return out;
    }
};

TEST(InboxAgentPart, TheDetailOfAnAlertAnAgentWorksOn)
{
    AgentHome at;
    at.hub->takingWords.insert(at.record.id);
    // The working set is separate from the session's state, and it is what brings Interrupt into
    // the bar.
    at.hub->working.insert(at.record.id);
    at.model->refresh(at.scheduler->now());
    QVariantMap detail = at.inbox->detail();
    ASSERT_TRUE(detail.value(QStringLiteral("hasSession")).toBool());
    // The detail gives the id without braces, while the fake hub records its calls with them.
    EXPECT_EQ(detail.value(QStringLiteral("sessionId")).toString(), at.record.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(detail.value(QStringLiteral("agentName")).toString(), QStringLiteral("Claude Code"));
    EXPECT_EQ(detail.value(QStringLiteral("stateWords")).toString(), QStringLiteral("Working"));
    EXPECT_TRUE(detail.value(QStringLiteral("takesWords")).toBool());
    EXPECT_EQ(detail.value(QStringLiteral("replyPrompt")).toString(), at.hub->prompt);
    // The provider's mark with the agent's badge.
    EXPECT_EQ(detail.value(QStringLiteral("markAgent")).toString(), QStringLiteral("claude"));
    EXPECT_FALSE(detail.value(QStringLiteral("markAlone")).toBool());
    // Interrupt while it works, End while it runs.
    EXPECT_EQ(at.leading(), QStringList({QStringLiteral("interrupt"), QStringLiteral("end")}));

    // Asking: "Needs you", and no reply field, whatever the chat says.
    at.hub->asking.insert(at.record.id);
    // No refresh is needed here: detail() asks the hub each time, so a question shows at once. The
    // hub still lists the session as taking words, and the question overrides that.
    detail = at.inbox->detail();
    EXPECT_EQ(detail.value(QStringLiteral("stateWords")).toString(), QStringLiteral("Needs you"));
    EXPECT_FALSE(detail.value(QStringLiteral("takesWords")).toBool());
    at.hub->asking.clear();
    // A menu open: no reply field either.
    at.hub->menus[at.record.id] = AgentMenu{};
    EXPECT_FALSE(at.inbox->detail().value(QStringLiteral("takesWords")).toBool());
    at.hub->menus.clear();

    // The F toggle flips the model's flag, which only an entry with a session shows.
    EXPECT_FALSE(at.inbox->detail().value(QStringLiteral("expanded")).toBool());
    at.inbox->act(QStringLiteral("conversation"));
    EXPECT_TRUE(at.inbox->detail().value(QStringLiteral("expanded")).toBool());
    // Moves to the alert without a session. The flag was switched on just above, yet this entry
    // reports it as off.
    for (const InboxEntry &entry : at.model->entries())
        if (!entry.session)
            at.inbox->select(entry.id());
    EXPECT_FALSE(at.inbox->detail().value(QStringLiteral("expanded")).toBool());
}

TEST(InboxAgentPart, EndStopsTheSessionAndIsOfferedOnlyWhileItRuns)
{
    // In these three states there is no running session to stop: it failed, has not started yet or
    // is over. A new home is built for each, so that no state carries over.
    for (const Kind kind : {Kind::failed, Kind::preparing, Kind::ended}) {
        AgentHome at(State{kind, {}, QStringLiteral("gone")});
        EXPECT_FALSE(at.leading().contains(QStringLiteral("end"))) << int(kind);
    }
    AgentHome at(State{Kind::yourTurn, {}, {}});
    // The agent is running but waiting for the user, so there is something to end and nothing to
    // interrupt.
    EXPECT_EQ(at.leading(), QStringList({QStringLiteral("end")}));
    // The smallest layout keeps End as well.
    EXPECT_EQ(at.leading("minimal"), QStringList({QStringLiteral("end")}));
    at.inbox->act(QStringLiteral("end"));
    EXPECT_EQ(at.hub->calls, QStringList({QStringLiteral("stop ") + at.record.id.toString()}));
    // The state is still yourTurn; it is the working set that changes before Interrupt is sent.
    at.hub->working.insert(at.record.id);
    at.inbox->act(QStringLiteral("interrupt"));
    EXPECT_EQ(at.hub->calls.last(), QStringLiteral("interrupt ") + at.record.id.toString());
}

TEST(InboxAgentPart, AnAlertWithoutAnAgentNamesWhatIsInstalled)
{
    AgentHome at;
    for (const InboxEntry &entry : at.model->entries())
        if (!entry.session)
            at.inbox->select(entry.id());
    // Two separate conditions are emptied: the agents installed, and the agents this monitor
    // offers.
    at.hub->kinds.clear();
    at.hub->named = QList<AgentKind>{};
    at.model->refresh(at.scheduler->now());
    // Reads the title of the first leading control. With no controls it gives an empty string, so
    // the comparison fails cleanly and does not index an empty list.
    const auto text = [&] {
        const QVariantList leading =
            at.inbox->actions().value(QStringLiteral("full")).toMap().value(QStringLiteral("leading")).toList();
        return leading.isEmpty() ? QString() : leading[0].toMap().value(QStringLiteral("title")).toString();
    };
    // Both lists are empty, and the missing installation is what gets reported. Once Claude is
    // installed, the monitor's empty offer becomes the reason.
    EXPECT_EQ(text(), QStringLiteral("No coding agent is installed"));
    at.hub->kinds = {AgentKind::claude};
    at.model->refresh(at.scheduler->now());
    EXPECT_EQ(text(), QStringLiteral("No agent is offered on this monitor"));
}

// submit() only starts a delivery and returns true if it did; the words reach the hub later, from
// the event loop. That gap is what the cases use: a second submit, a refusal, and a change of
// selection.
TEST(InboxAgentPart, ReplyGoesOnceToTheSelectedSessionAndOnlyWhileItIsSelected)
{
    AgentHome at;
    at.hub->takingWords.insert(at.record.id);
    ReplyDraft draft;
    at.inbox->attachReply(&draft);
    draft.setDraft(QStringLiteral("  run it again  "));
    EXPECT_TRUE(draft.submit());
    // The second Return before the words are delivered does nothing.
    EXPECT_FALSE(draft.submit());
    // Runs the event loop until the delivery is over. Before that, the hub's calls and the draft's
    // text are not settled.
    ASSERT_TRUE(spinUntil([&] { return !draft.sending(); }));
    // There is one call in spite of two submits, and the spaces around the text are trimmed.
    // Success empties the draft.
    EXPECT_EQ(at.hub->calls, QStringList({QStringLiteral("send ") + at.record.id.toString() + QStringLiteral(" run it again")}));
    EXPECT_EQ(draft.draft(), QString());

    // Refused: kept, with the note.
    at.hub->takes = false;
    draft.setDraft(QStringLiteral("again"));
    EXPECT_TRUE(draft.submit());
    ASSERT_TRUE(spinUntil([&] { return !draft.sending(); }));
    EXPECT_TRUE(draft.refused());
    EXPECT_EQ(draft.draft(), QStringLiteral("again"));

    // Another entry selected before delivery: the words go nowhere.
    at.hub->takes = true;
    // Cleared so that the check for no calls covers this case alone.
    at.hub->calls.clear();
    draft.setDraft(QStringLiteral("late"));
    EXPECT_TRUE(draft.submit());
    // Selecting the other alert before the event loop turns puts the change between submit and
    // delivery. The words are then dropped as a message but kept as a draft, so they reach neither
    // the old session nor the new entry.
    for (const InboxEntry &entry : at.model->entries())
        if (!entry.session)
            at.inbox->select(entry.id());
    ASSERT_TRUE(spinUntil([&] { return !draft.sending(); }));
    EXPECT_TRUE(at.hub->calls.isEmpty());
    EXPECT_EQ(draft.draft(), QStringLiteral("late"));
}

TEST(InboxQueueRows, AnEntryWithASessionShowsItsAgentLineAndBadge)
{
    AgentHome at(State{Kind::needsYou, QStringLiteral("Run npm test?"), {}});
    at.hub->states[at.record.id] = State{Kind::needsYou, QStringLiteral("Run npm test?"), {}};
    at.model->refresh(at.scheduler->now());
    const auto rows = InboxQueueModel::rows(at.model->entries(), std::nullopt, at.scheduler->now());
    // Points into rows, which has to outlive it. The agent line is filled only for the entry with
    // a session, so a non-empty line finds that row.
    const InboxQueueModel::Row *asking = nullptr;
    for (const auto &row : rows)
        if (!row.line.isEmpty())
            asking = &row;
    // Fatal, because the checks below dereference the pointer.
    ASSERT_TRUE(asking);
    EXPECT_EQ(asking->line, QStringLiteral("Claude asks: Run npm test?"));
    EXPECT_TRUE(asking->lineAsks);
    EXPECT_EQ(asking->markAgent, QStringLiteral("claude"));
    EXPECT_EQ(asking->dot, QStringLiteral("ask"));
    // The row carries the colour as text: 217, 119, 87 is #d97757.
    EXPECT_EQ(asking->askTint, QColor(217, 119, 87).name());
    // Its note is the agent line's, not a failure line.
    EXPECT_EQ(asking->note, QString());
}

} // namespace

#include "Agents/AgentPreviewHub.h"

#include "Agents/AgentAdapter.h"

// A scripted chat: the hub fills the public fields and the overrides read them back. Sending,
// choosing and interrupting do nothing, so a picture can't change the conversation.
class AgentPreviewChat : public AgentChatViewing {
public:
    AgentConversation words;
    std::optional<AgentMenu> asking;
    std::optional<QString> line;
    QString agent = QStringLiteral("Claude"); // its agent's short name
    AgentConversation conversation() const override { return words; }
    std::optional<AgentMenu> menu() const override { return asking; }
    std::optional<QString> status() const override { return line; }
    // Every entry counts as loaded; a chat without words answers 0, not an empty optional.
    std::optional<int> loadedCount() const override { return int(words.entries.size()); }
    bool takesWords() const override { return true; }
    // Asking and working exclude each other: a pending menu means the agent waits for an answer.
    bool isWorking() const override { return !asking.has_value(); }
    QString replyPrompt() const override { return QStringLiteral("Message ") + agent + QStringLiteral(" in its terminal\u2026"); }
    bool send(const QString &) override { return true; }
    void choose(int) override {}
    void interrupt() override {}
    void hold(bool) override {}
};

namespace {

// With `alert` the record is about a new random alert id, which the preview center later reads
// back as its key. Otherwise it is about the monitor "prs". Both kinds carry the same monitor,
// provider and connector.
AgentRecord make(AgentKind kind, const QString &title, const QDateTime &created, bool alert)
{
    const QUuid id = QUuid::createUuid();
    AgentRecord record = AgentRecord::make(id, kind,
                                           alert ? AgentRecord::Subject::forAlert(QUuid::createUuid())
                                                 : AgentRecord::Subject::forMonitor(QStringLiteral("prs")),
                                           title, QStringLiteral("/home/dana/src/storefront/web"), created);
    // The preview center's monitorProvider knows just this id, so the two strings must stay equal.
    record.monitorID = QStringLiteral("prs");
    record.monitorName = QStringLiteral("Open pull requests");
    record.provider = QStringLiteral("github");
    record.connector = QStringLiteral("work");
    return record;
}

} // namespace

AgentPreviewHub::AgentPreviewHub(const QDateTime &now, const QString &settingsFile, QObject *parent)
    : AgentHubViewing(parent), m_now(now), m_defaults(settingsFile, QSettings::IniFormat)
{
    // Ages are taken back from `now`: with a clock at 15:30 this session was created at 15:05, and
    // the one 26 hours old falls on the day before.
    AgentRecord asking = make(AgentKind::claude, QStringLiteral("Checkout fails for guest users"), now.addSecs(-25 * 60), true);
    AgentRecord needs = make(AgentKind::codex, QStringLiteral("Flaky payment webhook test"), now.addSecs(-90 * 60), true);
    AgentRecord ended = make(AgentKind::cortex, QStringLiteral("Orders table grew 40% overnight"), now.addSecs(-5 * 3600), false);
    ended.workedFor = 1260;
    AgentRecord failed = make(AgentKind::cursor, QStringLiteral("Stale feature flags"), now.addSecs(-26 * 3600), true);
    AgentRecord archived = make(AgentKind::vibe, QStringLiteral("Bump the image library"), now.addDays(-2), true);
    archived.archived = true;
    archived.workedFor = 640;
    // The order is relied on: the center reads alert ids at 0, 1 and 4, usage() answers for the
    // first, and the screenshots pick sessions by index. Index 2 is the one about a monitor.
    m_records = {asking, needs, ended, failed, archived};
    // The state is working although the chat below asks a question; the question lives in the
    // chat's menu, not in the state.
    m_states.insert(asking.id, AgentState::of(AgentState::Kind::working));
    m_states.insert(needs.id, AgentState::needsYou(QStringLiteral("Run the migration?")));
    m_states.insert(ended.id, AgentState::of(AgentState::Kind::ended));
    // Goes with isMissing(), which answers true for this kind alone.
    m_states.insert(failed.id, AgentState::failed(QStringLiteral("Cursor CLI is not installed. Set it up in General \u203A AI Agents, or install it with: curl https://cursor.com/install -fsS | bash")));
    m_states.insert(archived.id, AgentState::of(AgentState::Kind::ended));

    auto *chat = new AgentPreviewChat;
    chat->words.say(QStringLiteral("Guests get a 500 on the last step; can you find why?"));
    // Strong emphasis, a code span and a line break in one reply, so the inline marks have
    // something to act on.
    chat->words.reply(QStringLiteral("The **guest checkout** calls `createOrder` before the cart is saved.\nI'll add a test first, then move the call."));
    chat->words.entries.append(AgentConversation::Entry::acting({QStringLiteral("t1"), QStringLiteral("Read src/checkout/guest.ts"), std::nullopt, AgentConversation::Action::Outcome::done}));
    // The pending step is the one the menu below asks about; its detail differs from the
    // question's full sentence, so the two texts are not the same string.
    chat->words.entries.append(AgentConversation::Entry::acting({QStringLiteral("t2"), QStringLiteral("Run npm test -- checkout"), QStringLiteral("npm test -- checkout --runInBand"), AgentConversation::Action::Outcome::pending}));
    AgentMenu menu;
    menu.question = QStringLiteral("Do you want to run npm test -- checkout --runInBand?");
    menu.choices = {{1, QStringLiteral("Yes")}, {2, QStringLiteral("Yes, and don't ask again for npm test")}, {3, QStringLiteral("No, and tell Claude what to do differently")}};
    // A choice's number, not its index: 1 is "Yes".
    menu.selected = 1;
    chat->asking = menu;
    m_chats.insert(asking.id, chat);

    auto *working = new AgentPreviewChat;
    working->words.say(QStringLiteral("Why does the webhook test fail on CI only?"));
    working->words.reply(QStringLiteral("It depends on the *local* time zone: CI runs in UTC."));
    working->line = QStringLiteral("Reading tests/webhooks/payment.test.ts\u2026");
    // The field's default name suits the first chat; this session has another kind, so its name is
    // looked up.
    working->agent = AgentAdapters::adapter(needs.kind).shortName();
    m_chats.insert(needs.id, working);
}

AgentPreviewHub::~AgentPreviewHub()
{
    // The chats are created without a parent and held as plain pointers, so the hub deletes them
    // here. Pointers from chat() end with the hub.
    qDeleteAll(m_chats);
}

// The hub keeps the pointer without owning it. The caller must set it back to null before the
// terminal is destroyed; a null entry reads the same as no entry.
void AgentPreviewHub::setTerminal(const QUuid &id, QObject *terminal)
{
    m_terminals.insert(id, terminal);
    Q_EMIT changed();
}

// Drops the records only. States, chats and terminals stay, so a chat pointer handed out earlier
// remains valid, but fixtures().first() may no longer be called.
void AgentPreviewHub::clear()
{
    m_records.clear();
    Q_EMIT changed();
}

std::optional<AgentUsage> AgentPreviewHub::usage(const QUuid &id) const
{
    // The empty check comes first because first() needs a non-empty list, and the list is empty
    // after clear().
    if (!m_records.isEmpty() && id == m_records.first().id)
        return AgentUsage{48200, 912000, 13400};
    return std::nullopt;
}

// Hands three made-up conversations, 1 minute, 1 hour and 2 hours old, to AgentPeriod::make with
// the current records. The last has no usage set, and two share a working directory. UTC is passed
// so the machine's own time zone isn't used.
AgentPeriod AgentPreviewHub::recent(const QDateTime &now) const
{
    AgentConversationSummary a(AgentKind::claude, QStringLiteral("/tmp/a.jsonl"), now.addSecs(-60));
    a.workingDirectory = QStringLiteral("/home/dana/src/storefront");
    a.usage = AgentUsage{48200, 912000, 13400};
    AgentConversationSummary b(AgentKind::codex, QStringLiteral("/tmp/b.jsonl"), now.addSecs(-3600));
    b.workingDirectory = QStringLiteral("/home/dana/src/payments");
    b.usage = AgentUsage{22000, 140000, 6100};
    AgentConversationSummary c(AgentKind::cortex, QStringLiteral("/tmp/c.jsonl"), now.addSecs(-7200));
    c.workingDirectory = QStringLiteral("/home/dana/src/storefront");
    return AgentPeriod::make({a, b, c}, m_records, 3, now, QTimeZone::utc());
}

// Creates a chat on first request and returns the same one afterwards. An id without a record
// still gets a chat, with the default agent name.
AgentChatViewing *AgentPreviewHub::chat(const QUuid &id)
{
    if (!m_chats.contains(id)) {
        auto *chat = new AgentPreviewChat;
        for (const AgentRecord &record : std::as_const(m_records))
            if (record.id == id)
                chat->agent = AgentAdapters::adapter(record.kind).shortName();
        m_chats.insert(id, chat);
    }
    return m_chats.value(id);
}

// One example each of installed and signed in, installed but signed out, and missing. The other
// kinds have no entry in the hash.
QHash<AgentKind, AgentSetupState> AgentPreviewHub::setups() const
{
    QHash<AgentKind, AgentSetupState> setups;
    setups.insert(AgentKind::claude, {AgentSetupState::Kind::installed, QStringLiteral("/home/dana/.local/bin/claude"), QStringLiteral("2.0.14"), AgentAccount::signedIn(QStringLiteral("dana@example.com \u00B7 Max"))});
    setups.insert(AgentKind::codex, {AgentSetupState::Kind::installed, QStringLiteral("/usr/local/bin/codex"), QStringLiteral("0.46.0"), AgentAccount::signedOut()});
    setups.insert(AgentKind::cursor, {AgentSetupState::Kind::missing, {}, {}, {}});
    return setups;
}

// Copies its facts out of the hub's records and keeps no reference to the hub, so clearing the hub
// later leaves the alerts in place.
AgentPreviewCenter::AgentPreviewCenter(const AgentPreviewHub &hub, const QDateTime &now, QObject *parent)
    : AgentCenterViewing(parent)
{
    const auto &records = hub.fixtures();
    // Index 4 is read below, so a shorter list, such as a cleared hub's, gives no alerts at all.
    // The session at index 3 has an alert id but gets no fact, so alert() answers nothing for it.
    if (records.size() >= 5) {
        m_alerts.insert(*records[0].alertID(), {WatchAlert::Status::new_, false, QStringLiteral("Guest checkout returns 500"), now.addSecs(-40 * 60)});
        m_alerts.insert(*records[1].alertID(), {WatchAlert::Status::acknowledged, false, QStringLiteral("payment.test.ts failed on main"), now.addSecs(-26 * 3600)});
        m_alerts.insert(*records[4].alertID(), {WatchAlert::Status::resolved, false, QStringLiteral("sharp 0.33 is out"), now.addDays(-2)});
    }
}

std::optional<AgentAlertFact> AgentPreviewCenter::alert(const QUuid &id) const
{
    return m_alerts.contains(id) ? std::optional<AgentAlertFact>(m_alerts.value(id)) : std::nullopt;
}

std::optional<QString> AgentPreviewCenter::monitorProvider(const QString &monitorID) const
{
    return monitorID == QLatin1String("prs") ? std::optional<QString>(QStringLiteral("github")) : std::nullopt;
}

std::optional<QString> AgentPreviewCenter::providerName(const QString &provider) const
{
    return provider == QLatin1String("github") ? std::optional<QString>(QStringLiteral("GitHub")) : std::nullopt;
}

std::optional<QColor> AgentPreviewCenter::providerColor(const QString &provider) const
{
    return provider == QLatin1String("github") ? std::optional<QColor>(QColor(240, 246, 252)) : std::nullopt;
}

#include "moc_AgentPreviewHub.cpp"

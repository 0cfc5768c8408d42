/*
 * Passes the views' reads and calls on to the real hub, and wraps each session's chat in an
 * adapter that stays the same while the hub's chat object behind it may change. The hub is held
 * weakly: once it is gone, reads give empty answers and actions do nothing, apart from defaults(),
 * which needs a live hub. Signals from the hub and its chats are all joined into the changed
 * signal of the matching viewing class, so views reread rather than receive data.
 */
#include "Agents/AgentHubAdapter.h"

#include "Agents/Hub/AgentChat.h"
#include "Agents/Hub/AgentHub.h"

#include "Connectors/WatchDefinition.h"

// One session's chat. The hub makes a session's AgentChat on demand and
// drops it once the session ended and no view holds it, so this asks the hub
// for it on each use and follows whichever object it gets.
class AgentHubChatAdapter final : public AgentChatViewing {
public:
    AgentHubChatAdapter(AgentHub &hub, QUuid id, QObject *parent) : AgentChatViewing(parent), m_hub(&hub), m_id(id)
    {
        // Working and taking words follow the session's state.
        connect(&hub, &AgentHub::sessionsChanged, this, &AgentChatViewing::changed);
    }

    AgentConversation conversation() const override { return current() ? current()->conversation() : AgentConversation{}; }
    std::optional<AgentMenu> menu() const override { return current() ? current()->menu() : std::nullopt; }
    std::optional<QString> status() const override { return current() ? current()->status() : std::nullopt; }
    std::optional<int> loadedCount() const override
    {
        // Both the missing chat and a chat without a count come out as none; only a real count is
        // converted to int.
        const auto count = current() ? current()->loadedCount() : std::nullopt;
        return count ? std::optional<int>(int(*count)) : std::nullopt;
    }
    bool takesWords() const override { return current() && current()->takesWords(); }
    bool isWorking() const override { return current() && current()->isWorking(); }
    QString replyPrompt() const override { return current() ? current()->replyPrompt() : QString(); }
    bool send(const QString &words) override { return current() && current()->send(words); }
    void choose(int number) override
    {
        // The chat is given the menu it holds at this moment together with the number, so the
        // number is read against that menu.
        if (AgentChat *chat = current())
            chat->choose(number, chat->menu());
    }
    void interrupt() override
    {
        if (AgentChat *chat = current())
            chat->interrupt();
    }
    void hold(bool holding) override
    {
        AgentChat *chat = current();
        if (!chat)
            return;
        // The holds are counted so that the releases passed on never outnumber the holds passed
        // on. A hold(false) with the count at zero does nothing, while two holds need two releases
        // to bring it back to zero.
        if (holding) {
            chat->hold();
            ++m_holds;
        } else if (m_holds > 0) {
            chat->release();
            --m_holds;
        }
    }

private:
    // Fetches the session's chat from the hub and, when the object differs from the last one,
    // moves the signal connections over to it. The chat's own signals are therefore followed only
    // after a first read or call; until then just sessionsChanged reaches the views.
    AgentChat *current() const
    {
        if (!m_hub)
            return nullptr;
        AgentChat *chat = &m_hub->chat(m_id);
        // The QPointer turns null when the old chat is deleted, so a new chat that happens to get
        // the same address still counts as different and is connected.
        if (chat != m_chat) {
            // The reads are const but connect needs a non-const receiver, hence the cast; m_chat
            // is mutable for the same reason.
            auto *self = const_cast<AgentHubChatAdapter *>(this);
            // An old chat that is still alive must stop reporting here, or the views would reread
            // for a chat they no longer show.
            if (m_chat)
                QObject::disconnect(m_chat, nullptr, self, nullptr);
            m_chat = chat;
            connect(chat, &AgentChat::conversationChanged, self, &AgentChatViewing::changed);
            connect(chat, &AgentChat::menuChanged, self, &AgentChatViewing::changed);
            connect(chat, &AgentChat::statusChanged, self, &AgentChatViewing::changed);
        }
        return chat;
    }

    QPointer<AgentHub> m_hub;
    QUuid m_id;
    mutable QPointer<AgentChat> m_chat;
    int m_holds = 0;
};

AgentHubAdapter::AgentHubAdapter(AgentHub &hub, QObject *parent) : AgentHubViewing(parent), m_hub(&hub)
{
    // The braced list requires all these signals to have the same pointer type, so a signal with
    // other parameters needs a connect of its own.
    for (auto signal : {&AgentHub::recordsChanged, &AgentHub::sessionsChanged, &AgentHub::focusRequestChanged,
                        &AgentHub::setupsChanged, &AgentHub::enabledChanged, &AgentHub::setupChanged,
                        &AgentHub::conversationsChanged})
        connect(&hub, signal, this, &AgentHubViewing::changed);
}

AgentHubAdapter::~AgentHubAdapter() = default;

QList<AgentRecord> AgentHubAdapter::records() const { return m_hub ? m_hub->records() : QList<AgentRecord>{}; }

AgentState AgentHubAdapter::state(const QUuid &id) const
{
    // Without a hub no session can be running, so the answer is ended.
    return m_hub ? m_hub->state(id) : AgentState::of(AgentState::Kind::ended);
}

std::optional<QUuid> AgentHubAdapter::focusRequest() const { return m_hub ? m_hub->focusRequest() : std::nullopt; }

void AgentHubAdapter::setFocusRequest(std::optional<QUuid> id)
{
    if (!m_hub)
        return;
    // The hub has separate calls for setting and clearing, so an empty optional is turned into the
    // clearing one.
    if (id)
        m_hub->requestFocus(*id);
    else
        m_hub->clearFocusRequest();
}

QObject *AgentHubAdapter::terminal(const QUuid &id) const { return m_hub ? m_hub->terminal(id) : nullptr; }

bool AgentHubAdapter::isMissing(AgentKind kind) const { return m_hub && m_hub->isMissing(kind); }

QUuid AgentHubAdapter::launch(AgentKind kind, const AgentRecord::Subject &subject)
{
    return m_hub ? m_hub->launch(kind, subject) : QUuid();
}

void AgentHubAdapter::stop(const QUuid &id)
{
    if (m_hub)
        m_hub->stop(id);
}

void AgentHubAdapter::resume(const QUuid &id)
{
    if (m_hub)
        m_hub->resume(id);
}

void AgentHubAdapter::replace(const AgentRecord &record)
{
    if (m_hub)
        m_hub->replace(record);
}

bool AgentHubAdapter::playsDemo(const AgentRecord::Subject &subject) const
{
    return m_hub && m_hub->playsDemo(subject);
}

std::optional<QList<AgentKind>> AgentHubAdapter::namedAgents(const AgentRecord::Subject &subject) const
{
    if (!m_hub)
        return std::nullopt;
    const auto definition = m_hub->definition(subject);
    // The definition's list is itself optional, so a missing definition and a definition without a
    // list both give none, which differs from an empty list.
    return definition ? definition->agents : std::nullopt;
}

QList<AgentKind> AgentHubAdapter::available() const { return m_hub ? m_hub->available() : QList<AgentKind>{}; }

std::optional<AgentUsage> AgentHubAdapter::usage(const QUuid &id) const
{
    return m_hub ? m_hub->usage(id) : std::nullopt;
}

AgentPeriod AgentHubAdapter::recent(const QDateTime &now) const
{
    return m_hub ? m_hub->recent(now) : AgentPeriod{};
}

AgentChatViewing *AgentHubAdapter::chat(const QUuid &id)
{
    // One adapter per session id, made on first use and kept in m_chats, so callers asking for the
    // same id share its signals and its hold count. It is looked up before the hub is checked, so
    // an adapter already handed out is still returned after the hub is gone.
    if (AgentHubChatAdapter *existing = m_chats.value(id))
        return existing;
    if (!m_hub)
        return nullptr;
    // The parent owns the adapter, and nothing here removes it from m_chats, so the pointer stays
    // good as long as this object lives.
    auto *created = new AgentHubChatAdapter(*m_hub, id, this);
    m_chats.insert(id, created);
    return created;
}

QHash<AgentKind, AgentSetupState> AgentHubAdapter::setups() const
{
    return m_hub ? m_hub->setups() : QHash<AgentKind, AgentSetupState>{};
}

QList<AgentKind> AgentHubAdapter::enabled() const { return m_hub ? m_hub->enabled() : QList<AgentKind>{}; }

void AgentHubAdapter::setEnabled(const QList<AgentKind> &kinds)
{
    if (m_hub)
        m_hub->setEnabled(kinds);
}

QSettings &AgentHubAdapter::defaults() const { return m_hub->defaults(); }

std::optional<QString> AgentHubAdapter::knownPath() const
{
    if (!m_hub)
        return std::nullopt;
    const auto environment = m_hub->knownEnvironment();
    // None means the environment has not been read yet; one that was read but has no PATH gives an
    // empty string instead.
    if (!environment)
        return std::nullopt;
    return environment->variables.value(QStringLiteral("PATH"));
}

std::optional<AgentSetupTask> AgentHubAdapter::setupTask() const
{
    if (!m_hub || !m_hub->setupTask())
        return std::nullopt;
    // Only the kind and title are copied out; the task's terminal is handed over separately by
    // setupTerminal().
    return AgentSetupTask{m_hub->setupTask()->kind, m_hub->setupTask()->title};
}

QObject *AgentHubAdapter::setupTerminal() const
{
    return m_hub && m_hub->setupTask() ? m_hub->setupTask()->terminal : nullptr;
}

bool AgentHubAdapter::setupRunning() const { return m_hub && m_hub->setupRunning(); }

void AgentHubAdapter::checkSetup(bool rereadShell)
{
    if (m_hub)
        m_hub->checkSetup(rereadShell);
}

void AgentHubAdapter::install(AgentKind kind, const AgentInstallOption &option)
{
    if (m_hub)
        m_hub->install(kind, option);
}

void AgentHubAdapter::signIn(AgentKind kind)
{
    if (m_hub)
        m_hub->signIn(kind);
}

void AgentHubAdapter::closeSetupTask()
{
    if (m_hub)
        m_hub->closeSetupTask();
}

#include "moc_AgentHubAdapter.cpp"

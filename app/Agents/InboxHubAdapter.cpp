/*
 * Passes the inbox's questions and commands on to an AgentHub and turns the hub's signals into
 * `changed`. The hub is held by a QPointer, so once it is destroyed queries answer with empty
 * values and commands do nothing. Methods about one conversation go through chat(), which also
 * subscribes to that chat: a chat's changes are reported only after the inbox has first asked
 * about it.
 */
#include "Agents/InboxHubAdapter.h"

#include "Agents/Hub/AgentChat.h"
#include "Agents/Hub/AgentHub.h"

InboxHubAdapter::InboxHubAdapter(AgentHub &hub, QObject *parent) : InboxHubbing(parent), m_hub(&hub)
{
    connect(&hub, &AgentHub::recordsChanged, this, &InboxHubbing::changed);
    connect(&hub, &AgentHub::sessionsChanged, this, &InboxHubbing::changed);
}

std::shared_ptr<InboxHubbing> InboxHubAdapter::over(AgentHub *hub)
{
    // The shared pointer is the sole owner, so no QObject parent is passed; a parent would delete
    // the adapter a second time.
    return hub ? std::make_shared<InboxHubAdapter>(*hub) : nullptr;
}

AgentChat *InboxHubAdapter::chat(const QUuid &id)
{
    if (!m_hub)
        return nullptr;
    // The hub hands out a reference, so chat() returns null only when the hub is gone.
    AgentChat *chat = &m_hub->chat(id);
    // Queued: a chat may report while the inbox is still reading it.
    const auto once = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    // This runs on each read, so the connection must be unique: otherwise ten reads would bring
    // ten `changed` signals for one change. Qt can recognise the duplicate because the target is a
    // member function and not a lambda.
    connect(chat, &AgentChat::menuChanged, this, &InboxHubbing::changed, once);
    connect(chat, &AgentChat::conversationChanged, this, &InboxHubbing::changed, once);
    return chat;
}

QList<AgentRecord> InboxHubAdapter::atWork() const { return m_hub ? m_hub->atWork() : QList<AgentRecord>{}; }

QList<AgentRecord> InboxHubAdapter::records() const { return m_hub ? m_hub->records() : QList<AgentRecord>{}; }

InboxHubbing::State InboxHubAdapter::state(const QUuid &id) const
{
    if (!m_hub)
        return {};
    const AgentState state = m_hub->state(id);
    // Kinds are matched by name, so the two enums may be ordered differently. The question is
    // passed on only with needsYou and the message only with failed.
    switch (state.kind) {
    case AgentState::Kind::needsYou: return {State::Kind::needsYou, state.question, {}};
    case AgentState::Kind::failed: return {State::Kind::failed, std::nullopt, state.message};
    case AgentState::Kind::preparing: return {State::Kind::preparing, std::nullopt, {}};
    case AgentState::Kind::starting: return {State::Kind::starting, std::nullopt, {}};
    case AgentState::Kind::working: return {State::Kind::working, std::nullopt, {}};
    case AgentState::Kind::yourTurn: return {State::Kind::yourTurn, std::nullopt, {}};
    // Leaves the switch for the shared return below, which also covers a value outside the enum.
    case AgentState::Kind::ended: break;
    }
    return {State::Kind::ended, std::nullopt, {}};
}

std::optional<QDateTime> InboxHubAdapter::finishedAt(const QUuid &id) const
{
    if (!m_hub)
        return std::nullopt;
    // An id without a finishing time gives nothing, the same answer as a missing hub.
    const auto found = m_hub->finishedAt().constFind(id);
    return found == m_hub->finishedAt().cend() ? std::nullopt : std::optional<QDateTime>(*found);
}

std::optional<AgentMenu> InboxHubAdapter::menu(const QUuid &id)
{
    AgentChat *chat = this->chat(id);
    return chat ? chat->menu() : std::nullopt;
}

AgentConversation InboxHubAdapter::conversation(const QUuid &id)
{
    AgentChat *chat = this->chat(id);
    return chat ? chat->conversation() : AgentConversation{};
}

bool InboxHubAdapter::takesWords(const QUuid &id)
{
    // Asking subscribes to the chat, which is why this and the other questions that use chat() are
    // not const.
    AgentChat *chat = this->chat(id);
    return chat && chat->takesWords();
}

bool InboxHubAdapter::asks(const QUuid &id) const
{
    // Read from the hub's own set and not from the chat, so it stays const and adds no
    // subscription.
    return m_hub && m_hub->asking().contains(id);
}

bool InboxHubAdapter::isWorking(const QUuid &id)
{
    AgentChat *chat = this->chat(id);
    return chat && chat->isWorking();
}

QString InboxHubAdapter::replyPrompt(const QUuid &id)
{
    AgentChat *chat = this->chat(id);
    return chat ? chat->replyPrompt() : QString();
}

QUrl InboxHubAdapter::conversationView() const
{
    // The agent card the notch shows, embedded in the inbox's detail.
    return QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Agents/AgentNotchCard.qml"));
}

QList<AgentKind> InboxHubAdapter::available() const { return m_hub ? m_hub->available() : QList<AgentKind>{}; }

bool InboxHubAdapter::playsDemo(const AgentRecord::Subject &subject) const
{
    return m_hub && m_hub->playsDemo(subject);
}

std::optional<QList<AgentKind>> InboxHubAdapter::namedAgents(const AgentRecord::Subject &subject) const
{
    if (!m_hub)
        return std::nullopt;
    // A subject without a definition gives nothing, just as a missing hub does.
    const auto definition = m_hub->definition(subject);
    return definition ? definition->agents : std::nullopt;
}

void InboxHubAdapter::stop(const QUuid &id)
{
    if (m_hub)
        m_hub->stop(id);
}

bool InboxHubAdapter::interrupt(const QUuid &id)
{
    AgentChat *chat = this->chat(id);
    return chat && chat->interrupt();
}

bool InboxHubAdapter::send(const QUuid &id, const QString &words)
{
    AgentChat *chat = this->chat(id);
    return chat && chat->send(words);
}

void InboxHubAdapter::choose(const QUuid &id, int number, const std::optional<AgentMenu> &menu)
{
    // The caller's menu travels with the number. Without a hub the choice is dropped, and the
    // caller gets no sign of it.
    if (AgentChat *chat = this->chat(id))
        chat->choose(number, menu);
}

#include "moc_InboxHubAdapter.cpp"

/*
 * Answers the inbox from an AgentHubViewing, mostly by forwarding, with a single hub signal passed
 * on as `changed`. Unlike InboxHubAdapter it makes no connection to single chats, so their changes
 * reach the inbox only if the hub itself signals them. Which sessions are at work and which ask is
 * worked out here from records, states and menus. A destroyed hub gives empty answers.
 */
#include "Agents/InboxHubAdapterPreview.h"

#include "Agents/AgentHubViewing.h"

InboxPreviewHub::InboxPreviewHub(AgentHubViewing &hub, QObject *parent) : InboxHubbing(parent), m_hub(&hub)
{
    connect(&hub, &AgentHubViewing::changed, this, &InboxHubbing::changed);
}

AgentChatViewing *InboxPreviewHub::chat(const QUuid &id) const
{
    // Null can come from a missing hub or from the hub's own answer for this id, so each caller
    // checks the result.
    return m_hub ? m_hub->chat(id) : nullptr;
}

QList<AgentRecord> InboxPreviewHub::atWork() const
{
    // Not archived, and live or being prepared; oldest first.
    QList<AgentRecord> out;
    // Without a hub records() is empty, so the loop body never reaches m_hub. Prepending reverses
    // the order: records c, b, a come out as a, b, c, which is oldest first as long as the hub
    // lists the newest first.
    for (const AgentRecord &record : records())
        if (!record.archived && !m_hub->state(record.id).isOver())
            out.prepend(record);
    return out;
}

QList<AgentRecord> InboxPreviewHub::records() const
{
    return m_hub ? m_hub->records() : QList<AgentRecord>{};
}

InboxHubbing::State InboxPreviewHub::state(const QUuid &id) const
{
    if (!m_hub)
        return {};
    const AgentState state = m_hub->state(id);
    // The kind is converted by its number, so both enums must list their kinds in the same order;
    // a kind added to one needs the same place in the other. Question and message are passed on
    // whatever the kind.
    return {State::Kind(int(state.kind)), state.question, state.message};
}

std::optional<AgentMenu> InboxPreviewHub::menu(const QUuid &id)
{
    AgentChatViewing *chat = this->chat(id);
    return chat ? chat->menu() : std::nullopt;
}

AgentConversation InboxPreviewHub::conversation(const QUuid &id)
{
    AgentChatViewing *chat = this->chat(id);
    return chat ? chat->conversation() : AgentConversation{};
}

bool InboxPreviewHub::takesWords(const QUuid &id)
{
    AgentChatViewing *chat = this->chat(id);
    return chat && chat->takesWords();
}

bool InboxPreviewHub::asks(const QUuid &id) const
{
    AgentChatViewing *chat = this->chat(id);
    // The menu is looked up afresh on each call, so this agrees with what menu() returns at that
    // moment.
    return chat && chat->menu().has_value();
}

bool InboxPreviewHub::isWorking(const QUuid &id)
{
    AgentChatViewing *chat = this->chat(id);
    return chat && chat->isWorking();
}

QString InboxPreviewHub::replyPrompt(const QUuid &id)
{
    AgentChatViewing *chat = this->chat(id);
    return chat ? chat->replyPrompt() : QString();
}

QUrl InboxPreviewHub::conversationView() const
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Agents/AgentNotchCard.qml"));
}

QList<AgentKind> InboxPreviewHub::available() const
{
    return m_hub ? m_hub->available() : QList<AgentKind>{};
}

bool InboxPreviewHub::playsDemo(const AgentRecord::Subject &subject) const
{
    return m_hub && m_hub->playsDemo(subject);
}

std::optional<QList<AgentKind>> InboxPreviewHub::namedAgents(const AgentRecord::Subject &subject) const
{
    return m_hub ? m_hub->namedAgents(subject) : std::nullopt;
}

void InboxPreviewHub::stop(const QUuid &id)
{
    if (m_hub)
        m_hub->stop(id);
}

bool InboxPreviewHub::interrupt(const QUuid &id)
{
    AgentChatViewing *chat = this->chat(id);
    if (!chat)
        return false;
    // True says only that there was a chat to interrupt, not that the interruption had an effect.
    chat->interrupt();
    return true;
}

bool InboxPreviewHub::send(const QUuid &id, const QString &words)
{
    AgentChatViewing *chat = this->chat(id);
    return chat && chat->send(words);
}

// The menu is left unnamed because it is not used: the number alone goes to the chat.
void InboxPreviewHub::choose(const QUuid &id, int number, const std::optional<AgentMenu> &)
{
    if (AgentChatViewing *chat = this->chat(id))
        chat->choose(number);
}

#include "moc_InboxHubAdapterPreview.cpp"

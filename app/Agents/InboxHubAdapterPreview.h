#pragma once
// The inbox over a hub the agent views read (AgentHubViewing) rather than the
// real one: the screenshots and the window tests give the inbox the same
// fixture sessions the agent card draws, so the inbox's entries and its
// embedded card agree. Nothing here starts a process.

#include "Inbox/InboxHubbing.h"

#include <QtCore/QPointer>

class AgentChatViewing;
class AgentHubViewing;

class InboxPreviewHub final : public InboxHubbing {
    Q_OBJECT
public:
    explicit InboxPreviewHub(AgentHubViewing &hub, QObject *parent = nullptr);

    QList<AgentRecord> atWork() const override;
    QList<AgentRecord> records() const override;
    State state(const QUuid &id) const override;
    std::optional<QDateTime> finishedAt(const QUuid &) const override { return std::nullopt; }
    std::optional<AgentMenu> menu(const QUuid &id) override;
    AgentConversation conversation(const QUuid &id) override;
    bool takesWords(const QUuid &id) override;
    // A session whose screen shows a menu asks.
    bool asks(const QUuid &id) const override;
    bool isWorking(const QUuid &id) override;
    QString replyPrompt(const QUuid &id) override;
    QUrl conversationView() const override;
    QList<AgentKind> available() const override;
    bool playsDemo(const AgentRecord::Subject &subject) const override;
    std::optional<QList<AgentKind>> namedAgents(const AgentRecord::Subject &subject) const override;
    void stop(const QUuid &id) override;
    bool interrupt(const QUuid &id) override;
    bool send(const QUuid &id, const QString &words) override;
    void choose(const QUuid &id, int number, const std::optional<AgentMenu> &menu) override;

private:
    AgentChatViewing *chat(const QUuid &id) const;

    QPointer<AgentHubViewing> m_hub;
};

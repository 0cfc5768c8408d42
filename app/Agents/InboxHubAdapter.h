#pragma once
// The inbox's window onto the real agent hub (InboxHubbing over AgentHub).
// The hub's sessions and records, and the menu and conversation of every
// chat the inbox has read, come out as `changed`.

#include "Inbox/InboxHubbing.h"

#include <QtCore/QPointer>

#include <memory>

class AgentChat;
class AgentHub;

class InboxHubAdapter final : public InboxHubbing {
    Q_OBJECT
public:
    explicit InboxHubAdapter(AgentHub &hub, QObject *parent = nullptr);
    // None without a hub: the inbox then holds alerts only.
    static std::shared_ptr<InboxHubbing> over(AgentHub *hub);

    QList<AgentRecord> atWork() const override;
    QList<AgentRecord> records() const override;
    State state(const QUuid &id) const override;
    std::optional<QDateTime> finishedAt(const QUuid &id) const override;
    std::optional<AgentMenu> menu(const QUuid &id) override;
    AgentConversation conversation(const QUuid &id) override;
    bool takesWords(const QUuid &id) override;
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
    AgentChat *chat(const QUuid &id);

    QPointer<AgentHub> m_hub;
};

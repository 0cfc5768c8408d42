#pragma once
// The agent views' window onto the real hub: every read and call of
// AgentHubViewing answered by AgentHub, and each session's chat
// (AgentChatViewing) answered by the hub's AgentChat. The hub's signals all
// come out as `changed`, since the views reread whatever they show.

#include "Agents/AgentHubViewing.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>

class AgentHub;
class AgentHubChatAdapter;

class AgentHubAdapter final : public AgentHubViewing {
    Q_OBJECT
public:
    explicit AgentHubAdapter(AgentHub &hub, QObject *parent = nullptr);
    ~AgentHubAdapter() override;

    QList<AgentRecord> records() const override;
    AgentState state(const QUuid &id) const override;
    std::optional<QUuid> focusRequest() const override;
    void setFocusRequest(std::optional<QUuid> id) override;
    QObject *terminal(const QUuid &id) const override;
    bool isMissing(AgentKind kind) const override;

    QUuid launch(AgentKind kind, const AgentRecord::Subject &subject) override;
    void stop(const QUuid &id) override;
    void resume(const QUuid &id) override;
    void replace(const AgentRecord &record) override;

    bool playsDemo(const AgentRecord::Subject &subject) const override;
    std::optional<QList<AgentKind>> namedAgents(const AgentRecord::Subject &subject) const override;
    QList<AgentKind> available() const override;
    std::optional<AgentUsage> usage(const QUuid &id) const override;
    AgentPeriod recent(const QDateTime &now) const override;

    AgentChatViewing *chat(const QUuid &id) override;

    QHash<AgentKind, AgentSetupState> setups() const override;
    QList<AgentKind> enabled() const override;
    void setEnabled(const QList<AgentKind> &kinds) override;
    QSettings &defaults() const override;
    std::optional<QString> knownPath() const override;
    std::optional<AgentSetupTask> setupTask() const override;
    QObject *setupTerminal() const override;
    bool setupRunning() const override;
    void checkSetup(bool rereadShell) override;
    void install(AgentKind kind, const AgentInstallOption &option) override;
    void signIn(AgentKind kind) override;
    void closeSetupTask() override;

private:
    QPointer<AgentHub> m_hub;
    QHash<QUuid, AgentHubChatAdapter *> m_chats;
};

#pragma once
// The agent sessions as the settings window reads them: the Agents row's
// count of sessions whose agent runs and its dot while one waits for the
// user, and a session page's title and subtitle.

#include "Agents/AgentHubViewing.h"
#include "Settings/Navigation/SettingsSources.h"

#include <QtCore/QPointer>

class AgentSettingsFacts final : public SettingsAgentFacts {
    Q_OBJECT
public:
    explicit AgentSettingsFacts(AgentHubViewing *hub, QObject *parent = nullptr);

    qsizetype live() const override;
    bool needsYou() const override;
    std::optional<QString> title(const QUuid &session) const override;
    QString subtitle(const QUuid &session) const override;

private:
    QPointer<AgentHubViewing> m_hub;
};

#pragma once
// What the agent views read from the agent hub and call on it, and what they
// read of one session's chat. The hub publishes through `changed`; the views
// hold a session's id only and read everything else here each time they
// draw. The hub's area implements both; tests give fakes.

#include "Agents/AgentSetupState.h"
#include "Agents/AgentState.h"

#include "Agents/AgentAdapter.h"
#include "Agents/AgentMenu.h"
#include "Agents/AgentPeriod.h"
#include "Agents/AgentRecord.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

class QSettings;

class AgentChatViewing : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual AgentConversation conversation() const = 0;
    virtual std::optional<AgentMenu> menu() const = 0;
    virtual std::optional<QString> status() const = 0;
    // Entries already there when the chat first read its log; none before.
    virtual std::optional<int> loadedCount() const = 0;
    virtual bool takesWords() const = 0;
    virtual bool isWorking() const = 0;
    virtual QString replyPrompt() const = 0;
    // True when the words were typed into the agent's terminal.
    virtual bool send(const QString &words) = 0;
    // Types the keys that pick the choice on the menu shown now.
    virtual void choose(int number) = 0;
    virtual void interrupt() = 0;
    // A view starts (true) or stops (false) following the session.
    virtual void hold(bool holding) = 0;

Q_SIGNALS:
    void changed();
};

class AgentHubViewing : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using QObject::QObject;

    // Newest first.
    virtual QList<AgentRecord> records() const = 0;
    virtual AgentState state(const QUuid &id) const = 0;
    virtual std::optional<QUuid> focusRequest() const = 0;
    virtual void setFocusRequest(std::optional<QUuid> id) = 0;
    // The session's terminal, as the hub's terminal view takes it; none
    // while the hub holds no terminal for it.
    virtual QObject *terminal(const QUuid &id) const = 0;
    virtual bool isMissing(AgentKind kind) const = 0;

    // Starts a session (or gives the identical one still being prepared).
    virtual QUuid launch(AgentKind kind, const AgentRecord::Subject &subject) = 0;
    virtual void stop(const QUuid &id) = 0;
    virtual void resume(const QUuid &id) = 0;
    virtual void replace(const AgentRecord &record) = 0;

    virtual bool playsDemo(const AgentRecord::Subject &subject) const = 0;
    // The agents the subject's monitor names; none without a definition or
    // a list.
    virtual std::optional<QList<AgentKind>> namedAgents(const AgentRecord::Subject &subject) const = 0;
    // Enabled and installed.
    virtual QList<AgentKind> available() const = 0;
    virtual std::optional<AgentUsage> usage(const QUuid &id) const = 0;
    // The last three days.
    virtual AgentPeriod recent(const QDateTime &now) const = 0;

    virtual AgentChatViewing *chat(const QUuid &id) = 0;

    // The agents' setup.
    virtual QHash<AgentKind, AgentSetupState> setups() const = 0;
    virtual QList<AgentKind> enabled() const = 0;
    virtual void setEnabled(const QList<AgentKind> &kinds) = 0;
    virtual QSettings &defaults() const = 0;
    // The login shell's PATH once read; none before.
    virtual std::optional<QString> knownPath() const = 0;
    virtual std::optional<AgentSetupTask> setupTask() const = 0;
    // The setup task's terminal, as the hub's terminal view takes it.
    virtual QObject *setupTerminal() const { return nullptr; }
    virtual bool setupRunning() const = 0;
    virtual void checkSetup(bool rereadShell) = 0;
    virtual void install(AgentKind kind, const AgentInstallOption &option) = 0;
    virtual void signIn(AgentKind kind) = 0;
    virtual void closeSetupTask() = 0;

    std::optional<AgentRecord> record(const QUuid &id) const;

Q_SIGNALS:
    void changed();
};

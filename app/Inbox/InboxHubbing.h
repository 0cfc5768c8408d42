#pragma once
// What the inbox reads of the agent hub and asks of it: the sessions at work
// and every record, a session's state, finish time, open menu and
// conversation, which agents are offered, and the four things the inbox
// does to a session. The application answers it over the real hub; tests
// give a fake. `changed` says the sessions or a chat changed, so the inbox
// rebuilds its entries.

#include "Agents/AgentConversation.h"
#include "Agents/AgentMenu.h"
#include "Agents/AgentRecord.h"
#include "Connectors/AgentKind.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <optional>

class InboxHubbing : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { needsYou, failed, preparing, starting, working, yourTurn, ended };
        Kind kind = Kind::ended;
        std::optional<QString> text; // needsYou: what it asks, when it said
        QString problem;             // failed: why
        bool operator==(const State &) const = default;
    };

    using QObject::QObject;

    // Not archived and live or being prepared, oldest created first.
    virtual QList<AgentRecord> atWork() const = 0;
    // Every record, newest first.
    virtual QList<AgentRecord> records() const = 0;
    virtual State state(const QUuid &id) const = 0;
    // When the agent last ended its turn; none when not known.
    virtual std::optional<QDateTime> finishedAt(const QUuid &id) const = 0;
    // The menu open on the session's screen, and its conversation so far
    // (the hub keeps the session's chat from the first read on).
    virtual std::optional<AgentMenu> menu(const QUuid &id) = 0;
    virtual AgentConversation conversation(const QUuid &id) = 0;
    // Whether the agent takes typed words now.
    virtual bool takesWords(const QUuid &id) = 0;
    // Whether the hub lists the session as asking (its screen shows a
    // question), whatever its state says.
    virtual bool asks(const QUuid &) const { return false; }
    // Whether the agent is at a step that can be interrupted.
    virtual bool isWorking(const QUuid &) { return false; }
    // The reply field's placeholder for the session's agent.
    virtual QString replyPrompt(const QUuid &) { return {}; }
    // The QML component that draws a session's conversation (the agent
    // card, embedded); none draws no card. It gets `sessionId`, `embedded`
    // and `openHelp`, and says `open()`.
    virtual QUrl conversationView() const { return {}; }

    // The agents installed and turned on.
    virtual QList<AgentKind> available() const = 0;
    // Whether an agent handed the subject plays the guided tour's demo.
    virtual bool playsDemo(const AgentRecord::Subject &subject) const = 0;
    // The agents the subject's monitor names; none without a definition or
    // without a list of its own.
    virtual std::optional<QList<AgentKind>> namedAgents(const AgentRecord::Subject &subject) const = 0;

    virtual void stop(const QUuid &id) = 0;
    // True when the agent was interrupted / the words were typed.
    virtual bool interrupt(const QUuid &id) = 0;
    virtual bool send(const QUuid &id, const QString &words) = 0;
    // Picks the numbered choice on the menu as it was when answered.
    virtual void choose(const QUuid &id, int number, const std::optional<AgentMenu> &menu) = 0;

Q_SIGNALS:
    void changed();
};

#pragma once
// The conversation of one session as the views show it: the agent's log
// read incrementally, the choice menu and the status line read from its
// terminal screen, and the typing of replies, menu choices and interrupts.
// It follows the session (four polls a second) only while the hub or a view
// holds it.

#include "Agents/AgentConversation.h"
#include "Agents/AgentMenu.h"
#include "Agents/AgentTranscript.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtCore/QUuid>

#include <optional>

class AgentHub;

class AgentChat : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 pollMs = 250;
    static constexpr qint64 returnDelayMs = 80;
    static constexpr qint64 answeredMs = 1500;
    static constexpr qint64 searchMs = 2000;

    AgentChat(AgentHub &hub, QUuid id);
    ~AgentChat() override;

    const AgentConversation &conversation() const { return m_conversation; }
    const std::optional<AgentMenu> &menu() const { return m_menu; }
    const std::optional<QString> &status() const { return m_status; }
    std::optional<qsizetype> loadedCount() const { return m_loadedCount; }
    const QUuid &id() const { return m_id; }

    bool takesWords() const;
    bool isWorking() const;
    QString replyPrompt() const;
    bool send(const QString &text);
    void choose(int number, const std::optional<AgentMenu> &menu);
    bool interrupt();

    int holders() const { return m_holders; }
    void hold();    // a view shows the chat
    void release(); // that view went away
    bool held() const { return m_held; }
    void setHeld(bool held);
    bool isFollowing() const { return m_following; }
    void update();
    void poll();

Q_SIGNALS:
    void conversationChanged();
    void menuChanged();
    void statusChanged();

private:
    bool isWaiting() const;
    void refreshMenu(const std::optional<QStringList> &screen, bool waiting);
    void setMenu(std::optional<AgentMenu> menu);
    void readConversation();
    void tick();

    QPointer<AgentHub> m_hub;
    QUuid m_id;
    AgentConversation m_conversation;
    std::optional<AgentMenu> m_menu;
    std::optional<QString> m_status;
    std::optional<qsizetype> m_loadedCount;
    bool m_following = false;
    quint64 m_generation = 0;
    std::optional<QString> m_file;
    std::optional<AgentTranscript> m_transcript;
    bool m_isReading = false;
    std::optional<QDateTime> m_lastSearch;
    std::optional<std::pair<AgentMenu, QDateTime>> m_answered;
    int m_holders = 0;
    bool m_held = false;
    QThreadPool m_pool;
};

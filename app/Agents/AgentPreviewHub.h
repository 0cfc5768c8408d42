/*
 * Declares a hub that answers the views' questions from stored fixtures and ignores their
 * commands, and a center that does the same for alerts. Reads go to the records and to hashes
 * keyed by session id, while launching, stopping, replacing and installing have empty bodies. Only
 * clear() and setTerminal() change what the views see, and both emit changed(). The hub must be
 * filled when the center is built from it.
 */
#pragma once
// Fixture sessions for the screenshots: a hub and a watch center that hold a
// few sessions in every state, one of them asking a question. Nothing here
// starts a process or touches a file.

#include "Agents/AgentCenterViewing.h"
#include "Agents/AgentHubViewing.h"

#include <QtCore/QSettings>

// Pointers are all this header needs. The class is complete only in the source file, so the
// destructor that deletes the chats has to be defined there.
class AgentPreviewChat;

class AgentPreviewHub : public AgentHubViewing {
    Q_OBJECT
public:
    // `now` is the moment the sessions' ages count back from; `settingsFile` is the path of the
    // INI file behind defaults().
    explicit AgentPreviewHub(const QDateTime &now, const QString &settingsFile, QObject *parent = nullptr);
    ~AgentPreviewHub() override;

    // The sessions: working (asking), needs you, ended, failed, archived.
    const QList<AgentRecord> &fixtures() const { return m_records; }
    void clear();

    QList<AgentRecord> records() const override { return m_records; }
    // An id without a stored state counts as ended.
    AgentState state(const QUuid &id) const override { return m_states.value(id, AgentState::of(AgentState::Kind::ended)); }
    std::optional<QUuid> focusRequest() const override { return std::nullopt; }
    void setFocusRequest(std::optional<QUuid>) override {}
    // Null when no terminal was set for the session.
    QObject *terminal(const QUuid &id) const override { return m_terminals.value(id); }
    // A live terminal for a fixture session (the dock's picture).
    void setTerminal(const QUuid &id, QObject *terminal);
    bool isMissing(AgentKind kind) const override { return kind == AgentKind::cursor; }
    // Starts nothing and returns a null id.
    QUuid launch(AgentKind, const AgentRecord::Subject &) override { return {}; }
    void stop(const QUuid &) override {}
    void resume(const QUuid &) override {}
    void replace(const AgentRecord &) override {}
    bool playsDemo(const AgentRecord::Subject &) const override { return false; }
    std::optional<QList<AgentKind>> namedAgents(const AgentRecord::Subject &) const override { return std::nullopt; }
    QList<AgentKind> available() const override { return {AgentKind::claude, AgentKind::codex}; }
    std::optional<AgentUsage> usage(const QUuid &id) const override;
    AgentPeriod recent(const QDateTime &now) const override;
    AgentChatViewing *chat(const QUuid &id) override;
    QHash<AgentKind, AgentSetupState> setups() const override;
    // Every kind is enabled, though available() names just two and one is reported missing.
    QList<AgentKind> enabled() const override { return AgentKinds::allCases(); }
    void setEnabled(const QList<AgentKind> &) override {}
    QSettings &defaults() const override { return m_defaults; }
    std::optional<QString> knownPath() const override { return std::nullopt; }
    std::optional<AgentSetupTask> setupTask() const override { return std::nullopt; }
    bool setupRunning() const override { return false; }
    void checkSetup(bool) override {}
    void install(AgentKind, const AgentInstallOption &) override {}
    void signIn(AgentKind) override {}
    void closeSetupTask() override {}

private:
    QDateTime m_now;
    // Order matters: callers and the center pick sessions by index.
    QList<AgentRecord> m_records;
    QHash<QUuid, AgentState> m_states;
    // Owned; deleted in the destructor.
    QHash<QUuid, AgentPreviewChat *> m_chats;
    // Not owned; whoever set a terminal takes it out again before destroying it.
    QHash<QUuid, QObject *> m_terminals;
    // Mutable because defaults() is const yet hands out a reference that can be written through.
    mutable QSettings m_defaults;
};

class AgentPreviewCenter : public AgentCenterViewing {
    Q_OBJECT
public:
    explicit AgentPreviewCenter(const AgentPreviewHub &hub, const QDateTime &now, QObject *parent = nullptr);
    std::optional<AgentAlertFact> alert(const QUuid &id) const override;
    std::optional<QString> monitorProvider(const QString &monitorID) const override;
    void setStatus(const QUuid &, WatchAlert::Status) override {}
    std::optional<QString> providerName(const QString &provider) const override;
    std::optional<QColor> providerColor(const QString &provider) const override;

private:
    // Keyed by alert id, not by session id.
    QHash<QUuid, AgentAlertFact> m_alerts;
};

/*
 * Implements the interfaces through which the agent views reach a hub, its chats and a watch
 * center, without running an agent. Queries answer straight from public members that a test fills
 * in, and most lookups by id report ended or nothing when the id has no entry. Launching,
 * stopping, resuming, sending and choosing are only recorded, so the state shown to a view stays
 * as the test set it. Replacing a record does write to the list and emits changed(). After editing
 * a member by hand, a test has to emit that signal itself if a view should notice.
 */
#pragma once
// A hub and a watch center the agent views' tests drive: fixture sessions,
// states set by hand, and a record of every call the views make.

#include "Agents/AgentCenterViewing.h"
#include "Agents/AgentHubViewing.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>

class FakeChat : public AgentChatViewing {
public:
    AgentConversation conversationValue;
    std::optional<AgentMenu> menuValue;
    std::optional<QString> statusValue;
    std::optional<int> loaded;
    bool words = true;
    bool working = false;
    QStringList sent;
    QList<int> chosen;
    // Holds minus releases. A view that pairs its calls brings this back to 0; a release too many
    // makes it negative.
    int holders = 0;

    AgentConversation conversation() const override { return conversationValue; }
    std::optional<AgentMenu> menu() const override { return menuValue; }
    std::optional<QString> status() const override { return statusValue; }
    std::optional<int> loadedCount() const override { return loaded; }
    bool takesWords() const override { return words; }
    bool isWorking() const override { return working; }
    QString replyPrompt() const override { return QStringLiteral("Reply to Claude\u2026"); }
    // Takes any text and reports success, even when words is false, so a test of that flag has to
    // look at sent.
    bool send(const QString &text) override
    {
        sent.append(text);
        return true;
    }
    // The menu stays in place after a choice; a test that wants it gone clears menuValue.
    void choose(int number) override { chosen.append(number); }
    void interrupt() override {}
    void hold(bool holding) override { holders += holding ? 1 : -1; }
};

class FakeHub : public AgentHubViewing {
public:
    QList<AgentRecord> list;
    QHash<QUuid, AgentState> states;
    QHash<QUuid, AgentUsage> usages;
    QHash<AgentKind, AgentSetupState> setupStates;
    QList<AgentKind> enabledKinds = AgentKinds::allCases();
    QList<AgentKind> availableKinds = AgentKinds::allCases();
    // Nothing and an empty list are different answers, and both reach the view unchanged.
    std::optional<QList<AgentKind>> named;
    bool demo = false;
    std::optional<QUuid> focus;
    // One entry per recorded call, in order: a verb, a space, then the kind's raw value for a
    // launch or the id in braces for the others.
    QStringList calls;
    AgentPeriod period;
    // Owned by the hub and deleted with it, including any chat a test inserts, so those must come
    // from new.
    QHash<QUuid, FakeChat *> chats;
    // Mutable because defaults() is const but hands out a writable reference. The random file name
    // keeps one hub's settings from reaching another's.
    mutable QSettings settings{QDir::temp().filePath(QStringLiteral("quenlark-agentviews-")
                                                     + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                     + QStringLiteral(".ini")),
                               QSettings::IniFormat};

    QList<AgentRecord> records() const override { return list; }
    // An id without a state reads as ended, so a test must set the state of each session it wants
    // alive.
    AgentState state(const QUuid &id) const override { return states.value(id, AgentState::of(AgentState::Kind::ended)); }
    std::optional<QUuid> focusRequest() const override { return focus; }
    void setFocusRequest(std::optional<QUuid> id) override { focus = id; }
    // No session has a terminal here, so a view has to cope with null.
    QObject *terminal(const QUuid &) const override { return nullptr; }
    // Cortex is reported missing although the default availableKinds includes it; the two answers
    // are independent.
    bool isMissing(AgentKind kind) const override { return kind == AgentKind::cortex; }
    // Returns a fresh id but adds no record and no state, so asking for that id's state gives
    // ended.
    QUuid launch(AgentKind kind, const AgentRecord::Subject &) override
    {
        calls.append(QStringLiteral("launch ") + AgentKinds::rawValue(kind));
        return QUuid::createUuid();
    }
    void stop(const QUuid &id) override { calls.append(QStringLiteral("stop ") + id.toString()); }
    void resume(const QUuid &id) override { calls.append(QStringLiteral("resume ") + id.toString()); }
    // Overwrites the stored record with the same id. An unknown id adds nothing to the list, yet
    // the call is still recorded and announced. The signal comes last, so its receivers see the
    // new record and the new entry in calls.
    void replace(const AgentRecord &record) override
    {
        for (AgentRecord &stored : list)
            if (stored.id == record.id)
                stored = record;
        calls.append(QStringLiteral("replace ") + record.id.toString());
        Q_EMIT changed();
    }
    bool playsDemo(const AgentRecord::Subject &) const override { return demo; }
    std::optional<QList<AgentKind>> namedAgents(const AgentRecord::Subject &) const override { return named; }
    QList<AgentKind> available() const override { return availableKinds; }
    // Keeps a session without usage apart from one whose usage is zero.
    std::optional<AgentUsage> usage(const QUuid &id) const override
    {
        return usages.contains(id) ? std::optional<AgentUsage>(usages.value(id)) : std::nullopt;
    }
    AgentPeriod recent(const QDateTime &) const override { return period; }
    // Creates the chat on first request and returns the same object afterwards, so a test can ask
    // first, fill it in and then show the view.
    AgentChatViewing *chat(const QUuid &id) override
    {
        if (!chats.contains(id))
            chats.insert(id, new FakeChat);
        return chats.value(id);
    }
    QHash<AgentKind, AgentSetupState> setups() const override { return setupStates; }
    QList<AgentKind> enabled() const override { return enabledKinds; }
    void setEnabled(const QList<AgentKind> &kinds) override { enabledKinds = kinds; }
    QSettings &defaults() const override { return settings; }
    std::optional<QString> path; // the login shell's PATH, once read
    std::optional<QString> knownPath() const override { return path; }
    std::optional<AgentSetupTask> setupTask() const override { return std::nullopt; }
    // Setup is idle throughout: no task, nothing running, and the requests below change nothing.
    bool setupRunning() const override { return false; }
    void checkSetup(bool) override {}
    void install(AgentKind, const AgentInstallOption &) override {}
    void signIn(AgentKind) override {}
    void closeSetupTask() override {}

    ~FakeHub() override { qDeleteAll(chats); }
};

class FakeCenter : public AgentCenterViewing {
public:
    QHash<QUuid, AgentAlertFact> alerts;
    QHash<QString, QString> monitors; // id to provider
    QList<std::pair<QUuid, WatchAlert::Status>> statuses;

    std::optional<AgentAlertFact> alert(const QUuid &id) const override
    {
        return alerts.contains(id) ? std::optional<AgentAlertFact>(alerts.value(id)) : std::nullopt;
    }
    std::optional<QString> monitorProvider(const QString &id) const override
    {
        return monitors.contains(id) ? std::optional<QString>(monitors.value(id)) : std::nullopt;
    }
    // Records the request without touching alerts, so alert() goes on returning the old fact.
    void setStatus(const QUuid &id, WatchAlert::Status status) override { statuses.append({id, status}); }
    std::optional<QString> providerName(const QString &provider) const override
    {
        // The one provider with a display name. Any other spelling or provider gives nothing,
        // which lets a test reach a view's fallback.
        if (provider == QLatin1String("github"))
            return QStringLiteral("GitHub");
        return std::nullopt;
    }
};

// Builds a record about a random alert, with a new id each time. Passing nullopt as the monitor
// leaves both its id and its name unset.
inline AgentRecord fixtureRecord(const QString &title, const QDateTime &created, AgentKind kind = AgentKind::claude,
                                 std::optional<QString> monitor = QStringLiteral("m1"))
{
    AgentRecord record = AgentRecord::make(QUuid::createUuid(), kind, AgentRecord::Subject::forAlert(QUuid::createUuid()),
                                           title, QStringLiteral("/home/me/src/app"), created);
    record.monitorID = monitor;
    if (monitor)
        record.monitorName = QStringLiteral("Open PRs");
    return record;
}

/*
 * Stands in for the real hub with plain containers: a test fills the public fields, the overrides
 * look answers up by session id, and the acting calls append a line of text to one shared log.
 * Acting changes nothing else, so a stopped session stays in the lists until the test removes it.
 * Sessions are usually put in through the helper at the end, which fills both record lists at
 * once.
 */
#pragma once
// An agent hub for the inbox tests whose every answer the test sets, and
// which notes each thing the inbox does to a session in `calls`.

#include "Inbox/InboxHubbing.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace {

class FakeHub final : public InboxHubbing {
public:
    QList<AgentRecord> work; // at work, oldest first
    QList<AgentRecord> all;  // every record, newest first
    QHash<QUuid, State> states;
    QHash<QUuid, QDateTime> finished;
    QHash<QUuid, AgentMenu> menus;
    QHash<QUuid, AgentConversation> chats;
    QSet<QUuid> takingWords;
    QSet<QUuid> asking;
    QSet<QUuid> working;
    QString prompt = QStringLiteral("Message the agent\u2026");
    bool takes = true; // whether send() takes the words
    QList<AgentKind> kinds{AgentKind::claude, AgentKind::codex};
    std::optional<QList<AgentKind>> named;
    bool demo = false;
    QStringList calls;

    QList<AgentRecord> atWork() const override { return work; }
    QList<AgentRecord> records() const override { return all; }
    // A session with no state set counts as working, so a test sets a state just for the sessions
    // that differ.
    State state(const QUuid &id) const override { return states.value(id, State{State::Kind::working, {}, {}}); }
    std::optional<QDateTime> finishedAt(const QUuid &id) const override
    {
        return finished.contains(id) ? std::optional<QDateTime>(finished.value(id)) : std::nullopt;
    }
    std::optional<AgentMenu> menu(const QUuid &id) override
    {
        return menus.contains(id) ? std::optional<AgentMenu>(menus.value(id)) : std::nullopt;
    }
    AgentConversation conversation(const QUuid &id) override { return chats.value(id); }
    bool takesWords(const QUuid &id) override { return takingWords.contains(id); }
    bool asks(const QUuid &id) const override { return asking.contains(id); }
    bool isWorking(const QUuid &id) override { return working.contains(id); }
    QString replyPrompt(const QUuid &) override { return prompt; }
    QList<AgentKind> available() const override { return kinds; }
    bool playsDemo(const AgentRecord::Subject &) const override { return demo; }
    std::optional<QList<AgentKind>> namedAgents(const AgentRecord::Subject &) const override { return named; }
    void stop(const QUuid &id) override { calls << QStringLiteral("stop ") + id.toString(); }
    bool interrupt(const QUuid &id) override
    {
        calls << QStringLiteral("interrupt ") + id.toString();
        return true;
    }
    bool send(const QUuid &id, const QString &words) override
    {
        calls << QStringLiteral("send ") + id.toString() + u' ' + words;
        return takes;
    }
    // The log tells whether a menu came along: choosing 2 gives "choose <id> 2 on menu" with one
    // and "choose <id> 2" without.
    void choose(const QUuid &id, int number, const std::optional<AgentMenu> &menu) override
    {
        calls << QStringLiteral("choose ") + id.toString() + u' ' + QString::number(number) +
                     (menu ? QStringLiteral(" on menu") : QString());
    }

    // A session at work, created (and started) at `created`.
    AgentRecord &add(AgentRecord::Subject subject, const QString &title, std::optional<QString> monitorName,
                     const QDateTime &created, AgentKind kind = AgentKind::claude)
    {
        AgentRecord record = AgentRecord::make(QUuid::createUuid(), kind, subject, title, QString(), created);
        record.monitorName = std::move(monitorName);
        all.prepend(record);
        work.append(record);
        return work.last();
    }
};

} // namespace

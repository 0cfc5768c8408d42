#pragma once
// The one model behind every inbox surface (the inbox window, the edge bar):
// the watch center's open alerts and the agent hub's sessions at work as
// inbox entries, the selection, and the actions on them. Closing actions wait 3 s, during which they can be undone;
// at most one waits, and it is committed at once by the next one, by the
// window closing, and by the application quitting.

#include "Inbox/DelayScheduler.h"
#include "Inbox/InboxEntry.h"
#include "Inbox/InboxHubbing.h"

#include "Alerts/Snooze.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <optional>

class WatchCenter;

class InboxModel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 undoDelayMs = 3000;

    struct Pending {
        QString entryID;
        QString words;
        QString title;
        QDateTime until;
        bool operator==(const Pending &) const = default;
    };

    // Without a hub the inbox holds alerts only. The model rebuilds its
    // entries whenever the hub says its sessions changed.
    InboxModel(WatchCenter *center, std::shared_ptr<DelayScheduler> scheduler,
               std::shared_ptr<InboxHubbing> hub = {}, QObject *parent = nullptr);
    ~InboxModel() override;

    const QList<InboxEntry> &entries() const { return m_entries; }
    const std::optional<QString> &selected() const { return m_selected; }
    void setSelected(const std::optional<QString> &id);
    std::optional<InboxEntry> selection() const;
    const std::optional<Pending> &pending() const { return m_pending; }
    // Raised by requestReply(): the reply field takes the focus.
    int replyRequest() const { return m_replyRequest; }
    bool conversationExpanded() const { return m_conversationExpanded; }
    // The agent hub the entries' sessions come from; none holds alerts only.
    InboxHubbing *hub() const { return m_hub.get(); }

    void refresh(const QDateTime &now);
    void move(int step);
    // Selects the entry of that session; nothing changes when none has it.
    void select(const QUuid &session);

    // Deferred, undoable; true when they acted.
    bool done();
    bool resolve();
    bool snooze(const QuietPeriod &period);
    bool undo();
    // Commits the waiting action at once (window closing, quitting).
    void flush();

    // The selected session's menu choice of that number (deferred), or else
    // the selected alert's n-th offered agent (1-based, flushing first).
    bool answer(int number);
    // Flushes, then opens the selected alert's page or session.
    void open();
    // On the selected entry's session; stop, interrupt and reply flush first.
    void stop();
    bool interrupt();
    bool reply(const QString &text);
    bool requestReply();
    bool toggleConversation();

    std::function<void(const QString &agent, const QUuid &alert, const QString &monitor)> onAsk;
    std::function<void(const QUuid &alert)> onOpenAlert;
    std::function<void(const QUuid &session)> onOpenSession;

    bool canSnooze(const InboxEntry &entry) const;
    // The edge bar's actions: at once, without undo.
    void acknowledge(const QString &entryID);
    void snooze(const QString &entryID, const QuietPeriod &period);

Q_SIGNALS:
    void entriesChanged();
    void selectedChanged();
    void pendingChanged();
    void replyRequestChanged();
    void conversationExpandedChanged();

private:
    bool later(const InboxEntry &entry, const QString &words, std::function<void()> commit);
    std::optional<WatchAlert> alertOf(const InboxEntry &entry) const;
    void setPending(std::optional<Pending> pending);
    struct SessionNeed {
        InboxEntry::Need need;
        std::optional<QString> note;
        QDateTime at;
    };
    SessionNeed need(const AgentRecord &record, const QDateTime &now);
    std::optional<QString> question(const AgentRecord &record);
    // What stopped each alert's newest agent from starting, by alert.
    QHash<QUuid, QString> failures() const;
    InboxEntry::Session session(const AgentRecord &record);
    QStringList offered(const WatchAlert &alert) const;

    QPointer<WatchCenter> m_center;
    std::shared_ptr<DelayScheduler> m_scheduler;
    std::shared_ptr<InboxHubbing> m_hub;
    QList<InboxEntry> m_entries;
    std::optional<QString> m_selected;
    std::optional<Pending> m_pending;
    QHash<QString, QDateTime> m_putAway;
    // When each session's current question was first seen.
    QHash<QUuid, QDateTime> m_asked;
    int m_replyRequest = 0;
    bool m_conversationExpanded = false;
    std::optional<DelayScheduler::Handle> m_work;
    std::function<void()> m_commit;
};

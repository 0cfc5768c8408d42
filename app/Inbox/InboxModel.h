#pragma once
// The one model behind every inbox surface (the inbox window, the edge bar):
// the watch center's open alerts as inbox entries, the selection, and the
// actions on them. Closing actions wait 3 s, during which they can be undone;
// at most one waits, and it is committed at once by the next one, by the
// window closing, and by the application quitting.

#include "Inbox/DelayScheduler.h"
#include "Inbox/InboxEntry.h"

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

    InboxModel(WatchCenter *center, std::shared_ptr<DelayScheduler> scheduler, QObject *parent = nullptr);
    ~InboxModel() override;

    const QList<InboxEntry> &entries() const { return m_entries; }
    const std::optional<QString> &selected() const { return m_selected; }
    void setSelected(const std::optional<QString> &id);
    std::optional<InboxEntry> selection() const;
    const std::optional<Pending> &pending() const { return m_pending; }

    void refresh(const QDateTime &now);
    void move(int step);

    // Deferred, undoable; true when they acted.
    bool done();
    bool resolve();
    bool snooze(const QuietPeriod &period);
    bool undo();
    // Commits the waiting action at once (window closing, quitting).
    void flush();

    // Hands the selected alert to its n-th offered agent (1-based), flushing
    // first; true when there was such an agent. The agent's menu answers come
    // with the agent hub.
    bool answer(int number);
    // Flushes, then opens the selected alert's page or session.
    void open();
    // The agent side: false until the selected entry has a session.
    bool interrupt();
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

private:
    bool later(const InboxEntry &entry, const QString &words, std::function<void()> commit);
    std::optional<WatchAlert> alertOf(const InboxEntry &entry) const;
    void setPending(std::optional<Pending> pending);

    QPointer<WatchCenter> m_center;
    std::shared_ptr<DelayScheduler> m_scheduler;
    QList<InboxEntry> m_entries;
    std::optional<QString> m_selected;
    std::optional<Pending> m_pending;
    QHash<QString, QDateTime> m_putAway;
    std::optional<DelayScheduler::Handle> m_work;
    std::function<void()> m_commit;
};

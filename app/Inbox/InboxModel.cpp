#include "Inbox/InboxModel.h"

#include "Connectors/Connectors.h"
#include "Watch/WatchFileParser.h"
#include "WatchCenter/WatchCenter.h"

InboxModel::InboxModel(WatchCenter *center, std::shared_ptr<DelayScheduler> scheduler, QObject *parent)
    : QObject(parent), m_center(center), m_scheduler(std::move(scheduler))
{
}

InboxModel::~InboxModel()
{
    // An action still waiting is carried out rather than lost.
    flush();
}

void InboxModel::setSelected(const std::optional<QString> &id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    Q_EMIT selectedChanged();
}

std::optional<InboxEntry> InboxModel::selection() const
{
    if (!m_selected)
        return std::nullopt;
    for (const InboxEntry &entry : m_entries)
        if (entry.id() == *m_selected)
            return entry;
    return std::nullopt;
}

void InboxModel::setPending(std::optional<Pending> pending)
{
    if (pending == m_pending)
        return;
    m_pending = std::move(pending);
    Q_EMIT pendingChanged();
}

void InboxModel::refresh(const QDateTime &)
{
    QList<InboxEntry> all;
    if (m_center) {
        for (const WatchAlert &alert : m_center->alerts()) {
            if (alert.status != WatchAlert::Status::new_ || alert.isSnoozed())
                continue;
            QString kind = alert.kind.value_or(QString());
            if (kind.isEmpty()) {
                const auto definition = m_center->definition(alert.watchID);
                kind = definition ? definition->kind : WatchFileParser::defaultKind();
            }
            InboxEntry::Alert part{alert.id, alert.watchID, MonitorKind::providerOfKind(kind), {}};
            all.append(InboxEntry::forAlert(InboxEntry::Need::new_, part, std::nullopt, alert.watchName,
                                            alert.headline(), std::nullopt, alert.detectedAt));
        }
    }
    QHash<QString, QDateTime> hiding = m_putAway;
    if (m_pending)
        hiding.insert(m_pending->entryID, QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 2));
    const QList<InboxEntry> shown = Inbox::entries(all, hiding);
    const std::optional<QString> selection = Inbox::selection(m_selected, m_entries, shown);
    if (shown != m_entries) {
        m_entries = shown;
        Q_EMIT entriesChanged();
    }
    setSelected(selection);
}

void InboxModel::move(int step)
{
    setSelected(Inbox::move(m_selected, step, m_entries));
}

std::optional<WatchAlert> InboxModel::alertOf(const InboxEntry &entry) const
{
    if (!m_center || !entry.alert)
        return std::nullopt;
    for (const WatchAlert &alert : m_center->alerts())
        if (alert.id == entry.alert->id)
            return alert;
    return std::nullopt;
}

void InboxModel::flush()
{
    if (!m_work)
        return;
    m_scheduler->cancel(*m_work);
    m_work.reset();
    const auto commit = std::exchange(m_commit, {});
    if (commit)
        commit();
    setPending(std::nullopt);
    refresh(m_scheduler->now());
}

bool InboxModel::later(const InboxEntry &entry, const QString &words, std::function<void()> commit)
{
    flush();
    m_commit = std::move(commit);
    QPointer<InboxModel> self(this);
    m_work = m_scheduler->schedule(undoDelayMs, [self] {
        if (!self || !self->m_work)
            return;
        self->m_work.reset();
        const auto run = std::exchange(self->m_commit, {});
        if (run)
            run();
        self->setPending(std::nullopt);
        self->refresh(self->m_scheduler->now());
    });
    const QDateTime now = m_scheduler->now();
    setPending(Pending{entry.id(), words, entry.title, now.addMSecs(undoDelayMs)});
    refresh(now);
    return true;
}

bool InboxModel::done()
{
    const auto entry = selection();
    if (!entry || !entry->alert)
        return false;
    const QUuid id = entry->alert->id;
    QPointer<WatchCenter> center = m_center;
    return later(*entry, QStringLiteral("Acknowledged"), [this, center, id, e = *entry] {
        const auto alert = alertOf(e);
        if (center && alert && alert->status == WatchAlert::Status::new_)
            center->setStatus(id, WatchAlert::Status::acknowledged);
    });
}

bool InboxModel::resolve()
{
    const auto entry = selection();
    if (!entry || !entry->alert)
        return false;
    const QUuid id = entry->alert->id;
    QPointer<WatchCenter> center = m_center;
    return later(*entry, QStringLiteral("Resolved"), [this, center, id, e = *entry] {
        const auto alert = alertOf(e);
        if (center && alert && alert->status != WatchAlert::Status::resolved)
            center->setStatus(id, WatchAlert::Status::resolved);
    });
}

bool InboxModel::canSnooze(const InboxEntry &entry) const
{
    const auto alert = alertOf(entry);
    return alert && alert->status != WatchAlert::Status::resolved;
}

bool InboxModel::snooze(const QuietPeriod &period)
{
    const auto entry = selection();
    if (!entry || !entry->alert || !canSnooze(*entry))
        return false;
    const QUuid id = entry->alert->id;
    QPointer<WatchCenter> center = m_center;
    return later(*entry, QStringLiteral("Snoozed for ") + period.title().toLower(), [this, center, id, period, e = *entry] {
        const auto alert = alertOf(e);
        if (center && alert && alert->status != WatchAlert::Status::resolved)
            center->snooze(id, period);
    });
}

bool InboxModel::undo()
{
    if (!m_pending)
        return false;
    if (m_work)
        m_scheduler->cancel(*m_work);
    m_work.reset();
    m_commit = {};
    const QString entryID = m_pending->entryID;
    setPending(std::nullopt);
    setSelected(entryID);
    refresh(m_scheduler->now());
    return true;
}

void InboxModel::acknowledge(const QString &entryID)
{
    for (const InboxEntry &entry : m_entries)
        if (entry.id() == entryID) {
            const auto alert = alertOf(entry);
            if (alert && alert->status == WatchAlert::Status::new_)
                m_center->setStatus(alert->id, WatchAlert::Status::acknowledged);
            return;
        }
}

void InboxModel::snooze(const QString &entryID, const QuietPeriod &period)
{
    for (const InboxEntry &entry : m_entries)
        if (entry.id() == entryID) {
            if (canSnooze(entry))
                m_center->snooze(entry.alert->id, period);
            return;
        }
}

bool InboxModel::answer(int number)
{
    const auto entry = selection();
    if (!entry || !entry->alert || entry->session)
        return false;
    const int n = number - 1;
    if (n < 0 || n >= entry->alert->agents.size())
        return false;
    flush();
    if (onAsk)
        onAsk(entry->alert->agents[n], entry->alert->id, entry->alert->monitor);
    return true;
}

void InboxModel::open()
{
    const auto entry = selection();
    if (!entry)
        return;
    flush();
    if (entry->alert) {
        if (onOpenAlert)
            onOpenAlert(entry->alert->id);
    } else if (entry->session && onOpenSession) {
        onOpenSession(entry->session->id);
    }
}

bool InboxModel::interrupt()
{
    return false;
}

bool InboxModel::requestReply()
{
    return false;
}

bool InboxModel::toggleConversation()
{
    return false;
}

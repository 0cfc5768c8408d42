/*
 * Merges the watch center's open alerts and the hub's sessions into one list of entries, keeps a
 * selection on it and acts on the selected entry. refresh() rebuilds the list from scratch and
 * signals only what changed; a change in the hub leads there, as does a deferred action when it
 * starts, commits or is undone. later() parks such an action in m_commit, its timer in m_work and
 * its description in m_pending, and the timer, flush() or undo() clears all three together.
 * Actions copy the selected entry before they flush, because flushing refreshes the list and can
 * move the selection.
 */
#include "Inbox/InboxModel.h"

#include "Agents/AgentAdapter.h"
#include "Agents/AgentChoice.h"
#include "Connectors/Connectors.h"
#include "Tour/TourDemo.h"
#include "Watch/WatchFileParser.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QSet>

namespace {

// The provider the tour's sample monitor is drawn as (it has no connector
// of its own).
const QString tourProvider = QStringLiteral("github");

// The agent's most recent reply in the conversation.
std::optional<QString> lastReply(const AgentConversation &conversation)
{
    // Walks from the end, so the first reply met is the latest; a conversation without one gives
    // nothing.
    for (auto it = conversation.entries.crbegin(); it != conversation.entries.crend(); ++it)
        if (it->kind == AgentConversation::Entry::Kind::reply)
            return it->text;
    return std::nullopt;
}

QStringList rawValues(const QList<AgentKind> &kinds)
{
    QStringList out;
    for (AgentKind kind : kinds)
        out << AgentKinds::rawValue(kind);
    return out;
}

} // namespace

InboxModel::InboxModel(WatchCenter *center, std::shared_ptr<DelayScheduler> scheduler,
                       std::shared_ptr<InboxHubbing> hub, QObject *parent)
    : QObject(parent), m_center(center), m_scheduler(std::move(scheduler)), m_hub(std::move(hub))
{
    // The model is the connection's context object, so Qt drops the connection with it and the
    // lambda's bare this stays valid.
    if (m_hub)
        connect(m_hub.get(), &InboxHubbing::changed, this, [this] { refresh(m_scheduler->now()); });
}

// The flush has to happen in this body: the waiting commit may use this, and the members it reads
// are gone once the body ends.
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

// Returns a copy, which callers rely on: it stays valid when a flush replaces m_entries. It is
// empty when the selected id has no entry in the list, as happens for a moment during undo().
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

void InboxModel::refresh(const QDateTime &now)
{
    // Each alert keeps its most recently created session at work.
    const QList<AgentRecord> atWork = m_hub ? m_hub->atWork() : QList<AgentRecord>{};
    // A later insert replaces an earlier one, so of two sessions on the same alert the last in
    // atWork() wins. This relies on the hub listing them oldest first.
    QHash<QUuid, AgentRecord> byAlert;
    for (const AgentRecord &record : atWork)
        if (record.subject.kind == AgentRecord::Subject::Kind::alert)
            byAlert.insert(record.subject.alert, record);

    QList<InboxEntry> all;
    QSet<QUuid> claimed;
    const QHash<QUuid, QString> failed = failures();
    const auto failure = [&](const QUuid &alert) {
        const auto found = failed.constFind(alert);
        return found == failed.cend() ? std::nullopt : std::optional<QString>(*found);
    };
    if (m_center) {
        for (const WatchAlert &alert : m_center->alerts()) {
            if (alert.status != WatchAlert::Status::new_ || alert.isSnoozed())
                continue;
            // The kind comes from the alert itself, else from its monitor's definition, else from
            // the parser's default, so an alert whose monitor is gone still gets a provider.
            QString kind = alert.kind.value_or(QString());
            if (kind.isEmpty()) {
                const auto definition = m_center->definition(alert.watchID);
                kind = definition ? definition->kind : WatchFileParser::defaultKind();
            }
            const QString provider =
                TourDemo::isDemo(alert.watchID) ? tourProvider : MonitorKind::providerOfKind(kind);
            InboxEntry::Alert part{alert.id, alert.watchID, provider, offered(alert)};
            const auto record = byAlert.constFind(alert.id);
            if (record == byAlert.cend()) {
                all.append(InboxEntry::forAlert(InboxEntry::Need::new_, part, std::nullopt, alert.watchName,
                                                alert.headline(), failure(alert.id), alert.detectedAt));
                continue;
            }
            // Only the session chosen for the alert is claimed. If sessions A and B both work on
            // it and B is last, B joins the alert's entry and A gets an entry of its own below.
            claimed.insert(record->id);
            const SessionNeed need = this->need(*record, now);
            // The alert's own time orders it, whatever its agent does.
            all.append(InboxEntry::forAlert(need.need, part, session(*record), alert.watchName, alert.headline(),
                                            need.note ? need.note : failure(alert.id), alert.detectedAt));
        }
    }
    // Sessions no shown alert claims (their alert is acknowledged, resolved
    // or snoozed, or they work on a monitor) are entries of their own.
    for (const AgentRecord &record : atWork) {
        if (claimed.contains(record.id))
            continue;
        const SessionNeed need = this->need(record, now);
        // With a monitor name, that name is the title and the record's title moves to the detail;
        // without one the record's title stands alone.
        const bool named = record.monitorName.has_value();
        all.append(InboxEntry::forSession(need.need, session(record), named ? *record.monitorName : record.title,
                                          named ? std::optional<QString>(record.title) : std::nullopt, need.note,
                                          need.at));
    }
    // A question forgotten once the session stops asking: asked again, it
    // counts from then.
    QSet<QUuid> asking;
    for (const InboxEntry &entry : all)
        if (entry.need == InboxEntry::Need::answer && entry.session)
            asking.insert(entry.session->id);
    // Judged on the full list, before hiding: a question whose answer still waits for its undo
    // keeps its first time, and comes back with it when undone.
    m_asked.removeIf([&](const QHash<QUuid, QDateTime>::iterator it) { return !asking.contains(it.key()); });

    // Works on a copy, so the pending entry is hidden without touching m_putAway. Its far-future
    // time means nothing the entry does can count as newer while the action waits.
    QHash<QString, QDateTime> hiding = m_putAway;
    if (m_pending)
        hiding.insert(m_pending->entryID, QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 2));
    const QList<InboxEntry> shown = Inbox::entries(all, hiding);
    // Needs the old list as well as the new one, so it must run before m_entries is replaced. The
    // selection is set last, once the new entries are in place, so a listener to entriesChanged
    // still sees the old selected id.
    const std::optional<QString> selection = Inbox::selection(m_selected, m_entries, shown);
    if (shown != m_entries) {
        m_entries = shown;
        Q_EMIT entriesChanged();
    }
    setSelected(selection);
}

// Sorts a session into one of three needs, the first match winning: a question, then a finished
// turn, then work in progress. It uses m_hub unchecked because its records come from the hub's own
// atWork().
InboxModel::SessionNeed InboxModel::need(const AgentRecord &record, const QDateTime &now)
{
    if (const auto asks = question(record)) {
        // The first sighting sticks: a question seen at 10:00 and again by a refresh at 10:05
        // keeps 10:00. Using now each time would make the entry differ at every refresh and signal
        // a change.
        const QDateTime since = m_asked.value(record.id, now);
        m_asked.insert(record.id, since);
        return {InboxEntry::Need::answer, asks, since};
    }
    if (m_hub->state(record.id).kind == InboxHubbing::State::Kind::yourTurn)
        return {InboxEntry::Need::finished, lastReply(m_hub->conversation(record.id)),
                m_hub->finishedAt(record.id).value_or(record.startedAt)};
    return {InboxEntry::Need::working, std::nullopt, record.startedAt};
}

// Nothing returned means the session is not asking. An open menu counts as asking whatever the
// state says; without a menu only needsYou does. The text falls back from the menu's or state's
// own words to the title of the unanswered action, then to a fixed sentence.
std::optional<QString> InboxModel::question(const AgentRecord &record)
{
    const auto menu = m_hub->menu(record.id);
    if (menu && menu->question)
        return menu->question;
    const auto unanswered = [&]() -> std::optional<QString> {
        const auto action = m_hub->conversation(record.id).unanswered();
        return action ? std::optional<QString>(action->title) : std::nullopt;
    };
    if (menu)
        return unanswered().value_or(QStringLiteral("It asks you to choose"));
    const InboxHubbing::State state = m_hub->state(record.id);
    if (state.kind != InboxHubbing::State::Kind::needsYou)
        return std::nullopt;
    if (state.text)
        return state.text;
    return unanswered().value_or(QStringLiteral("It waits for you"));
}

QHash<QUuid, QString> InboxModel::failures() const
{
    QHash<QUuid, QString> out;
    if (!m_hub)
        return out;
    // Only the newest session still on show counts: an older failure behind
    // it is history. Read once per refresh, not once per alert.
    QSet<QUuid> seen;
    const QList<AgentRecord> records = m_hub->records();
    for (const AgentRecord &record : records) {
        if (record.subject.kind != AgentRecord::Subject::Kind::alert || record.archived ||
            seen.contains(record.subject.alert))
            continue;
        // Marked as seen before its state is checked, so a newer session that did start hides an
        // older failure. Archived ones are skipped without a mark, which lets the next older
        // session count. This relies on records() listing the newest first.
        seen.insert(record.subject.alert);
        const InboxHubbing::State state = m_hub->state(record.id);
        if (state.kind == InboxHubbing::State::Kind::failed)
            out.insert(record.subject.alert, AgentAdapters::adapter(record.kind).shortName() +
                                                 QStringLiteral(" could not start: ") + state.problem);
    }
    return out;
}

InboxEntry::Session InboxModel::session(const AgentRecord &record)
{
    const auto menu = m_hub->menu(record.id);
    return {record.id, AgentKinds::rawValue(record.kind), menu ? menu->offered() : QList<AgentMenu::Choice>{}};
}

// The raw names of the agents the alert can be handed to. Their order matters, since answer()
// picks from this list by position.
QStringList InboxModel::offered(const WatchAlert &alert) const
{
    if (!m_hub)
        return {};
    const auto subject = AgentRecord::Subject::forAlert(alert.id);
    if (m_hub->playsDemo(subject))
        return rawValues(AgentKinds::allCases());
    return rawValues(AgentChoice::offered(m_hub->namedAgents(subject), m_hub->available()));
}

void InboxModel::select(const QUuid &session)
{
    for (const InboxEntry &entry : m_entries)
        if (entry.session && entry.session->id == session) {
            setSelected(entry.id());
            return;
        }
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

// Does nothing unless an action waits, so callers may flush freely.
void InboxModel::flush()
{
    if (!m_work)
        return;
    m_scheduler->cancel(*m_work);
    // Handle and commit are both taken out before the commit runs, so a commit that leads back
    // here finds nothing to run twice. m_pending is cleared only afterwards: a refresh set off by
    // the commit still hides the entry.
    m_work.reset();
    const auto commit = std::exchange(m_commit, {});
    if (commit)
        commit();
    setPending(std::nullopt);
    refresh(m_scheduler->now());
}

// Flushing first is what keeps it to one waiting action: a second one after 1 s commits the first
// at once and starts its own 3 s. The commit must check for itself that it still applies when it
// runs.
bool InboxModel::later(const InboxEntry &entry, const QString &words, std::function<void()> commit)
{
    flush();
    m_commit = std::move(commit);
    QPointer<InboxModel> self(this);
    m_work = m_scheduler->schedule(undoDelayMs, [self] {
        // The timer may fire after the model is gone, or after a flush or undo has emptied m_work;
        // in both cases there is nothing left to do.
        if (!self || !self->m_work)
            return;
        self->m_work.reset();
        const auto run = std::exchange(self->m_commit, {});
        if (run)
            run();
        self->setPending(std::nullopt);
        self->refresh(self->m_scheduler->now());
    });
    // Pending is set before the refresh because the refresh hides the entry by it. An action taken
    // at 10:00:00 can be undone until 10:00:03.
    const QDateTime now = m_scheduler->now();
    setPending(Pending{entry.id(), words, entry.title, now.addMSecs(undoDelayMs)});
    refresh(now);
    return true;
}

bool InboxModel::done()
{
    const auto entry = selection();
    if (!entry)
        return false;
    if (!entry->alert) {
        // A finished agent turn is put away until the agent does something
        // newer than what was put away (another turn, a question).
        if (entry->need != InboxEntry::Need::finished)
            return false;
        QPointer<InboxModel> self(this);
        // Records the time the entry had when it was put away, not the time of the commit, so a
        // turn finished during the 3 s wait still counts as newer.
        return later(*entry, QStringLiteral("Put away"), [self, id = entry->id(), at = entry->at] {
            if (self)
                self->m_putAway.insert(id, at);
        });
    }
    const QUuid id = entry->alert->id;
    QPointer<WatchCenter> center = m_center;
    // The bare this is sound because the commit runs only from flush() or from the timer, which
    // checks the model first. The status is read again so that an alert resolved in the meantime
    // is not set back to acknowledged.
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
        // Unlike acknowledging, this also goes ahead when the alert was acknowledged during the
        // wait; only one already resolved is left alone.
        const auto alert = alertOf(e);
        if (center && alert && alert->status != WatchAlert::Status::resolved)
            center->setStatus(id, WatchAlert::Status::resolved);
    });
}

// True also implies that m_center is alive and still lists the alert, which the immediate snooze()
// below relies on. The tour's sample alerts are refused.
bool InboxModel::canSnooze(const InboxEntry &entry) const
{
    const auto alert = alertOf(entry);
    return alert && alert->status != WatchAlert::Status::resolved && !TourDemo::isDemo(alert->watchID);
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
        // The same conditions as canSnooze(), tested again because the alert may have been
        // resolved during the wait.
        if (center && alert && alert->status != WatchAlert::Status::resolved && !TourDemo::isDemo(alert->watchID))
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
    // The id is copied out because setPending() clears the struct holding it. It is selected
    // before the refresh, so the refresh finds the returning entry already selected and can keep
    // it so.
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

// An entry with a session answers only that session's menu, even if it also has an alert; the
// alert's agents are offered only while no session is on it.
bool InboxModel::answer(int number)
{
    const auto entry = selection();
    if (!entry)
        return false;
    if (entry->session) {
        if (entry->need != InboxEntry::Need::answer || !m_hub)
            return false;
        const QUuid id = entry->session->id;
        const auto menu = m_hub->menu(id);
        if (!menu)
            return false;
        for (const AgentMenu::Choice &choice : entry->session->choices)
            if (choice.number == number) {
                // The menu as it was answered: the keys that pick the choice
                // start from its selection then.
                std::shared_ptr<InboxHubbing> hub = m_hub;
                return later(*entry, QStringLiteral("Answered \u201C") + choice.label + QStringLiteral("\u201D"),
                             [hub, id, number, menu] { hub->choose(id, number, menu); });
            }
        return false;
    }
    if (!entry->alert)
        return false;
    // Numbers count from 1: 2 picks agents[1], while 0 or a number past the end is refused before
    // anything is flushed.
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
    // An entry with both an alert and a session opens the alert.
    if (entry->alert) {
        if (onOpenAlert)
            onOpenAlert(entry->alert->id);
    } else if (entry->session && onOpenSession) {
        onOpenSession(entry->session->id);
    }
}

void InboxModel::stop()
{
    const auto entry = selection();
    if (!entry || !entry->session || !m_hub)
        return;
    flush();
    m_hub->stop(entry->session->id);
}

bool InboxModel::interrupt()
{
    const auto entry = selection();
    if (!entry || !entry->session || !m_hub)
        return false;
    flush();
    return m_hub->interrupt(entry->session->id);
}

bool InboxModel::reply(const QString &text)
{
    const auto entry = selection();
    if (!entry || !entry->session || !m_hub)
        return false;
    flush();
    return m_hub->send(entry->session->id, text);
}

bool InboxModel::requestReply()
{
    const auto entry = selection();
    if (!entry || !entry->session || !m_hub || !m_hub->takesWords(entry->session->id))
        return false;
    // A counter rather than a flag, so that each request is a change, even when the reply field
    // was asked for just before.
    ++m_replyRequest;
    Q_EMIT replyRequestChanged();
    return true;
}

bool InboxModel::toggleConversation()
{
    const auto entry = selection();
    if (!entry || !entry->session)
        return false;
    // One flag for the whole inbox: it stays as set when the selection moves to another entry.
    m_conversationExpanded = !m_conversationExpanded;
    Q_EMIT conversationExpandedChanged();
    return true;
}

#include "moc_InboxModel.cpp"

// The presenter's agent side of the bar: the rows of sessions and outside
// agents, the usage line, the agent card and the conversation card, opening
// and ending rows, and the rows the user put away.
#include "Bar/BarPresenter.h"

#include "Agents/AgentCardWiring.h"
#include "Agents/Hub/AgentHub.h"
#include "Agents/Hub/SessionFocus.h"
#include "Bar/BarConversationModel.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Shell/Chime.h"
#include "Shell/LaunchRoutes.h"
#include "WatchCenter/Log.h"
#include "WatchCenter/WatchCenter.h"

#include "Agents/AgentProcess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtQuick/QQuickView>

namespace {

// Runs blocking work on the pool and hands its answer back on the main
// thread, unless `owner` is gone by then.
template <typename T>
void offMain(QObject *owner, std::function<T()> work, std::function<void(T)> then)
{
    // The guard travels with the job but is tested only in the queued lambda, so the pool thread
    // copies it without touching the owner.
    QPointer<QObject> guard(owner);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), then = std::move(then)] {
        T value = work();
        // Queuing to the application object makes the answer run on the thread that object lives
        // in, whichever pool thread did the work. The value is copied into the call because the
        // job's own copy ends with the job.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, then, value] {
                // `then` may be empty, as when focusProcess passes `{}`. If the owner is gone, the
                // answer is dropped and `then` is never called.
                if (guard && then)
                    then(value);
            },
            Qt::QueuedConnection);
    });
}

} // namespace

// Fills the callbacks through which the bar reaches the hub, the processes and this presenter.
// Without a hub the agent feed is not set here, and feedAgents leaves early for as long as it
// stays empty; the process functions and the bar's hooks are installed either way.
void BarPresenter::wireAgents()
{
    // The lambdas below are stored and may run late, so each one tests this pointer instead of
    // relying on a raw `this`.
    QPointer<BarPresenter> self(this);
    AgentHub *hub = m_hub ? m_hub->agentHub() : nullptr;
    if (hub) {
        QPointer<AgentHub> agents(hub);
        agentFeed.sources = [self, agents] {
            BarAgents::Sources sources;
            if (!agents)
                return sources;
            sources.atWork = agents->atWork();
            sources.records = agents->records();
            sources.asking = agents->asking();
            // This function is handed out inside the sources and can be called later, so it tests
            // the hub again. A session whose hub is gone counts as ended.
            sources.state = [agents](const QUuid &id) {
                return agents ? agents->state(id) : AgentState::of(AgentState::Kind::ended);
            };
            sources.workspace = agents->workspace();
            if (self && self->m_center)
                sources.alerts = self->m_center->alerts();
            sources.canQuit = [](qint32 pid) { return AgentProcess::canQuit(pid); };
            return sources;
        };
        agentFeed.recent = [agents](const QDateTime &now) {
            QList<AgentConversationSummary> kept;
            if (!agents)
                return kept;
            // The hub's recent conversations may include agents that are not enabled; only enabled
            // kinds reach the rows and the usage line.
            const QList<AgentKind> enabled = agents->enabled();
            for (const AgentConversationSummary &summary : agents->recent(now).conversations)
                if (enabled.contains(summary.kind))
                    kept.append(summary);
            return kept;
        };
        // A change in the records, the sessions, the enabled agents or the conversations rebuilds
        // the whole bar model through publish.
        for (auto signal : {&AgentHub::recordsChanged, &AgentHub::sessionsChanged, &AgentHub::enabledChanged,
                            &AgentHub::conversationsChanged})
            connect(hub, signal, this, &BarPresenter::publish);
        hub->onAttention = [self](const QUuid &session) {
            if (self)
                self->agentAttention(session, QDateTime::currentDateTimeUtc());
        };
        // Freshness and "done" fade with time alone.
        auto *clock = new QTimer(this);
        clock->setInterval(5000);
        connect(clock, &QTimer::timeout, this, [self] {
            // A hidden bar needs no timed refresh, so the tick does nothing unless the bar's view
            // exists and is visible.
            if (self && self->m_bar.view() && self->m_bar.view()->isVisible())
                self->publish();
        });
        clock->start();
    }
    focusProcess = [self](qint32 pid) {
        if (self)
            offMain<bool>(self, [pid] { return SessionFocus::focus(pid); }, {});
    };
    typeInto = [self](qint32 pid, const QString &words, std::function<void(bool)> done) {
        if (self)
            offMain<bool>(self, [pid, words] { return SessionFocus::type(words, pid); }, std::move(done));
    };

    BarWindow::Hooks &hooks = m_bar.hooks;
    hooks.openAgent = [self](const BarModel::Agent &row) {
        if (self)
            self->openAgent(row);
    };
    hooks.endAgent = [self](const BarModel::Agent &row) {
        if (self)
            self->endAgent(row);
    };
    hooks.agentCard = [self](const QUuid &session, std::function<void()> close) -> std::unique_ptr<QObject> {
        return self ? self->agentCard(session, std::move(close)) : nullptr;
    };
    hooks.conversation = [self](const BarModel::Agent &row, std::function<void()> close) -> std::unique_ptr<QObject> {
        return self ? self->conversation(row, std::move(close)) : nullptr;
    };
    // When the bar opens, the conversation library is told which logs the current rows point to,
    // before a row's conversation is asked for. Rows of an unknown kind are skipped; a row without
    // a file is passed on with its kind alone.
    hooks.opened = [self] {
        if (!self)
            return;
        QList<std::pair<AgentKind, std::optional<QString>>> logs;
        for (const BarModel::Agent &row : self->m_bar.model().agents)
            if (const auto kind = AgentKinds::fromRawValue(row.kind))
                logs.append({*kind, row.file ? std::optional<QString>(row.file->toLocalFile()) : std::nullopt});
        self->m_conversations.prepare(logs);
    };
}

void BarPresenter::feedAgents(BarFeed &feed)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Without a feed the process map is emptied too, so that openAgent and endAgent cannot act on
    // process ids left from an earlier publish.
    if (!agentFeed.sources || !agentFeed.recent) {
        m_barProcesses.clear();
        return;
    }
    const QList<AgentConversationSummary> recent = agentFeed.recent(now);
    const QHash<QString, QDateTime> away = m_defaults ? BarAgents::PutAway::read(*m_defaults) : QHash<QString, QDateTime>();
    BarAgents::Rows rows = BarAgents::rows(recent, now, agentFeed.sources(), away);
    // Replaced as a whole on each feed. Rows and processes come from the same pass, so a row id in
    // the map matches the rows being published.
    m_barProcesses = std::move(rows.processes);
    feed.agents = std::move(rows.agents);
    feed.usage = BarAgents::usage(recent, 3);
}

void BarPresenter::openAgent(const BarModel::Agent &row)
{
    // A row without a session belongs to an outside agent. It has no card, so all that can be done
    // is to bring its process forward, and nothing happens when no process was seen for it.
    if (!row.session) {
        if (const auto pid = m_barProcesses.constFind(row.id); pid != m_barProcesses.cend() && focusProcess)
            focusProcess(*pid);
        return;
    }
    // Pinning is tried first: when it succeeds the click is used up. Were the toggle below reached
    // as well, it could close the card that was just kept.
    if (m_bar.pin(*row.session))
        return;
    if (m_bar.cardSession() == row.session)
        m_bar.closeCard();
    else
        m_bar.showAgent(*row.session);
}

void BarPresenter::endAgent(const BarModel::Agent &row)
{
    if (!row.session) {
        // The process is ended only when the row allows it and the last publish saw one. The row
        // is put away in either case.
        if (const auto pid = m_barProcesses.constFind(row.id); row.endsProcess && pid != m_barProcesses.cend())
            AgentProcess::quit(*pid);
        putAway(row);
        return;
    }
    AgentHub *hub = m_hub ? m_hub->agentHub() : nullptr;
    if (!hub)
        return;
    // The state is read before stop, since stopping may change it. Read afterwards, a session that
    // was still running could look over and be archived at once.
    const AgentState state = hub->state(*row.session);
    hub->stop(*row.session);
    // A session that was over already leaves the bar for good.
    if (state.isOver())
        if (std::optional<AgentRecord> record = hub->record(*row.session)) {
            // The record is a copy, so the archived mark takes effect only once it is handed back
            // through replace.
            record->archived = true;
            hub->replace(*record);
        }
}

void BarPresenter::putAway(const BarModel::Agent &row)
{
    // The log's local path is the key under which a row is put away, so a row without a file
    // cannot be. The publish below reads the stored list again, which applies the change at once.
    if (!row.file || !m_defaults)
        return;
    BarAgents::PutAway::put(*m_defaults, row.file->toLocalFile(), QDateTime::currentDateTimeUtc());
    publish();
}

std::unique_ptr<QObject> BarPresenter::agentCard(const QUuid &session, std::function<void()> close,
                                                 std::function<void(const QUuid &)> switchCard)
{
    QPointer<BarPresenter> self(this);
    AgentHub *hub = m_hub ? m_hub->agentHub() : nullptr;
    const std::optional<AgentRecord> record = hub ? hub->record(session) : std::nullopt;

    AgentCardLinks::Lookups lookups;
    // The record is taken once when the card is made, and the lookup returns it whatever id it is
    // given. Later changes to the record do not show through these lookups.
    lookups.record = [record](const QUuid &) { return record; };
    if (m_center) {
        lookups.alerts = m_center->alerts();
        QPointer<WatchCenter> center(m_center);
        // The two levels of optional differ: an empty outer one means the monitor has no item, an
        // empty inner one means the item exists but has no open title.
        lookups.itemOpenTitle = [center](const QString &monitor) -> std::optional<std::optional<QString>> {
            const WatchCenter::Item *item = center ? center->item(monitor) : nullptr;
            if (!item)
                return std::nullopt;
            return item->openTitle;
        };
        lookups.detail = [center](const WatchAlert &alert) -> std::optional<ItemDetail> {
            // Detail is given only for an alert with a kind and exactly one row; with two rows
            // there would be no single item to describe.
            if (!center || !alert.kind || alert.rows.size() != 1)
                return std::nullopt;
            const auto detailing = itemDetailing(center->makeRegistry(), *alert.kind);
            return detailing ? detailing->item(alert.rows.first().values(), *alert.kind) : std::nullopt;
        };
    }

    AgentCardWiring::Actions actions;
    // Settled when the card is made: a card built while the island is the surface keeps `false`.
    actions.bar = barIsSurface();
    actions.showInbox = [self](const QUuid &id) {
        // Inbox entries of sessions are addressed as "session-" followed by the id in lower case
        // without braces.
        if (self)
            self->openInbox(QStringLiteral("session-") + id.toString(QUuid::WithoutBraces).toLower());
    };
    actions.openAgentPage = [self](const QUuid &id) {
        if (self && self->m_host.routes)
            self->m_host.routes->openAgent(id.toString(QUuid::WithoutBraces));
    };
    actions.showInBar = [self](const QUuid &id) {
        if (self)
            self->m_bar.showAgent(id);
    };
    actions.follow = [self](const QString &monitor, const CardAction &link) {
        // The link opens first and regardless of the presenter; the monitor is acknowledged only
        // when the link asks for it and the watch center still exists.
        QDesktopServices::openUrl(link.url);
        if (link.acknowledges && self && self->m_center)
            self->m_center->acknowledge(monitor);
    };
    actions.switchCard = std::move(switchCard);
    actions.close = std::move(close);
    return std::make_unique<AgentCardWiring>(session, record ? record->monitorID : std::nullopt,
                                             AgentCardLinks::of(session, lookups), std::move(actions));
}

std::unique_ptr<QObject> BarPresenter::conversation(const BarModel::Agent &row, std::function<void()> close)
{
    const std::optional<AgentKind> kind = AgentKinds::fromRawValue(row.kind);
    if (!row.file || !kind)
        return nullptr;
    QPointer<BarPresenter> self(this);
    BarConversationModel::Actions actions;
    const auto pid = m_barProcesses.constFind(row.id);
    // With no process seen for the row, open and send stay unset, and the conversation can only be
    // read and closed.
    if (pid != m_barProcesses.cend()) {
        actions.open = [self, row] {
            if (self)
                self->openAgent(row);
        };
        // The id is copied because the iterator would not survive the next publish. Sending
        // therefore keeps to this process, while open looks the row up again each time.
        const qint32 process = *pid;
        actions.send = [self, process](const QString &words, std::function<void(bool)> done) {
            if (self && self->typeInto)
                self->typeInto(process, words, std::move(done));
            else if (done)
                done(false);
        };
    }
    actions.close = std::move(close);
    return std::make_unique<BarConversationModel>(row, m_conversations.reader(*kind, row.file->toLocalFile()),
                                                  std::move(actions));
}

void BarPresenter::agentAttention(const QUuid &session, const QDateTime &now)
{
    // The island decides for itself, so this path leaves m_attended untouched and plays no sound.
    if (!barIsSurface()) {
        if (island.agentAsks)
            island.agentAsks(session);
        return;
    }
    AgentHub *hub = m_hub ? m_hub->agentHub() : nullptr;
    const std::optional<AgentRecord> record = hub ? hub->record(session) : std::nullopt;
    const bool aboutAlert = record && record->subject.kind == AgentRecord::Subject::Kind::alert;
    const Attention act = attentionFor(m_attended, session, aboutAlert, now,
                                       m_host.inboxShowing && m_host.inboxShowing(), m_bar.cardSession().has_value());
    switch (act) {
    case Attention::none:
        return;
    case Attention::selectInInbox:
        // The inbox is refreshed before selecting, so the selection works on current entries.
        m_inbox.refresh(now);
        m_inbox.select(session);
        break;
    case Attention::showCard:
        m_bar.showAgent(session);
        break;
    case Attention::holdOpen:
        // An open card stays in place, even if it shows another session; the bar is only held open
        // until 5000 ms after `now`.
        m_bar.peek(now.addMSecs(attentionPeekMs));
        break;
    }
    qCInfo(Log::notch(), "attention: an agent asks or is done");
    // Reached only when one of the three actions was taken, because `none` returns above. A
    // session held back by the gap stays silent.
    if (play)
        play(Chime::defaultName);
}

BarPresenter::Attention BarPresenter::attentionFor(QHash<QUuid, QDateTime> &attended, const QUuid &session,
                                                   bool aboutAlert, const QDateTime &now, bool inboxShowing,
                                                   bool cardShowing)
{
    // Only sessions working on an alert draw attention.
    if (!aboutAlert)
        return Attention::none;
    // Erasing returns the next iterator, so the loop must not advance again. A session attended at
    // 12:00:00 is still held at 12:00:19.999 (19999 ms) and forgotten at 12:00:20.000.
    for (auto it = attended.begin(); it != attended.end();)
        it = it.value().msecsTo(now) >= attentionGapMs ? attended.erase(it) : std::next(it);
    // A repeat inside the gap does not renew the stored time, so a session that keeps asking gets
    // through again 20 s after the last time it was acted on.
    if (attended.contains(session))
        return Attention::none;
    attended.insert(session, now);
    if (inboxShowing)
        return Attention::selectInInbox;
    // An open inbox wins over a card; the card choice matters only when the inbox is not showing.
    return cardShowing ? Attention::holdOpen : Attention::showCard;
}

/*
 * Keeps the list of agent sessions and carries them from launch to exit. A launch or resume passes
 * through begin(), waits for the login environment, is checked in prepared() and reaches spawn(),
 * which starts the process; ended() closes the run, and fail() records why a start was given up.
 * While sessions are live, a repeating timer has their logs read on a pool thread, and apply()
 * merges the findings back. What is known of a session is spread over sets and maps keyed by its
 * id, which state() reduces to one answer. Changes to a listed record go through replace(), which
 * updates memory, signals and queues a save.
 */
#include "Agents/Hub/AgentHub.h"

#include "Agents/Hub/AgentChat.h"
#include "Agents/Hub/AgentConversationFeed.h"
#include "Agents/Hub/AgentSubjects.h"
#include "Agents/Hub/AgentTimers.h"

#include "Agents/AgentAdapter.h"
#include "Support/Errors.h"
#include "Transports/Subprocess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>

#include <unistd.h>

Q_LOGGING_CATEGORY(agentSessions, "sessions")

namespace {

// Shown by prepared() when there is no source of subjects, or when that source has no brief for
// the session's subject.
const QString gone = QStringLiteral("What it was asked about no longer exists.");

// The provider id of a monitor kind id: the text before its first ".".
QString providerOf(const QString &kind)
{
    // Text without a "." comes back whole, so "a.b.c" and "a" both give "a".
    return kind.section(u'.', 0, 0);
}

bool isFolder(const QString &path)
{
    // QFileInfo follows symbolic links, so a link to a folder counts as one and a broken link does
    // not.
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

} // namespace

template <typename T>
void AgentHub::offMain(std::function<T()> work, std::function<void(Result<T>)> then)
{
    // The hub may be destroyed before the result comes back. The weak pointer lets the handover
    // notice that.
    QPointer<AgentHub> self(this);
    m_pool.start([self, work = std::move(work), then = std::move(then)]() mutable {
        // Nothing may leave a pool thread: an escaping exception ends the
        // whole application.
        try {
            std::shared_ptr<Result<T>> result;
            // Whatever capture() lets through becomes a general error here, so the caller's
            // continuation still gets an answer and can reset its own flags.
            try {
                result = std::make_shared<Result<T>>(Result<T>::capture(work));
            } catch (...) {
                result = std::make_shared<Result<T>>(
                    ResultError{QStringLiteral("The background work failed unexpectedly."), CheckErrorCategory::other});
            }
            // Posted to the application object, not to the hub, so the continuation runs on the
            // main thread. The hub is tested there, just before use; if it is gone, the result is
            // dropped.
            QMetaObject::invokeMethod(
                qApp, [self, result, then = std::move(then)]() mutable {
                    if (self)
                        then(std::move(*result));
                },
                Qt::QueuedConnection);
        } catch (...) {
            qCCritical(agentSessions, "a background task's result could not be handed back");
        }
    });
}

AgentHub::AgentHub(Services services, QObject *parent) : QObject(parent), m_services(std::move(services))
{
    // A caller may pass its own timers and settings, and the real ones fill in only for what was
    // left empty. The clock is read through these timers too, so both must be set before anything
    // below uses them.
    if (!m_services.timers)
        m_services.timers = AgentTimers::real();
    if (!m_services.defaults)
        m_services.defaults = std::make_shared<QSettings>();
    m_pool.setMaxThreadCount(8);
    m_writes.setMaxThreadCount(1);
    m_store = std::make_unique<AgentSessionStore>(m_services.paths.agentsFile());
    m_records = m_store->initial();
    m_watches = m_services.paths.watches;
    m_workspace = m_services.paths.agentsWorkspace();
    AgentEnvironment environment;
    for (auto it = m_services.environment.cbegin(); it != m_services.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    m_telemetry = AgentTelemetry::locations(environment, m_services.home);
    // The 3 here is the same span that recent() hands to AgentPeriod::make, so the two need to
    // change together.
    m_conversations = new AgentConversationFeed(m_telemetry, 3, m_services.timers, this);
    connect(m_conversations, &AgentConversationFeed::recentChanged, this, &AgentHub::conversationsChanged);
    m_enabled = AgentChoice::enabled(*m_services.defaults);
    if (const auto &warning = m_store->loadWarning())
        qCCritical(agentSessions, "%s", qUtf8Printable(*warning));
}

AgentHub::~AgentHub()
{
    // Queued saves hold a bare pointer to the session store, so they must finish before the
    // members are torn down. Waiting also lets saves already asked for reach the disk. A
    // background read still under way holds up destruction until it returns.
    m_pool.waitForDone();
    m_writes.waitForDone();
}

void AgentHub::start()
{
    // A second call would start a second polling chain and watch the alerts twice.
    if (m_started)
        return;
    m_started = true;
    checkSetup(false);
    m_conversations->start();
    schedulePoll();
    if (m_services.subjects) {
        // The watch covers later changes. The direct call after it closes sessions whose alerts
        // were already resolved when the application started.
        m_services.subjects->watchAlerts(this, [this] { closeSessions(m_services.subjects->alerts()); });
        closeSessions(m_services.subjects->alerts());
    }
}

void AgentHub::schedulePoll()
{
    // Each run sets up the next, so polling continues even when poll() finds nothing to do or an
    // earlier read is still going on.
    m_services.timers->after(pollMs, this, [this] {
        poll();
        schedulePoll();
    });
}

void AgentHub::stopAll()
{
    QList<AgentTerminal *> running;
    // ended() leaves its terminal in this map, so the list can include terminals whose agent has
    // already finished.
    for (AgentTerminal *terminal : std::as_const(m_terminals))
        running.append(terminal);
    if (m_setupTask && m_setupTask->terminal)
        running.append(m_setupTask->terminal);
    AgentTerminal::endAll(running, m_services.quitGraceMs);
}

void AgentHub::clearFocusRequest()
{
    if (!m_focusRequest)
        return;
    m_focusRequest.reset();
    Q_EMIT focusRequestChanged();
}

void AgentHub::requestFocus(const QUuid &id)
{
    // An id with no record is ignored. A repeated request for the same session signals again, so
    // the views can bring it forward a second time.
    if (!record(id))
        return;
    m_focusRequest = id;
    Q_EMIT focusRequestChanged();
}

void AgentHub::setEnabled(QList<AgentKind> enabled)
{
    // The order counts in this comparison, and available() hands the kinds out in that same order.
    if (enabled == m_enabled)
        return;
    m_enabled = std::move(enabled);
    Q_EMIT enabledChanged();
}

std::optional<AgentRecord> AgentHub::record(const QUuid &id) const
{
    // The caller gets a copy. Changing it has no effect until it is passed to replace().
    for (const AgentRecord &record : m_records)
        if (record.id == id)
            return record;
    return std::nullopt;
}

AgentTerminal *AgentHub::terminal(const QUuid &id) const
{
    return m_terminals.value(id);
}

void AgentHub::stop(const QUuid &id)
{
    if (AgentTerminal *terminal = m_terminals.value(id))
        terminal->stop();
}

void AgentHub::replace(const AgentRecord &record)
{
    // Only a record already in the list is updated: an unknown id causes no insertion, no signal
    // and no save. New records are put in by launch() instead.
    for (AgentRecord &existing : m_records)
        if (existing.id == record.id) {
            existing = record;
            Q_EMIT recordsChanged();
            persist(record);
            return;
        }
}

void AgentHub::persist(const AgentRecord &record)
{
    // Demo sessions live in memory only and are kept out of the session file.
    if (m_demoSessions.contains(record.id))
        return;
    // The task takes the store's address and its own copy of the record, so later changes on the
    // main thread cannot alter what is being written. A failed save is logged, and the change
    // stays in memory.
    AgentSessionStore *store = m_store.get();
    m_writes.start([store, record] {
        try {
            store->save(record);
        } catch (const QuenlarkError &error) {
            qCCritical(agentSessions, "could not save agent sessions: %s", qUtf8Printable(error.message()));
        }
    });
}

std::optional<WatchDefinition> AgentHub::definition(const AgentRecord::Subject &subject) const
{
    const auto &subjects = m_services.subjects;
    if (!subjects)
        return std::nullopt;
    if (subject.kind == AgentRecord::Subject::Kind::monitor)
        return subjects->definition(subject.monitor);
    // An alert leads to its definition through the monitor that raised it. Once the alert has left
    // the list, there is nothing to find.
    for (const WatchAlert &alert : subjects->alerts())
        if (alert.id == subject.alert)
            return subjects->definition(alert.watchID);
    return std::nullopt;
}

AgentRecord::Subject AgentHub::subject(const QString &monitorID) const
{
    // An open alert takes precedence over its monitor, so asking about a monitor in trouble gives
    // a session tied to the newest alert. With none open, the session is tied to the monitor
    // itself.
    if (m_services.subjects)
        if (const auto alert = m_services.subjects->newestOpenAlert(monitorID))
            return AgentRecord::Subject::forAlert(alert->id);
    return AgentRecord::Subject::forMonitor(monitorID);
}

QUuid AgentHub::session(AgentKind kind, const AgentRecord::Subject &subject)
{
    // An unarchived session of the same agent and subject is reused, so asking twice does not give
    // two conversations. The id is returned even when resume() declines to start it, for instance
    // because the alert is resolved.
    for (const AgentRecord &record : std::as_const(m_records))
        if (record.kind == kind && record.subject == subject && !record.archived) {
            const QUuid id = record.id;
            if (!m_live.contains(id) && !m_preparing.contains(id))
                resume(id);
            return id;
        }
    return launch(kind, subject);
}

QList<AgentKind> AgentHub::available() const
{
    QList<AgentKind> kinds;
    // Only a check that found the agent missing removes it. A kind that has not been checked yet
    // is still offered.
    for (AgentKind kind : m_enabled)
        if (!isMissing(kind))
            kinds.append(kind);
    return kinds;
}

QString AgentHub::title(const AgentRecord::Subject &subject) const
{
    const auto &subjects = m_services.subjects;
    if (subject.kind == AgentRecord::Subject::Kind::alert) {
        if (subjects)
            for (const WatchAlert &alert : subjects->alerts())
                if (alert.id == subject.alert)
                    return alert.title();
        // Used when the alert is no longer listed. A monitor that cannot be found falls back to
        // its id below.
        return QStringLiteral("An alert");
    }
    if (subjects)
        if (const auto monitor = subjects->monitor(subject.monitor))
            return monitor->name;
    return subject.monitor;
}

AgentRecord AgentHub::described(AgentRecord record) const
{
    const auto &subjects = m_services.subjects;
    if (!subjects)
        return record;
    // The monitor's details are copied into the record, where sessionFacts() later reads the
    // monitor id without looking up the subject again. A subject that cannot be found leaves the
    // record as it was.
    if (record.subject.kind == AgentRecord::Subject::Kind::monitor) {
        const auto monitor = subjects->monitor(record.subject.monitor);
        if (!monitor)
            return record;
        record.monitorID = monitor->id;
        record.monitorName = monitor->name;
        record.provider = monitor->provider;
        record.connector = monitor->connectionLabel ? monitor->connectionLabel : monitor->connection;
        return record;
    }
    for (const WatchAlert &alert : subjects->alerts())
        if (alert.id == record.subject.alert) {
            const auto definition = subjects->definition(alert.watchID);
            record.monitorID = alert.watchID;
            record.monitorName = alert.watchName;
            // What the alert itself carries comes first, and the monitor's present definition only
            // fills the gaps. The connector below follows the same order.
            if (alert.kind)
                record.provider = providerOf(*alert.kind);
            else if (definition)
                record.provider = providerOf(definition->kind);
            record.connector = alert.connector ? alert.connector : (definition ? definition->connection : std::nullopt);
            return record;
        }
    return record;
}

QString AgentHub::workingFolder(const AgentRecord::Subject &subject) const
{
    // The monitor's own folder is used if it has one. Otherwise, or when the subject has no
    // definition, the agent works in the shared workspace.
    if (const auto found = definition(subject))
        if (const auto folder = found->agentFolderURL())
            return *folder;
    return m_workspace;
}

QUuid AgentHub::launch(AgentKind kind, const AgentRecord::Subject &subject)
{
    if (playsDemo(subject))
        return launchDemo(kind, subject);
    const QDateTime now = m_services.timers->now();
    // Guards against a double click: a twin still being prepared and less than 2000 ms old is
    // returned instead of a new session. A second call after 1500 ms gets the first id; one after
    // 2000 ms starts another session.
    for (const AgentRecord &record : std::as_const(m_records))
        if (record.kind == kind && record.subject == subject && m_preparing.contains(record.id)
            && record.createdAt.msecsTo(now) < 2000)
            return record.id;
    AgentRecord record = AgentRecord::make(QUuid::createUuid(), kind, subject, title(subject),
                                           workingFolder(subject), now);
    record = described(std::move(record));
    // Newest first, which is also the order session() searches in. The record must be listed
    // before begin() runs, since begin() looks it up by id.
    m_records.prepend(record);
    Q_EMIT recordsChanged();
    persist(record);
    begin(record.id);
    return record.id;
}

void AgentHub::resume(const QUuid &id)
{
    auto found = record(id);
    // A session already running or on its way must not be started twice. One whose alert is
    // resolved stays closed, because closeSessions() would only stop and archive it again.
    if (!found || m_live.contains(id) || m_preparing.contains(id) || m_demoSessions.contains(id)
        || isResolved(*found))
        return;
    if (found->archived) {
        found->archived = false;
        replace(*found);
    }
    begin(id);
}

void AgentHub::fail(const QUuid &id, const QString &text)
{
    // Both changes belong together: state() looks at the preparing set first, so an id left there
    // would hide the problem.
    m_problems.insert(id, text);
    m_preparing.remove(id);
    Q_EMIT sessionsChanged();
}

void AgentHub::begin(const QUuid &id)
{
    auto found = record(id);
    if (!found)
        return;
    // Until the first run, the folder follows the monitor's current setting. Once the agent has
    // run, the folder stays fixed, because the conversation to be resumed took place there.
    if (!found->ranAt) {
        const QString folder = workingFolder(found->subject);
        if (folder != found->workingDirectory) {
            found->workingDirectory = folder;
            replace(*found);
        }
    }
    // The problem of an earlier attempt is cleared first, so a retry does not end up showing the
    // old message.
    m_problems.remove(id);
    m_preparing.insert(id);
    Q_EMIT sessionsChanged();
    m_focusRequest = id;
    Q_EMIT focusRequestChanged();
    // Taken after the folder was brought up to date. The wait may be long and the record may
    // change meanwhile, so spawn() looks it up again before starting.
    const AgentRecord copy = *found;
    loginEnvironment([this, id, copy](const LoginEnvironment &environment) { prepared(id, copy, environment); });
}

void AgentHub::prepared(const QUuid &id, const AgentRecord &copy, const LoginEnvironment &environment)
{
    const AgentAdapter &adapter = AgentAdapters::adapter(copy.kind);
    const auto program = environment.executable(adapter.command());
    if (!program)
        return fail(id, adapter.name() + QStringLiteral(" was not found on your login shell's PATH. ")
                            + AgentAdapters::installHint(copy.kind));
    // The workspace skips the folder test, whose messages speak of a folder chosen for a monitor
    // or used by an earlier run.
    const bool inWorkspace = copy.workingDirectory == m_workspace;
    if (!inWorkspace && !isFolder(copy.workingDirectory))
        return fail(id, copy.workingDirectory
                            + (copy.ranAt ? QStringLiteral(", where this conversation ran, is not a folder on this "
                                                           "computer any more: archive this session and ask again.")
                                          : QStringLiteral(" is not a folder on this computer: choose the monitor's "
                                                           "folder again in its settings, then ask again.")));
    // Going on needs both an earlier run and a known conversation id. A session that ran but whose
    // conversation was never identified starts afresh below, with a new brief.
    if (copy.ranAt && copy.conversationID) {
        // No brief is written when a conversation goes on, but the agent
        // still reads the workspace: it is made owner-only again here too.
        try {
            AgentBrief::protectWorkspace(m_workspace);
        } catch (const QuenlarkError &error) {
            return fail(id, QStringLiteral("The agents' workspace could not be made private: ") + error.message());
        }
        QStringList arguments = adapter.resumeArguments(copy.conversationID);
        // An agent working in another folder has the workspace added through its adapter, since
        // the brief lies there and not in its own folder.
        if (!inWorkspace)
            arguments = adapter.reading(m_workspace, arguments);
        spawn(id, *program, arguments, environment);
        return;
    }
    if (!m_services.subjects)
        return fail(id, gone);
    const QString executable = *program;
    // The brief may arrive after this call has returned, so the callback holds copies of the id,
    // record, program and environment instead of the references passed in.
    m_services.subjects->brief(copy.subject, this, [this, id, copy, executable, environment,
                                                    inWorkspace](std::optional<AgentBrief> brief) {
        if (!brief)
            return fail(id, gone);
        try {
            // Replaces a read-only brief written before for this session
            // (a link or special file in its place is refused), then makes
            // it read-only.
            brief->writeFile(m_workspace, copy.briefPath());
            QFile::setPermissions(m_workspace + u'/' + copy.briefPath(), QFile::ReadOwner);
        } catch (const QuenlarkError &error) {
            return fail(id, QStringLiteral("The alert's context could not be written: ") + error.message());
        }
        // An agent started in the workspace can use the relative path. From any other folder that
        // path would lead nowhere, so the full one is given.
        const QString location = inWorkspace ? copy.briefPath() : m_workspace + u'/' + copy.briefPath();
        const AgentAdapter &adapter = AgentAdapters::adapter(copy.kind);
        // The message points at the brief file: a process's arguments are
        // readable by every local user, the brief file by its owner only.
        const QString message = brief->launchMessage(location, sessionFacts(copy));
        QStringList arguments = adapter.launchArguments(message, AgentRecord::conversationIDFor(copy.id));
        if (!inWorkspace)
            arguments = adapter.reading(m_workspace, arguments);
        spawn(id, executable, arguments, environment);
    });
}

AgentBrief::Session AgentHub::sessionFacts(const AgentRecord &record) const
{
    AgentBrief::Session session;
    // With no known path, the bare command name is used, which then has to be found on the agent's
    // PATH.
    session.command = m_services.executable.isEmpty() ? QStringLiteral("quenlark") : m_services.executable;
    session.alertID = record.alertID();
    // The file is named after the monitor's id: id "m1" gives the watches folder followed by
    // "/m1". A record with no known monitor leaves the field unset.
    if (record.monitorID)
        session.monitorFile = m_watches + u'/' + *record.monitorID;
    return session;
}

QMap<QString, QString> AgentHub::terminalVariables(const LoginEnvironment &environment)
{
    return {
        {QStringLiteral("TERM"), QStringLiteral("xterm-256color")},
        {QStringLiteral("COLORTERM"), QStringLiteral("truecolor")},
        {QStringLiteral("TERM_PROGRAM"), QStringLiteral("Quenlark")},
        {QStringLiteral("LANG"),
         environment.variables.value(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"))},
    };
}

void AgentHub::spawn(const QUuid &id, const QString &executable, const QStringList &arguments,
                     const LoginEnvironment &environment)
{
    // The session may have been archived while the environment or brief was awaited, for example
    // because its alert was resolved. It is then dropped quietly, with no problem shown.
    auto found = record(id);
    if (!found || found->archived) {
        m_preparing.remove(id);
        Q_EMIT sessionsChanged();
        return;
    }
    auto *terminal = new AgentTerminal(m_services.timers, this);
    QPointer<AgentHub> self(this);
    const auto problem = terminal->start(executable, arguments, environment.forTerminal(terminalVariables(environment)),
                                         found->workingDirectory);
    if (problem) {
        // A start that failed is a problem to show, not a session that ended.
        delete terminal;
        return fail(id, *problem);
    }
    // Set only once the start has succeeded, so a failed start goes through fail() alone and never
    // through ended().
    terminal->onExit = [self, id](std::optional<qint32>) {
        if (self)
            self->ended(id);
    };
    // A resumed session still has the terminal of its previous run. It is deleted from the event
    // loop, so code now using it can return first.
    if (AgentTerminal *old = m_terminals.value(id))
        old->deleteLater();
    m_terminals.insert(id, terminal);
    // The log file and activity belong to the previous run. Without them state() reports
    // "starting" until a poll finds something new.
    m_files.remove(id);
    const QDateTime now = m_services.timers->now();
    found->startedAt = now;
    if (!found->ranAt)
        found->ranAt = now;
    found->endedAt.reset();
    replace(*found);
    m_activities.remove(id);
    m_live.insert(id);
    Q_EMIT sessionsChanged();
    // The chat is held for as long as the agent lives, even with no view open on it. ended() lets
    // go of this hold.
    AgentChat &session = chat(id);
    session.setHeld(true);
    qCInfo(agentSessions, "agent %s started for %s", qUtf8Printable(AgentKinds::rawValue(found->kind)),
           qUtf8Printable(id.toString(QUuid::WithoutBraces)));
    // Removed last, after the id has joined the live set. The two overlap on purpose: at no point
    // is the session in neither, which would make it look ended and allow a second start.
    m_preparing.remove(id);
    Q_EMIT sessionsChanged();
}

void AgentHub::ended(const QUuid &id)
{
    m_live.remove(id);
    if (AgentChat *session = m_chats.value(id)) {
        session->setHeld(false);
        // A chat that something else still holds outlives the agent; otherwise it goes with the
        // run.
        if (session->holders() < 1) {
            m_chats.remove(id);
            session->deleteLater();
        }
    }
    m_asking.remove(id);
    m_activities.remove(id);
    m_files.remove(id);
    Q_EMIT sessionsChanged();
    if (auto found = record(id)) {
        const QDateTime now = m_services.timers->now();
        found->endedAt = now;
        // Adds this run to the earlier ones, in seconds: 120 from before and a run of 90000 ms
        // give 210. A clock set back during the run counts as 0 instead of shortening the total.
        found->workedFor = found->workedFor.value_or(0) + std::max<double>(0, found->startedAt.msecsTo(now) / 1000.0);
        replace(*found);
    }
}

void AgentHub::loginEnvironment(std::function<void(const LoginEnvironment &)> then)
{
    if (m_knownEnvironment) {
        const LoginEnvironment known = *m_knownEnvironment;
        // Always later, never inside the caller.
        QMetaObject::invokeMethod(this, [then = std::move(then), known] { then(known); }, Qt::QueuedConnection);
        return;
    }
    // Callers arriving during a read join the list and share its result, so the login shell is run
    // once for all of them.
    m_environmentWaiters.append(std::move(then));
    if (m_environmentReading)
        return;
    m_environmentReading = true;
    // Remembered so that a result can be recognised as outdated: if the counter has moved on by
    // the time it arrives, the waiters still get it but it is not kept for later callers.
    const quint64 generation = m_environmentGeneration;
    auto read = m_services.readLogin;
    const QMap<QString, QString> app = m_services.environment;
    const QString home = m_services.home;
    offMain<LoginEnvironment>(
        [read, app, home] {
            std::optional<LoginEnvironment> found = read ? read()
                                                         : LoginEnvironment::read(LoginEnvironment::defaultShell(app),
                                                                                  app, home, 10);
            if (found)
                return *found;
            qCCritical(agentSessions, "login shell environment not read; using the usual folders");
            return LoginEnvironment::fallback(app, home);
        },
        [this, generation, app, home](Result<LoginEnvironment> read) {
            // A failed read does not strand the waiters: they go on with the fallback environment,
            // which is then kept like a real one.
            if (!read)
                qCCritical(agentSessions, "login shell environment not read (%s); using the usual folders",
                           qUtf8Printable(read.error().message));
            const LoginEnvironment environment = read ? std::move(read).value() : LoginEnvironment::fallback(app, home);
            m_environmentReading = false;
            if (generation == m_environmentGeneration)
                m_knownEnvironment = environment;
            // The list is emptied before the calls, because a waiter may ask for the environment
            // again and would otherwise add to the list being walked.
            const auto waiters = std::exchange(m_environmentWaiters, {});
            for (const auto &waiter : waiters)
                waiter(environment);
        });
}

// Following.

AgentState AgentHub::state(const QUuid &id) const
{
    // The order of these tests decides the answer: preparing outranks an old problem, and a
    // problem outranks "ended". A live session with no activity read yet counts as starting.
    if (m_preparing.contains(id))
        return {AgentState::Kind::preparing, std::nullopt, {}};
    if (const auto problem = m_problems.constFind(id); problem != m_problems.cend())
        return {AgentState::Kind::failed, std::nullopt, *problem};
    if (!m_live.contains(id))
        return {AgentState::Kind::ended, std::nullopt, {}};
    if (const auto activity = m_activities.constFind(id); activity != m_activities.cend()) {
        switch (activity->kind) {
        case AgentActivity::Kind::needsYou: return {AgentState::Kind::needsYou, activity->question, {}};
        case AgentActivity::Kind::working: return {AgentState::Kind::working, std::nullopt, {}};
        case AgentActivity::Kind::yourTurn: return {AgentState::Kind::yourTurn, std::nullopt, {}};
        }
    }
    return {AgentState::Kind::starting, std::nullopt, {}};
}

qsizetype AgentHub::needingYou() const
{
    qsizetype count = 0;
    // Counts only live sessions, so activity left behind by any other cannot raise the number.
    for (const QUuid &id : m_live)
        if (const auto activity = m_activities.constFind(id);
            activity != m_activities.cend() && activity->kind == AgentActivity::Kind::needsYou)
            ++count;
    return count;
}

QList<AgentRecord> AgentHub::atWork() const
{
    QList<AgentRecord> found;
    for (const AgentRecord &record : m_records)
        if (!record.archived && (m_live.contains(record.id) || m_preparing.contains(record.id)))
            found.append(record);
    // Oldest first, unlike the record list. Sessions created at the same instant keep their order
    // from that list.
    std::stable_sort(found.begin(), found.end(),
                     [](const AgentRecord &a, const AgentRecord &b) { return a.createdAt < b.createdAt; });
    return found;
}

namespace {

// Ignores case, so "AB-1" equals "ab-1". Two absent ids do not match; otherwise a session without
// a conversation would pair with a summary that has none.
bool matches(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a && b && a->toLower() == b->toLower();
}

} // namespace

std::optional<AgentUsage> AgentHub::usage(const QUuid &id) const
{
    const auto found = record(id);
    if (!found)
        return std::nullopt;
    // Usage is known only for conversations the feed currently lists. For others nothing is
    // returned, which is not the same as zero use.
    for (const AgentConversationSummary &summary : m_conversations->recent())
        if (summary.kind == found->kind && matches(summary.conversationID, found->conversationID))
            return summary.usage;
    return std::nullopt;
}

std::optional<AgentRecord> AgentHub::record(const AgentConversationSummary &summary) const
{
    for (const AgentRecord &record : m_records)
        if (record.kind == summary.kind && matches(record.conversationID, summary.conversationID))
            return record;
    return std::nullopt;
}

AgentPeriod AgentHub::recent(const QDateTime &now) const
{
    return AgentPeriod::make(m_conversations->recent(), m_records, 3, now, QTimeZone::systemTimeZone());
}

bool AgentHub::isMissing(AgentKind kind) const
{
    const auto setup = m_setups.constFind(kind);
    return setup != m_setups.cend() && setup->kind == AgentSetupState::Kind::missing;
}

std::optional<QString> AgentHub::conversationFile(const QUuid &id) const
{
    if (m_demoSessions.contains(id))
        return demoTranscript(id);
    const auto found = record(id);
    if (!found)
        return std::nullopt;
    // The file found by the last poll is passed along as a starting point when there is one.
    const auto known = m_files.constFind(id);
    return m_telemetry.conversationFile(*found, known == m_files.cend() ? std::nullopt
                                                                         : std::optional<QString>(*known));
}

void AgentHub::setAsking(const QUuid &id, bool asking)
{
    // Repeated calls with the same value do nothing, so the owner's attention is called once for
    // each question and not again until the asking has been cleared.
    if (m_asking.contains(id) == asking)
        return;
    if (!asking) {
        m_asking.remove(id);
        Q_EMIT sessionsChanged();
        return;
    }
    m_asking.insert(id);
    Q_EMIT sessionsChanged();
    if (onAttention)
        onAttention(id);
}

bool AgentHub::isResolved(const AgentRecord &record) const
{
    if (record.subject.kind != AgentRecord::Subject::Kind::alert || !m_services.subjects)
        return false;
    // An alert no longer listed counts as unresolved, so its session can still be resumed.
    for (const WatchAlert &alert : m_services.subjects->alerts())
        if (alert.id == record.subject.alert)
            return alert.status == WatchAlert::Status::resolved;
    return false;
}

AgentChat &AgentHub::chat(const QUuid &id)
{
    // One chat exists per session and callers share it. It may be deleted when the agent ends, so
    // a caller keeping the reference needs to be counted among its holders.
    if (AgentChat *existing = m_chats.value(id))
        return *existing;
    auto *created = new AgentChat(*this, id);
    m_chats.insert(id, created);
    return *created;
}

AgentChat *AgentHub::existingChat(const QUuid &id) const
{
    return m_chats.value(id);
}

void AgentHub::poll()
{
    // One read at a time: if the logs take longer than the 2 s between polls, the next poll is
    // skipped and not stacked up.
    if (m_isReading || m_live.isEmpty())
        return;
    m_isReading = true;
    QList<AgentRecord> running;
    for (const AgentRecord &record : std::as_const(m_records))
        if (m_live.contains(record.id) && !m_demoSessions.contains(record.id))
            running.append(record);
    // Conversations of all recorded sessions, archived ones included, so a running session cannot
    // be given one that belongs to another.
    QSet<QString> claimed;
    for (const AgentRecord &record : std::as_const(m_records))
        if (record.conversationID)
            claimed.insert(*record.conversationID);
    // The pool thread works on copies alone and never touches the hub's own members.
    const QHash<QUuid, QString> files = m_files;
    const AgentTelemetry telemetry = m_telemetry;
    offMain<QHash<QUuid, AgentReading>>(
        [running, claimed, files, telemetry]() mutable {
            QHash<QUuid, AgentReading> readings;
            for (const AgentRecord &record : std::as_const(running)) {
                // Counts the running sessions of this kind without a conversation id, this one
                // included. With one such session the reader is told true; with two it is told
                // false, since a new log could belong to either.
                qsizetype unknown = 0;
                for (const AgentRecord &other : std::as_const(running))
                    if (other.kind == record.kind && !other.conversationID)
                        ++unknown;
                QSet<QString> others = claimed;
                if (record.conversationID)
                    others.remove(*record.conversationID);
                const auto known = files.constFind(record.id);
                const AgentReading reading =
                    telemetry.read(record, others, unknown < 2,
                                   known == files.cend() ? std::nullopt : std::optional<QString>(*known),
                                   QDateTime::currentDateTimeUtc());
                // Claimed at once, so a later session in this same pass cannot take the same
                // conversation.
                if (reading.conversationID)
                    claimed.insert(*reading.conversationID);
                readings.insert(record.id, reading);
            }
            return readings;
        },
        [this](Result<QHash<QUuid, AgentReading>> readings) {
            if (!readings)
                qCWarning(agentSessions, "the agents' activity could not be read: %s",
                          qUtf8Printable(readings.error().message));
            // A failed read still goes to apply(), with nothing in it. That clears the reading
            // flag; otherwise no further poll would run.
            apply(readings ? readings.value() : QHash<QUuid, AgentReading>{});
        });
}

void AgentHub::apply(const QHash<QUuid, AgentReading> &readings)
{
    m_isReading = false;
    bool changed = false;
    for (auto it = readings.cbegin(); it != readings.cend(); ++it) {
        const QUuid &id = it.key();
        const AgentReading &reading = it.value();
        // The session may have ended while its log was being read. Storing the result would bring
        // back what ended() has just cleared.
        if (!m_live.contains(id))
            continue;
        std::optional<AgentActivity> old;
        if (const auto found = m_activities.constFind(id); found != m_activities.cend())
            old = *found;
        if (reading.activity != old) {
            if (reading.activity)
                m_activities.insert(id, *reading.activity);
            else
                m_activities.remove(id);
            changed = true;
            const bool nowYourTurn = reading.activity && reading.activity->kind == AgentActivity::Kind::yourTurn;
            // Stamped only on entering "your turn", so the time marks when the agent finished and
            // does not move with later readings in the same state.
            if (nowYourTurn && !(old && old->kind == AgentActivity::Kind::yourTurn))
                m_finishedAt.insert(id, m_services.timers->now());
            // The first activity read for a run has nothing before it and calls for no attention,
            // whatever it is.
            if (old && AgentActivity::comesToOwner(old, reading.activity) && onAttention)
                onAttention(id);
        }
        if (reading.file)
            m_files.insert(id, *reading.file);
        else
            m_files.remove(id);
        // A conversation id is taken up once, then saved and kept. It is what lets prepared()
        // resume the conversation later.
        if (auto found = record(id); found && !found->conversationID && reading.conversationID) {
            found->conversationID = reading.conversationID;
            replace(*found);
        }
    }
    if (changed)
        Q_EMIT sessionsChanged();
}

void AgentHub::closeSessions(const QList<WatchAlert> &alerts)
{
    QSet<QUuid> resolved;
    for (const WatchAlert &alert : alerts)
        if (alert.status == WatchAlert::Status::resolved)
            resolved.insert(alert.id);
    // Walks a copy, because replace() below changes the list and signals views that may act on it
    // in turn.
    const QList<AgentRecord> records = m_records;
    for (const AgentRecord &record : records) {
        if (record.archived || record.subject.kind != AgentRecord::Subject::Kind::alert
            || !resolved.contains(record.subject.alert))
            continue;
        stop(record.id);
        // Read again after stop(), as the agent may have ended within that call and changed its
        // record. Archiving also catches a session still being prepared, which has no new terminal
        // to stop: spawn() sees the mark and gives up.
        if (auto found = this->record(record.id)) {
            found->archived = true;
            replace(*found);
        }
    }
}

// The setup checks (AgentSetup.cpp) hand their probes to the pool too.
template void AgentHub::offMain<AgentSetupState>(std::function<AgentSetupState()>,
                                                 std::function<void(Result<AgentSetupState>)>);

#include "moc_AgentHub.cpp"

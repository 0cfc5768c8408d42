// The guided tour's demo session: handed the tour's demo alert, the hub
// runs a shell script that replays a canned exchange in the chosen agent's
// name, in a terminal like any session's, and the chat reads the replies
// the script writes to a transcript. Demo sessions live in memory only: never
// saved, never read by the poll, never resumed, removed when the tour ends.

#include "Agents/Hub/AgentHub.h"

#include "Agents/Hub/AgentSubjects.h"
#include "Agents/Hub/AgentTimers.h"
#include "Agents/Hub/PrivateFiles.h"

#include "Tour/TourDemo.h"
#include "WatchCenter/Log.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <unistd.h>

namespace {

// The script runs with these alone: nothing of the application's or the
// login shell's environment reaches it.
const QStringList demoEnvironment{
    QStringLiteral("TERM=xterm-256color"),
    QStringLiteral("LANG=en_US.UTF-8"),
    QStringLiteral("PATH=/usr/bin:/bin"),
};

QString transcriptName(const QUuid &id)
{
    return QStringLiteral("quenlark-tour-") + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".jsonl");
}

} // namespace

bool AgentHub::playsDemo(const AgentRecord::Subject &subject) const
{
    if (subject.kind != AgentRecord::Subject::Kind::alert || !m_services.subjects)
        return false;
    const auto demo = m_services.subjects->demoAlert();
    return demo && demo->id == subject.alert;
}

std::optional<QString> AgentHub::demoTranscript(const QUuid &id)
{
    // Not the shared temporary folder: another user could have put a link
    // at the name first, and the script's appends would follow it.
    const auto folder = PrivateFiles::make(QStringLiteral("tour"));
    if (!folder)
        return std::nullopt;
    return *folder + u'/' + transcriptName(id);
}

QUuid AgentHub::launchDemo(AgentKind kind, const AgentRecord::Subject &subject)
{
    // One demo per agent at a time, whatever it was asked about.
    for (const AgentRecord &record : std::as_const(m_records))
        if (m_demoSessions.contains(record.id) && record.kind == kind && m_live.contains(record.id))
            return record.id;
    const QDateTime now = m_services.timers->now();
    const QString temporary = QDir::tempPath();
    AgentRecord record =
        described(AgentRecord::make(QUuid::createUuid(), kind, subject, title(subject), temporary, now));
    const QUuid id = record.id;
    m_demoSessions.insert(id);
    record.startedAt = now;
    record.ranAt = now;
    m_records.prepend(record); // not saved, now or on any later change
    Q_EMIT recordsChanged();

    auto *terminal = new AgentTerminal(m_services.timers, this);
    QPointer<AgentHub> self(this);
    terminal->onExit = [self, id](std::optional<qint32>) {
        if (self)
            self->ended(id);
    };
    m_terminals.insert(id, terminal);
    m_live.insert(id);
    m_activities.insert(id, AgentActivity::working());
    Q_EMIT sessionsChanged();
    m_focusRequest = id;
    Q_EMIT focusRequestChanged();

    // Without a private folder the replies go nowhere and the chat stays
    // empty; the replay still runs in the terminal.
    const auto transcript = demoTranscript(id);
    if (transcript)
        PrivateFiles::write(QFileInfo(*transcript).path(), transcriptName(id), {}, 0600);
    const QString script = TourDemo::agentScript(kind, transcript.value_or(QStringLiteral("/dev/null")));
    if (const auto problem = terminal->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script},
                                             demoEnvironment, temporary)) {
        m_terminals.remove(id);
        delete terminal;
        m_live.remove(id);
        m_activities.remove(id);
        m_problems.insert(id, *problem);
        Q_EMIT sessionsChanged();
        return id;
    }
    // The script reaches its question about now; the poll never reads a
    // demo, so this is the only change of activity it gets.
    m_services.timers->after(demoTurnMs, this, [this, id] {
        if (!m_live.contains(id))
            return;
        m_activities.insert(id, AgentActivity::yourTurn());
        Q_EMIT sessionsChanged();
    });
    qCInfo(Log::sessions(), "tour demo session %s started", qUtf8Printable(AgentKinds::rawValue(kind)));
    return id;
}

void AgentHub::endDemo()
{
    if (m_demoSessions.isEmpty())
        return;
    const bool focused = m_focusRequest && m_demoSessions.contains(*m_focusRequest);
    for (const QUuid &id : std::as_const(m_demoSessions)) {
        if (const auto transcript = demoTranscript(id))
            ::unlink(QFile::encodeName(*transcript).constData());
        if (AgentTerminal *terminal = m_terminals.take(id)) {
            // Hung up now, killed later if it lingers: the terminal stays
            // until its script has ended.
            terminal->stop();
            if (terminal->isRunning())
                connect(terminal, &AgentTerminal::exited, terminal, &QObject::deleteLater);
            else
                terminal->deleteLater();
        }
        m_live.remove(id);
        m_activities.remove(id);
        m_problems.remove(id);
        m_asking.remove(id);
    }
    m_records.removeIf([this](const AgentRecord &record) { return m_demoSessions.contains(record.id); });
    m_demoSessions.clear();
    Q_EMIT recordsChanged();
    Q_EMIT sessionsChanged();
    if (focused)
        clearFocusRequest();
}

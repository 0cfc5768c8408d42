// The agents' setup: which programs are on the login PATH, their versions
// and accounts, and the install and sign-in commands of the setup terminal.

#include "Agents/Hub/AgentHub.h"

#include "Agents/Hub/AgentTimers.h"

#include "Agents/AgentAdapter.h"
#include "Transports/Subprocess.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

// Checks each agent's program and runs install or sign-in commands, one at a time, in a terminal.
// Both paths begin with loginEnvironment(), which answers through a callback, so a state is
// signalled before the wait and again after it. A check fills m_setups kind by kind from probes
// run through offMain. A setup run sets m_setupRunning, clears it when the program ends or cannot
// start, and then checks again so that the states follow what the command changed.
Q_DECLARE_LOGGING_CATEGORY(agentSessions)

void AgentHub::checkSetup(bool rereadShell)
{
    if (rereadShell) {
        // The next wait reads the shell afresh; a read under way keeps
        // serving its own waiters but is not remembered.
        m_knownEnvironment.reset();
        ++m_environmentGeneration;
    }
    // The states of the last check are dropped for all kinds before one signal, so no old result
    // stands while the probes run.
    for (AgentKind kind : AgentKinds::allCases())
        m_setups.insert(kind, AgentSetupState{});
    Q_EMIT setupsChanged();
    loginEnvironment([this](const LoginEnvironment &environment) {
        // Results are stored and signalled one by one, in whatever order they come. The work
        // lambda captures copies and no `this`, so only the second lambda touches m_setups.
        for (AgentKind kind : AgentKinds::allCases())
            offMain<AgentSetupState>([kind, environment] { return setup(kind, environment); },
                                     [this, kind](Result<AgentSetupState> state) {
                                         // A probe that failed outright found nothing to show.
                                         if (!state)
                                             qCWarning(agentSessions, "the %s setup could not be checked: %s",
                                                       qUtf8Printable(AgentKinds::rawValue(kind)),
                                                       qUtf8Printable(state.error().message));
                                         m_setups.insert(kind, state ? std::move(state).value()
                                                                     : AgentSetupState{AgentSetupState::Kind::missing,
                                                                                       {}, std::nullopt,
                                                                                       AgentAccount::unknown()});
                                         Q_EMIT setupsChanged();
                                     });
    });
}

// Each of the two runs gets the full timeout: with 10 seconds, a program that hangs both times
// takes about 20.
AgentSetupState AgentHub::setup(AgentKind kind, const LoginEnvironment &environment, double timeout)
{
    const AgentAdapter &adapter = AgentAdapters::adapter(kind);
    const auto program = environment.executable(adapter.command());
    if (!program)
        return {AgentSetupState::Kind::missing, {}, std::nullopt, AgentAccount::unknown()};
    QMap<QString, QString> variables;
    // A dumb terminal without color keeps escape sequences out of the text that is parsed below.
    for (const QString &entry : environment.forTerminal(
             {{QStringLiteral("TERM"), QStringLiteral("dumb")}, {QStringLiteral("NO_COLOR"), QStringLiteral("1")}})) {
        const qsizetype equals = entry.indexOf(u'=');
        // Splits at the first equals sign: "A=b=c" gives "A" and "b=c". An entry without one (-1)
        // or with an empty name (0) is left out.
        if (equals > 0)
            variables.insert(entry.left(equals), entry.mid(equals + 1));
    }
    AgentSetupState state{AgentSetupState::Kind::installed, *program, std::nullopt, AgentAccount::unknown()};
    // Without a result the version stays empty, but the program still counts as installed.
    if (const auto run = Subprocess::capture(*program, {QStringLiteral("--version")}, variables, std::nullopt,
                                             timeout, false))
        state.version = AgentAdapters::version(run->text());
    const QString probe = adapter.accountExecutable().value_or(*program);
    // A run without an exit status is passed on as -1, so it cannot be taken for a success, which
    // is 0.
    if (const auto run = Subprocess::capture(probe, adapter.accountArguments(), variables, std::nullopt,
                                             timeout, false))
        state.account = adapter.account(run->text(), run->status.value_or(-1));
    return state;
}

void AgentHub::startSetup(
    AgentKind kind, const QString &title,
    std::function<std::optional<std::pair<QString, QStringList>>(const LoginEnvironment &)> command)
{
    // A second request during a run is dropped, not queued.
    if (m_setupRunning)
        return;
    if (m_setupTask && m_setupTask->terminal)
        m_setupTask->terminal->stop();
    m_setupRunning = true;
    auto *terminal = new AgentTerminal(m_services.timers, this);
    if (m_setupTask && m_setupTask->terminal) {
        // The old terminal goes once its process has ended.
        AgentTerminal *old = m_setupTask->terminal;
        // This replaces the onExit set by the earlier run, so the old program's end no longer
        // touches m_setupRunning, which now belongs to the new run. deleteLater is needed because
        // onExit is called from inside the old terminal's own method.
        if (old->isRunning())
            old->onExit = [old](std::optional<qint32>) { old->deleteLater(); };
        else
            old->deleteLater();
    }
    // The task is published before the environment is known, so the terminal can be shown during
    // the wait.
    m_setupTask = AgentSetupRun{kind, title, terminal};
    Q_EMIT setupChanged();
    QPointer<AgentTerminal> target(terminal);
    loginEnvironment([this, target, command](const LoginEnvironment &environment) {
        if (!target)
            return;
        const auto run = command(environment);
        // No command, as when the program is not on the PATH: nothing will run and onExit will
        // never be called, so the run is ended here.
        if (!run) {
            m_setupRunning = false;
            Q_EMIT setupChanged();
            checkSetup(false);
            return;
        }
        QPointer<AgentHub> self(this);
        target->onExit = [self](std::optional<qint32>) {
            if (!self)
                return;
            self->m_setupRunning = false;
            Q_EMIT self->setupChanged();
            // The command may have changed the shell's startup files or the PATH, so the
            // remembered environment is not good enough here.
            self->checkSetup(true);
        };
        // A returned text means that no program was started. onExit stays silent then, so this
        // branch undoes the running state itself.
        if (const auto problem = target->start(run->first, run->second,
                                               environment.forTerminal(terminalVariables(environment)),
                                               m_services.home)) {
            m_setupRunning = false;
            Q_EMIT setupChanged();
            checkSetup(false);
        }
    });
}

void AgentHub::install(AgentKind kind, const AgentInstallOption &option)
{
    const QString title = QStringLiteral("Installing ") + AgentAdapters::adapter(kind).name();
    const QString line = option.command;
    startSetup(kind, title, [line](const LoginEnvironment &environment) {
        const QString shell = environment.variables.value(QStringLiteral("SHELL"));
        const QFileInfo info(shell);
        // SHELL is used only when it names an existing executable file; otherwise the default
        // shell runs the command.
        const QString program = !shell.isEmpty() && info.isFile() && info.isExecutable()
            ? shell
            : LoginEnvironment::defaultShell({});
        // The whole command is one argument after -c, so the shell itself reads its pipes and
        // quotes. -l makes it a login shell.
        return std::optional(std::make_pair(program, QStringList{QStringLiteral("-l"), QStringLiteral("-c"), line}));
    });
}

void AgentHub::signIn(AgentKind kind)
{
    const AgentAdapter &adapter = AgentAdapters::adapter(kind);
    const auto arguments = adapter.signInArguments();
    if (!arguments)
        return;
    const QString command = adapter.command();
    startSetup(kind, QStringLiteral("Signing in to ") + adapter.name(),
               [command, arguments](const LoginEnvironment &environment)
                   -> std::optional<std::pair<QString, QStringList>> {
                   // The program is looked up when the environment arrives, not when the button
                   // state was made; an empty result takes startSetup's no-command branch.
                   const auto program = environment.executable(command);
                   if (!program)
                       return std::nullopt;
                   return std::make_pair(*program, *arguments);
               });
}

void AgentHub::closeSetupTask()
{
    if (!m_setupTask)
        return;
    if (AgentTerminal *terminal = m_setupTask->terminal) {
        terminal->stop();
        // A terminal that still runs is kept: its destructor would kill the program at once, and
        // its onExit has yet to clear m_setupRunning.
        if (!terminal->isRunning())
            terminal->deleteLater();
    }
    m_setupTask.reset();
    Q_EMIT setupChanged();
}

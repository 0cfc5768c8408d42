#include "CommandLine/CommandLineRun.h"

#include "CommandLine/AlertCommand.h"
#include "CommandLine/CheckCommand.h"
#include "CommandLine/CommandContext.h"
#include "CommandLine/CommandLineOutput.h"
#include "CommandLine/CommandSignals.h"
#include "CommandLine/ReportCommand.h"
#include "CommandLine/Terminal.h"

#include <QtCore/QTimeZone>

namespace CommandLine {

CLICommand::Exit run(const CLICommand &command, const CommandContext &context)
{
    CommandSignals::setHandler(CommandSignals::interrupting(command.json));
    switch (command.kind) {
    case CLICommand::Kind::check: return CheckCommand::run(command.path, command.json, context);
    case CLICommand::Kind::connectors: return ConnectorsCommand::run(command.json, context);
    case CLICommand::Kind::alerts: return AlertsCommand::run(command.openOnly, command.json, context);
    case CLICommand::Kind::alert: return AlertCommand::run(command.id, command.action, command.json, context);
    case CLICommand::Kind::mute: return AlertCommand::mute(command.until, command.json, context);
    case CLICommand::Kind::report: return ReportCommand::run(command.json, context);
    }
    return CLICommand::Exit::failed;
}

QString noApplication()
{
    return QStringLiteral("The desktop application is not part of this build; use one of the command options.");
}

namespace {

enum class Asked { nothing, help, version };

// -h and --help, or --version, anywhere among the arguments (before or after
// a command) ask only for that; neither starts the application.
Asked asked(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == u"-h" || argument == u"--help")
            return Asked::help;
        if (argument == u"--version")
            return Asked::version;
    }
    return Asked::nothing;
}

QString helpText()
{
    return QStringLiteral("quenlark: watches databases, services and commands, and tells you when new rows appear.\n"
                          "Without options it starts the desktop application (a quenlark: link is handed to it).\n"
                          "       quenlark --help | -h   this text\n"
                          "       quenlark --version     the version\n")
        + CLICommand::usage();
}

} // namespace

bool startsApplication(const QStringList &arguments)
{
    if (asked(arguments) != Asked::nothing)
        return false;
    return CLICommand::parse(arguments, QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone()).parsedCase
        == CLICommand::Parsed::Case::app;
}

int main(const QStringList &arguments)
{
    switch (asked(arguments)) {
    case Asked::help:
        Terminal::outRaw(helpText());
        return Terminal::outputFailed() ? CLICommand::rawValue(CLICommand::Exit::failed) : 0;
    case Asked::version:
        Terminal::outRaw(QStringLiteral("quenlark " QUENLARK_VERSION));
        return Terminal::outputFailed() ? CLICommand::rawValue(CLICommand::Exit::failed) : 0;
    case Asked::nothing: break;
    }
    const CLICommand::Parsed parsed =
        CLICommand::parse(arguments, QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
    switch (parsed.parsedCase) {
    case CLICommand::Parsed::Case::usage:
        Terminal::errRaw(CLIOutput::terminalSafe(parsed.message) + u'\n' + CLICommand::usage());
        return CLICommand::rawValue(CLICommand::Exit::usage);
    case CLICommand::Parsed::Case::app:
        Terminal::outRaw(noApplication() + u'\n' + CLICommand::usage());
        return 0;
    case CLICommand::Parsed::Case::command:
        break;
    }
    CLICommand::Exit exit = run(*parsed.command, CommandContext::current());
    // Nothing may interrupt once the result is in; the process ends next.
    CommandSignals::setHandler({});
    if (Terminal::outputFailed()) {
        // Standard output is gone: the reason goes to standard error.
        Terminal::err(QStringLiteral("\u2717 ") + Terminal::outputFailure());
        if (exit == CLICommand::Exit::ok)
            exit = CLICommand::Exit::failed;
    }
    return CLICommand::rawValue(exit);
}

} // namespace CommandLine

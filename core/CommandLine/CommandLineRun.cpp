/*
 * Turns the argument list into printed output and one process exit status. main looks for help and
 * version requests first, which win over any command, then parses the arguments; a usage error,
 * arguments without a command and a real command each leave by their own path, the last through
 * run to its own module. startsApplication makes the same two tests in the same order, so both
 * agree on which arguments name no command. After help, version and command output main asks
 * Terminal whether the write worked, since lost output must not end with status 0.
 */
#include "CommandLine/CommandLineRun.h"

#include "CommandLine/AlertCommand.h"
#include "CommandLine/CheckCommand.h"
#include "CommandLine/CommandContext.h"
#include "CommandLine/CommandLineOutput.h"
#include "CommandLine/CommandSignals.h"
#include "CommandLine/ReportCommand.h"
#include "CommandLine/Terminal.h"
#include "Connectors/ConnectorProviders.h"
#include "Connectors/Connectors.h"

#include <QtCore/QTimeZone>

namespace CommandLine {

// Installs the plain interruption handler before dispatching, so a signal in the command's first
// moments is already reported in the form asked for, JSON or text. A command may replace the
// handler later; main clears it once the result is back.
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
    // The switch has no default, which lets the compiler warn about an enumerator without a case.
    // A value that matches no case ends as a failure.
    return CLICommand::Exit::failed;
}

QString noApplication()
{
    return QStringLiteral("The desktop application is not part of this build; use one of the command options.");
}

namespace {

enum class Asked { nothing, help, kinds, version };

// -h and --help, or --version, anywhere among the arguments (before or after
// a command) ask only for that; neither starts the application. "--help
// kinds" lists the kinds a monitor file may name.
Asked asked(const QStringList &arguments)
{
    // The first help or version argument from the left decides: "--version --help" gives version.
    // The word kinds counts in any position beside a help option, so "kinds -h" lists the kinds,
    // but alone it asks for nothing here.
    for (const QString &argument : arguments) {
        if (argument == u"-h" || argument == u"--help")
            return arguments.contains(QStringLiteral("kinds")) ? Asked::kinds : Asked::help;
        if (argument == u"--version")
            return Asked::version;
    }
    return Asked::nothing;
}

QString helpText()
{
    return CLICommand::usageForms()
        + QStringLiteral("\n       quenlark --help | -h [kinds]\n"
                         "       quenlark --version\n"
                         "       quenlark               (no option) starts the desktop application; a quenlark: link\n"
                         "                              is handed to the running one.\n"
                         "quenlark watches databases, services and commands, and tells you when new rows appear.\n"
                         "kinds: quenlark --help kinds lists every kind a monitor file may name, with an example.\n")
        + CLICommand::usageNotes();
}

// The kind's own example; SQL kinds, whose query is the user's SQL, get a
// plain statement of the right shape.
QString exampleOf(const ConnectorProvider &provider, const MonitorKind &kind)
{
    // A placeholder that is blank after trimming counts as absent. One with text wins for SQL
    // kinds too, so the statements below are a fallback.
    const QString example = kind.queryPlaceholder.trimmed();
    if (!example.isEmpty())
        return example;
    if (provider.queryLanguage() == u"SQL")
        return kind.id.endsWith(QStringLiteral(".validation"))
                   ? QStringLiteral("SELECT id, total FROM orders WHERE total < 0   (every row is a problem)")
                   : QStringLiteral("SELECT id, customer, total FROM orders");
    return QStringLiteral("(no query needed)");
}

// Every provider of this build with the kinds a monitor file names in its
// "-- kind:" line, each with its title and an example query.
QString kindsText(const CommandContext &context)
{
    QStringList lines{
        QStringLiteral("A monitor file names its kind in its \"-- kind:\" line; the connector it runs on has the"),
        QStringLiteral("kind's provider as its \"provider\" in connectors.json. Each kind is listed with its title"),
        QStringLiteral("and an example query."),
    };
    const ConnectorRegistry registry = context.registry();
    for (const auto &provider : registry.providers()) {
        const QList<MonitorKind> kinds = provider->monitorKinds();
        // Skipped before the blank line is added, so a provider without kinds leaves neither a gap
        // nor a bare heading.
        if (kinds.isEmpty())
            continue;
        lines.append(QString());
        lines.append(provider->id() + QStringLiteral(" (") + CLIOutput::terminalSafe(provider->name()) + u')');
        for (const MonitorKind &kind : kinds) {
            lines.append(QStringLiteral("  ") + kind.id + QStringLiteral("  ") + CLIOutput::terminalSafe(kind.title));
            // Split before cleaning: terminalSafe also replaces line feeds, so an example of
            // several lines passed whole would come out as one.
            for (const QString &line : exampleOf(*provider, kind).split(u'\n'))
                lines.append(QStringLiteral("      ") + CLIOutput::terminalSafe(line));
        }
    }
    return lines.join(u'\n');
}

} // namespace

// False for a help or version request even when no command is named, and false for a usage error
// too, because only the parsed case app counts.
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
        // A write can fail, for example when standard output is redirected to a full disk; a
        // script then sees the failed status instead of 0.
        return Terminal::outputFailed() ? CLICommand::rawValue(CLICommand::Exit::failed) : 0;
    case Asked::kinds:
        Terminal::outRaw(kindsText(CommandContext::current()));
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
        // The message is cleaned before the line feed is added, because terminalSafe would replace
        // that line feed as well.
        Terminal::errRaw(CLIOutput::terminalSafe(parsed.message) + u'\n' + CLICommand::usage());
        return CLICommand::rawValue(CLICommand::Exit::usage);
    case CLICommand::Parsed::Case::app:
        Terminal::outRaw(noApplication() + u'\n' + CLICommand::usage());
        return 0;
    case CLICommand::Parsed::Case::command:
        break;
    }
    // The command is dereferenced only here, after the switch has returned for the usage and app
    // cases.
    CLICommand::Exit exit = run(*parsed.command, CommandContext::current());
    // Nothing may interrupt once the result is in; the process ends next.
    CommandSignals::setHandler({});
    if (Terminal::outputFailed()) {
        // Standard output is gone: the reason goes to standard error.
        Terminal::err(QStringLiteral("\u2717 ") + Terminal::outputFailure());
        // Only a success is turned into a failure; a command that already ended with another
        // status keeps it.
        if (exit == CLICommand::Exit::ok)
            exit = CLICommand::Exit::failed;
    }
    return CLICommand::rawValue(exit);
}

} // namespace CommandLine

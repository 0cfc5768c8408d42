/*
 * Collects the parts of the support report and prints it as text or JSON. gather reads the
 * connectors, the monitor files and the recent check log and passes them to DiagnosticReport,
 * which scrubs, sorts and limits them. The monitor files come before the log's failures are turned
 * into report entries, because the records carry ids and the map built from the files supplies the
 * names. A failed write is not handled here; CommandLine::main checks for it after run returns.
 */
#include "CommandLine/ReportCommand.h"

#include "CommandLine/CommandContext.h"
#include "CommandLine/CommandLineOutput.h"
#include "CommandLine/CommandSignals.h"
#include "CommandLine/DiagnosticReport.h"
#include "CommandLine/Terminal.h"
#include "Connectors/AppIdentity.h"
#include "Connectors/ConnectorProviders.h"
#include "Connectors/LocalConnectors.h"
#include "Watch/CheckLog.h"
#include "Watch/WatchFolder.h"

#include "Support/PreferencesFile.h"

#include <QtCore/QProcessEnvironment>
#include <QtCore/QTimeZone>

namespace ReportCommand {

// Both parts come from build settings: without a version the text is "dev", and a build number of
// 7 would make that "dev (7)".
QString version()
{
#ifdef QUENLARK_VERSION
    QString text = QStringLiteral(QUENLARK_VERSION);
#else
    QString text = QStringLiteral("dev");
#endif
#ifdef QUENLARK_BUILD_NUMBER
    text += QStringLiteral(" (") + QStringLiteral(QUENLARK_BUILD_NUMBER) + u')';
#endif
    return text;
}

QString channel()
{
    // Read as the stores are: a FIFO, a link or a huge file in the
    // preferences' place reads as no preferences and never blocks.
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QHash<QString, QString> environment;
    for (const QString &name : system.keys())
        environment.insert(name, system.value(name));
    const PreferencesFile::Read preferences =
        PreferencesFile::read(PreferencesFile::path(environment, AppIdentity::current().bundleID));
    // A missing key falls back to false, so absent preferences give "stable".
    return preferences.values.value(QStringLiteral("receiveBetaUpdates"), false).toBool() ? QStringLiteral("beta")
                                                                                         : QStringLiteral("stable");
}

DiagnosticReport gather(const CommandContext &context, const QDateTime &now)
{
    const ConnectorRegistry registry = context.registry();
    const QList<WatchEntry> entries = WatchFolder::load(context.paths.watches, QTimeZone::systemTimeZone());

    QList<DiagnosticReport::Monitor> monitors;
    QHash<QString, QString> names;
    for (const WatchEntry &entry : entries) {
        if (const WatchDefinition *definition = entry.definition()) {
            monitors.append(DiagnosticReport::Monitor(definition->name, definition->kind,
                                                      definition->schedule.describe(), definition->isPaused,
                                                      std::nullopt));
            // The first entry with an id sets its name; a later one with the same id is still
            // listed as a monitor but does not rename the log's records.
            if (!names.contains(entry.id))
                names.insert(entry.id, definition->name);
        } else {
            // An entry without a definition must carry an error, as it is dereferenced here. The
            // id stands in for the name.
            monitors.append(DiagnosticReport::Monitor(entry.id, QStringLiteral("unreadable"), std::nullopt, false,
                                                      entry.error()->message()));
        }
    }

    QList<DiagnosticReport::Connector> connectors;
    // A connectors file that cannot be read shows as the file with its problem.
    if (const auto problem = LocalConnectorStore::fileProblem(context.paths.connectorsFile()))
        connectors.append(DiagnosticReport::Connector(QStringLiteral("connectors file"),
                                                      context.paths.connectorsFile(), problem));
    for (const Connector &connector : registry.connectors())
        connectors.append(DiagnosticReport::Connector(connector.provider, connector.name, connector.problem));

    CheckLog log(context.paths.checkLogFolder());
    // 604,800 seconds are 7 times 86,400, so the log is asked with the instant seven days before
    // `now`.
    const QList<CheckRecord> records = log.records(now.addSecs(-604800));
    const auto [system, chip] = DiagnosticReport::machine();
    return DiagnosticReport(version(), channel(), system, chip, connectors, monitors,
                            DiagnosticReport::failedChecks(records, names));
}

CLICommand::Exit run(bool json, const CommandContext &context)
{
    CommandSignals::setHandler(CommandSignals::interrupting(json));
    const DiagnosticReport report = gather(context, QDateTime::currentDateTimeUtc());
    if (json)
        Terminal::json(report.toJSON());
    else
        Terminal::out(report.text(QTimeZone::systemTimeZone()));
    // The status says that the report was made, not that all is well in it: listed problems and
    // failed checks still give ok.
    return CLICommand::Exit::ok;
}

} // namespace ReportCommand

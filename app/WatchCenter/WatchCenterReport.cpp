/*
 * Gathers monitors, connectors and recent failed checks into one report, reading the center's
 * state without changing it.
 */
#include "WatchCenter/WatchCenter.h"

#include "CommandLine/DiagnosticReport.h"
#include "CommandLine/ReportCommand.h"
#include "Watch/CheckLog.h"

#include <QtCore/QSettings>

DiagnosticReport WatchCenter::diagnosticReport() const
{
    QList<DiagnosticReport::Monitor> monitors;
    // Maps ids to names, so that failed checks, which are logged by id, can be given a readable
    // name.
    QHash<QString, QString> names;
    for (const Item &entry : m_items) {
        const QString kind = entry.kind ? entry.kind->id : QStringLiteral("unknown kind");
        const std::optional<QString> schedule = entry.schedule ? std::optional(entry.schedule->describe()) : std::nullopt;
        // A problem with the file takes precedence over an error from the last run.
        const std::optional<QString> error = entry.fileError ? entry.fileError : entry.runError;
        monitors.append(DiagnosticReport::Monitor(entry.name, kind, schedule, entry.isPaused, error));
        // If an id occurs twice, the first name stays.
        if (!names.contains(entry.id))
            names.insert(entry.id, entry.name);
    }

    QList<DiagnosticReport::Connector> connectors;
    for (const Connector &connector : makeRegistry().connectors())
        connectors.append(DiagnosticReport::Connector(connector.provider, connector.name, connector.problem));

    // 604800 seconds are 7 × 86400, so the report covers the last seven days.
    const QList<CheckRecord> records = m_checkLog->records(now().addSecs(-604800));
    // The channel is the application's own setting where the center keeps it.
    const QString channel = m_services.defaults
                                ? (m_services.defaults->value(QStringLiteral("receiveBetaUpdates"), false).toBool()
                                       ? QStringLiteral("beta")
                                       : QStringLiteral("stable"))
                                : ReportCommand::channel();
    const auto [system, chip] = DiagnosticReport::machine();
    return DiagnosticReport(ReportCommand::version(), channel, system, chip, connectors, monitors,
                            DiagnosticReport::failedChecks(records, names));
}

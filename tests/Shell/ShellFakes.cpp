#include "ShellFakes.h"

#include "Alerts/AlertStore.h"
#include "Connectors/ConnectorProviders.h"

#include <QtCore/QDir>

CenterHome::CenterHome()
{
    paths.watches = dir.filePath(QStringLiteral("watches"));
    paths.stateFile = dir.filePath(QStringLiteral("state/state.json"));
    QDir().mkpath(paths.watches);
    defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
}

void CenterHome::start(const QList<WatchAlert> &alerts)
{
    if (!alerts.isEmpty()) {
        QDir().mkpath(paths.stateFolder());
        AlertStore(paths.alertsFile()).record(alerts);
    }
    WatchCenter::Services services;
    services.paths = paths;
    services.defaults = defaults;
    services.secrets = std::make_shared<MemorySecretStore>();
    services.timeZone = QTimeZone::utc();
    services.registry = [] { return ConnectorRegistry(); };
    services.timers = false;
    center = std::make_unique<WatchCenter>(std::move(services));
    center->start(false, std::nullopt);
}

WatchAlert CenterHome::newAlert(const QString &watchID)
{
    return WatchAlert::make(QUuid::createUuid(), watchID, watchID, QDateTime::currentDateTimeUtc(), AlertRule::newRows(),
                            1, 1, {}, std::nullopt, std::nullopt, std::nullopt);
}

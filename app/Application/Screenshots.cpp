// Renders the application's surfaces in their typical states into PNG files:
//     quenlark-screenshots <folder>
// Each surface is built over a throwaway home, so nothing of the user's is read.

#include "Shell/StatusItemController.h"
#include "WatchCenter/WatchCenter.h"

#include "Connectors/ConnectorProviders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <cstdio>

namespace {

bool save(const QImage &image, const QString &path)
{
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

void trayMenu(const QString &folder)
{
    QTemporaryDir home;
    WatchCenter::Services services;
    services.paths.watches = home.filePath(QStringLiteral("watches"));
    services.paths.stateFile = home.filePath(QStringLiteral("state.json"));
    services.defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    services.secrets = std::make_shared<MemorySecretStore>();
    services.registry = [] { return ConnectorRegistry(); };
    services.timers = false;
    WatchCenter center(std::move(services));
    center.start(false, std::nullopt);
    StatusItemController status(&center, {}, nullptr);
    status.menu()->adjustSize();
    save(status.menu()->grab().toImage(), folder + QStringLiteral("/tray-menu.png"));

    center.setMute(QDateTime::currentDateTimeUtc().addSecs(45 * 60));
    const QDeadlineTimer deadline(5000);
    while (!center.mute() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    status.menuNeedsUpdate(QDateTime::currentDateTimeUtc());
    status.menu()->adjustSize();
    save(status.menu()->grab().toImage(), folder + QStringLiteral("/tray-menu-muted.png"));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    trayMenu(folder);
    return 0;
}

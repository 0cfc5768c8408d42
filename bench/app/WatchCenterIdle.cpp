// The watch center alone, without any window, tray or QML: the peer the
// application's start-up and idle figures are measured against. It serves
// the home QUENLARK_HOME names, prints "ready" once the monitors are loaded,
// and runs until it is stopped.
#include "Transports/HTTP.h"
#include "Watch/AppPaths.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir scratch;
    WatchCenter::Services services;
    services.paths = AppPaths::current();
    services.defaults = std::make_shared<QSettings>(scratch.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    services.http = std::make_shared<URLSessionFetcher>(30);
    services.secrets = std::make_shared<MemorySecretStore>();
    WatchCenter center(std::move(services));
    bool announced = false;
    QObject::connect(&center, &WatchCenter::itemsChanged, &center, [&] {
        if (!announced) {
            announced = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
    });
    center.start(true, std::nullopt);
    return QCoreApplication::exec();
}

// Renders the application's surfaces in their typical states into PNG files:
//     quenlark-screenshots <folder>
// Each surface is built over a throwaway home, so nothing of the user's is read.

#include "Agents/AgentScreenshots.h"
#include "Bar/BarWindow.h"
#include "Settings/Window/SettingsScreenshots.h"
#include "Notch/NotchScreenshots.h"
#include "Shell/StatusItemController.h"
#include "WatchCenter/WatchCenter.h"

#include "Connectors/ConnectorProviders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtQuick/QQuickView>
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

void bar(const QString &folder)
{
    struct State {
        const char *name;
        NotchEdge edge;
        bool expanded;
        int badge;
    };
    for (const State &state : {State{"bar-right-folded", NotchEdge::right, false, 0},
                               State{"bar-right-folded-alerts", NotchEdge::right, false, 3},
                               State{"bar-right-expanded", NotchEdge::right, true, 3},
                               State{"bar-top-folded-alerts", NotchEdge::top, false, 3},
                               State{"bar-top-expanded", NotchEdge::top, true, 3}}) {
        BarWindow window;
        window.model().badge = state.badge;
        window.model().expanded = state.expanded;
        window.show(state.edge);
        window.hide();
        window.view()->show();
        const QDeadlineTimer deadline(5000);
        while (!window.view()->isExposed() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        save(window.view()->grabWindow(), folder + u'/' + QString::fromLatin1(state.name) + QStringLiteral(".png"));
    }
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
    bar(folder);
    SettingsScreenshots::render(folder);
    NotchScreenshots::render(folder);
    AgentScreenshots::render(folder);
    return 0;
}

/*
 * Pictures the settings window and the control kit from made-up data and saves them as PNG files.
 * A fixture source feeds a real navigation and window controller, so the window is built the way
 * the controller builds it elsewhere. Each picture is taken only after the event loop has run for
 * a while. The alert, connector and monitor areas then render their own pictures into the same
 * folder. If the settings window cannot be made, nothing is rendered at all.
 */
#include "Settings/Window/SettingsScreenshots.h"

#include "Settings/Alerts/AlertScreenshots.h"
#include "Settings/Connectors/ConnectorScreenshots.h"
#include "Settings/Monitors/MonitorScreenshots.h"
#include "Settings/Models/SettingsSidebarModel.h"
#include "Settings/Navigation/SettingsNavigation.h"
#include "Settings/Window/SettingsWindowController.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include <cstdio>

namespace {

// Holds fixed answers, so the sidebar looks the same on each run. The ids of the monitors and the
// watch ids of the alerts must agree: both alerts point to monitors of this list.
class FixtureSources : public SettingsSources {
public:
    QList<MonitorFact> monitors() const override
    {
        MonitorKind kind;
        kind.provider = QStringLiteral("github");
        kind.id = QStringLiteral("github.pulls");
        kind.title = QStringLiteral("Pull requests");
        // The last monitor has no kind, the state of a monitor whose file does not load.
        return {{QStringLiteral("open-prs"), QStringLiteral("Open pull requests"), kind},
                {QStringLiteral("failed-runs"), QStringLiteral("Failed deploys"), kind},
                {QStringLiteral("orders"), QStringLiteral("Large orders"), std::nullopt}};
    }
    QList<AlertFact> alerts() const override
    {
        // One alert is new and one is not, so the total and the count of new ones differ.
        return {{QUuid(QStringLiteral("{6f1c2a52-0c57-4d3b-9a4e-3c1d2b7e9f01}")), QStringLiteral("open-prs"),
                 QStringLiteral("3 new pull requests"), true},
                {QUuid(QStringLiteral("{6f1c2a52-0c57-4d3b-9a4e-3c1d2b7e9f02}")), QStringLiteral("orders"),
                 QStringLiteral("1 new order"), false}};
    }
    qsizetype liveAgents() const override { return 1; }
    bool agentNeedsYou() const override { return true; }
    std::optional<QString> providerName(const QString &provider) const override
    {
        return provider == u"github" ? std::optional<QString>(QStringLiteral("GitHub")) : std::nullopt;
    }
    std::optional<bool> providerHasSecret(const QString &provider) const override
    {
        return provider == u"github" ? std::optional<bool>(true) : std::nullopt;
    }
};

// Runs for the whole time even when no event is waiting, because timers may still be due; each
// pass handles events for at most about 10 ms.
void settleShot(int ms = 400)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A failed save is only printed, and rendering goes on with the next picture.
void saveShot(QQuickWindow *window, const QString &path)
{
    settleShot();
    const bool ok = window->grabWindow().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
}

} // namespace

namespace SettingsScreenshots {

void render(const QString &folder)
{
    // The window's settings go to a throwaway folder. The locals are destroyed in reverse order,
    // so the controller goes before the navigation, sources and engine it uses, and the folder
    // goes last.
    QTemporaryDir home;
    auto defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    QQmlEngine engine;
    SettingsNavigation navigation;
    FixtureSources sources;
    SettingsWindowController controller(&engine, &navigation, &sources, defaults);
    controller.show(true);
    QQuickWindow *window = controller.window();
    if (!window)
        return;
    // Every pane's body comes from its own area, pictured there with its own
    // fixtures (monitors-*.png, alerts-pane.png, agents-pane.png,
    // dashboards-*.png, connectors-*.png, settings-about.png); this window
    // pictures the sidebar alone, folded.
    navigation.setSection(SettingsSection::general);
    controller.sidebar()->setCollapsed(true);
    saveShot(window, folder + QStringLiteral("/settings-collapsed.png"));

    QQmlComponent gallery(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/KitGallery.qml")));
    // A component that fails to load gives a null object; the cast then fails too and the error is
    // printed.
    std::unique_ptr<QObject> made(gallery.create());
    if (auto *page = qobject_cast<QQuickWindow *>(made.get())) {
        page->show();
        saveShot(page, folder + QStringLiteral("/settings-kit.png"));
    } else {
        std::printf("could not make the kit page: %s\n", qPrintable(gallery.errorString()));
    }
    AlertScreenshots::render(folder);
    ConnectorScreenshots::render(folder);
    MonitorScreenshots::render(folder);
}

} // namespace SettingsScreenshots

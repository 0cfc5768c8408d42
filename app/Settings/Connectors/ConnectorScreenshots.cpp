/*
 * Drives a real settings window through a fixed run of states and saves pictures of it along the
 * way. The center, stores and settings behind the window are made for the run and thrown away
 * after it. Later shots build on what earlier steps left: the empty pane has to come before
 * connectors are added, and the row menu and delete sheet need the added "orders" connector.
 * Between a change and its shot the event loop is run by hand, so the window can catch up.
 */
#include "Settings/Connectors/ConnectorScreenshots.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Registry/BuildProviders.h"
#include "Settings/Connectors/ConnectorFormModel.h"
#include "Settings/Connectors/ConnectorsPaneModel.h"
#include "Settings/General/AboutPaneModel.h"
#include "Settings/Window/SettingsWindowController.h"
#include "Settings/Window/WatchCenterSettingsSources.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdio>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Keeps handling events for the whole time instead of sleeping, so bindings, animations and
// network replies go on while it waits. It has no early way out: a call with 500 takes at least
// half a second.
void connectorShotSettle(int ms = 500)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Settles first, so a change made just before the call is drawn by the time the window is grabbed.
// A file that can't be written is only reported on stdout; the run goes on.
void connectorShotSave(QQuickWindow *window, const QString &path)
{
    connectorShotSettle();
    const bool ok = window->grabWindow().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
}

// Depth-first search through the visual tree; the first match wins. A hidden item with the right
// name is passed over, but its children are still looked at. Null in gives null out.
QQuickItem *connectorShotFind(QQuickItem *from, const QString &name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = connectorShotFind(child, name))
            return found;
    return nullptr;
}

// The whole picker in a window tall and wide enough for every provider's
// card, so each mark shows once; "@2x" when drawn at twice the pixels.
void pickerMarks(QQuickWindow *window, SettingsNavigation *navigation, const QString &folder)
{
    navigation->setConnectorsRoute(ConnectorsRoute::choosing());
    const QSize before = window->size();
    window->resize(1560, 2200);
    connectorShotSettle(1500); // the page's fade in, right after the window opened
    // The suffix keeps a run at double scale from overwriting the file of a run at normal scale.
    const QString scale = window->devicePixelRatio() > 1 ? QStringLiteral("@2x") : QString();
    connectorShotSave(window, folder + QStringLiteral("/connectors-picker-marks") + scale + QStringLiteral(".png"));
    window->resize(before);
}

} // namespace

namespace ConnectorScreenshots {

void render(const QString &folder, bool pickerMarksOnly)
{
    // Declared first and so destroyed last: the center and the stores below work on files inside
    // it, and the folder is removed when it goes.
    QTemporaryDir home;
    AppPaths paths;
    paths.watches = home.filePath(QStringLiteral("watches"));
    paths.stateFile = home.filePath(QStringLiteral("state/state.json"));
    QDir().mkpath(paths.watches);
    QDir().mkpath(home.filePath(QStringLiteral("state")));
    auto secrets = std::make_shared<MemorySecretStore>();
    const LocalConnectorStore store(home.filePath(QStringLiteral("connectors.json")), secrets);
    // Each call builds a registry from a copy of the same store, so a connector added through one
    // registry is found by the next. The pane relies on this below.
    const auto registry = [store] {
        return ConnectorProviders::registry(ProviderServices{store, nullptr, nullptr, nullptr, nullptr, nullptr});
    };

    WatchCenter::Services services;
    services.paths = paths;
    services.defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    services.registry = registry;
    services.timers = false;
    WatchCenter center(std::move(services));
    center.start(false, std::nullopt);

    SettingsNavigation navigation(SettingsSection::connectors);
    QQmlEngine engine;
    WatchCenterSettingsSources sources(center, registry);
    auto defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("w.ini")), QSettings::IniFormat);
    ConnectorsPaneModel::Options options;
    options.registry = registry;
    ConnectorsPaneModel pane(center, &navigation, std::move(options));
    {
        // Its own block, so the window and controller are gone before the center saves at the end,
        // while the engine, navigation, sources and pane they use outlive them.
        SettingsWindowController controller(&engine, &navigation, &sources, defaults);
        controller.addPane(QStringLiteral("connectors"),
                           QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/ConnectorsPane.qml")), &pane);
        AboutPaneModel about(center, [] {});
        controller.addPane(QStringLiteral("about"), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/AboutPane.qml")),
                           &about);
        controller.show(true);
        QQuickWindow *window = controller.window();
        if (!window)
            return;
        if (pickerMarksOnly) {
            pane.answerInvitation(false);
            pane.reload();
            pickerMarks(window, &navigation, folder);
            return;
        }
        connectorShotSave(window, folder + QStringLiteral("/connectors-empty.png"));

        const ConnectorRegistry providers = registry();
        providers.provider(QStringLiteral("postgres"))
            ->add({{QStringLiteral("name"), QStringLiteral("orders")}, {QStringLiteral("host"), QStringLiteral("db.example.com")},
                   {QStringLiteral("database"), QStringLiteral("shop")}, {QStringLiteral("user"), QStringLiteral("reader")},
                   {QStringLiteral("password"), QStringLiteral("pw")}});
        providers.provider(QStringLiteral("postgres"))
            ->add({{QStringLiteral("name"), QStringLiteral("analytics")}, {QStringLiteral("host"), QStringLiteral("10.0.0.7")},
                   {QStringLiteral("user"), QStringLiteral("reader")}, {QStringLiteral("password"), QStringLiteral("pw")}});
        providers.provider(QStringLiteral("shell"))->add({{QStringLiteral("name"), QStringLiteral("laptop")}});
        QFile monitor(QDir(paths.watches).filePath(QStringLiteral("orders.sql")));
        if (monitor.open(QIODevice::WriteOnly))
            monitor.write("-- name: Large orders\n-- kind: postgres.custom-sql\nSELECT 1\n");
        // Closing writes out the buffered text, which has to be on disk before tick() looks at the
        // folder.
        monitor.close();
        center.tick();
        pane.answerInvitation(false);
        // The connectors were added past the pane, which shows its own list until reload() reads
        // the store again.
        pane.reload();
        connectorShotSave(window, folder + QStringLiteral("/connectors-pane.png"));

        navigation.setConnectorsRoute(ConnectorsRoute::choosing());
        connectorShotSave(window, folder + QStringLiteral("/connectors-picker.png"));
        if (QQuickItem *search = connectorShotFind(window->contentItem(), QStringLiteral("providerSearch")))
            search->setProperty("text", QStringLiteral("Salesforce"));
        connectorShotSave(window, folder + QStringLiteral("/connectors-picker-no-match.png"));
        if (QQuickItem *search = connectorShotFind(window->contentItem(), QStringLiteral("providerSearch")))
            search->setProperty("text", QString());
        pickerMarks(window, &navigation, folder);

        navigation.setConnectorsRoute(ConnectorsRoute::adding(QStringLiteral("postgres")));
        connectorShotSettle();
        if (ConnectorFormModel *form = pane.form()) {
            form->setValue(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
            // Port 1 on the local machine normally has no listener, so the connection is refused
            // at once and the test fails without any outside server.
            form->setValue(QStringLiteral("port"), QStringLiteral("1"));
            form->setValue(QStringLiteral("user"), QStringLiteral("reader"));
            form->setValue(QStringLiteral("password"), QStringLiteral("pw"));
            form->setValue(QStringLiteral("tls"), QStringLiteral("disable"));
            form->runTest();
            const QDeadlineTimer deadline(10000);
            // The test reports through the event loop, so it is run here until the test ends or
            // ten seconds are over; the shot is taken either way.
            while (form->testing() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // Scrolls to the very end: content of 900 in a view of 600 gives 300, while content of 400
        // gives 0 rather than -200.
        if (QQuickItem *scroll = connectorShotFind(window->contentItem(), QStringLiteral("formScroll")))
            scroll->setProperty("contentY", qMax(0.0, scroll->property("contentHeight").toDouble() - scroll->height()));
        connectorShotSave(window, folder + QStringLiteral("/connector-form-failed.png"));

        // A server that takes the connection and never answers: the test runs on.
        if (ConnectorFormModel *form = pane.form()) {
            const int hanging = ::socket(AF_INET, SOCK_STREAM, 0);
            // The port stays 0, which lets the system choose a free one; getsockname() then reads
            // back which it was. The kernel completes connections for a listening socket by
            // itself, so no accept() is needed.
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (hanging >= 0 && ::bind(hanging, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                && ::listen(hanging, 4) == 0
                && ::getsockname(hanging, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
                form->setValue(QStringLiteral("port"), QString::number(ntohs(address.sin_port)));
                form->runTest();
                connectorShotSave(window, folder + QStringLiteral("/connector-form-testing.png"));
                // Stopped before the socket is closed, which would otherwise end the wait from the
                // other side.
                form->stopTest();
            }
            if (hanging >= 0)
                ::close(hanging);
        }

        navigation.setConnectorsRoute(ConnectorsRoute::editing(QStringLiteral("postgres"), QStringLiteral("orders")));
        connectorShotSave(window, folder + QStringLiteral("/connector-form-edit.png"));

        navigation.setConnectorsRoute(ConnectorsRoute::list());
        connectorShotSettle();
        // The row's context menu, as a right click opens it.
        if (QQuickItem *row = connectorShotFind(window->contentItem(), QStringLiteral("connectorRow:postgres/orders")))
            if (QObject *menu = row->findChild<QObject *>(QStringLiteral("connectorMenu"))) {
                // The menu is looked up among the row's QObject children, because
                // connectorShotFind() sees only visible items. It is placed and opened by name, so
                // no C++ type is needed for it.
                menu->setProperty("x", row->width() - 220);
                menu->setProperty("y", row->height() / 2);
                QMetaObject::invokeMethod(menu, "open");
                connectorShotSave(window, folder + QStringLiteral("/connector-context-menu.png"));
                QMetaObject::invokeMethod(menu, "close");
            }
        pane.askDelete(QStringLiteral("postgres/orders"));
        connectorShotSave(window, folder + QStringLiteral("/connector-delete-sheet.png"));
        // Takes the sheet away without deleting, so it doesn't cover the next shot.
        pane.cancelDelete();

        navigation.setSection(SettingsSection::about);
        connectorShotSave(window, folder + QStringLiteral("/settings-about.png"));
    }
    center.saveBeforeQuit(2000);
}

} // namespace ConnectorScreenshots

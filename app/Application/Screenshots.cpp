// Renders the application's surfaces in their typical states into PNG files:
//     quenlark-screenshots <folder>
// Each surface is built over a throwaway home, so nothing of the user's is read.

#include "Agents/AgentPreviewHub.h"
#include "Agents/AgentScreenshots.h"
#include "Agents/Hub/AgentTerminal.h"
#include "Agents/AgentViews.h"
#include "Dashboards/DashboardScreenshots.h"
#include "Agents/InboxHubAdapterPreview.h"
#include "Bar/BarScreenshots.h"
#include "Bar/BarWindow.h"
#include "Inbox/InboxModel.h"
#include "Inbox/InboxWindow.h"
#include "Inbox/InboxEntry.h"
#include "Inbox/InboxScreenshots.h"
#include "Settings/Alerts/AlertScreenshots.h"
#include "Settings/Alerts/AlertsPaneModel.h"
#include "Settings/Connectors/ConnectorScreenshots.h"
#include "Settings/General/GeneralPaneModel.h"
#include "Settings/Navigation/SettingsNavigation.h"
#include "Settings/Window/SettingsScreenshots.h"
#include "Settings/Window/SettingsWindowController.h"
#include "Settings/Window/WatchCenterSettingsSources.h"
#include "Shell/LoginItem.h"
#include "Settings/Editor/EditorScreenshots.h"
#include "Notch/NotchScreenshots.h"
#include "Onboarding/OnboardingScreenshots.h"
#include "Shell/StatusItemController.h"
#include "WatchCenter/WatchCenter.h"

#include "Alerts/AlertStore.h"
#include "Connectors/ConnectorProviders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickView>
#include <QtQuick/QQuickWindow>
#include <QtWidgets/QMenu>
#include <QtGui/QPainter>

#include <cstdio>

namespace {

// Prints one line per picture. The callers here go on whatever it returns and main still ends with
// 0, so a failed write shows only as a "could not write" line.
bool save(const QImage &image, const QString &path)
{
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// Draws the same tray menu twice, first as it stands after the start and then with a mute of 45
// minutes running.
void trayMenu(const QString &folder)
{
    // Declared first so that it is destroyed last: the folder is deleted with it, and the center
    // and its settings file live inside.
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
    // The menu is never popped up, so nothing has given it its size yet; grab() draws the widget
    // at the size it has.
    status.menu()->adjustSize();
    save(status.menu()->grab().toImage(), folder + QStringLiteral("/tray-menu.png"));

    center.setMute(QDateTime::currentDateTimeUtc().addSecs(45 * 60));
    // The mute may show up in the center only after events have run. Without this wait the second
    // picture could still show the unmuted menu. After 5 seconds it is drawn as it is.
    const QDeadlineTimer deadline(5000);
    while (!center.mute() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Nothing opens the menu here, so its refresh is called by hand, and the size is worked out
    // again for the changed entries.
    status.menuNeedsUpdate(QDateTime::currentDateTimeUtc());
    status.menu()->adjustSize();
    save(status.menu()->grab().toImage(), folder + QStringLiteral("/tray-menu-muted.png"));
}

// The General pane: opening at login on, updates off in this build, the
// agents' setup last; then scrolled to its end.
void generalPane(const QString &folder)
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

    // Locals go in reverse order: the controller first, then the pane, the sources, the navigation
    // and the engine. The controller is handed pointers to those, so keep it declared after them.
    QQmlEngine engine;
    SettingsNavigation navigation(SettingsSection::general);
    WatchCenterSettingsSources sources(center, [] { return ConnectorRegistry(); });
    auto defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("window.ini")), QSettings::IniFormat);
    LoginItemController login(std::make_shared<PreviewLoginItem>(QStringLiteral("enabled")));
    GeneralPaneModel::Options options;
    options.loginItem = &login;
    options.defaults = defaults;
    options.home = home.path();
    // One fixed display is supplied here in place of a query for the screens of the machine that
    // draws the pictures.
    options.displays = [] { return QList<GeneralRules::Display>{{QStringLiteral("DEL/U2720Q/7"), QStringLiteral("DP-1")}}; };
    GeneralPaneModel::setAgentsSection(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Agents/AgentSetupSection.qml")));
    GeneralPaneModel pane(center, &navigation, options);
    // The window goes before the model its pane reads.
    SettingsWindowController controller(&engine, &navigation, &sources, defaults);
    controller.addPane(QStringLiteral("general"), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/GeneralPane.qml")), &pane);
    controller.show(true);
    QQuickWindow *window = controller.window();
    // Without a window both pictures of this pane are left out, and the run goes on with the next
    // surface.
    if (!window)
        return;
    // There is no single condition to wait for, so this runs the event loop for a fixed 600 ms,
    // letting loading, layout and scrolling get on before a grab.
    const auto settle = [] {
        const QDeadlineTimer deadline(600);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    settle();
    save(window->grabWindow(), folder + QStringLiteral("/settings-general.png"));
    // The request goes through the navigation, as the controller and the pane share it; the second
    // settle gives the scroll time to finish.
    navigation.apply(SettingsRequest::General{GeneralAnchor::agents});
    settle();
    save(window->grabWindow(), folder + QStringLiteral("/settings-general-agents.png"));
}

void waitExposed(QQuickView *view);
QImage composite(BarWindow &window);

// Draws five states of the bar. Each gets a window of its own, so no badge, edge or peek carries
// over from the state before.
void bar(const QString &folder)
{
    struct State {
        const char *name;
        NotchEdge edge;
        bool expanded;
        int badge;
    };
    // The name doubles as the file name, so it has to be unique in the folder.
    for (const State &state : {State{"bar-right-folded", NotchEdge::right, false, 0},
                               State{"bar-right-folded-alerts", NotchEdge::right, false, 3},
                               State{"bar-right-expanded", NotchEdge::right, true, 3},
                               State{"bar-top-folded-alerts", NotchEdge::top, false, 3},
                               State{"bar-top-expanded", NotchEdge::top, true, 3}}) {
        BarWindow window;
        window.model().badge = state.badge;
        window.show(state.edge);
        // Expanded and held open, as during a peek (hiding would fold it, and
        // the pointer poll folds it when the pointer is away).
        if (state.expanded)
            window.peek(QDateTime::currentDateTimeUtc().addSecs(60));
        // At most 5 seconds pass here and 1.5 below, well inside the 60 seconds the peek was
        // given, so an expanded bar is still held open when it is drawn.
        waitExposed(window.view());
        // Past the expand and fold animations.
        const QDeadlineTimer settled(1500);
        while (!settled.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        save(composite(window), folder + u'/' + QString::fromLatin1(state.name) + QStringLiteral(".png"));
    }
}


// The inbox with five alerts, after an acknowledge (the undo toast), and empty.
void inbox(const QString &folder)
{
    // Each count has its own home, so the empty inbox cannot pick up the five alerts stored by the
    // round before.
    for (const int count : {5, 0}) {
        QTemporaryDir home;
        AppPaths paths{home.filePath(QStringLiteral("watches")), home.filePath(QStringLiteral("state.json"))};
        QDir().mkpath(paths.watches);
        const char *const names[] = {"Failed payments", "Checkout errors above 2%", "Stale deploy on staging",
                                     "Slow queries on orders", "Open incidents"};
        QList<WatchAlert> alerts;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Seconds before now: 40 s, 5 min, 25 min, about 2 hours and 25 hours, which gives the
        // list a spread of ages. This array and the names are indexed by the alert's number, so a
        // count above five would need more entries in both.
        const int ages[] = {40, 300, 1500, 7300, 90000};
        // The selected alert kept its row: the detail shows it in the rows table.
        const NewRow payment{QStringLiteral("pay_3KQ81"), QStringLiteral("pay_3KQ81"),
                             {{QStringLiteral("id"), QStringLiteral("pay_3KQ81")},
                              {QStringLiteral("amount"), QStringLiteral("129.00")},
                              {QStringLiteral("currency"), QStringLiteral("EUR")},
                              {QStringLiteral("reason"), QStringLiteral("card_declined")}}};
        // Alert i belongs to monitor "m" plus i and carries the count 1 + i, so the numbers run
        // from 1 to 5. Only the first gets a kept row.
        for (int i = 0; i < count; ++i)
            alerts << WatchAlert::make(QUuid::createUuid(), QStringLiteral("m%1").arg(i), QString::fromLatin1(names[i]),
                                       now.addSecs(-ages[i]), AlertRule::newRows(), 1 + i, 1 + i,
                                       i == 0 ? QList<NewRow>{payment} : QList<NewRow>{}, std::nullopt, std::nullopt,
                                       std::nullopt);
        // Written to the store's file before the center exists, so that the center finds the
        // alerts there when it starts.
        AlertStore(paths.alertsFile()).record(alerts);
        WatchCenter::Services services;
        services.paths = paths;
        services.defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
        services.secrets = std::make_shared<MemorySecretStore>();
        services.registry = [] { return ConnectorRegistry(); };
        services.timers = false;
        WatchCenter center(std::move(services));
        center.start(false, std::nullopt);
        // The alerts arrive while events run. For a count of 0 the condition is false at once and
        // there is no wait; otherwise it ends with the last alert or after 5 seconds.
        QDeadlineTimer loaded(5000);
        while (center.alerts().size() < count && !loaded.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The window is given pointers to the model, the center and the settings, so it is
        // declared last and destroyed first.
        InboxModel model(&center, DelayScheduler::timers());
        QSettings defaults(home.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat);
        InboxWindow window(&model, &center, &defaults);
        window.show();
        // Every picture of the inbox is taken after 1.5 seconds of running events, which also
        // covers the change made just before the call.
        const auto grab = [&](const char *name) {
            const QDeadlineTimer deadline(1500);
            while (!deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            save(window.view()->grabWindow(), folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
        };
        // There is nothing to acknowledge or undo in an empty inbox, so one picture is enough.
        if (count == 0) {
            grab("inbox-empty");
            continue;
        }
        grab("inbox-queue");
        // Acknowledging brings up the toast. It has to stay for longer than the 1.5 seconds grab()
        // waits, or the picture would miss it.
        model.done();
        grab("inbox-undo-toast");
        model.undo();
        window.close();
    }
}

// Runs events until the view is on screen, for at most 5 seconds. A null view returns at once, so
// callers may pass a side panel that does not exist. A timeout is not reported; the caller draws
// whatever is there.
void waitExposed(QQuickView *view)
{
    const QDeadlineTimer deadline(5000);
    while (view && !view->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The bar and its side panel as they stand on screen, the panel above.
QImage composite(BarWindow &window)
{
    // Both geometries share one coordinate system, and the picture covers the rectangle around
    // them. A bar at (1000, 100) of 40 x 300 and a panel at (700, 150) of 300 x 200 give an area
    // at (700, 100) of 340 x 300; the bar is then drawn at (300, 0) and the panel at (0, 50).
    QRect area = window.view()->geometry();
    const bool side = window.side() && window.side()->isVisible();
    if (side)
        area = area.united(window.side()->geometry());
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    // An opaque backdrop, so that what the windows leave clear, and the area beside the smaller
    // one, has a colour in the picture.
    image.fill(QColor(58, 64, 76));
    QPainter painter(&image);
    painter.drawImage(window.view()->position() - area.topLeft(), BarScreenshots::withClearParts(window.view()));
    if (side)
        painter.drawImage(window.side()->position() - area.topLeft(), BarScreenshots::withClearParts(window.side()));
    return image;
}

// Two new alerts and a session waiting for an answer, dated now, 10 and 20 minutes ago. The IDs
// are created afresh on every call, so two calls never give matching entries.
QList<InboxEntry> sampleEntries()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return {InboxEntry::forAlert(InboxEntry::Need::new_,
                                 {QUuid::createUuid(), QStringLiteral("orders"), QStringLiteral("postgres"),
                                  {QStringLiteral("claude"), QStringLiteral("codex")}},
                                 std::nullopt, QStringLiteral("Failed orders"), QStringLiteral("3 new rows"),
                                 std::nullopt, now),
            InboxEntry::forAlert(InboxEntry::Need::new_,
                                 {QUuid::createUuid(), QStringLiteral("ci"), QStringLiteral("github"), {}},
                                 std::nullopt, QStringLiteral("Main branch is red"),
                                 QStringLiteral("build #412 failed"), std::nullopt, now.addSecs(-600)),
            InboxEntry::forSession(InboxEntry::Need::answer,
                                   {QUuid::createUuid(), QStringLiteral("claude"), {{1, QStringLiteral("Yes")}}},
                                   QStringLiteral("Fix the flaky test"), std::nullopt,
                                   QStringLiteral("run the migration?"), now.addSecs(-1200))};
}

// Draws four pictures: the inbox panel and the settings panel, each for the right and the top
// edge. The inner blocks end the first window's life before the second one opens.
void barPanels(const QString &folder)
{
    for (const NotchEdge edge : {NotchEdge::right, NotchEdge::top}) {
        const QString name = NotchEdges::rawValue(edge);
        {
            BarWindow window;
            window.model().entries = sampleEntries();
            window.model().badge = 3;
            // The IDs are read from the entries already in the model; those of another
            // sampleEntries() call would match no row.
            for (const InboxEntry &entry : window.model().entries)
                window.model().snoozable.insert(entry.id());
            window.show(edge);
            waitExposed(window.view());
            window.peek(QDateTime::currentDateTimeUtc().addSecs(60), BarLayout::Part::inbox);
            // No pointer is over the row, so the hover is set by hand. It is written straight into
            // the model, and publish() follows to make the change known.
            window.model().hoveredRow = window.model().entries.first().id();
            window.model().publish();
            waitExposed(window.side());
            save(composite(window), folder + QStringLiteral("/bar-") + name + QStringLiteral("-inbox-panel.png"));
        }
        {
            BarWindow window;
            window.model().muted = true;
            // Supplies fixed contents for the settings panel. The hook is set before the window is
            // shown, so it is in place when the panel is opened further down.
            window.hooks.settings = [] {
                BarSettings settings;
                settings.version = QStringLiteral("1.4.0");
                settings.rows = {{QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("Connectors"),
                                  QStringLiteral("2 in use"), {}},
                                 {QStringLiteral("sparkles"), QStringLiteral("AI agents"), QStringLiteral("Claude \u00B7 Codex"), {}},
                                 {QStringLiteral("rectangle.righthalf.inset.filled"), QStringLiteral("Island"), QStringLiteral("Right"), {}},
                                 {QStringLiteral("arrow.down.circle"), QStringLiteral("Updates"), QStringLiteral("Off in this build"), {}}};
                settings.actions = {{QStringLiteral("bell"), QStringLiteral("End the mute"), QStringLiteral("45 min left"), {}},
                                    {QStringLiteral("power"), QStringLiteral("Quit Quenlark"), std::nullopt, {}}};
                return std::optional<BarSettings>(settings);
            };
            window.show(edge);
            waitExposed(window.view());
            // The panel is reached in steps that build on each other: unfold the bar, open its
            // further choices, pick the first by index. Only then is there a side window to wait
            // for.
            window.expand();
            window.openMore();
            window.viewModel().choose(0);
            waitExposed(window.side());
            save(composite(window), folder + QStringLiteral("/bar-") + name + QStringLiteral("-settings-panel.png"));
        }
    }
}

// The preview hub's sessions, the first two at work on the alert whose
// page is shown over its agent dock.
class DockPreviewHub final : public AgentPreviewHub {
public:
    // The base is constructed before the member, so fixtures() is called on a finished preview
    // hub. The list is this class's own, and records() hands out the changed version.
    DockPreviewHub(const QDateTime &now, const QString &settingsFile)
        : AgentPreviewHub(now, settingsFile), m_records(fixtures())
    {
        // Stops at the end of the list if there are fewer than two fixtures; sessions after the
        // second keep their subject.
        for (qsizetype i = 0; i < 2 && i < m_records.size(); ++i)
            m_records[i].subject = AgentRecord::Subject::forAlert(AlertScreenshots::dockedAlert());
    }
    QList<AgentRecord> records() const override { return m_records; }

private:
    QList<AgentRecord> m_records;
};

// An alert's page over the agent dock of the sessions on it.
void alertDock(const QString &folder)
{
    QTemporaryDir home;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    DockPreviewHub hub(now, home.filePath(QStringLiteral("defaults.ini")));
    AgentPreviewCenter center(hub, now);
    // The hub and the center are locals, handed over as plain pointers. The matching call with
    // null at the end must come before they go out of scope.
    AgentViews::install(&hub, &center);
    // The shown session's terminal holds a stand-in agent at work.
    const std::unique_ptr<AgentTerminal> agent = AgentScreenshots::fakeAgent();
    // The first session is one of those moved to the docked alert, so its terminal belongs to the
    // page being drawn. The hub gets a plain pointer; the local keeps ownership.
    hub.setTerminal(hub.records().first().id, agent.get());
    AgentViews::setTerminalView(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Agents/AgentTerminalView.qml")));
    AlertsPaneModel::setAgentDock(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Agents/AgentDock.qml")));
    AlertScreenshots::renderDocked(folder);
    // Taken down before the locals go: first the dock and the terminal view that QML would load,
    // then the hub's pointer to the terminal, then the agent itself, and the hub last.
    AlertsPaneModel::setAgentDock(QUrl());
    AgentViews::setTerminalView({});
    hub.setTerminal(hub.records().first().id, nullptr);
    AgentTerminal::endAll({agent.get()}, 500);
    AgentViews::install(nullptr, nullptr);
}

// The preview hub's first two sessions at work on two alerts of the inbox:
// the first asks with a menu, the second has finished its turn and takes words.
class InboxAgentsPreviewHub final : public AgentPreviewHub {
public:
    InboxAgentsPreviewHub(const QDateTime &now, const QString &settingsFile)
        : AgentPreviewHub(now, settingsFile), m_records(fixtures())
    {
        // Needs at least two fixtures. The two alert IDs have initialisers in the class, so they
        // are already set when this body runs.
        m_records[0].subject = AgentRecord::Subject::forAlert(asking);
        m_records[1].subject = AgentRecord::Subject::forAlert(replying);
    }
    QList<AgentRecord> records() const override { return m_records; }
    AgentState state(const QUuid &id) const override
    {
        // Only the second session's state is replaced; the others, the asking one included, keep
        // what the preview hub says.
        return id == m_records[1].id ? AgentState::of(AgentState::Kind::yourTurn) : AgentPreviewHub::state(id);
    }
    // Public and constant, so that the caller can give the renderer the same IDs the sessions
    // point at.
    const QUuid asking = QUuid::createUuid();
    const QUuid replying = QUuid::createUuid();

private:
    QList<AgentRecord> m_records;
};

void inboxAgents(const QString &folder)
{
    QTemporaryDir home;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    InboxAgentsPreviewHub hub(now, home.filePath(QStringLiteral("defaults.ini")));
    AgentPreviewCenter center(hub, now);
    AgentViews::install(&hub, &center);
    // The two IDs tie the drawn alerts to the sessions; with others the inbox would find no agent
    // at work on them.
    InboxScreenshots::renderAgent(folder, std::make_shared<InboxPreviewHub>(hub), hub.asking, hub.replying);
    AgentViews::install(nullptr, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to happen before QApplication is made, since that picks the platform plugin. A platform
    // set by the caller is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Without an argument the pictures go to "screenshots" under the working directory.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    // A second run at another scale draws only the whole provider picker.
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("--picker-marks")) {
        // The switch is read only as the second argument, after the folder, as in
        // "quenlark-screenshots out --picker-marks". It leaves here, before any other surface is
        // drawn.
        ConnectorScreenshots::render(folder, true);
        return 0;
    }
    // The surfaces are drawn one after another in a single process, so anything a step installs
    // globally stays for the later ones unless it is taken back.
    trayMenu(folder);
    bar(folder);
    inbox(folder);
    InboxScreenshots::renderItems(folder);
    inboxAgents(folder);
    barPanels(folder);
    BarScreenshots::render(folder);
    SettingsScreenshots::render(folder);
    EditorScreenshots::render(folder);
    NotchScreenshots::render(folder);
    AgentScreenshots::render(folder);
    generalPane(folder);
    alertDock(folder);
    DashboardScreenshots::render(folder);
    OnboardingScreenshots::render(folder);
    return 0;
}

/*
 * Draws the real inbox window over made-up alerts and saves what it shows as PNG files. Each
 * renderer makes a temporary home, records its alerts there with an AlertStore, starts a
 * WatchCenter on the same paths, and puts an InboxModel and an InboxWindow on top. Loading and
 * drawing both happen through the event loop, so the code pumps it by hand: first until the alerts
 * have arrived, then again after each selection, before it grabs a picture. Everything a renderer
 * builds is local to it, so the two share no state.
 */
#include "Inbox/InboxScreenshots.h"

#include "Inbox/InboxModel.h"
#include "Inbox/InboxWindow.h"

#include "Alerts/AlertStore.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "LocalDev/ShellCommand.h"
#include "LocalDev/ShellCommandProvider.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQuick/QQuickView>

#include <cstdio>

namespace {

// The name fills both leading fields of the row as well as its "name" value. All values are text,
// the number of attempts too.
NewRow job(const QString &name, const QString &status, const QString &queue, const QString &attempts)
{
    return {name, name,
            {{QStringLiteral("name"), name}, {QStringLiteral("status"), status}, {QStringLiteral("queue"), queue},
             {QStringLiteral("attempts"), attempts}}};
}

// Runs the event loop for the whole of ms, not just until it is idle, so timers and animations
// that start late still get their turn. A pass may take up to 20 ms, so the return can come
// slightly after the deadline.
void settle(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

namespace InboxScreenshots {

void renderItems(const QString &folder)
{
    // Declared first so that it is destroyed last: the folder goes only after the window, the
    // model and the center that use its files.
    QTemporaryDir home;
    AppPaths paths{home.filePath(QStringLiteral("watches")), home.filePath(QStringLiteral("state.json"))};
    QDir().mkpath(paths.watches);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Kept in a variable because the alert is looked up by this id below; the second alert is
    // never selected, so its id is not kept.
    const QUuid jobs = QUuid::createUuid();
    // A script's JSON rows: each row an item with its state and facts.
    const QList<WatchAlert> alerts{
        WatchAlert::make(jobs, QStringLiteral("jobs"), QStringLiteral("Failing background jobs"), now.addSecs(-95),
                         AlertRule::newRows(), 3, 3,
                         {job(QStringLiteral("invoice-export"), QStringLiteral("failed"), QStringLiteral("billing"), QStringLiteral("5")),
                          job(QStringLiteral("search-reindex"), QStringLiteral("failed"), QStringLiteral("default"), QStringLiteral("3")),
                          job(QStringLiteral("email-digest"), QStringLiteral("retrying"), QStringLiteral("mailers"), QStringLiteral("2"))},
                         ShellProvider::jsonRows().id, std::nullopt, std::nullopt),
        WatchAlert::make(QUuid::createUuid(), QStringLiteral("payments"), QStringLiteral("Failed payments"), now.addSecs(-600),
                         AlertRule::newRows(), 1, 1, {}, std::nullopt, std::nullopt, std::nullopt)};
    // Recorded before the center is made, so that the alerts are already on disk when it starts.
    AlertStore(paths.alertsFile()).record(alerts);

    WatchCenter::Services services;
    services.paths = paths;
    services.defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    services.secrets = std::make_shared<MemorySecretStore>();
    const LocalConnectorStore store(home.filePath(QStringLiteral("connectors.json")), services.secrets);
    // The center calls this later, so it holds its own copies of the store and the folder's path
    // instead of references to locals.
    services.registry = [store, folder = home.path()] {
        return ConnectorRegistry({std::make_shared<ShellProvider>(store, std::make_shared<ProcessShell>(), std::nullopt, folder)});
    };
    services.timers = false;
    WatchCenter center(std::move(services));
    center.start(false, std::nullopt);
    // Waits for both alerts, but five seconds at most. When the time runs out the rendering goes
    // on with the alerts that did arrive.
    const QDeadlineTimer loaded(5000);
    while (center.alerts().size() < alerts.size() && !loaded.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    InboxModel model(&center, DelayScheduler::timers());
    QSettings defaults(home.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat);
    InboxWindow window(&model, &center, &defaults);
    window.show();
    // The window selects by entry id, not by alert id, so the entry that carries the alert has to
    // be found first. Without a match the selection stays as it was.
    for (const InboxEntry &entry : model.entries())
        if (entry.alert && entry.alert->id == jobs)
            window.select(entry.id());
    settle(1500);
    const QString path = folder + QStringLiteral("/inbox-items.png");
    // A failed grab or save does not stop the run; it only changes the printed line.
    const bool ok = window.view()->grabWindow().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    window.close();
    center.saveBeforeQuit(2000);
}

// Takes three pictures in a row from one window. The alert ids come from the caller, so that the
// alerts recorded here are the ones the hub's sessions work on.
void renderAgent(const QString &folder, std::shared_ptr<InboxHubbing> hub, const QUuid &asking, const QUuid &replying)
{
    QTemporaryDir home;
    AppPaths paths{home.filePath(QStringLiteral("watches")), home.filePath(QStringLiteral("state.json"))};
    QDir().mkpath(paths.watches);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const NewRow order{QStringLiteral("ord_8812"), QStringLiteral("ord_8812"),
                       {{QStringLiteral("id"), QStringLiteral("ord_8812")}, {QStringLiteral("status"), QStringLiteral("500")},
                        {QStringLiteral("path"), QStringLiteral("/checkout/guest/confirm")},
                        {QStringLiteral("at"), now.addSecs(-1900).toString(Qt::ISODate)}}};
    const QList<WatchAlert> alerts{
        WatchAlert::make(asking, QStringLiteral("checkout"), QStringLiteral("Guest checkout errors"), now.addSecs(-40 * 60),
                         AlertRule::newRows(), 1, 1, {order}, QStringLiteral("postgres.custom-sql"), std::nullopt, std::nullopt),
        WatchAlert::make(replying, QStringLiteral("webhooks"), QStringLiteral("Payment webhook test failing"),
                         now.addSecs(-95 * 60), AlertRule::newRows(), 2, 2, {}, QStringLiteral("github.workflow-runs"),
                         std::nullopt, std::nullopt)};
    AlertStore(paths.alertsFile()).record(alerts);

    WatchCenter::Services services;
    services.paths = paths;
    services.defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    services.secrets = std::make_shared<MemorySecretStore>();
    // No provider is registered, so the detail falls back to the provider's id: the first alert's
    // subtitle begins with "postgres.custom-sql".
    services.registry = [] { return ConnectorRegistry(); };
    services.timers = false;
    WatchCenter center(std::move(services));
    center.start(false, std::nullopt);
    const QDeadlineTimer loaded(5000);
    while (center.alerts().size() < alerts.size() && !loaded.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // The hub is handed over to the model here, so the local pointer must not be used after this
    // line.
    InboxModel model(&center, DelayScheduler::timers(), std::move(hub));
    QSettings defaults(home.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat);
    InboxWindow window(&model, &center, &defaults);
    window.show();
    // Selects the alert, lets the view settle and saves one picture. Selecting again an alert that
    // is already selected is fine, as the expanded picture does.
    const auto shoot = [&](const QUuid &alert, const char *name) {
        for (const InboxEntry &entry : model.entries())
            if (entry.alert && entry.alert->id == alert)
                window.select(entry.id());
        settle(1500);
        const QString path = folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".png");
        const bool ok = window.view()->grabWindow().save(path);
        std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    };
    shoot(asking, "inbox-agent-asking");
    // F: the conversation takes the whole pane, down to the agent's question.
    model.toggleConversation();
    shoot(asking, "inbox-agent-expanded");
    // The call flips the state, so this second one folds the conversation again; without it the
    // reply picture would start from the expanded pane.
    model.toggleConversation();
    shoot(replying, "inbox-agent-reply");
    window.close();
    // Comes after the window's close, which flushes the model, and while the temporary home still
    // exists to be written to.
    center.saveBeforeQuit(2000);
}

} // namespace InboxScreenshots

/*
 * Renders the dashboards pane and the history chart to PNG files, each in dark and in light. A
 * Python script first fills a temporary home, fileSource() wraps that home as the model's inputs,
 * and each pass loads a small QML window, lets it settle and grabs it. One moment, taken at the
 * start, serves the fixture, the model's clock and the chart's points, so their dates agree. It
 * needs a running Qt GUI application, and a failed fixture or window ends the whole run with a
 * printed message.
 */
#include "Dashboards/DashboardScreenshots.h"

#include "Alerts/AlertStore.h"
#include "Dashboards/DashboardsModel.h"
#include "Watch/CheckLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include <cstdio>

namespace {

// Waits while still handling events, so that bindings, timers and drawing go on; a plain sleep
// would hold them up on this thread.
void settle(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The inputs as the application would read them, from a fixture home.
DashboardsModel::Source fileSource(const QString &home)
{
    DashboardsModel::Source source;
    // The functions below share ownership of the store and the log, which therefore live as long
    // as some copy of the source does.
    auto store = std::make_shared<AlertStore>(home + QStringLiteral("/alerts.json"));
    auto log = std::make_shared<CheckLog>(home + QStringLiteral("/checks"));
    source.alerts = [store] { return store->all(); };
    source.alertsTrimmedThrough = [store] { return store->trimmedThrough(); };
    source.checkDays = [log](const QDateTime &since) { return log->digests(since); };
    source.checkLogStart = [log] { return log->earliest(); };
    QList<DashboardsModel::Monitor> monitors;
    QHash<QString, QString> defaults;
    QFile file(home + QStringLiteral("/monitors.json"));
    // If the file cannot be opened, the monitors and defaults stay empty and the source is still
    // usable.
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        for (const QJsonValue &value : root.value(QStringLiteral("monitors")).toArray()) {
            const QJsonObject m = value.toObject();
            // Set only for a JSON string, so a missing or null connection stays apart from an
            // empty one.
            std::optional<QString> connection;
            if (m.value(QStringLiteral("connection")).isString())
                connection = m.value(QStringLiteral("connection")).toString();
            monitors.append({m.value(QStringLiteral("id")).toString(), m.value(QStringLiteral("name")).toString(),
                             m.value(QStringLiteral("provider")).toString(), connection});
        }
        const QJsonObject d = root.value(QStringLiteral("defaults")).toObject();
        for (auto it = d.begin(); it != d.end(); ++it)
            defaults.insert(it.key(), it.value().toString());
    }
    // The list is captured by value: monitors.json is read once, here, while the alert functions
    // ask their store at each call.
    source.monitors = [monitors] { return monitors; };
    // Two stages: the model's call gets a function, and running that one yields the map.
    source.defaultConnectors = [defaults] { return std::function<QHash<QString, QString>()>([defaults] { return defaults; }); };
    source.providerNames = [] {
        return QHash<QString, QString>{{QStringLiteral("postgres"), QStringLiteral("PostgreSQL")},
                                       {QStringLiteral("github"), QStringLiteral("GitHub")},
                                       {QStringLiteral("mysql"), QStringLiteral("MySQL")},
                                       {QStringLiteral("shell"), QStringLiteral("Shell command")},
                                       {QStringLiteral("sentry"), QStringLiteral("Sentry")},
                                       {QStringLiteral("snowflake"), QStringLiteral("Snowflake")},
                                       {QStringLiteral("localdev"), QStringLiteral("Local dev")}};
    };
    return source;
}

void save(QQuickWindow *window, const QString &path)
{
    // Gives the window half a second to draw and finish its first changes before it is grabbed.
    settle(500);
    // A failed save is printed but not passed on, so the remaining pictures are still made.
    const bool ok = window->grabWindow().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
}

} // namespace

namespace DashboardScreenshots {

void render(const QString &folder)
{
    // Removed with its contents when render() returns, so it outlasts the models that read from
    // it.
    QTemporaryDir home;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Blocks until the script ends. A script that cannot be started or crashes gives a negative
    // code, which the test below catches as well as a failing exit.
    const int made = QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                       {QStringLiteral(QUENLARK_SOURCE_DIR "/tests/Metrics/make_dashboard_fixture.py"),
                                        home.path(), QStringLiteral("--now"), now.toString(Qt::ISODate)});
    if (made != 0) {
        std::printf("could not make the dashboard fixture\n");
        return;
    }
    for (const bool dark : {true, false}) {
        // Locals end in reverse order: the window first, then the component, the model its items
        // are bound to, and the engine last.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        DashboardsModel model;
        DashboardsModel::Environment environment;
        // A fixed clock keeps the model's periods in line with the fixture's dates, however long
        // the rendering takes.
        environment.now = [now] { return now; };
        environment.calendar = [] { return DashboardCalendar::current(); };
        model.attach(fileSource(home.path()), environment);
        // Has to be set before create(), because the QML text below looks the model up by this
        // name.
        engine.rootContext()->setContextProperty(QStringLiteral("fixtureModel"), &model);
        QQmlComponent component(&engine);
        // The theme flag is written into the QML as text and applied once the window is complete;
        // the wait in save() leaves time to redraw in the chosen theme.
        component.setData(QByteArray("import QtQuick\nimport Quenlark.Theme\nimport Quenlark.Dashboards\n"
                                     "Window { width: 1120; height: 2280; visible: true; color: DashboardInk.window\n"
                                     "  Component.onCompleted: Island.dark = ") + (dark ? "true" : "false")
                              + "\n  DashboardsPane { anchors.fill: parent; model: fixtureModel } }",
                          QUrl(QStringLiteral("qrc:/dashboard-shot.qml")));
        // The caller owns what create() returns. The pointer is null if the QML fails to load or
        // its root is not a window.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        if (!window) {
            std::printf("%s\n", qPrintable(component.errorString()));
            return;
        }
        // The model's data may come in through the event loop, so events are handled until it is
        // ready. After ten seconds the picture is taken anyway.
        const QDeadlineTimer ready(10000);
        while (!model.ready() && !ready.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        save(window.get(), folder + (dark ? QStringLiteral("/dashboards-dark.png") : QStringLiteral("/dashboards-light.png")));
    }

    // A monitor's history: sixty checks, rows entering now and then.
    for (const bool dark : {true, false}) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QVariantList points;
        qint64 count = 12;
        for (int i = 0; i < 60; ++i) {
            // Fixed arithmetic instead of random numbers, so each run draws the same curve. At i =
            // 5, 1 + 5 % 3 gives three entering rows.
            const qint64 entered = (i % 13 == 5 || i == 57) ? 1 + i % 3 : 0;
            // Two rows leave at every seventh check, never below zero. From 12 the count falls to
            // 10 at i = 0, rises to 13 at i = 5 and falls to 11 at i = 7.
            count = std::max<qint64>(0, count + entered - (i % 7 == 0 ? 2 : 0));
            // Checks lie five minutes apart and end at now: i = 59 is now itself, i = 0 is 17700
            // seconds earlier. The date goes to QML as milliseconds in a double, JavaScript's
            // number type.
            points.append(QVariantMap{{QStringLiteral("date"), double(now.addSecs(-300 * (59 - i)).toMSecsSinceEpoch())},
                                      {QStringLiteral("count"), count},
                                      {QStringLiteral("entered"), entered}});
        }
        engine.rootContext()->setContextProperty(QStringLiteral("fixturePoints"), points);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Quenlark.Theme\nimport Quenlark.Dashboards\n"
                                     "Window { width: 640; height: 240; visible: true; color: DashboardInk.window\n"
                                     "  Component.onCompleted: Island.dark = ") + (dark ? "true" : "false")
                              + "\n  HistoryChart { x: 16; y: 16; width: parent.width - 32; points: fixturePoints } }",
                          QUrl(QStringLiteral("qrc:/history-shot.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        if (!window) {
            std::printf("%s\n", qPrintable(component.errorString()));
            return;
        }
        // No wait for readiness is needed here: the points are complete before the window is
        // created.
        save(window.get(), folder + (dark ? QStringLiteral("/history-chart-dark.png") : QStringLiteral("/history-chart-light.png")));
    }
}

} // namespace DashboardScreenshots

/*
 * Builds a working watch center inside a temporary folder and hands the editor services that lead
 * back to it, with time, test runs and sounds replaced by ones the test controls. The constructor
 * assembles the providers and starts the center; services() then wraps that center for one model.
 * The free functions below supply the waiting and the result tables that tests share.
 */
#include "EditorHarness.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Registry/BuildProviders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>

EditorHarness::EditorHarness()
    : delays(std::make_shared<ManualEditorDelays>(QDateTime(QDate(2026, 12, 17), QTime(14, 20), QTimeZone::utc())))
{
    // The folder has to exist first, since opening a file for writing in write() does not create
    // missing folders.
    QDir().mkpath(watches());
    auto secrets = std::make_shared<MemorySecretStore>();
    ProviderServices provided{LocalConnectorStore(home.filePath(QStringLiteral("connectors.json")), secrets), nullptr,
                              nullptr, nullptr, nullptr, nullptr};
    QList<ConnectorRegistry::ProviderPointer> providers = ConnectorProviders::registry(provided).providers();
    providers.append(warehouse);
    registry = ConnectorRegistry(providers);

    WatchCenter::Services services;
    services.paths = AppPaths{watches(), home.filePath(QStringLiteral("state.json"))};
    services.defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    services.secrets = secrets;
    // The center keeps this copy, so a registry assigned to the harness later does not reach it.
    const ConnectorRegistry made = registry;
    services.registry = [made] { return made; };
    services.timers = false;
    center = std::make_unique<WatchCenter>(std::move(services));
    center->start(false, std::nullopt);
    run = [](const MonitorDraft &) { return editorTable({QStringLiteral("id")}, 3); };
}

// Members are destroyed in reverse order of declaration, so the center goes before the temporary
// folder it works in.
EditorHarness::~EditorHarness() = default;

MonitorEditorServices EditorHarness::services()
{
    MonitorEditorServices made = MonitorEditorServices::of(center.get());
    // Copied at the time of the call: a test that changes the registry must do so before asking
    // for services.
    const ConnectorRegistry copy = registry;
    made.registry = [copy] { return copy; };
    made.delays = delays;
    made.zone = QTimeZone::utc();
    auto *self = this;
    // The function is looked up through the harness at each run, so a test may replace it even
    // after the model exists. The harness must outlive the services.
    made.test = [self](const MonitorDraft &draft, const ConnectorRegistry &) { return self->run(draft); };
    made.sounds = [] { return QStringList{QStringLiteral("Glass"), QStringLiteral("Ping")}; };
    made.play = [self](const QString &name) { self->played.append(name); };
    return made;
}

QString EditorHarness::watches() const
{
    return home.filePath(QStringLiteral("watches"));
}

QString EditorHarness::write(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(watches()).filePath(name);
    QFile file(path);
    // A failed open is not reported here; the path is returned either way.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

QByteArray EditorHarness::read(const QString &name) const
{
    QFile file(QDir(watches()).filePath(name));
    // A missing file and an empty one both read as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool editorWaitFor(const std::function<bool()> &condition, int ms)
{
    const QDeadlineTimer deadline(ms);
    // The condition is checked before the deadline, so one that already holds succeeds even with a
    // wait of zero.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

ResultSet editorTable(const QStringList &columns, int rows, bool truncated)
{
    ResultSet result;
    for (const QString &name : columns)
        result.columns.append(ResultColumn{name, QStringLiteral("text")});
    for (int i = 0; i < rows; ++i) {
        ResultRow row;
        // Each cell holds its row's number counted from 1: two columns and three rows give 1 1, 2
        // 2, 3 3.
        for (qsizetype c = 0; c < columns.size(); ++c)
            row.append(QString::number(i + 1));
        result.rows.append(row);
    }
    result.isTruncated = truncated;
    return result;
}

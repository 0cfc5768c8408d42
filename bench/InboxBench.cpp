// The inbox's work: the inbox model's refresh over a watch center holding
// 10,000 alerts and an agent hub with 20 sessions at work (done on every
// publish of the center or the hub, so it must fit well inside one 16 ms
// frame), and the rows table of the inbox detail filled
// from 100,000 kept rows (it draws the newest 500). With --write-rows FILE it
// writes the same rows as a JSON array of arrays for the peer
// (bench/compare-inbox.sh runs `jq -r '.[]|@csv'` over it).

#include "Inbox/InboxHubbing.h"
#include "Inbox/InboxModel.h"
#include "Items/RowsTableModel.h"

#include "Alerts/AlertStore.h"
#include "Connectors/ConnectorProviders.h"
#include "Connectors/Secrets.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Times two pieces of work over data computed from row and alert indexes around one fixed instant,
// so that apart from the random ids each run sees the same input. On the inbox side, alerts are
// written to a temporary file, loaded by a watch center, and joined with made-up agent sessions in
// the model whose refresh is timed. On the table side, one shared list of rows feeds both the
// timed table and the JSON written for the peer. The application object has to exist first,
// because loading the alerts runs its event loop.
const QDateTime benchNow = QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc());

// Everything about an alert follows from its index. Alert 5 belongs to monitor m5, "Signups from
// trials", has kind shell.json-rows, was detected 2,585 seconds before benchNow and holds three
// rows with ids 15, 16 and 17. Since 40 is a multiple of 4, 5 and 8, all alerts of one monitor id
// agree on name, kind and status; changing one of these moduli can break that.
QList<WatchAlert> makeAlerts(int count)
{
    const char *const monitors[] = {"Failed orders", "Checkout errors", "Stale deploys", "Slow queries",
                                    "Open incidents", "Signups from trials", "Refunds over 500", "Queue depth"};
    const char *const kinds[] = {"postgres.custom-sql", "shell.json-rows", "github.issues", "mysql.custom-sql"};
    QList<WatchAlert> alerts;
    alerts.reserve(count);
    for (int i = 0; i < count; ++i) {
        // One to three rows per alert. Numbering from i * 3 keeps the ids of different alerts
        // apart, because r never reaches 3.
        QList<NewRow> rows;
        for (int r = 0; r < 1 + i % 3; ++r)
            rows << NewRow{QStringLiteral("k%1-%2").arg(i).arg(r), QStringLiteral("row %1").arg(i * 3 + r),
                           {{QStringLiteral("id"), QString::number(i * 3 + r)}}};
        // Most carry their monitor kind; the rest are looked up by monitor.
        const std::optional<QString> kind =
            i % 5 == 4 ? std::nullopt : std::optional(QString::fromLatin1(kinds[i % 4]));
        WatchAlert alert = WatchAlert::make(QUuid::createUuid(), QStringLiteral("m%1").arg(i % 40),
                                            QString::fromLatin1(monitors[i % 8]), benchNow.addSecs(-qint64(i) * 517),
                                            AlertRule::newRows(), rows.size(), rows.size(), rows, kind, std::nullopt,
                                            std::nullopt);
        // Half stay new: those are the inbox's entries.
        if (i % 4 == 1)
            alert.set(WatchAlert::Status::acknowledged, alert.detectedAt.addSecs(60));
        else if (i % 4 == 2)
            alert.set(WatchAlert::Status::resolved, alert.detectedAt.addSecs(120));
        // 13 shares no factor with 4, so the snoozes fall on alerts of every status, not just on
        // the new ones.
        if (i % 13 == 0)
            alert.snooze(benchNow.addSecs(3600));
        alerts << alert;
    }
    return alerts;
}

// Row 100, for example, is order 100100 of Customer 100, with total 14.29 (100 / 7), placed 1,300
// seconds before benchNow at 11:38:20. Customers repeat after 977 rows and totals after 9,000,
// while order ids stay unique.
QList<NewRow> makeRows(int count)
{
    QList<NewRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows << NewRow{QString::number(i), QStringLiteral("Order %1").arg(i),
                       {{QStringLiteral("order_id"), QString::number(100000 + i)},
                        {QStringLiteral("customer"), QStringLiteral("Customer %1").arg(i % 977)},
                        {QStringLiteral("total"), QString::number((i % 9000) / 7.0, 'f', 2)},
                        {QStringLiteral("placed_at"), benchNow.addSecs(-i * 13).toString(Qt::ISODate)}}};
    return rows;
}

// Built on the first call and kept until exit, so a run that only times the inbox never pays for
// these rows. Callers share the one list by reference.
const QList<NewRow> &rows()
{
    static const QList<NewRow> made = makeRows(100000);
    return made;
}

// A watch center over a throwaway home holding the alerts, loaded.
struct Home {
    // Declared before the center so that it is destroyed after it: the folder outlives the center
    // that works in it.
    QTemporaryDir dir;
    std::unique_ptr<WatchCenter> center;
    Home()
    {
        AppPaths paths{dir.filePath(QStringLiteral("watches")), dir.filePath(QStringLiteral("state.json"))};
        QDir().mkpath(paths.watches);
        const QList<WatchAlert> alerts = makeAlerts(10000);
        // Written whole: recording trims the list to the store's 500, and
        // the refresh is measured at twenty times that.
        QFile file(paths.alertsFile());
        if (!file.open(QIODevice::WriteOnly) || file.write(AlertStore::encode(alerts)) < 0)
            return;
        // Closing flushes what is still buffered; the center must find the complete file when it
        // starts.
        file.close();
        WatchCenter::Services services;
        services.paths = paths;
        // The settings live inside the temporary folder too, so a run leaves the user's own
        // settings alone.
        services.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
        services.secrets = std::make_shared<MemorySecretStore>();
        services.registry = [] { return ConnectorRegistry(); };
        services.timers = false;
        center = std::make_unique<WatchCenter>(std::move(services));
        center->start(false, std::nullopt);
        // The alerts arrive while events are processed, so the constructor pumps the loop until
        // the count is right, for a minute at most. Running out of time is not reported here;
        // InboxRefresh checks the count.
        const QDeadlineTimer deadline(60000);
        while (center->alerts().size() < alerts.size() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

// 20 sessions at work: half on new alerts, half on monitors; some ask with
// a menu, some have finished their turn, the rest work.
class BenchHub final : public InboxHubbing {
public:
    explicit BenchHub(const QList<WatchAlert> &alerts)
    {
        // The first ten alerts, in the order given, that are new and not snoozed.
        QList<QUuid> fresh;
        for (const WatchAlert &alert : alerts)
            if (alert.status == WatchAlert::Status::new_ && !alert.isSnoozed() && fresh.size() < 10)
                fresh << alert.id;
        for (int i = 0; i < 20; ++i) {
            // With ten fresh alerts, sessions 0 to 9 take one each and 10 to 19 take monitors m10
            // to m19. With fewer, monitors fill the gap, so there are 20 sessions either way.
            const auto subject = i < fresh.size() ? AgentRecord::Subject::forAlert(fresh[i])
                                                  : AgentRecord::Subject::forMonitor(QStringLiteral("m%1").arg(i));
            AgentRecord record = AgentRecord::make(QUuid::createUuid(), i % 2 ? AgentKind::codex : AgentKind::claude,
                                                   subject, QStringLiteral("Session %1").arg(i), QString(),
                                                   benchNow.addSecs(-600 - i * 60));
            record.monitorName = QStringLiteral("Monitor %1").arg(i);
            m_records << record;
            AgentConversation chat;
            chat.entries << AgentConversation::Entry::reply(QStringLiteral("Looked at it; the fix is in."));
            m_chats.insert(record.id, chat);
            if (i % 5 == 0) {
                AgentMenu menu;
                menu.question = QStringLiteral("Run the tests?");
                menu.choices = {{1, QStringLiteral("Yes")}, {2, QStringLiteral("No")}};
                m_menus.insert(record.id, menu);
            }
            // Sessions 1, 6, 11 and 16 have finished their turn. Those with a menu (0, 5, 10 and
            // 15) still count as working, since their remainder is 0.
            m_states.insert(record.id, State{i % 5 == 1 ? State::Kind::yourTurn : State::Kind::working, {}, {}});
        }
    }
    QList<AgentRecord> atWork() const override { return m_records; }
    QList<AgentRecord> records() const override { return m_records; }
    State state(const QUuid &id) const override { return m_states.value(id); }
    std::optional<QDateTime> finishedAt(const QUuid &) const override { return benchNow; }
    std::optional<AgentMenu> menu(const QUuid &id) override
    {
        return m_menus.contains(id) ? std::optional(m_menus.value(id)) : std::nullopt;
    }
    AgentConversation conversation(const QUuid &id) override { return m_chats.value(id); }
    // A session waiting on a menu takes no free text, which keeps this answer consistent with
    // menu().
    bool takesWords(const QUuid &id) override { return !m_menus.contains(id); }
    QList<AgentKind> available() const override { return {AgentKind::claude, AgentKind::codex}; }
    bool playsDemo(const AgentRecord::Subject &) const override { return false; }
    std::optional<QList<AgentKind>> namedAgents(const AgentRecord::Subject &) const override { return std::nullopt; }
    void stop(const QUuid &) override {}
    bool interrupt(const QUuid &) override { return false; }
    bool send(const QUuid &, const QString &) override { return false; }
    void choose(const QUuid &, int, const std::optional<AgentMenu> &) override {}

private:
    QList<AgentRecord> m_records;
    QHash<QUuid, State> m_states;
    QHash<QUuid, AgentMenu> m_menus;
    QHash<QUuid, AgentConversation> m_chats;
};

void InboxRefresh(benchmark::State &state)
{
    Home home;
    // Without this check, a load cut short by the deadline would be timed as a smaller, faster
    // inbox.
    if (home.center->alerts().size() != 10000) {
        state.SkipWithError("the alerts did not load");
        return;
    }
    // The model gets a plain pointer to the center; being declared after home, it is destroyed
    // first.
    InboxModel model(home.center.get(), DelayScheduler::timers(), std::make_shared<BenchHub>(home.center->alerts()));
    for (auto _ : state) {
        // Passing the same instant each time keeps ages and snoozes from shifting between
        // iterations.
        model.refresh(benchNow);
        benchmark::DoNotOptimize(model.entries().size());
    }
    state.counters["entries"] = double(model.entries().size());
    int sessions = 0;
    for (const InboxEntry &entry : model.entries())
        sessions += entry.session ? 1 : 0;
    state.counters["sessions"] = double(sessions);
}
BENCHMARK(InboxRefresh)->Unit(benchmark::kMillisecond);

void RowsTable(benchmark::State &state)
{
    RowsTableModel table;
    const QTimeZone zone = QTimeZone::utc();
    // Made before the clock runs: the rows are the input, as jq's file is.
    const QList<NewRow> &kept = rows();
    for (auto _ : state) {
        // Turning the rows into a result set is inside the timing, as part of the cost of filling
        // the table.
        table.set(ResultSet::fromRows(kept), {}, {}, zone);
        benchmark::DoNotOptimize(table.rowCount());
    }
    state.counters["drawn"] = double(table.rowCount());
}
BENCHMARK(RowsTable)->Unit(benchmark::kMillisecond);

// Cells hold the values alone, in field order and as strings. Row 1 becomes ["100001","Customer
// 1","0.14","2026-12-17T11:59:47Z"].
bool writeRows(const QString &path)
{
    QJsonArray array;
    for (const NewRow &row : rows()) {
        QJsonArray cells;
        for (const NewRow::Field &field : row.fields)
            cells.append(field.value);
        array.append(cells);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(array).toJson(QJsonDocument::Compact)) >= 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Handled before the benchmark library sees the arguments, as the flag is not one of its own.
    // Exits with 1 if the file can't be opened or written.
    if (argc == 3 && std::strcmp(argv[1], "--write-rows") == 0)
        return writeRows(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/*
 * Exercises the local development provider at three levels. The first tests open real loopback
 * sockets and fork real child processes, then let the provider find them through /proc. The middle
 * ones feed it a fixed snapshot and check messages, stored connectors and what the provider asked
 * its source for. The rest call the item builders and query forms directly. Provider tests share a
 * temporary connectors.json, so a connector must be added before a run or a live detail can
 * succeed, and a connector added through one provider object is seen by the next.
 */
#include "Connectors/ItemFields.h"
#include "Connectors/Secrets.h"
#include "LocalDev/LocalDevItems.h"
#include "LocalDev/LocalDevProvider.h"
#include "LocalDev/LocalDevQueryForms.h"
#include "LocalDev/LocalDevSource.h"
#include "Transports/HTTP.h"
#include "Connectors/WatchDefinition.h"
#include "Watch/WatchRunner.h"
#include "Watch/WatchStateStore.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Kept in 64 bits because the tests multiply it: 4 * GB is 4294967296, one more than an unsigned
// 32-bit value can hold.
constexpr quint64 GB = 1024ull * 1024 * 1024;

int listenOn(bool ipv6, int port)
{
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets a test bind a port again soon after an earlier socket on it was closed.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Large enough for either address family. The length must still be that of the concrete
    // structure, so each branch sets it for bind.
    sockaddr_storage address{};
    socklen_t length = 0;
    if (ipv6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(quint16(port));
        a->sin6_addr = in6addr_loopback;
        length = sizeof *a;
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&address);
        a->sin_family = AF_INET;
        a->sin_port = htons(quint16(port));
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *a;
    }
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Binds port 0, reads back the number the kernel chose and closes the socket. The result is a port
// number, not a reservation: nothing listens on it until the caller does, which is what the first
// check of a test relies on.
int freePort()
{
    const int fd = listenOn(false, 0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    // The kernel reports the port in network byte order.
    return ntohs(address.sin_port);
}

// A child process under its own name that listens on ::1 or burns CPU until killed.
class Child {
public:
    enum class Work { listenIPv6, spin };

    // Forks and then blocks until the child reports through a pipe that it is set up. When the
    // constructor returns with started true, the child already has its name and, for listenIPv6,
    // its open listener, so a test needs no sleep before looking for it.
    Child(const char *name, Work work, int port = 0)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid = ::fork();
        // The child never leaves this branch: it exits, spins or pauses. Otherwise it would return
        // into the test body as a second copy of the test run.
        if (pid == 0) {
            ::close(ready[0]);
            ::prctl(PR_SET_NAME, name);
            // Leaving without writing closes the child's end of the pipe, which the parent sees as
            // end of file.
            if (work == Work::listenIPv6 && listenOn(true, port) < 0)
                ::_exit(1);
            const char ok = 1;
            (void)!::write(ready[1], &ok, 1);
            if (work == Work::spin) {
                // Volatile makes each increment a real memory access, so the loop cannot be
                // optimised away and keeps using CPU.
                volatile unsigned long counter = 0;
                for (;;)
                    counter = counter + 1;
            }
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = 0;
        // One byte means ready. If the child exited early, read returns 0 and started stays false.
        // This needs the parent's own write end closed first, or the read would wait forever for a
        // byte that cannot come.
        started = ::read(ready[0], &ok, 1) == 1;
        ::close(ready[0]);
    }
    ~Child()
    {
        // The guard matters because kill with pid -1 would signal every process the user may
        // signal. Waiting after the kill reaps the child, so no zombie stays in /proc for a later
        // test to find.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Stays -1 when the pipe or the fork failed, and the destructor then does nothing.
    pid_t pid = -1;
    bool started = false;
};

// Returns user plus system CPU time of a process in clock ticks, or 0 if its stat file cannot be
// opened, as when the process is gone.
quint64 cpuTicks(pid_t pid)
{
    QFile file(u"/proc/"_s + QString::number(pid) + u"/stat"_s);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // The second field is the program name in parentheses and may itself hold spaces or
    // parentheses, so splitting starts after the last closing one. Index 0 is then field 3 of the
    // file, which puts fields 14 and 15, user and system time, at indexes 11 and 12.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 1).simplified().split(' ');
    return fields.value(11).toULongLong() + fields.value(12).toULongLong();
}

// A source with a fixed snapshot, for the item details.
class FixedSource final : public LocalDevSource {
public:
    QList<PortListener> listenerList;
    QList<LocalProcess> processList;
    LocalProbe probe = LocalProbe::up();
    // These two lists record the arguments of each call in order, so a test can tell what the
    // provider asked for. They are mutable because the overridden methods are const.
    mutable QList<bool> sampled;
    mutable QStringList probed;

    QList<PortListener> listeners() const override { return listenerList; }
    // The flag is recorded but does not change the result: the snapshot keeps whatever CPU values
    // the test gave it.
    QList<LocalProcess> processes(bool sampleCPU) const override
    {
        sampled.append(sampleCPU);
        return processList;
    }
    // Port and URL probes are recorded in the same list, a port as its bare number and a URL as
    // its text, so an entry shows which of the two was called.
    LocalProbe probePort(int port) const override
    {
        probed.append(QString::number(port));
        return probe;
    }
    LocalProbe probeURL(const QUrl &url) const override
    {
        probed.append(url.toString());
        return probe;
    }
};

class LocalDevProviderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }

    // Each call builds a new store over the same file, so what one saved is read from disk by the
    // next. The secrets live in memory and are not shared between stores.
    LocalConnectorStore store() const
    {
        return LocalConnectorStore(temp.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    }

    // The fixed home folder keeps results independent of the account running the tests.
    LocalDevProvider provider(std::shared_ptr<const LocalDevSource> source) const
    {
        return LocalDevProvider(store(), std::move(source), u"/home/u"_s);
    }

    // Builds a provider that reads the machine's own /proc. The sampler replaces how a CPU sample
    // is timed; left empty, the source uses its default.
    LocalDevProvider real(ProcLocalDev::Sampler sampler = {}) const
    {
        return provider(std::make_shared<ProcLocalDev>(std::make_shared<URLSessionFetcher>(5), u"/proc"_s,
                                                       std::move(sampler)));
    }

    static WatchDefinition monitor(const QString &kind, const QString &body)
    {
        WatchDefinition definition;
        definition.id = u"local.sql"_s;
        definition.kind = kind;
        definition.body = body;
        return definition;
    }

    WatchRunOutcome check(const WatchRunner &runner, const WatchDefinition &definition,
                          const LocalDevProvider &local) const
    {
        return runner.run(definition, local, QDateTime::currentDateTimeUtc());
    }

    QTemporaryDir temp;
};

// Reads the name the kernel holds for this process rather than the path of the binary. The kernel
// cuts it to 15 characters, so a long binary name would not match in full.
QString ownName()
{
    QFile comm(u"/proc/self/comm"_s);
    EXPECT_TRUE(comm.open(QIODevice::ReadOnly));
    return QString::fromUtf8(comm.readAll().trimmed());
}

} // namespace

TEST_F(LocalDevProviderTest, ANewListenerAlerts)
{
    real().add({{u"name"_s, u"local"_s}});
    const WatchRunner runner(std::make_shared<WatchStateStore>(temp.filePath(u"state.json"_s)));
    const int port = freePort();
    const WatchDefinition definition = monitor(u"localdev.ports"_s, u"port:"_s + QString::number(port));
    // The port is still unused, so the first check has no match. The same runner and state file
    // must serve both checks, since the second is judged by which rows are new.
    EXPECT_EQ(check(runner, definition, real()).matchCount, 0);

    const int fd = listenOn(false, port);
    ASSERT_GE(fd, 0);
    // The check has to finish while the socket is open; the outcome is kept so that the socket can
    // be closed before an assertion ends the test.
    const WatchRunOutcome second = check(runner, definition, real());
    ::close(fd);
    ASSERT_EQ(second.newRows.size(), 1);
    const QHash<QString, QString> row = second.newRows.first().values();
    EXPECT_EQ(row.value(u"PORT"_s), QString::number(port));
    // The listener belongs to the test process itself, so the row must carry its own name and pid.
    EXPECT_EQ(row.value(u"PROGRAM"_s), ownName());
    EXPECT_EQ(row.value(u"PID"_s), QString::number(::getpid()));
    EXPECT_EQ(row.value(u"ADDRESS"_s), u"127.0.0.1"_s);
}

TEST_F(LocalDevProviderTest, TwoProgramsOnOnePortConflict)
{
    real().add({{u"name"_s, u"local"_s}});
    const int port = freePort();
    const Child holder("portholder", Child::Work::listenIPv6, port);
    ASSERT_TRUE(holder.started);
    const int fd = listenOn(false, port);
    ASSERT_GE(fd, 0);
    const QueryAnswer answer = real().run(monitor(u"localdev.conflicts"_s, u"port:"_s + QString::number(port)), {});
    ::close(fd);
    ASSERT_EQ(answer.result.rows.size(), 1);
    const ResultRow &row = answer.result.rows.first();
    EXPECT_EQ(row[0], QString::number(port));
    EXPECT_EQ(row[2], u"2"_s);
    const QString self = ownName() + u" (pid "_s + QString::number(::getpid()) + u") on 127.0.0.1"_s;
    const QString other = u"portholder (pid "_s + QString::number(holder.pid) + u") on ::1"_s;
    // The description names the test process before the child, while the program list below has
    // the same two the other way round, so the two columns do not share one order.
    EXPECT_EQ(row[1], self + u", "_s + other);
    EXPECT_EQ(row[5], u"portholder, "_s + ownName());
}

TEST_F(LocalDevProviderTest, AServerStoppedBetweenChecksIsDown)
{
    real().add({{u"name"_s, u"local"_s}});
    const WatchRunner runner(std::make_shared<WatchStateStore>(temp.filePath(u"state.json"_s)));
    const int port = freePort();
    // The server is up for the first check and closed before the second. Connecting to a loopback
    // port without a listener is refused at once, which gives the state its text.
    const int fd = listenOn(false, port);
    ASSERT_GE(fd, 0);
    const WatchDefinition definition = monitor(u"localdev.down"_s, u"port:"_s + QString::number(port));
    EXPECT_EQ(check(runner, definition, real()).matchCount, 0);
    ::close(fd);
    const WatchRunOutcome second = check(runner, definition, real());
    ASSERT_EQ(second.newRows.size(), 1);
    EXPECT_EQ(second.newRows.first().values().value(u"STATE"_s), u"refused"_s);
    EXPECT_EQ(second.newRows.first().values().value(u"TARGET"_s), u"localhost:"_s + QString::number(port));
}

TEST_F(LocalDevProviderTest, ABusyProcessCrossesACPULimit)
{
    real().add({{u"name"_s, u"local"_s}});
    const Child busy("busyloop", Child::Work::spin);
    ASSERT_TRUE(busy.started);
    // The sample lasts until the child has used a fifth of a second of CPU,
    // rather than a fixed second.
    const auto sampler = [&busy] {
        const auto start = std::chrono::steady_clock::now();
        const quint64 base = cpuTicks(busy.pid);
        // With the common 100 ticks per second this is 20 ticks, or 0.2 seconds of CPU.
        const quint64 wanted = quint64(::sysconf(_SC_CLK_TCK)) / 5;
        // Signal 0 delivers nothing and just asks whether the pid exists, so the wait does not
        // depend on a child that has vanished.
        while (::kill(busy.pid, 0) == 0 && cpuTicks(busy.pid) < base + wanted)
            std::this_thread::yield();
        // Returns the real elapsed seconds, as the length of the sample varies with the load.
        // Using 0.2 seconds of CPU stays above the 10% limit as long as it takes less than 2
        // seconds: 0.25 seconds elapsed would be 80%.
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const QueryAnswer answer = real(sampler).run(monitor(u"localdev.heavy"_s, u"cpu:10% program:busyloop"_s), {});
    ASSERT_EQ(answer.result.rows.size(), 1);
    const ResultRow &row = answer.result.rows.first();
    EXPECT_EQ(row[0], u"busyloop"_s);
    EXPECT_EQ(row[3], QString::number(busy.pid));
    EXPECT_EQ(row[4], u"CPU above 10%"_s);
}

TEST_F(LocalDevProviderTest, ConnectorsKindsTestsAndContext)
{
    auto source = std::make_shared<FixedSource>();
    // One process listens on both loopback addresses. The summary further down counts that as 1
    // port, not 2.
    source->listenerList = {{3000, u"127.0.0.1"_s, 1, u"node"_s, std::nullopt, std::nullopt},
                            {3000, u"::1"_s, 1, u"node"_s, std::nullopt, std::nullopt}};
    source->processList = {{1, u"node"_s, std::nullopt, GB, std::nullopt}};
    const LocalDevProvider local = provider(source);

    QStringList kinds;
    for (const MonitorKind &kind : local.monitorKinds()) {
        kinds.append(kind.id);
        EXPECT_EQ(kind.defaultInterval, 60);
        EXPECT_EQ(kind.defaultAlert, AlertRule::newRows());
    }
    EXPECT_EQ(kinds, (QStringList{u"localdev.conflicts"_s, u"localdev.ports"_s, u"localdev.down"_s, u"localdev.heavy"_s}));

    EXPECT_EQ(local.problemAdding({{u"name"_s, QString()}}),
              u"The connector name uses letters, digits, _ and -, and starts with a letter."_s);
    // The surrounding spaces are dropped before saving, and the check reads the name back through
    // a separate store on the same file.
    local.add({{u"name"_s, u"  local "_s}});
    const QList<StoredConnector> stored = store().connectors(u"localdev"_s);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().name, u"local"_s);
    EXPECT_TRUE(stored.first().settings.isEmpty());
    // The problem check finds nothing wrong with a second name; it is add that refuses a second
    // connector.
    EXPECT_FALSE(local.problemAdding({{u"name"_s, u"other"_s}}));
    try {
        local.add({{u"name"_s, u"other"_s}});
        FAIL();
    } catch (const LocalDevError &error) {
        EXPECT_EQ(error.message(), u"This computer's ports and processes are already added as local."_s);
    }
    EXPECT_EQ(local.test({}).summary, QStringList{u"1 port in use · 1 process readable"_s});

    try {
        // The body would not parse either, so this message shows that the monitor type is checked
        // before the body.
        local.run(monitor(u"localdev.other"_s, u"not parsed"_s), {});
        FAIL();
    } catch (const LocalDevError &error) {
        EXPECT_EQ(error.message(), u"This version does not know the monitor type localdev.other."_s);
    }
    local.run(monitor(u"localdev.heavy"_s, u"memory:4GB"_s), {});
    local.run(monitor(u"localdev.heavy"_s, u"cpu:90%"_s), {});
    // The three entries come from the connector test, the memory rule and the CPU rule. Measuring
    // CPU takes time, so it is requested just for the run whose query has a CPU limit.
    EXPECT_EQ(source->sampled, (QList<bool>{false, false, true}));
    local.run(monitor(u"localdev.down"_s, u"url:http://localhost:3000/health"_s), {});
    EXPECT_EQ(source->probed, QStringList{u"http://localhost:3000/health"_s});

    EXPECT_EQ(local.context(monitor(u"localdev.heavy"_s, u"memory:4GB  cpu:90%"_s)),
              (QList<ItemDetailFact>{{u"Over"_s, u"4 GB of memory or 90% CPU"_s}, {u"Processes"_s, u"Your own"_s}}));
    EXPECT_EQ(local.context(monitor(u"localdev.ports"_s, u"port:3000 program:node program:ruby*"_s)),
              (QList<ItemDetailFact>{{u"Ports"_s, u"3000"_s}, {u"Programs"_s, u"node, ruby*"_s}}));
    // A body that cannot be parsed is shown as a single Query fact with its whitespace collapsed,
    // so the line break and indent become one space. It does not throw.
    EXPECT_EQ(local.context(monitor(u"localdev.ports"_s, u"port:x\n  y"_s)),
              (QList<ItemDetailFact>{{u"Query"_s, u"port:x y"_s}}));
    EXPECT_TRUE(local.context(monitor(u"localdev.ports"_s, u"  "_s)).isEmpty());
    // Returns the parser's message as a value, where run would throw it.
    EXPECT_EQ(local.queryProblem(u"localdev.down"_s, u"port:0"_s),
              u"port:0 is not a port: write one from 1 to 65535, like port:3000."_s);
}

TEST_F(LocalDevProviderTest, NoConnectorStopsAValidCheck)
{
    try {
        // The body is valid, so the error can come just from the missing connector. Its category
        // marks it as a setup problem.
        provider(std::make_shared<FixedSource>()).run(monitor(u"localdev.conflicts"_s, u"port:any"_s), {});
        FAIL();
    } catch (const LocalDevError &error) {
        EXPECT_EQ(error.message(), u"No Local dev connector yet. Add one in Connectors."_s);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::configuration);
    }
}

TEST(LocalDevItems, SavedCellsDescribeTheAlert)
{
    // With no saved program list the title falls back to 2 programs. The empty second argument
    // means nobody looked at the present state, so the detail is not live.
    const std::optional<ItemDetail> conflict = LocalDevItems::conflict(SavedFields({{u"PORT"_s, u"3000"_s}}), std::nullopt);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->title, u"2 programs on port 3000"_s);
    EXPECT_EQ(conflict->reference, u"Port 3000"_s);
    EXPECT_FALSE(conflict->isLive);

    struct NowCase {
        QStringList now;
        QString state;
        QString fact;
    };
    // It takes at least two current holders to remain a conflict. An empty list is different from
    // an absent one: it means a look was made and nothing listens.
    for (const NowCase &c : QList<NowCase>{{{}, u"Cleared"_s, u"nothing listens"_s},
                                           {{u"node (pid 1) on *"_s}, u"Cleared"_s, u"node (pid 1) on *"_s},
                                           {{u"a"_s, u"b"_s}, u"Conflict"_s, u"a, b"_s}}) {
        const std::optional<ItemDetail> live = LocalDevItems::conflict(
            SavedFields({{u"PORT"_s, u"3000"_s}, {u"PROGRAMS"_s, u"x"_s}, {u"PIDS"_s, u"1"_s}}), c.now);
        EXPECT_EQ(live->state, c.state);
        EXPECT_EQ(live->facts, (QList<ItemDetail::Fact>{{u"Programs"_s, u"x"_s}, {u"Now"_s, c.fact}, {u"PIDs"_s, u"1"_s}}));
        EXPECT_TRUE(live->isLive);
    }

    const SavedFields timedOut({{u"TARGET"_s, u"localhost:3000"_s}, {u"STATE"_s, u"timed out"_s},
                                {u"URL"_s, u"http://example.com/"_s}});
    const std::optional<ItemDetail> server = LocalDevItems::server(timedOut, std::nullopt);
    EXPECT_EQ(server->state, u"Timed out"_s);
    EXPECT_EQ(server->tone, ItemDetail::Tone::failed);
    EXPECT_EQ(server->facts, (QList<ItemDetail::Fact>{{u"Server"_s, u"localhost:3000"_s}, {u"When alerted"_s, u"timed out"_s}}));
    // The saved URL names a host other than this computer, and the detail offers no link for it.
    EXPECT_FALSE(server->url);
    const std::optional<ItemDetail> up = LocalDevItems::server(timedOut, LocalProbe::up());
    EXPECT_EQ(up->state, u"Up"_s);
    EXPECT_EQ(up->facts.last(), (ItemDetail::Fact{u"Now"_s, u"answering"_s}));
    // The title keeps describing the alert as it was raised, while the state and the Now fact
    // follow the fresh probe.
    EXPECT_EQ(up->title, u"localhost:3000 is down"_s);

    const SavedFields heavy({{u"PROGRAM"_s, u"java"_s}, {u"RULE"_s, u"memory above 4 GB"_s}, {u"PID"_s, u"7"_s}});
    const auto using_ = [](quint64 memory) { return LocalProcess{7, u"java"_s, std::nullopt, memory, std::nullopt}; };
    EXPECT_EQ(LocalDevItems::process(heavy, LocalDevItems::ProcessLookup(std::in_place, using_(3 * GB)))->state, u"Cleared"_s);
    // The limit itself is not over it: 4 GB against "above 4 GB" has cleared, and 5 GB has not.
    EXPECT_EQ(LocalDevItems::process(heavy, LocalDevItems::ProcessLookup(std::in_place, using_(4 * GB)))->state, u"Cleared"_s);
    EXPECT_EQ(LocalDevItems::process(heavy, LocalDevItems::ProcessLookup(std::in_place, using_(5 * GB)))->state, u"Over"_s);
    // The lookup has two levels. An outer value with an empty inner one means the process was
    // looked for and is gone; a plain nullopt would leave the outer level empty. The in_place tag
    // is what builds the first form.
    const std::optional<ItemDetail> gone =
        LocalDevItems::process(heavy, LocalDevItems::ProcessLookup(std::in_place, std::nullopt));
    EXPECT_EQ(gone->state, u"Gone"_s);
    EXPECT_EQ(gone->facts[1], (ItemDetail::Fact{u"Now"_s, u"no longer running"_s}));
    EXPECT_EQ(gone->title, u"java uses too much"_s);
    // A CPU rule does not hold when the process has no CPU reading.
    EXPECT_FALSE(LocalDevItems::holds(u"CPU above 90%"_s, using_(GB)));
    // A limit that cannot be read counts as still holding, so an alert is not reported as cleared
    // on a rule nobody could check.
    EXPECT_TRUE(LocalDevItems::holds(u"memory above lots"_s, using_(GB)));
}

TEST_F(LocalDevProviderTest, LiveDetailsLookAgain)
{
    auto source = std::make_shared<FixedSource>();
    source->listenerList = {{3000, u"*"_s, 5, u"node"_s, std::nullopt, std::nullopt},
                            {3000, u"*"_s, 9, u"vite"_s, std::nullopt, std::nullopt}};
    source->processList = {{7, u"java"_s, std::nullopt, 5 * GB, 40.0}};
    source->probe = LocalProbe::down(u"refused"_s);
    const LocalDevProvider local = provider(source);
    try {
        // A live detail needs a connector even when the row itself is complete.
        local.detail({{u"PORT"_s, u"3000"_s}}, u"localdev.conflicts"_s, std::nullopt);
        FAIL();
    } catch (const LocalDevError &error) {
        EXPECT_EQ(error, LocalDevError::noConnector(std::nullopt));
    }
    local.add({{u"name"_s, u"local"_s}});

    const ItemDetail conflict = local.detail({{u"PORT"_s, u"3000"_s}}, u"localdev.conflicts"_s, std::nullopt);
    EXPECT_EQ(conflict.state, u"Conflict"_s);
    EXPECT_EQ(conflict.facts, (QList<ItemDetail::Fact>{{u"Now"_s, u"node (pid 5) on *, vite (pid 9) on *"_s}}));

    // The match needs both port and program: vite is among the listeners on 3000 and deno is not.
    EXPECT_EQ(local.detail({{u"PORT"_s, u"3000"_s}, {u"PROGRAM"_s, u"vite"_s}}, u"localdev.ports"_s, u"local"_s).state,
              u"Listening"_s);
    EXPECT_EQ(local.detail({{u"PORT"_s, u"3000"_s}, {u"PROGRAM"_s, u"deno"_s}}, u"localdev.ports"_s, u"local"_s).state,
              u"Stopped"_s);
    // A saved port that is not a number matches no listener and reads as stopped instead of
    // raising an error.
    EXPECT_EQ(local.detail({{u"PORT"_s, u"abc"_s}, {u"PROGRAM"_s, u"node"_s}}, u"localdev.ports"_s, u"local"_s).state,
              u"Stopped"_s);

    const ItemDetail down = local.detail({{u"TARGET"_s, u"localhost:3000"_s}, {u"PORT"_s, u"3000"_s}}, u"localdev.down"_s,
                                         std::nullopt);
    EXPECT_EQ(down.state, u"Refused"_s);
    // Without a saved URL the port cell chooses the probe, so the port method was called and not
    // the URL one.
    EXPECT_EQ(source->probed, QStringList{u"3000"_s});
    try {
        local.detail({{u"TARGET"_s, u"x"_s}, {u"URL"_s, u"http://example.com/"_s}}, u"localdev.down"_s, std::nullopt);
        FAIL();
    } catch (const LocalDevError &error) {
        EXPECT_EQ(error.message(), u"This alert's row does not say which port, server or process it is about."_s);
    }

    const ItemDetail heavy = local.detail(
        {{u"PROGRAM"_s, u"java"_s}, {u"PID"_s, u"7"_s}, {u"RULE"_s, u"CPU above 90%"_s}, {u"CPU"_s, u"120%"_s}},
        u"localdev.heavy"_s, std::nullopt);
    // The process still uses 5 GB, but the saved rule is about CPU, and 40% is below 90%. The
    // reading from the alert is kept beside the present one.
    EXPECT_EQ(heavy.state, u"Cleared"_s);
    EXPECT_EQ(heavy.facts, (QList<ItemDetail::Fact>{{u"Rule"_s, u"CPU above 90%"_s}, {u"Memory now"_s, u"5 GB"_s},
                                                    {u"CPU now"_s, u"40%"_s}, {u"CPU when alerted"_s, u"120%"_s},
                                                    {u"PID"_s, u"7"_s}}));
    // One entry shows that none of the earlier details read the process list, and that this one
    // asked for a CPU sample.
    EXPECT_EQ(source->sampled, QList<bool>{true});
    // A row without a pid cannot be matched to a process, so it counts as gone.
    EXPECT_EQ(local.detail({{u"PROGRAM"_s, u"java"_s}}, u"localdev.heavy"_s, std::nullopt).state, u"Gone"_s);
    EXPECT_THROW(local.detail({}, u"localdev.disk"_s, std::nullopt), LocalDevError);
    // For an unknown monitor type item returns nothing, where detail throws.
    EXPECT_FALSE(local.item({{u"PORT"_s, u"1"_s}}, u"localdev.disk"_s));
}

TEST(LocalDevQueryForms, ReadAndWriteBodies)
{
    EXPECT_EQ(LocalDevConflictsForm().query(), u"port:any"_s);
    // Any letter case and an empty body all read as the default form.
    for (const QString &body : {u"port:any"_s, u"port:ANY"_s, QString()})
        EXPECT_EQ(LocalDevConflictsForm::fromQuery(body), LocalDevConflictsForm()) << body.toStdString();
    EXPECT_FALSE(LocalDevConflictsForm::fromQuery(u"program:node"_s));

    const std::optional<LocalDevPortsForm> ports =
        LocalDevPortsForm::fromQuery(u"port:3000-3999 program:node program:vite"_s);
    ASSERT_TRUE(ports);
    EXPECT_EQ(*ports, (LocalDevPortsForm{u"3000-3999"_s, {u"node"_s, u"vite"_s}}));
    EXPECT_EQ(ports->query(), u"port:3000-3999 program:node program:vite"_s);
    // An empty port field is written as port:any and an empty program entry is skipped.
    EXPECT_EQ((LocalDevPortsForm{QString(), {u"node"_s, QString()}}).query(), u"port:any program:node"_s);
    EXPECT_FALSE(LocalDevPortsForm::fromQuery(u"port:1 port:2"_s));
    // The form keeps the port text as typed and does not validate it. A repeated port word, as
    // above, has no place in the form and yields nothing.
    EXPECT_EQ(LocalDevPortsForm::fromQuery(u"port:abc"_s)->ports, u"abc"_s);

    const LocalDevHeavyForm heavy{u"4 GB"_s, u"90 %"_s, {}};
    EXPECT_EQ(heavy.query(), u"memory:4GB cpu:90%"_s);
    // Writing removes inner spaces and reading drops the percent sign, so the round trip turns "90
    // %" into "90" and does not give back the original form.
    EXPECT_EQ(LocalDevHeavyForm::fromQuery(heavy.query()), (LocalDevHeavyForm{u"4GB"_s, u"90"_s, {}}));
    EXPECT_EQ(LocalDevHeavyForm().query(), QString());

    const std::optional<LocalDevDownForm> url = LocalDevDownForm::fromQuery(u"url:http://localhost:3000/health"_s);
    EXPECT_EQ(url, (LocalDevDownForm{u"url"_s, QString(), u"http://localhost:3000/health"_s}));
    EXPECT_FALSE(LocalDevDownForm::fromQuery(u"port:3000 url:http://localhost:3000"_s));
    // The first field decides which value is written. In url mode the filled port is ignored, so
    // an empty URL gives an empty body; a mode other than url writes the port.
    EXPECT_EQ((LocalDevDownForm{u"url"_s, u"3000"_s, QString()}).query(), QString());
    EXPECT_EQ((LocalDevDownForm{u"other"_s, u"3000"_s, u"x"_s}).query(), u"port:3000"_s);
}

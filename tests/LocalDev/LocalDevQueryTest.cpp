/*
 * Checks the query language of the local development monitors and the result rows built from it,
 * without touching the system. Monitor bodies go through the parser, which gives port sets,
 * targets and limits or throws an error whose exact text is compared. The parsed queries are then
 * applied to hand-written listeners, processes and probes. Expected rows are compared cell by
 * cell, so column order, empty cells and sort order are all part of what is tested.
 */
#include "Connectors/MemorySize.h"
#include "LocalDev/LocalDevQuery.h"
#include "LocalDev/LocalDevRows.h"
#include "LocalDev/LocalDevSource.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Returns the parser's message for a bad body, or the word accepted if it parsed, so a body
// wrongly let through shows up as a readable mismatch. Exceptions of other types are not caught
// and fail the test.
QString refusal(const QString &kind, const QString &body)
{
    try {
        LocalDevQuery::parse(kind, body);
    } catch (const LocalDevError &error) {
        return error.message();
    }
    return u"accepted"_s;
}

const QString conflicts = u"localdev.conflicts"_s;
const QString portsKind = u"localdev.ports"_s;
const QString down = u"localdev.down"_s;
const QString heavy = u"localdev.heavy"_s;

// Leaving out the parent or the folder means it is unknown, which matters for grouping: a process
// without a known parent cannot be joined to another one.
PortListener listener(int port, const QString &address, qint32 pid, const QString &program,
                      std::optional<qint32> parent = std::nullopt, std::optional<QString> folder = std::nullopt)
{
    return PortListener{port, address, pid, program, parent, std::move(folder)};
}

// Stands in for the home folder shortening passed to the row builders. The prefix has 7
// characters, so /home/u/app becomes ~ followed by /app.
QString tilde(const QString &path)
{
    return path.startsWith(u"/home/u") ? u'~' + path.mid(7) : path;
}

constexpr quint64 gigabyte = 1024ull * 1024 * 1024;

} // namespace

TEST(LocalDevQuery, ReadsPortSets)
{
    using R = PortSet::Range;
    struct Case {
        QString word;
        PortSet set;
    };
    // A single port is stored as a range with equal ends. Repeated ports are kept and not merged,
    // and a leading plus sign is accepted as part of the number.
    const QList<Case> cases{
        {u"ANY"_s, PortSet::any()},
        {u"3000"_s, PortSet::some({R{3000, 3000}})},
        {u"3000,5432,8000-8999"_s, PortSet::some({R{3000, 3000}, R{5432, 5432}, R{8000, 8999}})},
        {u"3000,3000"_s, PortSet::some({R{3000, 3000}, R{3000, 3000}})},
        {u"+3000"_s, PortSet::some({R{3000, 3000}})},
        {u"3000-3000"_s, PortSet::some({R{3000, 3000}})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LocalDevQuery::parse(conflicts, u"port:"_s + c.word).ports, c.set) << c.word.toStdString();

    // Covers both ends just outside 1 to 65535, empty parts left by stray commas, and ranges with
    // a missing or an extra end. The message repeats the whole word, not just the part that
    // failed.
    for (const QString &bad : {u"3000,"_s, u"3000,,4000"_s, u"0"_s, u"65536"_s, u"-5"_s, u"3000-"_s, u"3000-3999-4000"_s})
        EXPECT_EQ(refusal(conflicts, u"port:"_s + bad),
                  u"port:"_s + bad
                      + u" is not a port: write one from 1 to 65535 (3000), several (3000,5432), a range (3000-3999), "
                        u"or any."_s);
    // The value is lowercased before it is quoted. Nine characters cover "port:abc" and the space
    // after it.
    EXPECT_EQ(refusal(conflicts, u"port:ABC"_s).left(9), u"port:abc "_s);
    // Both ends are valid ports here, so the reversed order gets a message of its own.
    EXPECT_EQ(refusal(conflicts, u"port:3999-3000"_s), u"port:3999-3000: a range goes from low to high, like 3000-3999."_s);
    EXPECT_EQ(PortSet::any().label(), u"Every port"_s);
    EXPECT_EQ(PortSet::some({R{3000, 3000}, R{8000, 8999}}).label(), u"3000, 8000-8999"_s);
}

TEST(LocalDevQuery, RefusesBodiesAKindCannotRun)
{
    struct Case {
        QString kind;
        QString body;
        QString message;
    };
    // Some rows give two faults at once to fix which is reported first. For port:x with a url it
    // is the clash of the two words, before the bad port is looked at; for memory:x with cpu:y it
    // is the memory size. The down kind watches one server, so a range and any are refused there
    // although the other kinds accept them.
    const QList<Case> cases{
        {u"localdev.disk"_s, u"port:1"_s, u"This version does not know the monitor type localdev.disk."_s},
        {conflicts, QString(), u"Say which ports: port:any for every port, or a range like port:3000-3999."_s},
        {portsKind, QString(), u"Say which ports or programs: port:any, port:3000-9999 or program:node."_s},
        {down, u"port:x url:http://localhost:3000"_s, u"Give port: or url:, not both: a monitor watches one server."_s},
        {down, QString(), u"Say which server: port:3000, or url:http://localhost:3000/health."_s},
        {down, u"port:3000-3999"_s, u"port:3000-3999 is not a port: write one from 1 to 65535, like port:3000."_s},
        {down, u"port:any"_s, u"port:any is not a port: write one from 1 to 65535, like port:3000."_s},
        {down, u"url:https://example.com/health"_s,
         u"url: is a server on this computer: localhost, *.localhost, 127.0.0.1 or ::1, like "
         u"url:http://localhost:3000/health."_s},
        {heavy, QString(), u"Say what is too much: memory:4GB, cpu:90%, or both."_s},
        {heavy, u"memory:x cpu:y"_s, u"memory:x is not a size: write one with its unit, like memory:4GB or memory:512MB."_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(refusal(c.kind, c.body), c.message) << c.body.toStdString();
    // The shared word parser answers first for a key the kind does not take.
    EXPECT_TRUE(refusal(conflicts, u"program:node"_s).startsWith(u"Unknown filter \"program:\""_s));
    EXPECT_TRUE(refusal(portsKind, u"port:1 port:2"_s).startsWith(u"port: is given twice"_s));
}

TEST(LocalDevQuery, ReadsTargetsSizesAndShares)
{
    EXPECT_EQ(LocalDevQuery::parse(down, u"port:3000"_s).target, LocalDevQuery::Target::atPort(3000));
    const LocalDevQuery health = LocalDevQuery::parse(down, u"url:http://localhost:3000/health"_s);
    // The label drops the scheme and keeps host, port and path.
    EXPECT_EQ(health.target->label(), u"localhost:3000/health"_s);
    // An IPv6 address must be in brackets, so that its colons are not taken for the port
    // separator.
    EXPECT_EQ(LocalDevQuery::parse(down, u"url:http://[::1]:8080/"_s).target->kind, LocalDevQuery::Target::Kind::url);
    EXPECT_EQ(LocalDevQuery::parse(down, u"url:http://api.localhost/health"_s).target->url.host(), u"api.localhost"_s);
    EXPECT_EQ(LocalDevQuery::parse(down, u"port:3000"_s).target->label(), u"localhost:3000"_s);

    const LocalDevQuery programs = LocalDevQuery::parse(portsKind, u"program:node program:redis*"_s);
    // Giving programs without a port word means any port, and the patterns keep their order and
    // their star.
    EXPECT_TRUE(programs.ports.isAny);
    EXPECT_EQ(programs.programs, (QStringList{u"node"_s, u"redis*"_s}));

    EXPECT_EQ(LocalDevQuery::bytes(u"4GB"_s), 4 * gigabyte);
    EXPECT_EQ(LocalDevQuery::bytes(u"512mb"_s), 536870912u);
    // Units are powers of 1024, in either case, and may be shortened to one letter. 1.5 *
    // 1073741824 is 1610612736.
    EXPECT_EQ(LocalDevQuery::bytes(u"1.5g"_s), 1610612736u);
    // The unit is required, TB and kb are not accepted, and the size must be above zero.
    for (const QString &bad : {u"4"_s, u"4TB"_s, u"4kb"_s, u"0GB"_s})
        EXPECT_THROW(LocalDevQuery::bytes(bad), LocalDevError) << bad.toStdString();
    EXPECT_EQ(LocalDevQuery::percent(u"90%"_s), 90);
    EXPECT_EQ(LocalDevQuery::percent(u"90"_s), 90);
    // Values over 100 are valid, since a process can keep more than one core busy.
    EXPECT_EQ(LocalDevQuery::percent(u"250%"_s), 250);
    for (const QString &bad : {u"0"_s, u"-10%"_s, u"90%%"_s, u"abc"_s})
        EXPECT_EQ(refusal(heavy, u"cpu:"_s + bad),
                  u"cpu:"_s + bad + u" is not a percentage above 0: write one like cpu:90%."_s);
    // Called directly because a space inside a monitor body separates words, so this value could
    // not arrive through one.
    EXPECT_THROW(LocalDevQuery::percent(u" 5"_s), LocalDevError);
    const LocalDevQuery cpuOnly = LocalDevQuery::parse(heavy, u"cpu:90%"_s);
    // A limit that was not given stays empty and is not zero, which would match nearly anything.
    EXPECT_FALSE(cpuOnly.memory);
    EXPECT_EQ(cpuOnly.cpu, 90);
}

TEST(LocalDevRows, GroupsListenersIntoServersAndConflicts)
{
    const LocalDevQuery every = LocalDevQuery::parse(conflicts, u"port:any"_s);
    // One process on IPv4 and IPv6: no conflict, one ports row.
    const QList<PortListener> dual{listener(3000, u"127.0.0.1"_s, 100, u"node"_s),
                                   listener(3000, u"::1"_s, 100, u"node"_s)};
    // A conflict counts servers and not listeners; both addresses belong to pid 100, so there is
    // one server.
    EXPECT_TRUE(LocalDevRows::conflicts(dual, every, tilde).rows.isEmpty());
    EXPECT_EQ(LocalDevRows::ports(dual, every, tilde).rows,
              (QList<ResultRow>{{u"3000"_s, u"node"_s, std::nullopt, u"100"_s, u"127.0.0.1, ::1"_s}}));

    // A node server with its node worker, and postgres on the same port.
    const QList<PortListener> shared{listener(3000, u"*"_s, 300, u"postgres"_s, 1, u"/home/u/db"_s),
                                     listener(3000, u"*"_s, 101, u"node"_s, 100, u"/home/u/app"_s),
                                     listener(3000, u"127.0.0.1"_s, 100, u"node"_s, 1, u"/home/u/app"_s)};
    // Pid 101 has parent 100 and the same program name, so the two form one node server, and
    // postgres is the second. That makes the count 2 although three processes listen.
    const ResultSet result = LocalDevRows::conflicts(shared, every, tilde);
    EXPECT_EQ(result.columns, LocalDevRows::conflictColumns());
    EXPECT_EQ(result.rows,
              (QList<ResultRow>{{u"3000"_s, u"node (pids 100, 101) on 127.0.0.1 and *, postgres (pid 300) on *"_s,
                                 u"2"_s, u"100, 101, 300"_s, u"~/app, ~/db"_s, u"node, postgres"_s}}));

    // Unrelated processes of one program conflict; a child of another name is its own server.
    const QList<PortListener> twins{listener(3000, u"*"_s, 200, u"node"_s), listener(3000, u"*"_s, 100, u"node"_s)};
    // With no parent link the shared name is not enough to join them. The description lists two
    // servers, while the last cell names the program once.
    EXPECT_EQ(LocalDevRows::conflicts(twins, every, tilde).rows,
              (QList<ResultRow>{{u"3000"_s, u"node (pid 100) on *, node (pid 200) on *"_s, u"2"_s, u"100, 200"_s,
                                 std::nullopt, u"node"_s}}));
    const QList<PortListener> renamed{listener(80, u"*"_s, 10, u"nginx"_s),
                                      listener(80, u"*"_s, 11, u"nginx-worker"_s, 10)};
    // Here the parent link exists but the names differ, and both must agree for processes to be
    // joined.
    EXPECT_EQ(LocalDevRows::servers(renamed).size(), 2);

    const LocalDevQuery range = LocalDevQuery::parse(conflicts, u"port:3000-3999"_s);
    // Two programs on one port would be a conflict, so an empty result shows that the range filter
    // is what removed them.
    const QList<PortListener> outside{listener(4000, u"*"_s, 1, u"a"_s), listener(4000, u"*"_s, 2, u"b"_s)};
    EXPECT_TRUE(LocalDevRows::conflicts(outside, range, tilde).rows.isEmpty());
    EXPECT_TRUE(LocalDevRows::ports(outside, range, tilde).rows.isEmpty());
}

TEST(LocalDevRows, OrdersPortsAndMatchesProgramGlobs)
{
    const QList<PortListener> listeners{listener(5432, u"*"_s, 50, u"postgres"_s),
                                        listener(3000, u"*"_s, 200, u"Redis-Server"_s),
                                        listener(3000, u"*"_s, 100, u"node"_s),
                                        listener(3001, u"*"_s, 300, u"nodemon"_s)};
    const ResultSet all = LocalDevRows::ports(listeners, LocalDevQuery::parse(portsKind, u"port:any"_s), tilde);
    QStringList order;
    // Cells are optional, so an empty one is read as an empty string.
    for (const ResultRow &row : all.rows)
        order.append(row[1].value_or(QString()));
    // Rows go by port first. Within 3000, node with pid 100 comes before Redis-Server with pid
    // 200, though the input has them reversed.
    EXPECT_EQ(order, (QStringList{u"node"_s, u"Redis-Server"_s, u"nodemon"_s, u"postgres"_s}));
    const ResultSet globbed =
        LocalDevRows::ports(listeners, LocalDevQuery::parse(portsKind, u"program:NODE program:redis*"_s), tilde);
    // Patterns ignore case and must cover the whole name: NODE matches node but not nodemon, while
    // the star lets redis* reach Redis-Server. Postgres matches neither.
    ASSERT_EQ(globbed.rows.size(), 2);
    EXPECT_EQ(globbed.rows[0][1], u"node"_s);
    EXPECT_EQ(globbed.rows[1][1], u"Redis-Server"_s);
}

TEST(LocalDevRows, HeavyAndDownRows)
{
    const LocalDevQuery both = LocalDevQuery::parse(heavy, u"memory:4GB cpu:90%"_s);
    // Each process tests one case. The first sits exactly at 4 GB and 10%, so it is above neither
    // limit and gives no row. The second breaks both limits. The third has no CPU reading, so the
    // CPU rule cannot apply to it.
    const QList<LocalProcess> processes{{10, u"exact"_s, std::nullopt, 4 * gigabyte, 10.0},
                                        {30, u"java"_s, u"/home/u/app"_s, 5 * gigabyte, 153.2},
                                        {20, u"idle"_s, std::nullopt, 5 * gigabyte, std::nullopt}};
    const ResultSet rows = LocalDevRows::heavy(processes, both, tilde);
    // A process gets one row for each limit it breaks, so java appears twice, memory before CPU.
    // 153.2 is shown as 153%.
    EXPECT_EQ(rows.rows, (QList<ResultRow>{
                             {u"idle"_s, u"5 GB"_s, std::nullopt, u"20"_s, u"memory above 4 GB"_s, u"5 GB of memory"_s,
                              std::nullopt, u"met"_s},
                             {u"java"_s, u"5 GB"_s, u"153%"_s, u"30"_s, u"memory above 4 GB"_s, u"5 GB of memory"_s,
                              u"~/app"_s, u"met"_s},
                             {u"java"_s, u"5 GB"_s, u"153%"_s, u"30"_s, u"CPU above 90%"_s, u"153% CPU"_s, u"~/app"_s,
                              u"met"_s},
                         }));

    // Whole percents round a half to the even neighbour, in the rule and the value.
    const LocalDevQuery halfRule = LocalDevQuery::parse(heavy, u"cpu:90.5%"_s);
    // The value 91.5 is above the limit of 90.5. For display, 91.5 lies between 91 and 92 and goes
    // to 92, while 90.5 goes down to 90.
    const ResultSet halves = LocalDevRows::heavy({{40, u"hot"_s, std::nullopt, gigabyte, 91.5}}, halfRule, tilde);
    ASSERT_EQ(halves.rows.size(), 1);
    EXPECT_EQ(halves.rows[0][2], u"92%"_s);
    EXPECT_EQ(halves.rows[0][4], u"CPU above 90%"_s);

    const LocalDevQuery::Target port = LocalDevQuery::Target::atPort(3000);
    EXPECT_TRUE(LocalDevRows::down(LocalProbe::up(), port).rows.isEmpty());
    // A port target fills the port cell and leaves the URL cell empty. A URL target, further down,
    // does the reverse, even when its address contains a port.
    EXPECT_EQ(LocalDevRows::down(LocalProbe::down(u"refused"_s), port).rows,
              (QList<ResultRow>{{u"localhost:3000"_s, u"refused"_s, u"3000"_s, std::nullopt, u"met"_s}}));
    const LocalDevQuery::Target url = LocalDevQuery::Target::atURL(QUrl(u"http://localhost:3000/health"_s));
    EXPECT_EQ(LocalDevRows::down(LocalProbe::down(u"HTTP 500"_s), url).rows,
              (QList<ResultRow>{{u"localhost:3000/health"_s, u"HTTP 500"_s, std::nullopt,
                                 u"http://localhost:3000/health"_s, u"met"_s}}));
}

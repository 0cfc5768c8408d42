/*
 * Checks how listening sockets, running processes and reachable ports are read from a local
 * machine. Netstat text goes straight into a parser, while process data comes from a temporary
 * directory laid out like /proc, where socket inode numbers tie rows of the socket tables to the
 * descriptors of a process. The remaining tests use real sockets, the real /proc and an HTTP
 * server on a second thread. ProcLocalDev takes a fetcher for URL probes, a root directory and a
 * callable that stands for the wait between two CPU readings and returns the elapsed seconds, so a
 * test can change the tree in the middle of a sample.
 */
#include "LocalDev/LocalDevSource.h"
#include "TestSupport/TestSupport.h"
#include "Transports/HTTP.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Turns a refused table into its message, so one comparison covers both outcomes, and checks the
// error's category on the way.
QString netstatError(const QString &text)
{
    try {
        NetstatTable::listening(text);
    } catch (const LocalDevError &error) {
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::other);
        return error.message();
    }
    // Matches none of the expected messages, so a table that is wrongly accepted fails the
    // caller's comparison.
    return u"no failure"_s;
}

// A /proc-like tree a test writes, so listeners and processes are read
// from known files.
class ProcTree {
public:
    ProcTree()
    {
        // root is declared before dir and so is constructed first; it can take the path here in
        // the body, but not in an initializer list.
        root = dir.path();
        QDir(root).mkpath(u"net"_s);
        copy(u"localdev/proc-net-tcp.txt"_s, u"net/tcp"_s);
        copy(u"localdev/proc-net-tcp6.txt"_s, u"net/tcp6"_s);
    }

    // Writes one process directory. The inodes are what tie the process to rows of net/tcp and
    // net/tcp6: a row whose inode no process lists has no known owner.
    void process(qint32 pid, const QByteArray &comm, const QString &exe, qint32 parent, const QString &cwd,
                 quint64 rssKB, quint64 utime, const QList<quint64> &socketInodes = {})
    {
        const QString folder = root + u'/' + QString::number(pid);
        QDir(folder).mkpath(u"fd"_s);
        write(folder + u"/comm"_s, comm + '\n');
        setTicks(pid, utime, comm, parent);
        // VmRSS is in kB, while the processes test expects bytes: 2048 here is read back as 2048 *
        // 1024.
        write(folder + u"/status"_s, "Name:\t" + comm + "\nVmRSS:\t  " + QByteArray::number(rssKB) + " kB\n");
        // Both links may dangle. A symbolic link stores its target as text, so /srv/app need not
        // exist on the computer running the test.
        QFile::link(exe, folder + u"/exe"_s);
        QFile::link(cwd, folder + u"/cwd"_s);
        // Numbering starts after the three standard streams; inodes {111, 555} become fd/3 and
        // fd/4.
        int fd = 3;
        for (const quint64 inode : socketInodes)
            QFile::link(u"socket:["_s + QString::number(inode) + u']', folder + u"/fd/"_s + QString::number(fd++));
    }

    // Replaces the whole stat file, so a later call moves a process's CPU time forward. Name and
    // parent are rewritten too and must be passed again to keep them. The system time after utime
    // stays 0, which leaves utime as the total.
    void setTicks(qint32 pid, quint64 utime, const QByteArray &comm = "x", qint32 parent = 1)
    {
        // Fields after the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime.
        write(root + u'/' + QString::number(pid) + u"/stat"_s,
              QByteArray::number(pid) + " (" + comm + ") S " + QByteArray::number(parent) + " 1 1 0 -1 0 0 0 0 0 "
                  + QByteArray::number(utime) + " 0 0 0\n");
    }

    QString root;

private:
    void copy(const QString &fixture, const QString &to) { write(root + u'/' + to, TestSupport::readFixture(fixture)); }
    // ASSERT_TRUE returns from this helper alone: a failed open marks the test as failed, but the
    // caller carries on.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir dir;
};

// A loopback listener on a port the system picks.
class Listener {
public:
    // Binds and listens at once. Port 0 asks the system for a free port, and ok tells whether both
    // steps worked, so tests check it before using the port.
    explicit Listener(bool ipv6 = false, int port = 0)
    {
        fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // sockaddr_storage is large and aligned enough for either family, so one buffer serves
        // both bind and getsockname.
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
        ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(fd, 4) == 0;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        // The requested port may have been 0, so the real one is read from the bound address and
        // turned from network to host byte order.
        this->port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port
                                : reinterpret_cast<sockaddr_in *>(&address)->sin_port);
    }
    ~Listener() { close(); }
    // Can be called twice: fd becomes -1, so the destructor does not close a number the system may
    // have given to another file since.
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int fd = -1;
    int port = 0;
    bool ok = false;
};

} // namespace

// List equality covers order as well as content. A wildcard address stays "*", and a link-local
// address keeps its %lo0 interface.
TEST(NetstatTable, ReadsListeningRowsUnderAProcessPidColumn)
{
    const QList<ListeningSocket> sockets =
        NetstatTable::listening(QString::fromUtf8(TestSupport::readFixture(u"localdev/netstat-process-pid.txt"_s)));
    EXPECT_EQ(sockets, (QList<ListeningSocket>{{5432, u"127.0.0.1"_s, 812},
                                               {3000, u"::1"_s, 4120},
                                               {631, u"fe80::1%lo0"_s, 77},
                                               {8080, u"*"_s, 4411}}));
}

TEST(NetstatTable, ReadsAPidColumnAndRefusesOtherTables)
{
    EXPECT_EQ(NetstatTable::listening(QString::fromUtf8(TestSupport::readFixture(u"localdev/netstat-pid.txt"_s))),
              (QList<ListeningSocket>{{6379, u"127.0.0.1"_s, 555}}));
    EXPECT_EQ(netstatError(u"tcp4 0 0 127.0.0.1.1 *.* LISTEN 1\n"_s), u"netstat printed no column header."_s);
    // The heading row lacks a state column. In the message, two-word headings are joined with a
    // hyphen, so the columns can be told apart.
    EXPECT_EQ(netstatError(u"Proto Local Address Foreign Address pid\n"_s),
              u"netstat's columns are not the ones Quenlark reads: Proto Local-Address Foreign-Address pid."_s);
    EXPECT_EQ(netstatError(u"Proto Local Address pid (state)\n"_s),
              u"netstat's columns are not the ones Quenlark reads: Proto Local-Address pid (state)."_s);
    // Address and port are joined by a dot here. "*" is not a port number, so there is nothing to
    // split off.
    EXPECT_EQ(NetstatTable::split(u"*.*"_s), std::nullopt);
    EXPECT_EQ(NetstatTable::split(u"::1.3000"_s), (std::pair{u"::1"_s, 3000}));
}

TEST(ProcLocalDev, ListenersComeFromTheSocketTablesAndFileDescriptors)
{
    ProcTree tree;
    // 100 and its forked worker 101 share socket 111; 100 also holds the
    // IPv6 socket 555. 200's 15-byte name is completed from its executable.
    // No process here holds socket 333 (another user's, whose descriptors
    // cannot be read): it still listens, under an unknown program.
    tree.process(100, "node", u"/usr/bin/node"_s, 1, u"/"_s, 2048, 10, {111, 555});
    tree.process(101, "node", u"/usr/bin/node"_s, 100, u"/srv/app"_s, 1024, 5, {111});
    tree.process(200, "postgres-server", u"/usr/lib/postgres-server-15"_s, 1, u"/var/db"_s, 4096, 0, {222, 666});
    const ProcLocalDev source(nullptr, tree.root, [] { return 1.0; });

    const QList<PortListener> listeners = source.listeners();
    // Socket 111 is credited to 100 and not to its child 101. A working directory of "/" gives no
    // folder, and port 3000 appears twice because its IPv4 and IPv6 sockets are separate rows.
    EXPECT_EQ(listeners, (QList<PortListener>{
                             {3000, u"127.0.0.1"_s, 100, u"node"_s, 1, std::nullopt},
                             {5432, u"*"_s, 200, u"postgres-server-15"_s, 1, u"/var/db"_s},
                             {8080, u"127.0.0.1"_s, 0, u"unknown"_s, std::nullopt, std::nullopt},
                             {3000, u"::1"_s, 100, u"node"_s, 1, std::nullopt},
                             {8081, u"*"_s, 200, u"postgres-server-15"_s, 1, u"/var/db"_s},
                         }));
}

TEST(ProcLocalDev, ProcessesCarryMemoryAndASampledCPUShare)
{
    ProcTree tree;
    tree.process(100, "node", u"/usr/bin/node"_s, 1, u"/srv/app"_s, 2048, 10);
    tree.process(101, "worker", u"/usr/bin/worker"_s, 100, u"/"_s, 1024, 50);
    // The stat file counts CPU time in clock ticks, so this many ticks make one second.
    const qint64 ticks = ::sysconf(_SC_CLK_TCK);
    // Runs between the two CPU readings and reports 2.0 seconds without waiting.
    const ProcLocalDev source(nullptr, tree.root, [&] {
        // Over the "two seconds" of the sample, 100 uses one second of CPU
        // and 101 ends.
        tree.setTicks(100, 10 + quint64(ticks), "node", 1);
        QDir(tree.root + u"/101"_s).removeRecursively();
        return 2.0;
    });

    // Must come before the sampled call, whose callable deletes 101. Without sampling the CPU
    // share stays empty.
    const QList<LocalProcess> unsampled = source.processes(false);
    EXPECT_EQ(unsampled, (QList<LocalProcess>{{100, u"node"_s, u"/srv/app"_s, 2048 * 1024, std::nullopt},
                                              {101, u"worker"_s, std::nullopt, 1024 * 1024, std::nullopt}}));
    const QList<LocalProcess> sampled = source.processes(true);
    // 101 was gone at the second reading, so it is left out. The assertion also keeps first() from
    // running on an empty list.
    ASSERT_EQ(sampled.size(), 1);
    EXPECT_EQ(sampled.first().pid, 100);
    // One second of CPU over two seconds is 50 percent. The -1 makes a missing share fail the
    // comparison.
    EXPECT_DOUBLE_EQ(sampled.first().cpu.value_or(-1), 50.0);
}

TEST(ProcLocalDev, ReadsThisComputersOwnListener)
{
    Listener listener;
    ASSERT_TRUE(listener.ok);
    // With no root given this reads the computer's real /proc, so other programs' listeners may be
    // in the list and the test looks for its own port.
    const QList<PortListener> listeners = ProcLocalDev(nullptr).listeners();
    const auto found = std::find_if(listeners.cbegin(), listeners.cend(),
                                    [&](const PortListener &l) { return l.port == listener.port; });
    ASSERT_NE(found, listeners.cend());
    EXPECT_EQ(found->pid, ::getpid());
    EXPECT_EQ(found->address, u"127.0.0.1"_s);
    // A run started from "/" expects no folder, the same rule as for the processes in the written
    // tree.
    EXPECT_EQ(found->folder, QDir::currentPath() == u"/" ? std::nullopt : std::optional(QDir::currentPath()));
}

TEST(ProcLocalDev, ProbesPorts)
{
    const ProcLocalDev source(nullptr);
    // 0 and 65536 lie just outside the valid range of 1 to 65535.
    EXPECT_EQ(source.probePort(0), LocalProbe::down(u"not a port"_s));
    EXPECT_EQ(source.probePort(65536), LocalProbe::down(u"not a port"_s));
    // Listens on ::1 alone, so the probe can succeed only if it tries IPv6 as well as 127.0.0.1.
    Listener ipv6Only(true);
    ASSERT_TRUE(ipv6Only.ok);
    EXPECT_EQ(source.probePort(ipv6Only.port), LocalProbe::up());
    const int port = ipv6Only.port;
    ipv6Only.close();
    EXPECT_EQ(source.probePort(port), LocalProbe::down(u"refused"_s));
}

TEST(ProcLocalDev, ProbesLocalAddresses)
{
    httplib::Server server;
    server.Get("/health", [](const httplib::Request &, httplib::Response &res) { res.status = 204; });
    // The target would answer 204, so the expected "HTTP 301" shows that the probe judges the
    // redirect itself and does not follow it.
    server.Get("/moved", [](const httplib::Request &, httplib::Response &res) {
        res.status = 301;
        res.set_header("Location", "/health");
    });
    server.Get("/big", [](const httplib::Request &, httplib::Response &res) {
        // A 6 MB answer must still count as up: the size of the body says nothing about whether
        // the server is reachable.
        res.set_content(std::string(6 * 1024 * 1024, 'x'), "text/plain");
    });
    // Binding before the thread starts makes the port known here; the thread then just serves on
    // it.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    // Waits until the server loop runs, so that the probes and the later stop() meet a running
    // server.
    while (!server.is_running())
        std::this_thread::yield();

    const ProcLocalDev source(std::make_shared<URLSessionFetcher>(10));
    const QString base = u"http://127.0.0.1:"_s + QString::number(port);
    EXPECT_EQ(source.probeURL(QUrl(base + u"/health"_s)), LocalProbe::up());
    EXPECT_EQ(source.probeURL(QUrl(base + u"/moved"_s)), LocalProbe::down(u"HTTP 301"_s));
    EXPECT_EQ(source.probeURL(QUrl(base + u"/big"_s)), LocalProbe::up());
    // Ends listen_after_bind, which lets join() return. The port is then closed, and the same
    // address is refused.
    server.stop();
    thread.join();
    EXPECT_EQ(source.probeURL(QUrl(base + u"/health"_s)), LocalProbe::down(u"refused"_s));
}

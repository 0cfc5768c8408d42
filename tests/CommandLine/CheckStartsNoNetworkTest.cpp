// "--check" of a database monitor builds every provider, but only the
// hosted services speak HTTP: the network layer (libcurl and the TLS and
// digest libraries it brings) is not loaded for a check that never asks it
// anything.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port nothing listens on: bound, then closed again.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

void startsNoNetworkWrite(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(CheckStartsNoNetwork, ADatabaseCheckLoadsNoHTTPLibrary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path() + QStringLiteral("/home");
    startsNoNetworkWrite(home + QStringLiteral("/watches/orders.sql"), "-- name: Orders\n-- kind: postgres.custom-sql\nSELECT 1\n");
    startsNoNetworkWrite(home + QStringLiteral("/connectors.json"),
          QStringLiteral("[{\"isDefault\":true,\"name\":\"db\",\"provider\":\"postgres\",\"settings\":{"
                         "\"host\":\"127.0.0.1\",\"port\":\"%1\",\"tls\":\"disable\",\"user\":\"reader\"}}]")
              .arg(closedPort())
              .toUtf8());
    const QString trace = dir.path() + QStringLiteral("/loader");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("HOME"), dir.path());
    // The dynamic loader lists every shared object it maps, at start and later.
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), trace);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // The check itself ran and failed on the closed port.
    EXPECT_TRUE(output.contains(QStringLiteral("Orders"))) << output.toStdString();

    QByteArray loaded;
    for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("loader.*")}, QDir::Files)) {
        QFile file(dir.path() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        loaded += file.readAll();
    }
    ASSERT_TRUE(loaded.contains("libQt6Core.so")) << "the loader's trace is empty";
#ifndef Q_PROCESSOR_X86_64
    // Only x86-64 builds load libcurl at its first call.
    if (loaded.contains("file=libcurl.so.4 [0];  needed by " QUENLARK_EXECUTABLE))
        GTEST_SKIP() << "this build links libcurl at start (no lazy loading on this processor)";
#endif
    EXPECT_FALSE(loaded.contains("libcurl")) << "the network layer was started";
}

} // namespace

// "--check" of Docker monitors: the real quenlark executable reads a fake
// container engine on a Unix socket named in the connector's settings.

#include "LocalDev/DockerEngineFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Scripts a container list and two inspect answers, writes one connector and three watch files
// into a temporary home, then runs the child once and compares its report line by line. The socket
// lives in that same home, and its path goes into the connector file, so the engine is set up
// first. The helper makes the parent folder before opening, because QFile does not create it; its
// ASSERT returns from the helper alone, so the test body carries on after a failed write.
void writeDockerFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckDocker, RunsDockerMonitorsAgainstTheEngineSocket)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    DockerEngineFixture engine(home + QStringLiteral("/engine.sock"));
    ASSERT_TRUE(engine.listening());
    // The list carries bare ids; state and labels come from the inspect answers below. Container
    // aaa has exited with code 1 and is labelled shop, so project:shop finds it, while bbb is
    // running and has no label: the count is 1.
    engine.json(QStringLiteral("/containers/json?all=1"), R"([{"Id":"aaa"},{"Id":"bbb"}])");
    engine.json(QStringLiteral("/containers/aaa/json"),
                R"({"Id":"aaa","Name":"/api","State":{"Status":"exited","ExitCode":1},
                    "Config":{"Image":"shop/api:2","Labels":{"com.docker.compose.project":"shop"}}})");
    engine.json(QStringLiteral("/containers/bbb/json"), R"({"Id":"bbb","Name":"/db","State":{"Status":"running"}})");

    writeDockerFile(home + QStringLiteral("/connectors.json"),
                    "[{\"isDefault\":true,\"name\":\"docker\",\"provider\":\"docker\",\"settings\":{\"socket\":\"unix://"
                        + engine.path().toUtf8() + "\"}}]");
    writeDockerFile(home + QStringLiteral("/watches/down.sql"),
                    "-- name: Shop down\n-- kind: docker.down\nproject:shop\n");
    writeDockerFile(home + QStringLiteral("/watches/heavy.sql"),
                    "-- name: Heavy\n-- kind: docker.usage\nmemory:2GB\n");
    // The connector file defines docker and nothing else, so this watch names a connection that
    // cannot be found. It is the expected failure behind exit code 1.
    writeDockerFile(home + QStringLiteral("/watches/stopped.sql"),
                    "-- name: Elsewhere\n-- kind: docker.down\n-- connection: other\nname:*\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("HOME"), home);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    const QStringList lines = out.split(u'\n');
    // A heading, three results and the empty piece after the last newline make five. The size is
    // asserted because the indexing below would run past a shorter list.
    ASSERT_EQ(lines.size(), 5) << out.toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("\u2713 Shop down (down.sql): ran OK, 1 matching container"));
    EXPECT_EQ(lines[2], QStringLiteral("\u2713 Heavy (heavy.sql): ran OK, 0 matching containers"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("\u2717 Elsewhere (stopped.sql): "))) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral("No Docker connector named \"other\". Available: docker.")))
        << lines[3].toStdString();
    // The engine was read with GET requests on fixed paths only.
    EXPECT_TRUE(engine.requests().contains(QStringLiteral("/containers/aaa/logs?stdout=1&stderr=1&tail=30")));
}

} // namespace

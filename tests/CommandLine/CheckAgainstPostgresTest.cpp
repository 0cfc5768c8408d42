// "--check" of monitors that really run: a PostgreSQL server started by
// scripts/test and a connector whose password is in the test session's keyring.

#include "Connectors/AppIdentity.h"
#include "Connectors/Secrets.h"
#include "TestSupport/TestSupport.h"
#include "platform/Secrets/SecretServiceStore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void againstPostgresWrite(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckAgainstPostgres, RunsEachMonitorOnceAndTouchesNothingOfTheHome)
{
    QString port;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_PG_PORT", port);
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        // The connector's password must go into a keyring; only the private one
        // of scripts/test may be written.
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const QString user = TestSupport::serverSetting("QUENLARK_TEST_PG_SCRAM_USER");
    const QString database = TestSupport::serverSetting("QUENLARK_TEST_PG_DATABASE");
    const QString name = QStringLiteral("cli-") + QFileInfo(home).fileName();
    againstPostgresWrite(home + QStringLiteral("/connectors.json"),
          QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"postgres\",\"settings\":{\"database\":\"%2\","
                         "\"host\":\"127.0.0.1\",\"port\":\"%3\",\"tls\":\"require\",\"user\":\"%4\"}}]")
              .arg(name, database, port, user)
              .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("postgres/") + name;
    secrets->setSecret(TestSupport::serverSetting("QUENLARK_TEST_PG_PASSWORD"), account);

    againstPostgresWrite(home + QStringLiteral("/watches/orders.sql"),
          "-- name: Orders\n-- kind: postgres.custom-sql\nSELECT id, customer FROM orders WHERE id <= 3\n");
    againstPostgresWrite(home + QStringLiteral("/watches/one.sql"),
          "-- name: One order\n-- kind: postgres.custom-sql\n-- alert: count > 0\nSELECT id FROM orders WHERE id = 1\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    secrets->removeSecret(account);

    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()),
              QStringLiteral("Watches: ") + home + QStringLiteral("/watches\n")
                  + QStringLiteral("\u2713 One order (one.sql): ran OK, 1 matching row\n")
                  + QStringLiteral("\u2713 Orders (orders.sql): ran OK, 3 matching rows\n"));
    const QStringList left = QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{QStringLiteral("connectors.json"), QStringLiteral("watches")}));
}

} // namespace

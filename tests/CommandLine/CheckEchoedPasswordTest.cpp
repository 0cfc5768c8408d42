// "--check" of a monitor whose server echoes the password in its refusal:
// neither the password nor a long run of it reaches the text or the JSON.

#include "Connectors/AppIdentity.h"
#include "Connectors/Secrets.h"
#include "SQL/ScriptedServer.h"
#include "TestSupport/TestSupport.h"
#include "platform/Secrets/SecretServiceStore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

namespace {

const QString password = QStringLiteral("Tr0ub4dor&3-horse-battery-staple");

void echoedPasswordWrite(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Reads the start-up message and refuses the password, quoting it whole
// and a 14-character cut of it.
void refuseEchoing(ScriptedPeer &peer)
{
    const qint32 length = qFromBigEndian<qint32>(peer.read(4).constData());
    peer.read(length - 4);
    const QByteArray fields = QByteArray("SFATAL\0C28P01\0M", 15) + "password \"" + password.toUtf8()
        + "\" (begins " + password.left(14).toUtf8() + ") is wrong" + QByteArray("\0\0", 2);
    QByteArray message(5, Qt::Uninitialized);
    message[0] = 'E';
    qToBigEndian(qint32(fields.size() + 4), message.data() + 1);
    peer.write(message + fields);
    peer.readUntilClosed();
}

TEST(CheckEchoedPassword, NeverPrinted)
{
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1") {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring";
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const QString name = QStringLiteral("echo-") + QFileInfo(home).fileName();
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("postgres/") + name;
    secrets->setSecret(password, account);
    echoedPasswordWrite(home + QStringLiteral("/watches/orders.sql"),
          "-- name: Orders\n-- kind: postgres.custom-sql\nSELECT 1\n");

    for (const QStringList &arguments : {QStringList{QStringLiteral("--check")},
                                         QStringList{QStringLiteral("--check"), QStringLiteral("--json")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        ScriptedServer server(refuseEchoing);
        // Each round's server has a port of its own: the saved password is
        // held to the address it was first used with, so each round starts
        // as one whose password was just typed.
        secrets->removeSecret(account + QStringLiteral("/destination"));
        echoedPasswordWrite(home + QStringLiteral("/connectors.json"),
              QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"postgres\",\"settings\":{"
                             "\"host\":\"127.0.0.1\",\"port\":\"%2\",\"tls\":\"disable\",\"user\":\"reader\"}}]")
                  .arg(name)
                  .arg(server.port())
                  .toUtf8());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENLARK_HOME"), home);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUENLARK_EXECUTABLE), arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(server.finish(), QString());
        const QString output
            = QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError());
        EXPECT_FALSE(output.contains(password.left(12))) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("<redacted>"))) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("refused the user or the password"))) << output.toStdString();
    }
    secrets->removeSecret(account);
    secrets->removeSecret(account + QStringLiteral("/destination"));
}

} // namespace

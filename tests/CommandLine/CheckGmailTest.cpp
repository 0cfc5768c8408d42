// "--check" of a Gmail monitor: the real quenlark executable signs in to the
// private dovecot of scripts/test, reached under imap.gmail.com on loopback
// (TLS from the first byte, its certificate checked against the Gmail host),
// with the app password in the test session's keyring. Dovecot does not know
// Gmail's own search, so the check ends with Gmail's refused-search sentence:
// everything before it (routing, trust, sign-in, the mailbox marked \All)
// ran for real, and the password is never shown.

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

void writeGmailCheckFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CheckGmail, SignsInUnderGmailsHostAndSaysWhatTheServerRefused)
{
    const QString port = qEnvironmentVariable("QUENLARK_TEST_IMAP_PORT");
    if (qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") != u"1" || port.isEmpty()) {
        if (TestSupport::serversRequired())
            FAIL() << "scripts/test did not provide its private keyring and dovecot";
        GTEST_SKIP() << "needs the private keyring and dovecot that scripts/test starts";
    }
    const QString user = qEnvironmentVariable("QUENLARK_TEST_IMAP_USER");
    const QString password = qEnvironmentVariable("QUENLARK_TEST_IMAP_PASSWORD");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const QString name = QStringLiteral("gmail-") + QFileInfo(home).fileName();
    writeGmailCheckFile(home + QStringLiteral("/connectors.json"),
                        QStringLiteral("[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"gmail\",\"settings\":{"
                                       "\"email\":\"%2\"}}]")
                            .arg(name, user)
                            .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = QStringLiteral("gmail/") + name;
    secrets->setSecret(password, account);
    writeGmailCheckFile(home + QStringLiteral("/watches/unread.sql"),
                        "-- name: Unread\n-- kind: gmail.unread\nfrom:ada@example.com\n");

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLARK_HOME"), home);
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"), qEnvironmentVariable("QUENLARK_TEST_IMAP_CA"));
    env.insert(QStringLiteral("QUENLARK_TEST_HTTP_CONNECT_TO"), QStringLiteral("imap.gmail.com:993:127.0.0.1:") + port);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    secrets->removeSecret(account);

    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("\u2717 Unread (unread.sql): "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Gmail could not read this search: "))) << out.toStdString();
    EXPECT_FALSE(out.contains(password));

    // Without the test authority the server is not trusted, and nothing is sent.
    env.remove(QStringLiteral("QUENLARK_TEST_HTTP_CA_FILE"));
    secrets->setSecret(password, account);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {QStringLiteral("--check")});
    ASSERT_TRUE(process.waitForFinished(60000));
    secrets->removeSecret(account);
    const QString untrusted = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 1) << untrusted.toStdString();
    EXPECT_FALSE(untrusted.contains(QStringLiteral("Gmail could not read this search"))) << untrusted.toStdString();
    EXPECT_FALSE(untrusted.contains(password));
}

} // namespace

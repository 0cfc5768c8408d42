// The IMAP client against a real dovecot on loopback (scripts/test starts
// it): TLS from the first byte with the certificate checked, sign-in, the
// mailbox marked \All, a UTF-8 search with a literal, body structures, and a
// body read with .PEEK that leaves the message unread. Then what goes wrong:
// a bad password, an untrusted authority, a host the certificate does not
// name, a refused port and a listener that never answers.

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Gmail/GmailProvider.h"
#include "Services/Mail/IMAPSession.h"
#include "Support/URLError.h"
#include "TestSupport/TestSupport.h"
#include "Transports/CheckDeadline.h"
#include "Transports/WireStream.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct DovecotServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString ca;
};

std::optional<DovecotServer> dovecot()
{
    const QString port = qEnvironmentVariable("QUENLARK_TEST_IMAP_PORT");
    if (port.isEmpty())
        return std::nullopt;
    return DovecotServer{qEnvironmentVariable("QUENLARK_TEST_IMAP_HOST"), port.toInt(),
                         qEnvironmentVariable("QUENLARK_TEST_IMAP_USER"),
                         qEnvironmentVariable("QUENLARK_TEST_IMAP_PASSWORD"), qEnvironmentVariable("QUENLARK_TEST_IMAP_CA")};
}

WireIMAPConnector dovecotConnector(const QString &caFile)
{
    auto wire = std::make_shared<URLSessionWire>();
    wire->caFile = caFile;
    return WireIMAPConnector(wire);
}

#define REQUIRE_DOVECOT(server)                                                                                        \
    const std::optional<DovecotServer> server = dovecot();                                                             \
    if (!server) {                                                                                                     \
        if (TestSupport::serversRequired())                                                                           \
            FAIL() << "scripts/test did not start dovecot";                                                           \
        GTEST_SKIP() << "needs the dovecot that scripts/test starts";                                                 \
    }

TEST(Dovecot, ReadsMailWithoutChangingIt)
{
    REQUIRE_DOVECOT(server);
    WireIMAPConnector connector = dovecotConnector(server->ca);
    auto session = IMAPSession::open(connector, server->host, server->port, 20);
    EXPECT_TRUE(session->capability().contains(u"X-GM-EXT-1"_s));
    session->login(server->user, server->password);
    const QList<IMAPSession::Mailbox> boxes = session->list();
    const auto all = std::find_if(boxes.begin(), boxes.end(),
                                  [](const IMAPSession::Mailbox &box) { return box.attributes.contains(u"\\all"_s); });
    ASSERT_NE(all, boxes.end());
    EXPECT_EQ(all->name, u"All Mail"_s);
    EXPECT_EQ(session->examine(all->name), 3);
    EXPECT_EQ(session->uidSearch({IMAPArgument::atom(u"SUBJECT"_s), IMAPArgument::string(u"Entw\u00FCrfe"_s)}),
              QList<quint64>{2});
    EXPECT_EQ(session->uidSearch({IMAPArgument::atom(u"ALL"_s)}), (QList<quint64>{1, 2, 3}));

    const QList<IMAPSession::FetchItems> structures = session->uidFetch({2, 3}, u"(UID BODYSTRUCTURE)"_s);
    ASSERT_EQ(structures.size(), 2);
    const IMAPValue &alternative = structures[0].value(u"BODYSTRUCTURE"_s);
    ASSERT_EQ(alternative.kind, IMAPValue::Kind::list);
    EXPECT_EQ(alternative.items[2].text(), u"alternative"_s);
    const QList<IMAPSession::FetchItems> bodies = session->uidFetch({1}, u"(UID BODY.PEEK[TEXT])"_s);
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0].value(u"BODY[TEXT]"_s).bytes, "All checks passed.\r\n");
    session->logout();
    session->close();

    // A second session still finds every message unread.
    auto again = IMAPSession::open(connector, server->host, server->port, 20);
    again->login(server->user, server->password);
    again->examine(u"INBOX"_s);
    again->uidFetch({1}, u"(BODY.PEEK[])"_s);
    for (const IMAPSession::FetchItems &flags : again->uidFetch({1, 2, 3}, u"(FLAGS)"_s)) {
        for (const IMAPValue &flag : flags.value(u"FLAGS"_s).items)
            EXPECT_NE(flag.text(), u"\\Seen"_s);
    }
    again->logout();
    again->close();
}

TEST(Dovecot, ABadPasswordIsRefusedAndNeverShown)
{
    REQUIRE_DOVECOT(server);
    WireIMAPConnector connector = dovecotConnector(server->ca);
    auto session = IMAPSession::open(connector, server->host, server->port, 20);
    const QString wrong = u"wrong-Pa55"_s;
    try {
        session->login(server->user, wrong);
        FAIL();
    } catch (const IMAPError &error) {
        EXPECT_EQ(error.kind(), IMAPError::Kind::no);
        EXPECT_EQ(error.code(), u"AUTHENTICATIONFAILED"_s);
        EXPECT_FALSE(error.message().contains(wrong));
    }
    session->close();
}

TEST(Dovecot, RefusesServersItCannotTrust)
{
    REQUIRE_DOVECOT(server);
    // The system's authorities do not know the test one.
    WireIMAPConnector system = dovecotConnector(QString());
    EXPECT_THROW(IMAPSession::open(system, server->host, server->port, 20), WireCertificateError);
    // "localhost" is not among the certificate's names.
    WireIMAPConnector trusted = dovecotConnector(server->ca);
    EXPECT_THROW(IMAPSession::open(trusted, u"localhost"_s, server->port, 20), WireCertificateError);
}

TEST(Dovecot, TheGmailConnectorUnderGmailsHostName)
{
    REQUIRE_DOVECOT(server);
    // The Gmail host, reached on loopback: the certificate names it, and the
    // server announces the Gmail extensions.
    auto wire = std::make_shared<URLSessionWire>();
    wire->caFile = server->ca;
    wire->connectTo = {u"imap.gmail.com:993:127.0.0.1:"_s + QString::number(server->port)};
    QTemporaryDir dir;
    const LocalConnectorStore store(dir.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    const GmailProvider gmail(store, std::make_shared<WireIMAPConnector>(wire));
    const QString password = u"Quenlarkmailpwxx"_s; // sixteen letters, as the form wants
    FormValues form{{u"email"_s, server->user}, {u"name"_s, u"gmail_ada"_s}, {u"appPassword"_s, server->password}};
    // The test server's password is not an app password's shape; sign in directly.
    store.add(StoredConnector{u"gmail"_s, u"gmail_ada"_s, {{u"email"_s, server->user}}, false, std::nullopt},
              server->password);
    QString mailbox;
    qint64 count = -1;
    gmail.session(gmail.account(std::nullopt), [&](IMAPSession &open) {
        mailbox = GmailProvider::allMail(open);
        count = open.examine(mailbox);
    });
    EXPECT_EQ(mailbox, u"All Mail"_s);
    EXPECT_EQ(count, 3);
    // Dovecot does not know Gmail's search: the check says Gmail refused it.
    WatchDefinition definition;
    definition.kind = u"gmail.unread"_s;
    definition.body = u"is:unread"_s;
    try {
        gmail.run(definition, u"quenlark:x"_s);
        FAIL();
    } catch (const GmailError &error) {
        EXPECT_EQ(error.kind(), GmailError::Kind::refusedSearch);
    }
    // A wrong password is the refused-password sentence, and never shown.
    form[u"appPassword"_s] = password;
    try {
        gmail.test(form);
        FAIL();
    } catch (const GmailError &error) {
        EXPECT_EQ(error.kind(), GmailError::Kind::passwordRefused);
        EXPECT_FALSE(error.message().contains(password));
    }
}

TEST(IMAPTransport, RefusedPortsAndSilentListeners)
{
    // No listener: refused.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    const int port = ntohs(address.sin_port);
    WireIMAPConnector connector = dovecotConnector(QString());
    try {
        IMAPSession::open(connector, u"127.0.0.1"_s, port, 5);
        FAIL();
    } catch (const URLError &error) {
        EXPECT_EQ(error.code(), URLError::Code::cannotConnectToHost);
    }

    // A listener that takes the connection and never finishes TLS: the
    // handshake waits no longer than the read time-out...
    ASSERT_EQ(::listen(probe, 4), 0);
    QElapsedTimer timer;
    timer.start();
    try {
        IMAPSession::open(connector, u"127.0.0.1"_s, port, 0.2);
        FAIL();
    } catch (const URLError &error) {
        EXPECT_EQ(error.code(), URLError::Code::timedOut);
    }
    EXPECT_LT(timer.elapsed(), 3000);
    // ...nor past the check's deadline, whatever the time-out.
    timer.restart();
    {
        CheckScope scope(std::chrono::milliseconds(300));
        try {
            IMAPSession::open(connector, u"127.0.0.1"_s, port, 30);
            FAIL();
        } catch (const URLError &error) {
            EXPECT_EQ(error.code(), URLError::Code::timedOut);
        }
    }
    EXPECT_LT(timer.elapsed(), 5000);
    ::close(probe);
}

} // namespace

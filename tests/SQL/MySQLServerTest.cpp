// The MySQL session against the MariaDB server scripts/test starts: the
// native sign-in over each TLS mode, the switch to a sign-in the client does
// not speak, the server's error codes and read-only queries.

#include "SQL/MySQLWire.h"
#include "SQL/SQLServerError.h"
#include "SQLTestPrinting.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Connection settings shared by the tests, filled by REQUIRE_MARIADB. There is one password for
// all the test users, so the tests differ only in user name, TLS mode or a field they overwrite.
struct Server {
    QString host, database, password, ca;
    int port = 0;
};

// Declares the variable in the caller's scope and fills it inside the do block, which keeps port_
// from leaking into the test. Because it expands to a declaration plus a statement, it must stand
// at block level and not as the body of an unbraced if.
#define REQUIRE_MARIADB(server)                                                                     \
    Server server;                                                                                  \
    do {                                                                                            \
        QString port_;                                                                              \
        QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_MARIADB_PORT", port_);                               \
        server.port = port_.toInt();                                                                \
        server.host = TestSupport::serverSetting("QUENLARK_TEST_MARIADB_HOST");                     \
        server.database = TestSupport::serverSetting("QUENLARK_TEST_MARIADB_DATABASE");             \
        server.password = TestSupport::serverSetting("QUENLARK_TEST_MARIADB_PASSWORD");             \
        server.ca = TestSupport::serverSetting("QUENLARK_TEST_DB_CA");                              \
    } while (0)

QString user(const char *kind)
{
    // user("NATIVE") reads QUENLARK_TEST_MARIADB_NATIVE_USER. The outer QByteArray is a temporary
    // that lives until the full expression ends, so the pointer from constData() is valid
    // throughout the call.
    return TestSupport::serverSetting(QByteArray(QByteArray("QUENLARK_TEST_MARIADB_") + kind + "_USER").constData());
}

// The default mode is verify, so callers that leave tls out must also give attempt() a CA file
// that vouches for the server.
SQLServerLogin serverLogin(const Server &server, const QString &userName, WireTLS tls = WireTLS::verify)
{
    SQLServerLogin l;
    l.host = server.host;
    l.port = server.port;
    l.database = server.database;
    l.user = userName;
    l.password = server.password;
    l.tls = tls;
    l.timeZone = QTimeZone::utc();
    return l;
}

// Outcome of one sign-in: at most one of the three members is set. An SQLServerError keeps its
// type for later checks, while another QuenlarkError survives only as text for the failure
// message.
struct Attempt {
    std::unique_ptr<MySQLSession> session;
    std::optional<SQLServerError> error;
    QString other;

    Attempt() = default;
    // The declared destructor would suppress an implicit move, and the unique_ptr rules out
    // copying. A moved-from Attempt holds a null session, so the connection is closed by one owner
    // only.
    Attempt(Attempt &&) = default;
    ~Attempt()
    {
        if (session)
            session->close();
    }
};

// Turns a throwing open() into a value, so a test can check a refusal with the same assertions as
// a success. The CA path goes in through the wire, not the login.
Attempt attempt(const SQLServerLogin &l, const QString &ca)
{
    URLSessionWire wire;
    wire.caFile = ca;
    Attempt a;
    try {
        a.session = MySQLSession::open(l, wire);
    } catch (const SQLServerError &e) {
        a.error = e;
    } catch (const QuenlarkError &e) {
        a.other = e.message();
    }
    return a;
}

struct Outcome {
    std::optional<ResultSet> result;
    std::optional<SQLServerError> error;
};

// Catches SQLServerError only; an exception of another type passes through and fails the test.
Outcome run(MySQLSession &session, const QString &sql, qint64 limit)
{
    try {
        return {session.query(sql, limit), std::nullopt};
    } catch (const SQLServerError &e) {
        return {std::nullopt, e};
    }
}

TEST(MySQLServer, NativeSignInOverEachMode)
{
    REQUIRE_MARIADB(server);
    for (const WireTLS tls : {WireTLS::verify, WireTLS::require, WireTLS::disable}) {
        const Attempt a = attempt(serverLogin(server, user("NATIVE"), tls), server.ca);
        const std::string label = WireTLSs::rawValue(tls).toStdString();
        ASSERT_TRUE(a.session) << label << a.other.toStdString()
                               << (a.error ? a.error->message().toStdString() : std::string());
        // Checks the client's own view of encryption; the Ssl_cipher query below asks the server
        // the same question.
        EXPECT_EQ(a.session->encrypted(), tls != WireTLS::disable) << label;
        EXPECT_TRUE(a.session->serverVersion().contains(u"MariaDB"_s)) << label;
        // CURRENT_USER() gives the account the server matched, hence the host part % and not the
        // client's address. The 1 shows that the session is already read-only although the test
        // never asks for it.
        const ResultSet who = a.session->query(u"SELECT CURRENT_USER(), DATABASE(), @@session.tx_read_only"_s, 1);
        EXPECT_EQ(who.rows, (QList<ResultRow>{{user("NATIVE") + u"@%"_s, server.database, u"1"_s}})) << label;
        const ResultSet cipher = a.session->query(u"SHOW SESSION STATUS LIKE 'Ssl_cipher'"_s, 1);
        ASSERT_EQ(cipher.rows.size(), 1) << label;
        // The status value is in the second column and is empty on an unencrypted connection.
        EXPECT_EQ(cipher.rows[0][1].value_or(QString()).isEmpty(), tls == WireTLS::disable) << label;
    }
}

TEST(MySQLServer, SignInRefusals)
{
    REQUIRE_MARIADB(server);
    // Same login as a working one but without the CA file, so verify has nothing to trust the test
    // server's certificate by.
    const Attempt untrusted = attempt(serverLogin(server, user("NATIVE")), QString());
    ASSERT_TRUE(untrusted.error) << untrusted.other.toStdString();
    EXPECT_EQ(untrusted.error->errorCase(), SQLServerError::Case::untrustedCertificate);

    SQLServerLogin wrong = serverLogin(server, user("NATIVE"));
    wrong.password = u"not-the-password"_s;
    const Attempt refused = attempt(wrong, server.ca);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->errorCase(), SQLServerError::Case::passwordRefused);
    // Only the start is compared, since the server's text goes on with the client's host, which
    // varies by machine.
    EXPECT_TRUE(refused.error->message().startsWith(
        u"MySQL refused the user or the password: Access denied for user 'quenlark_native'"_s))
        << refused.error->message().toStdString();
    EXPECT_EQ(refused.error->checkCategory(), CheckErrorCategory::auth);

    const Attempt ed = attempt(serverLogin(server, user("ED25519")), server.ca);
    // Compares the optional itself, so a sign-in that succeeded fails here without an empty
    // optional being read.
    EXPECT_EQ(ed.error,
              SQLServerError::loginRefused(
                  u"this user signs in with client_ed25519, which Quenlark does not speak; use caching_sha2_password or mysql_native_password."_s));

    SQLServerLogin elsewhere = serverLogin(server, user("NATIVE"));
    // The password is right here, so the refusal concerns the database and must not be reported as
    // passwordRefused.
    elsewhere.database = u"nope"_s;
    const Attempt noAccess = attempt(elsewhere, server.ca);
    ASSERT_TRUE(noAccess.error);
    EXPECT_EQ(noAccess.error->errorCase(), SQLServerError::Case::notAllowed);

    // The limited user may hold one connection; the second is told to wait.
    const Attempt first = attempt(serverLogin(server, user("LIMITED")), server.ca);
    // The named variable keeps the first connection open while the second is tried; a temporary
    // would close it in its destructor and free the only slot.
    ASSERT_TRUE(first.session);
    const Attempt second = attempt(serverLogin(server, user("LIMITED")), server.ca);
    ASSERT_TRUE(second.error) << second.other.toStdString();
    EXPECT_EQ(second.error->errorCase(), SQLServerError::Case::tooManyConnections);
    EXPECT_TRUE(second.error->isThrottle());
    EXPECT_EQ(second.error->checkCategory(), CheckErrorCategory::rateLimited);
}

TEST(MySQLServer, ReadOnlyQueries)
{
    REQUIRE_MARIADB(server);
    SQLServerLogin l = serverLogin(server, user("NATIVE"));
    // Kathmandu is 5 hours 45 minutes ahead of UTC, so the 15:45:00 expected below is 10:00:00
    // UTC. A zone with whole hours would not show a lost minute part.
    l.timeZone = QTimeZone("Asia/Kathmandu");
    const Attempt a = attempt(l, server.ca);
    ASSERT_TRUE(a.session);
    MySQLSession &session = *a.session;

    const ResultSet orders = session.query(u"SELECT * FROM orders ORDER BY id"_s, 10);
    EXPECT_EQ(orders.columns,
              (QList<ResultColumn>{ResultColumn(u"id"_s, u"fixed"_s), ResultColumn(u"customer"_s, u"text"_s),
                                   ResultColumn(u"total"_s, u"fixed"_s), ResultColumn(u"weight"_s, u"real"_s),
                                   ResultColumn(u"placed"_s, u"text"_s), ResultColumn(u"note"_s, u"text"_s),
                                   ResultColumn(u"handler"_s, u"fixed"_s)}));
    ASSERT_EQ(orders.rows.size(), 3);
    // Cells are compared as text, so 12.50 must keep its trailing zero, and std::nullopt stands
    // for SQL NULL.
    EXPECT_EQ(orders.rows[0], (ResultRow{u"1"_s, u"Ada"_s, u"12.50"_s, u"1.5"_s, u"2024-03-01 15:45:00"_s,
                                         std::nullopt, u"1"_s}));
    // An empty note is a present, empty string and must not turn into the NULL of the row before.
    EXPECT_EQ(orders.rows[1][5], QString());
    EXPECT_EQ(orders.rows[2][1], u"Käthe"_s);
    EXPECT_FALSE(orders.isTruncated);

    // An answer without rows still carries its column list, unlike DO below, which yields no
    // result set.
    const ResultSet none = session.query(u"SELECT id FROM orders WHERE id < 0"_s, 10);
    EXPECT_EQ(none.columns.size(), 1);
    EXPECT_TRUE(none.rows.isEmpty());
    EXPECT_FALSE(none.isTruncated);

    const ResultSet ok = session.query(u"DO 1"_s, 10);
    EXPECT_TRUE(ok.columns.isEmpty());

    const Outcome insert = run(session, u"INSERT INTO orders (id) VALUES (50)"_s, 10);
    ASSERT_TRUE(insert.error);
    EXPECT_EQ(insert.error->errorCase(), SQLServerError::Case::readOnly);
    EXPECT_EQ(insert.error->checkCategory(), CheckErrorCategory::query);

    const Outcome denied = run(session, u"SELECT * FROM secrets"_s, 10);
    ASSERT_TRUE(denied.error);
    EXPECT_EQ(denied.error->errorCase(), SQLServerError::Case::notAllowed);

    const Outcome syntax = run(session, u"SELEC 1"_s, 10);
    ASSERT_TRUE(syntax.error);
    EXPECT_EQ(syntax.error->detail(), u"MySQL error 1064"_s);

    // Shows two things: the session still answers after three refused statements, and the INSERT
    // left the table at three rows.
    EXPECT_EQ(session.query(u"SELECT COUNT(*) FROM orders"_s, 1).rows, (QList<ResultRow>{{u"3"_s}}));
}

TEST(MySQLServer, WideNullResultsAndTheMemoryBudget)
{
    REQUIRE_MARIADB(server);
    const Attempt a = attempt(serverLogin(server, user("NATIVE")), server.ca);
    ASSERT_TRUE(a.session);

    // 4,096 NULL columns (the most a result may have) over 200 rows: each
    // absent cell costs its offset.
    QStringList nulls;
    for (int i = 0; i < 4096; ++i)
        nulls.append(u"NULL AS c"_s + QString::number(i));
    const QString rows200 = u" FROM (WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 200)"
                            u" SELECT n FROM s) t"_s;
    const ResultSet wide = a.session->query(u"SELECT "_s + nulls.join(u", "_s) + rows200, 1000);
    ASSERT_EQ(wide.rows.size(), 200);
    EXPECT_FALSE(wide.isTruncated);
    // Each row stores one 4-byte offset more than it has cells, here 200 * 4,097 * 4 = 3,277,600
    // bytes.
    EXPECT_EQ(wide.rows.memoryUse(), qint64(200) * (4096 + 1) * 4);
    EXPECT_EQ(wide.rows[199], ResultRow(4096, std::nullopt));

    // Past the budget the rows are cut, in order, and the answer is marked
    // truncated; the rest is never read.
    a.session->setResultBudget(1 << 20);
    const ResultSet cut = a.session->query(
        u"WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 1000)"
        u" SELECT n, REPEAT('x', 2000) FROM s"_s,
        1000);
    EXPECT_TRUE(cut.isTruncated);
    // The 1,000 rows hold 2,000,000 characters of text, so they can't all fit. The bounds are
    // loose on purpose of not fixing the storage cost: about 524 rows fit at one byte a character,
    // about 262 at two.
    EXPECT_GT(cut.rows.size(), 100);
    EXPECT_LT(cut.rows.size(), 1000);
    EXPECT_LE(cut.rows.memoryUse(), 1 << 20);
    EXPECT_EQ(cut.rows[0], (ResultRow{u"1"_s, QString(2000, u'x')}));
    // n counts up from 1, so the last n equals the row count only if the kept rows are an unbroken
    // prefix.
    EXPECT_EQ(cut.rows.last()[0], QString::number(cut.rows.size()));
}

TEST(MySQLServer, LimitsAndTimeout)
{
    REQUIRE_MARIADB(server);
    struct Case {
        int rows;
        qint64 limit;
        qsizetype kept;
        bool truncated;
    };
    // An answer that exactly meets its limit, 10 of 10, is whole; one more row than the limit
    // makes it truncated. Limit 0 keeps nothing yet still reports the cut.
    for (const Case &c : {Case{3, 1, 1, true}, Case{10, 10, 10, false}, Case{1, 1, 1, false}, Case{2, 0, 0, true}}) {
        // Each case needs its own session, since a truncated answer leaves the connection closed.
        const Attempt a = attempt(serverLogin(server, user("NATIVE")), server.ca);
        ASSERT_TRUE(a.session);
        const ResultSet r = a.session->query(
            u"WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < "_s + QString::number(c.rows)
                + u") SELECT n, MD5(n) FROM s"_s,
            c.limit);
        EXPECT_EQ(r.rows.size(), c.kept) << c.rows << "/" << c.limit;
        EXPECT_EQ(r.isTruncated, c.truncated) << c.rows << "/" << c.limit;
        // A cut answer closed the connection; a whole one leaves it usable.
        bool usable = true;
        try {
            a.session->query(u"SELECT 1"_s, 1);
        } catch (const QuenlarkError &) {
            usable = false;
        }
        EXPECT_EQ(usable, !c.truncated) << c.rows << "/" << c.limit;
    }

    SQLServerLogin quick = serverLogin(server, user("NATIVE"));
    quick.timeout = 1;
    const Attempt a = attempt(quick, server.ca);
    ASSERT_TRUE(a.session);
    // The server holds its answer for three seconds, past the timeout of 1. Had the query
    // finished, error would be empty and the comparison would fail.
    EXPECT_EQ(run(*a.session, u"SELECT SLEEP(3)"_s, 1).error, SQLServerError::timedOut());
}

} // namespace

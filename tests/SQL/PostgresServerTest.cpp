// The PostgreSQL session against the real server scripts/test starts: every
// sign-in method, the TLS modes, the server's own refusals and read-only
// queries.

#include "SQL/PostgresWire.h"
#include "SQL/SQLServerError.h"
#include "SQL/SQLSessionBudget.h"
#include "SQLTestPrinting.h"
#include "Support/URLError.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Settings of the one test server, filled by REQUIRE_PG. Both host names go with the same port,
// but SignInModes expects the client to treat them differently: without a verified certificate,
// host may still be sent an MD5 or clear password while otherHost is refused it.
struct PgServer {
    QString host, otherHost, database, password, ca;
    int port = 0;
};

// The variable is declared before the do block so that it stays in scope for the rest of the test,
// while port_ disappears with the block. The macro therefore expands to a declaration plus a
// statement and needs a place where both are allowed, such as the top of a test body. A port that
// is not a number becomes 0.
#define REQUIRE_PG(server)                                                                          \
    PgServer server;                                                                                  \
    do {                                                                                            \
        QString port_;                                                                              \
        QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_PG_PORT", port_);                                    \
        server.port = port_.toInt();                                                                \
        server.host = TestSupport::serverSetting("QUENLARK_TEST_PG_HOST");                          \
        server.otherHost = TestSupport::serverSetting("QUENLARK_TEST_PG_OTHER_HOST");               \
        server.database = TestSupport::serverSetting("QUENLARK_TEST_PG_DATABASE");                  \
        server.password = TestSupport::serverSetting("QUENLARK_TEST_PG_PASSWORD");                  \
        server.ca = TestSupport::serverSetting("QUENLARK_TEST_DB_CA");                              \
    } while (0)

QString pgUser(const char *kind)
{
    // The kind "SCRAM" reads QUENLARK_TEST_PG_SCRAM_USER. The inner QByteArray makes + join text,
    // and the outer temporary lives until the full call ends, so the pointer from constData()
    // stays valid while the setting is looked up.
    return TestSupport::serverSetting(QByteArray(QByteArray("QUENLARK_TEST_PG_") + kind + "_USER").constData());
}

// Builds a login that should succeed; the tests then spoil or change one field of their own copy.
// The time zone is fixed to UTC because ReadOnlyQueries compares a timestamp as text, ending in
// +00.
SQLServerLogin pgLogin(const PgServer &server, const QString &userName, WireTLS tls = WireTLS::verify)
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

// Result of one sign-in: a session, a typed server error or the message of another failure, with
// the remaining members left empty. It owns the session and closes it when the test's scope ends,
// also after a failed ASSERT.
struct PgAttempt {
    std::unique_ptr<PostgresSession> session;
    std::optional<SQLServerError> error;
    QString other;

    PgAttempt() = default;
    // The destructor below suppresses the implicit move, and the unique_ptr rules out copying, so
    // the move is asked for by name. A moved-from attempt holds a null session, which keeps the
    // destructor from closing the same session twice.
    PgAttempt(PgAttempt &&) = default;
    ~PgAttempt()
    {
        if (session)
            session->close();
    }
};

// Turns the exceptions of open() into data, so a test can compare a refusal with ==. An empty ca
// gives the wire no certificate file, which VerifyNeedsATrustedCertificate relies on.
PgAttempt pgAttempt(const SQLServerLogin &l, const QString &ca)
{
    URLSessionWire wire;
    wire.caFile = ca;
    PgAttempt a;
    try {
        a.session = PostgresSession::open(l, wire, PostgresSession::freshNonce());
    } catch (const SQLServerError &e) {
        a.error = e;
    } catch (const QuenlarkError &e) {
        // Failures that are not a SQLServerError keep just their message, for instance when
        // nothing answers on the port.
        a.other = e.message();
    }
    return a;
}

TEST(PostgresServer, SignInModes)
{
    REQUIRE_PG(server);
    const QString inClear
        = u"the server asks for the password in clear, which Quenlark sends only to a server whose certificate is verified. Set TLS to verify, or have the server use SCRAM-SHA-256."_s;
    const QString asMD5
        = u"the server asks for the password as MD5, which Quenlark sends only to a server whose certificate is verified. Set TLS to verify, or have the server use SCRAM-SHA-256."_s;
    struct Case {
        const char *user;
        WireTLS tls;
        QString host;
        // Without a value the sign-in must succeed; otherwise this is the exact text the refusal
        // must carry.
        std::optional<QString> refusal;
    };
    // SCRAM passes in each TLS mode. MD5 and clear passwords pass with verify, or on server.host
    // without it. The two CLEAR rows with require differ in the host alone: server.host signs in,
    // server.otherHost gets the inClear refusal.
    const QList<Case> cases{
        {"SCRAM", WireTLS::verify, server.host, std::nullopt},
        {"SCRAM", WireTLS::require, server.otherHost, std::nullopt},
        {"SCRAM", WireTLS::disable, server.otherHost, std::nullopt}, // SCRAM never sends the password
        {"MD5", WireTLS::verify, server.otherHost, std::nullopt},
        {"MD5", WireTLS::disable, server.host, std::nullopt},
        {"MD5", WireTLS::require, server.otherHost, asMD5},
        {"CLEAR", WireTLS::verify, server.otherHost, std::nullopt},
        {"CLEAR", WireTLS::require, server.host, std::nullopt},
        {"CLEAR", WireTLS::require, server.otherHost, inClear},
        {"CLEAR", WireTLS::disable, server.otherHost, inClear},
    };
    for (const Case &c : cases) {
        SQLServerLogin l = pgLogin(server, pgUser(c.user), c.tls);
        l.host = c.host;
        const PgAttempt a = pgAttempt(l, server.ca);
        const std::string label = std::string(c.user) + " " + WireTLSs::rawValue(c.tls).toStdString() + " "
            + c.host.toStdString();
        if (c.refusal) {
            // An empty optional never equals a value, so a sign-in that wrongly succeeds fails
            // here too.
            EXPECT_EQ(a.error, SQLServerError::loginRefused(*c.refusal)) << label;
        } else {
            // The session is dereferenced below, so a failed sign-in has to stop the test; the
            // cases after it are then not run.
            ASSERT_TRUE(a.session) << label << ": " << a.other.toStdString()
                                   << (a.error ? a.error->message().toStdString() : std::string());
            EXPECT_TRUE(a.session->serverVersion().value_or(QString()).startsWith(u"15"_s)) << label;
            // Asks the server itself who is signed in and where, which shows that the user and
            // database of the login took effect.
            const ResultSet who = a.session->query(u"SELECT current_user, current_database()"_s, 1);
            EXPECT_EQ(who.rows, (QList<ResultRow>{{pgUser(c.user), server.database}})) << label;
        }
    }
}

TEST(PostgresServer, VerifyNeedsATrustedCertificate)
{
    REQUIRE_PG(server);
    // The login is valid and the CA file is the one thing left out, so the refusal can only come
    // from checking the certificate. The error's text names the host that was not trusted.
    const PgAttempt a = pgAttempt(pgLogin(server, pgUser("SCRAM")), QString());
    ASSERT_TRUE(a.error) << a.other.toStdString();
    EXPECT_EQ(a.error->errorCase(), SQLServerError::Case::untrustedCertificate);
    EXPECT_EQ(a.error->text(), server.host);
    EXPECT_EQ(a.error->checkCategory(), CheckErrorCategory::auth);
    // "require" encrypts without judging the certificate.
    EXPECT_TRUE(pgAttempt(pgLogin(server, pgUser("SCRAM"), WireTLS::require), QString()).session);
}

TEST(PostgresServer, RefusalsBecomeTheirErrors)
{
    REQUIRE_PG(server);
    SQLServerLogin wrong = pgLogin(server, pgUser("SCRAM"));
    wrong.password = u"not-the-password"_s;
    const PgAttempt refused = pgAttempt(wrong, server.ca);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->errorCase(), SQLServerError::Case::passwordRefused);
    // The server's message names the role, so this text holds only while the SCRAM account is
    // called quenlark_scram.
    EXPECT_EQ(refused.error->message(),
              u"PostgreSQL refused the user or the password: password authentication failed for user \"quenlark_scram\""_s);
    // Error messages may be shown to users, so the password that was tried must not be part of
    // them.
    EXPECT_FALSE(refused.error->message().contains(wrong.password));

    const PgAttempt rejected = pgAttempt(pgLogin(server, pgUser("REJECTED")), server.ca);
    ASSERT_TRUE(rejected.error);
    EXPECT_EQ(rejected.error->errorCase(), SQLServerError::Case::loginRefused);
    EXPECT_TRUE(rejected.error->text().contains(u"pg_hba.conf rejects connection"_s));

    // Having too many connections may pass with time, so this refusal must count as a throttle,
    // unlike a wrong password.
    const PgAttempt full = pgAttempt(pgLogin(server, pgUser("FULL")), server.ca);
    ASSERT_TRUE(full.error);
    EXPECT_EQ(full.error->errorCase(), SQLServerError::Case::tooManyConnections);
    EXPECT_TRUE(full.error->isThrottle());

    SQLServerLogin missing = pgLogin(server, pgUser("SCRAM"));
    missing.database = u"no_such_db"_s;
    const PgAttempt noDatabase = pgAttempt(missing, server.ca);
    EXPECT_EQ(noDatabase.error, SQLServerError::noDatabase(u"database \"no_such_db\" does not exist"_s));

    SQLServerLogin closedPort = pgLogin(server, pgUser("SCRAM"));
    // Nothing is expected to listen on port 1. The attempt fails before a PostgreSQL server can
    // answer, so there is no SQLServerError and the message ends up in other.
    closedPort.port = 1;
    const PgAttempt unreachable = pgAttempt(closedPort, server.ca);
    EXPECT_FALSE(unreachable.error);
    EXPECT_FALSE(unreachable.other.isEmpty());
}

struct PgOutcome {
    std::optional<ResultSet> result;
    std::optional<SQLServerError> error;
};

// Catches SQLServerError alone; another exception leaves the function and fails the test. The
// session is borrowed, and the caller goes on using it after an error.
PgOutcome pgServerRun(PostgresSession &session, const QString &sql, qint64 limit)
{
    try {
        return {session.query(sql, limit), std::nullopt};
    } catch (const SQLServerError &e) {
        return {std::nullopt, e};
    }
}

TEST(PostgresServer, ReadOnlyQueries)
{
    REQUIRE_PG(server);
    const PgAttempt a = pgAttempt(pgLogin(server, pgUser("SCRAM")), server.ca);
    ASSERT_TRUE(a.session);
    PostgresSession &session = *a.session;

    // The whole test shares this session, so each later query also shows that the one before left
    // the connection in a usable state.
    const ResultSet orders = session.query(u"SELECT * FROM orders ORDER BY id"_s, 10);
    EXPECT_EQ(orders.columns,
              (QList<ResultColumn>{ResultColumn(u"id"_s, u"fixed"_s), ResultColumn(u"customer"_s, u"text"_s),
                                   ResultColumn(u"total"_s, u"fixed"_s), ResultColumn(u"paid"_s, u"boolean"_s),
                                   ResultColumn(u"weight"_s, u"real"_s), ResultColumn(u"placed"_s, u"text"_s),
                                   ResultColumn(u"note"_s, u"text"_s)}));
    ASSERT_EQ(orders.rows.size(), 3);
    // Values are compared as the server's text: the boolean is "t" and the total keeps its two
    // decimals as "12.50". A NULL is an empty optional.
    EXPECT_EQ(orders.rows[0], (ResultRow{u"1"_s, u"Ada"_s, u"12.50"_s, u"t"_s, u"1.5"_s,
                                         u"2024-03-01 10:00:00+00"_s, std::nullopt}));
    // An empty string is a value and must not turn into NULL. The comparison would fail for an
    // empty optional, although QString() itself is a null string.
    EXPECT_EQ(orders.rows[1][6], QString());
    EXPECT_EQ(orders.rows[2][1], u"Käthe"_s);
    EXPECT_FALSE(orders.isTruncated);

    struct LimitCase {
        int rows;
        qint64 limit;
        qsizetype kept;
        bool truncated;
    };
    // Rows equal to the limit are not a truncation: 10 rows with limit 10 stay whole, while 3 rows
    // with limit 1 keep one and are marked. Limit 0 keeps nothing but still reports that rows
    // existed, and the two columns are known even when there are no rows.
    for (const LimitCase &c : {LimitCase{3, 1, 1, true}, LimitCase{10, 10, 10, false}, LimitCase{3, 0, 0, true},
                               LimitCase{0, 5, 0, false}}) {
        const ResultSet r = session.query(
            u"SELECT g, md5(g::text) FROM generate_series(1, "_s + QString::number(c.rows) + u") g"_s, c.limit);
        EXPECT_EQ(r.rows.size(), c.kept) << c.rows << " rows, limit " << c.limit;
        EXPECT_EQ(r.isTruncated, c.truncated) << c.rows << " rows, limit " << c.limit;
        EXPECT_EQ(r.columns.size(), 2);
    }

    const ResultSet empty = session.query(QString(), 10);
    EXPECT_TRUE(empty.columns.isEmpty());
    EXPECT_TRUE(empty.rows.isEmpty());

    // A notice arrives in the middle of the reply and must be passed over without becoming a row
    // or an error.
    const ResultSet noticed = session.query(u"DO $$BEGIN RAISE NOTICE 'hello'; END$$"_s, 10);
    EXPECT_TRUE(noticed.rows.isEmpty());

    const PgOutcome insert = pgServerRun(session, u"INSERT INTO orders (id) VALUES (50)"_s, 10);
    EXPECT_EQ(insert.error, SQLServerError::readOnly(u"cannot execute INSERT in a read-only transaction"_s));
    EXPECT_EQ(insert.error->message(),
              u"Monitors only read, in a read-only transaction; the server refused a write: cannot execute INSERT in a read-only transaction"_s);
    // The statement begins with SELECT, so its text does not show the write; it is the server's
    // read-only transaction that refuses it.
    const PgOutcome viaFunction = pgServerRun(session, u"SELECT write_something()"_s, 10);
    ASSERT_TRUE(viaFunction.error);
    EXPECT_EQ(viaFunction.error->errorCase(), SQLServerError::Case::readOnly);

    const PgOutcome syntax = pgServerRun(session, u"SELEC 1"_s, 10);
    ASSERT_TRUE(syntax.error);
    EXPECT_EQ(syntax.error->errorCase(), SQLServerError::Case::sql);
    EXPECT_EQ(syntax.error->detail(), u"SQLSTATE 42601"_s);
    EXPECT_TRUE(syntax.error->text().startsWith(u"syntax error at or near \"SELEC\""_s));

    // The series yields 1 / 2 = 0 and 1 / 1 = 1 before g = 3 divides by zero. An error after the
    // first rows must replace the result, not pass for a short one.
    const PgOutcome midway = pgServerRun(session, u"SELECT 1 / (3 - g) FROM generate_series(1, 5) g"_s, 10);
    EXPECT_EQ(midway.error, SQLServerError::sql(u"division by zero"_s, u"SQLSTATE 22012"_s));

    // Nothing persisted, and the session still answers after failures.
    EXPECT_EQ(session.query(u"SELECT count(*) FROM orders"_s, 1).rows, (QList<ResultRow>{{u"3"_s}}));
}

TEST(PostgresServer, WideNullResultsAndTheMemoryBudget)
{
    REQUIRE_PG(server);
    const PgAttempt a = pgAttempt(pgLogin(server, pgUser("SCRAM")), server.ca);
    ASSERT_TRUE(a.session);
    PostgresSession &session = *a.session;

    // 1,600 NULL columns over 2,000 rows: each absent cell costs its offset.
    QStringList nulls;
    for (int i = 0; i < 1600; ++i)
        nulls.append(u"NULL::int AS c"_s + QString::number(i));
    const ResultSet wide
        = session.query(u"SELECT "_s + nulls.join(u", "_s) + u" FROM generate_series(1, 2000)"_s, 5000);
    ASSERT_EQ(wide.rows.size(), 2000);
    EXPECT_FALSE(wide.isTruncated);
    // Each row costs four bytes per cell plus four more, even when every cell is NULL: 2,000 *
    // 1,601 * 4 = 12,808,000 bytes.
    EXPECT_EQ(wide.rows.memoryUse(), qint64(2000) * (1600 + 1) * 4);
    EXPECT_EQ(wide.rows[1999], ResultRow(1600, std::nullopt));

    // Past the budget the rows are cut, in order, and the answer is marked
    // truncated; the rest is never read, and the session ends there.
    session.setResultBudget(1 << 20);
    // The limit equals the number of rows produced, so only the budget of 1,048,576 bytes can cut
    // this result.
    const ResultSet cut = session.query(u"SELECT g, md5(g::text) FROM generate_series(1, 100000) g"_s, 100000);
    EXPECT_TRUE(cut.isTruncated);
    // More than 10,000 rows within that budget means that a row of a number and a 32-character
    // digest may cost about 104 bytes at most.
    EXPECT_GT(cut.rows.size(), 10000);
    EXPECT_LT(cut.rows.size(), 100000);
    EXPECT_LE(cut.rows.memoryUse(), 1 << 20);
    EXPECT_EQ(cut.rows[0], (ResultRow{u"1"_s, u"c4ca4238a0b923820dcc509a6f75849b"_s}));
    // The series counts from 1, so the last number equals the row count only if no row before it
    // was dropped.
    EXPECT_EQ(cut.rows.last()[0], QString::number(cut.rows.size()));
}

// A row is counted against the memory budget at what it costs once decoded
// (the received message and the texts a check makes of it), not at its bytes
// alone: a 250 MiB row inside the 256 MiB budget used to take 1.8 GB and
// minutes. Now it is never read (the result is cut), and a large row that
// fits is held once.
TEST(PostgresServer, LargeRowsAreCountedAsTheyCostOnceDecoded)
{
    REQUIRE_PG(server);
    SQLServerLogin login = pgLogin(server, pgUser("SCRAM"));
    // Gives the large transfers time to finish; the same value sets the bound on the elapsed time
    // at the end.
    login.timeout = 60;
    const PgAttempt a = pgAttempt(login, server.ca);
    ASSERT_TRUE(a.session);
    const auto started = std::chrono::steady_clock::now();

    const ResultSet fits = a.session->query(u"SELECT repeat('x', 30 * 1048576) AS big, 1 AS n"_s, 10);
    ASSERT_EQ(fits.rows.size(), 1);
    EXPECT_FALSE(fits.isTruncated);
    EXPECT_EQ(fits.rows.utf8(0, 0)->size(), 30 * 1048576);

    // 250 MiB is below the 256 MiB budget when counted as bytes alone, so an empty, truncated
    // result shows that the decoded cost is what counts.
    const ResultSet huge = a.session->query(u"SELECT repeat('x', 250 * 1048576) AS big"_s, 10);
    EXPECT_TRUE(huge.isTruncated);
    EXPECT_TRUE(huge.rows.isEmpty());

    // The peak belongs to the whole process, so memory used by tests that ran earlier in it counts
    // as well.
    EXPECT_LT(TestSupport::peakResidentBytes(), ResultRows::defaultBudget) << "past the result budget's memory";
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::seconds(qint64(login.timeout + SQLSessionBudget::graceSeconds)))
        << "past the session's budget";
}

TEST(PostgresServer, SchemaTimeZoneAndTimeout)
{
    REQUIRE_PG(server);
    SQLServerLogin l = pgLogin(server, pgUser("SCRAM"));
    // The space and the quotes make the name valid only as a quoted identifier with its inner
    // quotes doubled. The unqualified regions table is found only if the schema was applied;
    // orders is in another schema and is written as public.orders.
    l.schema = u"Sales \"EU\""_s;
    l.timeZone = QTimeZone("Asia/Kathmandu");
    l.timeout = 0.3;
    const PgAttempt a = pgAttempt(l, server.ca);
    ASSERT_TRUE(a.session);
    EXPECT_EQ(a.session->query(u"SELECT name FROM regions ORDER BY name"_s, 10).rows,
              (QList<ResultRow>{{u"north"_s}, {u"south"_s}}));
    // Kathmandu is 5:45 ahead of UTC, so the order placed at 10:00 UTC reads 15:45.
    EXPECT_EQ(a.session->query(u"SELECT placed FROM public.orders WHERE id = 1"_s, 1).rows,
              (QList<ResultRow>{{u"2024-03-01 15:45:00+05:45"_s}}));
    EXPECT_EQ(a.session->query(u"SELECT current_setting('application_name')"_s, 1).rows,
              (QList<ResultRow>{{u"Quenlark"_s}}));
    // Sleeping for 3 seconds is ten times the timeout of 0.3, so the query cannot finish in time.
    // The quick queries above run under the same setting.
    const PgOutcome slow = pgServerRun(*a.session, u"SELECT pg_sleep(3)"_s, 1);
    EXPECT_EQ(slow.error, SQLServerError::timedOut());
}

} // namespace

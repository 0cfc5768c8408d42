// The sign-in test and monitor runs of the PostgreSQL and MySQL connectors
// against the servers scripts/test starts, with connectors kept in a real
// connector file and their passwords in the secret store.

#include "Connectors/Secrets.h"
#include "SQL/SQLServerError.h"
#include "SQL/SQLServerProviders.h"
#include "SQLTestPrinting.h"
#include "TestSupport/TestSupport.h"
#include "Connectors/WatchDefinition.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Counts the streams it opens and the ones still open, so a test can tell
// every session was closed.
class CountingWire final : public WireConnecting {
public:
    // The CA file is set on the inner wire before any stream opens; the default form asks for a
    // verified certificate, so the sign-in depends on it.
    explicit CountingWire(QString ca) { m_inner.caFile = std::move(ca); }

    std::unique_ptr<WireStream> open(const QString &host, int port, WireTLS tls, double timeout) override
    {
        // Counted before the inner open runs. If that open throws, there is no Counted to close,
        // so opened stays one ahead of closed and the tests' equality check fails.
        ++opened;
        return std::make_unique<Counted>(m_inner.open(host, port, tls, timeout), this);
    }

    int opened = 0;
    int closed = 0;

private:
    class Counted final : public WireStream {
    public:
        // The owner is a plain pointer, so the CountingWire must outlive every stream it hands
        // out. In these tests Servers holds the wire until the test ends.
        Counted(std::unique_ptr<WireStream> inner, CountingWire *owner) : m_inner(std::move(inner)), m_owner(owner) {}
        QByteArray read() override { return m_inner->read(); }
        void write(const QByteArray &data) override { m_inner->write(data); }
        void startTLS() override { m_inner->startTLS(); }
        void close() override
        {
            // Only the first close() of a stream counts, so closing twice cannot hide another
            // stream that was left open. The inner stream still gets each call. Destroying a
            // stream without close() adds nothing to the count.
            if (!m_closed)
                ++m_owner->closed;
            m_closed = true;
            m_inner->close();
        }

    private:
        std::unique_ptr<WireStream> m_inner;
        CountingWire *m_owner;
        bool m_closed = false;
    };

    URLSessionWire m_inner;
};

// Members are built from top to bottom and use the ones above them: the store needs the folder and
// the secrets, and the wire needs the CA path. Keep this order when adding one.
struct Servers {
    QTemporaryDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    LocalConnectorStore store{dir.filePath(u"connectors.json"_s), secrets};
    QString ca = TestSupport::serverSetting("QUENLARK_TEST_DB_CA");
    std::shared_ptr<CountingWire> wire = std::make_shared<CountingWire>(ca);
};

// Builds a fresh copy for each call, so a test can change one value without touching the next
// sign-in. There is no tls key, which means the strictest setting: encrypted with the certificate
// verified.
FormValues postgresForm()
{
    return {{u"host"_s, TestSupport::serverSetting("QUENLARK_TEST_PG_HOST")},
            {u"port"_s, TestSupport::serverSetting("QUENLARK_TEST_PG_PORT")},
            {u"database"_s, TestSupport::serverSetting("QUENLARK_TEST_PG_DATABASE")},
            {u"user"_s, TestSupport::serverSetting("QUENLARK_TEST_PG_SCRAM_USER")},
            {u"password"_s, TestSupport::serverSetting("QUENLARK_TEST_PG_PASSWORD")},
            {u"name"_s, u"main"_s}};
}

// Uses the same keys as postgresForm(), with the native-password user. It also leaves tls out, so
// the certificate is verified here too.
FormValues mariadbForm()
{
    return {{u"host"_s, TestSupport::serverSetting("QUENLARK_TEST_MARIADB_HOST")},
            {u"port"_s, TestSupport::serverSetting("QUENLARK_TEST_MARIADB_PORT")},
            {u"database"_s, TestSupport::serverSetting("QUENLARK_TEST_MARIADB_DATABASE")},
            {u"user"_s, TestSupport::serverSetting("QUENLARK_TEST_MARIADB_NATIVE_USER")},
            {u"password"_s, TestSupport::serverSetting("QUENLARK_TEST_MARIADB_PASSWORD")},
            {u"name"_s, u"main"_s}};
}

WatchDefinition monitor(const QString &kind, const QString &body)
{
    WatchDefinition d;
    d.id = u"orders.sql"_s;
    d.kind = kind;
    d.body = body;
    d.statement = u"-- name: Orders\n-- kind: "_s + kind + u"\n"_s + body;
    return d;
}

// Returns nullopt when f finishes normally. An exception of another type is not caught here and
// fails the test instead of passing as a refusal.
std::optional<SQLServerError> failure(const std::function<void()> &f)
{
    try {
        f();
    } catch (const SQLServerError &e) {
        return e;
    }
    return std::nullopt;
}

TEST(SQLServerChecks, PostgresSignInTest)
{
    QString port;
    // The port is filled for the macro's use only; postgresForm() reads the same setting again by
    // itself.
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_PG_PORT", port);
    Servers s;
    PostgresProvider provider(s.store, s.wire);
    const ConnectorIdentity identity = provider.test(postgresForm());
    // An assertion that stops the test, because the lines below index the summary directly and a
    // shorter list would be read past its end.
    ASSERT_EQ(identity.summary.size(), 4) << identity.summary.join(u" | "_s).toStdString();
    EXPECT_EQ(identity.summary[0], u"quenlark_scram on quenlark_test"_s);
    EXPECT_TRUE(identity.summary[1].startsWith(u"PostgreSQL 15."_s)) << identity.summary[1].toStdString();
    EXPECT_EQ(identity.summary[2], u"Encrypted, certificate verified"_s);
    EXPECT_EQ(identity.summary[3], u"2 tables and views this user can read"_s);
    EXPECT_EQ(identity.reach, std::nullopt);

    FormValues md5 = postgresForm();
    // The same server with another user and a looser TLS setting. Only these two values change, so
    // the summary moves from verified to not verified, and from 2 readable tables to 1, which also
    // takes the singular wording.
    md5.insert(u"user"_s, TestSupport::serverSetting("QUENLARK_TEST_PG_MD5_USER"));
    md5.insert(u"tls"_s, u"require"_s);
    const ConnectorIdentity narrow = provider.test(md5);
    EXPECT_EQ(narrow.summary.value(2), u"Encrypted, server not verified"_s);
    EXPECT_EQ(narrow.summary.value(3), u"1 table or view this user can read"_s);
    EXPECT_EQ(s.wire->opened, s.wire->closed);
    EXPECT_TRUE(s.store.all().isEmpty()); // nothing is saved

    FormValues wrong = postgresForm();
    wrong.insert(u"password"_s, u"wrong"_s);
    // A refused sign-in leaves by an exception, so the count check after it covers the error path,
    // where a session is easily left open.
    const auto refused = failure([&] { provider.test(wrong); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), SQLServerError::Case::passwordRefused);
    EXPECT_EQ(s.wire->opened, s.wire->closed);
}

TEST(SQLServerChecks, MySQLSignInTest)
{
    QString port;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_MARIADB_PORT", port);
    Servers s;
    MySQLProvider provider(s.store, s.wire);
    const ConnectorIdentity identity = provider.test(mariadbForm());
    ASSERT_EQ(identity.summary.size(), 4) << identity.summary.join(u" | "_s).toStdString();
    EXPECT_EQ(identity.summary[0], u"quenlark_native@% on quenlark_test"_s);
    // The server is reached through the MariaDB settings, yet the summary names it MySQL, followed
    // by the server's own version number.
    EXPECT_TRUE(identity.summary[1].startsWith(u"MySQL 10.11"_s)) << identity.summary[1].toStdString();
    EXPECT_EQ(identity.summary[3], u"1 table or view this user can read"_s);

    // Without a database the identity row holds NULL there.
    FormValues noDatabase = mariadbForm();
    noDatabase.remove(u"database"_s);
    EXPECT_EQ(provider.test(noDatabase).summary.value(0), u"quenlark_native@%"_s);
    EXPECT_EQ(s.wire->opened, s.wire->closed);
}

TEST(SQLServerChecks, PostgresRuns)
{
    QString port;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_PG_PORT", port);
    Servers s;
    PostgresProvider provider(s.store, s.wire);
    // Stores the connector and its password first: run() is given only the monitor and looks both
    // up. As the single connector, it is the default that these monitors use.
    provider.add(postgresForm());

    WatchDefinition orders = monitor(u"postgres.custom-sql"_s, u"SELECT id, customer FROM orders ORDER BY id"_s);
    // Headers that mean nothing to PostgreSQL must not stop the run. The 3 rows still come back,
    // with one warning for each header, warehouse before role.
    orders.warehouse = u"X"_s;
    orders.role = u"Y"_s;
    const QueryAnswer answer = provider.run(orders, u"quenlark:orders.sql"_s);
    EXPECT_EQ(answer.result.rows.size(), 3);
    EXPECT_EQ(answer.warnings, (QStringList{u"-- warehouse: does not apply to PostgreSQL; it is ignored."_s,
                                            u"-- role: does not apply to PostgreSQL; it is ignored."_s}));
    EXPECT_TRUE(answer.isComplete);

    // The schema header reaches the session; the tag never reaches the server.
    WatchDefinition regions = monitor(u"postgres.validation"_s,
                                      u"SELECT name, current_setting('application_name') FROM regions ORDER BY 1"_s);
    // A name with a space, capitals and double quotes works only if it is quoted, with the inner
    // quotes doubled: "Sales ""EU""". The query names regions without a schema, so its rows show
    // that the session searched this one.
    regions.schema = u"Sales \"EU\""_s;
    const QueryAnswer inSchema = provider.run(regions, u"quenlark:regions.sql"_s);
    EXPECT_TRUE(inSchema.warnings.isEmpty());
    // The second column is the session's application name. It reads Quenlark for both rows, not
    // the tag quenlark:regions.sql given to run().
    EXPECT_EQ(inSchema.result.rows, (QList<ResultRow>{{u"north"_s, u"Quenlark"_s}, {u"south"_s, u"Quenlark"_s}}));

    // At most 10,000 rows, cut by the server.
    const QueryAnswer big = provider.run(
        monitor(u"postgres.custom-sql"_s, u"SELECT g FROM generate_series(1, 20000) g"_s), u"quenlark:big.sql"_s);
    // The query makes 20,000 rows, twice the limit, so exactly 10,000 come back and the result
    // must say that it was cut.
    EXPECT_EQ(big.result.rows.size(), 10000);
    EXPECT_TRUE(big.result.isTruncated);

    // Writes fail at the server, in the read-only transaction.
    const auto write = failure(
        [&] { provider.run(monitor(u"postgres.custom-sql"_s, u"DELETE FROM orders"_s), u"quenlark:w.sql"_s); });
    // The error is read through the optional on the next line, so the test has to stop here if the
    // write went through.
    ASSERT_TRUE(write);
    EXPECT_EQ(write->message(),
              u"Monitors only read, in a read-only transaction; the server refused a write: cannot execute DELETE in a read-only transaction"_s);

    WatchDefinition elsewhere = monitor(u"postgres.custom-sql"_s, u"SELECT 1"_s);
    // The monitor's own database replaces the one saved in the connector, for this run only.
    elsewhere.database = u"postgres"_s;
    const auto noAccess = failure([&] { provider.run(elsewhere, u"quenlark:e.sql"_s); });
    EXPECT_FALSE(noAccess); // the SCRAM role may connect to the maintenance database
    elsewhere.database = u"missing_db"_s;
    // Compares the optional with the whole error, so a run that succeeds, giving nullopt, fails
    // the check as well.
    EXPECT_EQ(failure([&] { provider.run(elsewhere, u"quenlark:e.sql"_s); }),
              SQLServerError::noDatabase(u"database \"missing_db\" does not exist"_s));

    // By now the runs include a refused write and a database that does not exist; their sessions
    // must be closed like those of the runs that worked.
    EXPECT_EQ(s.wire->opened, s.wire->closed);
}

TEST(SQLServerChecks, MySQLRuns)
{
    QString port;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_MARIADB_PORT", port);
    Servers s;
    MySQLProvider provider(s.store, s.wire);
    provider.add(mariadbForm());

    // The backticks are needed: the provider takes a bare handler for the SQL command and refuses
    // it before connecting.
    WatchDefinition orders = monitor(u"mysql.custom-sql"_s, u"SELECT id, `handler` FROM orders ORDER BY id"_s);
    orders.schema = u"sales"_s;
    // This zone is 5 hours 45 minutes ahead of UTC. An offset that is not a whole number of hours
    // must not keep the run from returning its 3 rows.
    orders.displayTimeZone = QTimeZone("Asia/Kathmandu");
    const QueryAnswer answer = provider.run(orders, u"quenlark:orders.sql"_s);
    EXPECT_EQ(answer.warnings, (QStringList{u"-- schema: does not apply to MySQL; name the database instead."_s}));
    EXPECT_EQ(answer.result.rows.size(), 3);

    const QueryAnswer zone = provider.run(
        monitor(u"mysql.custom-sql"_s, u"SELECT placed FROM orders WHERE id = 1"_s), u"quenlark:z.sql"_s);
    EXPECT_EQ(zone.result.rows, (QList<ResultRow>{{u"2024-03-01 10:00:00"_s}}));

    // The recursion counts only to 110, and joining the list with itself gives 110 x 110 = 12,100
    // rows. That passes the 10,000 limit without a deep recursion.
    const QueryAnswer big = provider.run(
        monitor(u"mysql.custom-sql"_s,
                u"WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 110) "
                u"SELECT x.n, y.n FROM s x, s y"_s),
        u"quenlark:big.sql"_s);
    EXPECT_EQ(big.result.rows.size(), 10000);
    EXPECT_TRUE(big.result.isTruncated);

    // The SQL is a plain SELECT, so the local check has nothing to refuse. The user lacks the
    // right to read this table, and that must come back as its own error case.
    const auto denied = failure(
        [&] { provider.run(monitor(u"mysql.custom-sql"_s, u"SELECT * FROM secrets"_s), u"quenlark:d.sql"_s); });
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->errorCase(), SQLServerError::Case::notAllowed);

    EXPECT_EQ(s.wire->opened, s.wire->closed);
}

} // namespace

namespace {

// MySQL reads "--" as a comment only before white space, so a header line
// written "--every: 5m" reaches it as a "#" comment, on the file's line.
TEST(SQLServerChecks, MySQLHeaderLinesAreNotSQL)
{
    // Each header line gets a "#" in front, empty ones too, so the number of lines stays the same.
    // CRLF is kept, but a lone CR becomes LF: MySQL ends a "#" comment only at LF, and would
    // otherwise read SELECT 1 as part of it.
    EXPECT_EQ(MySQLProvider::commentedHeader(u"--every: 5m\r\n\n-- a\rSELECT 1"_s, u"SELECT 1"_s),
              u"#--every: 5m\r\n#\n#-- a\nSELECT 1"_s);
    // U+2028 also ends a header line and is turned into LF. The body is left as it is, so the
    // "--y" inside its string gets no "#".
    EXPECT_EQ(MySQLProvider::commentedHeader(u"--x\u2028SELECT '--y'"_s, u"SELECT '--y'"_s),
              u"#--x\nSELECT '--y'"_s);
    // With no header in front of the body there is nothing to mark, and the SQL comes back
    // unchanged.
    EXPECT_EQ(MySQLProvider::commentedHeader(u"SELECT 1"_s, u"SELECT 1"_s), u"SELECT 1"_s);

    QString port;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_MARIADB_PORT", port);
    Servers s;
    MySQLProvider provider(s.store, s.wire);
    provider.add(mariadbForm());

    WatchDefinition one = monitor(u"mysql.custom-sql"_s, u"SELECT id FROM orders WHERE id = 1"_s);
    // Mixes CRLF, LF and an empty line, with no space after the dashes. MySQL would reject these
    // lines as SQL, so the single row shows that they arrived as comments.
    one.statement = u"--every: 5m\r\n--kind: mysql.custom-sql\n\n"_s + one.body;
    EXPECT_EQ(provider.run(one, u"quenlark:one.sql"_s).result.rows, (QList<ResultRow>{{u"1"_s}}));

    WatchDefinition bad = monitor(u"mysql.custom-sql"_s, u"SELECT id\nFROM FROM orders"_s);
    bad.statement = u"\n--every: 5m\n--kind: mysql.custom-sql\n"_s + bad.body;
    const auto error = failure([&] { provider.run(bad, u"quenlark:bad.sql"_s); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->text().endsWith(u"at line 5"_s)) << error->message().toStdString();
    EXPECT_EQ(s.wire->opened, s.wire->closed);
}

} // namespace

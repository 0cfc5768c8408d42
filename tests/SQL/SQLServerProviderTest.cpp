// The settings side of the PostgreSQL and MySQL connectors: the form, the
// checks of its values, the listing, names, lookups, the SQL refusals and
// everything a run checks before it connects.

#include "Connectors/Secrets.h"
#include "SQL/SQLServerError.h"
#include "SQL/SQLServerProviders.h"
#include "SQLTestPrinting.h"
#include "Connectors/WatchDefinition.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A wire that must not be used: these checks happen before any connection.
class NoWire final : public WireConnecting {
public:
    std::unique_ptr<WireStream> open(const QString &, int, WireTLS, double) override
    {
        // Counted before the throw, so an attempt shows in opened even if the caller swallows the
        // exception.
        ++opened;
        // A logic_error is not a SQLServerError, so problem() does not catch it and cannot mistake
        // a connection attempt for an expected refusal.
        throw std::logic_error("no connection was expected");
    }
    int opened = 0;
};

// Both providers share one store and one wire, so a test can check that each lists only its own
// connectors. The members are built in this order, and the providers need the store and the wire
// above them.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    LocalConnectorStore store{dir.filePath(u"connectors.json"_s), secrets};
    std::shared_ptr<NoWire> wire = std::make_shared<NoWire>();
    PostgresProvider postgres{store, wire};
    MySQLProvider mysql{store, wire};

    // Writes straight to the store, past the checks of the form. That lets a test save a connector
    // that the form would refuse, such as one with no host or no user.
    void add(const QString &provider, const QString &name, QMap<QString, QString> settings,
             const QString &secret = u"pw"_s)
    {
        store.add(StoredConnector{provider, name, std::move(settings), false, std::nullopt}, secret);
    }
};

// Returns the message the user would read, or nullopt when f finishes without an error. Other
// exception types pass through and fail the test.
std::optional<QString> problem(const std::function<void()> &f)
{
    try {
        f();
    } catch (const SQLServerError &e) {
        return e.message();
    }
    return std::nullopt;
}

// Starts from values that pass every check and lays the overrides on top, so a test names only
// what it breaks. An empty override replaces the value but keeps the key.
FormValues form(QMap<QString, QString> overrides)
{
    FormValues values{{u"host"_s, u"db1.example.com"_s}, {u"name"_s, u"main"_s}, {u"user"_s, u"reader"_s},
                      {u"password"_s, u"pw"_s}};
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

TEST(SQLServerProvider, Form)
{
    Fixture f;
    const QList<ConnectorField> fields = f.postgres.fields();
    QStringList ids;
    for (const ConnectorField &field : fields)
        ids.append(field.id);
    // The checks below go by position, so this order matters to them: 0 is the host, 1 the port, 2
    // the database, 3 the name, 4 the user, 5 the password and 6 TLS.
    EXPECT_EQ(ids, (QStringList{u"host"_s, u"port"_s, u"database"_s, u"name"_s, u"user"_s, u"password"_s, u"tls"_s}));
    EXPECT_EQ(fields[1].placeholder, u"5432"_s);
    EXPECT_EQ(fields[1].hint, u"Optional: 5432 unless given."_s);
    EXPECT_EQ(f.mysql.fields()[1].hint, u"Optional: 3306 unless given."_s);
    EXPECT_EQ(fields[2].hint, u"Optional: the one named like the user unless given."_s);
    EXPECT_EQ(fields[3].placeholder, u"postgres"_s);
    EXPECT_EQ(fields[5].kind, ConnectorField::Kind::secret());
    EXPECT_EQ(fields[4].group, u"Access"_s);
    EXPECT_EQ(fields[0].group, u"Server"_s);
    EXPECT_TRUE(fields[0].isRequired);
    EXPECT_FALSE(fields[6].isRequired);
    // Verifying is what an unset field means, so it appears as the placeholder. The menu itself
    // offers only the two weaker settings, require and disable.
    EXPECT_EQ(fields[6].placeholder, u"Encrypted, certificate verified (default)"_s);
    EXPECT_EQ(fields[6].kind,
              ConnectorField::Kind::choice({Choice{u"require"_s, u"Encrypted, server not verified"_s, std::nullopt},
                                            Choice{u"disable"_s, u"Not encrypted (this computer only)"_s, std::nullopt}}));
}

// The TLS failure names the TLS menu's entry as the form shows it (the
// Form test holds the menu's entries).
TEST(SQLServerProvider, TheTLSFailureNamesTheMenuEntryShown)
{
    // The message quotes the label of the disable choice word for word. Changing the label in the
    // form means changing it here too.
    EXPECT_EQ(SQLServerError::tlsUnavailable(u"PostgreSQL"_s).message(),
              u"This PostgreSQL server does not offer TLS. Turn TLS on at the server, or, for a server on this "
              u"computer only, set TLS to \"Not encrypted (this computer only)\"."_s);
}

TEST(SQLServerProvider, AddressCheck)
{
    const QString notAlone
        = u"Enter the host alone, like db.example.com; the port, database, user and password have their own fields."_s;
    const QString badPort = u"The port is a number from 1 to 65535."_s;
    const QString tlsOff
        = u"TLS can be off only for a server on this computer (localhost). Use \"Encrypted, server not verified\" for a server whose certificate cannot be verified."_s;
    // Each row sets either the address or the problem. The loop below goes by whether the address
    // is set.
    struct Case {
        QMap<QString, QString> settings;
        std::optional<SQLServerProvider::Address> address;
        std::optional<QString> problem;
    };
    using A = SQLServerProvider::Address;
    // Spaces around the host and port are dropped, as are the brackets of an IPv6 address, and
    // "+5432" reads as 5432. A blank port stays nullopt, since the default is filled in later, by
    // login(). 0 and 65536 are the nearest values outside the range. The tls value must match in
    // case, while LOCALHOST counts as this computer.
    const QList<Case> cases{
        {{{u"host"_s, u" db1 "_s}}, A{u"db1"_s, std::nullopt, WireTLS::verify}, {}},
        {{{u"host"_s, u"[::1]"_s}}, A{u"::1"_s, std::nullopt, WireTLS::verify}, {}},
        {{{u"host"_s, u"10.0.0.5"_s}, {u"port"_s, u"+5432"_s}}, A{u"10.0.0.5"_s, 5432, WireTLS::verify}, {}},
        {{{u"host"_s, u"\t"_s}}, {}, u"Enter the server's host, like db.example.com."_s},
        {{{u"host"_s, u"db_1"_s}}, {}, u"\"db_1\" is not a host name or an IP address."_s},
        {{{u"host"_s, u"-db"_s}}, {}, u"\"-db\" is not a host name or an IP address."_s},
        {{{u"host"_s, u"user@db"_s}}, {}, notAlone},
        {{{u"host"_s, u"db/shop"_s}}, {}, notAlone},
        {{{u"host"_s, u"postgres://db"_s}}, {}, notAlone},
        {{{u"host"_s, u"db"_s}, {u"port"_s, u"0"_s}}, {}, badPort},
        {{{u"host"_s, u"db"_s}, {u"port"_s, u"65536"_s}}, {}, badPort},
        {{{u"host"_s, u"db"_s}, {u"port"_s, u"5432a"_s}}, {}, badPort},
        {{{u"host"_s, u"db"_s}, {u"port"_s, u" 5432 "_s}}, A{u"db"_s, 5432, WireTLS::verify}, {}},
        {{{u"host"_s, u"db"_s}, {u"port"_s, u" "_s}}, A{u"db"_s, std::nullopt, WireTLS::verify}, {}},
        {{{u"host"_s, u"db"_s}, {u"tls"_s, u"Disable"_s}}, {}, u"TLS is verify, require or disable."_s},
        {{{u"host"_s, u"db1"_s}, {u"tls"_s, u"disable"_s}}, {}, tlsOff},
        {{{u"host"_s, u"LOCALHOST"_s}, {u"tls"_s, u"disable"_s}}, A{u"LOCALHOST"_s, std::nullopt, WireTLS::disable}, {}},
        {{{u"host"_s, u"127.0.0.1"_s}, {u"tls"_s, u"disable"_s}}, A{u"127.0.0.1"_s, std::nullopt, WireTLS::disable}, {}},
        {{{u"host"_s, u"db"_s}, {u"tls"_s, u"require"_s}}, A{u"db"_s, std::nullopt, WireTLS::require}, {}},
    };
    for (const Case &c : cases) {
        const std::string label = c.settings.value(u"host"_s).toStdString();
        if (c.address) {
            EXPECT_EQ(SQLServerProvider::address(c.settings), *c.address) << label;
        } else {
            EXPECT_EQ(problem([&] { SQLServerProvider::address(c.settings); }), c.problem) << label;
        }
    }
}

TEST(SQLServerProvider, FormValuesAndDraft)
{
    Fixture f;
    EXPECT_EQ(problem([&] { SQLServerProvider::checked(form({{u"user"_s, u"read only"_s}})); }),
              u"The user cannot contain spaces."_s);
    EXPECT_EQ(problem([&] { SQLServerProvider::checked(form({{u"user"_s, u""_s}})); }),
              u"Enter the user to sign in as."_s);
    // The _s literal takes its length from the source text, so the string really holds three
    // characters with the NUL in the middle and does not end after the "a".
    EXPECT_EQ(problem([&] { SQLServerProvider::checked(form({{u"database"_s, u"a\0b"_s}})); }),
              u"The database name cannot contain a NUL character."_s);
    EXPECT_EQ(problem([&] { SQLServerProvider::checked(form({{u"password"_s, u""_s}})); }), u"Enter the password."_s);
    EXPECT_EQ(problem([&] { SQLServerProvider::checked(form({{u"password"_s, u"a\0"_s}})); }),
              u"The password cannot contain a NUL character."_s);

    // The password keeps its spaces, which may belong to it, while the database name is trimmed to
    // "shop". The blank port and the unknown key "extra" are dropped, and neither the name nor the
    // password ends up in the settings.
    const SQLServerProvider::Checked kept
        = SQLServerProvider::checked(form({{u"password"_s, u"  spaced  "_s}, {u"port"_s, u" "_s}, {u"extra"_s, u"x"_s},
                                           {u"database"_s, u" shop "_s}}));
    EXPECT_EQ(kept.password, u"  spaced  "_s);
    EXPECT_EQ(kept.settings, (QMap<QString, QString>{{u"host"_s, u"db1.example.com"_s}, {u"database"_s, u"shop"_s},
                                                      {u"user"_s, u"reader"_s}}));

    // The host problem comes before the name problem.
    EXPECT_EQ(problem([&] { f.postgres.draft(form({{u"host"_s, u"db_1"_s}, {u"name"_s, u"9x"_s}}), {}); }),
              u"\"db_1\" is not a host name or an IP address."_s);
    // With a valid host, the same name "9x" is refused on its own account, so the check above did
    // have two problems to choose from.
    EXPECT_TRUE(problem([&] { f.postgres.draft(form({{u"name"_s, u"9x"_s}}), {}); }));
    const ConnectorDraft draft = f.postgres.draft(form({{u"name"_s, u" prod "_s}}), {});
    EXPECT_EQ(draft.connector.provider, u"postgres"_s);
    EXPECT_EQ(draft.connector.name, u"prod"_s);
    EXPECT_EQ(draft.secret, u"pw"_s);
    // The password travels only in the draft's secret. If it were left in the settings, it would
    // be saved in plain text with the connector.
    EXPECT_FALSE(draft.connector.settings.contains(u"password"_s));
    EXPECT_FALSE(draft.connector.settings.contains(u"name"_s));
}

TEST(SQLServerProvider, ListingNamesAndLookups)
{
    Fixture f;
    // The order of adding matters: the first connector becomes the default, and the list keeps the
    // order. "broken" has no host, and the MySQL one must not appear among the PostgreSQL ones, so
    // 3 of these 4 are listed.
    f.add(u"postgres"_s, u"staging"_s, {{u"host"_s, u"db1"_s}, {u"database"_s, u"shop"_s}});
    f.add(u"postgres"_s, u"dev"_s, {{u"host"_s, u"db2"_s}});
    f.add(u"postgres"_s, u"broken"_s, {});
    f.add(u"mysql"_s, u"other"_s, {{u"host"_s, u"db3"_s}});

    const QList<Connector> listed = f.postgres.connectors();
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].detail, u"db1 \u00b7 shop"_s);
    EXPECT_TRUE(listed[0].isDefault);
    EXPECT_EQ(listed[0].problem, std::nullopt);
    EXPECT_EQ(listed[1].detail, u"db2"_s);
    EXPECT_EQ(listed[2].detail, std::nullopt);
    // A connector with unusable settings stays in the list with its problem and no detail, so the
    // user can still find it and edit it.
    EXPECT_EQ(listed[2].problem, u"Its host or port is not valid."_s);

    EXPECT_EQ(problem([&] { f.postgres.connectorNamed(u"prod"_s); }),
              u"No PostgreSQL connector named \"prod\". Available: staging, dev, broken."_s);
    // No name means the default connector, here the one added first.
    EXPECT_EQ(f.postgres.connectorNamed(std::nullopt).name, u"staging"_s);
    // A new Fixture has an empty store. Asking for the default then points to the settings, while
    // asking for a name reports that name and lists "none".
    EXPECT_EQ(problem([&] { Fixture().mysql.connectorNamed(std::nullopt); }),
              u"No MySQL connector yet. Add one in Settings \u203a Connectors."_s);
    EXPECT_EQ(problem([&] { Fixture().mysql.connectorNamed(u"x"_s); }),
              u"No MySQL connector named \"x\". Available: none."_s);

    EXPECT_EQ(f.postgres.defaults(std::nullopt), (SQLPlace{u"staging"_s, std::nullopt, u"shop"_s, std::nullopt}));
    EXPECT_EQ(f.postgres.defaults(u"dev"_s), (SQLPlace{u"dev"_s, std::nullopt, std::nullopt, std::nullopt}));
    // Unlike connectorNamed(), defaults() does not throw for an unknown name; it returns the name
    // with nothing else filled in.
    EXPECT_EQ(f.postgres.defaults(u"gone"_s), (SQLPlace{u"gone"_s, std::nullopt, std::nullopt, std::nullopt}));

    struct NameCase {
        QMap<QString, QString> values;
        QString name;
    };
    // The database name wins over the host. Otherwise the first part of the host is used in lower
    // case, so " Pg1.lan " gives "pg1". Localhost, an IP address and a name starting with a digit,
    // like "1st", fall back to the provider's own id.
    for (const NameCase &c : {NameCase{{{u"database"_s, u"shop"_s}, {u"host"_s, u"x.lan"_s}}, u"shop"_s},
                              NameCase{{{u"host"_s, u" Pg1.lan "_s}}, u"pg1"_s},
                              NameCase{{{u"host"_s, u"localhost"_s}}, u"postgres"_s},
                              NameCase{{{u"host"_s, u"10.0.0.5"_s}}, u"postgres"_s},
                              NameCase{{{u"database"_s, u"1st"_s}}, u"postgres"_s}})
        EXPECT_EQ(f.postgres.suggestedName(c.values), c.name);
    EXPECT_EQ(f.mysql.suggestedName({{u"host"_s, u"LOCALHOST"_s}}), u"mysql"_s);
}

TEST(SQLServerProvider, Login)
{
    Fixture f;
    const QMap<QString, QString> settings{{u"host"_s, u"[::1]"_s}, {u"user"_s, u"reader"_s}, {u"tls"_s, u"disable"_s},
                                          {u"database"_s, u"shop"_s}};
    // No database is passed, so the connector's "shop" is used. The host loses its brackets, and
    // the missing port becomes 5432.
    SQLServerLogin l = f.postgres.login(settings, u"pw"_s, std::nullopt, u"sales"_s, QTimeZone::utc());
    EXPECT_EQ(l.description(), u"SQLServerLogin(reader@::1:5432, tls: disable)"_s);
    EXPECT_EQ(l.database, u"shop"_s);
    EXPECT_EQ(l.schema, u"sales"_s);
    EXPECT_EQ(l.timeout, 60);
    // A database passed by the caller wins over the one in the connector: "sales" here, not
    // "shop".
    EXPECT_EQ(f.mysql.login(settings, u"pw"_s, u"sales"_s, std::nullopt, QTimeZone::utc()).database, u"sales"_s);
    EXPECT_EQ(f.mysql.login(settings, u"pw"_s, std::nullopt, std::nullopt, QTimeZone::utc()).port, 3306);
    EXPECT_EQ(f.mysql.login({{u"host"_s, u"db"_s}, {u"user"_s, u"u"_s}}, u"pw"_s, std::nullopt, std::nullopt,
                            QTimeZone::utc())
                  .database,
              std::nullopt);
    // A connector can be saved without a user, as Fixture::add() does, so login() checks again and
    // does not rely on the form.
    EXPECT_EQ(problem([&] { f.mysql.login({{u"host"_s, u"db"_s}}, u"pw"_s, {}, {}, QTimeZone::utc()); }),
              u"The connector has no user; edit it."_s);
    QString dump;
    // The temporary QDebug writes its text out when it is destroyed at the end of this statement,
    // so dump is complete on the next line.
    QDebug(&dump) << l;
    EXPECT_FALSE(dump.contains(u"pw"_s));
    EXPECT_FALSE(l.description().contains(u"pw"_s));
}

TEST(SQLServerProvider, SQLRefusals)
{
    Fixture f;
    const QString comments = u"Monitors cannot use /*! */ comments, which MySQL runs as SQL."_s;
    struct Case {
        QString sql;
        std::optional<QString> problem;
    };
    const QList<Case> cases{
        {u"SELECT 1 /*!50000 + 1 */"_s, comments},
        {u"SELECT '/*!'"_s, comments},
        {u"SELECT 1 /*M!100100 + 1 */"_s, comments},
        {u"SELECT * FROM orders INTO outfile '/tmp/o'"_s,
         u"Monitors only read: this SQL uses OUTFILE, which writes a file on the server."_s},
        {u"SELECT 'x dumpfile y'"_s, u"Monitors only read: this SQL uses DUMPFILE, which writes a file on the server."_s},
        {u"SELECT outfiles FROM t"_s, std::nullopt},
        {u"SELECT handler FROM t"_s,
         u"Monitors only read: this SQL uses HANDLER. Quote a column of that name in backticks."_s},
        {u"SELECT `handler` FROM t"_s, std::nullopt},
        {u"REPLACE INTO t VALUES (1)"_s,
         u"Monitors only read: this SQL uses REPLACE. Quote a column of that name in backticks."_s},
        {u"SELECT 1; SELECT 2"_s, u"Monitors run one statement; remove what follows the ;."_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(f.mysql.readOnlyProblem(c.sql), c.problem) << c.sql.toStdString();
    // Pins the size of the list of refused words, so adding or removing one has to be done here as
    // well.
    EXPECT_EQ(MySQLProvider::writes().size(), 13);
    // The provider judges only its own monitor types. The same DELETE is no problem under a
    // postgres type but is refused under mysql.validation.
    EXPECT_EQ(f.mysql.queryProblem(u"postgres.custom-sql"_s, u"DELETE FROM t"_s), std::nullopt);
    EXPECT_TRUE(f.mysql.queryProblem(u"mysql.validation"_s, u"DELETE FROM t"_s));
    // PostgreSQL SQL is not searched for writes here. The server refuses them, because the run
    // uses a read-only transaction.
    EXPECT_EQ(f.postgres.queryProblem(u"postgres.custom-sql"_s, u"DELETE FROM t; /*!1*/"_s), std::nullopt);
    EXPECT_EQ(f.postgres.readOnlyProblem(u"DROP TABLE t"_s), std::nullopt);
}

// One header line, then the body, which the statement must end with. Connection, database and
// schema are unset, so a run uses the default connector unless a test sets them.
WatchDefinition providerMonitor(const QString &kind, const QString &body)
{
    WatchDefinition d;
    d.id = u"m.sql"_s;
    d.kind = kind;
    d.body = body;
    d.statement = u"-- kind: "_s + kind + u'\n' + body;
    return d;
}

TEST(SQLServerProvider, RunRefusesBeforeConnecting)
{
    Fixture f;
    f.add(u"postgres"_s, u"main"_s, {{u"host"_s, u"db1"_s}, {u"user"_s, u"u"_s}});
    EXPECT_EQ(problem([&] { f.postgres.run(providerMonitor(u"postgres.other"_s, u"SELECT 1"_s), u"quenlark:m"_s); }),
              u"postgres.other is not a monitor type this version runs."_s);
    // No MySQL connector exists at this point, yet the message is about DELETE. The SQL is thus
    // checked before the connector is looked up.
    EXPECT_EQ(problem([&] { f.mysql.run(providerMonitor(u"mysql.custom-sql"_s, u"DELETE FROM t"_s), u"quenlark:m"_s); }),
              u"Monitors only read: this SQL uses DELETE. Quote a column of that name in backticks."_s);
    WatchDefinition nul = providerMonitor(u"postgres.custom-sql"_s, u"SELECT 1"_s);
    // PostgreSQL's startup message ends each value with a NUL, so this name would be cut to "a"
    // and could open another database.
    nul.database = u"a\0b"_s;
    EXPECT_EQ(problem([&] { f.postgres.run(nul, u"quenlark:m"_s); }),
              u"A database or schema name cannot contain a NUL character."_s);
    WatchDefinition missing = providerMonitor(u"mysql.custom-sql"_s, u"SELECT 1"_s);
    EXPECT_EQ(problem([&] { f.mysql.run(missing, u"quenlark:m"_s); }),
              u"No MySQL connector yet. Add one in Settings \u203a Connectors."_s);
    // The wire counts attempts before it throws, so 0 shows that none of the four runs above got
    // as far as connecting.
    EXPECT_EQ(f.wire->opened, 0);
    try {
        f.postgres.run(providerMonitor(u"postgres.other"_s, u"SELECT 1"_s), u"quenlark:m"_s);
    } catch (const SQLServerError &e) {
        // An unknown monitor type counts as a configuration error. The first check in this test
        // already requires the same run to throw.
        EXPECT_EQ(e.checkCategory(), CheckErrorCategory::configuration);
    }
}

TEST(SQLServerProvider, ContextFacts)
{
    Fixture f;
    f.add(u"postgres"_s, u"main"_s, {{u"host"_s, u"db1"_s}, {u"database"_s, u"shop"_s}, {u"user"_s, u"u"_s}});
    WatchDefinition d = providerMonitor(u"postgres.custom-sql"_s, u"SELECT * FROM orders JOIN sales.users ON true"_s);
    // The facts come from the saved settings and the SQL, without connecting. No schema is known,
    // so "orders" stays bare, while "sales.users" names its schema and gets the database in front.
    EXPECT_EQ(f.postgres.context(d), (QList<ItemDetailFact>{{u"Server"_s, u"db1"_s},
                                                           {u"Database"_s, u"shop"_s},
                                                           {u"Tables"_s, u"orders, shop.sales.users"_s}}));
    d.schema = u"eu"_s;
    d.database = u"analytics"_s;
    // The monitor's database replaces "shop". Its schema completes only the table that names none:
    // orders becomes analytics.eu.orders, and sales.users keeps its own schema.
    EXPECT_EQ(f.postgres.context(d), (QList<ItemDetailFact>{{u"Server"_s, u"db1"_s},
                                                           {u"Database"_s, u"analytics.eu"_s},
                                                           {u"Tables"_s, u"analytics.eu.orders, analytics.sales.users"_s}}));
    d.connection = u"elsewhere"_s;
    d.body = u"SELECT 1"_s;
    // No connector is named "elsewhere", so the Server fact is left out and no error is thrown.
    // SELECT 1 reads no table, so there is no Tables fact either.
    EXPECT_EQ(f.postgres.context(d), (QList<ItemDetailFact>{{u"Database"_s, u"analytics.eu"_s}}));
    EXPECT_EQ(f.postgres.monitorKinds().first().id, u"postgres.custom-sql"_s);
    EXPECT_EQ(f.mysql.validation().id, u"mysql.validation"_s);
    // MySQL has no schema level apart from the database, so its dialect offers no word for one.
    EXPECT_EQ(f.mysql.dialect().schema, std::nullopt);
    EXPECT_EQ(f.postgres.cost(SQLPlace{}, 900), std::nullopt);
    EXPECT_EQ(f.postgres.testNote(), u"Signs in and asks who it is. Nothing is saved."_s);
}

} // namespace

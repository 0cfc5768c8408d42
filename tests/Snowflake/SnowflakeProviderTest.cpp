/*
 * Exercises a SnowflakeProvider from its connector form through to the statements it sends. Tests
 * on the fixture build short-lived stores and providers over one JSON file in a temporary folder,
 * one in-memory secret store and one executor that records requests, so what one object saves the
 * next one finds. Monitors are parsed from text, so the header lines of a watch file take part
 * too. The import tests add a command-line tool's folder and a marker file as further state. The
 * last test replaces the recording executor with the real API client against a fake service, on a
 * clock that moves only when the client pauses.
 */
#include "FakeSnowflake.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "SQL/SnowflakeProvider.h"
#include "SQL/SnowflakeSQLAPIClient.h"
#include "TestSupport/TestSupport.h"
#include "Transports/HTTP.h"
#include "Support/JSONValue.h"
#include "Watch/CheckLog.h"
#include "Watch/WatchFileParser.h"
#include "Watch/WatchRunner.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace SnowflakeProviderTests {

using namespace SnowflakeTest;

namespace {

// Records the statements it is asked to run and answers a fixed result.
class RecordingExecutor final : public StatementExecuting {
public:
    // Tests set this before the call whose result matters; left alone, it is a default result that
    // the provider reports as complete.
    ResultSet answer;
    // Kept in order of arrival, so last() is the statement of the latest run. It is mutable
    // because execute() is const in the interface.
    mutable QList<StatementRequest> requests;

    // Records first and then answers, whatever the request says, so a test can inspect the request
    // even if the provider goes on to throw over the answer.
    ResultSet execute(const StatementRequest &request) const override
    {
        requests.append(request);
        return answer;
    }
};

// Returns void because ASSERT_TRUE can only be used in such a function. A failed open ends this
// helper, not the calling test, which then runs on without the file. Leaving the helper closes the
// file, so the bytes are there for the next reader.
void providerWriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The file name matters as well as the text: the end-to-end test expects the default, orders.sql,
// to come back inside the query tag. Header times are read in UTC, so results do not depend on the
// machine's zone.
WatchDefinition monitor(const QString &text, const QString &fileName = QStringLiteral("orders.sql"))
{
    const WatchFileResult parsed = WatchFileParser::parse(fileName, text, QTimeZone::utc());
    if (const auto *definition = std::get_if<WatchDefinition>(&parsed))
        return *definition;
    // ADD_FAILURE marks the test as failed without returning, which a function with a result
    // needs. The caller carries on with an empty definition, so later failures in the same test
    // may only be consequences of this one.
    ADD_FAILURE() << "the monitor file does not parse: " << std::get<WatchFileError>(parsed).message().toStdString();
    return {};
}

// Keys are plain ASCII identifiers, while values are read as UTF-8 so that names such as café
// survive.
FormValues form(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    FormValues values;
    for (const auto &[key, value] : entries)
        values.insert(QString::fromLatin1(key), QString::fromUtf8(value));
    return values;
}

// A form that passes every check, which tests copy and then spoil in one place. The bytes behind
// constData() belong to a temporary that lives until the end of the return statement, long enough
// for form() to copy them.
FormValues goodForm()
{
    return form({{"account", "myorg_acct"},
                 {"user", "JDOE"},
                 {"name", "prod"},
                 {"token", kToken.toUtf8().constData()},
                 {"role", "ANALYST"},
                 {"warehouse", "COMPUTE_WH"}});
}

class SnowflakeProviderTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so every test starts with an empty folder, no
    // connectors and no recorded requests.
    QTemporaryDir temp;
    // Shared by all stores made below. A secret store of its own for each would lose the tokens
    // between two calls of store().
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<RecordingExecutor> executor = std::make_shared<RecordingExecutor>();

    // Makes a new store on the same path at each call. Reading through a second object shows that
    // a change reached the file and did not just stay in the memory of the first.
    LocalConnectorStore store() const
    {
        return LocalConnectorStore(temp.path() + QStringLiteral("/state/connectors.json"), secrets);
    }
    // Without a tool the provider offers no import field and importOnce() does nothing; only the
    // import tests pass one.
    SnowflakeProvider provider(std::shared_ptr<const SnowflakeCLI> cli = nullptr) const
    {
        return SnowflakeProvider(store(), executor, std::move(cli));
    }
    // Writes straight to the store, past the form's checks. That lets tests keep settings the form
    // would refuse, such as the host "two words", or has no field for, such as port.
    void storeConnector(const QString &name, QMap<QString, QString> settings, const QString &secret = kToken)
    {
        StoredConnector c;
        c.provider = QStringLiteral("snowflake");
        c.name = name;
        c.settings = std::move(settings);
        store().add(c, secret);
    }
};

} // namespace

TEST_F(SnowflakeProviderTest, DescribesItself)
{
    const SnowflakeProvider p = provider();
    EXPECT_EQ(p.id(), QStringLiteral("snowflake"));
    EXPECT_EQ(p.name(), QStringLiteral("Snowflake"));
    EXPECT_EQ(p.queryLanguage(), QStringLiteral("SQL"));
    const QList<MonitorKind> kinds = p.monitorKinds();
    // An ASSERT, since the lines below index the list and would read past its end if a kind were
    // missing.
    ASSERT_EQ(kinds.size(), 2);
    EXPECT_EQ(kinds[0].id, QStringLiteral("snowflake.custom-sql"));
    EXPECT_EQ(kinds[1].id, QStringLiteral("snowflake.validation"));
    EXPECT_EQ(kinds[1].subtitle, QStringLiteral("Find the rows of a table that break a rule."));
    EXPECT_EQ(kinds[0].rowLine, QStringLiteral("#{ORDER_ID} {CUSTOMER}"));
    EXPECT_EQ(kinds[0].noun.many, QStringLiteral("rows"));
    EXPECT_FALSE(kinds[0].defaultInterval);
    EXPECT_TRUE(p.dialect().upperCasesNames);
    EXPECT_EQ(p.testNote(), QStringLiteral("Signs in and asks who it is. Nothing is saved."));
    EXPECT_EQ(p.cost(SQLPlace{}, 60), std::nullopt);
    EXPECT_EQ(p.queryProblem(QStringLiteral("snowflake.custom-sql"), QStringLiteral("DELETE FROM X")), std::nullopt);

    QStringList ids;
    for (const ConnectorField &f : p.fields())
        ids.append(f.id);
    // The order is part of the check: it is the order of the form, and the index lookups below
    // rely on it, with 3 being the token and 6 the database.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("account"), QStringLiteral("user"), QStringLiteral("name"),
                                QStringLiteral("token"), QStringLiteral("role"), QStringLiteral("warehouse"),
                                QStringLiteral("database"), QStringLiteral("schema")}));
    const ConnectorField account = p.fields().first();
    EXPECT_EQ(account.hint, QStringLiteral("orgname-accountname, as in your Snowsight address: "
                                           "https://app.snowflake.com/orgname/accountname."));
    EXPECT_EQ(p.fields()[3].kind, ConnectorField::Kind::secret());
    EXPECT_FALSE(p.fields()[6].isRequired);
}

// Only the first problem is reported. The early cases lack several things at once, and the message
// shows which check comes first: account or host, then user, then token. The later cases start
// from a good form with a single fault.
TEST_F(SnowflakeProviderTest, ChecksTheFormInOrder)
{
    // Stored with a capital letter, while the form below asks for "existing": names that differ
    // only in case count as the same connector.
    storeConnector(QStringLiteral("Existing"), {{QStringLiteral("account"), QStringLiteral("a")}});
    const SnowflakeProvider p = provider();
    struct Case {
        FormValues values;
        const char *problem;
    };
    const QString take = QStringLiteral("The token cannot contain spaces or line breaks.");
    FormValues spaced = goodForm();
    spaced[QStringLiteral("token")] = QStringLiteral("abc def");
    FormValues broken = goodForm();
    broken[QStringLiteral("token")] = QStringLiteral("abc\ndef");
    FormValues taken = goodForm();
    taken[QStringLiteral("name")] = QStringLiteral("existing");
    FormValues badName = goodForm();
    badName[QStringLiteral("name")] = QStringLiteral("9lives");
    FormValues badHost = goodForm();
    // The host takes the place of the account, so the account is removed to have the host judged
    // on its own.
    badHost.remove(QStringLiteral("account"));
    badHost[QStringLiteral("host")] = QStringLiteral("bad host");
    const Case cases[] = {
        {form({{"account", "  "}}), "Enter the account identifier."},
        {form({{"account", "a"}, {"token", "t"}}), "Enter the Snowflake user the token belongs to."},
        {form({{"host", "h.example"}, {"user", "U"}}), "Paste the programmatic access token."},
        {spaced, "The token cannot contain spaces or line breaks."},
        {broken, "The token cannot contain spaces or line breaks."},
        {taken, "A connector named existing already exists."},
        {badName, "The connector name uses letters, digits, _ and -, and starts with a letter."},
        {badHost, "Connection \"prod\": \"bad host\" is not a host name."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(p.problemAdding(c.values), QString::fromUtf8(c.problem));
    EXPECT_EQ(p.problemAdding(goodForm()), std::nullopt);
}

TEST_F(SnowflakeProviderTest, AddsTrimmedSettingsAndKeepsTheTokenAsTheSecret)
{
    // The provider is made before anything is stored, yet its connectors() below must list what
    // add() wrote.
    const SnowflakeProvider p = provider();
    FormValues values = goodForm();
    values[QStringLiteral("account")] = QStringLiteral("  myorg_acct \t");
    // A value of blanks only is dropped altogether: the stored settings below have no database
    // key, not an empty one.
    values[QStringLiteral("database")] = QStringLiteral("   ");
    // Whitespace around the token is trimmed, as happens with a pasted line; only whitespace
    // inside it is refused by problemAdding().
    values[QStringLiteral("token")] = u' ' + kToken + QStringLiteral("\n");
    // Neither this key nor the next belongs to a field of the form, so add() must leave both out
    // of the settings. The exact comparison below would show any extra key.
    values[QStringLiteral("password")] = QStringLiteral("not-kept");
    values[QStringLiteral("authenticator")] = QStringLiteral("externalbrowser");
    p.add(values);

    const auto stored = store().connector(QStringLiteral("snowflake"), QStringLiteral("prod"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->settings, (QMap<QString, QString>{{QStringLiteral("account"), QStringLiteral("myorg_acct")},
                                                        {QStringLiteral("role"), QStringLiteral("ANALYST")},
                                                        {QStringLiteral("user"), QStringLiteral("JDOE")},
                                                        {QStringLiteral("warehouse"), QStringLiteral("COMPUTE_WH")}}));
    // The first connector stored becomes the default without being asked to.
    EXPECT_TRUE(stored->isDefault);
    // Secrets are filed under provider/name, here snowflake/prod. The token must not appear among
    // the settings, which go to the JSON file.
    EXPECT_EQ(secrets->secret(QStringLiteral("snowflake/prod")), kToken);
    EXPECT_EQ(p.connectors(), (QList<Connector>{Connector{QStringLiteral("snowflake"), QStringLiteral("prod"),
                                                          QStringLiteral("myorg_acct"), true, std::nullopt}}));

    // The edit form never shows the token; a blank token keeps the stored one.
    const auto shown = p.valuesOf(QStringLiteral("prod"));
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->contains(QStringLiteral("token")));
    EXPECT_EQ(shown->value(QStringLiteral("name")), QStringLiteral("prod"));
    // Starts from the shown values, which have no token key at all, so update() has to read an
    // absent token as "keep the old one" and not as "clear it".
    FormValues edit = *shown;
    edit[QStringLiteral("warehouse")] = QStringLiteral("BIGGER_WH");
    p.update(QStringLiteral("prod"), edit);
    EXPECT_EQ(secrets->secret(QStringLiteral("snowflake/prod")), kToken);
    EXPECT_EQ(store().connector(QStringLiteral("snowflake"), QStringLiteral("prod"))->settings.value(QStringLiteral("warehouse")),
              QStringLiteral("BIGGER_WH"));
}

TEST_F(SnowflakeProviderTest, ListsConnectorsWithTheirProblems)
{
    storeConnector(QStringLiteral("prod"), {{QStringLiteral("account"), QStringLiteral("myorg_acct")}});
    // A host may stand in for the account; the list then shows the host as the connector's detail.
    storeConnector(QStringLiteral("local"), {{QStringLiteral("host"), QStringLiteral("localhost")},
                                             {QStringLiteral("port"), QStringLiteral("8080")},
                                             {QStringLiteral("protocol"), QStringLiteral("http")}});
    storeConnector(QStringLiteral("broken"), {{QStringLiteral("host"), QStringLiteral("two words")}});
    storeConnector(QStringLiteral("empty"), {});
    // Connectors come back in the order they were added. Those that cannot be used stay in the
    // list with their problem, so they can still be seen and edited.
    const QList<Connector> listed = provider().connectors();
    ASSERT_EQ(listed.size(), 4);
    EXPECT_EQ(listed[0].detail, QStringLiteral("myorg_acct"));
    EXPECT_EQ(listed[0].problem, std::nullopt);
    EXPECT_EQ(listed[1].detail, QStringLiteral("localhost"));
    EXPECT_EQ(listed[2].problem, QStringLiteral("Connection \"broken\": \"two words\" is not a host name."));
    EXPECT_EQ(listed[3].problem, QStringLiteral("Connection \"empty\" has neither account nor host."));
    EXPECT_EQ(listed[3].detail, std::nullopt);

    // Edit forms show every setting, the ones the form has no field for included.
    const auto local = provider().valuesOf(QStringLiteral("local"));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->value(QStringLiteral("port")), QStringLiteral("8080"));
    EXPECT_EQ(local->value(QStringLiteral("protocol")), QStringLiteral("http"));
    EXPECT_EQ(provider().valuesOf(QStringLiteral("nope")), std::nullopt);
}

// The suggestion is lower-cased and cut down to the account part of a pasted address. Hyphens and
// dots inside become underscores one for one, so "weird..name" gives "weird__name", while blanks
// and hyphens at the ends are removed. Letters beyond ASCII are kept.
TEST_F(SnowflakeProviderTest, SuggestsANameFromTheAccount)
{
    const std::pair<const char *, const char *> cases[] = {
        {"MyOrg-MyAccount", "myorg_myaccount"},
        {"https://MyOrg-MyAccount.snowflakecomputing.com/console", "myorg_myaccount"},
        {"  --weird..name--  ", "weird__name"},
        {"", ""},
        {"caf\u00e9-bar", "caf\u00e9_bar"},
    };
    for (const auto &[account, name] : cases)
        EXPECT_EQ(provider().suggestedName(form({{"account", account}})), QString::fromUtf8(name)) << account;
    EXPECT_EQ(provider().suggestedName({}), QString());
}

TEST_F(SnowflakeProviderTest, TestsAFormWithTheIdentityStatement)
{
    // The user cell is null on purpose: the summary must leave it out and hold two entries, not
    // three with a gap.
    executor->answer = ResultSet({ResultColumn(QStringLiteral("USER_NAME"), QStringLiteral("TEXT")),
                                  ResultColumn(QStringLiteral("ROLE_NAME"), QStringLiteral("TEXT")),
                                  ResultColumn(QStringLiteral("WAREHOUSE_NAME"), QStringLiteral("TEXT"))},
                                 {{std::nullopt, QStringLiteral("ANALYST"), QStringLiteral("COMPUTE_WH")}}, false);
    FormValues values = goodForm();
    // Given in the form but expected to be absent from the request: the connection test passes on
    // the warehouse and the role, not the database.
    values[QStringLiteral("database")] = QStringLiteral("ANALYTICS");
    const ConnectorIdentity identity = provider().test(values);
    EXPECT_EQ(identity.summary, (QStringList{QStringLiteral("ANALYST"), QStringLiteral("COMPUTE_WH")}));
    EXPECT_FALSE(identity.reach);
    ASSERT_EQ(executor->requests.size(), 1);
    // Refers into the recorder's own list, which the next test() call appends to, so r must not be
    // used after the checks that follow.
    const StatementRequest &r = executor->requests.first();
    EXPECT_EQ(r.statement, QStringLiteral("SELECT CURRENT_USER() AS USER_NAME, CURRENT_ROLE() AS ROLE_NAME, "
                                          "CURRENT_WAREHOUSE() AS WAREHOUSE_NAME"));
    EXPECT_EQ(r.queryTag, QStringLiteral("quenlark:connection-test"));
    EXPECT_EQ(r.warehouse, QStringLiteral("COMPUTE_WH"));
    EXPECT_EQ(r.role, QStringLiteral("ANALYST"));
    EXPECT_EQ(r.database, std::nullopt);
    EXPECT_EQ(r.schema, std::nullopt);
    EXPECT_EQ(r.timeZone, std::nullopt);
    EXPECT_EQ(r.timeoutSeconds, 120);
    EXPECT_EQ(r.connection.token.secret, kToken);
    EXPECT_EQ(r.connection.endpoint.host, kHost);
    EXPECT_TRUE(store().all().isEmpty()); // a test saves nothing

    // An identity answer without rows gives an empty summary and is no error.
    executor->answer.rows.clear();
    EXPECT_TRUE(provider().test(goodForm()).summary.isEmpty());
    // With user and token missing, test() throws instead of returning a problem text as
    // problemAdding() does.
    EXPECT_THROW(provider().test(form({{"account", "a"}})), ConnectionError);
}

TEST_F(SnowflakeProviderTest, RunsAMonitorOnItsConnector)
{
    // The port is there to provoke a warning: it counts only for localhost, so the run goes ahead
    // on 443 and says so in the answer.
    storeConnector(QStringLiteral("prod"), {{QStringLiteral("account"), QStringLiteral("myorg_acct")},
                                            {QStringLiteral("warehouse"), QStringLiteral("COMPUTE_WH")},
                                            {QStringLiteral("database"), QStringLiteral("ANALYTICS")},
                                            {QStringLiteral("port"), QStringLiteral("8443")}});
    storeConnector(QStringLiteral("bare"), {{QStringLiteral("account"), QStringLiteral("myorg_bare")}});
    const SnowflakeProvider p = provider();

    // The header names a warehouse and a time zone but no database. The first two must come from
    // the monitor, with MONITOR_XS winning over the connector's COMPUTE_WH, and the database from
    // the connector.
    const QString own = QStringLiteral("-- connector: prod\n-- warehouse: MONITOR_XS\n-- timezone: Europe/Paris\n"
                                       "SELECT ORDER_ID FROM ORDERS\n");
    const QueryAnswer answer = p.run(monitor(own), QStringLiteral("quenlark:orders.sql"));
    EXPECT_TRUE(answer.isComplete);
    EXPECT_EQ(answer.warnings, QStringList{QStringLiteral("port = 8443 is only honoured for localhost; using 443.")});
    // A copy, because further runs append to the list. The statement is sent whole, header
    // comments included.
    const StatementRequest first = executor->requests.last();
    EXPECT_EQ(first.statement, own);
    EXPECT_EQ(first.warehouse, QStringLiteral("MONITOR_XS"));
    EXPECT_EQ(first.database, QStringLiteral("ANALYTICS"));
    EXPECT_EQ(first.timeZone, QStringLiteral("Europe/Paris"));
    EXPECT_EQ(first.queryTag, QStringLiteral("quenlark:orders.sql"));
    EXPECT_EQ(first.connection.name, QStringLiteral("prod"));

    p.run(monitor(QStringLiteral("-- connector: prod\nSELECT 1\n")), QStringLiteral("t"));
    EXPECT_EQ(executor->requests.last().warehouse, QStringLiteral("COMPUTE_WH"));
    p.run(monitor(QStringLiteral("-- connector: bare\nSELECT 1\n")), QStringLiteral("t"));
    // Neither the monitor nor the connector names a warehouse, so the request carries none, and no
    // made-up value.
    EXPECT_EQ(executor->requests.last().warehouse, std::nullopt);
    // No connector named: the default one (the first added).
    p.run(monitor(QStringLiteral("SELECT 1\n")), QStringLiteral("t"));
    EXPECT_EQ(executor->requests.last().connection.name, QStringLiteral("prod"));

    // A try block instead of EXPECT_THROW, because the message and the category are checked too;
    // ADD_FAILURE catches the case where nothing is thrown.
    try {
        p.run(monitor(QStringLiteral("-- connector: staging\nSELECT 1\n")), QStringLiteral("t"));
        ADD_FAILURE() << "ran on a connector that does not exist";
    } catch (const ConnectionError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("No Snowflake connector named \"staging\". Available: prod, bare."));
        EXPECT_EQ(CheckRecord::category(e), CheckErrorCategory::configuration);
    }

    // A missing token fails with the store's error, classed as authentication.
    secrets->removeSecret(QStringLiteral("snowflake/bare"));
    // The connector itself is still in the file, only its secret is gone, so the lookup by name
    // succeeds and the failure comes from reading the token.
    try {
        p.run(monitor(QStringLiteral("-- connector: bare\nSELECT 1\n")), QStringLiteral("t"));
        ADD_FAILURE() << "ran without a token";
    } catch (const LocalConnectorError &e) {
        EXPECT_EQ(e.kind(), LocalConnectorError::Kind::noSecret);
        EXPECT_EQ(CheckRecord::category(e), CheckErrorCategory::auth);
    }

    // The place and the facts beside the monitor's items.
    EXPECT_EQ(p.defaults(std::nullopt), (SQLPlace{QStringLiteral("prod"), QStringLiteral("COMPUTE_WH"),
                                                  QStringLiteral("ANALYTICS"), std::nullopt}));
    // An unknown name is handed back as it is with nothing filled in; unlike run(), defaults()
    // does not throw for it.
    EXPECT_EQ(p.defaults(QStringLiteral("gone")), (SQLPlace{QStringLiteral("gone"), std::nullopt, std::nullopt, std::nullopt}));
    // Database, schema and table come from three places: the connector, the header and the
    // statement. Unquoted names are upper-cased, so sales and orders give ANALYTICS.SALES.ORDERS.
    const QList<ItemDetailFact> facts = p.context(monitor(QStringLiteral("-- connector: prod\n-- schema: sales\nSELECT * FROM orders\n")));
    ASSERT_EQ(facts.size(), 2);
    EXPECT_EQ(facts[0].value, QStringLiteral("ANALYTICS.SALES"));
    EXPECT_EQ(facts[1].value, QStringLiteral("ANALYTICS.SALES.ORDERS"));
}

// Having no connector at all is told apart from naming an unknown one: the message points to the
// settings instead of listing what is available.
TEST_F(SnowflakeProviderTest, NoConnectorsYet)
{
    try {
        provider().run(monitor(QStringLiteral("SELECT 1\n")), QStringLiteral("t"));
        ADD_FAILURE() << "ran without connectors";
    } catch (const ConnectionError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("No Snowflake connector yet. Add one in Settings \u203a Connectors."));
    }
}

namespace {

// The command-line tool's folder for the import: A and B with tokens, C
// without one.
std::shared_ptr<const SnowflakeCLI> toolWithABC(const QString &home)
{
    // The three sections cover the cases of the import: A is complete, b is in lower case and
    // names neither user nor warehouse, and C signs in through a browser and so has no token to
    // take over.
    providerWriteFile(home + QStringLiteral("/.snowflake/connections.toml"),
              "[A]\naccount = \"myorg_a\"\nuser = \"UA\"\nauthenticator = \"PROGRAMMATIC_ACCESS_TOKEN\"\n"
              "token = \"token-a\"\nwarehouse = \"WH_A\"\n"
              "[b]\naccount = \"myorg_b\"\nauthenticator = \"PROGRAMMATIC_ACCESS_TOKEN\"\ntoken = \"token-b\"\n"
              "[C]\naccount = \"myorg_c\"\nauthenticator = \"externalbrowser\"\n");
    return std::make_shared<SnowflakeCLI>(home + QStringLiteral("/.snowflake"), ConnectionResolver::Environment());
}

} // namespace

TEST_F(SnowflakeProviderTest, OffersTheToolsNewConnectionsForImport)
{
    // With HOME set to the temporary folder, the tool's folder beneath it is shown as ~/.snowflake
    // in the hint checked below.
    TestSupport::ScopedEnv home("HOME", QFile::encodeName(temp.path()));
    const auto cli = toolWithABC(temp.path());
    // The tool's section is called b. It must still count as stored, so names are matched here
    // without regard to case.
    storeConnector(QStringLiteral("B"), {{QStringLiteral("account"), QStringLiteral("myorg_b")}});
    const SnowflakeProvider p = provider(cli);
    const QList<ConnectorField> fields = p.fields();
    // The eight usual fields plus the import field, which comes first.
    ASSERT_EQ(fields.size(), 9);
    const ConnectorField &import = fields.first();
    EXPECT_EQ(import.id, QStringLiteral("import"));
    EXPECT_EQ(import.label, QStringLiteral("Import from Snowflake CLI"));
    EXPECT_EQ(import.placeholder, QStringLiteral("None: type them below"));
    EXPECT_FALSE(import.isRequired);
    EXPECT_EQ(import.group, QStringLiteral("Account"));
    // A is the only choice left: b is already stored, and C is named in the hint as not
    // importable.
    EXPECT_EQ(import.kind, ConnectorField::Kind::choice({Choice{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("myorg_a")}}));
    EXPECT_EQ(import.hint, QStringLiteral("Fills this form from ~/.snowflake, token included. Nothing there is changed. "
                                          "Cannot be imported (single sign-on, key pair or no token): C."));

    const auto chosen = p.valuesChoosing(QStringLiteral("A"), QStringLiteral("import"));
    ASSERT_TRUE(chosen);
    // More entries than the form has fields. Settings the section lacks, such as schema, are
    // present too, so taking over the values also replaces what was typed there before.
    EXPECT_EQ(chosen->size(), 11);
    EXPECT_EQ(chosen->value(QStringLiteral("account")), QStringLiteral("myorg_a"));
    EXPECT_EQ(chosen->value(QStringLiteral("host")), QString());
    EXPECT_TRUE(chosen->contains(QStringLiteral("schema")));
    EXPECT_EQ(chosen->value(QStringLiteral("name")), QStringLiteral("A"));
    EXPECT_EQ(chosen->value(QStringLiteral("token")), QStringLiteral("token-a"));
    // No values come back for a connection without a token, for a name in the wrong case, for a
    // choice made in another field, or from a provider without a tool.
    EXPECT_EQ(p.valuesChoosing(QStringLiteral("C"), QStringLiteral("import")), std::nullopt);
    EXPECT_EQ(p.valuesChoosing(QStringLiteral("a"), QStringLiteral("import")), std::nullopt);
    EXPECT_EQ(p.valuesChoosing(QStringLiteral("A"), QStringLiteral("account")), std::nullopt);
    EXPECT_EQ(provider().valuesChoosing(QStringLiteral("A"), QStringLiteral("import")), std::nullopt);

    // Once every connection of the tool is stored, the form starts with the account.
    storeConnector(QStringLiteral("a"), {{QStringLiteral("account"), QStringLiteral("myorg_a")}});
    // C has to be stored as well before the import field goes away, though it could never have
    // been imported: until then the field still has something to say about it.
    storeConnector(QStringLiteral("c"), {{QStringLiteral("account"), QStringLiteral("myorg_c")}});
    EXPECT_EQ(p.fields().first().id, QStringLiteral("account"));
}

TEST_F(SnowflakeProviderTest, ImportsTheToolsConnectionsOnce)
{
    TestSupport::ScopedEnv home("HOME", QFile::encodeName(temp.path()));
    const QString marker = temp.path() + QStringLiteral("/state/snowflake-imported");
    EXPECT_EQ(provider().importOnce(marker), std::nullopt); // no tool configuration offered
    EXPECT_FALSE(QFile::exists(marker));

    // The fixture folder as the tool keeps it; prod's token file lives in the home folder.
    providerWriteFile(temp.path() + QStringLiteral("/tokens/prod.token"), "prod-token-789\n");
    // This tool folder is a fixture kept with the tests, while prod's token was just written under
    // the temporary HOME. Its trailing line break must not become part of the secret.
    const auto cli = std::make_shared<SnowflakeCLI>(TestSupport::fixturePath(QStringLiteral("snowflake/cli")),
                                                    ConnectionResolver::Environment());
    const SnowflakeProvider p = provider(cli);
    const auto imported = p.importOnce(marker);
    ASSERT_TRUE(imported);
    // The order counts: the first connection added to an empty store becomes the default, which is
    // checked for prod below.
    EXPECT_EQ(imported->imported, (QStringList{QStringLiteral("prod"), QStringLiteral("Beta"), QStringLiteral("dev")}));
    // Connections that cannot be used do not stop the import; each is reported as its name
    // followed by the reason.
    EXPECT_EQ(imported->skipped,
              (QStringList{QStringLiteral("keypair: Connection \"keypair\" uses SNOWFLAKE_JWT. Quenlark needs a programmatic "
                                          "access token (authenticator = \"PROGRAMMATIC_ACCESS_TOKEN\")."),
                           QStringLiteral("nowhere: Connection \"nowhere\" has neither account nor host."),
                           QStringLiteral("sso: Connection \"sso\" uses externalbrowser. Quenlark needs a programmatic "
                                          "access token (authenticator = \"PROGRAMMATIC_ACCESS_TOKEN\").")}));
    const QList<Connector> listed = p.connectors();
    ASSERT_EQ(listed.size(), 3);
    EXPECT_TRUE(listed[0].isDefault);
    EXPECT_EQ(listed[0].name, QStringLiteral("prod"));
    EXPECT_EQ(secrets->secret(QStringLiteral("snowflake/prod")), QStringLiteral("prod-token-789"));
    EXPECT_EQ(secrets->secret(QStringLiteral("snowflake/dev")), QStringLiteral("dev-token-123"));
    EXPECT_EQ(store().connector(QStringLiteral("snowflake"), QStringLiteral("Beta"))->settings.value(QStringLiteral("user")),
              QStringLiteral("BETA"));

    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("Imported from ") + cli->displayPath() + QStringLiteral(": prod, Beta, dev.\n"));
    file.close();

    // A second start does nothing.
    EXPECT_EQ(p.importOnce(marker), std::nullopt);
    EXPECT_EQ(p.connectors().size(), 3);
}

TEST_F(SnowflakeProviderTest, ImportLeavesExistingConnectorsAndRetriesWhenNothingCame)
{
    TestSupport::ScopedEnv home("HOME", QFile::encodeName(temp.path()));
    const QString marker = temp.path() + QStringLiteral("/state/snowflake-imported");

    // Nothing with a token: nothing added, no marker, everything skipped.
    providerWriteFile(temp.path() + QStringLiteral("/cli/connections.toml"),
              "[sso]\naccount = \"a\"\nauthenticator = \"externalbrowser\"\n[pw]\naccount = \"b\"\n");
    const auto cli = std::make_shared<SnowflakeCLI>(temp.path() + QStringLiteral("/cli"), ConnectionResolver::Environment());
    // An import that found connections but could use none returns a value with an empty list, not
    // nullopt. No marker is left, so a later start tries again once a token has been set up.
    const auto first = provider(cli).importOnce(marker);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->imported.isEmpty());
    EXPECT_EQ(first->skipped.size(), 2);
    EXPECT_FALSE(QFile::exists(marker));

    // A store that already keeps Snowflake connectors: only the marker.
    storeConnector(QStringLiteral("mine"), {{QStringLiteral("account"), QStringLiteral("myorg_acct")}});
    // A and b could be imported here, but a store that already has a Snowflake connector is left
    // as it is. The marker is written all the same, so the question is settled for later starts.
    EXPECT_EQ(provider(toolWithABC(temp.path())).importOnce(marker), std::nullopt);
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Quenlark already kept Snowflake connectors.\n"));
    EXPECT_EQ(store().connectors(QStringLiteral("snowflake")).size(), 1);
}

// The whole road against the fake service: add, test, then run a monitor
// that polls and reads partitions up to the cap, and log the check.
TEST(SnowflakeEndToEnd, AddTestAndRunAMonitorThroughTheSQLAPI)
{
    // Declared first so that it is destroyed last, after the client that sends its requests here.
    FakeSnowflake service;
    QTemporaryDir temp;
    auto secrets = std::make_shared<MemorySecretStore>();
    const LocalConnectorStore store(temp.path() + QStringLiteral("/state/connectors.json"), secrets);
    // The client's clock. Both lambdas below hold it by reference, so it has to outlive the
    // client.
    QDateTime now(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC);
    std::vector<double> pauses;
    auto client = std::make_shared<SQLAPIClient>(
        std::make_shared<URLSessionFetcher>(60.0, service.routing()),
        [&](double seconds) {
            pauses.push_back(seconds);
            // A pause moves the clock instead of sleeping, so polling takes no real time and yet
            // shows up in the duration: 0.5 seconds adds 500 milliseconds.
            now = now.addMSecs(qint64(seconds * 1000));
        },
        [&] { return now; });
    const SnowflakeProvider provider(store, client);

    ASSERT_EQ(provider.problemAdding(goodForm()), std::nullopt);
    provider.add(goodForm());

    // One answer for the one request that test() sends. It has to be scripted before the call.
    service.script({{200, resultBody({{"USER_NAME", "TEXT"}, {"ROLE_NAME", "TEXT"}, {"WAREHOUSE_NAME", "TEXT"}},
                                     {{"JDOE", "ANALYST", "COMPUTE_WH"}})}});
    EXPECT_EQ(provider.test(goodForm()).summary,
              (QStringList{QStringLiteral("JDOE"), QStringLiteral("ANALYST"), QStringLiteral("COMPUTE_WH")}));

    // Three partitions of 4000 rows, numbered on from one to the next, make 12000 in all, more
    // than the cap. The second has null customers, to show that nulls survive the reading of a
    // partition.
    std::vector<std::vector<std::optional<std::string>>> first, second, third;
    for (int i = 0; i < 4000; ++i) {
        first.push_back({std::to_string(i), "Customer " + std::to_string(i)});
        second.push_back({std::to_string(4000 + i), std::nullopt});
        third.push_back({std::to_string(8000 + i), "late"});
    }
    // Two "still running" answers make the client poll twice. The final answer carries the first
    // partition itself and announces three, so only partitions 1 and 2 are fetched separately.
    service.script({{202, runningBody()},
                    {202, runningBody()},
                    {200, resultBody({{"ORDER_ID", "FIXED"}, {"CUSTOMER", "TEXT"}}, first, 3, 12000)}});
    service.partition(1, {200, partitionBody(second), {}});
    service.partition(2, {200, partitionBody(third), {}});

    const WatchDefinition watch = monitor(QStringLiteral("-- name: New orders\n-- connector: prod\n"
                                                         "SELECT ORDER_ID, CUSTOMER FROM ORDERS\n"));
    provider.refuseUnlessOwning(watch);
    // Taken before the run, because the pauses in it move now.
    const QDateTime started = now;
    const QueryAnswer answer = provider.run(watch, QueryTags::scheduled(watch.id));
    // The cap falls inside the third partition: 4000 + 4000 rows are kept whole, and 2000 of the
    // last 4000.
    EXPECT_EQ(answer.result.rows.size(), 10000);
    EXPECT_TRUE(answer.result.isTruncated);
    // Row 4000 is the first of the second partition, so this shows that the partitions are joined
    // in order without a gap.
    EXPECT_EQ(answer.result.rows[4000], (ResultRow{QStringLiteral("4000"), std::nullopt}));
    // One pause for each "still running" answer, the second twice as long as the first.
    EXPECT_EQ(pauses, (std::vector<double>{0.5, 1}));

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 6u); // test, submit, two polls, two partitions
    // Request 0 was the connection test, so the monitor's own submission is number 1.
    const JSONValue body = *JSONValue::parse(QByteArray::fromStdString(requests[1].body));
    EXPECT_EQ(body[u"parameters"][u"query_tag"].stringValue(), QStringLiteral("quenlark:orders.sql"));
    // The monitor names no warehouse or role; both come from the connector that add() stored.
    EXPECT_EQ(body[u"warehouse"].stringValue(), QStringLiteral("COMPUTE_WH"));
    EXPECT_EQ(body[u"role"].stringValue(), QStringLiteral("ANALYST"));
    EXPECT_EQ(requests[4].query, "partition=1");
    EXPECT_EQ(requests[5].query, "partition=2");

    CheckLog log(temp.path() + QStringLiteral("/state/checks"));
    WatchRunOutcome run;
    // Only the count is set, at the capped 10000, and the record must still come out as truncated
    // and not as a complete check.
    run.matchCount = answer.result.rows.size();
    log.append(CheckRecord::ran(watch, started, now, run), now);
    const QList<CheckRecord> records = log.records(started);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].outcome, CheckRecord::Outcome::truncated);
    EXPECT_EQ(records[0].connector, QStringLiteral("prod"));
    // The two pauses, 0.5 + 1 seconds, are the only time that passed on the fake clock, so the
    // value is exact.
    EXPECT_EQ(records[0].duration, 1.5);
}

} // namespace SnowflakeProviderTests

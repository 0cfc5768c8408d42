/*
 * Checks the way from the Snowflake tool's TOML settings to a usable connection. A table becomes a
 * connection, a folder becomes a catalog with a default name and warnings, and a connection
 * resolves to an endpoint and a token or ends in one error sentence. The listing tests at the end
 * run that chain as a whole. Sentences are compared in full, so rewording one means changing it
 * here too. Tests that resolve "~" set HOME first, and that guard must live until the last path is
 * expanded.
 */
#include "SQL/SnowflakeCLI.h"
#include "SQL/SnowflakeConnections.h"

#include "TestSupport/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>

namespace CR = ConnectionResolver;
using Value = TOMLDocument::Value;

namespace {

const QString kSuffix = QStringLiteral(".snowflakecomputing.com");

// Builds a table without parsing any text, so a test can give a key a value of any kind. Keys are
// read as Latin-1, while str() reads its text as UTF-8.
TOMLDocument::Table table(std::initializer_list<std::pair<const char *, Value>> entries)
{
    TOMLDocument::Table t;
    for (const auto &[key, value] : entries)
        t.insert(QString::fromLatin1(key), value);
    return t;
}

Value str(const char *text)
{
    return Value::string(QString::fromUtf8(text));
}

// Writes a file with the given mode, creating its folder first. The mode is set by chmod after the
// write: the umask does not narrow it, a rewritten file does not keep its old mode, and 0400 does
// not block the write. ASSERT_TRUE needs a void function and ends just this helper, so the calling
// test carries on if the file cannot be opened.
void writeConfig(const QString &path, const QByteArray &bytes, int mode = 0600)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
}

// Runs f and answers the sentence of the ConnectionError it throws.
template <typename F>
QString connectionError(F &&f)
{
    // Other exception types pass through and fail the test on their own. Each error caught here is
    // also held to the configuration category, and the fallback "(no error)" makes a missing
    // exception show up as a plain mismatch.
    try {
        f();
    } catch (const ConnectionError &e) {
        EXPECT_EQ(e.checkCategory(), CheckErrorCategory::configuration);
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// Lacks nothing but a token: resolve() refuses it until a test adds a token, a token file or a
// password.
SnowflakeConnection patConnection(const char *name = "c")
{
    SnowflakeConnection c;
    c.name = QString::fromLatin1(name);
    c.account = QStringLiteral("myorg-acct");
    c.authenticator = QStringLiteral("PROGRAMMATIC_ACCESS_TOKEN");
    return c;
}

} // namespace

TEST(SnowflakeConnections, ReadsTablesTrimmingTextAndIgnoringOtherKinds)
{
    // Text is trimmed, and text of blanks alone counts as absent, so the host ends as nullopt. A
    // port may be text: "8443" becomes 8443. The integer user and the boolean role are dropped
    // rather than converted, and an unknown key is ignored.
    const auto c = SnowflakeConnection::fromTable(
        QStringLiteral("dev"), table({{"account", str("  MyOrg_Acct\t")},
                                      {"host", str("   ")},
                                      {"port", str("8443")},
                                      {"protocol", str("HTTP")},
                                      {"user", Value::integer(5)},
                                      {"role", Value::boolean(true)},
                                      {"token", str(" t0k ")},
                                      {"unknown", str("x")}}));
    EXPECT_EQ(c.name, QStringLiteral("dev"));
    EXPECT_EQ(c.account, QStringLiteral("MyOrg_Acct"));
    EXPECT_EQ(c.host, std::nullopt);
    EXPECT_EQ(c.port, 8443);
    EXPECT_EQ(c.scheme, QStringLiteral("http"));
    EXPECT_EQ(c.user, std::nullopt);
    EXPECT_EQ(c.role, std::nullopt);
    EXPECT_EQ(c.token, QStringLiteral("t0k"));
    EXPECT_EQ(c.description(), QStringLiteral("SnowflakeConnection(dev)"));

    // Settings carry the non-secret values only.
    SnowflakeConnection full = c;
    full.password = QStringLiteral("pw");
    full.tokenFilePath = QStringLiteral("/t");
    full.authenticator = QStringLiteral("PROGRAMMATIC_ACCESS_TOKEN");
    full.warehouse = QStringLiteral("WH");
    // The connection also holds a token, a password, a token file path and an authenticator; none
    // of them may appear in the settings.
    const QMap<QString, QString> expected = {{QStringLiteral("account"), QStringLiteral("MyOrg_Acct")},
                                             {QStringLiteral("port"), QStringLiteral("8443")},
                                             {QStringLiteral("protocol"), QStringLiteral("http")},
                                             {QStringLiteral("warehouse"), QStringLiteral("WH")}};
    EXPECT_EQ(full.settings(), expected);

    // Stored settings read back as a token-authenticated connection.
    const auto back = SnowflakeConnection::fromSettings(QStringLiteral("dev"), full.settings());
    // The settings left the authenticator out, so fromSettings() has to put it in; resolve() would
    // refuse the connection without it.
    EXPECT_EQ(back.authenticator, QStringLiteral("PROGRAMMATIC_ACCESS_TOKEN"));
    EXPECT_EQ(back.port, 8443);
    EXPECT_EQ(back.settings(), expected);
}

// Pins the order of the search: SNOWFLAKE_HOME, then an existing ~/.snowflake, then
// XDG_CONFIG_HOME, then ~/.config. The existence test is passed in as a function, so no such
// folder has to exist on the machine.
TEST(SnowflakeConnections, LocatesTheToolsFolder)
{
    const QString home = QStringLiteral("/home/jo");
    auto none = [](const QString &) { return false; };
    auto dotExists = [](const QString &p) { return p == u"/home/jo/.snowflake"; };
    struct Case {
        CR::Environment environment;
        std::function<bool(const QString &)> exists;
        QString expected;
    };
    // A null SNOWFLAKE_HOME counts as unset, and a relative XDG_CONFIG_HOME is ignored, which
    // leads to ~/.config/snowflake. An existing ~/.snowflake wins over an absolute
    // XDG_CONFIG_HOME, as the last case shows.
    const Case cases[] = {
        {{{QStringLiteral("SNOWFLAKE_HOME"), QStringLiteral("/opt/sf")}}, dotExists, QStringLiteral("/opt/sf")},
        {{{QStringLiteral("SNOWFLAKE_HOME"), QStringLiteral("~/sf")}}, none, QStringLiteral("/home/jo/sf")},
        {{{QStringLiteral("SNOWFLAKE_HOME"), QString()}}, dotExists, QStringLiteral("/home/jo/.snowflake")},
        {{}, none, QStringLiteral("/home/jo/.config/snowflake")},
        {{{QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/xdg")}}, none, QStringLiteral("/xdg/snowflake")},
        {{{QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("relative")}}, none,
         QStringLiteral("/home/jo/.config/snowflake")},
        {{{QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/xdg")}}, dotExists, QStringLiteral("/home/jo/.snowflake")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CR::snowflakeHome(c.environment, home, c.exists), c.expected);
    // A relative SNOWFLAKE_HOME is honoured, unlike a relative XDG_CONFIG_HOME, and is taken from
    // the current directory.
    EXPECT_EQ(CR::snowflakeHome({{QStringLiteral("SNOWFLAKE_HOME"), QStringLiteral("rel/sf")}}, home, none),
              QDir::current().absoluteFilePath(QStringLiteral("rel/sf")));
}

TEST(SnowflakeConnections, LoadsTheCatalogFromConnectionsToml)
{
    const QString folder = TestSupport::fixturePath(QStringLiteral("snowflake/cli"));
    const ConnectionCatalog catalog = CR::loadCatalog(folder, {});
    EXPECT_EQ(catalog.connections.keys(),
              (QStringList{QStringLiteral("Beta"), QStringLiteral("dev"), QStringLiteral("keypair"),
                           QStringLiteral("nowhere"), QStringLiteral("prod"), QStringLiteral("sso")}));
    EXPECT_EQ(catalog.source, QDir(folder).filePath(QStringLiteral("connections.toml")));
    EXPECT_EQ(catalog.defaultName, QStringLiteral("prod"));
    // Entries that cannot be read cost a warning with file and line; the rest of the file still
    // loads, as the six names above show.
    EXPECT_EQ(catalog.warnings,
              (QStringList{QStringLiteral("connections.toml: Line 39: unsupported or malformed entry is skipped."),
                           QStringLiteral("connections.toml: Line 43: unsupported or malformed entry is skipped."),
                           QStringLiteral("connections.toml: Line 53: arrays of tables are not supported; the section is skipped.")}));
    EXPECT_EQ(catalog.connections.value(QStringLiteral("prod")).port, 443);

    // The environment's default wins over config.toml's.
    const auto named = CR::loadCatalog(folder, {{QStringLiteral("SNOWFLAKE_DEFAULT_CONNECTION_NAME"), QStringLiteral("dev")}});
    EXPECT_EQ(named.defaultName, QStringLiteral("dev"));
}

TEST(SnowflakeConnections, FallsBackToConfigTomlConnectionTables)
{
    const QString folder = TestSupport::fixturePath(QStringLiteral("snowflake/config-only"));
    const ConnectionCatalog catalog = CR::loadCatalog(folder, {});
    // In config.toml a connection is a table below "connections", and the source must name the
    // file that supplied them.
    EXPECT_EQ(catalog.connections.keys(), (QStringList{QStringLiteral("dev"), QStringLiteral("with space")}));
    EXPECT_EQ(catalog.connections.value(QStringLiteral("dev")).token, QStringLiteral("config-token"));
    EXPECT_EQ(catalog.source, QDir(folder).filePath(QStringLiteral("config.toml")));
    // An integer default name gives none.
    EXPECT_EQ(catalog.defaultName, std::nullopt);
    EXPECT_EQ(catalog.warnings,
              QStringList{QStringLiteral("config.toml: Line 15: unreadable table header; the section is skipped.")});
}

TEST(SnowflakeConnections, CatalogEdgeCases)
{
    QTemporaryDir temp;
    const QString folder = temp.path();
    // Nothing there: empty, no source, no warnings.
    EXPECT_EQ(CR::loadCatalog(folder + QStringLiteral("/missing"), {}), ConnectionCatalog());

    // An empty connections.toml hides config.toml's tables but not its default.
    writeConfig(folder + QStringLiteral("/config.toml"),
              "default_connection_name = \" spaced \"\n[connections.dev]\naccount = 'a'\n");
    // The file exists but holds no table. Its presence decides where connections come from, while
    // the default name is still looked up in config.toml.
    writeConfig(folder + QStringLiteral("/connections.toml"), "");
    ConnectionCatalog catalog = CR::loadCatalog(folder, {{QStringLiteral("SNOWFLAKE_DEFAULT_CONNECTION_NAME"), QString()}});
    EXPECT_TRUE(catalog.connections.isEmpty());
    EXPECT_EQ(catalog.source, folder + QStringLiteral("/connections.toml"));
    // The null default in the environment counted as unset. The name from config.toml keeps its
    // spaces, unlike the text values of a connection table.
    EXPECT_EQ(catalog.defaultName, QStringLiteral(" spaced "));

    // A connections.toml that is not UTF-8 counts as unreadable.
    writeConfig(folder + QStringLiteral("/connections.toml"), "[x]\naccount = \"\xff\xfe\"\n");
    // The bytes ff and fe cannot occur in UTF-8. Such a file is passed over, and the catalog falls
    // back to config.toml as if connections.toml were missing.
    catalog = CR::loadCatalog(folder, {});
    EXPECT_EQ(catalog.connections.keys(), QStringList{QStringLiteral("dev")});
    EXPECT_EQ(catalog.source, folder + QStringLiteral("/config.toml"));

    // Two-part tables in connections.toml and one-part tables in config.toml are not connections.
    writeConfig(folder + QStringLiteral("/connections.toml"), "top = 1\n[connections.dev]\naccount = 'a'\n[solo]\n");
    // In connections.toml the table's own name is the connection's name, so [connections.dev] is
    // left out. [solo] has no keys and still counts, because incomplete connections are refused
    // when they are resolved, not when they are loaded.
    catalog = CR::loadCatalog(folder, {});
    EXPECT_EQ(catalog.connections.keys(), QStringList{QStringLiteral("solo")});
}

TEST(SnowflakeConnections, BareHosts)
{
    const std::pair<const char *, const char *> cases[] = {
        {"  HTTPS://MyOrg-Acct.snowflakecomputing.com/console/login  ", "myorg-acct.snowflakecomputing.com"},
        {"http://LocalHost:8080/x", "localhost:8080"},
        {"https://http://twice", "twice"},
        {"\tplain\t", "plain"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(CR::bareHost(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(SnowflakeConnections, ComputesEndpoints)
{
    struct Case {
        const char *account;
        const char *host;
        const char *scheme;
        std::optional<qint64> port;
        const char *url; // nullptr: the error sentence in `error`
        QStringList warnings;
        const char *error = nullptr;
    };
    const QString httpWarning = QStringLiteral("protocol = \"http\" is only honoured for localhost; using https.");
    const Case cases[] = {
        {"MyOrg_Acct", nullptr, nullptr, std::nullopt, "https://myorg-acct.snowflakecomputing.com", {}},
        {"myorg_acct.snowflakecomputing.com", nullptr, nullptr, std::nullopt,
         "https://myorg-acct.snowflakecomputing.com", {}},
        {"ignored", "HTTPS://Real.Host.example/path", nullptr, std::nullopt, "https://real.host.example", {}},
        {nullptr, "localhost", "http", 8080, "http://localhost:8080", {}},
        {nullptr, "127.0.0.1", nullptr, 9000, "https://127.0.0.1:9000", {}},
        {nullptr, "::1", "http", 8080, "http://[::1]:8080", {}},
        {nullptr, "acct.example", "http", 8080, "https://acct.example",
         {httpWarning, QStringLiteral("port = 8080 is only honoured for localhost; using 443.")}},
        {nullptr, "acct.example", "ftp", 443, "https://acct.example", {}},
        {nullptr, "localhost", nullptr, 70000, nullptr, {}, "Connection \"c\": \"localhost\" is not a host name."},
        {nullptr, "https://", nullptr, std::nullopt, nullptr, {}, "Connection \"c\": \"\" is not a host name."},
        {nullptr, "bad host", nullptr, std::nullopt, nullptr, {}, "Connection \"c\": \"bad host\" is not a host name."},
        {nullptr, nullptr, nullptr, std::nullopt, nullptr, {}, "Connection \"c\" has neither account nor host."},
    };
    for (const auto &c : cases) {
        SnowflakeConnection connection;
        connection.name = QStringLiteral("c");
        if (c.account)
            connection.account = QString::fromLatin1(c.account);
        if (c.host)
            connection.host = QString::fromLatin1(c.host);
        if (c.scheme)
            connection.scheme = QString::fromLatin1(c.scheme);
        connection.port = c.port;
        SCOPED_TRACE(c.url ? c.url : c.error);
        if (!c.url) {
            EXPECT_EQ(connectionError([&] { CR::endpoint(connection); }), QString::fromUtf8(c.error));
            continue;
        }
        const auto [endpoint, warnings] = CR::endpoint(connection);
        EXPECT_EQ(endpoint.baseURL.toString(), QString::fromLatin1(c.url));
        EXPECT_EQ(warnings, c.warnings);
    }
    // Brackets around an IPv6 address are accepted in the setting but not kept in endpoint.host;
    // the URL adds them back, as the ::1 case above shows. Without a protocol, https applies to
    // loopback too.
    SnowflakeConnection v6;
    v6.name = QStringLiteral("c");
    v6.host = QStringLiteral("[::1]");
    v6.port = 8443;
    const auto [endpoint, warnings] = CR::endpoint(v6);
    EXPECT_EQ(endpoint.host, QStringLiteral("::1"));
    EXPECT_EQ(endpoint.port, 8443);
    EXPECT_EQ(endpoint.scheme, QStringLiteral("https"));
}

TEST(SnowflakeConnections, ResolvesTokensInOrderAndRefusesWithOneSentence)
{
    QTemporaryDir temp;
    // Must come before the first resolve(), because "~" in a token file path expands through HOME.
    TestSupport::ScopedEnv home("HOME", QFile::encodeName(temp.path()));
    // The modes matter: 0644 lets others read and leads to a warning, while 0600 and 0400 do not.
    writeConfig(temp.path() + QStringLiteral("/tok/open.token"), "open-token\n", 0644);
    writeConfig(temp.path() + QStringLiteral("/tok/private.token"), "  private-token \n\n", 0600);
    writeConfig(temp.path() + QStringLiteral("/tok/readonly.token"), "ro-token", 0400);
    writeConfig(temp.path() + QStringLiteral("/tok/blank.token"), " \n\t\n", 0600);

    struct Case {
        const char *authenticator; // nullptr: none
        const char *token;
        const char *tokenFile;
        const char *password;
        const char *expectedToken; // nullptr: `expected` is the error
        const char *expected;
    };
    // The order is token, token file, password. In the first case the inline token wins, and the
    // file brings no warning although others can read it. File contents are trimmed, and the
    // authenticator is compared without regard to case. A blank file counts as no token, but a
    // missing one is an error even with a password set. Without the right authenticator an inline
    // token does not help.
    const Case cases[] = {
        {"PROGRAMMATIC_ACCESS_TOKEN", "inline", "~/tok/open.token", "pw", "inline", ""},
        {"programmatic_access_token", nullptr, "~/tok/private.token", "pw", "private-token", ""},
        {"PROGRAMMATIC_ACCESS_TOKEN", nullptr, "~/tok/readonly.token", nullptr, "ro-token", ""},
        {"PROGRAMMATIC_ACCESS_TOKEN", nullptr, nullptr, "pw-token", "pw-token", ""},
        {nullptr, "inline", nullptr, nullptr, nullptr,
         "Connection \"c\" uses snowflake (password). Quenlark needs a programmatic access token (authenticator = "
         "\"PROGRAMMATIC_ACCESS_TOKEN\")."},
        {"externalbrowser", "inline", nullptr, nullptr, nullptr,
         "Connection \"c\" uses externalbrowser. Quenlark needs a programmatic access token (authenticator = "
         "\"PROGRAMMATIC_ACCESS_TOKEN\")."},
        {"PROGRAMMATIC_ACCESS_TOKEN", nullptr, nullptr, nullptr, nullptr,
         "Connection \"c\" has no token, token_file_path or password."},
        {"PROGRAMMATIC_ACCESS_TOKEN", nullptr, "~/tok/blank.token", nullptr, nullptr,
         "Connection \"c\" has no token, token_file_path or password."},
        {"PROGRAMMATIC_ACCESS_TOKEN", nullptr, "~/tok/missing.token", "pw", nullptr, "missing"},
    };
    for (const auto &c : cases) {
        SnowflakeConnection connection = patConnection();
        connection.authenticator = c.authenticator ? std::optional(QString::fromLatin1(c.authenticator)) : std::nullopt;
        if (c.token)
            connection.token = QString::fromLatin1(c.token);
        if (c.tokenFile)
            connection.tokenFilePath = QString::fromLatin1(c.tokenFile);
        if (c.password)
            connection.password = QString::fromLatin1(c.password);
        SCOPED_TRACE(c.expected);
        if (c.expectedToken) {
            const ResolvedConnection resolved = CR::resolve(connection);
            EXPECT_EQ(resolved.token.secret, QString::fromLatin1(c.expectedToken));
            EXPECT_TRUE(resolved.warnings.isEmpty());
        } else if (QByteArray(c.expected) == "missing") {
            // The word "missing" in the table marks this case: its sentence contains the temporary
            // folder, and the path appears with "~" expanded.
            EXPECT_EQ(connectionError([&] { CR::resolve(connection); }),
                      QStringLiteral("Connection \"c\": cannot read token file ") + temp.path()
                          + QStringLiteral("/tok/missing.token."));
        } else {
            EXPECT_EQ(connectionError([&] { CR::resolve(connection); }), QString::fromUtf8(c.expected));
        }
    }

    // A token file open to others still resolves, with the chmod advice first.
    SnowflakeConnection open = patConnection("open");
    open.tokenFilePath = QStringLiteral("~/tok/open.token");
    open.account.reset();
    open.host = QStringLiteral("far.example");
    // A port on a remote host adds the endpoint's own warning, so the check below can pin the
    // order: token file first, endpoint second.
    open.port = 8443;
    const ResolvedConnection resolved = CR::resolve(open);
    const QString path = temp.path() + QStringLiteral("/tok/open.token");
    EXPECT_EQ(resolved.token.secret, QStringLiteral("open-token"));
    EXPECT_EQ(resolved.warnings,
              (QStringList{QStringLiteral("Token file ") + path
                               + QStringLiteral(" is readable by other users. Run: chmod 600 \"") + path + u'"',
                           QStringLiteral("port = 8443 is only honoured for localhost; using 443.")}));
    EXPECT_EQ(resolved.name, QStringLiteral("open"));

    // A reader that fails names the expanded path; the account check comes after the token.
    SnowflakeConnection failing = patConnection();
    failing.tokenFilePath = QStringLiteral("~/x");
    failing.account.reset();
    EXPECT_EQ(connectionError([&] {
                  // The reader is a parameter, so a test can make it fail. The std::runtime_error
                  // must come out as a ConnectionError, and its text "no" is not passed on.
                  CR::resolve(failing, [](const QString &) -> CR::TokenFile { throw std::runtime_error("no"); });
              }),
              QStringLiteral("Connection \"c\": cannot read token file ") + temp.path() + QStringLiteral("/x."));
    failing.tokenFilePath.reset();
    failing.token = QStringLiteral("t");
    EXPECT_EQ(connectionError([&] { CR::resolve(failing); }),
              QStringLiteral("Connection \"c\" has neither account nor host."));
}

TEST(SnowflakeConnections, ErrorSentences)
{
    // Without a name the sentence asks for a first connector; with a name it lists what is
    // available, and an empty list reads as "none".
    EXPECT_EQ(ConnectionError::noConnector(std::nullopt, {}).message(),
              QStringLiteral("No Snowflake connector yet. Add one in Settings \u203a Connectors."));
    EXPECT_EQ(ConnectionError::noConnector(QStringLiteral("x"), {}).message(),
              QStringLiteral("No Snowflake connector named \"x\". Available: none."));
    EXPECT_EQ(ConnectionError::noConnector(QStringLiteral("x"), {QStringLiteral("a"), QStringLiteral("b")}).message(),
              QStringLiteral("No Snowflake connector named \"x\". Available: a, b."));
    EXPECT_EQ(ConnectionError::invalid(QStringLiteral("Enter it.")).message(), QStringLiteral("Enter it."));
    // Errors compare by value: the same kind and name are equal, while another kind with the same
    // name is not.
    EXPECT_EQ(ConnectionError::missingAccount(QStringLiteral("a")), ConnectionError::missingAccount(QStringLiteral("a")));
    EXPECT_FALSE(ConnectionError::missingAccount(QStringLiteral("a")) == ConnectionError::missingToken(QStringLiteral("a")));
}

TEST(SnowflakeCLIListing, ListsTheToolsConnectionsDefaultFirst)
{
    QTemporaryDir temp;
    // The prod connection takes its token from a file under HOME, so HOME and the file have to be
    // ready before connections() runs.
    TestSupport::ScopedEnv home("HOME", QFile::encodeName(temp.path()));
    writeConfig(temp.path() + QStringLiteral("/tokens/prod.token"), "prod-token-789\n", 0644);

    const SnowflakeCLI cli(TestSupport::fixturePath(QStringLiteral("snowflake/cli")), {});
    const QList<SnowflakeCLI::Connection> list = cli.connections();
    QStringList names;
    for (const auto &c : list)
        names.append(c.name);
    // The default comes first, then the others by character code, which puts "Beta" before "dev".
    EXPECT_EQ(names, (QStringList{QStringLiteral("prod"), QStringLiteral("Beta"), QStringLiteral("dev"),
                                  QStringLiteral("keypair"), QStringLiteral("nowhere"), QStringLiteral("sso")}));

    const auto &prod = list[0];
    EXPECT_TRUE(prod.isDefault);
    // The detail shows the setting as written, with scheme, capitals and path, not the bare host
    // that an endpoint uses.
    EXPECT_EQ(prod.detail, QStringLiteral("HTTPS://MyOrg-Prod.snowflakecomputing.com/console"));
    // The token file is open to others: listed with its token, the warning left out.
    EXPECT_EQ(prod.token, AccessToken(QStringLiteral("prod-token-789")));
    EXPECT_EQ(prod.problem, std::nullopt);

    EXPECT_EQ(list[1].token, AccessToken(QStringLiteral("beta-token-456")));
    EXPECT_FALSE(list[1].isDefault);
    EXPECT_EQ(list[2].token, AccessToken(QStringLiteral("dev-token-123")));
    EXPECT_EQ(list[2].detail, QStringLiteral("MyOrg_Dev"));
    EXPECT_EQ(list[2].settings,
              (QMap<QString, QString>{{QStringLiteral("account"), QStringLiteral("MyOrg_Dev")},
                                      {QStringLiteral("database"), QStringLiteral("ANALYTICS")},
                                      {QStringLiteral("role"), QStringLiteral("ANALYST")},
                                      {QStringLiteral("schema"), QStringLiteral("PUBLIC")},
                                      {QStringLiteral("user"), QStringLiteral("JDOE")},
                                      {QStringLiteral("warehouse"), QStringLiteral("COMPUTE_WH")}}));
    // A connection that cannot be used is still listed, with the sentence that explains why in
    // place of a token.
    EXPECT_EQ(list[3].token, std::nullopt);
    EXPECT_EQ(list[3].problem, QStringLiteral("Connection \"keypair\" uses SNOWFLAKE_JWT. Quenlark needs a programmatic "
                                              "access token (authenticator = \"PROGRAMMATIC_ACCESS_TOKEN\")."));
    EXPECT_EQ(list[4].problem, QStringLiteral("Connection \"nowhere\" has neither account nor host."));
    EXPECT_EQ(list[4].detail, std::nullopt);
    EXPECT_EQ(list[5].problem, QStringLiteral("Connection \"sso\" uses externalbrowser. Quenlark needs a programmatic "
                                              "access token (authenticator = \"PROGRAMMATIC_ACCESS_TOKEN\")."));
    for (const auto &c : list) {
        for (const char *secretKey : {"token", "token_file_path", "password", "authenticator"})
            EXPECT_FALSE(c.settings.contains(QString::fromLatin1(secretKey))) << c.name.toStdString();
        // For booleans, unequal means exclusive or: each entry has either a token or a problem,
        // not both and not neither.
        EXPECT_NE(c.token.has_value(), c.problem.has_value());
    }
}

TEST(SnowflakeCLIListing, OrdersByScalarsAndIgnoresAnUnknownDefault)
{
    QTemporaryDir temp;
    writeConfig(temp.path() + QStringLiteral("/connections.toml"),
              "[a]\naccount='x'\n[b]\naccount='x'\n[A]\naccount='x'\n");
    // Runs a listing under the given environment and marks the default with a star, so a single
    // comparison covers order and default.
    auto names = [&](const CR::Environment &env) {
        QStringList out;
        for (const auto &c : SnowflakeCLI(temp.path(), env).connections())
            out.append(c.name + (c.isDefault ? QStringLiteral("*") : QString()));
        return out;
    };
    // After the default b the rest follow by character code: "A" is 65 and "a" is 97. The file's
    // order a, b, A plays no part.
    EXPECT_EQ(names({{QStringLiteral("SNOWFLAKE_DEFAULT_CONNECTION_NAME"), QStringLiteral("b")}}),
              (QStringList{QStringLiteral("b*"), QStringLiteral("A"), QStringLiteral("a")}));
    // No connection is called "zz", so none is marked or moved to the front.
    EXPECT_EQ(names({{QStringLiteral("SNOWFLAKE_DEFAULT_CONNECTION_NAME"), QStringLiteral("zz")}}),
              (QStringList{QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(SnowflakeCLI(temp.path() + QStringLiteral("/none"), {}).connections().isEmpty());
}

TEST(SnowflakeCLIListing, DisplayPathAbbreviatesHome)
{
    TestSupport::ScopedEnv home("HOME", "/home/jo");
    EXPECT_EQ(SnowflakeCLI(QStringLiteral("/home/jo/.snowflake"), {}).displayPath(), QStringLiteral("~/.snowflake"));
    EXPECT_EQ(SnowflakeCLI(QStringLiteral("/home/jo"), {}).displayPath(), QStringLiteral("~"));
    // "/home/joe" begins with the characters of "/home/jo" but is a different folder, so the match
    // has to end at a slash or at the end of the path.
    EXPECT_EQ(SnowflakeCLI(QStringLiteral("/home/joe/x"), {}).displayPath(), QStringLiteral("/home/joe/x"));
}

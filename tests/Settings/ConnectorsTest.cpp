// The Connectors pane, the connector form and the choice pickers headless:
// over a real connector store in a temporary folder, secrets in memory, and
// the registry this build has.
#include "Connectors/Choices.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Registry/BuildProviders.h"
#include "Settings/Connectors/ChoicePickerModel.h"
#include "Settings/Connectors/ConnectorFormModel.h"
#include "Settings/Connectors/ConnectorFormRules.h"
#include "Settings/Connectors/ConnectorsPaneModel.h"
#include "Settings/Connectors/EditorMenus.h"
#include "Settings/Connectors/ProviderCatalogue.h"
#include "QtPrinting.h"
#include "Symbols/BrandMarks.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <future>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

#define CONNECTORS_WAIT_UNTIL(expr)                                                                                \
    do {                                                                                                           \
        for (int waited = 0; !(expr) && waited < 10000; waited += 10)                                              \
            QTest::qWait(10);                                                                                      \
        ASSERT_TRUE(expr) << #expr;                                                                                \
    } while (0)

using Type = ConnectorField::Kind::Type;

ConnectorField connectorsTestField(const QString &id, Type type, const QString &group, const QString &hint = {})
{
    ConnectorField field;
    field.id = id;
    field.label = id;
    field.kind.type = type;
    field.group = group;
    if (!hint.isEmpty())
        field.hint = hint;
    return field;
}

QStringList connectorsTestIDs(const QList<ConnectorField> &line)
{
    QStringList ids;
    for (const ConnectorField &field : line)
        ids.append(field.id);
    return ids;
}

class ConnectorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths.watches = home.filePath(QStringLiteral("watches"));
        paths.stateFile = home.filePath(QStringLiteral("state/state.json"));
        QDir().mkpath(paths.watches);
        QDir().mkpath(home.filePath(QStringLiteral("state")));
        secrets = std::make_shared<MemorySecretStore>();
        store = std::make_unique<LocalConnectorStore>(home.filePath(QStringLiteral("connectors.json")), secrets);
        clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc()));

        WatchCenter::Services services;
        services.paths = paths;
        services.defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        services.timeZone = QTimeZone::utc();
        services.registry = [this] { return registry(); };
        services.timers = false;
        center = std::make_unique<WatchCenter>(std::move(services));
        center->start(false, std::nullopt);
    }

    void TearDown() override
    {
        pane.reset();
        if (center)
            CONNECTORS_WAIT_UNTIL(center->writesIdle());
    }

    ConnectorRegistry registry() const
    {
        ProviderServices services{*store, nullptr, nullptr, nullptr, nullptr, nullptr};
        return ConnectorProviders::registry(services);
    }

    ConnectorsPaneModel &makePane()
    {
        ConnectorsPaneModel::Options options;
        options.registry = [this] { return registry(); };
        options.clock = clock;
        pane = std::make_unique<ConnectorsPaneModel>(*center, &navigation, std::move(options));
        pane->openURL = [this](const QUrl &url) { opened.append(url); };
        return *pane;
    }

    void writeMonitor(const QString &file, const QString &text)
    {
        QFile out(QDir(paths.watches).filePath(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }

    QTemporaryDir home;
    AppPaths paths;
    std::shared_ptr<MemorySecretStore> secrets;
    std::unique_ptr<LocalConnectorStore> store;
    std::shared_ptr<FixedClock> clock;
    std::unique_ptr<WatchCenter> center;
    SettingsNavigation navigation{SettingsSection::connectors};
    std::unique_ptr<ConnectorsPaneModel> pane;
    QList<QUrl> opened;
};

TEST(ConnectorFormRules, LinesKeepAtMostTwoFieldsAndLetLongOnesStandAlone)
{
    const QString longHint(70, u'x');
    const auto lines = ConnectorFormRules::lines(
        {connectorsTestField(u"name"_s, Type::text, u"A"_s), connectorsTestField(u"account"_s, Type::text, u"A"_s),
         connectorsTestField(u"token"_s, Type::secret, u"A"_s), connectorsTestField(u"expires"_s, Type::date, u"A"_s),
         connectorsTestField(u"long"_s, Type::text, u"A"_s, longHint)});
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(connectorsTestIDs(lines[0]), (QStringList{u"name"_s, u"account"_s}));
    EXPECT_EQ(connectorsTestIDs(lines[1]), QStringList{u"token"_s});
    EXPECT_EQ(connectorsTestIDs(lines[2]), QStringList{u"expires"_s});
    EXPECT_EQ(connectorsTestIDs(lines[3]), QStringList{u"long"_s});

    const auto three = ConnectorFormRules::lines({connectorsTestField(u"a"_s, Type::text, u"G"_s),
                                                  connectorsTestField(u"b"_s, Type::text, u"G"_s),
                                                  connectorsTestField(u"c"_s, Type::identifier, u"G"_s)});
    ASSERT_EQ(three.size(), 2);
    EXPECT_EQ(connectorsTestIDs(three[1]), QStringList{u"c"_s});

    const auto cards = ConnectorFormRules::cards({connectorsTestField(u"a1"_s, Type::text, u"A"_s),
                                                  connectorsTestField(u"b1"_s, Type::text, u"B"_s),
                                                  connectorsTestField(u"a2"_s, Type::text, u"A"_s)});
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].title, u"A"_s);
    EXPECT_EQ(connectorsTestIDs(cards[0].lines[0]), (QStringList{u"a1"_s, u"a2"_s}));
    EXPECT_EQ(cards[1].title, u"B"_s);
}

TEST(ConnectorFormRules, FooterChoicesAndTitles)
{
    ConnectorField choice = connectorsTestField(u"tls"_s, Type::choice, u"A"_s);
    choice.kind.choices = {Choice{u"require"_s, u"Verify"_s, std::nullopt}, Choice{u"disable"_s, u"Off"_s, QStringLiteral("local")}};
    EXPECT_EQ(ConnectorFormRules::choiceOptions(choice),
              (QList<ConnectorFormRules::Option>{{u""_s, u"None"_s}, {u"require"_s, u"Verify"_s}, {u"disable"_s, u"Off · local"_s}}));

    using F = ConnectorFormRules::Footer;
    EXPECT_EQ(ConnectorFormRules::footer(std::nullopt, QStringLiteral("Enter a host."), QStringLiteral("note")),
              (F{u"Enter a host."_s, u"info"_s, false}));
    EXPECT_EQ(ConnectorFormRules::footer(std::nullopt, std::nullopt, QStringLiteral("note")), (F{u"note"_s, u"key"_s, false}));
    EXPECT_EQ(ConnectorFormRules::footer(std::nullopt, std::nullopt, std::nullopt), (F{u""_s, u"key"_s, false}));
    EXPECT_EQ(ConnectorFormRules::footer(QStringLiteral("Disk full."), QStringLiteral("p"), std::nullopt),
              (F{u"Disk full."_s, u"info"_s, true}));

    EXPECT_EQ(ConnectorFormRules::addingTitle(u"github"_s), u"New GitHub connector"_s);
    EXPECT_EQ(ConnectorFormRules::addingTitle(u"nosuch"_s), u"New nosuch connector"_s);
    EXPECT_FALSE(ProviderEntry::named(u"Snowflake"_s));
    EXPECT_FALSE(ProviderEntry::named(u""_s));
    EXPECT_EQ(ProviderEntry::all().size(), 39);
}

TEST(ConnectorFormRules, EveryCatalogueEntryIsDrawnByItsMarkInItsColour)
{
    // One table of marks serves every view; the catalogue's colours and its
    // marks' tints never part.
    for (const ProviderEntry &entry : ProviderEntry::all()) {
        SCOPED_TRACE(entry.id.toStdString());
        const auto mark = BrandMarks::markForProvider(entry.id);
        ASSERT_TRUE(mark);
        EXPECT_TRUE(BrandMarks::has(*mark));
        EXPECT_EQ(BrandMarks::providerTint(entry.id).rgb() & 0xFFFFFF, entry.brandColor);
    }
}

TEST(ConnectorFormRules, RowAndSheetWordsSayWhatTheProviderNeeds)
{
    const ConnectorField password = [] {
        ConnectorField f = connectorsTestField(u"password"_s, Type::secret, u"Access"_s);
        f.label = u"Password"_s;
        return f;
    }();
    const ConnectorField token = [] {
        ConnectorField f = connectorsTestField(u"token"_s, Type::secret, u"Access"_s);
        f.label = u"Personal access token"_s;
        return f;
    }();
    Connector plain{u"postgres"_s, u"db"_s, std::nullopt, true, std::nullopt};
    Connector broken = plain;
    broken.problem = QStringLiteral("Its password is missing from the keyring.");

    using S = ConnectorFormRules::TokenState;
    EXPECT_EQ(ConnectorFormRules::tokenState(broken, true, {password}),
              (S{u"Token refused"_s, u"error"_s,
                 u"Its provider refused the token at the last check. It may have expired or been revoked."_s}));
    EXPECT_EQ(ConnectorFormRules::tokenState(broken, false, {password}),
              (S{u"Needs a password"_s, u"warning"_s, u"Its password is missing from the keyring."_s}));
    EXPECT_EQ(ConnectorFormRules::tokenState(broken, false, {token}).text, u"Needs a token"_s);
    EXPECT_EQ(ConnectorFormRules::tokenState(broken, false, {}).text, u"Needs setting up"_s);
    EXPECT_EQ(ConnectorFormRules::tokenState(plain, false, {password}),
              (S{u"Ready"_s, u"ok"_s, u"Signs in with the password kept in your keyring."_s}));
    EXPECT_EQ(ConnectorFormRules::tokenState(plain, false, {}), (S{u"Ready"_s, u"ok"_s, u"Needs nothing to sign in."_s}));

    EXPECT_EQ(ConnectorFormRules::usage(0), u"No monitors"_s);
    EXPECT_EQ(ConnectorFormRules::usage(1), u"Used by 1 monitor"_s);
    EXPECT_EQ(ConnectorFormRules::usage(12), u"Used by 12 monitors"_s);
    EXPECT_EQ(ConnectorFormRules::connectorCount(1), u"1 connector"_s);
    EXPECT_EQ(ConnectorFormRules::connectorCount(3), u"3 connectors"_s);

    EXPECT_EQ(ConnectorFormRules::consequence(0, true, std::nullopt, std::nullopt), u"No monitor runs on it."_s);
    EXPECT_EQ(ConnectorFormRules::consequence(1, true, QStringLiteral("spare"), QStringLiteral("password")),
              u"1 monitor runs on it. Those naming it stop until you pick another connector; those naming none move "_s
              u"to spare, the new default. Its password is deleted with it."_s);
    EXPECT_EQ(ConnectorFormRules::consequence(3, true, std::nullopt, QStringLiteral("token")),
              u"3 monitors run on it. They stop until you pick another connector. Its token is deleted with it."_s);
    EXPECT_EQ(ConnectorFormRules::consequence(2, false, QStringLiteral("spare"), std::nullopt),
              u"2 monitors run on it. They stop until you pick another connector."_s);

    EXPECT_EQ(ConnectorFormRules::sheetSubtitle(plain), u"PostgreSQL"_s);
    EXPECT_EQ(ConnectorFormRules::sheetSubtitle(Connector{u"nosuch"_s, u"x"_s, std::nullopt, false, std::nullopt}), u"nosuch"_s);
}


// Every provider of the registry, through its own form: what an empty form
// says, and a valid set of typed values that adds a connector.
struct ConnectorsFormCase {
    QString provider;
    QString emptyProblem;
    QList<QPair<QString, QString>> typed; // in typing order
    QString suggested;                    // the name the form suggested before u"name"_s was typed
};

TEST_F(ConnectorsTest, EveryProviderOfTheRegistryAddsThroughItsForm)
{
    const QString nameRule = u"The connector name uses letters, digits, _ and -, and starts with a letter."_s;
    const QString hostFirst = u"Enter the server's host, like db.example.com."_s;
    const QList<ConnectorsFormCase> cases = {
        {u"snowflake"_s, u"Enter the account identifier."_s,
         {{u"account"_s, u"myorg-acct"_s}, {u"user"_s, u"JDOE"_s}, {u"token"_s, u"pat-secret-value"_s}}, u"myorg_acct"_s},
        {u"github"_s, u"Paste the personal access token."_s, {{u"token"_s, u"github_pat_11ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"_s}}, u"github"_s},
        {u"calendar"_s, nameRule, {{u"folder"_s, u"/tmp"_s}}, u"calendars"_s},
        {u"reminders"_s, nameRule, {{u"folder"_s, u"/tmp"_s}}, u"reminders"_s},
        {u"postgres"_s, hostFirst,
         {{u"host"_s, u"db.example.com"_s}, {u"database"_s, u"shop"_s}, {u"user"_s, u"reader"_s}, {u"password"_s, u"pw-1"_s}}, u"shop"_s},
        {u"mysql"_s, hostFirst,
         {{u"host"_s, u"db.example.com"_s}, {u"user"_s, u"reader"_s}, {u"password"_s, u"pw-1"_s}}, u"db"_s},
        {u"shell"_s, nameRule, {{u"directory"_s, u"/tmp"_s}}, u"tmp"_s},
        {u"localdev"_s, nameRule, {{u"name"_s, u"local"_s}}, u"local"_s},
        {u"applemail"_s, nameRule, {{u"name"_s, u"mail1"_s}}, u"mail1"_s},
        {u"asana"_s, u"Paste the personal access token."_s, {{u"token"_s, u"2/1234:abcd"_s}, {u"name"_s, u"asana1"_s}}, u"asana1"_s},
        {u"clickup"_s, u"Paste the personal API token."_s, {{u"token"_s, u"pk_1234"_s}, {u"name"_s, u"clickup1"_s}}, u"clickup1"_s},
        {u"cloudflare"_s, u"Paste the API token."_s, {{u"token"_s, u"cf1234"_s}, {u"name"_s, u"cf1"_s}}, u"cf1"_s},
        {u"docker"_s, nameRule, {{u"name"_s, u"docker1"_s}}, u"docker1"_s},
        {u"dockbadges"_s, nameRule, {{u"name"_s, u"dock1"_s}}, u"dock1"_s},
        {u"gitlab"_s, u"Paste the personal access token."_s, {{u"token"_s, u"glpat-1234"_s}, {u"name"_s, u"gitlab1"_s}}, u"gitlab1"_s},
        {u"gmail"_s, u"Enter your Gmail or Google Workspace address."_s,
         {{u"email"_s, u"ann@example.com"_s}, {u"appPassword"_s, u"abcdabcdabcdabcd"_s}, {u"name"_s, u"gmail1"_s}}, u"gmail1"_s},
        {u"http"_s, nameRule, {{u"name"_s, u"web1"_s}}, u"web1"_s},
        {u"jira"_s, u"Enter your Jira site's address."_s,
         {{u"site"_s, u"acme.atlassian.net"_s}, {u"email"_s, u"ann@acme.test"_s}, {u"token"_s, u"atl1234"_s}, {u"name"_s, u"jira1"_s}}, u"jira1"_s},
        {u"confluence"_s, nameRule,
         {{u"site"_s, u"acme.atlassian.net"_s}, {u"email"_s, u"ann@acme.test"_s}, {u"token"_s, u"atl1234"_s}, {u"name"_s, u"wiki1"_s}}, u"wiki1"_s},
        {u"datadog"_s, u"Paste the API key."_s,
         {{u"apiKey"_s, u"abc123"_s}, {u"applicationKey"_s, u"def456789"_s}, {u"name"_s, u"dd1"_s}}, u"dd1"_s},
        {u"langfuse"_s, u"Paste the public key."_s,
         {{u"publicKey"_s, u"pk-lf-1234"_s}, {u"secretKey"_s, u"sk-lf-5678"_s}, {u"name"_s, u"lf1"_s}}, u"lf1"_s},
        {u"posthog"_s, u"Paste the address of your project in PostHog, like https://us.posthog.com/project/12345."_s,
         {{u"address"_s, u"https://eu.posthog.com/project/42"_s}, {u"key"_s, u"phx_1234"_s}, {u"name"_s, u"ph1"_s}}, u"ph1"_s},
        {u"newrelic"_s, u"Enter the account ID, a number like 1234567."_s,
         {{u"account"_s, u"1234567"_s}, {u"key"_s, u"NRAK-ABC123"_s}, {u"name"_s, u"nr1"_s}}, u"nr1"_s},
        {u"pagerduty"_s, u"Paste the User API token."_s, {{u"token"_s, u"u+abcd1234"_s}, {u"name"_s, u"pd1"_s}}, u"pd1"_s},
        {u"render"_s, u"Paste the API key."_s, {{u"token"_s, u"rnd_1234"_s}, {u"name"_s, u"render1"_s}}, u"render1"_s},
        {u"rss"_s, nameRule, {{u"name"_s, u"feeds1"_s}}, u"feeds1"_s},
        {u"sentry"_s, u"Enter the organization's slug, like acme: lower-case letters, digits, - and _."_s,
         {{u"organization"_s, u"acme"_s}, {u"token"_s, u"sntryu_1234"_s}, {u"name"_s, u"sentry1"_s}}, u"sentry1"_s},
        {u"shortcut"_s, u"Paste the API token."_s, {{u"token"_s, u"sc1234"_s}, {u"name"_s, u"sc1"_s}}, u"sc1"_s},
        {u"linear"_s, nameRule, {{u"key"_s, u"lin_api_1234"_s}, {u"name"_s, u"linear1"_s}}, u"linear1"_s},
        {u"notion"_s, u"Paste the token."_s, {{u"token"_s, u"ntn_1234"_s}, {u"name"_s, u"notion1"_s}}, u"notion1"_s},
        {u"airtable"_s, u"Paste the personal access token."_s, {{u"token"_s, u"pat1234"_s}, {u"name"_s, u"airtable1"_s}}, u"airtable1"_s},
        {u"statuspage"_s, nameRule, {{u"name"_s, u"status1"_s}}, u"status1"_s},
        {u"todoist"_s, u"Paste the API token."_s, {{u"token"_s, u"td1234"_s}, {u"name"_s, u"td1"_s}}, u"td1"_s},
        {u"vercel"_s, u"Paste the access token."_s, {{u"token"_s, u"vcp_1234"_s}, {u"name"_s, u"vercel1"_s}}, u"vercel1"_s},
        {u"databricks"_s, u"Paste the workspace URL, like https://dbc-1a2b3c4d-5e6f.cloud.databricks.com."_s,
         {{u"host"_s, u"dbc-1a2b3c4d-5e6f.cloud.databricks.com"_s}, {u"token"_s, u"dapi1234"_s}}, u"dbc-1a2b3c4d"_s},
        {u"clickhouse"_s, u"Enter the server's address, like https://abc123xyz.eu-central-1.aws.clickhouse.cloud."_s,
         {{u"host"_s, u"ch.example.com"_s}, {u"user"_s, u"reader"_s}, {u"password"_s, u"pw-1"_s}}, u"ch"_s},
        {u"stripe"_s, u"Paste the restricted key."_s, {{u"key"_s, u"rk_live_1234"_s}, {u"name"_s, u"stripe1"_s}}, u"stripe1"_s},
        {u"dbtcloud"_s, u"Paste your dbt access URL, like https://ab123.us1.dbt.com or https://cloud.getdbt.com."_s,
         {{u"address"_s, u"https://cloud.getdbt.com/deploy/12/"_s}, {u"token"_s, u"dbtu_1234"_s}, {u"name"_s, u"dbt1"_s}}, u"dbt1"_s},
        {u"supabase"_s, u"Paste the project's ref or its dashboard address, like https://supabase.com/dashboard/project/abcdefghijklmnopqrst."_s,
         {{u"project"_s, u"abcdefghijklmnopqrst"_s}, {u"token"_s, u"sbp_1234"_s}, {u"name"_s, u"supabase1"_s}}, u"supabase1"_s},
    };
    const ConnectorRegistry providers = registry();
    QStringList covered;
    for (const ConnectorsFormCase &each : cases) {
        SCOPED_TRACE(each.provider.toStdString());
        const auto provider = providers.provider(each.provider);
        ASSERT_TRUE(provider);
        covered.append(each.provider);
        ConnectorFormModel::Options options;
        options.provider = provider;
        options.clock = clock;
        ConnectorFormModel form(std::move(options));
        EXPECT_EQ(form.problemText(), each.emptyProblem) << form.problemText().toStdString();
        EXPECT_FALSE(form.canSave());
        QString suggested;
        for (const auto &[field, text] : each.typed)
            form.setValue(field, text);
        suggested = form.value(u"name"_s);
        EXPECT_EQ(suggested, each.suggested) << suggested.toStdString();
        EXPECT_EQ(form.problem(), std::nullopt) << form.problemText().toStdString();
        EXPECT_EQ(form.footerMessage(), ProviderEntry::named(each.provider)->storageNote);
        bool saved = false;
        QObject::connect(&form, &ConnectorFormModel::saved, [&] { saved = true; });
        form.save();
        EXPECT_TRUE(saved) << form.footerMessage().toStdString();
        bool listed = false;
        for (const Connector &c : provider->connectors())
            listed = listed || c.name == form.value(u"name"_s);
        EXPECT_TRUE(listed);
        // The same name again clashes, before anything is written.
        ConnectorFormModel::Options again;
        again.provider = provider;
        ConnectorFormModel second(std::move(again));
        for (const auto &[field, text] : each.typed)
            second.setValue(field, text);
        second.setValue(u"name"_s, form.value(u"name"_s));
        EXPECT_TRUE(second.problem().has_value());
        second.setValue(u"name"_s, u"tab\there"_s);
        EXPECT_TRUE(second.problem().has_value());
        second.setValue(u"name"_s, u""_s);
        EXPECT_TRUE(second.problem().has_value());
    }
    // The table covers the whole registry of this build.
    QStringList all;
    for (const auto &provider : providers.providers())
        all.append(provider->id());
    std::sort(covered.begin(), covered.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(covered, all);
}


// A server on loopback that takes connections and never says a word.
class ConnectorsSilentServer {
public:
    ConnectorsSilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_socket, 8);
        socklen_t size = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &size);
        m_port = ntohs(address.sin_port);
    }
    ~ConnectorsSilentServer() { ::close(m_socket); }
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

TEST_F(ConnectorsTest, AHangingHostEndsTheTestAtItsTimeOutWithTheReason)
{
    ConnectorsSilentServer silent;
    ConnectorFormModel::Options options;
    options.provider = registry().provider(u"postgres"_s);
    options.clock = clock;
    ConnectorFormModel form(std::move(options));
    form.setValue(u"host"_s, u"127.0.0.1"_s);
    form.setValue(u"port"_s, QString::number(silent.port()));
    form.setValue(u"user"_s, u"reader"_s);
    form.setValue(u"password"_s, u"pw"_s);
    form.setValue(u"tls"_s, u"disable"_s);
    ASSERT_TRUE(form.canTest()) << form.problemText().toStdString();
    form.runTest();
    EXPECT_EQ(form.testState(), u"testing"_s);
    EXPECT_FALSE(form.canTest());
    form.tick();
    EXPECT_EQ(form.testState(), u"testing"_s);
    clock->advance(ConnectorFormModel::defaultTestTimeoutSeconds);
    form.tick();
    EXPECT_EQ(form.testState(), u"failed"_s);
    EXPECT_EQ(form.testFailure(), u"127.0.0.1 did not answer within 30 seconds, so the test stopped. Check the address "_s
                                  u"and that the service is reachable from here."_s);
    EXPECT_TRUE(form.canTest());
}

TEST_F(ConnectorsTest, TypingCancelsARunningTestAndItsLateAnswerIsDropped)
{
    ConnectorsSilentServer silent;
    ConnectorFormModel::Options options;
    options.provider = registry().provider(u"postgres"_s);
    options.clock = clock;
    ConnectorFormModel form(std::move(options));
    form.setValue(u"host"_s, u"127.0.0.1"_s);
    form.setValue(u"port"_s, QString::number(silent.port()));
    form.setValue(u"user"_s, u"reader"_s);
    form.setValue(u"password"_s, u"pw"_s);
    form.runTest();
    ASSERT_EQ(form.testState(), u"testing"_s);
    form.setValue(u"database"_s, u"shop"_s);
    EXPECT_EQ(form.testState(), u"none"_s);
    EXPECT_TRUE(form.canTest());
    clock->advance(ConnectorFormModel::defaultTestTimeoutSeconds + 1);
    form.tick();
    EXPECT_EQ(form.testState(), u"none"_s);
}

TEST_F(ConnectorsTest, TheNameFollowsTheSuggestionUntilTheUserNamesIt)
{
    ConnectorFormModel::Options options;
    options.provider = registry().provider(u"postgres"_s);
    ConnectorFormModel form(std::move(options));
    form.setValue(u"host"_s, u"db.example.com"_s);
    const QString suggested = form.value(u"name"_s);
    EXPECT_FALSE(suggested.isEmpty());
    form.setValue(u"name"_s, u"orders"_s);
    form.setValue(u"host"_s, u"db2.example.com"_s);
    EXPECT_EQ(form.value(u"name"_s), u"orders"_s);
    form.setValue(u"name"_s, u""_s);
    form.setValue(u"user"_s, u"reader"_s);
    EXPECT_EQ(form.value(u"name"_s), u""_s);
}

TEST_F(ConnectorsTest, AnEditKeepsTheSavedSecretOnlyForTheAddressItWasSavedFor)
{
    const auto postgres = registry().provider(u"postgres"_s);
    postgres->add({{u"name"_s, u"orders"_s}, {u"host"_s, u"db.example.com"_s}, {u"user"_s, u"reader"_s}, {u"password"_s, u"pw-saved"_s}});

    ConnectorFormModel::Options options;
    options.provider = postgres;
    options.editing = postgres->connectors().constFirst();
    options.update = [&](const Connector &connector, const FormValues &values) { center->updateConnector(connector, values); };
    ConnectorFormModel form(std::move(options));
    EXPECT_EQ(form.value(u"host"_s), u"db.example.com"_s);
    EXPECT_EQ(form.value(u"password"_s), u""_s);
    // The form's own values, and so what its reveal control shows, never
    // hold the saved secret.
    EXPECT_FALSE(form.valueMap().values().contains(QVariant(QStringLiteral("pw-saved"))));
    EXPECT_EQ(postgres->keepingSecrets(form.values(), u"orders"_s).value(u"password"_s), u"pw-saved"_s);
    // The empty field says what saving does with it, as the footer does.
    EXPECT_EQ(form.secretPlaceholder(), u"Stored in keyring, leave blank to keep"_s);

    form.setValue(u"host"_s, u"elsewhere.example.com"_s);
    EXPECT_THROW(postgres->keepingSecrets(form.values(), u"orders"_s), QuenlarkError);
    EXPECT_EQ(form.problemText(), u"Type the secret again: it is only sent to the address it was saved for."_s);
    EXPECT_EQ(form.secretPlaceholder(), u"Type it again for the new address"_s);
    form.setValue(u"host"_s, u"db.example.com"_s);
    EXPECT_EQ(form.secretPlaceholder(), u"Stored in keyring, leave blank to keep"_s);
    form.setValue(u"host"_s, u"elsewhere.example.com"_s);
    EXPECT_FALSE(form.canSave());
    form.setValue(u"password"_s, u"pw-new"_s);
    EXPECT_TRUE(form.canSave()) << form.problemText().toStdString();
    form.save();
    EXPECT_EQ(secrets->secret(u"postgres/orders"_s), QStringLiteral("pw-new"));

    // Back to an unchanged address: a blank password keeps the saved one.
    ConnectorFormModel::Options edit;
    edit.provider = postgres;
    edit.editing = postgres->connectors().constFirst();
    edit.update = [&](const Connector &connector, const FormValues &values) { center->updateConnector(connector, values); };
    ConnectorFormModel kept(std::move(edit));
    kept.setValue(u"database"_s, u"shop"_s);
    EXPECT_TRUE(kept.canSave()) << kept.problemText().toStdString();
    kept.save();
    EXPECT_EQ(secrets->secret(u"postgres/orders"_s), QStringLiteral("pw-new"));
    EXPECT_EQ(store->connector(u"postgres"_s, QStringLiteral("orders"))->settings.value(u"database"_s), u"shop"_s);

    // A keyring that does not give the secret (locked, or it lost it): the
    // field asks for it, as the footer's "Enter the password." does.
    secrets->removeSecret(u"postgres/orders"_s);
    ConnectorFormModel::Options lost;
    lost.provider = postgres;
    lost.editing = postgres->connectors().constFirst();
    ConnectorFormModel retype(std::move(lost));
    EXPECT_EQ(retype.secretPlaceholder(), u"Type it again: the keyring did not give it"_s);
    EXPECT_EQ(retype.problemText(), u"Enter the password."_s);
    EXPECT_FALSE(retype.canSave());
    // Adding has no saved secret to speak of.
    ConnectorFormModel::Options adding;
    adding.provider = postgres;
    EXPECT_EQ(ConnectorFormModel(std::move(adding)).secretPlaceholder(), QString());
}

// The pane's route for every transition its pages cause.
TEST_F(ConnectorsTest, RouteTableOfThePane)
{
    ConnectorsPaneModel &model = makePane();
    EXPECT_EQ(model.page(), u"list"_s);
    EXPECT_TRUE(model.isEmpty());
    model.addConnector();
    EXPECT_EQ(navigation.connectorsRoute(), ConnectorsRoute::choosing());
    model.choose(u"salesforce"_s); // not in this build: nothing happens
    EXPECT_EQ(navigation.connectorsRoute(), ConnectorsRoute::choosing());
    model.choose(u"postgres"_s);
    EXPECT_EQ(navigation.connectorsRoute(), ConnectorsRoute::adding(u"postgres"_s));
    ASSERT_NE(model.form(), nullptr);
    model.form()->cancel();
    EXPECT_EQ(navigation.connectorsRoute(), ConnectorsRoute::choosing());
    model.choose(u"postgres"_s);
    ConnectorFormModel *form = model.form();
    form->setValue(u"host"_s, u"db.example.com"_s);
    form->setValue(u"name"_s, u"orders"_s);
    form->setValue(u"user"_s, u"reader"_s);
    form->setValue(u"password"_s, u"pw"_s);
    int announced = 0;
    QObject::connect(&model, &ConnectorsPaneModel::connectorsDidChange, [&] { ++announced; });
    form->save();
    EXPECT_EQ(navigation.connectorsRoute(), ConnectorsRoute::list());
    EXPECT_EQ(announced, 1);
    ASSERT_EQ(model.connectors().size(), 1);
    const QString id = model.connectors().constFirst().id();

    model.edit(id);
    EXPECT_EQ(navigation.connectorsRoute(), ConnectorsRoute::editing(u"postgres"_s, u"orders"_s));
    model.form()->cancel();
    EXPECT_EQ(navigation.connectorsRoute(), ConnectorsRoute::list());
    model.edit(id);
    model.form()->setValue(u"database"_s, u"shop"_s);
    model.form()->save();
    EXPECT_EQ(navigation.connectorsRoute(), ConnectorsRoute::list());
    EXPECT_EQ(announced, 2);
    model.edit(id);
    model.form()->requestDelete();
    EXPECT_EQ(navigation.connectorsRoute(), ConnectorsRoute::editing(u"postgres"_s, u"orders"_s));
    EXPECT_TRUE(model.showsSheet());
    model.cancelDelete();
    EXPECT_FALSE(model.showsSheet());
    EXPECT_EQ(navigation.connectorsRoute(), ConnectorsRoute::editing(u"postgres"_s, u"orders"_s));
    model.askDelete(id);
    model.confirmDelete();
    EXPECT_FALSE(model.showsSheet());
    EXPECT_EQ(navigation.connectorsRoute(), ConnectorsRoute::list());
    EXPECT_TRUE(model.isEmpty());
    EXPECT_EQ(announced, 3);

    // An editing route naming nothing saved shows an empty page.
    navigation.setConnectorsRoute(ConnectorsRoute::editing(u"postgres"_s, u"gone"_s));
    EXPECT_EQ(model.form(), nullptr);
    navigation.setConnectorsRoute(ConnectorsRoute::adding(u"nosuch"_s));
    EXPECT_EQ(model.form(), nullptr);
}

// The offer after an add is for that connector alone, not for every saved
// one; the edit form offers the edited connector's monitors; neither offers
// anything while adding, and the list's offer ends with its connector or the
// next visit to the section.
TEST_F(ConnectorsTest, TheOfferIsForTheConnectorJustAddedOrEdited)
{
    registry().provider(u"mysql"_s)->add({{u"name"_s, u"shop"_s}, {u"host"_s, u"db.example.com"_s}, {u"user"_s, u"r"_s}, {u"password"_s, u"pw"_s}});
    navigation.setSection(SettingsSection::connectors);
    ConnectorsPaneModel &model = makePane();
    EXPECT_EQ(model.offer()->state(), u""_s);
    EXPECT_EQ(model.formOffer()->state(), u""_s);

    model.addConnector();
    model.choose(u"postgres"_s);
    EXPECT_EQ(model.formOffer()->state(), u""_s);
    ConnectorFormModel *form = model.form();
    form->setValue(u"host"_s, u"db.example.com"_s);
    form->setValue(u"name"_s, u"orders"_s);
    form->setValue(u"user"_s, u"reader"_s);
    form->setValue(u"password"_s, u"pw"_s);
    form->save();
    ASSERT_EQ(navigation.connectorsRoute(), ConnectorsRoute::list());
    EXPECT_EQ(model.offer()->state(), u"offer"_s);
    EXPECT_EQ(model.offer()->providers(), QStringList{u"postgres"_s});

    // Editing the older connector: its own offer in the form.
    model.edit(u"mysql/shop"_s);
    EXPECT_EQ(model.formOffer()->state(), u"offer"_s);
    EXPECT_EQ(model.formOffer()->providers(), QStringList{u"mysql"_s});
    model.form()->cancel();
    EXPECT_EQ(model.formOffer()->state(), u""_s);
    EXPECT_EQ(model.offer()->providers(), QStringList{u"postgres"_s});

    // Gone with its connector.
    model.askDelete(u"postgres/orders"_s);
    model.confirmDelete();
    EXPECT_EQ(model.offer()->state(), u""_s);

    // An add seen on one visit is not offered on the next.
    navigation.setConnectorsRoute(ConnectorsRoute::adding(u"postgres"_s));
    form = model.form();
    form->setValue(u"host"_s, u"db3.example.com"_s);
    form->setValue(u"name"_s, u"again"_s);
    form->setValue(u"user"_s, u"reader"_s);
    form->setValue(u"password"_s, u"pw"_s);
    form->save();
    EXPECT_EQ(model.offer()->providers(), QStringList{u"postgres"_s});
    navigation.setSection(SettingsSection::general);
    navigation.setSection(SettingsSection::connectors);
    EXPECT_EQ(model.offer()->state(), u""_s);
}

TEST_F(ConnectorsTest, GroupsFollowTheCatalogueAndTheSheetNamesTheMonitors)
{
    const ConnectorRegistry providers = registry();
    providers.provider(u"shell"_s)->add({{u"name"_s, u"mac"_s}});
    providers.provider(u"postgres"_s)->add({{u"name"_s, u"orders"_s}, {u"host"_s, u"db.example.com"_s}, {u"user"_s, u"r"_s}, {u"password"_s, u"pw"_s}});
    providers.provider(u"postgres"_s)->add({{u"name"_s, u"spare"_s}, {u"host"_s, u"db2.example.com"_s}, {u"user"_s, u"r"_s}, {u"password"_s, u"pw2"_s}});
    writeMonitor(u"a.sql"_s, u"-- name: Big orders\n-- kind: postgres.custom-sql\nselect 1\n"_s);
    writeMonitor(u"b.sql"_s, u"-- name: All orders\n-- kind: postgres.custom-sql\n-- connection: orders\nselect 2\n"_s);
    center->tick();
    ConnectorsPaneModel &model = makePane();
    const QVariantList groups = model.groups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].toMap().value(u"name"_s), u"PostgreSQL"_s);
    EXPECT_EQ(groups[0].toMap().value(u"count"_s), u"2 connectors"_s);
    EXPECT_EQ(groups[1].toMap().value(u"name"_s), u"Shell command"_s);
    EXPECT_EQ(groups[1].toMap().value(u"count"_s), u"1 connector"_s);
    const QVariantMap orders = groups[0].toMap().value(u"rows"_s).toList().at(0).toMap();
    EXPECT_EQ(orders.value(u"usage"_s), u"Used by 2 monitors"_s);
    EXPECT_EQ(orders.value(u"stateText"_s), u"Ready"_s);
    EXPECT_EQ(orders.value(u"isDefault"_s), true);

    model.askDelete(u"postgres/orders"_s);
    EXPECT_EQ(model.sheetTitle(), u"Delete “orders”?"_s);
    EXPECT_EQ(model.sheetSubtitle(), orders.value(u"detail"_s).toString());
    EXPECT_EQ(model.sheetMonitors(), (QStringList{u"All orders"_s, u"Big orders"_s}));
    EXPECT_EQ(model.sheetConsequence(),
              u"2 monitors run on it. Those naming it stop until you pick another connector; those naming none move "_s
              u"to spare, the new default. Its password is deleted with it."_s);
    ASSERT_TRUE(secrets->secret(u"postgres/orders"_s));
    model.confirmDelete();
    EXPECT_FALSE(secrets->secret(u"postgres/orders"_s));
    EXPECT_EQ(model.notice(), u""_s);

    // A deletion that fails keeps the sheet open with the reason.
    navigation.setDeletingConnector(Connector{u"postgres"_s, u"gone"_s, std::nullopt, false, std::nullopt});
    model.confirmDelete();
    EXPECT_TRUE(model.showsSheet());
    EXPECT_EQ(model.sheetError(), u"No connector named gone is saved."_s);
    model.cancelDelete();
    EXPECT_EQ(model.sheetError(), u""_s);
}

// A keyring that will not let go of a secret.
class ConnectorsStickySecrets final : public SecretStore {
public:
    std::optional<QString> secret(const QString &key) const override { return m_inner.secret(key); }
    void setSecret(const QString &secret, const QString &key) const override { m_inner.setSecret(secret, key); }
    void removeSecret(const QString &) const override { throw SecretStoreError::unreachable(SecretStatus::notAvailable); }

private:
    MemorySecretStore m_inner;
};

TEST_F(ConnectorsTest, ASecretTheKeyringKeepsIsAWarningOnceTheConnectorIsGone)
{
    store = std::make_unique<LocalConnectorStore>(home.filePath(QStringLiteral("connectors.json")),
                                                  std::make_shared<ConnectorsStickySecrets>());
    registry().provider(u"postgres"_s)->add({{u"name"_s, u"orders"_s}, {u"host"_s, u"db.example.com"_s}, {u"user"_s, u"r"_s}, {u"password"_s, u"pw"_s}});
    ConnectorsPaneModel &model = makePane();
    model.askDelete(u"postgres/orders"_s);
    model.confirmDelete();
    EXPECT_FALSE(model.showsSheet());
    EXPECT_TRUE(model.isEmpty());
    EXPECT_TRUE(model.notice().startsWith(u"The connector is deleted, but its secret could not be removed from the keyring: "_s))
        << model.notice().toStdString();
}

TEST_F(ConnectorsTest, PickerEnablesOnlyTheProvidersOfThisBuildAndSaysWhenNothingMatches)
{
    ConnectorsPaneModel &model = makePane();
    const QVariantList groups = model.pickerGroups(u""_s);
    QStringList titles;
    int enabled = 0;
    int total = 0;
    for (const QVariant &group : groups) {
        titles.append(group.toMap().value(u"title"_s).toString());
        for (const QVariant &entry : group.toMap().value(u"entries"_s).toList()) {
            ++total;
            const QVariantMap map = entry.toMap();
            const bool built = registry().provider(map.value(u"id"_s).toString()) != nullptr;
            EXPECT_EQ(map.value(u"enabled"_s).toBool(), built);
            EXPECT_EQ(map.value(u"note"_s).toString(), built ? QString() : QStringLiteral("Coming soon"));
            enabled += built;
        }
    }
    EXPECT_EQ(total, 39);
    EXPECT_EQ(enabled, registry().providers().size());
    EXPECT_EQ(titles, (QStringList{u"Calendar & mail"_s, u"Code & deploys"_s, u"Issues & docs"_s, u"Errors & on-call"_s, u"Data"_s,
                                   u"Web & scripts"_s, u"Business"_s}));
    const QVariantList postgres = model.pickerGroups(u"postgre"_s);
    ASSERT_EQ(postgres.size(), 1);
    EXPECT_EQ(postgres[0].toMap().value(u"entries"_s).toList().size(), 1);
    EXPECT_TRUE(model.pickerGroups(u"zzqx"_s).isEmpty());
    EXPECT_EQ(model.noMatch(u"zzqx "_s), u"No provider matches “zzqx ”."_s);
    EXPECT_EQ(model.requestTitle(u"zzqx "_s), u"Request “zzqx”"_s);
}

// A provider whose lists come from the test: it counts the requests and
// answers each list once released.
class ConnectorsListingProvider final : public ConnectorProvider, public ChoiceListing {
public:
    QString id() const override { return u"listing"_s; }
    QString name() const override { return u"Listing"_s; }
    QString queryLanguage() const override { return {}; }
    QList<MonitorKind> monitorKinds() const override { return {}; }
    QList<ConnectorField> fields() const override { return {}; }
    QList<Connector> connectors() const override { return {}; }
    QString suggestedName(const FormValues &) const override { return {}; }
    std::optional<QString> problemAdding(const FormValues &) const override { return std::nullopt; }
    void add(const FormValues &) const override {}
    std::optional<FormValues> valuesOf(const QString &) const override { return std::nullopt; }
    FormValues keepingSecrets(const FormValues &values, const QString &) const override { return values; }
    std::optional<QString> problemUpdating(const QString &, const FormValues &) const override { return std::nullopt; }
    void update(const QString &, const FormValues &) const override {}
    void remove(const QString &) const override {}
    ConnectorIdentity test(const FormValues &) const override { return {}; }
    QueryAnswer run(const WatchDefinition &, const QString &) const override { return {}; }
    QList<ItemDetailFact> context(const WatchDefinition &) const override { return {}; }

    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &) const override
    {
        {
            std::lock_guard lock(mutex);
            asked.append(list.search);
        }
        if (list.name == u"broken"_s)
            throw MessageError(QStringLiteral("The service said no."));
        if (list.search.isEmpty())
            return {Choice{u"acme/api"_s, u"acme/api"_s, std::nullopt}, Choice{u"acme/web"_s, u"acme/web"_s, QStringLiteral("private")}};
        return {Choice{list.search, list.search, std::nullopt}};
    }
    QStringList requests() const
    {
        std::lock_guard lock(mutex);
        return asked;
    }

    mutable std::mutex mutex;
    mutable QStringList asked;
};

TEST(ChoicePickers, LoadOncePerConnectorShareTheAnswerAndKeepChosenEntries)
{
    ChoiceSource::forgetAnswers();
    auto provider = std::make_shared<ConnectorsListingProvider>();
    ChoiceSource source(provider, QStringLiteral("work"));
    ChoicePickerModel first;
    ChoicePickerModel second;
    first.setList(u"repositories"_s);
    second.setList(u"repositories"_s);
    first.setSource(&source);
    second.setSource(&source);
    CONNECTORS_WAIT_UNTIL(first.loaded() && second.loaded());
    EXPECT_EQ(provider->requests(), QStringList{u""_s});
    EXPECT_EQ(first.choices().size(), 2);
    EXPECT_EQ(first.menuOptions(u""_s, u"Any"_s).size(), 3);
    // A selection the list lacks is offered as itself, right after the empty one.
    const QVariantList options = first.menuOptions(u"ACME/api"_s, u"Any"_s);
    ASSERT_EQ(options.size(), 4);
    EXPECT_EQ(options[1].toMap().value(u"value"_s), u"ACME/api"_s);
    EXPECT_EQ(first.menuOptions(u"acme/web"_s, u"Any"_s)[2].toMap().value(u"label"_s), u"acme/web · private"_s);
    // The badge compares without letter case.
    EXPECT_EQ(first.unlisted({u"ACME/api"_s, u"acme/gone"_s}), QStringList{u"acme/gone"_s});
    ChoiceSource::forgetAnswers();
}

TEST(ChoicePickers, SearchWaitsForTypingToPauseOnTheClock)
{
    ChoiceSource::forgetAnswers();
    auto provider = std::make_shared<ConnectorsListingProvider>();
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc()));
    ChoiceSource source(provider, std::nullopt);
    ChoicePickerModel picker;
    picker.setClock(clock);
    picker.setList(u"projects"_s);
    picker.setSource(&source);
    CONNECTORS_WAIT_UNTIL(picker.loaded());
    picker.setKept({u"acme/api"_s});
    picker.setSearch(u"ab"_s);
    clock->advanceMSecs(200);
    picker.tick();
    picker.setSearch(u"abc"_s);
    clock->advanceMSecs(200);
    picker.tick();
    QTest::qWait(50);
    EXPECT_EQ(provider->requests(), QStringList{u""_s});
    clock->advanceMSecs(100);
    picker.tick();
    CONNECTORS_WAIT_UNTIL(provider->requests().size() == 2);
    EXPECT_EQ(provider->requests().last(), u"abc"_s);
    CONNECTORS_WAIT_UNTIL(!picker.loading());
    // The chosen entry stays after the answer, which lacks it.
    ASSERT_EQ(picker.choices().size(), 2);
    EXPECT_EQ(picker.choices()[0].id, u"abc"_s);
    EXPECT_EQ(picker.choices()[1].id, u"acme/api"_s);
    ChoiceSource::forgetAnswers();
}

TEST(ChoicePickers, AFailedLoadAsksForTypedValues)
{
    ChoiceSource::forgetAnswers();
    auto provider = std::make_shared<ConnectorsListingProvider>();
    ChoiceSource source(provider, std::nullopt);
    ChoicePickerModel picker;
    picker.setList(u"broken"_s);
    picker.setSource(&source);
    CONNECTORS_WAIT_UNTIL(!picker.problem().isEmpty());
    EXPECT_EQ(picker.problem(), u"Couldn't load the list: The service said no. Type the values instead."_s);
    EXPECT_TRUE(picker.choices().isEmpty());
    EXPECT_FALSE(picker.loaded());
}


TEST(EditorMenus, MenusKeepTheCurrentValueInOrderAndCountInTheSingular)
{
    const auto labels = [](const QList<EditorMenuRules::Option> &options) {
        QStringList out;
        for (const auto &option : options)
            out.append(option.label);
        return out;
    };
    EXPECT_EQ(labels(EditorMenuRules::stuckAfterOptions(60)),
              (QStringList{u"5 minutes"_s, u"10 minutes"_s, u"15 minutes"_s, u"20 minutes"_s, u"30 minutes"_s,
                           u"45 minutes"_s, u"1 hour"_s, u"1 h 30 min"_s, u"2 hours"_s, u"3 hours"_s, u"6 hours"_s,
                           u"12 hours"_s}));
    EXPECT_EQ(labels(EditorMenuRules::stuckAfterOptions(25)).mid(3, 3),
              (QStringList{u"20 minutes"_s, u"25 minutes"_s, u"30 minutes"_s}));
    EXPECT_EQ(labels(EditorMenuRules::stuckAfterOptions(100)).mid(7, 3),
              (QStringList{u"1 h 30 min"_s, u"1 h 40 min"_s, u"2 hours"_s}));
    EXPECT_EQ(labels(EditorMenuRules::stuckAfterOptions(240)).mid(9, 3),
              (QStringList{u"3 hours"_s, u"4 hours"_s, u"6 hours"_s}));
    // One minute is singular.
    EXPECT_EQ(labels(EditorMenuRules::stuckAfterOptions(1)).first(), u"1 minute"_s);
    EXPECT_EQ(labels(EditorMenuRules::dueWindowOptions(5)),
              (QStringList{u"Today"_s, u"Today or tomorrow"_s, u"Within 2 days"_s, u"Within 3 days"_s,
                           u"Within 5 days"_s, u"Within 7 days"_s, u"Within 14 days"_s}));

    EXPECT_EQ(EditorMenuRules::chipTitle(u"in_progress"_s), u"In progress"_s);
    EXPECT_EQ(EditorMenuRules::chipTitle(u"waiting_for_resource"_s), u"Waiting for resource"_s);
    EXPECT_EQ(EditorMenuRules::chipTitle(u"runtime-error"_s), u"Runtime error"_s);
    EXPECT_EQ(EditorMenuRules::chipTitle(QString()), QString());
    EXPECT_TRUE(EditorMenuRules::chipDisabled(true, true, 1));
    EXPECT_FALSE(EditorMenuRules::chipDisabled(true, false, 1));
    EXPECT_FALSE(EditorMenuRules::chipDisabled(true, true, 2));
    EXPECT_FALSE(EditorMenuRules::chipDisabled(false, true, 1));

    EXPECT_FALSE(EditorMenuRules::gitHubRepositoriesApplies(u"api"_s));
    EXPECT_TRUE(EditorMenuRules::gitHubRepositoriesApplies(u"acme/api"_s));
    EXPECT_EQ(EditorMenuRules::gitHubRepositoriesMissing({u"acme/a"_s, u"acme/b"_s}),
              u"This token can't see acme/a, acme/b. A public repository still works; for a private one, add it under "
              "Repository access on the token's page on GitHub."_s);
}

} // namespace

/*
 * Pins down the rules that connector providers share: how a monitor's kind and connection pick a
 * connector, how form fields and secrets are treated, and how errors and tags are worded. A
 * monitor kind such as github.workflow-runs carries its provider before the first dot, and both
 * the choice of connector and the guard against foreign kinds rest on that prefix. FakeProvider
 * supplies adjustable fields and counts its runs, so the base class behaviour can be seen without
 * a real service. The remaining tests cover small value types on their own.
 */
#include "Connectors/Connectors.h"
#include "Connectors/SQLTypes.h"
#include "Support/Text.h"
#include "FakeProvider.h"
#include "Support/JSONValue.h"
#include "Connectors/WatchFileError.h"

#include <QtCore/QDebug>

#include <gtest/gtest.h>

namespace {

ConnectorField fieldOf(const QString &id, ConnectorField::Kind kind, const QString &group)
{
    // The id doubles as the second argument, since these tests look at a field's id, kind and
    // group.
    return ConnectorField(id, id, QString(), std::nullopt, std::move(kind), true, std::nullopt, group);
}

QStringList idsOf(const QList<ConnectorField> &fields)
{
    QStringList ids;
    for (const ConnectorField &field : fields)
        ids.append(field.id);
    return ids;
}

} // namespace

TEST(ConnectorTest, IdJoinsProviderAndName)
{
    EXPECT_EQ((Connector{QStringLiteral("github"), QStringLiteral("work"), std::nullopt, false, std::nullopt}).id(),
              QStringLiteral("github/work"));
}

TEST(ConnectorTest, UsedByTheMonitorThatNamesItOrByDefault)
{
    // The three differ in one respect at a time: work and home share a provider, while other
    // shares its name with work but belongs to gitlab.
    const Connector work{QStringLiteral("github"), QStringLiteral("work"), std::nullopt, false, std::nullopt};
    const Connector home{QStringLiteral("github"), QStringLiteral("home"), std::nullopt, true, std::nullopt};
    const Connector other{QStringLiteral("gitlab"), QStringLiteral("work"), std::nullopt, true, std::nullopt};
    struct Case {
        std::optional<QString> connection;
        bool work, home, other;
    };
    // A named connection must match exactly, including case, so "Work" finds nothing and does not
    // fall back to the default. With no connection named, the default connector of the monitor's
    // provider is used. The gitlab connector is a default as well, yet stays unused throughout
    // because the kind begins with github.
    const QList<Case> cases = {
        {std::nullopt, false, true, false},
        {QStringLiteral("work"), true, false, false},
        {QStringLiteral("Work"), false, false, false},
        {QStringLiteral("home"), false, true, false},
    };
    for (const Case &c : cases) {
        const WatchDefinition definition = definitionOfKind(QStringLiteral("github.workflow-runs"), c.connection);
        EXPECT_EQ(work.isUsedBy(definition), c.work) << c.connection.value_or(QStringLiteral("(none)")).toStdString();
        EXPECT_EQ(home.isUsedBy(definition), c.home);
        EXPECT_EQ(other.isUsedBy(definition), c.other);
    }
}

TEST(MonitorKindTest, ProviderOfKindIsTheTextBeforeTheFirstDot)
{
    EXPECT_EQ(MonitorKind::providerOfKind(u"databricks.job-runs"), QStringLiteral("databricks"));
    // A kind without a dot is its own provider.
    EXPECT_EQ(MonitorKind::providerOfKind(u"snowflake"), QStringLiteral("snowflake"));
    // Nothing stands before the dot, so the provider is empty text and the rest is not used in its
    // place.
    EXPECT_EQ(MonitorKind::providerOfKind(u".x"), QString());
    EXPECT_EQ(MonitorKind::providerOfKind(u"a.b.c"), QStringLiteral("a"));
}

TEST(MonitorKindTest, NounCountsAndRoundTripsThroughJson)
{
    const MonitorKind::Noun noun{QStringLiteral("failed run"), QStringLiteral("failed runs")};
    // The singular is for exactly 1; zero and negative counts, even -1, take the plural.
    EXPECT_EQ(noun.count(1), QStringLiteral("1 failed run"));
    EXPECT_EQ(noun.count(0), QStringLiteral("0 failed runs"));
    EXPECT_EQ(noun.count(-1), QStringLiteral("-1 failed runs"));
    EXPECT_EQ(MonitorKind::Noun::row().count(2), QStringLiteral("2 rows"));

    const QByteArray bytes = noun.toJSON().data();
    // The keys come out in alphabetical order, many before one, so the bytes can be compared as a
    // whole.
    EXPECT_EQ(bytes, QByteArrayLiteral(R"({"many":"failed runs","one":"failed run"})"));
    const JSONValue parsed = JSONValue::fromData(bytes);
    EXPECT_EQ(JsonReader(parsed).decode<MonitorKind::Noun>(), noun);
    // Both forms are required and must be text: one missing, a number in place of text, or an
    // array instead of an object makes decoding throw.
    for (const char *json : {R"({"one":"row"})", R"({"many":"rows"})", R"({"one":"row","many":2})", R"(["row","rows"])"}) {
        const JSONValue value = JSONValue::fromData(QByteArray(json));
        EXPECT_THROW(JsonReader(value).decode<MonitorKind::Noun>(), JSONDecodingError) << json;
    }
}

TEST(FormValuesTest, SecretProblemSentences)
{
    struct Case {
        QString value;
        QString name;
        std::optional<QString> problem;
    };
    const QString spaces = QStringLiteral("The key cannot contain spaces or line breaks.");
    // An empty value asks for the full name, while a bad one is described by the name's last word:
    // "personal access token" becomes "The token". A name of three spaces has no last word and is
    // used whole, which explains the five spaces in that sentence. The value is not trimmed first,
    // so a pasted trailing line break is refused, and so are Unicode spaces such as U+2003. Other
    // characters outside ASCII are accepted.
    const QList<Case> cases = {
        {QString(), QStringLiteral("API key"), QStringLiteral("Paste the API key.")},
        {QString(), QStringLiteral("personal access token"), QStringLiteral("Paste the personal access token.")},
        {QStringLiteral("abc def"), QStringLiteral("API key"), spaces},
        {QStringLiteral("abc\n"), QStringLiteral("API key"), spaces},
        {QStringLiteral("a\tb"), QStringLiteral("API key"), spaces},
        {QStringLiteral("a\u2028b"), QStringLiteral("API key"), spaces},
        {QStringLiteral("a\u2003b"), QStringLiteral("API key"), spaces},
        {QStringLiteral(" abc"), QStringLiteral("personal access token"),
         QStringLiteral("The token cannot contain spaces or line breaks.")},
        {QStringLiteral("a b"), QStringLiteral("  key  "), QStringLiteral("The key cannot contain spaces or line breaks.")},
        {QStringLiteral("a b"), QStringLiteral("   "), QStringLiteral("The     cannot contain spaces or line breaks.")},
        {QStringLiteral("abc"), QStringLiteral("API key"), std::nullopt},
        {QString::fromUtf8("\xF0\x9F\x94\x91k\xC3\xA9y"), QStringLiteral("API key"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormValueChecks::secretProblem(c.value, c.name), c.problem) << c.value.toStdString();
}

TEST(ConnectorProviderTest, FormFieldsAddTheExpiryFieldAfterTheLastSecret)
{
    FakeProvider provider(QStringLiteral("svc"));
    EXPECT_TRUE(provider.formFields().isEmpty());

    provider.m_fields = {fieldOf(QStringLiteral("name"), ConnectorField::Kind::identifier(), QStringLiteral("Connector")),
                         fieldOf(QStringLiteral("host"), ConnectorField::Kind::text(), QStringLiteral("Account"))};
    // Without a secret there is nothing that could expire, so the form gets no extra field.
    EXPECT_EQ(provider.formFields(), provider.fields());

    // Placed between the two existing fields, so the test can tell "after the secret" from "at the
    // end".
    provider.m_fields.insert(1, fieldOf(QStringLiteral("token"), ConnectorField::Kind::secret(), QStringLiteral("Access")));
    QList<ConnectorField> shown = provider.formFields();
    EXPECT_EQ(idsOf(shown), (QStringList{QStringLiteral("name"), QStringLiteral("token"), QStringLiteral("expires"),
                                         QStringLiteral("host")}));
    const ConnectorField expected(QStringLiteral("expires"), QStringLiteral("Expires on (optional)"), QString(),
                                  QStringLiteral("Quenlark reminds you 7 days and 1 day before."),
                                  ConnectorField::Kind::date(), false, std::nullopt, QStringLiteral("Access"));
    // The added field takes the group of the secret before it, here Access, and so appears in the
    // same section of the form.
    EXPECT_EQ(shown[2], expected);

    // With two secrets there is still a single expiry field. It moves behind the last one and
    // changes its group from Access to Keys.
    provider.m_fields.append(fieldOf(QStringLiteral("key"), ConnectorField::Kind::secret(), QStringLiteral("Keys")));
    shown = provider.formFields();
    EXPECT_EQ(idsOf(shown), (QStringList{QStringLiteral("name"), QStringLiteral("token"), QStringLiteral("host"),
                                         QStringLiteral("key"), QStringLiteral("expires")}));
    EXPECT_EQ(shown.last().group, QStringLiteral("Keys"));
}

TEST(ConnectorProviderTest, DefaultsOfTheContract)
{
    const FakeProvider provider(QStringLiteral("svc"));
    EXPECT_EQ(provider.testNote(), QStringLiteral("Signs in and asks who it is. Nothing is saved."));
    // The base class answers nullopt to both questions, so a provider overrides them when it has
    // values to fill in or queries to check.
    EXPECT_EQ(provider.valuesChoosing(QStringLiteral("x"), QStringLiteral("import")), std::nullopt);
    EXPECT_EQ(provider.queryProblem(QStringLiteral("svc.kind"), QStringLiteral("anything")), std::nullopt);
}

TEST(ConnectorProviderTest, GuardRefusesKindsOfOtherProviders)
{
    const FakeProvider provider(QStringLiteral("github"));
    EXPECT_NO_THROW(provider.refuseUnlessOwning(definitionOfKind(QStringLiteral("github.workflow-runs"))));
    // The provider's bare name passes the guard, since a kind without a dot is its own provider.
    EXPECT_NO_THROW(provider.refuseUnlessOwning(definitionOfKind(QStringLiteral("github"))));
    try {
        // Goes through run() instead of the guard itself, to show that running a monitor includes
        // the check.
        provider.run(definitionOfKind(QStringLiteral("nosuch.kind")), QueryTags::oneOff());
        FAIL() << "the guard let a foreign kind through";
    } catch (const WatchFileError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("This version of Quenlark has no nosuch connector, so it cannot run this nosuch.kind "
                                 "monitor. Delete the monitor, or update Quenlark if it was made by a newer version."));
    }
    // The refusal has to come before any work, so the run counter stays at zero.
    EXPECT_EQ(provider.runs, 0);
    // The kind begins with the letters github but its provider is githubx. A mere prefix test
    // would let it through; the whole text before the dot must match.
    EXPECT_THROW(provider.refuseUnlessOwning(definitionOfKind(QStringLiteral("githubx.runs"))), WatchFileError);
}

TEST(QueryTagsTest, ScheduledAndOneOffTags)
{
    // A scheduled run is tagged with its file name, while one-off runs share a fixed tag.
    EXPECT_EQ(QueryTags::scheduled(QStringLiteral("orders.sql")), QStringLiteral("quenlark:orders.sql"));
    EXPECT_EQ(QueryTags::oneOff(), QStringLiteral("quenlark:test"));
}

namespace {

// A minimal provider error for the shared parser below. The constructor from a message is private,
// so callers go through invalid().
class ExampleError : public ProviderError {
public:
    static ExampleError invalid(QString message) { return ExampleError(std::move(message)); }
    QString message() const override { return m_message; }
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::query; }

private:
    explicit ExampleError(QString message) : m_message(std::move(message)) {}
    QString m_message;
};

// A parser shared by several providers, failing with each one's own error.
int parseHours(const QString &text, ProviderError::InvalidThrower invalid)
{
    const std::optional<qint64> hours = Text::parseInteger(text);
    // The function passed in has to throw. If it returned, the line below would read an optional
    // that holds no value.
    if (!hours)
        invalid(QStringLiteral("Hours must be a whole number."));
    return int(*hours);
}

} // namespace

TEST(ProviderErrorTest, SharedParsersFailWithTheProvidersOwnError)
{
    // Checked at compile time, so a change to the requirements on provider errors breaks the build
    // here.
    static_assert(ProviderErrorType<ExampleError>);
    EXPECT_EQ(parseHours(QStringLiteral("12"), &throwInvalid<ExampleError>), 12);
    try {
        parseHours(QStringLiteral("12h"), &throwInvalid<ExampleError>);
        FAIL() << "no error";
    } catch (const ExampleError &error) {
        // The whole text must be a number: "12h" is refused instead of being read as 12. Catching
        // ExampleError itself shows that the type given to throwInvalid survives the shared
        // parser.
        EXPECT_EQ(error.message(), QStringLiteral("Hours must be a whole number."));
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::query);
    }
}

TEST(AccessTokenTest, NeverShowsItsSecret)
{
    const AccessToken token(QStringLiteral("s3cret-value"));
    EXPECT_EQ(token.description(), QStringLiteral("<redacted>"));
    EXPECT_EQ(token.debugDescription(), QStringLiteral("AccessToken(<redacted>)"));
    QString logged;
    // The temporary QDebug is gone at the end of this statement, so the text is complete when it
    // is compared. QDebug puts a space after what it writes, hence the trimming below.
    QDebug(&logged) << token;
    EXPECT_EQ(logged.trimmed(), QStringLiteral("AccessToken(<redacted>)"));
    EXPECT_FALSE(logged.contains(QStringLiteral("s3cret")));
    // Equality still looks at the real secret, although both tokens print the same text.
    EXPECT_EQ(token, AccessToken(QStringLiteral("s3cret-value")));
    EXPECT_NE(token, AccessToken(QStringLiteral("other")));
}

TEST(ChoiceTest, EqualChoicesHashAlike)
{
    const Choice a{QStringLiteral("1"), QStringLiteral("One"), std::nullopt};
    // An empty text is present here, where the first choice has none. The two count as different
    // even if both would show nothing.
    const Choice b{QStringLiteral("1"), QStringLiteral("One"), QString()};
    EXPECT_NE(a, b);
    // Equal values must have equal hashes, or lookups in a hash table would miss them. Unequal
    // choices may still share a hash, so nothing is claimed about b.
    EXPECT_EQ(qHash(a), qHash(Choice{QStringLiteral("1"), QStringLiteral("One"), std::nullopt}));
    EXPECT_EQ(ConnectorField::Kind::choice({a}), ConnectorField::Kind::choice({a}));
    // Choice kinds compare the choices they hold, down to the difference between missing and empty
    // text.
    EXPECT_NE(ConnectorField::Kind::choice({a}), ConnectorField::Kind::choice({b}));
}

// Every built provider as a user and the editor meet it, written out as JSON
// and compared byte for byte with tests/fixtures/providers.json: its kinds,
// form fields, suggested name, query language, the sentences and categories
// of its query checks and of a check without a connector, and how it answers
// a list it does not have. Reshaping the providers' code keeps this whole;
// a change that means to alter what a provider says updates the file with
// QUENLARK_UPDATE_PROVIDER_DUMP=1.

#include "Connectors/Choices.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "Registry/BuildProviders.h"
#include "Transports/HTTP.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// No provider reaches a network here: every request fails at once.
class NoNetwork final : public HTTPFetching {
public:
    HTTPReply get(const QUrl &, const HTTPHeaders &) override { throw MessageError(u"no network in this test"_s); }
    HTTPReply post(const QUrl &, const HTTPHeaders &, const QByteArray &) override
    {
        throw MessageError(u"no network in this test"_s);
    }
};

QJsonValue text(const std::optional<QString> &value) { return value ? QJsonValue(*value) : QJsonValue(); }

// The sentence and category of what a call throws; null when it does not.
template <typename Call>
QJsonValue failure(Call &&call)
{
    try {
        call();
    } catch (const QuenlarkError &error) {
        return QJsonObject{{u"sentence"_s, error.message()},
                           {u"category"_s, checkErrorCategoryName(error.checkCategory())}};
    } catch (const std::exception &error) {
        return QJsonObject{{u"sentence"_s, QString::fromUtf8(error.what())}, {u"category"_s, u"exception"_s}};
    }
    return QJsonValue();
}

QJsonObject kindJSON(const MonitorKind &kind, const ConnectorProvider &provider)
{
    QJsonObject out{{u"id"_s, kind.id},
                    {u"title"_s, kind.title},
                    {u"subtitle"_s, kind.subtitle},
                    {u"symbol"_s, kind.symbol},
                    {u"identity"_s, QJsonArray::fromStringList(kind.identityColumns)},
                    {u"placeholder"_s, kind.queryPlaceholder},
                    {u"hint"_s, text(kind.queryHint)},
                    {u"freshness"_s, text(kind.freshnessColumn)},
                    {u"noun"_s, QString(kind.noun.one + u'/' + kind.noun.many)},
                    {u"alertColumn"_s, text(kind.alertColumn)},
                    {u"countdownColumn"_s, text(kind.countdownColumn)},
                    {u"defaultAlert"_s, kind.defaultAlert.headerValue()},
                    {u"defaultInterval"_s, kind.defaultInterval ? QJsonValue(double(*kind.defaultInterval)) : QJsonValue()},
                    {u"rowLine"_s, kind.rowLine},
                    {u"budgetSeconds"_s, kind.budgetSeconds ? QJsonValue(double(*kind.budgetSeconds)) : QJsonValue()},
                    {u"emptyQueryAllowed"_s, kind.emptyQueryAllowed}};
    // The query checks a person meets first: nothing written, and words the
    // kind has no meaning for.
    QJsonObject problems;
    for (const QString &query : {QString(), u"zz:nonsense ((("_s})
        problems.insert(query.isEmpty() ? u"empty"_s : query, text(provider.queryProblem(kind.id, query)));
    out.insert(u"queryProblems"_s, problems);
    return out;
}

QJsonObject providerJSON(const ConnectorProvider &provider)
{
    QJsonArray kinds;
    for (const MonitorKind &kind : provider.monitorKinds())
        kinds.append(kindJSON(kind, provider));
    QJsonArray fields;
    bool keepsSecret = false;
    for (const ConnectorField &field : provider.formFields()) {
        QJsonArray choices;
        for (const Choice &choice : field.kind.choices)
            choices.append(QJsonObject{{u"id"_s, choice.id}, {u"title"_s, choice.title}, {u"detail"_s, text(choice.detail)}});
        keepsSecret = keepsSecret || field.kind.type == ConnectorField::Kind::Type::secret;
        fields.append(QJsonObject{{u"id"_s, field.id},
                                  {u"label"_s, field.label},
                                  // The Docker socket field shows the socket found on this
                                  // machine (XDG_RUNTIME_DIR, DOCKER_HOST): not the provider's shape.
                                  {u"placeholder"_s, provider.id() == u"docker"_s && field.id == u"socket"_s
                                                         ? u"<the socket found here>"_s
                                                         : field.placeholder},
                                  {u"hint"_s, text(field.hint)},
                                  {u"type"_s, int(field.kind.type)},
                                  {u"choices"_s, choices},
                                  {u"required"_s, field.isRequired},
                                  {u"group"_s, field.group}});
    }
    QJsonObject out{{u"id"_s, provider.id()},
                    {u"name"_s, provider.name()},
                    {u"queryLanguage"_s, provider.queryLanguage()},
                    {u"kinds"_s, kinds},
                    {u"fields"_s, fields},
                    {u"suggestedName"_s, provider.suggestedName({})},
                    {u"unknownKindProblem"_s, text(provider.queryProblem(provider.id() + u".nope"_s, u"x"_s))}};
    // A check of each kind without a connector: the hosted services' no-connector
    // sentences and categories (local sources would reach the machine, so only
    // providers that keep a secret run).
    if (keepsSecret) {
        QJsonObject noConnector;
        for (const MonitorKind &kind : provider.monitorKinds()) {
            WatchDefinition definition;
            definition.id = u"dump.sql"_s;
            definition.kind = kind.id;
            definition.body = kind.queryPlaceholder;
            noConnector.insert(kind.id, failure([&] { provider.run(definition, QueryTags::oneOff()); }));
        }
        out.insert(u"runWithoutConnector"_s, noConnector);
        if (const auto *listing = dynamic_cast<const ChoiceListing *>(&provider)) {
            out.insert(u"unknownList"_s,
                       failure([&] { listing->choices(ChoiceList(u"nope"_s, {}, {}), std::nullopt); }));
        }
    }
    return out;
}

TEST(ProviderDump, EveryProviderIsAsRecorded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ProviderServices services{
        LocalConnectorStore(dir.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>())};
    services.http = std::make_shared<NoNetwork>();
    const ConnectorRegistry registry = ConnectorProviders::registry(services);
    QJsonArray providers;
    for (const auto &provider : registry.providers())
        providers.append(providerJSON(*provider));
    const QByteArray dump = QJsonDocument(providers).toJson(QJsonDocument::Indented);

    const QString path = QStringLiteral(QUENLARK_TEST_FIXTURES) + u"/providers.json"_s;
    if (qEnvironmentVariable("QUENLARK_UPDATE_PROVIDER_DUMP") == u"1") {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(dump);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray recorded = file.readAll();
    EXPECT_TRUE(recorded == dump) << "the providers differ from " << path.toStdString()
                                  << "; rerun with QUENLARK_UPDATE_PROVIDER_DUMP=1 only for a change meant to be seen";
}

} // namespace

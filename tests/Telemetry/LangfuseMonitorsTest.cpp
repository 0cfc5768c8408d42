// The Langfuse monitors against Langfuse Cloud on loopback: the five kinds'
// words and their faults, the error observations, cost and latency over the
// Metrics API (a missing figure warns instead of passing quietly), scores
// and feedback, and the connector's form, test and facts.

#include "Services/Langfuse/LangfuseProvider.h"
#include "Services/Langfuse/LangfuseQueryForms.h"
#include "TelemetryFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TelemetryTest::problem;

namespace {

// The prefixes matter: the connector test puts each key in the other's field and expects the
// mix-up to be recognised.
const QString lfPublic = u"pk-lf-1234"_s;
const QString lfSecret = u"sk-lf-SECRET5678"_s;

// Noon UTC is 1772971200 in epoch seconds, the number from which the expected times in the rows
// below are counted.
QDateTime lfNow() { return QDateTime(QDate(2026, 3, 8), QTime(12, 0), QTimeZone::utc()); }

// Flattens the request's multimap so a test can look parameters up by name. If a name is repeated,
// the last value wins.
std::map<std::string, std::string> lfQuery(const httplib::Request &req)
{
    std::map<std::string, std::string> out;
    for (const auto &[key, value] : req.params)
        out[key] = value;
    return out;
}

// These filters are parsed from plain text, so no service or connector is needed.
TEST(LangfuseFilters, ReadEachKindsWordsAndTheirFaults)
{
    // An empty query is valid and yields the kind's defaults.
    const LangfuseFilters errors(u"langfuse.errors"_s, QString());
    EXPECT_EQ(errors.lookback, u"1h"_s);
    EXPECT_EQ(errors.level, u"error"_s);
    EXPECT_EQ(LangfuseFilters(u"langfuse.feedback"_s, QString()).score, u"user-feedback"_s);
    EXPECT_EQ(LangfuseFilters(u"langfuse.errors"_s, u"lookback:7D"_s).lookback, u"7d"_s);
    EXPECT_EQ(LangfuseFilters(u"langfuse.cost"_s, u"window:Today"_s).window, u"today"_s);
    // A leading dollar sign is dropped, and latency limits are held in seconds: 1500ms becomes 1.5
    // and 800MS becomes 0.8. Score limits may be negative, which dollar limits may not.
    EXPECT_EQ(LangfuseFilters(u"langfuse.cost"_s, u"above:$50"_s).threshold, 50);
    EXPECT_EQ(LangfuseFilters(u"langfuse.latency"_s, u"above:1500ms"_s).threshold, 1.5);
    EXPECT_EQ(LangfuseFilters(u"langfuse.latency"_s, u"above:800MS"_s).threshold, 0.8);
    EXPECT_EQ(LangfuseFilters(u"langfuse.scores"_s, u"score:x below:-0.5"_s).threshold, -0.5);
    // What the C conversion always took, and no more: "+1" and "0x10" read.
    EXPECT_EQ(LangfuseFilters(u"langfuse.scores"_s, u"below:+1"_s).threshold, 1);
    EXPECT_EQ(LangfuseFilters(u"langfuse.scores"_s, u"below:0x10"_s).threshold, 16);
    EXPECT_EQ(LangfuseFilters(u"langfuse.errors"_s, u"model:a,,b environment:Prod"_s).models, (QStringList{u"a"_s, u"b"_s}));
    // Each entry is a kind, its query and the exact sentence expected. The sign in "50$" is
    // refused because only a leading one is accepted, and "inf" is refused although a C conversion
    // would read it. "below: 1" breaks at the space, leaving a key with no value.
    const std::vector<std::tuple<QString, QString, QString>> refused{
        {u"langfuse.errors"_s, u"lookback:2H"_s, u"lookback:2h is not one of 1h, 6h, 24h or 7d."_s},
        {u"langfuse.errors"_s, u"level:error,warning"_s, u"level: takes one of error or warning."_s},
        {u"langfuse.cost"_s, u"per:name"_s, u"per:name is not one of project, model or trace."_s},
        {u"langfuse.cost"_s, u"above:50$"_s, u"above:50$ is not a number of dollars, like above:50."_s},
        {u"langfuse.cost"_s, u"above:-1"_s, u"above:-1 is not a number of dollars, like above:50."_s},
        {u"langfuse.cost"_s, u"above:inf"_s, u"above:inf is not a number of dollars, like above:50."_s},
        {u"langfuse.latency"_s, u"above:$2"_s, u"above:$2 is not a number of seconds, like above:10 or above:1500ms."_s},
        {u"langfuse.scores"_s, u"below:low"_s, u"below:low is not a number."_s},
        {u"langfuse.scores"_s, u"below: 1"_s, u"\"below:\" is not a filter: write key:value, like score:helpfulness. Use score:, below:, lookback:, source: or environment:."_s},
        {u"langfuse.feedback"_s, u"value:0,false"_s, u"value:0,false mixes kinds of value: give numbers, true or false, or categories."_s},
        {u"langfuse.traces"_s, QString(), u"langfuse.traces is not a Langfuse monitor type this version runs."_s},
    };
    // The bindings are given names of their own in the capture because C++17 does not let a lambda
    // capture structured bindings directly. The streamed query tells which entry failed.
    for (const auto &[kind, text, sentence] : refused)
        EXPECT_EQ(problem([&kind = kind, &text = text] { LangfuseFilters(kind, text); }), sentence) << text.toStdString();
    // A cost query without a limit still parses; required() is what demands one. That lets the
    // form below read back a half-written query.
    EXPECT_EQ(problem([&] { LangfuseFilters(u"langfuse.cost"_s, {}).required(u"langfuse.cost"_s); }),
              u"Give the limit in dollars: above:50."_s);
    // Booleans are recognised in any letter case. "nan" counts as a category even though number
    // parsers commonly accept it, and an empty list has no type.
    EXPECT_EQ(LangfuseFilters::dataType({u"TRUE"_s, u"false"_s}), u"BOOLEAN"_s);
    EXPECT_EQ(LangfuseFilters::dataType({u"nan"_s}), u"CATEGORICAL"_s);
    EXPECT_EQ(LangfuseFilters::dataType({}), std::nullopt);
    EXPECT_EQ(LangfuseFilters::dollars(12.5), u"$12.50"_s);
    // Small amounts get four decimals, as two would show 0.004 as $0.00.
    EXPECT_EQ(LangfuseFilters::dollars(0.004), u"$0.0040"_s);
    // The unit is chosen before rounding: 0.9996 is under one second, so it is written in
    // milliseconds, and 999.6 rounds to 1000ms rather than turning into 1s.
    EXPECT_EQ(LangfuseFilters::latency(0.9996), u"1000ms"_s);
    EXPECT_EQ(LangfuseFilters::latency(12.34), u"12.3s"_s);
    EXPECT_EQ(LangfuseFilters::latency(1), u"1s"_s);
}

// Tests either run a monitor directly through client(), which takes the keys as constants, or go
// through provider(), which reads them from the store and therefore needs save() first.
class LangfuseMonitorsTest : public ::testing::Test {
protected:
    LangfuseMonitorsTest() : fixture(QStringList{u"cloud.langfuse.com"_s}) {}
    // With both arguments empty the place resolves to cloud.langfuse.com, the one host this
    // fixture is set up for.
    LangfuseClient client() { return LangfuseClient(LangfusePlace::from({}, {}), lfPublic, lfSecret, fixture.service.fetcher()); }
    std::shared_ptr<LangfuseProvider> provider()
    {
        return std::make_shared<LangfuseProvider>(fixture.store, fixture.service.fetcher(), &names, [] { return lfNow(); });
    }
    void save()
    {
        fixture.store.add(StoredConnector{u"langfuse"_s, u"lf"_s, {{u"publicKey"_s, lfPublic}}, true, std::nullopt}, lfSecret);
    }
    TelemetryTest::Fixture fixture;
    NameCache names;
};

TEST_F(LangfuseMonitorsTest, ErrorObservationsComeWithTheirFilterAndLinks)
{
    std::string filter;
    fixture.on("GET", "cloud.langfuse.com", "/api/public/v2/observations", [&](const httplib::Request &req, httplib::Response &res) {
        filter = req.get_param_value("filter");
        // The first observation is well filled, with a blank name and a padded message; the second
        // lacks a project and has an unreadable start time. The cursor says more results exist,
        // which is what marks the result as truncated.
        res.set_content(R"({"data":[{"id":"o1","traceId":"t1","projectId":"p1","type":"GENERATION","name":"  ",)"
                        R"("level":"ERROR","statusMessage":" boom \n","startTime":"2026-03-08T11:30:00.000Z","latency":2.0,)"
                        R"("totalCost":0.0123},{"id":"o2","traceId":"t2","startTime":"not a time","latency":1.25}],)"
                        R"("meta":{"cursor":"next"}})",
                        "application/json");
    });
    fixture.start();
    // level:warning means warnings and worse, so the filter sent lists both ERROR and WARNING. A
    // lookback of 7d from noon on 8 March gives a start of noon on 1 March.
    const LangfuseErrors monitor(LangfuseFilters(u"langfuse.errors"_s, u"lookback:7d level:warning model:a,b"_s), lfNow());
    const ResultSet result = monitor.run(client());
    EXPECT_TRUE(result.isTruncated);
    ASSERT_EQ(result.rows.size(), 2);
    // Blank text becomes a null cell, the message is trimmed, and 2.0 is written "2". The start is
    // in epoch seconds: 11:30 is 1800 before noon, so 1772969400.
    EXPECT_EQ(result.rows[0], (ResultRow{u"o1"_s, u"t1"_s, std::nullopt, std::nullopt, u"GENERATION"_s, u"ERROR"_s,
                                         std::nullopt, u"boom"_s, std::nullopt, u"1772969400"_s, u"2"_s, u"0.0123"_s,
                                         std::nullopt, u"https://cloud.langfuse.com/project/p1/traces/t1?observation=o1"_s}));
    // An unreadable start time leaves its cell empty instead of failing the run, and without a
    // project id no link can be built.
    EXPECT_EQ(result.rows[1][9], std::nullopt);
    EXPECT_EQ(result.rows[1][13], std::nullopt);
    EXPECT_EQ(filter, R"([{"column":"level","operator":"any of","type":"stringOptions","value":["ERROR","WARNING"]},)"
                      R"({"column":"startTime","operator":">=","type":"datetime","value":"2026-03-01T12:00:00.000Z"},)"
                      R"({"column":"model","operator":"any of","type":"stringOptions","value":["a","b"]}])");
}

TEST_F(LangfuseMonitorsTest, MetricsWarnWhenAFigureIsMissingAndKeepNullGroupsApart)
{
    std::string query;
    fixture.get("cloud.langfuse.com", "/api/public/projects", R"({"data":[{"id":"p1","name":"Chatbot"}]})");
    // One route serves three questions, told apart by the query text: cost by model, p95 latency,
    // and otherwise the project's total cost.
    fixture.on("GET", "cloud.langfuse.com", "/api/public/v2/metrics", [&](const httplib::Request &req, httplib::Response &res) {
        query = req.get_param_value("query");
        if (query.find("providedModelName") != std::string::npos)
            res.set_content(R"({"data":[{"sum_totalCost":60,"count_count":3},)"
                            R"({"providedModelName":null,"sum_totalCost":61},)"
                            R"({"providedModelName":"null","sum_totalCost":"62"},)"
                            R"({"providedModelName":"gpt","sum_totalCost":50},)"
                            R"({"providedModelName":"renamed","cost":99}]})",
                            "application/json");
        else if (query.find("p95") != std::string::npos)
            res.set_content(R"({"data":[{"p95_latency":12345,"count_count":1840}]})", "application/json");
        else
            res.set_content(R"({"data":[{"sum_totalCost":72.5,"count_count":1840}]})", "application/json");
    });
    fixture.start();
    save();
    const auto lf = provider();
    QueryAnswer answer = lf->run(TelemetryTest::monitor(u"langfuse.cost"_s, u"window:24h above:50"_s), {});
    ASSERT_EQ(answer.result.rows.size(), 1);
    // The row keeps both the raw figure and its printed form, the window's bounds (24 hours, or
    // 86400 seconds, apart) and the monitor's own query. The scope is the project's name, taken
    // from the projects route.
    EXPECT_EQ(answer.result.rows[0], (ResultRow{u"Chatbot"_s, std::nullopt, u"72.5"_s, u"$72.50"_s, u"above $50.00"_s,
                                                u"24h"_s, u"1840"_s, u"1772884800"_s, u"1772971200"_s,
                                                u"window:24h above:50"_s, u"https://cloud.langfuse.com/project/p1"_s}));
    EXPECT_TRUE(answer.isComplete);
    // Latency arrives in milliseconds while the limit is in seconds: 12345 becomes 12.345, which
    // is above 10 and prints as 12.3s. The query restricts itself to generations though the
    // monitor does not say so.
    answer = lf->run(TelemetryTest::monitor(u"langfuse.latency"_s, u"above:10"_s), {});
    EXPECT_EQ(answer.result.rows[0][3], u"12.3s"_s);
    EXPECT_EQ(answer.result.rows[0][4], u"above 10s"_s);
    EXPECT_NE(query.find(R"("column":"type","operator":"any of","type":"stringOptions","value":["GENERATION"])"), std::string::npos);

    answer = lf->run(TelemetryTest::monitor(u"langfuse.cost"_s, u"above:50 per:model"_s), {});
    QStringList scopes;
    for (qsizetype i = 0; i < answer.result.rows.size(); ++i)
        scopes.append(*answer.result.rows[i][0]);
    // Absent, null and the text "null" are three groups, not one.
    EXPECT_EQ(scopes, (QStringList{u"(none)"_s, u"(null)"_s, u"null"_s}));
    // The entry without a figure makes the answer incomplete and adds a warning, but the three
    // real crossings are still returned.
    EXPECT_FALSE(answer.isComplete);
    EXPECT_EQ(answer.warnings,
              QStringList{u"1 result of Langfuse's answer has no number under sum_totalCost, so it was left out."_s});
}

TEST_F(LangfuseMonitorsTest, ScoresAndFeedbackSendTheirFilters)
{
    // Requests are kept in order: sent[0] belongs to the low-score run and sent[1] to the feedback
    // run.
    std::vector<std::map<std::string, std::string>> sent;
    fixture.on("GET", "cloud.langfuse.com", "/api/public/v3/scores", [&](const httplib::Request &req, httplib::Response &res) {
        sent.push_back(lfQuery(req));
        // The service ignores the filters it is sent and returns these four scores both times,
        // which shows what each monitor checks for itself.
        res.set_content(R"({"data":[{"id":"s1","projectId":"p1","name":"helpfulness","value":0.3,"comment":"\n\n",)"
                        R"("subject":{"kind":"observation","id":"o1","traceId":"t1"}},)"
                        R"({"id":"s2","value":0.5},{"id":"s3","value":"0.2","subject":{"kind":"session","id":"se1"},"projectId":"p1"},)"
                        R"({"id":"s4","value":true}]})",
                        "application/json");
    });
    fixture.start();
    const LangfuseScores scores(false, LangfuseFilters(u"langfuse.scores"_s, u"score:helpfulness below:0.5 source:eval,annotation"_s), lfNow());
    const ResultSet low = scores.run(client());
    // Scores are checked again after the answer arrives: s1 at 0.3 and s3 with the text "0.2"
    // stay, s2 equals the limit of 0.5 and is dropped, and s4 is not a number.
    ASSERT_EQ(low.rows.size(), 2);
    EXPECT_EQ(low.rows[0][5], std::nullopt);
    EXPECT_EQ(low.rows[0][9], u"t1"_s);
    EXPECT_EQ(low.rows[0][10], u"o1"_s);
    EXPECT_EQ(low.rows[0][12], u"below 0.5"_s);
    EXPECT_EQ(low.rows[0][13], u"https://cloud.langfuse.com/project/p1/traces/t1?observation=o1"_s);
    // The link follows the score's subject: an observation opens inside its trace, a session on
    // its own page.
    EXPECT_EQ(low.rows[1][13], u"https://cloud.langfuse.com/project/p1/sessions/se1"_s);
    EXPECT_EQ(sent[0]["valueMax"], "0.5");
    EXPECT_EQ(sent[0]["source"], "EVAL,ANNOTATION");
    EXPECT_EQ(sent[0]["dataType"], "NUMERIC");
    const LangfuseScores feedback(true, LangfuseFilters(u"langfuse.feedback"_s, u"value:TRUE,False"_s), lfNow());
    const ResultSet negative = feedback.run(client());
    // Feedback has no such second check, so all four rows stay, whatever their values. The
    // condition repeats the words as typed, while the request sends them in lower case.
    EXPECT_EQ(negative.rows.size(), 4);
    EXPECT_EQ(negative.rows[0][12], u"is TRUE or False"_s);
    EXPECT_EQ(sent[1]["value"], "true,false");
    EXPECT_EQ(sent[1]["dataType"], "BOOLEAN");
    EXPECT_EQ(sent[1]["name"], "user-feedback");
}

TEST_F(LangfuseMonitorsTest, TheConnectorChecksItsKeysAndNamesItsProject)
{
    fixture.get("cloud.langfuse.com", "/api/public/projects",
                R"({"data":[{"id":"p1","name":"Chatbot","organization":{"name":"Acme"}}]})");
    fixture.start();
    const auto lf = provider();
    FormValues form{{u"name"_s, u"lf"_s}, {u"publicKey"_s, lfPublic}, {u"secretKey"_s, lfSecret}};
    EXPECT_EQ(lf->test(form).summary, (QStringList{u"Project: Chatbot \u00B7 Acme"_s, u"EU (cloud.langfuse.com)"_s}));
    // A draft's settings hold the public key alone: the secret is kept out of them, and the
    // default region is not written down.
    EXPECT_TRUE(lf->draft(form, {}).connector.settings == (QMap<QString, QString>{{u"publicKey"_s, lfPublic}}));
    // Changes one field of a copy of the valid form, so the sentence returned can only be about
    // that field.
    const auto refused = [&](const QString &field, const QString &value) {
        FormValues values = form;
        values[field] = value;
        return problem([&] { lf->draft(values, {}); });
    };
    EXPECT_EQ(refused(u"publicKey"_s, lfSecret),
              u"That is the secret key: it goes in Secret key, and the public key (pk-lf-\u2026) goes in Public key."_s);
    EXPECT_EQ(refused(u"secretKey"_s, lfPublic),
              u"That is the public key: paste the secret key (sk-lf-\u2026), shown once beside it."_s);
    EXPECT_EQ(refused(u"address"_s, u"http://127.0.0.1.evil.test"_s),
              u"Use an https:// address: the keys must not travel in clear."_s);
    FormValues jp = form;
    jp[u"region"_s] = u"JP"_s;
    EXPECT_EQ(lf->draft(jp, {}).connector.settings.value(u"region"_s), u"jp"_s);
    fixture.store.add(lf->draft(form, {}).connector, lfSecret);
    EXPECT_EQ(lf->connectors().first().detail, u"Chatbot \u00B7 cloud.langfuse.com"_s);
    // context() puts the query in words: level:warning reads as "Warnings and errors", and the
    // model list becomes a separate fact.
    EXPECT_EQ(lf->context(TelemetryTest::monitor(u"langfuse.errors"_s, u"lookback:24h level:warning model:alpha,beta"_s)),
              (QList<ItemDetailFact>{{u"Project"_s, u"Chatbot \u00B7 cloud.langfuse.com"_s},
                                     {u"Watching"_s, u"Warnings and errors in the last 24h"_s},
                                     {u"Only"_s, u"model alpha, beta"_s}}));
    // The same empty query is a fault for cost, which needs a limit, and fine for errors, which
    // has defaults for what it needs.
    EXPECT_EQ(lf->queryProblem(u"langfuse.cost"_s, QString()), u"Give the limit in dollars: above:50."_s);
    EXPECT_EQ(lf->queryProblem(u"langfuse.errors"_s, QString()), std::nullopt);
    EXPECT_EQ(problem([&] { lf->run(TelemetryTest::monitor(u"langfuse.traces"_s, {}), {}); }),
              u"langfuse.traces is not a Langfuse monitor type this version runs."_s);
}

} // namespace

namespace {

// query() writes a form as filter words and fromQuery() reads them back. Defaults such as the
// window are written out, while an unset limit is left out.
TEST(LangfuseForms, WriteAndReadBackTheirWords)
{
    EXPECT_EQ(LangfuseErrorsForm().query(), u"lookback:1h"_s);
    EXPECT_EQ(LangfuseCostForm().query(), u"window:24h"_s);
    EXPECT_EQ(LangfuseLatencyForm().query(), u"window:1h"_s);
    EXPECT_EQ(LangfuseScoresForm().query(), u"lookback:24h"_s);
    EXPECT_EQ(LangfuseFeedbackForm().query(), u"score:user-feedback lookback:24h"_s);
    EXPECT_EQ(LangfuseCostForm::fromQuery(QString()), LangfuseCostForm());
    LangfuseCostForm cost;
    // The limit is free text: spaces, the dollar sign and trailing zeros go, giving above:50. A
    // lone "$" holds no number, so no limit is written.
    cost.threshold = u" $50.00 "_s;
    EXPECT_EQ(cost.query(), u"window:24h above:50"_s);
    cost.threshold = u"$"_s;
    EXPECT_EQ(cost.query(), u"window:24h"_s);
    EXPECT_EQ(LangfuseLatencyForm::fromQuery(u"above:1500ms"_s)->query(), u"window:1h above:1.5"_s);
    EXPECT_EQ(LangfuseErrorsForm::fromQuery(u"lookback:7D model:a,,b"_s)->query(), u"lookback:7d model:a,b"_s);
    // Duplicates are dropped and the sources come out in the form's own order, not the typed one.
    EXPECT_EQ(LangfuseScoresForm::fromQuery(u"source:eval,api,api"_s)->query(), u"lookback:24h source:api,eval"_s);
    LangfuseErrorsForm errors;
    // Spaces separate filters, so they are removed from inside a name; a name that is blank
    // disappears from the list.
    errors.models = {u"gpt 4o"_s, u"  "_s};
    EXPECT_EQ(errors.query(), u"lookback:1h model:gpt4o"_s);
    LangfuseScoresForm scores;
    scores.score = u"my score"_s;
    // Environments are cleaned like every list, so "prod, eu" cannot split the query.
    scores.environments = {u"prod, eu"_s, u"staging"_s};
    EXPECT_EQ(scores.query(), u"score:myscore lookback:24h environment:prodeu,staging"_s);
    // What a form writes must be readable again, even after odd characters were cleaned out.
    EXPECT_TRUE(LangfuseScoresForm::fromQuery(scores.query()).has_value());
    // fromQuery() returns nothing for words it cannot represent, where LangfuseFilters would raise
    // a problem. window: is refused because the errors kind uses lookback: instead.
    EXPECT_FALSE(LangfuseErrorsForm::fromQuery(u"level:error,warning"_s));
    EXPECT_FALSE(LangfuseErrorsForm::fromQuery(u"window:1h"_s));
}

} // namespace

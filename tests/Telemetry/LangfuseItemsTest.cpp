// The items of Langfuse rows: light from the saved row, live from the
// project's answers on cloud.langfuse.com (loopback), and a crossing whose
// figure has gone missing keeping its warning instead of reading as back
// under the limit.

#include "Services/Langfuse/LangfuseProvider.h"
#include "TelemetryFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TelemetryTest::problem;

namespace {

// save() puts this key among the connector's settings and hands the secret to the store as a
// separate argument, the same split the provider's own drafts use.
const QString lfItemsPublic = u"pk-lf-items"_s;
const QString lfItemsSecret = u"sk-lf-ITEMS"_s;

// Each test gets its own store, loopback service and name cache. provider() receives the address
// of names, so a provider must not outlive the test that made it; the tests keep it in a local.
class LangfuseItemsTest : public ::testing::Test {
protected:
    LangfuseItemsTest() : fixture(QStringList{u"cloud.langfuse.com"_s}) {}
    std::shared_ptr<LangfuseProvider> provider()
    {
        // The clock is pinned to noon UTC on 8 March 2026, so time windows do not depend on the
        // day the tests run.
        return std::make_shared<LangfuseProvider>(fixture.store, fixture.service.fetcher(), &names, [] {
            return QDateTime(QDate(2026, 3, 8), QTime(12, 0), QTimeZone::utc());
        });
    }
    // Not called by the constructor, so a test can show what the provider does before a connector
    // exists.
    void save()
    {
        fixture.store.add(StoredConnector{u"langfuse"_s, u"lf"_s, {{u"publicKey"_s, lfItemsPublic}}, true, std::nullopt},
                          lfItemsSecret);
    }
    TelemetryTest::Fixture fixture;
    NameCache names;
};

// No route is registered, the service is not started and no connector is saved, so what item()
// returns here can come from nothing but the fields passed in.
TEST_F(LangfuseItemsTest, LightItemsComeFromTheSavedRowAlone)
{
    const auto lf = provider();
    // The message is only whitespace and counts as absent, so the title falls back to "Error in
    // chat". TRACE and NAME are equal, so the reference says "chat" once; the live item below,
    // with differing names, joins them. The zero cost appears in neither glance nor facts.
    const auto error = lf->item({{u"ID"_s, u"o1"_s}, {u"TRACE"_s, u"chat"_s}, {u"NAME"_s, u"chat"_s},
                                 {u"MESSAGE"_s, u" \n "_s}, {u"MODEL"_s, u"gpt"_s}, {u"LATENCY"_s, u"2.5"_s},
                                 {u"COST"_s, u"0"_s}, {u"USER"_s, u"u1"_s}},
                                u"langfuse.errors"_s);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->state, u"Error"_s);
    EXPECT_EQ(error->tone, ItemDetail::Tone::failed);
    EXPECT_EQ(error->reference, u"chat"_s);
    EXPECT_EQ(error->title, u"Error in chat"_s);
    EXPECT_EQ(error->glance, (QStringList{u"gpt"_s, u"2.5s"_s}));
    EXPECT_EQ(error->facts, (QList<ItemDetailFact>{{u"User"_s, u"u1"_s}}));
    // A level alone does not identify an observation, so the answer is no item rather than an
    // empty one.
    EXPECT_EQ(lf->item({{u"LEVEL"_s, u"WARNING"_s}}, u"langfuse.errors"_s), std::nullopt);

    // A crossing arrives with its figure and limit already in words. item() capitalises the
    // condition for the state, turns "24h" into "last 24h", and takes the reference from GROUP,
    // not from SCOPE.
    const auto crossing = lf->item({{u"SCOPE"_s, u"gpt-4o"_s}, {u"GROUP"_s, u"model"_s}, {u"SHOWN"_s, u"$72.50"_s},
                                    {u"CONDITION"_s, u"above $50.00"_s}, {u"WINDOW"_s, u"24h"_s}, {u"CALLS"_s, u"1840"_s}},
                                   u"langfuse.cost"_s);
    ASSERT_TRUE(crossing);
    EXPECT_EQ(crossing->reference, u"Model"_s);
    EXPECT_EQ(crossing->state, u"Above $50.00"_s);
    EXPECT_EQ(crossing->facts, (QList<ItemDetailFact>{{u"Now"_s, u"$72.50"_s}, {u"Limit"_s, u"Above $50.00"_s},
                                                      {u"Window"_s, u"last 24h"_s}, {u"Calls"_s, u"1840"_s}}));
    EXPECT_EQ(crossing->glance, (QStringList{u"Now $72.50"_s, u"last 24h"_s}));

    // A value of "0" must survive into the title: it is a real score, not a missing one. Of the
    // two-line comment, the glance takes the first line.
    const auto feedback = lf->item({{u"SCORE"_s, u"user-feedback"_s}, {u"VALUE"_s, u"0"_s}, {u"SOURCE"_s, u"ANNOTATION"_s},
                                    {u"COMMENT"_s, u"wrong answer\nand rude"_s}, {u"ENVIRONMENT"_s, u"prod"_s}},
                                   u"langfuse.feedback"_s);
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, u"user-feedback 0"_s);
    EXPECT_EQ(feedback->reference, u"Annotation"_s);
    EXPECT_EQ(feedback->state, u"Negative"_s);
    EXPECT_EQ(feedback->glance, QStringList{u"wrong answer"_s});
    // With no name, value or condition in the row, the title and state fall back to "Score" and
    // "Low", and the glance falls back to the environment.
    const auto low = lf->item({{u"ID"_s, u"s1"_s}, {u"SOURCE"_s, u"API"_s}, {u"ENVIRONMENT"_s, u"prod"_s}}, u"langfuse.scores"_s);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->state, u"Low"_s);
    EXPECT_EQ(low->reference, u"API"_s);
    EXPECT_EQ(low->title, u"Score"_s);
    EXPECT_EQ(low->glance, QStringList{u"prod"_s});
    // An unknown kind gives no item here, whereas detail() in the next test refuses the same kind
    // with a sentence.
    EXPECT_EQ(lf->item({{u"ID"_s, u"x"_s}}, u"langfuse.traces"_s), std::nullopt);
}

TEST_F(LangfuseItemsTest, FullItemsAskTheProjectAgain)
{
    // The handlers capture these by reference, so the test changes what the service answers by
    // assigning to observations between calls.
    std::map<std::string, std::string> observationParams;
    std::string observations;
    fixture.on("GET", "cloud.langfuse.com", "/api/public/v2/observations", [&](const httplib::Request &req, httplib::Response &res) {
        // Cleared on each request, so a parameter left over from an earlier call cannot satisfy a
        // later check.
        observationParams.clear();
        for (const auto &[key, value] : req.params)
            observationParams[key] = value;
        res.set_content(observations, "application/json");
    });
    // This score is about observation o9 of trace t9 and carries no trace name or model. Those
    // facts have to come from a second request, to the observations route.
    fixture.get("cloud.langfuse.com", "/api/public/v3/scores",
                R"({"data":[{"id":"s1","projectId":"p1","name":"helpfulness","value":0.2,"source":"EVAL","comment":"Too vague",)"
                R"("timestamp":"2026-03-08T11:00:00Z","environment":"prod","subject":{"kind":"observation","id":"o9","traceId":"t9"}}]})");
    std::vector<std::string> metricQueries;
    std::vector<std::string> metricAnswers;
    fixture.on("GET", "cloud.langfuse.com", "/api/public/v2/metrics", [&](const httplib::Request &req, httplib::Response &res) {
        metricQueries.push_back(req.get_param_value("query"));
        // Answers are handed out in order of arrival: the query is pushed first, so the first
        // request reads index 0. A request beyond the prepared answers makes at() throw.
        res.set_content(metricAnswers.at(metricQueries.size() - 1), "application/json");
    });
    fixture.start();
    const auto lf = provider();
    // These refusals come before save(), so the row is checked before the connector matters. An
    // error needs TRACE_ID beside its ID, and a cost crossing needs more than its SCOPE.
    EXPECT_EQ(problem([&] { lf->detail({{u"ID"_s, u"o1"_s}}, u"langfuse.errors"_s, std::nullopt); }),
              u"This alert's row does not say which Langfuse item it is."_s);
    EXPECT_EQ(problem([&] { lf->detail({{u"SCOPE"_s, u"x"_s}}, u"langfuse.cost"_s, std::nullopt); }),
              u"This alert's row does not say which Langfuse item it is."_s);
    EXPECT_EQ(problem([&] { lf->detail({{u"ID"_s, u"x"_s}}, u"langfuse.traces"_s, std::nullopt); }),
              u"langfuse.traces is not a Langfuse monitor type this version runs."_s);
    save();

    observations = R"({"data":[{"id":"o1","traceId":"t1","projectId":"p1","type":"GENERATION","name":"answer","level":"ERROR",)"
                   R"("statusMessage":"Rate limit <429>\r\nretry later","startTime":"2026-03-08T11:30:00Z","model":"gpt-4o",)"
                   R"("latency":2.0,"timeToFirstToken":0.5,"totalCost":0,"usageDetails":{"output":20,"input":100},)"
                   R"("promptName":"qa","promptVersion":3,"traceName":"chat","userId":"u1"}]})";
    // The observation is looked up by trace, with a filter on its id and a limit of 1. The CRLF in
    // the message becomes a plain newline and the angle brackets are escaped in the body, while
    // the title keeps the raw first line.
    const ItemDetail error = lf->detail({{u"ID"_s, u"o1"_s}, {u"TRACE_ID"_s, u"t1"_s}}, u"langfuse.errors"_s, std::nullopt);
    EXPECT_EQ(observationParams["traceId"], "t1");
    EXPECT_EQ(observationParams["limit"], "1");
    EXPECT_EQ(observationParams["filter"], R"([{"column":"id","operator":"=","type":"string","value":"o1"}])");
    EXPECT_EQ(error.title, u"Rate limit <429>"_s);
    EXPECT_EQ(error.reference, u"chat \u203A answer"_s);
    EXPECT_EQ(error.bodyHTML, u"<h4>Status message</h4>\n<pre>Rate limit &lt;429&gt;\nretry later</pre>"_s);
    EXPECT_EQ(error.url, QUrl(u"https://cloud.langfuse.com/project/p1/traces/t1?observation=o1"_s));
    QStringList labels;
    // The value of "Started" is left out of the comparison; its presence and its place in the
    // order are still checked.
    for (const ItemDetailFact &fact : error.facts)
        labels.append(fact.label == u"Started"_s ? fact.label : fact.label + u'=' + fact.value);
    // A live cost of 0 is shown as $0.00, 0.5 seconds reads as 500ms, and input tokens come before
    // output although the answer lists them the other way round.
    EXPECT_EQ(labels, (QStringList{u"Trace=chat"_s, u"Observation=answer \u00B7 GENERATION"_s, u"Model=gpt-4o"_s,
                                   u"Started"_s, u"Latency=2s"_s, u"Time to first token=500ms"_s, u"Cost=$0.00"_s,
                                   u"Tokens=100 input \u00B7 20 output"_s, u"Prompt=qa v3"_s, u"User=u1"_s}));
    EXPECT_EQ(error.glance, (QStringList{u"gpt-4o"_s, u"2s"_s}));
    EXPECT_TRUE(error.isLive);
    // The service answers with o2 when o1 was asked for. detail() must compare ids rather than
    // take the first result, and it names the observation from the saved row.
    observations = R"({"data":[{"id":"o2","traceId":"t1"}]})";
    EXPECT_EQ(problem([&] {
                  lf->detail({{u"ID"_s, u"o1"_s}, {u"TRACE_ID"_s, u"t1"_s}, {u"NAME"_s, u"answer"_s}}, u"langfuse.errors"_s,
                             std::nullopt);
              }),
              LangfuseError::notFound(u"Observation answer"_s).message());

    // The score's own observation, o9, has a blank model, so the model is taken from o10 in the
    // same trace. That is why this request sends an empty filter instead of asking for o9 alone.
    observations = R"({"data":[{"id":"o8","traceId":"t9","name":"retrieve"},{"id":"o9","traceId":"t9","name":"root",)"
                   R"("traceName":"chat","isRootObservation":true,"model":" "},{"id":"o10","model":"claude"}]})";
    const ItemDetail score = lf->detail({{u"ID"_s, u"s1"_s}, {u"CONDITION"_s, u"below 0.5"_s}}, u"langfuse.scores"_s, std::nullopt);
    EXPECT_EQ(observationParams["traceId"], "t9");
    EXPECT_EQ(observationParams["filter"], "[]");
    EXPECT_EQ(score.title, u"helpfulness 0.2"_s);
    EXPECT_EQ(score.state, u"Below 0.5"_s);
    EXPECT_EQ(score.reference, u"Eval"_s);
    EXPECT_EQ(score.bodyHTML, u"<h4>Comment</h4>\n<p>Too vague</p>"_s);
    QStringList scoreFacts;
    for (const ItemDetailFact &fact : score.facts)
        scoreFacts.append(fact.label == u"Given"_s ? fact.label : fact.label + u'=' + fact.value);
    EXPECT_EQ(scoreFacts, (QStringList{u"Value=0.2"_s, u"Limit=below 0.5"_s, u"Source=Eval"_s, u"Trace=chat"_s,
                                       u"Model=claude"_s, u"Given"_s, u"Environment=prod"_s, u"About=Observation"_s}));
    EXPECT_EQ(score.glance, (QStringList{u"Too vague"_s, u"prod"_s}));

    // Cost: a figure under the limit is back under; a figure Langfuse no
    // longer sends keeps the crossing's warning.
    const SavedFieldValues cost{{u"SCOPE"_s, u"gpt-4o"_s}, {u"GROUP"_s, u"model"_s}, {u"QUERY"_s, u"above:50 per:model"_s}};
    // One answer per request, in order: gpt-4o at 12.5 beside a dearer claude, a renamed figure,
    // an empty list, then the project total and its split by model.
    metricAnswers = {R"({"data":[{"providedModelName":"claude","sum_totalCost":90},{"providedModelName":"gpt-4o","sum_totalCost":12.5,"count_count":7}]})",
                     R"({"data":[{"providedModelName":"gpt-4o","sum_totalCostRenamed":80}]})",
                     R"({"data":[]})",
                     R"({"data":[{"sum_totalCost":72.5,"count_count":1840}]})",
                     R"({"data":[{"providedModelName":"b","sum_totalCost":2},{"providedModelName":"a","sum_totalCost":70.5,"count_count":3},{"sum_totalCost":"x"}]})"};
    // The row for the saved SCOPE decides: gpt-4o at 12.5 is under 50, and claude's 90 must not
    // count.
    const ItemDetail back = lf->detail(cost, u"langfuse.cost"_s, std::nullopt);
    EXPECT_EQ(back.state, u"Back under"_s);
    EXPECT_EQ(back.tone, ItemDetail::Tone::success);
    EXPECT_EQ(back.facts.first(), (ItemDetailFact{u"Now"_s, u"$12.50"_s}));
    EXPECT_EQ(back.facts[3], (ItemDetailFact{u"Calls"_s, u"7"_s}));
    EXPECT_EQ(back.bodyHTML, std::nullopt);
    const ItemDetail missing = lf->detail(cost, u"langfuse.cost"_s, std::nullopt);
    EXPECT_EQ(missing.state, u"Above $50.00"_s);
    EXPECT_EQ(missing.tone, ItemDetail::Tone::warning);
    EXPECT_EQ(missing.facts.first().label, u"Limit"_s);
    EXPECT_TRUE(missing.glance == QStringList{u"last 24h"_s});
    // An empty answer is not read as a cost of zero, which would have shown the crossing as back
    // under.
    const ItemDetail empty = lf->detail(cost, u"langfuse.cost"_s, std::nullopt);
    EXPECT_EQ(empty.state, u"Above $50.00"_s);
    EXPECT_EQ(empty.facts.first(), (ItemDetailFact{u"Now"_s, u"Nothing in the window"_s}));
    // Without per: the scope is the whole project, so detail() asks twice: once for the total of
    // 72.5, once by model for the table. The entry with neither a name nor a numeric cost is left
    // out, and a missing call count leaves an empty cell.
    const ItemDetail project = lf->detail({{u"SCOPE"_s, u"Chatbot"_s}, {u"QUERY"_s, u"above:50"_s}}, u"langfuse.cost"_s, std::nullopt);
    EXPECT_EQ(project.state, u"Above $50.00"_s);
    EXPECT_EQ(project.reference, u"Project"_s);
    EXPECT_EQ(project.bodyHTML, u"<h4>By model</h4>\n<table>\n<tr><th>Model</th><th>Cost</th><th>Calls</th></tr>\n"
                                u"<tr><td>a</td><td>$70.50</td><td>3</td></tr>\n<tr><td>b</td><td>$2.00</td><td></td></tr>\n</table>"_s);
    EXPECT_NE(metricQueries.back().find(R"("dimensions":[{"field":"providedModelName"}])"), std::string::npos);
    // One request for each of the three gpt-4o items and two for the project.
    EXPECT_EQ(metricQueries.size(), 5u);
}

} // namespace

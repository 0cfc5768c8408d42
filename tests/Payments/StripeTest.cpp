// The "stripe" connector against Stripe's API host on loopback: money in
// decimal, the key checks, the query words and forms, list and search
// paging with their caps, the five monitors, the five-probe test and the
// failure sentences.

#include "Connectors/WatchDefinition.h"
#include "HostedServiceFixture.h"
#include "Services/Stripe/StripeItems.h"
#include "Services/Stripe/StripeProvider.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The rk_live_ prefix puts the fixture in live mode, so rows say live and dashboard links have no
// /test part. AForbiddenThirdPageNamesThePermissionAndGivesNoRows spells this same text inside a
// server answer to see it redacted, so the two must change together.
const QString stripeKey = u"rk_live_TESTKEY1234567890"_s;

// 2024-05-08 12:00:00.900 UTC: the lookback counts from the whole second.
QDateTime stripeNow() { return QDateTime(QDate(2024, 5, 8), QTime(12, 0, 0, 900), QTimeZone::utc()); }
// stripeNow() with its 900 ms dropped. Expected cutoffs are this number minus the lookback in
// seconds, so 24 hours gives 1715169600 - 86400 = 1715083200.
const qint64 stripeSecond = 1715169600;

// Turns a thrown QuenlarkError into its message so that a sentence can be compared with EXPECT_EQ.
// When nothing is thrown the marker text comes back, which makes the comparison fail with a
// readable reason. Exceptions of unrelated types pass through to gtest.
QString stripeProblem(const std::function<void()> &work)
{
    try {
        work();
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return u"(no error)"_s;
}

// One charge in the shape of a search answer. The amount 1005 is in cents and must show as $10.05,
// and payment_intent is an expanded object rather than a bare id, so the reader has to take the id
// from inside it.
std::string stripeCharge(int i, const std::string &status = "failed")
{
    return R"({"id":"ch_)" + std::to_string(i) + R"(","amount":1005,"currency":"usd","status":")" + status
           + R"(","created":1715160000,"failure_code":"card_declined","outcome":{"reason":"generic_decline",)"
             R"("seller_message":"The bank did not return any further details."},"billing_details":{"email":"a@b.test"},)"
             R"("payment_intent":{"id":"pi_)" + std::to_string(i) + R"(","object":"payment_intent"},)"
             R"("payment_method_details":{"type":"card","card":{"brand":"mastercard","last4":"4444"}}})";
}

// Wraps records in a list envelope. The next argument is pasted in as raw JSON, so a caller passes
// null or a value with its own quotes, such as "p2" in quotes; left empty, the next_page field is
// absent altogether.
std::string stripePage(const std::string &records, bool more, const std::string &next = {})
{
    std::string body = R"({"object":"list","data":[)" + records + R"(],"has_more":)" + (more ? "true" : "false");
    if (!next.empty())
        body += R"(,"next_page":)" + next;
    return body + "}";
}

class StripeTest : public ::testing::Test {
protected:
    StripeTest() : stripe(u"api.stripe.com"_s) {}

    // Answers a path with the bodies in turn (the last one again after the end).
    void answer(const std::string &path, std::vector<std::string> bodies, int status = 200,
                httplib::Headers headers = {})
    {
        // The count sits behind a shared pointer because the handler outlives this call and its
        // captured copies are const. Each call to answer() starts its own count, so paths do not
        // advance one another.
        auto served = std::make_shared<size_t>(0);
        // The key is read here, when the route is set up, not when a request arrives. A test that
        // wants another key accepted must assign it before calling answer(); assigning it
        // afterwards makes the route reply 401.
        const std::string expected = "Bearer " + key.toStdString();
        stripe.routes().Get(path, [=](const httplib::Request &req, httplib::Response &res) {
            // A request with the wrong key is turned away before the count moves, so it does not
            // use up a body.
            if (req.get_header_value("Authorization") != expected) {
                res.status = 401;
                res.set_content(R"({"error":{"message":"Invalid API Key provided"}})", "application/json");
                return;
            }
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            // With two bodies the first request gets index 0, the second index 1, and the third
            // min(2, 1) = 1 again. The list must hold at least one body, since size() - 1 on an
            // empty one would wrap round.
            const size_t at = std::min(*served, bodies.size() - 1);
            ++*served;
            res.set_content(bodies[at], "application/json");
        });
    }

    // Builds a new provider on every call, but over the one store of the fixture, so a connector
    // added through one instance is seen by the next. The fixed clock makes the cutoffs in the
    // request targets predictable.
    std::shared_ptr<StripeProvider> provider()
    {
        return std::make_shared<StripeProvider>(store, stripe.fetcher(), [] { return stripeNow(); });
    }
    // Goes straight to the client with the current key, leaving out the store and the key checks
    // that provider() brings in.
    StripeClient client() { return StripeClient(key, stripe.fetcher()); }
    void save(const QString &name = u"main"_s) { provider()->add({{u"name"_s, name}, {u"key"_s, key}}); }
    // Sets kind and body and leaves the connection alone, which is enough for the tests that save
    // one connector. FactsBesideAMonitor fills the connection in itself because it expects the
    // connector's name back.
    static WatchDefinition monitor(const QString &kind, const QString &body)
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        return definition;
    }
    // Lists what reached the server, in order of arrival and over all paths together, with the
    // query string still percent-encoded. Counts therefore grow through a test, and a later step
    // has to compare against an earlier size.
    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const auto &request : stripe.server().requests())
            out.push_back(request.method + " " + request.path);
        return out;
    }

    // A copy that a test may replace; it feeds answer(), client() and save(), so it should be
    // changed before those are called.
    QString key = stripeKey;
    WebTest::HostedServiceFixture stripe;
    // Must stay declared above the store, whose initializer asks it for a file path. Members are
    // destroyed in reverse, so the store also goes before its directory is removed.
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
};

} // namespace

// The decimal text is scaled by the currency's own number of places and a half is rounded up:
// 0.005 usd is 0.5 cents and becomes 1, 99.50 jpy has no places and becomes 100, and 1.2345 kwd
// has three and becomes 1235.
TEST(StripeMoney, MinorUnitsAreReadInDecimal)
{
    struct Case {
        QString text, currency;
        // Empty when the text must be refused instead of read as some amount.
        std::optional<qint64> minor;
    };
    // The two 92233720368547758 rows stand on either side of the largest qint64: .07 fits exactly
    // and .08 is one cent too many. Signs, exponents, trailing letters, inf and NaN are refused,
    // even where a general number parser would take them.
    for (const Case &c : {
             Case{u"1.005"_s, u"usd"_s, 101}, // 100 with a double
             Case{u"100"_s, u"usd"_s, 10000},
             Case{u"99.50"_s, u"USD"_s, 9950},
             Case{u"0.005"_s, u"usd"_s, 1},
             Case{u"0"_s, u"usd"_s, 0},
             Case{u"100"_s, u"jpy"_s, 100},
             Case{u"99.50"_s, u"JPY"_s, 100},
             Case{u"1.2345"_s, u"kwd"_s, 1235},
             Case{u"92233720368547758.07"_s, u"usd"_s, std::numeric_limits<qint64>::max()},
             Case{u"92233720368547758.08"_s, u"usd"_s, std::nullopt},
             Case{u"99999999999999999999"_s, u"jpy"_s, std::nullopt},
             Case{u"-5"_s, u"usd"_s, std::nullopt},
             Case{u"abc"_s, u"usd"_s, std::nullopt},
             Case{u"12abc"_s, u"usd"_s, std::nullopt},
             Case{u"1e3"_s, u"usd"_s, std::nullopt},
             Case{u"."_s, u"usd"_s, std::nullopt},
             Case{u"inf"_s, u"usd"_s, std::nullopt},
             Case{u"NaN"_s, u"usd"_s, std::nullopt},
         })
        EXPECT_EQ(StripeMoney::minor(c.text, c.currency), c.minor) << c.text.toStdString();
}

// The reverse direction, from minor units to text. The currency's places decide where the point
// goes, so 1234 kwd is 1.234 while 500 jpy stays 500, and the code's letter case makes no
// difference.
TEST(StripeMoney, AmountsShowThroughTheCurrencyFormat)
{
    struct Case {
        qint64 minor;
        QString currency, text;
    };
    // The smallest qint64 is here because its magnitude does not fit in a qint64, so formatting it
    // by negating first would overflow. The code us1 is not three letters, and falls back to two
    // places with the upper-cased code behind the number.
    for (const Case &c : {
             Case{12345, u"usd"_s, u"$123.45"_s},
             Case{0, u"usd"_s, u"$0.00"_s},
             Case{-1999, u"usd"_s, u"-$19.99"_s},
             Case{500, u"jpy"_s, u"\u00A5500"_s},
             Case{500, u"JPY"_s, u"\u00A5500"_s},
             Case{1234, u"kwd"_s, u"KWD\u00A01.234"_s},
             Case{20000, u"eur"_s, u"\u20AC200.00"_s},
             Case{std::numeric_limits<qint64>::max(), u"usd"_s, u"$92,233,720,368,547,758.07"_s},
             Case{std::numeric_limits<qint64>::min(), u"jpy"_s, u"-\u00A59,223,372,036,854,775,808"_s},
             Case{150, u"us1"_s, u"1.50 US1"_s},
         })
        EXPECT_EQ(StripeMoney::text(c.minor, c.currency), c.text) << c.minor;
}

// keyProblem gives no value for a key that may be used and a sentence otherwise. It judges the
// text alone, so the short rk_live_abc passes without a request.
TEST(StripeKeys, OnlyRestrictedKeysAreTaken)
{
    EXPECT_EQ(StripeProvider::keyProblem(u"rk_live_abc"_s), std::nullopt);
    EXPECT_EQ(StripeProvider::keyProblem(u"rk_test_abc"_s), std::nullopt);
    EXPECT_EQ(StripeProvider::keyProblem(u"sk_live_abc"_s),
              u"This is a secret key: it can do anything in your Stripe account, including refunds and payouts. "
              u"Create a restricted key (rk_\u2026) with Read permissions only, under Developers \u203A API keys."_s);
    EXPECT_EQ(StripeProvider::keyProblem(u"pk_test_abc"_s),
              u"This is a publishable key: it cannot read your account. Create a restricted key (rk_\u2026) under "
              u"Developers \u203A API keys."_s);
    EXPECT_EQ(StripeProvider::keyProblem(u"word"_s), u"A restricted key starts with rk_live_ or rk_test_."_s);
    EXPECT_TRUE(StripeProvider::keyProblem(QString()));
    // A space inside the key is refused, while blanks around a key are trimmed when it is added or
    // tested, as later tests check.
    EXPECT_TRUE(StripeProvider::keyProblem(u"rk_live_a b"_s));
    EXPECT_EQ(StripeModes::of(u"rk_test_1"_s), StripeMode::test);
    EXPECT_EQ(StripeModes::of(u"rk_live_1"_s), StripeMode::live);
    // Text without the rk_test_ prefix counts as live, so the mode of an unknown key is never
    // shown as test.
    EXPECT_EQ(StripeModes::of(u"other"_s), StripeMode::live);
    EXPECT_EQ(StripeModes::dashboard(StripeMode::test, u"balance/overview"_s),
              u"https://dashboard.stripe.com/test/balance/overview"_s);
    // The description carries the mode and none of the key, so it can appear in a log. No fetcher
    // is needed because nothing is sent.
    EXPECT_EQ(StripeClient(u"rk_test_secret"_s, nullptr).description(), u"StripeClient(test)"_s);
}

// StripeFilters parses while it is constructed: a good body leaves its values in fields, a bad one
// throws. The default lookback depends on the kind, 72 hours for disputes and 168 for payouts, and
// 30d = 720 hours is still inside the range.
TEST(StripeQuery, WordsAndTheirSentences)
{
    const QString disputes = StripeKindIDs::disputes();
    const QString subs = StripeKindIDs::subscriptions();
    const QString balance = StripeKindIDs::balance();
    EXPECT_EQ(StripeFilters(disputes, QString()).lookbackHours, 72);
    EXPECT_EQ(StripeFilters(StripeKindIDs::payouts(), QString()).lookbackHours, 168);
    EXPECT_EQ(StripeFilters(StripeKindIDs::failedPayments(), u"lookback:24H"_s).lookbackHours, 24);
    EXPECT_EQ(StripeFilters(disputes, u"lookback:30d"_s).lookbackHours, 720);
    // Values are lower-cased, repeats are dropped and the order is fixed, so CANCELED,new,new
    // gives new and then canceled.
    EXPECT_EQ(StripeFilters(subs, u"change:CANCELED,new,new"_s).changes, (QStringList{u"new"_s, u"canceled"_s}));
    EXPECT_EQ(StripeFilters(balance, u"below:99.50 currency:JPY"_s).currency, u"jpy"_s);
    // The false argument lets a balance query stand without its threshold, which a half-filled
    // form needs. With the default argument the same body is an error, as the table below shows.
    EXPECT_EQ(StripeFilters(balance, u"currency:eur"_s, false).below, std::nullopt);

    struct Case {
        QString kind, body, sentence;
    };
    // A whole number with h or d that is too small, negative or huge gets the range sentence; a
    // fraction, a missing unit or a missing number gets the one about the form. The sentence
    // quotes the faulty word, and currency:USD1 comes back in lower case because the value was
    // already normalised.
    for (const Case &c : {
             Case{disputes, u"lookback:31d"_s, u"lookback:31d is outside 1h to 30d."_s},
             Case{disputes, u"lookback:0h"_s, u"lookback:0h is outside 1h to 30d."_s},
             Case{disputes, u"lookback:-5h"_s, u"lookback:-5h is outside 1h to 30d."_s},
             Case{disputes, u"lookback:99999999999999999d"_s, u"lookback:99999999999999999d is outside 1h to 30d."_s},
             Case{disputes, u"lookback:1.5d"_s, u"lookback:1.5d is not a time like lookback:24h or lookback:3d."_s},
             Case{disputes, u"lookback:24"_s, u"lookback:24 is not a time like lookback:24h or lookback:3d."_s},
             Case{disputes, u"lookback:h"_s, u"lookback:h is not a time like lookback:24h or lookback:3d."_s},
             Case{disputes, u"lookback:infd"_s, u"lookback:infd is not a time like lookback:24h or lookback:3d."_s},
             Case{disputes, u"lookback:1h lookback:2h"_s, u"lookback: is given twice; give it once."_s},
             Case{disputes, u"change:new"_s, u"Unknown filter \"change:\". Use lookback:."_s},
             Case{subs, u"change:new,paused"_s, u"change:new,paused: \"paused\" is not one of new or canceled."_s},
             Case{subs, u"change:new,"_s, u"change:new,: \"\" is not one of new or canceled."_s},
             Case{balance, u"below:100 currency:us"_s, u"currency:us is not a three-letter currency code, like currency:usd."_s},
             Case{balance, u"below:100 currency:USD1"_s, u"currency:usd1 is not a three-letter currency code, like currency:usd."_s},
             Case{balance, u"below:-1"_s, u"below:-1 is not an amount, like below:100 or below:99.50."_s},
             Case{balance, u"below:abc"_s, u"below:abc is not an amount, like below:100 or below:99.50."_s},
             Case{balance, u"currency:eur"_s, u"Say how low the balance may go: below:100, in the currency's own unit."_s},
             Case{u"stripe.refunds"_s, QString(), u"stripe.refunds is not a Stripe monitor type this version runs."_s},
         })
        EXPECT_EQ(stripeProblem([&] { StripeFilters(c.kind, c.body); }), c.sentence) << c.body.toStdString();
}

// Forms turn fields into query text and back. fromQuery gives no value when the text does not
// parse, as with 40d, which lies beyond the 30-day limit.
TEST(StripeQuery, FormsRoundTrip)
{
    EXPECT_EQ(StripeLookbackForm::blank(StripeKindIDs::disputes()).query(), u"lookback:3d"_s);
    EXPECT_EQ(StripeLookbackForm::fromQuery(StripeKindIDs::payouts(), u"lookback:36h"_s)->hours, 36);
    EXPECT_FALSE(StripeLookbackForm::fromQuery(StripeKindIDs::payouts(), u"lookback:40d"_s));
    EXPECT_EQ(StripeSubscriptionsForm().query(), u"change:new,canceled"_s);
    // The changes are kept as a set, so query() has to impose the order new, canceled. A lookback
    // of 48 hours is written as 2d, while the default form leaves the word out.
    EXPECT_EQ((StripeSubscriptionsForm{{u"new"_s, u"canceled"_s}, 48}).query(), u"change:new,canceled lookback:2d"_s);
    // With no change ticked the query is empty, yet an empty query read back means both changes.
    // This one state does not survive the round trip.
    EXPECT_EQ((StripeSubscriptionsForm{{}, 24}).query(), QString());
    EXPECT_EQ(StripeSubscriptionsForm::fromQuery(QString())->changes, (QSet<QString>{u"new"_s, u"canceled"_s}));
    // Typing habits are cleaned on the way out: the space in 1 000 goes and the currency is
    // lower-cased. The amount stays in the currency's own unit here and is not yet scaled.
    EXPECT_EQ((StripeBalanceForm{u"1 000"_s, u"Usd"_s}).query(), u"below:1000 currency:usd"_s);
    EXPECT_EQ(StripeBalanceForm().query(), QString());
    EXPECT_EQ(StripeBalanceForm::fromQuery(u"currency:eur"_s), (StripeBalanceForm{QString(), u"eur"_s}));
    // Whatever unit hoursText picks, the parser must arrive at the same hours; 36 is included
    // because it is not a whole number of days.
    for (qint64 hours : {1, 24, 36, 48, 72, 168, 720})
        EXPECT_EQ(StripeFilters(StripeKindIDs::disputes(), u"lookback:"_s + StripeFilters::hoursText(hours)).lookbackHours,
                  hours);
}

// The server says has_more on each page, so nothing but the client's own cap can end the loop. Ten
// pages of 100 give 1000 items, and the listing must then admit that it is incomplete.
TEST_F(StripeTest, ListPagesCarryTheCursorAndStopAtTheTenthPage)
{
    // Each page its own hundred disputes, after the one the cursor names.
    stripe.routes().Get("/v1/disputes", [](const httplib::Request &req, httplib::Response &res) {
        const std::string after = req.get_param_value("starting_after");
        // The cursor dp_99 loses its three-character prefix, leaving 99, so the next page starts
        // at 100. Fresh ids matter, because a repeated one would end the list before the cap is
        // reached.
        const int first = after.empty() ? 0 : std::stoi(after.substr(3)) + 1;
        std::string page;
        for (int i = first; i < first + 100; ++i)
            page += std::string(i > first ? "," : "") + R"({"id":"dp_)" + std::to_string(i)
                    + R"(","amount":500,"currency":"usd"})";
        res.set_content(stripePage(page, true), "application/json");
    });
    stripe.start();
    const auto listed = client().list<StripeDispute>(u"v1/disputes"_s, {{u"created[gte]"_s, u"5"_s}}, u"Disputes"_s);
    EXPECT_EQ(listed.items.size(), 1000);
    EXPECT_FALSE(listed.complete);
    const auto sent = targets();
    ASSERT_EQ(sent.size(), 10u);
    // The caller's parameters come first, then the limit, then the cursor. The cursor is the id of
    // the last item on the page before, and the brackets of created[gte] travel as %5B and %5D.
    EXPECT_EQ(sent[0], "GET /v1/disputes?created%5Bgte%5D=5&limit=100");
    EXPECT_EQ(sent[1], "GET /v1/disputes?created%5Bgte%5D=5&limit=100&starting_after=dp_99");
    // The version header is fixed so that the answers keep the shape the parsers expect; it must
    // be on the later pages too, not just the first.
    for (const auto &request : stripe.server().requests()) {
        EXPECT_EQ(request.header("Stripe-Version"), "2026-08-26.dahlia");
        EXPECT_EQ(request.header("Authorization"), "Bearer " + stripeKey.toStdString());
    }
}

// An empty page or a missing next page leaves the client nothing to continue from, so it stops.
// Only has_more false makes a listing complete; stopping for another reason must not pass for the
// whole set.
TEST_F(StripeTest, AnEndingPageEndsTheListAndMoreWithNothingIsIncomplete)
{
    answer("/v1/payouts", {stripePage(R"({"id":"po_1","amount":1,"currency":"usd","status":"failed"})", true),
                           stripePage("", true)});
    // has_more is true but next_page is null, so the search has no page to ask for and ends after
    // one request.
    answer("/v1/charges/search", {stripePage(stripeCharge(1), true, "null")});
    answer("/v1/subscriptions/search", {stripePage(R"({"id":"sub_1"})", false)});
    stripe.start();
    const auto payouts = client().list<StripePayout>(u"v1/payouts"_s, {}, u"Payouts"_s);
    EXPECT_EQ(payouts.items.size(), 1);
    EXPECT_FALSE(payouts.complete); // Stripe says there is more, and nothing is left to go on from
    const auto charges = client().search<StripeCharge>(u"v1/charges/search"_s, u"status:\"failed\""_s, u"Charges"_s);
    EXPECT_EQ(charges.items.size(), 1);
    EXPECT_FALSE(charges.complete);
    const auto subs = client().search<StripeSubscription>(u"v1/subscriptions/search"_s, u"x"_s, u"Subscriptions"_s);
    EXPECT_TRUE(subs.complete);
    // Two requests for payouts, one for charges and one for subscriptions.
    EXPECT_EQ(targets().size(), 4u);
}

// Guards the paging loop against running round in circles: when a page brings back the cursor or
// next page already used, the client keeps the new items, drops the repeats, stops and reports the
// listing as incomplete.
TEST_F(StripeTest, ARepeatedCursorOrPageEndsTheListIncompleteWithNoItemTwice)
{
    // A list that answers every cursor with its first page, then one whose
    // second page ends on the first page's last id; a search that names the
    // same next page every time.
    std::string full;
    for (int i = 0; i < 100; ++i)
        full += std::string(i ? "," : "") + R"({"id":"dp_)" + std::to_string(i) + R"(","amount":500,"currency":"usd"})";
    // With a single body, the request that carries starting_after=dp_99 gets dp_0 to dp_99 once
    // more. All hundred are repeats, so the result stays at one hundred items after two requests.
    answer("/v1/disputes", {stripePage(full, true)});
    const auto payout = [](int i) {
        return R"({"id":"po_)" + std::to_string(i) + R"(","amount":1,"currency":"usd"})";
    };
    // The second page ends on po_2, which was the cursor just sent. po_3 is new and is kept, po_2
    // is not added again, and asking once more would send the same cursor.
    answer("/v1/payouts",
           {stripePage(payout(1) + "," + payout(2), true), stripePage(payout(3) + "," + payout(2), true)});
    // The first answer leads to page p2, and p2 names itself as the next. Its charge ch_2 still
    // counts, but p2 is not fetched twice.
    answer("/v1/charges/search",
           {stripePage(stripeCharge(1), true, R"("p2")"), stripePage(stripeCharge(2), true, R"("p2")")});
    stripe.start();
    struct Case {
        const char *name;
        std::function<StripeClient::Listed<QString>()> read;
        QStringList ids;
        size_t requests;
    };
    // Reduces listings of different item types to their ids, so that the three reads fit one table
    // while each keeps its complete flag.
    const auto ids = [](const auto &listed) {
        StripeClient::Listed<QString> out{{}, listed.complete};
        for (const auto &item : listed.items)
            out.items.append(item.id);
        return out;
    };
    QStringList hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(u"dp_"_s + QString::number(i));
    const std::vector<Case> cases{
        {"the same page at every cursor",
         [&] { return ids(client().list<StripeDispute>(u"v1/disputes"_s, {}, u"Disputes"_s)); }, hundred, 2},
        {"a page ending on the cursor already sent",
         [&] { return ids(client().list<StripePayout>(u"v1/payouts"_s, {}, u"Payouts"_s)); },
         {u"po_1"_s, u"po_2"_s, u"po_3"_s}, 2},
        {"the same next page every time",
         [&] { return ids(client().search<StripeCharge>(u"v1/charges/search"_s, u"x"_s, u"Charges"_s)); },
         {u"ch_1"_s, u"ch_2"_s}, 2},
    };
    // The server's record covers all the cases, so each is measured by how far the record has
    // grown since the case before.
    size_t before = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto listed = c.read();
        EXPECT_EQ(listed.items, c.ids);
        EXPECT_FALSE(listed.complete);
        EXPECT_EQ(targets().size() - before, c.requests);
        before = targets().size();
    }
    // Each case sent two requests, so index 1 is the second disputes request and index 5 the
    // second search.
    EXPECT_EQ(targets()[1], "GET /v1/disputes?limit=100&starting_after=dp_99");
    EXPECT_EQ(targets()[5], "GET /v1/charges/search?query=x&limit=100&page=p2");
}

// A failure part way through paging must fail the whole run. Two hundred rows had arrived by then,
// and handing them over would look like a full answer.
TEST_F(StripeTest, AForbiddenThirdPageNamesThePermissionAndGivesNoRows)
{
    // Each page its own hundred subscriptions.
    const auto full = [](int page) {
        std::string records;
        for (int i = 0; i < 100; ++i)
            records += std::string(i ? "," : "") + R"({"id":"sub_)" + std::to_string(page * 100 + i) + R"("})";
        return records;
    };
    // The count is raised before it is used, so the first two answers hold sub_100 to sub_199 and
    // sub_200 to sub_299. The ids differ between pages, which keeps the check for repeats from
    // ending the list before the third request.
    auto served = std::make_shared<int>(0);
    stripe.routes().Get("/v1/subscriptions", [=](const httplib::Request &, httplib::Response &res) {
        if (++*served == 3) {
            res.status = 403;
            // Stripe's message repeats the key in full. The problem shown to the user keeps the
            // message but must have the key replaced by a redaction mark.
            res.set_content(R"({"error":{"message":"The provided key 'rk_live_TESTKEY1234567890' does not have )"
                            R"(the required permissions for this endpoint."}})",
                            "application/json");
            return;
        }
        res.set_content(stripePage(full(*served), true), "application/json");
    });
    stripe.start();
    const auto provider = this->provider();
    save();
    // Asking for change:new alone keeps the run on the list path, so the search for cancellations
    // plays no part in the count. Three requests also mean that the 403 is not retried.
    const QString problem = stripeProblem(
        [&] { provider->run(monitor(StripeKindIDs::subscriptions(), u"change:new"_s), QString()); });
    EXPECT_EQ(problem, u"The restricted key cannot read Subscriptions. Edit the key in Stripe (Developers \u203A API "
                       u"keys) and set Subscriptions to Read. Stripe says: The provided key '<redacted>' does not "
                       u"have the required permissions for this endpoint."_s);
    EXPECT_EQ(targets().size(), 3u);
}

TEST_F(StripeTest, FailureSentences)
{
    struct Case {
        int status;
        std::string body;
        httplib::Headers headers;
        QString sentence;
    };
    // An error message from Stripe is quoted for a 400, but a body that is not JSON falls back to
    // a general sentence. For a 401 Stripe's own text is left out. Amounts must be JSON numbers,
    // so the string "5" is reported with its path inside the answer.
    const std::vector<Case> cases{
        {400, R"({"error":{"message":"Invalid limit."}})", {}, u"Stripe refused the request: Invalid limit."_s},
        {400, "oops", {}, u"Stripe refused the request: the request is not valid."_s},
        {401, R"({"error":{"message":"anything"}})", {},
         u"Stripe refused the key: it may be mistyped, expired or rolled. Create a new restricted key under "
         u"Developers \u203A API keys."_s},
        {403, "<html>", {},
         u"The restricted key cannot read Balance. Edit the key in Stripe (Developers \u203A API keys) and set "
         u"Balance to Read."_s},
        {404, "{}", {}, u"Not found in this Stripe account and mode."_s},
        {200, R"({"available":[{"amount":"5","currency":"usd"}],"pending":[]})", {},
         u"Stripe's answer has an unexpected available.[0].amount"_s},
        {200, R"({"available":[]})", {}, u"Stripe's answer has no pending"_s},
        {200, "not json", {}, u"Stripe's answer is not JSON"_s},
    };
    // The loop and the server's handler share this index: the loop picks the case, and the handler
    // answers from it. It moves on after run() has ended, when no request is waiting.
    auto at = std::make_shared<size_t>(0);
    stripe.routes().Get("/v1/balance", [&cases, at](const httplib::Request &, httplib::Response &res) {
        const Case &c = cases[*at];
        res.status = c.status;
        res.set_content(c.body, "application/json");
    });
    stripe.start();
    for (; *at < cases.size(); ++*at) {
        const QString problem = stripeProblem([&] { StripeBalance(u"below:1"_s).run(client()); });
        // The sentence may stand at the start or after a prefix that ends in a colon. Text
        // following it is not compared.
        EXPECT_TRUE(problem.startsWith(cases[*at].sentence) || problem.contains(u": "_s + cases[*at].sentence))
            << problem.toStdString();
    }
}

// A 429 must reach the caller as the transport's own HTTPFetchError, so that throttling can be
// told apart by kind from a refusal worded for the user.
TEST_F(StripeTest, ThrottledAndServerFailuresAreTheTransports)
{
    answer("/v1/balance", {R"({"error":{"message":"Too many"}})"}, 429);
    stripe.start();
    try {
        StripeBalance(u"below:1"_s).run(client());
        FAIL() << "no failure";
    } catch (const HTTPFetchError &error) {
        EXPECT_EQ(error.kind(), HTTPFetchError::Kind::rateLimited);
        EXPECT_TRUE(error.isThrottle());
    }
}

TEST_F(StripeTest, FailedPaymentsSearchTheWindowAndKeepOnlyFailures)
{
    // A charge with little to go on: no payment intent, no email, no outcome and a null created
    // time. It drives the fallbacks checked on the second row.
    const std::string noIntent =
        R"({"id":"ch_9","amount":500,"currency":"jpy","status":"failed","customer":"cus_1","created":null,)"
        R"("failure_message":"Your card was declined.","payment_method_details":{"type":"sepa_debit"}})";
    // Assigned before answer() and save(), since both read the key when they are called. The
    // rk_test_ prefix is what puts test into the mode column and the links.
    key = u"rk_test_TESTKEY"_s;
    // The server returns a succeeded charge although failed ones were asked for, so the provider
    // has to filter the answer again: three charges in, two rows out.
    answer("/v1/charges/search",
           {stripePage(stripeCharge(1) + "," + stripeCharge(2, "succeeded") + "," + noIntent, false)});
    stripe.start();
    const auto provider = this->provider();
    save();
    const QueryAnswer answer = provider->run(monitor(StripeKindIDs::failedPayments(), QString()), QString());
    const ResultSet &result = answer.result;
    ASSERT_EQ(result.rows.size(), 2);
    EXPECT_FALSE(result.isTruncated);
    // Pins the column order that the index checks rely on: 1 is the amount, 3 the customer, 7 the
    // payment method, 10 the creation time and 12 the link. Times stay as text in Unix seconds,
    // and a missing value is nullopt, not an empty string.
    EXPECT_EQ(result.rows[0], (ResultRow{u"ch_1"_s, u"$10.05"_s, u"USD"_s, u"a@b.test"_s, u"card_declined"_s,
                                         u"The bank did not return any further details."_s, u"generic_decline"_s,
                                         u"Mastercard \u2022\u2022\u2022\u2022 4444"_s, std::nullopt, u"pi_1"_s,
                                         u"1715160000"_s, u"test"_s, u"https://dashboard.stripe.com/test/payments/pi_1"_s}));
    EXPECT_EQ(result.rows[1][1], u"\u00A5500"_s);
    // Without an email the customer id stands in, and without a payment intent the link below uses
    // the charge's own id.
    EXPECT_EQ(result.rows[1][3], u"cus_1"_s);
    EXPECT_EQ(result.rows[1][7], u"Sepa debit"_s);
    EXPECT_EQ(result.rows[1][10], std::nullopt);
    EXPECT_EQ(result.rows[1][12], u"https://dashboard.stripe.com/test/payments/ch_9"_s);
    // An empty body means the default of 24 hours. Decoded, the query reads status:"failed" AND
    // created>= followed by this number.
    const std::string since = std::to_string(stripeSecond - 86400);
    ASSERT_EQ(targets().size(), 1u);
    EXPECT_EQ(targets()[0], "GET /v1/charges/search?query=status%3A%22failed%22%20AND%20created%3E%3D" + since
                                + "&limit=100");
}

TEST_F(StripeTest, DisputesPayoutsAndSubscriptions)
{
    // The second dispute has nothing but id, amount and currency. It must still give a row, with
    // an empty due date and a link built from its own id because it names no charge.
    answer("/v1/disputes",
           {stripePage(R"({"id":"dp_1","amount":2000,"currency":"eur","reason":"fraudulent","status":"needs_response",)"
                       R"("charge":"ch_7","evidence_details":{"due_by":1715500000},"created":1715100000},)"
                       R"({"id":"dp_2","amount":10,"currency":"usd"})",
                       false)});
    // The paid payout must be dropped even though the request already asks for status=failed.
    answer("/v1/payouts", {stripePage(R"({"id":"po_1","amount":99,"currency":"usd","status":"failed",)"
                                      R"("failure_code":"account_closed","arrival_date":1715000000},)"
                                      R"({"id":"po_2","amount":1,"currency":"usd","status":"paid"})",
                                      false)});
    // Created at 1715160000 and canceled at 1715165000, both after the cutoff of 1715083200, so
    // this one subscription yields a new row and a canceled row. One item has a price, one a null
    // price and one none at all, which is why the plan text ends in + 2 more.
    const std::string sub =
        R"({"id":"sub_1","status":"canceled","customer":{"id":"cus_1"},"created":1715160000,"canceled_at":1715165000,)"
        R"("ended_at":1715165000,"cancellation_details":{"reason":"cancellation_requested","feedback":"too_expensive"},)"
        R"("items":{"data":[{"price":{"nickname":"Pro","unit_amount":2000,"currency":"usd",)"
        R"("recurring":{"interval":"month","interval_count":1}}},{"price":null},{}]}})";
    answer("/v1/subscriptions", {stripePage(sub, false)});
    // Of the extra results, sub_old was canceled long before the cutoff and sub_none has no
    // cancellation time; neither may become a row.
    answer("/v1/subscriptions/search",
           {stripePage(sub + R"(,{"id":"sub_old","canceled_at":10},{"id":"sub_none"})", false)});
    stripe.start();
    const auto provider = this->provider();
    save();

    const ResultSet disputes = provider->run(monitor(StripeKindIDs::disputes(), u"lookback:48h"_s), {}).result;
    ASSERT_EQ(disputes.rows.size(), 2);
    EXPECT_EQ(disputes.rows[0][1], u"\u20AC20.00"_s);
    EXPECT_EQ(disputes.rows[0][7], u"1715500000"_s);
    EXPECT_EQ(disputes.rows[0][10], u"https://dashboard.stripe.com/payments/ch_7"_s);
    EXPECT_EQ(disputes.rows[1][7], std::nullopt);
    EXPECT_EQ(disputes.rows[1][10], u"https://dashboard.stripe.com/payments/dp_2"_s);

    const ResultSet payouts = provider->run(monitor(StripeKindIDs::payouts(), QString()), {}).result;
    ASSERT_EQ(payouts.rows.size(), 1);
    EXPECT_EQ(payouts.rows[0][9], u"https://dashboard.stripe.com/payouts/po_1"_s);

    // An empty body asks for both changes and costs two requests: the list by creation time, then
    // the search by cancellation time. Column 7 holds the time that belongs to the change, so it
    // differs between the two rows.
    const ResultSet subs = provider->run(monitor(StripeKindIDs::subscriptions(), QString()), {}).result;
    ASSERT_EQ(subs.rows.size(), 2);
    EXPECT_EQ(subs.rows[0][1], u"new"_s);
    EXPECT_EQ(subs.rows[0][7], u"1715160000"_s);
    EXPECT_EQ(subs.rows[0][3], u"Pro \u00B7 $20.00 / month \u00B7 + 2 more"_s);
    EXPECT_EQ(subs.rows[1][1], u"canceled"_s);
    EXPECT_EQ(subs.rows[1][7], u"1715165000"_s);
    EXPECT_EQ(subs.rows[1][8], u"1715165000"_s);
    EXPECT_EQ(subs.rows[1][6], u"too_expensive"_s);

    const auto sent = targets();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], "GET /v1/disputes?created%5Bgte%5D=" + std::to_string(stripeSecond - 172800) + "&limit=100");
    EXPECT_EQ(sent[1], "GET /v1/payouts?status=failed&created%5Bgte%5D=" + std::to_string(stripeSecond - 604800)
                           + "&limit=100");
    EXPECT_EQ(sent[2], "GET /v1/subscriptions?status=all&created%5Bgte%5D=" + std::to_string(stripeSecond - 86400)
                           + "&limit=100");
    EXPECT_EQ(sent[3], "GET /v1/subscriptions/search?query=canceled_at%3E%3D" + std::to_string(stripeSecond - 86400)
                           + "&limit=100");
    // Watching must not alter the account, so nothing but GET may be sent.
    for (const auto &request : stripe.server().requests())
        EXPECT_EQ(request.method, "GET");
}

// The threshold is given in whole units and scaled for each currency before comparing. For
// below:100 the limit is 10000 for usd and eur, 100 for jpy and 100000 for kwd, so eur at 20000
// and jpy at 9000 stay out while kwd at 99999 comes in.
TEST_F(StripeTest, BalanceBelowAThresholdInEachCurrency)
{
    answer("/v1/balance",
           {R"({"object":"balance","available":[{"amount":5000,"currency":"usd"},{"amount":20000,"currency":"eur"},)"
            R"({"amount":9000,"currency":"jpy"},{"amount":99999,"currency":"kwd"},{"amount":-300,"currency":"usd"}],)"
            R"("pending":[{"amount":300,"currency":"usd"},{"amount":200,"currency":"usd"}]})"});
    stripe.start();
    const ResultSet all = StripeBalance(u"below:100"_s).run(client());
    ASSERT_EQ(all.rows.size(), 3);
    // The two pending usd entries are added up, 300 + 200 = 500. Column 4 keeps the limit in minor
    // units beside its readable form.
    EXPECT_EQ(all.rows[0], (ResultRow{u"USD"_s, u"$50.00"_s, u"$5.00"_s, u"$100.00"_s, u"10000"_s, u"live"_s,
                                      u"https://dashboard.stripe.com/balance/overview"_s}));
    EXPECT_EQ(all.rows[1][0], u"KWD"_s);
    EXPECT_EQ(all.rows[1][4], u"100000"_s);
    // The answer has no pending entry for kwd, and the row says so with nullopt instead of a zero.
    EXPECT_EQ(all.rows[1][2], std::nullopt);
    // Available entries are judged one at a time, so the second usd entry gets its own row.
    EXPECT_EQ(all.rows[2][1], u"-$3.00"_s);
    // For yen the limit is 10000 unscaled, and 9000 lies below it.
    const ResultSet yen = StripeBalance(u"below:10000 currency:jpy"_s).run(client());
    ASSERT_EQ(yen.rows.size(), 1);
    EXPECT_EQ(yen.rows[0][4], u"10000"_s);
    EXPECT_TRUE(StripeBalance(u"below:100 currency:eur"_s).run(client()).rows.isEmpty());
    EXPECT_EQ(StripeBalance(u"below:250 currency:EUR"_s).run(client()).rows.size(), 1);
    EXPECT_EQ(StripeBalance(u"below:50 currency:usd"_s).run(client()).rows.size(), 1); // 5000 cents is not below 5000
    // Zero is a valid threshold and finds overdrawn balances; the comparison is strict, so just
    // the -300 entry qualifies.
    const ResultSet zero = StripeBalance(u"below:0"_s).run(client());
    ASSERT_EQ(zero.rows.size(), 1);
    EXPECT_EQ(zero.rows[0][1], u"-$3.00"_s);
}

TEST_F(StripeTest, TheTestSaysWhatTheKeyCanRead)
{
    // Compares against stripeKey, not the fixture's changeable key, so the wrong key used later
    // gets 401 here instead of 403. The difference counts: 403 means one permission is missing,
    // 401 that the key itself is no good.
    const auto forbid = [](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") != "Bearer " + stripeKey.toStdString()) {
            res.status = 401;
            return;
        }
        res.status = 403;
        res.set_content(R"({"error":{"message":"no"}})", "application/json");
    };
    answer("/v1/charges", {stripePage("", false)});
    answer("/v1/disputes", {stripePage("", false)});
    stripe.routes().Get("/v1/balance", forbid);
    stripe.routes().Get("/v1/payouts", forbid);
    stripe.routes().Get("/v1/subscriptions", forbid);
    stripe.start();
    // The blank and the newline around the key must be trimmed before sending, because the routes
    // compare the whole header. Probes answered with 403 are gathered in the summary and do not
    // fail the test.
    const ConnectorIdentity identity = provider()->test({{u"name"_s, u"s"_s}, {u"key"_s, u" " + key + u"\n"}});
    EXPECT_EQ(identity.summary, (QStringList{u"Live mode"_s, u"Reads Charges, Disputes"_s,
                                             u"No access to Balance, Payouts, Subscriptions"_s}));
    const auto sent = targets();
    ASSERT_EQ(sent.size(), 5u);
    // The balance is a single object and takes no limit; the list probes ask for one record,
    // enough to show whether reading is allowed.
    EXPECT_EQ(sent[0], "GET /v1/balance");
    EXPECT_EQ(sent[1], "GET /v1/charges?limit=1");
    EXPECT_EQ(sent[4], "GET /v1/subscriptions?limit=1");

    key = u"rk_live_WRONG"_s; // the fixture answers 401 to any other key
    EXPECT_EQ(stripeProblem([&] { provider()->test({{u"key"_s, key}}); }),
              u"Stripe refused the key: it may be mistyped, expired or rolled. Create a new restricted key under "
              u"Developers \u203A API keys."_s);
    EXPECT_EQ(targets().size(), 6u); // the first probe only
    // The key check comes before the first probe, so the count stays at six. The first 20
    // characters are the opening words of the sentence.
    EXPECT_EQ(stripeProblem([&] { provider()->test({{u"key"_s, u"sk_live_x"_s}}); }).left(20),
              u"This is a secret key"_s);
    EXPECT_EQ(targets().size(), 6u);
}

// Five refusals leave nothing to connect to, so the test throws instead of returning an identity
// with an empty list of readable items.
TEST_F(StripeTest, TheTestOfAKeyThatReadsNothing)
{
    // The pattern matches every probe's path, and the 403 has no body, so the result rests on the
    // status alone.
    stripe.routes().Get(R"(/v1/.*)", [](const httplib::Request &, httplib::Response &res) { res.status = 403; });
    stripe.start();
    EXPECT_EQ(stripeProblem([&] { provider()->test({{u"key"_s, u"rk_test_x"_s}}); }),
              u"The key can read none of Balance, Charges, Disputes, Payouts or Subscriptions. Edit it in Stripe and "
              u"set those you watch to Read."_s);
}

// Adding a connector checks the key's text, trims it, and splits what is kept: the mode goes into
// the settings and the key into the secret store. No routes are set up because no step here may
// send a request.
TEST_F(StripeTest, SavedConnectorsAndAHandEditedSecretKey)
{
    stripe.start();
    const auto provider = this->provider();
    key = u"rk_test_abc"_s;
    EXPECT_EQ(provider->suggestedName({{u"key"_s, key}}), u"stripe-test"_s);
    provider->add({{u"name"_s, u"ops"_s}, {u"key"_s, u"  "_s + key + u"\n"_s}});
    const auto saved = store.connector(u"stripe"_s, u"ops"_s);
    ASSERT_TRUE(saved);
    // Compares the whole map, so a key that slipped into the settings would fail here.
    EXPECT_EQ(saved->settings, (QMap<QString, QString>{{u"mode"_s, u"test"_s}}));
    EXPECT_EQ(store.secret(*saved), key);
    EXPECT_EQ(provider->connectors().first().detail, u"Test mode"_s);
    EXPECT_EQ(stripeProblem([&] { provider->add({{u"name"_s, u"two"_s}, {u"key"_s, u"sk_live_x"_s}}); }).left(20),
              u"This is a secret key"_s);

    // A secret key put into the keyring by hand is never sent.
    store.secrets()->setSecret(u"sk_live_handmade"_s, saved->account());
    // The key was written past the check in add(), so run() has to check it again before sending.
    // The sentence is led by the connector's name, and 44 characters cover that and the opening
    // words.
    EXPECT_EQ(stripeProblem([&] { provider->run(monitor(StripeKindIDs::disputes(), QString()), {}); }).left(44),
              u"Stripe connector \"ops\": This is a secret key"_s);
    EXPECT_TRUE(targets().empty());

    // The unusable key is still stored, yet the sentence is about the type and has no connector
    // prefix: the monitor's kind is judged before the key.
    EXPECT_EQ(stripeProblem([&] { provider->run(monitor(u"stripe.refunds"_s, QString()), {}); }),
              u"stripe.refunds is not a Stripe monitor type this version runs."_s);
    EXPECT_EQ(stripeProblem([&] { provider->run(monitor(StripeKindIDs::disputes(), QString()), {}); }).left(10),
              u"Stripe con"_s);
}

// context() describes a monitor from its saved definition alone; the server has no routes to
// answer with.
TEST_F(StripeTest, FactsBesideAMonitor)
{
    stripe.start();
    const auto provider = this->provider();
    provider->add({{u"name"_s, u"ops"_s}, {u"key"_s, key}});
    // Sets the connection by name so that the Account fact can show it. The second fact, index 1,
    // is the one that changes with kind and query.
    auto facts = [&](const QString &kind, const QString &body) {
        WatchDefinition definition = monitor(kind, body);
        definition.connection = u"ops"_s;
        return provider->context(definition);
    };
    EXPECT_EQ(facts(StripeKindIDs::disputes(), u"lookback:48h"_s),
              (QList<ItemDetailFact>{{u"Account"_s, u"ops \u00B7 Live mode"_s},
                                     {u"Watching"_s, u"Disputes opened, last 2 days"_s}}));
    EXPECT_EQ(facts(StripeKindIDs::subscriptions(), QString())[1].value,
              u"New and Canceled subscriptions, last 24 hours"_s);
    // With a currency the threshold can be formatted as money. Without one there is no unit to
    // show, so the bare number is given.
    EXPECT_EQ(facts(StripeKindIDs::balance(), u"below:100 currency:eur"_s)[1].value, u"\u20AC100.00"_s);
    EXPECT_EQ(facts(StripeKindIDs::balance(), u"below:100"_s)[1].value, u"100 in any currency"_s);
    // A query that does not parse must not break the view. It is shown as it was written, with the
    // newline made into a space to keep the fact on one line.
    EXPECT_EQ(facts(StripeKindIDs::payouts(), u"lookback:\nx"_s)[1],
              (ItemDetailFact{u"Query"_s, u"lookback: x"_s}));
}

// These builders work from a saved row's fields, so an alert can be shown when Stripe cannot be
// reached. Absent fields need a fallback: with no customer the title says a customer.
TEST(StripeItems, RowsBecomeItemsWithoutARequest)
{
    const auto payment = StripeItems::payment(SavedFields({{u"AMOUNT"_s, u"$12.00"_s},
                                                           {u"DECLINE"_s, u"insufficient_funds"_s},
                                                           {u"MODE"_s, u"test"_s},
                                                           {u"URL"_s, u"mailto:x@y.test"_s},
                                                           {u"MESSAGE"_s, u"Declined"_s},
                                                           {u"DESCRIPTION"_s, u"Order 7"_s}}));
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->reference, u"Payment \u00B7 test"_s);
    EXPECT_EQ(payment->title, u"$12.00 from a customer"_s);
    EXPECT_EQ(payment->state, u"Insufficient funds"_s);
    EXPECT_EQ(payment->tone, ItemDetail::Tone::failed);
    // The mailto address is dropped, not passed on as a link.
    EXPECT_EQ(payment->url, std::nullopt);
    EXPECT_EQ(payment->facts, (QList<ItemDetailFact>{{u"Message"_s, u"Declined"_s}, {u"Description"_s, u"Order 7"_s}}));
    EXPECT_TRUE(payment->glance.isEmpty());
    // NULL with blanks around it counts as a missing value, which leaves no field to build a
    // payment from.
    EXPECT_FALSE(StripeItems::payment(SavedFields({{u"AMOUNT"_s, u" NULL "_s}})));

    using Tone = ItemDetail::Tone;
    // The warning_ prefix is taken off, so this status reads and colours like needs_response.
    // Other statuses are turned into words with the warning tone, and a missing one reads Opened.
    EXPECT_EQ(StripeItems::disputeState(u"warning_needs_response"_s), std::pair(u"Needs response"_s, Tone::failed));
    EXPECT_EQ(StripeItems::disputeState(u"charge_refunded"_s), std::pair(u"Charge refunded"_s, Tone::warning));
    EXPECT_EQ(StripeItems::disputeState(std::nullopt), std::pair(u"Opened"_s, Tone::warning));
    const QDateTime now = QDateTime(QDate(2024, 5, 8), QTime(12, 0), QTimeZone::utc());
    // A cancellation may be set for a later date. While the end lies ahead the state is a warning
    // that starts with Ends; once it has passed the state is Canceled and closed, even if the
    // stored status is still active.
    EXPECT_EQ(StripeItems::subscriptionState(u"canceled"_s, u"active"_s, now.addDays(3), now).second, Tone::warning);
    EXPECT_TRUE(StripeItems::subscriptionState(u"canceled"_s, u"active"_s, now.addDays(3), now).first.startsWith(u"Ends "_s));
    EXPECT_EQ(StripeItems::subscriptionState(u"canceled"_s, u"active"_s, now.addDays(-3), now),
              std::pair(u"Canceled"_s, Tone::closed));
    // For a new subscription a bad payment status outranks the change, so past_due shows as
    // failed. With no status at all the change itself is shown.
    EXPECT_EQ(StripeItems::subscriptionState(u"new"_s, u"past_due"_s, std::nullopt, now), std::pair(u"Past due"_s, Tone::failed));
    EXPECT_EQ(StripeItems::subscriptionState(u"new"_s, std::nullopt, std::nullopt, now), std::pair(u"New"_s, Tone::success));

    const auto canceled = StripeItems::subscription(
        SavedFields({{u"ID"_s, u"sub_1"_s}, {u"CHANGE"_s, u"canceled"_s}, {u"CUSTOMER"_s, u"cus_1"_s},
                     {u"FEEDBACK"_s, u"too_expensive"_s}}),
        now);
    ASSERT_TRUE(canceled);
    EXPECT_EQ(canceled->title, u"Canceled: cus_1"_s);
    EXPECT_EQ(canceled->glance, (QStringList{u"cus_1"_s, u"Too expensive"_s}));
    const auto balance = StripeItems::balance(SavedFields({{u"CURRENCY"_s, u"USD"_s}, {u"AVAILABLE"_s, u"$50.00"_s}}));
    ASSERT_TRUE(balance);
    EXPECT_EQ(balance->state, u"Low"_s);
    // The currency alone is not enough: without an available amount there is nothing to show, so
    // no item is built.
    EXPECT_FALSE(StripeItems::balance(SavedFields({{u"CURRENCY"_s, u"USD"_s}})));
    EXPECT_EQ(StripeItems::day(QDateTime(QDate(2024, 5, 8), QTime(12, 0), QTimeZone::systemTimeZone())).has_value(), true);
}

// detail() starts from an alert's row, fetches the object as it is now and prefers that over the
// saved values. A dispute is found by the ID field, a balance by its currency.
TEST_F(StripeTest, LiveDetailsReadTheObjectOnce)
{
    answer("/v1/disputes/dp_1",
           {R"({"id":"dp_1","amount":2000,"currency":"eur","reason":"product_not_received","status":"warning_needs_response",)"
            R"("charge":"ch_7","created":1715100000,"evidence_details":{"due_by":1715500000,"has_evidence":true,)"
            R"("past_due":false,"submission_count":2}})"});
    answer("/v1/balance", {R"({"available":[{"amount":10000,"currency":"usd"}],"pending":[]})"});
    stripe.start();
    const auto provider = this->provider();
    save();
    // The row has no amount or reason, so the title checked below must come from the fetched
    // dispute.
    const ItemDetail dispute = provider->detail({{u"ID"_s, u"dp_1"_s}, {u"URL"_s, u"https://dashboard.stripe.com/payments/ch_7"_s}},
                                                StripeKindIDs::disputes(), std::nullopt);
    EXPECT_TRUE(dispute.isLive);
    EXPECT_EQ(dispute.title, u"\u20AC20.00 disputed: Product not received"_s);
    EXPECT_EQ(dispute.state, u"Needs response"_s);
    EXPECT_TRUE(dispute.bodyHTML && dispute.bodyHTML->startsWith(u"<p>Respond in the Stripe Dashboard"_s));
    // Looks the fact up by its label so that the test does not depend on its position. The value
    // joins has_evidence with a submission_count above zero.
    bool evidence = false;
    for (const ItemDetailFact &fact : dispute.facts)
        evidence = evidence || (fact.label == u"Evidence"_s && fact.value == u"added, submitted"_s);
    EXPECT_TRUE(evidence);
    // LIMIT is in minor units. The live balance of 10000 equals it, and since below is strict the
    // alert counts as recovered. With no pending entry the glance shows a zero amount, unlike the
    // monitor's row, which leaves it empty.
    const ItemDetail restored = provider->detail({{u"CURRENCY"_s, u"USD"_s}, {u"LIMIT"_s, u"10000"_s}, {u"BELOW"_s, u"$100.00"_s}},
                                                 StripeKindIDs::balance(), std::nullopt);
    EXPECT_EQ(restored.state, u"Recovered"_s);
    EXPECT_EQ(restored.glance, QStringList{u"$0.00 pending"_s});
    EXPECT_EQ(stripeProblem([&] { provider->detail({{u"CURRENCY"_s, u"EUR"_s}}, StripeKindIDs::balance(), std::nullopt); }),
              u"The balance no longer has EUR funds."_s);
    const size_t before = targets().size();
    // The ID becomes part of the request path, so text that is not a Stripe id is refused first;
    // the unchanged count shows that nothing was sent.
    EXPECT_EQ(stripeProblem([&] { provider->detail({{u"ID"_s, u"../x"_s}}, StripeKindIDs::disputes(), std::nullopt); }),
              u"This alert's row does not say which Stripe item it is."_s);
    EXPECT_EQ(targets().size(), before);
}

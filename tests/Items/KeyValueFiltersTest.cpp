/*
 * Checks how filter text such as "status:open mine" is read into values and flags, which message
 * each unreadable text gives, and how a form writes such text and reads it back. The parser tests
 * share a small vocabulary set up in parse(). The form tests use SampleRunsForm, whose fromQuery()
 * receives the parsed filters and whose query() goes the other way. The two must stay in step,
 * since a form written out has to read back as an equal form.
 */
#include "Connectors/KeyValueFilters.h"
#include "Connectors/QueryForms.h"
#include "ItemsTestSupport.h"
#include "Services/Stripe/StripeMonitors.h"

#include <gtest/gtest.h>

namespace {

// Errors are thrown as SampleConnectorError, the type invalidMessage() catches. The flag "only:me"
// contains a colon on purpose of the vocabulary: it has to be matched as a whole word, or it would
// read as an unknown key "only".
KeyValueFilters parse(const QString &text, const QSet<QString> &repeatable = {},
                      const std::optional<QString> &example = std::nullopt)
{
    return KeyValueFilters::parse<SampleConnectorError>(text, {u"status"_qs, u"lookback"_qs, u"time"_qs},
                                                        repeatable, {u"mine"_qs, u"only:me"_qs}, example);
}

TEST(KeyValueFilters, BlankTextHasNoValuesOrFlags)
{
    // No-break and em spaces count as white space too, just like a null string counts as blank.
    for (const QString &text : {QString(), u" \t\n\u00A0\u2003 "_qs}) {
        const KeyValueFilters filters = parse(text);
        EXPECT_TRUE(filters.values.isEmpty());
        EXPECT_TRUE(filters.flags.isEmpty());
    }
}

TEST(KeyValueFilters, ReadsKeysValuesAndFlags)
{
    // Keys and flags are lowercased while values keep their case, so "Status:Open" is stored as
    // status with "Open". The key ends at the first colon, which leaves "10:30" whole, and the
    // no-break space separates two filters.
    const KeyValueFilters filters = parse(u"  Status:Open\u00A0time:10:30\n MINE only:ME "_qs);
    EXPECT_EQ(filters.values.value(u"status"_qs), QStringList{u"Open"_qs});
    EXPECT_EQ(filters.first(u"time"_qs), u"10:30"_qs);
    EXPECT_EQ(filters.flags, (QSet<QString>{u"mine"_qs, u"only:me"_qs}));
    EXPECT_EQ(filters.first(u"lookback"_qs), std::nullopt);
    // Keys are looked up as passed.
    EXPECT_EQ(filters.first(u"Status"_qs), std::nullopt);
}

TEST(KeyValueFilters, RepeatableKeysCollectValuesInOrder)
{
    // Keys are compared after lowercasing, so STATUS adds to status. Without the second argument
    // the repeated key would be an error, as the cases below show.
    const KeyValueFilters filters = parse(u"status:a STATUS:b"_qs, {u"status"_qs});
    EXPECT_EQ(filters.values.value(u"status"_qs), (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_EQ(filters.first(u"status"_qs), u"a"_qs);
}

TEST(KeyValueFilters, FailsWithTheConnectorsMessages)
{
    // Keys come first, with their colon, then flags, both in the order given to parse().
    const QString known = u"Use status:, lookback:, time:, mine or only:me."_qs;
    struct Case {
        QString text;
        std::optional<QString> example;
        QString message;
    };
    // A word that can't be split is quoted as typed ("Open"), but an unknown key is quoted in
    // lower case ("state:"). A second colon changes the message: ":open" is no filter, while
    // ":a:b" is an unknown filter with an empty name. The example appears only when one is passed,
    // and the message for a repeated key leaves out the vocabulary.
    const QList<Case> cases{
        {u":open"_qs, std::nullopt, u"\":open\" is not a filter: write key:value. "_qs + known},
        {u"status:"_qs, std::nullopt, u"\"status:\" is not a filter: write key:value. "_qs + known},
        {u"status:open Open"_qs, u"status:failed"_qs,
         u"\"Open\" is not a filter: write key:value, like status:failed. "_qs + known},
        {u"State:a"_qs, std::nullopt, u"Unknown filter \"state:\". "_qs + known},
        {u":a:b"_qs, std::nullopt, u"Unknown filter \":\". "_qs + known},
        {u"status:a Status:b"_qs, std::nullopt, u"status: is given twice; give it once."_qs},
    };
    // If nothing is thrown, invalidMessage() returns its own note, so a missing error shows up as
    // a mismatch.
    for (const Case &each : cases)
        EXPECT_EQ(invalidMessage([&] { parse(each.text, {}, each.example); }), each.message)
            << each.text.toStdString();
}

TEST(KeyValueFilters, MessagesListTheVocabulary)
{
    const auto message = invalidMessage([] {
        KeyValueFilters::parse<SampleConnectorError>(u"x"_qs, {u"status"_qs, u"lookback"_qs}, {}, {u"mine"_qs});
    });
    EXPECT_EQ(message, u"\"x\" is not a filter: write key:value. Use status:, lookback: or mine."_qs);
}

TEST(KeyValueFilters, ListJoinsWithOrAndNoSerialComma)
{
    EXPECT_EQ(KeyValueFilters::list({}), QString());
    EXPECT_EQ(KeyValueFilters::list({u"a"_qs}), u"a"_qs);
    EXPECT_EQ(KeyValueFilters::list({u"a"_qs, u"b"_qs}), u"a or b"_qs);
    EXPECT_EQ(KeyValueFilters::list({u"a"_qs, u"b"_qs, u"c"_qs}), u"a, b or c"_qs);
}

TEST(KeyValueFilters, ItemsReadTheFirstValueAgainstTheAllowedWords)
{
    // The value is split at commas and lowercased before it is compared, so the allowed words must
    // be in lower case. Order and duplicates are kept: "Failed,TIMEDOUT,failed" gives three items.
    const QStringList allowed{u"failed"_qs, u"timedout"_qs};
    EXPECT_EQ(parse(u"status:Failed,TIMEDOUT,failed"_qs).items(u"status"_qs, allowed),
              (QStringList{u"failed"_qs, u"timedout"_qs, u"failed"_qs}));
    EXPECT_TRUE(parse(u"lookback:1h"_qs).items(u"status"_qs, allowed).isEmpty());
    // The second value "other" isn't allowed, yet it raises no error because it is never looked
    // at.
    EXPECT_EQ(parse(u"status:failed status:other"_qs, {u"status"_qs}).items(u"status"_qs, allowed),
              QStringList{u"failed"_qs});

    // An empty piece between or after commas is an error, not skipped. The message repeats the
    // whole value as typed and then the offending piece in lower case.
    EXPECT_EQ(invalidMessage([&] { parse(u"status:failed,"_qs).items(u"status"_qs, allowed); }),
              u"status:failed,: \"\" is not one of failed or timedout."_qs);
    EXPECT_EQ(invalidMessage([&] { parse(u"status:Failed,,TimedOut"_qs).items(u"status"_qs, allowed); }),
              u"status:Failed,,TimedOut: \"\" is not one of failed or timedout."_qs);
    EXPECT_EQ(invalidMessage([&] { parse(u"status:Failed,Cancelled"_qs).items(u"status"_qs, allowed); }),
              u"status:Failed,Cancelled: \"cancelled\" is not one of failed or timedout."_qs);
}

TEST(KeyValueFilters, IsNameAllowsOnlyPlainASCIINames)
{
    // Dots are fine in a name, even three of them, but "." and ".." alone are refused because they
    // stand for directories in a path. Refusing the percent sign also keeps out their encoded
    // form, "%2e%2e".
    for (const QString &text : {u"my-app_2.0"_qs, u"..."_qs, u"a"_qs, u".hidden"_qs})
        EXPECT_TRUE(KeyValueFilters::isName(text)) << text.toStdString();
    for (const QString &text : {QString(), u"."_qs, u".."_qs, u"a/b"_qs, u"a b"_qs, u"caf\u00E9"_qs, u"a?b"_qs,
                                u"%2e%2e"_qs})
        EXPECT_FALSE(KeyValueFilters::isName(text)) << text.toStdString();
}

TEST(QueryFormWords, WordsDropWhiteSpaceAndBlankValues)
{
    // White space inside a value would end the word when the text is read back, so it is removed:
    // " my app\t" becomes "myapp". A value with nothing left gives no word at all.
    EXPECT_EQ(KeyValueQueryForms::word(u"project"_qs, u" my app\t"_qs), u"project:myapp"_qs);
    EXPECT_EQ(KeyValueQueryForms::word(u"project"_qs, u" \u00A0\n"_qs), std::nullopt);
    EXPECT_EQ(KeyValueQueryForms::word(u"q"_qs, u"\"a\""_qs), u"q:\"a\""_qs);
    EXPECT_EQ(KeyValueQueryForms::words(u"job"_qs, {u"1"_qs, QString(), u"2"_qs}),
              (QStringList{u"job:1"_qs, u"job:2"_qs}));
    // The words follow the order of the allowed list, because a QSet has no fixed order of its
    // own.
    EXPECT_EQ(KeyValueQueryForms::setWord(u"status"_qs, {u"timedout"_qs, u"failed"_qs},
                                          {u"failed"_qs, u"canceled"_qs, u"timedout"_qs}),
              u"status:failed,timedout"_qs);
    // An empty set gives no word, since a bare "status:" would be refused by the parser.
    EXPECT_EQ(KeyValueQueryForms::setWord(u"status"_qs, {}, {u"failed"_qs}), std::nullopt);
}

// A form shaped like the job-run monitors': a list, a set with a default and
// a text with a default, plus a flag.
struct SampleRunsForm {
    QStringList jobs;
    // These initial values are the defaults that fromQuery() starts from and query() leaves out.
    QSet<QString> statuses{u"failed"_qs, u"timedout"_qs};
    QString lookback = u"24h"_qs;
    bool mineOnly = false;

    static const QStringList &allowedStatuses()
    {
        static const QStringList allowed{u"failed"_qs, u"canceled"_qs, u"timedout"_qs};
        return allowed;
    }

    // Gives nullopt both when the text can't be parsed and when the callback returns false. Of the
    // keys, only job may be repeated.
    static std::optional<SampleRunsForm> fromQuery(const QString &query)
    {
        return KeyValueQueryForms::fromQuery<SampleRunsForm>(
            query, {u"job"_qs, u"status"_qs, u"lookback"_qs}, {u"job"_qs}, {u"mine"_qs},
            [](const KeyValueFilters &filters, SampleRunsForm &form) {
                form.jobs = filters.values.value(u"job"_qs);
                // The form's current set is passed as the fallback, so a query without status
                // keeps the default.
                form.statuses = KeyValueQueryForms::setValue(filters, u"status"_qs, allowedStatuses(), form.statuses);
                form.lookback = filters.first(u"lookback"_qs).value_or(form.lookback);
                form.mineOnly = filters.flags.contains(u"mine"_qs);
                return form.lookback.endsWith(u'h');
            });
    }

    // Leaves out whatever equals its default, so an untouched form gives empty text. The words
    // come in a fixed order, whatever the order of the query they were read from.
    QString query() const
    {
        KeyValueQueryForms::Words words;
        words.add(KeyValueQueryForms::words(u"job"_qs, jobs));
        if (statuses != SampleRunsForm().statuses)
            words.add(KeyValueQueryForms::setWord(u"status"_qs, statuses, allowedStatuses()));
        if (lookback != SampleRunsForm().lookback)
            words.add(KeyValueQueryForms::word(u"lookback"_qs, lookback));
        if (mineOnly)
            words.add(u"mine"_qs);
        return words.text();
    }

    // Compares every field, so the round trip below notices a value lost on the way.
    bool operator==(const SampleRunsForm &) const = default;
};
// Fails the build, not the test run, if the form stops meeting the concept.
static_assert(KeyValueQueryForm<SampleRunsForm>);

TEST(QueryForms, ReadAndWriteBackThroughTheSharedMachinery)
{
    EXPECT_EQ(SampleRunsForm::fromQuery(QString()), SampleRunsForm());
    EXPECT_EQ(SampleRunsForm().query(), QString());

    // JOB joins job, and the statuses come back in the allowed order, so "Canceled,Failed" is
    // written as "failed,canceled". The text changes, but reading it again gives an equal form.
    const auto form = SampleRunsForm::fromQuery(u"job:1 JOB:2 status:Canceled,Failed lookback:6h Mine"_qs);
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(form->jobs, (QStringList{u"1"_qs, u"2"_qs}));
    EXPECT_EQ(form->statuses, (QSet<QString>{u"failed"_qs, u"canceled"_qs}));
    EXPECT_TRUE(form->mineOnly);
    EXPECT_EQ(form->query(), u"job:1 job:2 status:failed,canceled lookback:6h mine"_qs);
    EXPECT_EQ(SampleRunsForm::fromQuery(form->query()), form);

    // In order: an empty piece after the comma, a key given twice that may not repeat, a lookback
    // the form's own callback refuses for not ending in h, an unknown key, and a word that is no
    // flag.
    for (const QString &query : {u"status:failed,"_qs, u"lookback:1h lookback:2h"_qs, u"lookback:2d"_qs,
                                 u"branch:main"_qs, u"failed"_qs})
        EXPECT_EQ(SampleRunsForm::fromQuery(query), std::nullopt) << query.toStdString();
}

TEST(QueryForms, StripeLookbackDefaultsFollowTheKind)
{
    // In days these are 3, 7 and 1. The last call takes the kind as an ID at run time instead of
    // as a type.
    EXPECT_EQ(StripeLookbackHours::defaultHours<StripeDisputesKind>(), 72);
    EXPECT_EQ(StripeLookbackHours::defaultHours<StripePayoutsKind>(), 168);
    EXPECT_EQ(StripeLookbackHours::defaultHours<StripeFailedPaymentsKind>(), 24);
    EXPECT_EQ(StripeLookbackHours::defaultHours(StripeKindIDs::subscriptions()), 24);
}

} // namespace

// The key:value query words every hosted service parses, with the service's
// own error type: what each word becomes and the first bad word's sentence.

#include "AcmeService.h"
#include "Connectors/KeyValueFilters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The order matters to the expected text: the refusal lists the words as "repo:, status:".
const QStringList keys{u"repo"_s, u"status"_s};

KeyValueFilters parse(const QString &text, const std::optional<QString> &example = u"repo:acme/api"_s)
{
    // The third argument names the keys that may be repeated, here only repo. The fourth lists the
    // flags that are matched as whole words.
    return KeyValueFilters::parse<AcmeError>(text, keys, {u"repo"_s}, {u"-is:prerelease"_s}, example);
}

QString refusal(const QString &text, const std::optional<QString> &example = u"repo:acme/api"_s)
{
    // Only AcmeError is caught, so a failure of any other type escapes and fails the test. Text
    // that parses gives "parsed", which matches no expected sentence.
    try {
        parse(text, example);
    } catch (const AcmeError &error) {
        EXPECT_EQ(error.kind, AcmeError::Kind::invalid);
        return error.message();
    }
    return u"parsed"_s;
}

TEST(FilterWords, ReadValuesAndFlags)
{
    EXPECT_TRUE(parse(u" \t\n "_s).values.isEmpty());
    // Tabs, newlines and spaces all separate words. Keys and flags match in any case while values
    // keep theirs, and only the first colon splits, so repo:b:c yields "b:c". The flag in two
    // spellings is one set entry.
    const KeyValueFilters filters = parse(u"repo:a\trepo:b:c\nSTATUS:Failure -IS:PRERELEASE -is:prerelease"_s);
    EXPECT_EQ(filters.values.value(u"repo"_s), (QStringList{u"a"_s, u"b:c"_s}));
    EXPECT_EQ(filters.values.value(u"status"_s), QStringList{u"Failure"_s});
    EXPECT_EQ(filters.flags, QSet<QString>{u"-is:prerelease"_s});
}

TEST(FilterWords, NameTheFirstBadWordInTheServicesError)
{
    const QString use = u" Use repo:, status: or -is:prerelease."_s;
    struct Case {
        QString text;
        QString message;
    };
    // An empty key or value is refused before the key is looked up, so "foo:" is not called
    // unknown. In the fifth case State: is reported and the later "bad" is not. A flag with extra
    // text is read as the key "-is:".
    const QList<Case> cases{
        {u"open repo:x"_s, u"\"open\" is not a filter: write key:value, like repo:acme/api."_s + use},
        {u"status:"_s, u"\"status:\" is not a filter: write key:value, like repo:acme/api."_s + use},
        {u"foo:"_s, u"\"foo:\" is not a filter: write key:value, like repo:acme/api."_s + use},
        {u":open"_s, u"\":open\" is not a filter: write key:value, like repo:acme/api."_s + use},
        {u"repo:a State:open bad"_s, u"Unknown filter \"state:\"."_s + use},
        {u"-is:prerelease:yes"_s, u"Unknown filter \"-is:\"."_s + use},
        {u"Status:a STATUS:b"_s, u"status: is given twice; give it once."_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(refusal(c.text), c.message) << c.text.toStdString();
    EXPECT_EQ(refusal(u"open"_s, std::nullopt), u"\"open\" is not a filter: write key:value."_s + use);
}

TEST(FilterWords, LaterChecksFailWithTheSameServicesError)
{
    // Parsing accepts any value for a known key. The allowed values are checked only in items,
    // which splits at the comma: "failure" passes, and "Nope" is reported in lower case after the
    // word as it was typed.
    const KeyValueFilters filters = parse(u"status:failure,Nope"_s);
    try {
        filters.items(u"status"_s, {u"failure"_s, u"success"_s});
        FAIL();
    } catch (const AcmeError &error) {
        EXPECT_EQ(error.message(), u"status:failure,Nope: \"nope\" is not one of failure or success."_s);
    }
}

} // namespace

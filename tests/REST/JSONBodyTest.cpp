// Reading reply bodies into wire records: every failure is one unreadable
// error in the service's words, with the path of the offending value.

#include "AcmeService.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct AirtableRecord {
    QString id;
    static AirtableRecord decode(const JsonReader &r)
    {
        // This check runs for each list element, before its id is read.
        r.requireKind(JSONValue::Kind::object, u"an object");
        return {r.member(u"id").string()};
    }
};

struct AirtableRecordPage {
    QList<AirtableRecord> records;
    static AirtableRecordPage decode(const JsonReader &r)
    {
        // Checked before the member is read, so [] and null report an unexpected shape, while {}
        // passes here and fails on the missing records.
        r.requireKind(JSONValue::Kind::object, u"an object");
        // Each element goes through AirtableRecord::decode with its position in the path, which is
        // how a bad fourth record comes out as "records.[3].id".
        return {r.member(u"records").decodeList<AirtableRecord>()};
    }
};

QString failure(const QByteArray &body, const QString &service = u"Airtable"_s)
{
    try {
        // The decoded page is dropped, since only the failure matters here. A body that reads well
        // falls through to "decoded".
        JSONBody::decode<AirtableRecordPage>(body, service, JSONKeyDecoding::useDefaultKeys);
    } catch (const HTTPFetchError &error) {
        EXPECT_EQ(error.kind(), HTTPFetchError::Kind::unreadable);
        EXPECT_FALSE(error.isThrottle());
        // The detail is the bare sentence. The lead-in "The answer could not be read:" is added
        // only by message(), as the last check of the next test shows.
        return error.detail().value_or(QString());
    }
    return u"decoded"_s;
}

TEST(JSONBody, WordsEachKindOfFailureWithItsPath)
{
    // Three good records put the bad one at index 3, counting from 0. The trailing comma lets each
    // case append its own fourth element.
    const QByteArray three = R"({"id":"a"},{"id":"b"},{"id":"c"},)";
    struct Case {
        QByteArray body;
        QString message;
    };
    // The wording separates two failures: a member that is absent gives "has no", while one that
    // is present with the wrong type, null included, gives "has an unexpected". An empty body
    // counts as not JSON.
    const QList<Case> cases{
        {"[]", u"Airtable's answer has an unexpected shape"_s},
        {"null", u"Airtable's answer has an unexpected shape"_s},
        {"{}", u"Airtable's answer has no records"_s},
        {"{\"records\":[" + three + "{}]}", u"Airtable's answer has no records.[3].id"_s},
        {"{\"records\":[" + three + "{\"id\":7}]}", u"Airtable's answer has an unexpected records.[3].id"_s},
        {"{\"records\":[" + three + "{\"id\":null}]}", u"Airtable's answer has an unexpected records.[3].id"_s},
        {"<html><body>Sign in</body></html>", u"Airtable's answer is not JSON"_s},
        {"", u"Airtable's answer is not JSON"_s},
        {"{\"records\":[{\"id\":\"x\"}]}", u"decoded"_s},
    };
    for (const Case &c : cases) {
        // Names the body in failures raised inside the helper as well, which otherwise could not
        // be told apart by case.
        SCOPED_TRACE(c.body.toStdString());
        EXPECT_EQ(failure(c.body), c.message);
    }
    EXPECT_EQ(failure("{", u"New Relic"_s), u"New Relic's answer is not JSON"_s);
    EXPECT_EQ(HTTPFetchError::unreadable(failure("{}")).message(),
              u"The answer could not be read: Airtable's answer has no records."_s);
}

TEST(JSONBody, ListsAtTheRootStartTheirPathsWithThePosition)
{
    try {
        // There is no member name at the root, so the path opens with the index: "[0].id".
        JSONBody::decode<QList<AirtableRecord>>(R"([{"id":1}])", u"Acme"_s, JSONKeyDecoding::useDefaultKeys);
        FAIL();
    } catch (const HTTPFetchError &error) {
        EXPECT_EQ(error.detail(), u"Acme's answer has an unexpected [0].id"_s);
    }
}

TEST(JSONBody, ReadsSnakeCaseNamesIntoCamelCaseFieldsOnlyWhenAsked)
{
    // AcmeItem reads nothing named _private_, so the extra member with its outer underscores must
    // not disturb the decoding.
    const QByteArray body = R"({"item_id":"i-1","display_name":"First","_private_":1})";
    EXPECT_EQ(JSONBody::decode<AcmeItem>(body, u"Acme"_s, JSONKeyDecoding::convertFromSnakeCase),
              (AcmeItem{u"i-1"_s, u"First"_s}));
    // The same names read with default keys leave the fields unread.
    try {
        // itemId is required and read first, so it is the name in the error. displayName is
        // optional, and its absence alone would not fail.
        JSONBody::decode<AcmeItem>(body, u"Acme"_s, JSONKeyDecoding::useDefaultKeys);
        FAIL();
    } catch (const HTTPFetchError &error) {
        EXPECT_EQ(error.detail(), u"Acme's answer has no itemId"_s);
    }
    // A name written in camel case, or with a doubled inner underscore, still matches.
    EXPECT_EQ(JSONBody::decode<AcmeItem>(R"({"itemId":"a","display__name":"b"})", u"Acme"_s,
                                         JSONKeyDecoding::convertFromSnakeCase),
              (AcmeItem{u"a"_s, u"b"_s}));
}

} // namespace

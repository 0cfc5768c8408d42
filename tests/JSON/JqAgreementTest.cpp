// The compact, key-sorted form is the one jq writes with -S -c. These
// fixtures avoid what jq 1.6 rewrites on its own (DEL and \b \f escapes,
// integers beyond 2^53, exponents out of a double's range), so both tools
// must agree byte for byte.

#include "TestSupport/TestSupport.h"
#include "Printing.h"
#include "Support/JSONValue.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

class JqAgreement : public ::testing::TestWithParam<const char *> {};

TEST_P(JqAgreement, CompactSortedFormMatchesJq)
{
    const QString jq = QStandardPaths::findExecutable(u"jq"_s);
    ASSERT_FALSE(jq.isEmpty()) << "jq is missing: run scripts/setup";
    const QString path = TestSupport::fixturePath(u"json/"_s + QString::fromUtf8(GetParam()));

    QProcess process;
    process.start(jq, {u"-S"_s, u"-c"_s, u"."_s, path});
    ASSERT_TRUE(process.waitForFinished(30000)) << process.errorString().toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QByteArray expected = process.readAllStandardOutput();

    const JSONValue value = JSONValue::fromData(TestSupport::readFixture(u"json/"_s + QString::fromUtf8(GetParam())));
    EXPECT_EQ(value.data() + '\n', expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JqAgreement,
                         ::testing::Values("issues.json", "unicode-keys.json", "numbers.json", "scalar.json"));

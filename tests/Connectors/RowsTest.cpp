/*
 * Checks how result rows become identity keys, how key columns are resolved, and how stored rows
 * turn into tables and JSON. A key is the lower-case hex SHA-256 of the chosen cells, each written
 * as a tagged, length-prefixed piece ending in byte 0x1F. Column names are resolved to positions
 * first, keys are built from those positions, and entering() then compares a list of keys with the
 * ones already known. The expected digests come partly from fixed values and partly from a Python
 * script that builds the same bytes on its own, so a change to the byte layout fails here even if
 * the C++ stays consistent with itself.
 */
#include "Connectors/Rows.h"
#include "Support/JSONValue.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

namespace {

QString hexOf(const char *text)
{
    return QString::fromLatin1(text);
}

// The rows go in as given, so a test can pass rows shorter or longer than the list of names to
// exercise absent and surplus cells.
ResultSet rowsTable(QStringList names, QList<ResultRow> rows)
{
    QList<ResultColumn> columns;
    for (const QString &name : names)
        columns.append(ResultColumn(name, QStringLiteral("TEXT")));
    return ResultSet(columns, std::move(rows), false);
}

// The row keys as an independent program computes them from the same cells:
// one list of keys per set of key positions, from a single run of python3.
QList<QStringList> pythonKeys(const QList<ResultRow> &rows, const QList<QList<qsizetype>> &positionSets)
{
    QJsonArray jsonRows;
    for (const ResultRow &row : rows) {
        QJsonArray cells;
        // An absent cell travels as JSON null and an empty one as "", which lets the script tell
        // them apart with its "is not None" test.
        for (const ResultCell &cell : row)
            cells.append(cell ? QJsonValue(*cell) : QJsonValue(QJsonValue::Null));
        jsonRows.append(cells);
    }
    QJsonArray jsonSets;
    for (const QList<qsizetype> &positions : positionSets) {
        QJsonArray set;
        // The cast settles which QJsonValue constructor is used, whatever integer type qsizetype
        // is on the platform.
        for (qsizetype p : positions)
            set.append(qint64(p));
        jsonSets.append(set);
    }
    const QByteArray input = QJsonDocument(QJsonObject{{QStringLiteral("rows"), jsonRows},
                                                       {QStringLiteral("sets"), jsonSets}})
                                 .toJson(QJsonDocument::Compact);
    // A present cell becomes S, its length in UTF-8 bytes, a colon and the bytes; an absent one,
    // or a position past the end of the row, becomes N. So é gives S2: and then C3 A9, though it
    // is one character. The literal is raw, so Python itself, not the C++ compiler, turns \x1f
    // into the separator byte. An empty position set hashes no bytes at all.
    const char *script = R"(
import hashlib, json, sys
data = json.loads(sys.stdin.buffer.read().decode("utf-8"))
for positions in data["sets"]:
    keys = []
    for row in data["rows"]:
        out = b""
        for p in positions:
            if p < len(row) and row[p] is not None:
                b = row[p].encode("utf-8")
                out += b"S" + str(len(b)).encode("ascii") + b":" + b
            else:
                out += b"N"
            out += b"\x1f"
        keys.append(hashlib.sha256(out).hexdigest())
    print(" ".join(keys))
)";
    QProcess python;
    // The script goes in through -c, which leaves standard input free for the JSON data.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    // An empty answer fails the caller's size check, so a Python that cannot start is reported
    // there and not mistaken for matching keys.
    if (!python.waitForStarted())
        return {};
    python.write(input);
    // The script reads its input up to the end of the stream. Without this close it would wait for
    // more, and the wait below, which has no time limit, would not return.
    python.closeWriteChannel();
    python.waitForFinished(-1);
    QList<QStringList> sets;
    // Each position set prints one line. Skipping empty parts drops the piece after the last line
    // break, which would otherwise count as one more set.
    const QStringList lines = QString::fromLatin1(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        sets.append(line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    return sets;
}

} // namespace

TEST(ResultColumnTest, StoresTheTypeInLowerCase)
{
    // The type is folded to lower case while the name keeps its spelling.
    EXPECT_EQ(ResultColumn(QStringLiteral("At"), QStringLiteral("TIMESTAMP_LTZ")).type, QStringLiteral("timestamp_ltz"));
    EXPECT_EQ(ResultColumn(QStringLiteral("At"), QStringLiteral("TIMESTAMP_LTZ")).name, QStringLiteral("At"));
}

TEST(RowIdentityTest, KeysMatchTheWrittenExamples)
{
    // The last row holds a null QString inside a present cell. That is empty text, not an absent
    // cell, so it is keyed as S0: and not as N.
    const ResultSet result = rowsTable({QStringLiteral("A")}, {{QStringLiteral("abc")}, {std::nullopt}, {},
                                                           {QString(QChar(0x00E9))}, {QString()}});
    // An empty list of key columns means all columns of the result, here just A.
    const QStringList keys = RowIdentity::keys(result, {});
    const QStringList expected = {
        hexOf("c1e5d52f2b255f2ffb0272ed4dbbd8e74f635ab76e2431f13d0f90fd5765283d"), // S3:abc 1F
        hexOf("78a858cfdfc790fda57b8f7c14abaf35f90068cbb2fef24a15910a84f9133890"), // N 1F
        hexOf("78a858cfdfc790fda57b8f7c14abaf35f90068cbb2fef24a15910a84f9133890"), // a short row: N 1F
        hexOf("005de771ca162ca5ce6a8d13e8f97e9daa08a4197adf413900fd9c58a17d95f7"), // S2: C3 A9 1F
        hexOf("0c71c0ff223674190cc4eb6cb3ef5edf0f1615155f0c0333aa2fdfa2d931281d"), // S0: 1F
    };
    EXPECT_EQ(keys, expected);
}

TEST(RowIdentityTest, KeysAgreeWithAnIndependentSha256ByteForByte)
{
    // A machine without Python skips this comparison; the fixed digests in the test above still
    // hold the byte layout there.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    // The cells are picked for their encodings. The precomposed é takes 2 bytes and e with a
    // combining accent takes 3, so normalising the text would change a key. The emoji is a
    // surrogate pair in UTF-16 but 4 bytes in UTF-8, which makes its cell S10: with the space and
    // the word. No position goes beyond 2, so the fourth cell of the last row must leave its key
    // unchanged.
    const QList<ResultRow> rows = {
        {QStringLiteral("abc"), QStringLiteral(""), std::nullopt},
        {QString(QChar(0x00E9)), QStringLiteral("e\u0301"), QStringLiteral(" padded ")},
        {QString::fromUtf8("\xF0\x9F\x98\x80 emoji"), QStringLiteral("line\nbreak"), QString(1000, QLatin1Char('x'))},
        {QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97")},
        {},
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("ignored extra")},
    };
    const ResultSet result = rowsTable({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, rows);
    // Entry i here and entry i of keyColumnSets describe the same choice, once as positions and
    // once as names: C and a are 2 and 0, b and B are both 1. A repeated column is hashed twice.
    // Keep the two lists in step when adding a case.
    const QList<QList<qsizetype>> positionSets = {{0, 1, 2}, {2, 0}, {1, 1}, {}};
    const QList<QStringList> keyColumnSets = {
        {}, {QStringLiteral("C"), QStringLiteral("a")}, {QStringLiteral("b"), QStringLiteral("B")}, {}};
    const QList<QStringList> expectedSets = pythonKeys(rows, positionSets);
    // This has to stop the test, because the loop indexes expectedSets by the size of
    // positionSets.
    ASSERT_EQ(expectedSets.size(), positionSets.size()) << "python3 gave no keys";
    for (qsizetype i = 0; i < positionSets.size(); ++i) {
        const QStringList &expected = expectedSets[i];
        ASSERT_EQ(expected.size(), rows.size());
        // keys() reads an empty name list as all columns, so a key over no positions can come only
        // from a result without columns. This case therefore needs a result of its own.
        if (positionSets[i].isEmpty()) {
            // An answer without columns keys every row by the empty input.
            const ResultSet empty(QList<ResultColumn>{}, rows, false);
            EXPECT_EQ(RowIdentity::keys(empty, {}), expected);
            EXPECT_EQ(expected[0], hexOf("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        } else {
            EXPECT_EQ(RowIdentity::keys(result, keyColumnSets[i]), expected) << "key set " << i;
        }
    }
}

// The leading tag keeps the two apart: empty text is S0: and an absent cell is N. A cell holding
// the letter N is no danger either, since it is written S1:N.
TEST(RowIdentityTest, EmptyAndAbsentCellsNeverCollide)
{
    const ResultSet result = rowsTable({QStringLiteral("a")}, {{QStringLiteral("")}, {std::nullopt}});
    const QStringList keys = RowIdentity::keys(result, {});
    EXPECT_NE(keys[0], keys[1]);
    // A short row reads as absent cells.
    EXPECT_EQ(RowIdentity::keys(rowsTable({QStringLiteral("a")}, {{}}), {})[0], keys[1]);
}

// The pieces are joined in the order the key columns are named: a, b gives S1:1 then S1:2, and b,
// a gives them the other way round. Keys stored under one order do not match keys made under
// another, while naming all columns in result order equals naming none.
TEST(RowIdentityTest, KeyColumnOrderChangesTheKey)
{
    const ResultSet result =
        rowsTable({QStringLiteral("a"), QStringLiteral("b")}, {{QStringLiteral("1"), QStringLiteral("2")}});
    const QStringList ba = RowIdentity::keys(result, {QStringLiteral("b"), QStringLiteral("a")});
    const QStringList ab = RowIdentity::keys(result, {QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_NE(ba, ab);
    EXPECT_EQ(ab, RowIdentity::keys(result, {}));
    EXPECT_EQ(RowIdentity::columnIndices({QStringLiteral("b"), QStringLiteral("a")}, result.columns),
              (QList<qsizetype>{1, 0}));
}

TEST(RowIdentityTest, KeyColumnsMatchWithoutRegardToCaseOnly)
{
    const QList<ResultColumn> columns = {ResultColumn(QStringLiteral("ID"), QStringLiteral("number")),
                                         ResultColumn(QStringLiteral("Name"), QStringLiteral("text")),
                                         ResultColumn(QStringLiteral("id"), QStringLiteral("text"))};
    // Both ID and id match here; the first one in column order wins.
    EXPECT_EQ(RowIdentity::columnIndices({QStringLiteral("Id")}, columns), (QList<qsizetype>{0}));
    // One index comes back for each requested name, so a name given twice yields its position
    // twice.
    EXPECT_EQ(RowIdentity::columnIndices({QStringLiteral("name"), QStringLiteral("name")}, columns),
              (QList<qsizetype>{1, 1}));
    try {
        // Names are compared without trimming. Name alone would resolve, but one unknown name
        // makes the whole call throw.
        RowIdentity::columnIndices({QStringLiteral("Name"), QStringLiteral(" Id")}, columns);
        FAIL() << "a key with a leading space matched a column";
    } catch (const RowIdentityError &error) {
        EXPECT_EQ(error.key(), QStringLiteral(" Id"));
        // The double space is correct: one belongs to the sentence and one to the key, which is
        // quoted exactly as given. The columns are listed in result order with their own spelling.
        EXPECT_EQ(error.message(), QStringLiteral("Key column  Id is not in the result. Columns: ID, Name, id."));
    }
}

// The result has a row, yet keys() throws instead of returning a partial list, so a caller gets
// keys for all rows or none. With no columns the list in the message is empty and just its full
// stop remains.
TEST(RowIdentityTest, MissingKeyColumnStopsAllRows)
{
    const ResultSet empty(QList<ResultColumn>{}, {{QStringLiteral("x")}}, false);
    try {
        RowIdentity::keys(empty, {QStringLiteral("ID")});
        FAIL() << "no error";
    } catch (const RowIdentityError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Key column ID is not in the result. Columns: ."));
        EXPECT_TRUE(error.available().isEmpty());
    }
}

TEST(RowIdentityTest, EnteringReportsFirstOfEachNewKey)
{
    const QStringList keys = {QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k1"), QStringLiteral("k3")};
    // The answer holds positions in the key list, not keys. k1 enters at 0, k2 is already known,
    // the second k1 is a repeat, and k3 enters at 3.
    EXPECT_EQ(RowIdentity::entering(keys, {QStringLiteral("k2")}), (QList<qsizetype>{0, 3}));
    EXPECT_EQ(RowIdentity::entering(keys, {}), (QList<qsizetype>{0, 1, 3}));
    EXPECT_TRUE(RowIdentity::entering(keys, {QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3")}).isEmpty());
}

TEST(ResultSetTest, RebuildsTableFromStoredRows)
{
    const QList<NewRow> rows = {
        {QStringLiteral("1"), QStringLiteral("t1"), {{QStringLiteral("x"), QStringLiteral("x1")}, {QStringLiteral("y"), QStringLiteral("y1")}}},
        {QStringLiteral("2"), QStringLiteral("t2"),
         {{QStringLiteral("y"), QStringLiteral("y2")}, {QStringLiteral("z"), QStringLiteral("z2")}, {QStringLiteral("y"), QStringLiteral("later")}}},
    };
    // Columns are the union of the field names in the order they first appear: x and y from the
    // first row, then z from the second. Their type is text throughout.
    const ResultSet rebuilt = ResultSet::fromRows(rows);
    const QList<ResultColumn> columns = {ResultColumn(QStringLiteral("x"), QStringLiteral("text")),
                                         ResultColumn(QStringLiteral("y"), QStringLiteral("text")),
                                         ResultColumn(QStringLiteral("z"), QStringLiteral("text"))};
    EXPECT_EQ(rebuilt.columns, columns);
    EXPECT_EQ(rebuilt.rows[0], (ResultRow{QStringLiteral("x1"), QStringLiteral("y1"), std::nullopt}));
    // The second row has no x, which becomes an absent cell. It names y twice, and the first value
    // is kept, not "later"; values() follows the same rule below.
    EXPECT_EQ(rebuilt.rows[1], (ResultRow{std::nullopt, QStringLiteral("y2"), QStringLiteral("z2")}));
    EXPECT_FALSE(rebuilt.isTruncated);
    EXPECT_EQ(rows[1].values().value(QStringLiteral("y")), QStringLiteral("y2"));
    EXPECT_TRUE(ResultSet::fromRows({}).columns.isEmpty());
}

TEST(NewRowTest, JsonRoundTripsAndRequiresEveryKey)
{
    // The fields are deliberately out of alphabetical order: the array must keep b before a, while
    // the keys of each JSON object come out sorted.
    const NewRow row{QStringLiteral("abc"), QStringLiteral("Title \"quoted\""),
                     {{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("1")}}};
    const QByteArray bytes = row.toJSON().data();
    EXPECT_EQ(bytes, QByteArrayLiteral(R"({"fields":[{"name":"b","value":"2"},{"name":"a","value":"1"}],"id":"abc","title":"Title \"quoted\""})"));
    const JSONValue parsed = JSONValue::fromData(bytes);
    EXPECT_EQ(JsonReader(parsed).decode<NewRow>(), row);

    // The first three each lack one required key. The others have a field without a value, a
    // number where text belongs, an object in place of the array, and a null id. Decoding must
    // throw for each and not fill in a default.
    const QList<QByteArray> broken = {
        R"({"fields":[],"title":"t"})",
        R"({"fields":[],"id":"x"})",
        R"({"id":"x","title":"t"})",
        R"({"fields":[{"name":"a"}],"id":"x","title":"t"})",
        R"({"fields":[{"name":"a","value":1}],"id":"x","title":"t"})",
        R"({"fields":{},"id":"x","title":"t"})",
        R"({"fields":[],"id":null,"title":"t"})",
    };
    for (const QByteArray &json : broken) {
        const JSONValue value = JSONValue::fromData(json);
        EXPECT_THROW(JsonReader(value).decode<NewRow>(), JSONDecodingError) << json.constData();
    }
}

// keys() builds every row's bytes in one reused buffer and digest context;
// it must give exactly the one-row key() for every kind of text.
TEST(RowIdentity, KeysOfAWholeResultMatchTheOneRowKey)
{
    ResultSet result = rowsTable({QStringLiteral("id"), QStringLiteral("Name"), QStringLiteral("note")},
                             {{QStringLiteral("1"), QStringLiteral("Ada"), QStringLiteral("<null>")},
                              {QStringLiteral("2"), QString(), QStringLiteral("na\u00efve \u6f22\u5b57 \U0001F600")},
                              {QStringLiteral("3")},
                              {},
                              {QStringLiteral("4"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("extra")},
                              {std::nullopt, QStringLiteral("n"), std::nullopt}});
    // Unpaired surrogates are built from QChar values because valid text cannot contain them; both
    // paths have to encode them alike. The 1000 é characters take 2000 bytes in UTF-8, so a length
    // counted in characters would show.
    result.rows.append({QString(QChar(0xD800)), QString(QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b")),
                        QString(1000, QChar(0xE9))});
    // Shorter rows follow the long one, so bytes left in the reused buffer would alter their keys.
    // The cells also switch from ASCII to wider characters midway and end on an unpaired high
    // surrogate.
    result.rows.append({QStringLiteral("abcd\u00e9"), QStringLiteral("\u6771\u4eac"), QStringLiteral("ab") + QChar(0xDBFF)});
    // U+07FF is the last character of two UTF-8 bytes, U+0800 the first of three and U+FFFF the
    // last of three, which puts both sides of each length boundary under test.
    result.rows.append({QStringLiteral("abcd"), QStringLiteral("\u07ff\u0800\uffff"), QString(200, QChar(u'x'))});
    for (const QStringList &columns : {QStringList(), QStringList{QStringLiteral("NAME")},
                                       QStringList{QStringLiteral("note"), QStringLiteral("id")}}) {
        SCOPED_TRACE(columns.join(u',').toStdString());
        // key() takes positions where keys() takes names, so the names are resolved once and the
        // positions reused for each row.
        const QList<qsizetype> positions = RowIdentity::columnIndices(columns, result.columns);
        QStringList oneByOne;
        for (const ResultRow &row : result.rows)
            oneByOne.append(RowIdentity::key(row, positions));
        EXPECT_EQ(RowIdentity::keys(result, columns), oneByOne);
    }
    EXPECT_THROW(RowIdentity::keys(result, {QStringLiteral("sku")}), RowIdentityError);
    EXPECT_TRUE(RowIdentity::keys(ResultSet(), {}).isEmpty());
}

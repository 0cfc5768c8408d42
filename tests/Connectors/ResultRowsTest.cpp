// The compact rows of a result: what goes in as texts or received bytes
// comes out as the same texts, the key bytes are the texts' UTF-8, and an
// absent cell holds no text.

#include "Connectors/Rows.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QList<ResultRow> ragged = {
    {u"1"_s, u"Ada"_s, std::nullopt},
    {u"2"_s, QString(), u"na\u00efve \u6f22\u5b57 \U0001F600"_s},
    {u"3"_s},
    {},
    {std::nullopt, std::nullopt},
    // Lone surrogates, which a provider's JSON can hold, come back unchanged.
    {QString(QChar(0xD800)), u"a"_s + QChar(0xDC00) + u"b"_s, u"ab"_s + QChar(0xDBFF), u"\u07ff\u0800\uffff"_s},
    {QString(300, QChar(u'x')), u""_s},
};

} // namespace

TEST(ResultRows, HoldTextsAsGivenAndAnswerTheirUTF8)
{
    const ResultRows rows(ragged);
    ASSERT_EQ(rows.size(), ragged.size());
    EXPECT_EQ(rows.toList(), ragged);
    EXPECT_EQ(rows, ragged);
    qsizetype index = 0;
    for (const ResultRow &row : rows) {
        ASSERT_EQ(row, ragged[index]) << index;
        ASSERT_EQ(rows.cellCount(index), row.size());
        for (qsizetype c = 0; c < row.size() + 1; ++c) {
            const ResultCell expected = c < row.size() ? row[c] : std::nullopt;
            EXPECT_EQ(rows.cell(index, c), expected) << index << "," << c;
            EXPECT_EQ(rows.isAbsent(index, c), !expected) << index << "," << c;
            const std::optional<QByteArray> bytes = rows.utf8(index, c);
            EXPECT_EQ(bytes.has_value(), expected.has_value());
            if (bytes)
                EXPECT_EQ(*bytes, expected->toUtf8()) << index << "," << c;
        }
        ++index;
    }

    // Cutting, inserting and removing keep the other rows whole.
    EXPECT_EQ(rows.mid(1, 3), ragged.mid(1, 3));
    EXPECT_EQ(rows.mid(5), ragged.mid(5));
    EXPECT_TRUE(rows.mid(7).isEmpty());
    ResultRows edited = rows;
    edited.insert(2, {u"new"_s, std::nullopt});
    QList<ResultRow> expected = ragged;
    expected.insert(2, {u"new"_s, std::nullopt});
    EXPECT_EQ(edited, expected);
    edited.removeLast();
    expected.removeLast();
    EXPECT_EQ(edited, expected);
    edited.append({u"z"_s});
    expected.append({u"z"_s});
    EXPECT_EQ(edited.toList(), expected);
    EXPECT_NE(edited, rows);
}

TEST(ResultRows, ReceivedBytesReadAsQtReadsThem)
{
    // Valid UTF-8 is kept as received; anything else is read as
    // QString::fromUtf8 reads it, and its key bytes are that text's UTF-8.
    const QList<QByteArray> received = {
        "", "plain ascii text, longer than eight bytes", "caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac",
        "\xf0\x9f\x98\x80 smile", "\xef\xbb\xbf" "bom first", "\xef\xbf\xbe\xef\xbf\xbf", "\xf4\x8f\xbf\xbf",
        "bad \xff byte", "\xc0\xaf overlong", "\xe0\x80\xaf", "\xed\xa0\x80 surrogate", "\xf4\x90\x80\x80 too high",
        "cut \xe6\x97", "\xc3", "\x80 lone continuation", "12345678\xc3\xa9" "12345678\xf5", QByteArray("nul\0in", 6),
    };
    ResultRows rows;
    for (const QByteArray &bytes : received)
        rows.appendUTF8(bytes);
    rows.endRow();
    ASSERT_EQ(rows.cellCount(0), received.size());
    for (qsizetype i = 0; i < received.size(); ++i) {
        const QString read = QString::fromUtf8(received[i]);
        EXPECT_EQ(rows.cell(0, i), read) << i;
        EXPECT_EQ(rows.utf8(0, i), read.toUtf8()) << i;
    }
}

TEST(ResultRows, AnAbsentCellHoldsNoText)
{
    // 4,096 absent cells a row cost their offsets alone.
    ResultRows rows;
    for (int row = 0; row < 1000; ++row) {
        for (int cell = 0; cell < 4096; ++cell)
            rows.appendAbsent();
        rows.endRow();
    }
    EXPECT_EQ(rows.memoryUse(), qint64(1000) * (4096 + 1) * 4);
    EXPECT_EQ(rows.cell(999, 4095), std::nullopt);
    EXPECT_EQ(rows.at(500), ResultRow(4096, std::nullopt));

    // A table of a million rows of a few short cells stays near its text.
    ResultRows many;
    qint64 text = 0;
    for (int row = 0; row < 1000000; ++row) {
        const QByteArray id = QByteArray::number(row);
        many.appendUTF8(id);
        many.appendUTF8("name");
        many.appendAbsent();
        many.endRow();
        text += id.size() + 4;
    }
    EXPECT_EQ(many.memoryUse(), text + qint64(1000000) * 4 * 4);
    EXPECT_EQ(many[123456], (ResultRow{u"123456"_s, u"name"_s, std::nullopt}));
}

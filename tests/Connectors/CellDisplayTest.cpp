/*
 * Checks how raw result cells become text for people and for CSV files. A cell arrives as optional
 * text with a column type, and the formatter turns encoded dates and times into readable ones,
 * leaving text it cannot read as it was. Titles and CSV output build on the same formatting, which
 * is why their date columns show days instead of numbers. The zone is passed in throughout and
 * matters only for some timestamp types.
 */
#include "Connectors/CellDisplay.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

QString shown(const char *cell, const char *type, const QTimeZone &zone = QTimeZone::utc())
{
    return CellFormatter::display(QString::fromUtf8(cell), QString::fromLatin1(type), zone);
}

} // namespace

TEST(CellFormatterTest, ShowsCellsByColumnType)
{
    struct Case {
        const char *cell;
        const char *type;
        const char *expected;
    };
    // Dates are days since 1970-01-01, so 19791 gives 2024-03-09; times and timestamps are
    // seconds. A fraction is dropped, and type names ignore case. For timestamp_tz the second
    // number is the offset in minutes plus 1440: 1500 means +01:00 and 1140 means -05:00. The
    // offset 307445734561827300, less 1440 and times 60, would wrap in 64 bits to -16 seconds and
    // look valid, so the range has to be checked before multiplying.
    const QList<Case> cases = {
        {"0", "date", "1970-01-01"},
        {"-1", "date", "1969-12-31"},
        {"19791", "DATE", "2024-03-09"},
        {"0.5", "date", "1970-01-01"},
        {" 1", "date", " 1"},
        {"1 day", "date", "1 day"},
        {"61", "time", "00:01:01"},
        {"45296.999", "time", "12:34:56"},
        {"1709980200", "timestamp_ntz", "2024-03-09 10:30:00"},
        {"1709980200.5", "TIMESTAMP_LTZ", "2024-03-09 10:30:00"},
        {"0 1500", "timestamp_tz", "1970-01-01 01:00:00 +01:00"},
        {"0  1500", "timestamp_tz", "1970-01-01 01:00:00 +01:00"},
        {"1709980200 1140", "timestamp_tz", "2024-03-09 05:30:00 -05:00"},
        {"0 +1770", "timestamp_tz", "1970-01-01 05:30:00 +05:30"},
        {"0", "timestamp_tz", "0"},
        {"0 1500 1", "timestamp_tz", "0 1500 1"},
        {"0 99999", "timestamp_tz", "0 99999"},
        // Offsets far out of range are not multiplied into a wrapped small one.
        {"0 307445734561827300", "timestamp_tz", "0 307445734561827300"},
        {"0 9223372036854775807", "timestamp_tz", "0 9223372036854775807"},
        {"0 -9223372036854775808", "timestamp_tz", "0 -9223372036854775808"},
        {"2024-03-09T10:30:00Z", "databricks:timestamp", "2024-03-09 10:30:00"},
        {"2024-03-09", "databricks:timestamp", "2024-03-09"},
        {"1e3", "time", "00:16:40"},
        {"nan", "time", "nan"},
        {"12,5", "timestamp_ntz", "12,5"},
        {"hello", "varchar", "hello"},
        {"2024-03-09", "text", "2024-03-09"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown(c.cell, c.type), QString::fromUtf8(c.expected)) << c.cell << " as " << c.type;
    // Called directly because shown() takes plain text and cannot pass a missing cell. The column
    // type makes no difference to NULL.
    EXPECT_EQ(CellFormatter::display(std::nullopt, QStringLiteral("date"), QTimeZone::utc()), QStringLiteral("NULL"));
    EXPECT_EQ(CellFormatter::display(std::nullopt, QStringLiteral("text"), QTimeZone::utc()), QStringLiteral("NULL"));
}

TEST(CellFormatterTest, OnlyLocalTimestampsFollowTheZone)
{
    const QTimeZone tokyo("Asia/Tokyo");
    // Tokyo is nine hours ahead of UTC, so 10:30 becomes 19:30.
    EXPECT_EQ(shown("1709980200", "timestamp_ltz", tokyo), QStringLiteral("2024-03-09 19:30:00"));
    EXPECT_EQ(shown("1709980200", "timestamp_ltz"), QStringLiteral("2024-03-09 10:30:00"));
    EXPECT_EQ(shown("2024-03-09T10:30:00Z", "databricks:timestamp", tokyo), QStringLiteral("2024-03-09 19:30:00"));
    // Compares the two zones with each other instead of with a fixed text, so the cell need not be
    // a sensible date or time of day for these types.
    for (const char *type : {"timestamp_ntz", "time", "date"})
        EXPECT_EQ(shown("1709980200", type, tokyo), shown("1709980200", type)) << type;
}

TEST(TitleTemplateTest, RendersPlaceholdersAndTheDefaultTitle)
{
    const QList<ResultColumn> columns = {ResultColumn(QStringLiteral("a"), QStringLiteral("text")),
                                         ResultColumn(QStringLiteral("b"), QStringLiteral("text")),
                                         ResultColumn(QStringLiteral("Created"), QStringLiteral("date")),
                                         ResultColumn(QStringLiteral("d"), QStringLiteral("text"))};
    // One cell shorter than the column list: d has no cell at all, while b has one that is null.
    // Both read as NULL in a template.
    const ResultRow row = {QStringLiteral("1"), std::nullopt, QStringLiteral("0")};
    const QTimeZone utc = QTimeZone::utc();
    const QString dot = QStringLiteral("  \u00B7  ");
    // Without a template the title joins column names and formatted values, and d, which has no
    // cell, does not appear.
    EXPECT_EQ(TitleTemplate::render(std::nullopt, columns, row, utc),
              QStringLiteral("a 1") + dot + QStringLiteral("b NULL") + dot + QStringLiteral("Created 1970-01-01"));
    EXPECT_EQ(TitleTemplate::render(std::nullopt, columns.mid(0, 1), row, utc), QStringLiteral("a 1"));
    EXPECT_EQ(TitleTemplate::render(std::nullopt, {}, row, utc), QString());

    struct Case {
        const char16_t *titleTemplate;
        const char16_t *expected;
    };
    // An empty template gives an empty title, unlike a missing one. Names ignore case and
    // surrounding whitespace, including the wide space U+2003. A placeholder naming no column
    // keeps its braces and spacing. In "{a{b}" the name runs from the first opening brace to the
    // closing one, so "a{b" is looked up and not found.
    const QList<Case> cases = {
        {u"", u""},
        {u"{A} on {created}", u"1 on 1970-01-01"},
        {u"{ \u2003CREATED\t }", u"1970-01-01"},
        {u"{d} and {b}", u"NULL and NULL"},
        {u"{nosuch} stays", u"{nosuch} stays"},
        {u"{ nosuch }", u"{ nosuch }"},
        {u"open {a", u"open {a"},
        {u"{a} then {b", u"1 then {b"},
        {u"{a{b}", u"{a{b}"},
        {u"}{a}{", u"}1{"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.titleTemplate);
        EXPECT_EQ(TitleTemplate::render(text, columns, row, utc), QString::fromUtf16(c.expected)) << text.toStdString();
    }
}

TEST(CsvTest, QuotesOnlyWhatNeedsIt)
{
    const ResultSet result({ResultColumn(QStringLiteral("name"), QStringLiteral("text")),
                            ResultColumn(QStringLiteral("say \"hi\""), QStringLiteral("text")),
                            ResultColumn(QStringLiteral("day"), QStringLiteral("date"))},
                           {
                               {QStringLiteral("  padded"), QStringLiteral("a \"quote\""), QStringLiteral("0")},
                               {QStringLiteral("line\nfeed"), QStringLiteral("a,b"), std::nullopt},
                               {QStringLiteral("sep\u2028x")},
                               {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("1"), QStringLiteral("extra")},
                           },
                           false);
    // Commas, quotes and line breaks force quoting, and U+2028 counts as a line break; leading
    // spaces do not. Each record is fitted to the three columns: the row with one cell gets two
    // empty fields, and the fourth cell of the last row is dropped. A null cell is an empty field
    // here, not the word NULL.
    EXPECT_EQ(result.csv(QTimeZone::utc()),
              QStringLiteral("name,\"say \"\"hi\"\"\",day\r\n"
                             "  padded,\"a \"\"quote\"\"\",1970-01-01\r\n"
                             "\"line\nfeed\",\"a,b\",\r\n"
                             "\"sep\u2028x\",,\r\n"
                             "x,y,1970-01-02\r\n"));
    // The header and the two rows still give one line ending each, hence three.
    const ResultSet noColumns(QList<ResultColumn>{}, {{QStringLiteral("x")}, {}}, false);
    EXPECT_EQ(noColumns.csv(QTimeZone::utc()), QStringLiteral("\r\n\r\n\r\n"));
}

TEST(CsvTest, FormulasFromOutsideStayInert)
{
    struct Case {
        const char16_t *cell;
        const char16_t *safe;
    };
    // Spreadsheets may run a cell that begins with one of these characters as a formula, and a
    // leading apostrophe makes it text. Plain numbers are exempt, so -12 and +3.5e2 stay usable as
    // numbers, while "-" and "-e5" are not numbers and get the apostrophe. An equals sign further
    // inside does no harm.
    const Case cases[] = {
        {u"=HYPERLINK(\"http://x\")", u"'=HYPERLINK(\"http://x\")"},
        {u"+cmd|' /C calc'!A0", u"'+cmd|' /C calc'!A0"},
        {u"-2+3", u"'-2+3"},
        {u"@SUM(A1)", u"'@SUM(A1)"},
        {u"\tx", u"'\tx"},
        {u"\rx", u"'\rx"},
        {u"-", u"'-"},
        {u"-e5", u"'-e5"},
        {u"-12", u"-12"},
        {u"+3.5e2", u"+3.5e2"},
        {u"-.5", u"-.5"},
        {u"plain", u"plain"},
        {u"a=b", u"a=b"},
        {u"", u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CellFormatter::spreadsheetSafe(QString::fromUtf16(c.cell)), QString::fromUtf16(c.safe))
            << QString::fromUtf16(c.cell).toStdString();

    const ResultSet result({ResultColumn(QStringLiteral("=name"), QStringLiteral("text"))},
                           {{QStringLiteral("=1+1")}, {QStringLiteral("-7")}, {QStringLiteral("@a,b")}}, false);
    // Column names are treated like cells. The apostrophe is added before quoting and so lands
    // inside the quotes in "'@a,b".
    EXPECT_EQ(result.csv(QTimeZone::utc()), QStringLiteral("'=name\r\n'=1+1\r\n-7\r\n\"'@a,b\"\r\n"));
    // Keeping formulas switches off the apostrophe alone; the comma still forces quotes.
    EXPECT_EQ(result.csv(QTimeZone::utc(), ResultSet::Formulas::kept),
              QStringLiteral("=name\r\n=1+1\r\n-7\r\n\"@a,b\"\r\n"));
}

/*
 * Checks how a query result is shown as a table: column widths, the order of rows, the cap on
 * their number, and heights. RowsTableLayout does the calculations as plain functions, and
 * RowsTableModel exposes the outcome through roles for a view. New rows are recognised by keys
 * that RowIdentity builds from the key columns, so the same column names must be used when
 * building the keys and when ordering the rows.
 */
#include "Items/RowsTableLayout.h"
#include "Items/RowsTableModel.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

// Every column gets the same type and every cell the same text, so an expected width depends on
// one name and one cell. Zero rows leave a result with just its columns.
ResultSet table(const QStringList &names, const QString &type, qsizetype rows, const QString &cell)
{
    ResultSet result;
    for (const QString &name : names)
        result.columns.append(ResultColumn(name, type));
    for (qsizetype i = 0; i < rows; ++i) {
        ResultRow row;
        for (qsizetype c = 0; c < names.size(); ++c)
            row.append(cell);
        result.rows.append(row);
    }
    return result;
}

// Reduces ordered entries to their positions in the original result, so a reordering can be
// compared as a list of numbers.
QList<qsizetype> offsets(const QList<RowsTableLayout::Entry> &entries)
{
    QList<qsizetype> list;
    for (const auto &entry : entries)
        list.append(entry.offset);
    return list;
}

} // namespace

TEST(RowsTable, ColumnWidthsAreFittedWithinTheirBounds)
{
    // A width is the larger of 8.2 per header character and 7.3 per cell character, plus 4, held
    // between 56 and 300. For "id" over "abc" that is 20.4 against 25.9, so 56 applies; 60
    // characters would need 442, so 300 applies.
    const QTimeZone utc = QTimeZone::utc();
    // A two-letter name over short cells gets the minimum, not 2 × 8.2 + 4.
    EXPECT_EQ(RowsTableLayout::columnWidths(table({QStringLiteral("id")}, QStringLiteral("text"), 3, QStringLiteral("abc")), utc),
              QList<double>{56});
    // Cells of 60 characters reach the maximum.
    EXPECT_EQ(RowsTableLayout::columnWidths(table({QStringLiteral("note")}, QStringLiteral("text"), 2, QString(60, u'x')), utc),
              QList<double>{300});
    // 20 characters: 20 × 7.3 + 4; a long header wins over short cells.
    EXPECT_DOUBLE_EQ(RowsTableLayout::columnWidths(table({QStringLiteral("n")}, QStringLiteral("text"), 1, QString(20, u'x')), utc).first(),
                     20 * 7.3 + 4);
    EXPECT_DOUBLE_EQ(RowsTableLayout::columnWidths(table({QStringLiteral("a_rather_long_name")}, QStringLiteral("text"), 1, QStringLiteral("1")), utc).first(),
                     18 * 8.2 + 4);
    // No rows: the header alone decides.
    EXPECT_EQ(RowsTableLayout::columnWidths(table({QStringLiteral("id")}, QStringLiteral("text"), 0, {}), utc), QList<double>{56});
    // Only the first 200 rows count: a long cell in row 201 does not widen.
    ResultSet many = table({QStringLiteral("id")}, QStringLiteral("text"), 200, QStringLiteral("ab"));
    // If this row were counted, its 40 characters would ask for 40 × 7.3 + 4 = 296, well above the
    // expected 56.
    many.rows.append(ResultRow{QString(40, u'y')});
    EXPECT_EQ(RowsTableLayout::columnWidths(many, utc), QList<double>{56});
    // A missing cell counts as "NULL"; a short row gives missing cells.
    ResultSet ragged;
    ragged.columns = {ResultColumn(QStringLiteral("a"), QStringLiteral("text")), ResultColumn(QStringLiteral("b"), QStringLiteral("text"))};
    ragged.rows.append(ResultRow{QStringLiteral("x")});
    RowsTableModel model;
    model.set(ragged, {}, {}, utc);
    EXPECT_EQ(model.cells(0), (QStringList{QStringLiteral("x"), QStringLiteral("NULL")}));
    // The cell's text alone cannot tell a missing value from the word "NULL", so the model gives a
    // flag per column as well. value(1) is the second column, the one the short row lacks.
    EXPECT_EQ(model.data(model.index(0), RowsTableModel::MissingRole).toList().value(1).toBool(), true);
}

TEST(RowsTable, NewRowsComeFirstAndTheTableIsCapped)
{
    ResultSet result;
    result.columns = {ResultColumn(QStringLiteral("id"), QStringLiteral("text"))};
    for (int i = 0; i < 10; ++i)
        result.rows.append(ResultRow{QString::number(i)});
    // Gives one key per row in row order, so keys.at(3) belongs to row 3.
    const QStringList keys = RowIdentity::keys(result, {QStringLiteral("id")});
    const QSet<QString> fresh{keys.at(3), keys.at(7)};
    const auto ordered = RowsTableLayout::orderedRows(result, fresh, {QStringLiteral("id")});
    EXPECT_EQ(offsets(ordered), (QList<qsizetype>{3, 7, 0, 1, 2, 4, 5, 6, 8, 9}));
    EXPECT_TRUE(ordered.at(0).isNew && ordered.at(1).isNew && !ordered.at(2).isNew);

    RowsTableModel model;
    model.set(result, fresh, {QStringLiteral("id")});
    EXPECT_TRUE(model.marks());
    // Striping follows the shown position.
    EXPECT_FALSE(model.data(model.index(0), RowsTableModel::StripedRole).toBool());
    // The first two shown rows are rows 3 and 7 of the result, both odd. Striping by original
    // position would treat them alike, so these two checks tell the two rules apart.
    EXPECT_TRUE(model.data(model.index(1), RowsTableModel::StripedRole).toBool());
    // New keys that match no row draw no mark column.
    model.set(result, {QStringLiteral("nothing")}, {QStringLiteral("id")});
    EXPECT_FALSE(model.marks());
    // A key column that is not in the answer marks nothing and keeps the order.
    const auto unkeyed = RowsTableLayout::orderedRows(result, fresh, {QStringLiteral("missing")});
    EXPECT_EQ(offsets(unkeyed).first(), 0);
    EXPECT_FALSE(unkeyed.first().isNew);

    ResultSet big = table({QStringLiteral("id")}, QStringLiteral("text"), 501, QStringLiteral("1"));
    // One row over the limit is dropped, and the note appears for 501 rows but not for exactly
    // 500.
    EXPECT_EQ(RowsTableLayout::orderedRows(big, {}, {}).size(), 500);
    EXPECT_EQ(RowsTableLayout::note(501), QStringLiteral("Showing the first 500 of 501 rows. Export CSV for all of them."));
    EXPECT_EQ(RowsTableLayout::note(500), std::nullopt);
}

TEST(RowsTable, AlignmentAndHeight)
{
    EXPECT_TRUE(RowsTableLayout::isTrailing(QStringLiteral("fixed")));
    EXPECT_TRUE(RowsTableLayout::isTrailing(QStringLiteral("real")));
    EXPECT_FALSE(RowsTableLayout::isTrailing(QStringLiteral("text")));
    // Alignment follows particular type names: "number" is not among those set to the trailing
    // edge, although "fixed" and "real" are.
    EXPECT_FALSE(RowsTableLayout::isTrailing(QStringLiteral("number")));
    // 87 and 591 both fit 28 per row plus 31: 2 × 28 + 31 and 20 × 28 + 31. Twenty rows therefore
    // need 591, but the fixed height stops at 340, while contentHeight() reports the full amount.
    EXPECT_EQ(RowsTableLayout::fixedHeight(2), 87);
    EXPECT_EQ(RowsTableLayout::fixedHeight(20), 340);
    EXPECT_EQ(RowsTableLayout::contentHeight(20), 591);
}

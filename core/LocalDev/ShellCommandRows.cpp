/*
 * Reads a finished command's output as a table in one of three shapes. The line and JSON readings
 * first pass through a shared check that throws when a failing status comes with error text,
 * whereas the exit-status reading turns a failure into its one row. The JSON reading goes over the
 * array twice more after checking it: once to settle the columns and their types, once to fill the
 * cells, since a later object can add a column or widen a type.
 */
#include "LocalDev/ShellCommandRows.h"

#include "LocalDev/ShellCommand.h"
#include "Support/DecimalNumber.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Support/Whitespaces.h"
#include "Support/JSONValue.h"

#include <QtCore/QHash>

using namespace Qt::StringLiterals;

namespace {

// A failing status alone is not refused: with no error text the output is still read, so a search
// like grep, which exits with 1 when nothing matches, gives an empty table.
void refuseFailure(const ShellOutput &output)
{
    if (output.status == 0)
        return;
    const QString errors = output.errorText();
    if (!errors.isEmpty())
        throw ShellError::failed(output.status, errors);
}

bool isOnlyBlankBytes(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

// Numbers are parsed keeping their text as written, so "1.0" and "1E2" are
// still floating point here.
bool isWrittenAsFloatingPoint(const QString &written)
{
    return written.contains(u'.') || written.contains(u'e') || written.contains(u'E');
}

// Null, arrays and objects fall to text along with strings, so a null beside integers turns the
// whole column into text.
QString typeOf(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::boolean:
        return u"boolean"_s;
    case JSONValue::Kind::number:
        return isWrittenAsFloatingPoint(value.numberValue()) ? u"real"_s : u"fixed"_s;
    default:
        return u"text"_s;
    }
}

// Types only widen. A column holding 1, then 2.5, then "x" goes from fixed to real to text, and
// once it is text it stays so.
QString mergedType(const QString &kept, const QString &met)
{
    if (kept == met)
        return kept;
    const auto numeric = [](const QString &type) { return type == u"fixed" || type == u"real"; };
    if (numeric(kept) && numeric(met))
        return u"real"_s;
    return u"text"_s;
}

// A null pointer means the object lacks the key; it gives the same empty cell as a JSON null.
ResultCell cellText(const JSONValue *value)
{
    if (!value || value->isNull())
        return std::nullopt;
    switch (value->kind()) {
    case JSONValue::Kind::string:
        return value->stringValue();
    case JSONValue::Kind::boolean:
        return value->boolValue() ? u"true"_s : u"false"_s;
    case JSONValue::Kind::number: {
        // A cell shows the number as any JSON value does: integers as their
        // digits, floating point in the shortest form.
        const QString &written = value->numberValue();
        if (!isWrittenAsFloatingPoint(written))
            return written;
        // Text that does not parse as a double shows as zero.
        return JSONValue::numberText(Text::parseDecimalDouble(written).value_or(0.0));
    }
    default:
        return value->serialized(JSONFormat::compact);
    }
}

} // namespace

namespace ShellRows {

ResultSet lines(const ShellOutput &output)
{
    refuseFailure(output);
    QList<ResultRow> rows;
    for (const QString &line : Text::splitLines(output.text())) {
        // Trimming serves the blank test alone; the row keeps the line with its indentation.
        if (Text::trimmedWhitespaces(line).isEmpty())
            continue;
        rows.append(ResultRow{line});
    }
    return ResultSet({ResultColumn(u"LINE"_s, u"text"_s)}, std::move(rows), false);
}

ResultSet exitCode(const ShellOutput &output)
{
    QList<ResultRow> rows;
    if (output.status != 0) {
        QString message = output.errorText();
        // Many commands report failure on standard output, so that text stands in when the error
        // text is empty.
        if (message.isEmpty())
            message = Text::trimmedWhitespaceAndNewlines(output.text());
        rows.append(ResultRow{QString::number(output.status), message});
    }
    return ResultSet({ResultColumn(u"EXIT_CODE"_s, u"fixed"_s), ResultColumn(u"OUTPUT"_s, u"text"_s)},
                     std::move(rows), false);
}

ResultSet json(const ShellOutput &output)
{
    refuseFailure(output);
    // No output counts as no rows, not as unreadable JSON; the result then has no columns either.
    if (isOnlyBlankBytes(output.output))
        return {};
    const std::optional<JSONValue> parsed = JSONValue::parseKeepingNumberText(output.output);
    if (!parsed)
        throw ShellError::unreadable(
            u"The command's output is not JSON. JSON rows reads a JSON array of objects, like "
            u"[{\"id\": 1, \"name\": \"backup\"}]."_s);
    if (!parsed->isArray())
        throw ShellError::unreadable(
            u"The command's output is JSON but not an array. JSON rows reads an array of objects, like [{\"id\": 1}]."_s);
    const JSONValue::Array &elements = parsed->arrayValue();
    // Checked before any row is built, because the loops below call objectValue() without looking
    // at the kind again.
    for (const JSONValue &element : elements) {
        if (!element.isObject())
            throw ShellError::unreadable(
                u"The JSON array holds something other than objects. Each row is an object, like {\"id\": 1}."_s);
    }

    // The list holds the column order, which a hash does not keep. [{"b": 1}, {"a": 2, "b": 2.5}]
    // gives b as real, then a as fixed.
    QStringList names;
    QHash<QString, QString> types;
    for (const JSONValue &element : elements) {
        // An object's members are kept sorted, so its names come in order.
        for (const JSONMember &member : element.objectValue()) {
            const QString type = typeOf(member.value);
            auto found = types.find(member.name);
            if (found == types.end()) {
                names.append(member.name);
                types.insert(member.name, type);
            } else {
                *found = mergedType(*found, type);
            }
        }
    }
    QList<ResultColumn> columns;
    for (const QString &name : std::as_const(names))
        columns.append(ResultColumn(name, types.value(name)));
    QList<ResultRow> rows;
    for (const JSONValue &element : elements) {
        ResultRow row;
        for (const QString &name : std::as_const(names))
            row.append(cellText(element.objectValue().find(name)));
        rows.append(row);
    }
    return ResultSet(std::move(columns), std::move(rows), false);
}

} // namespace ShellRows

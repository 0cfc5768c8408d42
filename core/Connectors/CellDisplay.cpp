/*
 * Turns the raw cells of a result into text for display, for a row's title and for CSV. displayed
 * does the shared work: it recognises the date and time types and gives nothing for other types or
 * for a cell it cannot read, in which case its callers fall back to the raw text. display then
 * passes the text through Text::shown, whereas exported, used by csv, leaves the characters alone.
 * render builds titles out of what display returns.
 */
#include "Connectors/CellDisplay.h"

#include "Support/Times.h"
#include "Support/DecimalNumber.h"
#include "Support/ShownText.h"
#include "Support/Text.h"
#include "Support/Whitespaces.h"

#include <QtCore/QTimeZone>

#include <cmath>

namespace {

// Offsets a fixed-offset zone may carry; beyond them a timestamp is not shown
// as a date.
constexpr int kLargestOffsetSeconds = 18 * 3600;

// A moment `seconds` after 1970 (fractions of a millisecond dropped toward
// the past, as a clock shows them), or nothing beyond what a date can hold.
std::optional<QDateTime> momentAfterEpoch(double seconds)
{
    const double milliseconds = std::floor(seconds * 1000.0);
    // Rejects infinity and NaN, and keeps the value below the largest qint64, about 9.22e18, since
    // converting a larger double is undefined.
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) >= 9.0e18)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), QTimeZone::utc());
}

QString formatted(const QDateTime &moment, const char *pattern, const QTimeZone &zone)
{
    return DateText::formatter(QString::fromLatin1(pattern), zone).string(moment);
}

std::optional<QString> displayedTimestampTZ(const QString &cell)
{
    // The cell holds two numbers, seconds since 1970 and an offset in minutes with 1440 added: "0
    // 1500" is the start of 1970 seen 60 minutes ahead of UTC, so 01:00:00.
    const QStringList parts = cell.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<double> seconds = Text::parseDecimalDouble(parts[0]);
    const std::optional<qint64> encoded = Text::parseInteger(parts[1], true);
    if (!seconds || !encoded)
        return std::nullopt;
    // The offset comes from the server: bounded before any arithmetic, so a
    // huge number cannot overflow.
    if (*encoded < 1440 - kLargestOffsetSeconds / 60 || *encoded > 1440 + kLargestOffsetSeconds / 60)
        return std::nullopt;
    // The check above lets 360 to 2520 through, so this lies between -1080 and 1080 and the
    // product in seconds fits an int.
    const qint64 offsetMinutes = *encoded - 1440;
    const std::optional<QDateTime> moment = momentAfterEpoch(*seconds);
    if (!moment)
        return std::nullopt;
    return DateFormatter::withOffset(QStringLiteral("yyyy-MM-dd HH:mm:ss xxx"), int(offsetMinutes * 60))
        .string(*moment);
}

// The type must already be in lower case, as both callers make it.
std::optional<QString> displayed(const QString &cell, const QString &type, const QTimeZone &timeZone)
{
    const QTimeZone utc = QTimeZone::utc();
    if (type == u"timestamp_tz")
        return displayedTimestampTZ(cell);
    if (type == u"databricks:timestamp") {
        const std::optional<QDateTime> moment = ISOTime::date(cell, false);
        if (!moment)
            return std::nullopt;
        return formatted(*moment, "yyyy-MM-dd HH:mm:ss", timeZone);
    }
    // The remaining types hold a plain number: unit scales it to seconds, while pattern and zone
    // say how the moment is written.
    const char *pattern = nullptr;
    double unit = 1;
    QTimeZone zone = utc;
    if (type == u"date") {
        pattern = "yyyy-MM-dd";
        // A date counts days: "19000" times 86400 seconds gives 2022-01-08.
        unit = 86400;
    } else if (type == u"time") {
        // Seconds since midnight, treated as a moment on 1970-01-01 in UTC: "3661" reads 01:01:01.
        pattern = "HH:mm:ss";
    } else if (type == u"timestamp_ntz") {
        // The zone stays UTC, because applying the caller's zone would shift the stored clock
        // time.
        pattern = "yyyy-MM-dd HH:mm:ss";
    } else if (type == u"timestamp_ltz") {
        pattern = "yyyy-MM-dd HH:mm:ss";
        zone = timeZone;
    } else {
        return std::nullopt;
    }
    const std::optional<double> number = Text::parseDecimalDouble(cell);
    if (!number)
        return std::nullopt;
    const std::optional<QDateTime> moment = momentAfterEpoch(*number * unit);
    if (!moment)
        return std::nullopt;
    return formatted(*moment, pattern, zone);
}

QString csvField(const QString &text)
{
    const bool quoted = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == u',' || c == u'"' || Text::isLineBreak(c.unicode());
    });
    if (!quoted)
        return text;
    QString out = text;
    // Inner quotes are doubled before the outer pair goes on: a"b becomes "a""b".
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

} // namespace

namespace {

// A cell for a file written out (CSV): as display() shows it, but with the
// characters as read.
QString exported(const ResultCell &cell, const QString &type, const QTimeZone &timeZone)
{
    if (!cell)
        return QStringLiteral("NULL");
    return displayed(*cell, type.toLower(), timeZone).value_or(*cell);
}

} // namespace

namespace CellFormatter {

QString display(const ResultCell &cell, const QString &type, const QTimeZone &timeZone)
{
    if (!cell)
        return QStringLiteral("NULL");
    return Text::shown(displayed(*cell, type.toLower(), timeZone).value_or(*cell));
}


QString spreadsheetSafe(const QString &cell)
{
    if (cell.isEmpty())
        return cell;
    const QChar first = cell.front();
    if (first != u'=' && first != u'+' && first != u'-' && first != u'@' && first != u'\t' && first != u'\r')
        return cell;
    // A signed number: digits, at most one point, an optional exponent.
    auto plainNumber = [&] {
        qsizetype i = 1;
        const qsizetype n = cell.size();
        auto digits = [&] {
            const qsizetype from = i;
            while (i < n && cell[i] >= u'0' && cell[i] <= u'9')
                ++i;
            return i - from;
        };
        qsizetype count = digits();
        if (i < n && cell[i] == u'.') {
            ++i;
            count += digits();
        }
        // Digits may stand on either side of the point, so "-.5" and "-5." pass, but "-" and "-."
        // do not.
        if (count == 0)
            return false;
        if (i < n && (cell[i] == u'e' || cell[i] == u'E')) {
            ++i;
            if (i < n && (cell[i] == u'+' || cell[i] == u'-'))
                ++i;
            if (digits() == 0)
                return false;
        }
        // Leftover characters disqualify the text: "-1+2" stops at the second sign and so gets the
        // apostrophe.
        return i == n;
    };
    if ((first == u'-' || first == u'+') && plainNumber())
        return cell;
    return u'\'' + cell;
}

} // namespace CellFormatter

namespace TitleTemplate {

QString render(const std::optional<QString> &titleTemplate, const QList<ResultColumn> &columns,
               const ResultRow &row, const QTimeZone &timeZone)
{
    auto shownCell = [&](qsizetype i) {
        // A row shorter than the column list shows NULL for its missing cells.
        return CellFormatter::display(i < row.size() ? row[i] : ResultCell(), columns[i].type, timeZone);
    };
    if (!titleTemplate) {
        QStringList parts;
        for (qsizetype i = 0; i < std::min<qsizetype>(3, columns.size()); ++i)
            parts.append(columns[i].name + QLatin1Char(' ') + shownCell(i));
        return parts.join(QStringLiteral("  \u00B7  "));
    }
    const QString &text = *titleTemplate;
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), i);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        // An opening brace without a closing one ends the loop, and the rest of the template is
        // copied as written.
        if (close < 0)
            break;
        out += QStringView(text).mid(i, open - i);
        const QString wanted = Text::trimmedWhitespaces(QStringView(text).mid(open + 1, close - open - 1)).toUpper();
        qsizetype match = -1;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            // When several columns share a name, the first one wins.
            if (columns[c].name.toUpper() == wanted) {
                match = c;
                break;
            }
        }
        if (match >= 0)
            out += shownCell(match);
        else
            out += QStringView(text).mid(open, close - open + 1);
        // Continues after the placeholder in the template, so braces inside an inserted cell are
        // not expanded in turn.
        i = close + 1;
    }
    out += QStringView(text).mid(i);
    return out;
}

} // namespace TitleTemplate

QString ResultSet::csv(const QTimeZone &timeZone, Formulas formulas) const
{
    auto field = [formulas](const QString &text) {
        // The apostrophe has to be added before quoting: a quoted field begins with a quote mark,
        // which would hide a leading "=" from spreadsheetSafe.
        return csvField(formulas == Formulas::neutralised ? CellFormatter::spreadsheetSafe(text) : text);
    };
    QStringList lines;
    QStringList header;
    for (const ResultColumn &column : columns)
        header.append(field(column.name));
    lines.append(header.join(QLatin1Char(',')));
    for (const ResultRow &row : rows) {
        QStringList fields;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            // An absent cell becomes an empty field, not the word NULL, and a short row is filled
            // up so that each line has one field per column.
            const bool present = i < row.size() && row[i].has_value();
            fields.append(present ? field(exported(row[i], columns[i].type, timeZone)) : QString());
        }
        lines.append(fields.join(QLatin1Char(',')));
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

/*
 * Turns watch center items, paths, dates and result rows into the wording, tint names and row
 * selections of the Monitors pane. The free functions keep no state between calls, and the ones
 * that depend on the time take it as an argument. MonitorIndex and RowsFilter do hold state: each
 * lower-cases its text once, in rebuild or load, and later calls lower-case just the query. Both
 * identify rows by position, so they answer for the list or result they were last given. The index
 * takes its flags from passes, which keeps the filter counts and the shown rows in agreement.
 */
#include "Settings/Monitors/MonitorsPaneRules.h"

#include "Watch/WatchFileParser.h"

#include "Connectors/CellDisplay.h"
#include "WatchCenter/ElapsedCopy.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>

#include <cmath>

namespace MonitorsPaneRules {

namespace {

QStringList pathComponents(const QString &path)
{
    // Cleaning resolves "." and ".." and doubled slashes, and skipping empty parts drops the piece
    // before the leading slash: "/home//ann/" gives home and ann, "/" gives nothing.
    return QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
}

QString trimmedBlanks(const QString &text)
{
    // Strips spaces and tabs alone, where QString::trimmed would take other whitespace too. The
    // second loop stops at from, so an all-blank text comes out empty.
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return text.mid(from, to - from);
}

} // namespace

QString displayPath(const QString &path, const QString &home)
{
    // Splitting loses the leading slash, so without this test the relative "home/ann/x" would
    // match the home "/home/ann".
    if (home.isEmpty() || !path.startsWith(u'/'))
        return path;
    const QStringList homeParts = pathComponents(home);
    const QStringList parts = pathComponents(path);
    // A home of "/" has no components and would match every path. The size test keeps parts[i]
    // below in range.
    if (homeParts.isEmpty() || parts.size() < homeParts.size())
        return path;
    for (qsizetype i = 0; i < homeParts.size(); ++i)
        if (parts[i] != homeParts[i])
            return path;
    const QStringList rest = parts.mid(homeParts.size());
    // With home "/home/ann", "/home/ann/watches/a.sql" leaves watches and a.sql and reads
    // "~/watches/a.sql"; the home folder itself reads "~".
    return rest.isEmpty() ? QStringLiteral("~") : QStringLiteral("~/") + rest.join(u'/');
}

std::optional<QString> usableConnector(const QList<Connector> &connectors)
{
    // The whole list is searched for a healthy default before any fallback, since it may stand
    // after other healthy connectors.
    for (const Connector &connector : connectors)
        if (connector.isDefault && !connector.problem)
            return std::nullopt;
    for (const Connector &connector : connectors)
        if (!connector.problem)
            return connector.name;
    return std::nullopt;
}

QString deleteTitle(const QString &name)
{
    return QStringLiteral("Delete \u201C") + name + QStringLiteral("\u201D?");
}

RowState rowState(const WatchCenter::Item &item, bool held)
{
    const QString secondary = QStringLiteral("secondary");
    // The order of these tests is the precedence: a paused monitor with an error reads "Paused",
    // and an error hides the count of new alerts.
    if (item.isPaused)
        return {QStringLiteral("Paused"), QStringLiteral("muted"), secondary};
    if (item.fileError || item.runError)
        return {QStringLiteral("Error"), QStringLiteral("error"), QStringLiteral("error")};
    if (item.unacknowledged >= 1)
        return {u'+' + QString::number(item.unacknowledged) + QStringLiteral(" new"), QStringLiteral("fresh"),
                QStringLiteral("fresh")};
    // Being held ranks below errors and new alerts, so a held monitor with three unacknowledged
    // alerts still reads "+3 new".
    if (held)
        return {QStringLiteral("Paused (asleep)"), QStringLiteral("muted"), secondary};
    if (item.isRunning)
        return {QStringLiteral("Checking"), QStringLiteral("info"), secondary};
    if (!item.matchCount)
        return {QStringLiteral("Waiting"), QStringLiteral("muted"), secondary};
    return {QStringLiteral("OK"), QStringLiteral("ok"), secondary};
}

QString ringColor(const WatchCenter::Item &item)
{
    // Pause is not looked at here: a paused monitor with an error gets the error ring while its
    // row reads "Paused".
    if (item.fileError || item.runError)
        return QStringLiteral("error");
    if (item.unacknowledged > 0)
        return QStringLiteral("fresh");
    if (!item.matchCount)
        return QString();
    return QStringLiteral("accent");
}

QString namedKind(const QString &fileText)
{
    // The search ends where the body starts, so a similar line in the query is not taken for the
    // kind. With no body start found, the whole text is read.
    const qsizetype end = WatchFileParser::bodyStart(fileText).value_or(fileText.size());
    const QStringList lines = fileText.left(end).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Trimming also removes the "\r" of Windows line ends. The first kind entry decides, even
        // when its value is empty.
        const auto entry = WatchFileParser::headerEntry(line.trimmed());
        if (entry && entry->key == u"kind")
            return entry->value.trimmed();
    }
    return {};
}

QString oneLine(const QString &text)
{
    QStringList pieces;
    // The "+" takes a run of breaks as one, so "a\r\n\r\nb" becomes "a b"; breaks at either end
    // leave no space.
    for (const QString &piece : text.split(QRegularExpression(QStringLiteral("[\r\n\u2028\u2029]+")), Qt::SkipEmptyParts))
        pieces.append(piece);
    return pieces.join(u' ');
}

QString placeLine(const WatchCenter::Item &item, const std::optional<QDateTime> &nextDue, const QDateTime &now,
                  const QTimeZone &zone, const QLocale &locale)
{
    QStringList parts;
    if (!item.tables.isEmpty()) {
        QString tables = item.tables.first();
        // The first table stands for the rest: three tables starting with orders read "orders +2".
        if (item.tables.size() > 1)
            tables += QStringLiteral(" +") + QString::number(item.tables.size() - 1);
        parts.append(tables);
    }
    parts.append(item.connectionLabel.value_or(QStringLiteral("no connector")));
    if (item.lastChecked)
        parts.append(ElapsedCopy::ago(*item.lastChecked, now, locale));
    // A run due within the hour, or already past, adds nothing; exactly 3600 seconds ahead still
    // counts as within it.
    if (nextDue && now.secsTo(*nextDue) > 3600)
        parts.append(QStringLiteral("next run ") + Schedule::relative(*nextDue, now, zone));
    if (!nextDue && !item.isPaused && item.schedule && item.schedule->kind == Schedule::Kind::once)
        parts.append(QStringLiteral("done, it ran once"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString filterRawValue(MonitorFilter filter)
{
    switch (filter) {
    case MonitorFilter::all: return QStringLiteral("all");
    case MonitorFilter::unseen: return QStringLiteral("unseen");
    case MonitorFilter::failing: return QStringLiteral("failing");
    }
    return {};
}

std::optional<MonitorFilter> filterFromRawValue(const QString &raw)
{
    // Going through filterRawValue keeps both directions spelled alike. A new filter must be added
    // to this list too, or its text will not be recognised.
    for (MonitorFilter each : {MonitorFilter::all, MonitorFilter::unseen, MonitorFilter::failing})
        if (filterRawValue(each) == raw)
            return each;
    return std::nullopt;
}

bool passes(const WatchCenter::Item &item, MonitorFilter filter)
{
    switch (filter) {
    case MonitorFilter::all: return true;
    case MonitorFilter::unseen: return item.unacknowledged >= 1;
    case MonitorFilter::failing: return item.fileError.has_value() || item.runError.has_value();
    }
    return false;
}

void MonitorIndex::rebuild(const QList<WatchCenter::Item> &items)
{
    // The counts are reset together with the entries, otherwise each rebuild would add to the
    // previous totals.
    m_entries.clear();
    m_entries.reserve(items.size());
    m_unseen = m_failing = 0;
    for (const WatchCenter::Item &item : items) {
        Entry entry;
        entry.fields.reserve(3 + item.tables.size());
        entry.fields.append(item.name.toLower());
        entry.fields.append(item.connectionLabel.value_or(QString()).toLower());
        entry.fields.append(item.database.value_or(QString()).toLower());
        for (const QString &table : item.tables)
            entry.fields.append(table.toLower());
        entry.unseen = passes(item, MonitorFilter::unseen);
        entry.failing = passes(item, MonitorFilter::failing);
        // A flag adds 1 or 0. A monitor that is both unseen and failing counts in both totals.
        m_unseen += entry.unseen;
        m_failing += entry.failing;
        m_entries.append(std::move(entry));
    }
}

QList<int> MonitorIndex::shown(MonitorFilter filter, const QString &search) const
{
    const QString query = trimmedBlanks(search).toLower();
    QList<int> kept;
    kept.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries[i];
        if ((filter == MonitorFilter::unseen && !entry.unseen) || (filter == MonitorFilter::failing && !entry.failing))
            continue;
        if (!query.isEmpty()) {
            bool found = false;
            // Fields are searched one at a time, so a query cannot match across the end of one and
            // the start of the next.
            for (const QString &field : entry.fields)
                if (field.contains(query)) {
                    found = true;
                    break;
                }
            if (!found)
                continue;
        }
        kept.append(int(i));
    }
    return kept;
}

qsizetype MonitorIndex::count(MonitorFilter filter) const
{
    switch (filter) {
    case MonitorFilter::all: return m_entries.size();
    case MonitorFilter::unseen: return m_unseen;
    case MonitorFilter::failing: return m_failing;
    }
    return 0;
}

QString duration(double seconds)
{
    // Rounding comes before the unit is chosen, so 59.6 seconds reads "1m 00s" and not "60s".
    qint64 n = qint64(std::round(seconds));
    if (n < 1)
        n = 0;
    auto two = [](qint64 value) { return QString::number(value).rightJustified(2, u'0'); };
    if (n <= 59)
        return QString::number(n) + u's';
    if (n <= 3599)
        return QString::number(n / 60) + QStringLiteral("m ") + two(n % 60) + u's';
    // Leftover seconds are dropped, not rounded: 3725 reads "1h 02m". Hours do not turn into days,
    // so 90000 reads "25h 00m".
    return QString::number(n / 3600) + QStringLiteral("h ") + two((n % 3600) / 60) + u'm';
}

QString since(const std::optional<QDateTime> &date, const QDateTime &now)
{
    if (!date)
        return QStringLiteral("\u2014");
    // A date later than now gives a negative span, which duration turns into "0s ago".
    return duration(double(date->msecsTo(now)) / 1000.0) + QStringLiteral(" ago");
}

QString until(const std::optional<QDateTime> &date, const QDateTime &now, const QTimeZone &zone)
{
    if (!date)
        return QStringLiteral("\u2014");
    const double ahead = double(now.msecsTo(*date)) / 1000.0;
    // Exactly an hour ahead still reads "1h 00m"; anything beyond goes to the schedule's own
    // wording.
    if (ahead > 3600)
        return Schedule::relative(*date, now, zone);
    if (ahead > 0)
        return duration(ahead);
    return QStringLiteral("now");
}

ResultSet filterRows(const ResultSet &result, const QString &text, const QTimeZone &zone)
{
    const QString needle = trimmedBlanks(text).toLower();
    if (needle.isEmpty())
        return result;
    ResultRows kept;
    for (qsizetype r = 0; r < result.rows.size(); ++r) {
        const ResultRow row = result.rows.at(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            // A row may have more cells than there are columns; the extra ones are shown with an
            // empty type instead of reading past the list.
            const QString type = c < result.columns.size() ? result.columns[c].type : QString();
            if (CellFormatter::display(row[c], type, zone).toLower().contains(needle)) {
                kept.append(row);
                break;
            }
        }
    }
    // The truncation mark is carried over, since filtering does not change whether the source rows
    // were cut.
    return ResultSet(result.columns, std::move(kept), result.isTruncated);
}

void RowsFilter::load(const ResultSet &result, const QTimeZone &zone)
{
    // The remembered rows are positions in the previous result; kept across a load, they could
    // pick wrong rows or run past the end.
    m_lastNeedle.clear();
    m_lastKept.clear();
    m_result = result;
    m_zone = zone;
    m_texts.clear();
    m_texts.reserve(result.rows.size());
    for (qsizetype r = 0; r < result.rows.size(); ++r) {
        const ResultRow row = result.rows.at(r);
        QString text;
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QString type = c < result.columns.size() ? result.columns[c].type : QString();
            text += CellFormatter::display(row[c], type, zone).toLower();
            // The end mark stops matches across cells: "ab" and "cd" are stored apart, so "bc"
            // finds nothing.
            text += QChar(u'\0');
        }
        m_texts.append(std::move(text));
    }
}

ResultSet RowsFilter::filter(const QString &text) const
{
    const QString needle = trimmedBlanks(text).toLower();
    if (needle.isEmpty())
        return m_result;
    // Such a needle could match the end marks themselves, so it is compared cell by cell instead,
    // leaving the remembered needle untouched.
    if (needle.contains(QChar(u'\0')))
        return filterRows(m_result, text, m_zone);
    QList<qsizetype> keptRows;
    const auto keep = [&](qsizetype r) {
        if (m_texts[r].contains(needle))
            keptRows.append(r);
    };
    // After "or" kept rows 2 and 5, "ord" tests just those two. Deleting back to "o" fails this
    // test and scans all rows again.
    if (!m_lastNeedle.isEmpty() && needle.contains(m_lastNeedle)) {
        // A row without the shorter needle cannot hold the longer one.
        for (qsizetype r : std::as_const(m_lastKept))
            keep(r);
    } else {
        for (qsizetype r = 0; r < m_texts.size(); ++r)
            keep(r);
    }
    // Needle and rows must change together, as the next call trusts the pair. This writes to the
    // object although the method is const, so calls on one filter must not overlap between
    // threads.
    m_lastNeedle = needle;
    m_lastKept = keptRows;
    if (keptRows.size() == m_result.rows.size())
        return m_result;
    ResultRows kept;
    for (qsizetype r : std::as_const(keptRows))
        kept.append(m_result.rows.at(r));
    return ResultSet(m_result.columns, std::move(kept), m_result.isTruncated);
}

} // namespace MonitorsPaneRules

/*
 * Turns saved rows of pipeline runs into item details, and raw build logs into a short HTML tail.
 * A row is read into a PipelineRun, from which the title, reference and facts are derived; item
 * puts them together with the caller's reading of the state. The column list and the cells
 * describe the same run in the tabular direction and have to stay in step. Log text is cleaned and
 * cut when a LogTail is made, and escaped when its HTML is produced.
 */
#include "Connectors/PipelineRuns.h"

#include "Support/Text.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

std::optional<PipelineRun> PipelineRun::fromSaved(const SavedFields &row)
{
    // The ID is the one column a run cannot do without; the others may be absent and are carried
    // along as such.
    const std::optional<QString> id = row[u"ID"_s];
    if (!id)
        return std::nullopt;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    PipelineRun run;
    run.account = row[u"ACCOUNT"_s];
    run.project = row[u"PROJECT"_s];
    run.projectID = row[u"PROJECT_ID"_s];
    run.target = row[u"TARGET"_s];
    run.number = row[u"NUMBER"_s];
    run.state = row[u"STATE"_s];
    run.branch = row[u"BRANCH"_s];
    run.commit = row[u"COMMIT"_s];
    run.message = row[u"MESSAGE"_s];
    run.author = row[u"AUTHOR"_s];
    run.error = row[u"ERROR"_s];
    run.created = row.date(u"CREATED"_s, zone);
    run.started = row.date(u"STARTED"_s, zone);
    run.finished = row.date(u"FINISHED"_s, zone);
    run.url = row[u"URL"_s];
    run.id = *id;
    return run;
}

namespace PipelineRuns {

// The order here is the order of the values in cells, so a column added or moved in one must be
// added or moved in the other. fromSaved looks columns up by name and does not depend on the
// order.
const QList<ResultColumn> &columns()
{
    static const QList<ResultColumn> list{
        {u"ACCOUNT"_s, u"text"_s}, {u"PROJECT"_s, u"text"_s}, {u"PROJECT_ID"_s, u"text"_s},
        {u"TARGET"_s, u"text"_s},  {u"NUMBER"_s, u"text"_s},  {u"STATE"_s, u"text"_s},
        {u"BRANCH"_s, u"text"_s},  {u"COMMIT"_s, u"text"_s},  {u"MESSAGE"_s, u"text"_s},
        {u"AUTHOR"_s, u"text"_s},  {u"ERROR"_s, u"text"_s},   {u"CREATED"_s, u"timestamp_ltz"_s},
        {u"FINISHED"_s, u"timestamp_ltz"_s}, {u"URL"_s, u"text"_s}, {u"ID"_s, u"text"_s}};
    return list;
}

QList<ResultCell> cells(const PipelineRun &run)
{
    return {run.account, run.project, run.projectID, run.target, run.number, run.state, run.branch,
            run.commit,  run.message, run.author,    run.error,  ISOTime::epoch(run.created),
            ISOTime::epoch(run.finished), run.url, run.id};
}

QString title(const PipelineRun &run, const QString &otherwise)
{
    if (!run.message)
        return otherwise;
    const QStringList lines = Text::splitLines(*run.message);
    for (const QString &line : lines) {
        // Leading empty lines are passed over, so "\nFix login\nDetails" gives "Fix login".
        if (line.isEmpty())
            continue;
        // The first piece decides: one of blanks only gives the fallback.
        const QString trimmed = Text::trimmedWhitespaceAndNewlines(line);
        return trimmed.isEmpty() ? otherwise : trimmed;
    }
    return otherwise;
}

// Project "app", number "42" and target "ios" give "app #42 · ios"; with stuck set, the branch
// follows as a further part. Absent pieces leave no separator behind.
QString reference(const PipelineRun &run, bool stuck)
{
    QStringList head;
    if (run.project)
        head.append(*run.project);
    if (run.number)
        head.append(u"#"_s + *run.number);
    QStringList parts;
    const QString joined = head.join(u' ');
    if (!joined.isEmpty())
        parts.append(joined);
    if (run.target)
        parts.append(*run.target);
    if (stuck && run.branch)
        parts.append(*run.branch);
    return parts.join(u" \u00B7 "_s);
}

QList<ItemDetailFact> facts(const PipelineRun &run)
{
    QList<ItemDetailFact> list;
    const auto add = [&](const QString &label, const std::optional<QString> &value) {
        // Absent and empty values are dropped here, so the calls below need no checks of their
        // own.
        if (value && !value->isEmpty())
            list.append({label, *value});
    };
    add(u"Error"_s, run.error);
    add(u"Branch"_s, run.branch);
    add(u"Commit"_s, run.commit ? std::optional<QString>(run.commit->left(7)) : std::nullopt);
    // The creation time stands in when no start is known, in which case the duration includes any
    // wait before the start. An unfinished run gets no duration.
    const std::optional<QDateTime> start = run.started ? run.started : run.created;
    if (start && run.finished)
        add(u"Duration"_s, Durations::text(double(start->msecsTo(*run.finished)) / 1000.0));
    return list;
}

std::optional<ItemDetail> item(const SavedFields &row, const StateReading &state, const QString &fallbackTitle)
{
    const std::optional<PipelineRun> run = PipelineRun::fromSaved(row);
    if (!run)
        return std::nullopt;
    const auto [text, tone] = state(run->state);
    ItemDetail detail;
    // The branch is left out of the reference here because facts lists it on its own.
    detail.reference = reference(*run, false);
    detail.title = title(*run, fallbackTitle);
    detail.state = text;
    detail.tone = tone;
    detail.url = WebLink::url(run->url);
    if (run->author)
        detail.author = ItemDetail::Person{*run->author, std::nullopt};
    detail.date = run->created;
    detail.facts = facts(*run);
    detail.remoteImages = true;
    return detail;
}

// Reads a number with a one-letter unit, in either letter case, as minutes: "20m" gives 20 and
// "2h" gives 120. Problems are reported through errors, with separate sentences for unreadable
// text and for a value out of range.
qint64 minutes(const QString &text, ProviderError::InvalidThrower errors)
{
    const QString unit = text.right(1).toLower();
    // The empty case is tested first because chopped(1) needs at least one character.
    const std::optional<qint64> number = text.isEmpty() ? std::nullopt : Text::parseInteger(text.chopped(1), true);
    if (!number || (unit != u"m"_s && unit != u"h"_s)) {
        errors(u"for:"_s + text + u" is not a time like for:20m or for:2h."_s);
        return 0;
    }
    qint64 total = *number;
    // Hours are multiplied with an overflow check, so a huge number is reported instead of
    // wrapping into the range. Both limits are inclusive: "12h" is 720 and passes, "13h" is 780
    // and does not. Negative numbers fall below 5.
    if ((unit == u"h"_s && __builtin_mul_overflow(*number, qint64(60), &total)) || total < 5 || total > 720)
        errors(u"for:"_s + text + u" is outside 5m to 12h: builds of a few minutes are normal."_s);
    return total;
}

} // namespace PipelineRuns

LogTail LogTail::fromText(const QString &text, qsizetype limit, const QString &title)
{
    // Matches terminal sequences such as the colour code ESC[31m. They are removed before the
    // split so that they cannot break up the words searched for below.
    static const QRegularExpression escapes(u"\x1B\\[[0-9;]*[A-Za-z]"_s);
    QString plain = text;
    plain.remove(escapes);
    plain.remove(u'\r');
    QStringList lines = plain.split(u'\n');
    // A final line break leaves one empty piece after the split, which would use up a place in the
    // limit. "a\nb\nc\n" with limit 2 therefore keeps "b" and "c".
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // A negative limit counts as 0, which keeps no lines and makes html return nothing.
    const qsizetype keep = std::max<qsizetype>(limit, 0);
    if (lines.size() > keep)
        lines = lines.mid(lines.size() - keep);
    LogTail tail;
    tail.title = title;
    for (const QString &line : lines) {
        const QString lower = line.toLower();
        // A plain substring search, so "0 errors" is marked too. A line may carry both marks; html
        // then shows it as an error.
        tail.lines.append({line, lower.contains(u"error"_s), lower.contains(u"warn"_s)});
    }
    return tail;
}

QString LogTail::printable(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Covers the control characters below 0x20 except tab and line feed, plus 0x7F to 0x9F. An
        // escape character that fromText left in place is dropped here.
        const bool control = (u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7F && u <= 0x9F);
        if (!control)
            kept.append(c);
    }
    return kept;
}

std::optional<QString> LogTail::html() const
{
    if (lines.isEmpty())
        return std::nullopt;
    const auto escaped = [](QString text) {
        text.replace(u"\r\n"_s, u"\n"_s);
        text = printable(text);
        // The ampersand has to go first: done later, it would turn the "&lt;" made from "<" into
        // "&amp;lt;".
        text.replace(u'&', u"&amp;"_s);
        text.replace(u'<', u"&lt;"_s);
        text.replace(u'>', u"&gt;"_s);
        text.replace(u'"', u"&quot;"_s);
        text.replace(u"\r\n"_s, u"\n"_s);
        return text;
    };
    QStringList shown;
    shown.reserve(lines.size());
    for (const Line &line : lines) {
        // Escaped before the span is put around it, so the log's own angle brackets show as text
        // while the span stays markup.
        const QString text = escaped(line.text);
        if (line.isError)
            shown.append(u"<span class=\"quenlark-log-error\">"_s + text + u"</span>"_s);
        else if (line.isWarning)
            shown.append(u"<span class=\"quenlark-log-warning\">"_s + text + u"</span>"_s);
        else
            shown.append(text);
    }
    return u"<h4>"_s + escaped(title) + u"</h4>\n<pre>"_s + shown.join(u'\n') + u"</pre>"_s;
}

/*
 * Builds what the commands print: report structs with a JSON form for scripts, and single lines of
 * text for people. Each report is filled by a from() function that copies the fields it needs out
 * of an alert, connector or check result, and toJSON() then works from that copy alone. Optional
 * fields that were not set are left out of the JSON. CLIOutput holds the shared pieces, namely
 * dates, the failure object and the replacement of control characters.
 */
#include "CommandLine/CommandLineOutput.h"

#include "Alerts/MatchingPhrase.h"
#include "Alerts/WatchAlert.h"
#include "CommandLine/CommandLineInterface.h"
#include "Support/Times.h"
#include "Watch/CheckLog.h"
#include "Watch/WatchCheck.h"

namespace {

// A missing value leaves the key out instead of writing null; an empty string is a value and is
// written.
void insertIf(JSONObject &object, const QString &name, const std::optional<QString> &value)
{
    if (value)
        object.insert(name, JSONValue::fromString(*value));
}

// Gives "Name (file.sql)", or the file alone when the result has no name. The parts are joined
// before the replacement, so it covers both.
QString label(const WatchCheckResult &result)
{
    // A name or file name is one line, whatever it holds.
    if (result.name)
        return CLIOutput::terminalSafe(*result.name + QStringLiteral(" (") + result.file + u')');
    return CLIOutput::terminalSafe(result.file);
}

// Shared by the JSON report and the human line, so both offer the same link, in the form
// AppLink::fromURL() understands.
QString addConnectorLink(const QString &provider)
{
    return AppLink::addConnector(provider).url();
}

} // namespace

namespace CLIOutput {

QString json(const JSONValue &value)
{
    // The serialiser writes valid UTF-16 only; invalid sequences cannot reach it.
    return value.serialized(JSONFormat::pretty);
}

QByteArray jsonData(const JSONValue &value)
{
    return value.data(JSONFormat::pretty);
}

// The "ok" key also appears in the report of a check, so a script can test that one key in either
// case.
JSONValue failure(const QString &message)
{
    return JSONValue::fromObject(
        JSONObject{{QStringLiteral("ok"), JSONValue::fromBool(false)}, {QStringLiteral("error"), JSONValue::fromString(message)}});
}

// Going through whole seconds drops the milliseconds, and the UTC zone drops the local offset:
// 12:00:00.900 at +02:00 is written as the instant 10:00:00 UTC.
QString dateText(const QDateTime &instant)
{
    return ISOTime::text(QDateTime::fromSecsSinceEpoch(instant.toSecsSinceEpoch(), QTimeZone::utc()));
}

JSONValue dateValue(const QDateTime &instant)
{
    return JSONValue::fromString(dateText(instant));
}

// Replaces one UTF-16 unit by one, so the length stays the same: a line break between a and b
// becomes U+FFFD. Tabs are kept. Surrogates lie outside the tested ranges, so characters beyond
// the basic plane pass through whole.
QString terminalSafe(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // C0 and C1 controls, the line and paragraph separators (some
        // terminals and viewers break lines there) and the bidirectional
        // embeddings, overrides and isolates (they reorder what follows).
        const bool control = (u < 0x20 && u != u'\t') || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029
                             || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        safe.append(control ? QChar(0xFFFD) : c);
    }
    return safe;
}

} // namespace CLIOutput

AlertReport AlertReport::from(const WatchAlert &alert)
{
    AlertReport report;
    report.id = alert.id;
    report.monitor = alert.watchName;
    report.monitorFile = alert.watchID;
    report.kind = alert.kind;
    report.connector = alert.connector;
    report.status = WatchAlert::statusText(alert.status);
    report.raised = alert.detectedAt;
    report.snoozedUntil = alert.snoozedUntil;
    report.title = alert.title();
    report.summary = alert.ruleSummary();
    report.observed = alert.observed();
    for (const NewRow &row : alert.rows) {
        Row reported{row.title, {}};
        for (const auto &field : row.fields) {
            // A row may carry the same field name twice, but a JSON object holds a name once. The
            // first value wins: id 1 followed by id 2 is reported as 1.
            if (!reported.fields.contains(field.name))
                reported.fields.insert(field.name, field.value);
        }
        report.rows.append(std::move(reported));
    }
    for (const WatchAlert::Activity &entry : alert.activity) {
        // The activity holds other kinds of entry too; only notes are reported, in the order in
        // which they stand there.
        if (entry.kind == WatchAlert::Activity::Kind::note)
            report.notes.append(Note{entry.date, entry.note});
    }
    return report;
}

// Only the status counts. An acknowledged alert is still open, and so is a snoozed one, since
// snoozedUntil is not looked at.
bool AlertReport::isOpen(const WatchAlert &alert)
{
    return alert.status != WatchAlert::Status::resolved;
}

JSONValue AlertReport::toJSON() const
{
    JSONObject object;
    object.insert(QStringLiteral("id"), JSONValue::fromString(uuidText(id)));
    object.insert(QStringLiteral("monitor"), JSONValue::fromString(monitor));
    object.insert(QStringLiteral("monitorFile"), JSONValue::fromString(monitorFile));
    insertIf(object, QStringLiteral("kind"), kind);
    insertIf(object, QStringLiteral("connector"), connector);
    object.insert(QStringLiteral("status"), JSONValue::fromString(status));
    object.insert(QStringLiteral("raised"), CLIOutput::dateValue(raised));
    if (snoozedUntil)
        object.insert(QStringLiteral("snoozedUntil"), CLIOutput::dateValue(*snoozedUntil));
    object.insert(QStringLiteral("title"), JSONValue::fromString(title));
    object.insert(QStringLiteral("summary"), JSONValue::fromString(summary));
    object.insert(QStringLiteral("observed"), JSONValue::fromString(observed));
    JSONValue::Array rowValues;
    for (const Row &row : rows) {
        JSONObject fields;
        for (auto it = row.fields.cbegin(); it != row.fields.cend(); ++it)
            fields.insert(it.key(), JSONValue::fromString(it.value()));
        rowValues.append(JSONValue::fromObject(JSONObject{{QStringLiteral("title"), JSONValue::fromString(row.title)},
                                                          {QStringLiteral("fields"), JSONValue::fromObject(fields)}}));
    }
    // Rows and notes are written even when empty, as [], so a reader can loop over them without
    // testing for the key.
    object.insert(QStringLiteral("rows"), JSONValue::fromArray(rowValues));
    JSONValue::Array noteValues;
    for (const Note &note : notes)
        noteValues.append(JSONValue::fromObject(JSONObject{{QStringLiteral("date"), CLIOutput::dateValue(note.date)},
                                                           {QStringLiteral("text"), JSONValue::fromString(note.text)}}));
    object.insert(QStringLiteral("notes"), JSONValue::fromArray(noteValues));
    return JSONValue::fromObject(object);
}

ConnectorReport ConnectorReport::from(const Connector &connector)
{
    return {connector.name, connector.provider, connector.isDefault};
}

JSONValue ConnectorReport::toJSON() const
{
    return JSONValue::fromObject(JSONObject{{QStringLiteral("name"), JSONValue::fromString(name)},
                                            {QStringLiteral("provider"), JSONValue::fromString(provider)},
                                            {QStringLiteral("default"), JSONValue::fromBool(isDefault)}});
}

// The outcome decides which optional fields are set, and toJSON() writes just those. A reader can
// therefore tell from "result" which keys to expect: "matching" and "warnings" after a run,
// "message" in the other three cases.
CheckReport CheckReport::from(const WatchCheckResult &result)
{
    using Case = WatchCheckResult::Outcome::Case;
    CheckReport report;
    report.file = result.file;
    report.name = result.name;
    report.kind = result.kind;
    report.connector = result.connector;
    const auto &outcome = result.outcome;
    switch (outcome.outcomeCase) {
    case Case::ran:
        report.result = QStringLiteral("ok");
        report.matching = outcome.matching;
        report.warnings = outcome.warnings;
        break;
    case Case::invalid:
        report.result = QStringLiteral("invalid");
        report.message = outcome.message;
        // May stay unset, as not every invalid file has a line to point to; the key is then left
        // out.
        report.line = outcome.line;
        break;
    case Case::connectorMissing:
        report.result = QStringLiteral("connector-missing");
        report.message = outcome.message;
        report.addConnector = addConnectorLink(outcome.provider);
        break;
    case Case::couldNotRun:
        report.result = QStringLiteral("could-not-run");
        report.message = outcome.message;
        report.category = CheckRecord::categoryName(outcome.category);
        break;
    }
    return report;
}

JSONValue CheckReport::toJSON() const
{
    JSONObject object;
    object.insert(QStringLiteral("file"), JSONValue::fromString(file));
    insertIf(object, QStringLiteral("name"), name);
    insertIf(object, QStringLiteral("kind"), kind);
    insertIf(object, QStringLiteral("connector"), connector);
    object.insert(QStringLiteral("result"), JSONValue::fromString(result));
    insertIf(object, QStringLiteral("message"), message);
    if (line)
        object.insert(QStringLiteral("line"), JSONValue::fromInteger(*line));
    // Tests whether a count is present, not whether it is above zero, so a run that matched
    // nothing still writes 0.
    if (matching)
        object.insert(QStringLiteral("matching"), JSONValue::fromInteger(*matching));
    // A run without warnings writes an empty list, while a check that did not run has no such key
    // at all.
    if (warnings) {
        JSONValue::Array list;
        for (const QString &warning : *warnings)
            list.append(JSONValue::fromString(warning));
        object.insert(QStringLiteral("warnings"), JSONValue::fromArray(list));
    }
    insertIf(object, QStringLiteral("category"), category);
    insertIf(object, QStringLiteral("addConnector"), addConnector);
    return JSONValue::fromObject(object);
}

// Starts with a tick for a check that ran and a cross for the other outcomes. Warnings are not
// part of the line; the caller adds them beneath it.
QString humanLine(const WatchCheckResult &result)
{
    using Case = WatchCheckResult::Outcome::Case;
    const auto &outcome = result.outcome;
    const QString name = label(result);
    switch (outcome.outcomeCase) {
    case Case::ran:
        return QStringLiteral("\u2713 ") + name + QStringLiteral(": ran OK, ")
               + matchingPhrase(outcome.noun, outcome.matching);
    case Case::invalid: {
        QString line = QStringLiteral("\u2717 ") + name + QStringLiteral(": the file is invalid");
        if (outcome.line)
            line += QStringLiteral(" (line ") + QString::number(*outcome.line) + u')';
        return line + QStringLiteral(": ") + outcome.message;
    }
    case Case::connectorMissing:
        return QStringLiteral("\u2717 ") + name + QStringLiteral(": the connector is missing: ") + outcome.message
               + QStringLiteral(" Add one: ") + addConnectorLink(outcome.provider);
    // The category title is put in lower case because it stands inside a sentence here; the JSON
    // report uses categoryName() instead.
    case Case::couldNotRun:
        return QStringLiteral("\u2717 ") + name + QStringLiteral(": could not run (")
               + CheckRecord::categoryTitle(outcome.category).toLower() + QStringLiteral("): ") + outcome.message;
    }
    // Every listed case has returned by now. This gives the function a value for an outcome
    // outside them, showing the label alone.
    return name;
}

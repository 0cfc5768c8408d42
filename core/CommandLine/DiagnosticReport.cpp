/*
 * Builds the support report and renders it as plain text, as JSON or as a prefilled issue address.
 * Names and problem texts pass through redacted in the constructors of the nested records, so the
 * renderers use the fields as they are; the outer constructor then orders and trims the failed
 * checks. failedChecks and machine supply parts of the input from check records and the system.
 * issue embeds the result of text when the finished address is short enough and otherwise falls
 * back to shorter forms.
 */
#include "CommandLine/DiagnosticReport.h"

#include "CommandLine/CommandLineOutput.h"
#include "Support/JSONValue.h"
#include "Transports/HTTP.h"
#include "Watch/CheckLog.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QSysInfo>
#include <QtCore/QTimeZone>

#include <algorithm>

namespace {

const QString redactedText = QStringLiteral("<redacted>");

struct Pattern {
    QRegularExpression expression;
    QString replacement;
};

// Compiled once; a function-local static is initialised thread-safely.
const QList<Pattern> &secretPatterns()
{
    // Each pattern works on the text left by the ones before it, so the order of this list
    // matters. A value may be met twice without harm: "token=Bearer abcd1234" becomes
    // "token=<redacted>" by the first pattern, and the named-value pattern then puts the same text
    // back.
    static const QList<Pattern> patterns = [] {
        QList<Pattern> list;
        auto add = [&list](const QString &pattern, QString replacement = redactedText) {
            list.append({QRegularExpression(pattern), std::move(replacement)});
        };
        // The scheme word goes together with its value: "Bearer abcd1234" becomes "<redacted>".
        // The value needs at least eight characters, so "basic plan" stays as it is.
        add(QStringLiteral("(?i)\\b(bearer|basic|token)\\s+[A-Za-z0-9._~+/=-]{8,}"));
        // The lookarounds match "://" and "@" without consuming them, so "://name:word@host"
        // becomes "://<redacted>@host" and the host still shows.
        add(QStringLiteral("(?<=://)[^/\\s:@]+:[^/\\s@]+(?=@)"));
        // A credential handed as a named value, in an address's query or in
        // a message: the name stays, the value goes.
        add(QStringLiteral("(?i)\\b([A-Za-z0-9_-]*(?:password|passwd|token|api[_-]?key|secret))=[^&\\s\"',;]+"),
            QStringLiteral("\\1=") + redactedText);
        // A known prefix catches tokens too short for the general rule below: the prefix, an
        // underscore or hyphen, then at least six more characters.
        add(QStringLiteral("\\b(?:ghp|gho|ghu|ghs|ghr|github_pat|glpat|xox[abpr]|sk_live|sk_test|rk_live|pk_live|"
                           "secret|ntn|lin_api|sntrys|d?dapp)[_-][A-Za-z0-9_-]{6,}"));
        // A run of 32 or more of these characters is replaced whatever stands around it. A UUID
        // written with hyphens has 32 + 4 = 36 and goes too, while a run of 31 is left to the
        // patterns above.
        add(QStringLiteral("[A-Za-z0-9_-]{32,}"));
        return list;
    }();
    return patterns;
}

// The error's category is the more exact answer, so the outcome name serves only records that
// carry no error.
QString categoryText(const CheckRecord &record)
{
    if (record.error)
        return CheckRecord::categoryName(*record.error);
    return CheckRecord::outcomeName(record.outcome);
}

// The text in `some` follows the count when there is something to list, as in "Monitors (2):" or
// "Failed checks (3), newest first:". A count of zero drops it and gives "Connectors (0): none".
QString countHeading(const QString &title, qsizetype count, const QString &some)
{
    return title + QStringLiteral(" (") + QString::number(count) + u')' + (count > 0 ? some : QStringLiteral(": none"));
}

} // namespace

// Name and problem are scrubbed here, while provider is kept as given. An absent problem stays
// absent, and the renderers rely on that to leave it out.
DiagnosticReport::Connector::Connector(QString provider, const QString &name, const std::optional<QString> &problem)
    : provider(std::move(provider)), name(redacted(name))
{
    if (problem)
        this->problem = redacted(*problem);
}

DiagnosticReport::Monitor::Monitor(const QString &name, QString kind, std::optional<QString> schedule,
                                   bool isPaused, const std::optional<QString> &error)
    : name(redacted(name)), kind(std::move(kind)), schedule(std::move(schedule)), isPaused(isPaused)
{
    if (error)
        this->error = redacted(*error);
}

DiagnosticReport::FailedCheck::FailedCheck(QDateTime at, const QString &monitor, QString provider, QString category)
    : at(std::move(at)), monitor(redacted(monitor)), provider(std::move(provider)), category(std::move(category))
{
}

DiagnosticReport::DiagnosticReport(QString app, QString channel, QString macOS, QString chip,
                                   QList<Connector> connectors, QList<Monitor> monitors,
                                   QList<FailedCheck> failures)
    : app(std::move(app)), channel(std::move(channel)), macOS(std::move(macOS)), chip(std::move(chip)),
      connectors(std::move(connectors)), monitors(std::move(monitors)), failures(std::move(failures))
{
    // The parameter of the same name has been moved from by now, so this-> is needed to reach the
    // member. Sorting comes before the cut: of 25 checks the 20 newest remain, not the first 20
    // given.
    std::stable_sort(this->failures.begin(), this->failures.end(),
                     [](const FailedCheck &a, const FailedCheck &b) { return a.at > b.at; });
    if (this->failures.size() > failureLimit)
        this->failures = this->failures.mid(0, failureLimit);
}

QString DiagnosticReport::redacted(const QString &text)
{
    QString result = text;
    for (const Pattern &pattern : secretPatterns())
        result.replace(pattern.expression, pattern.replacement);
    return result;
}

// Keeps the records whose outcome is an error, in their given order, and leaves sorting and
// limiting to the report's constructor. A watch id without an entry in `names` is shown as the id
// itself.
QList<DiagnosticReport::FailedCheck> DiagnosticReport::failedChecks(const QList<CheckRecord> &records,
                                                                const QHash<QString, QString> &names)
{
    QList<FailedCheck> failed;
    for (const CheckRecord &record : records) {
        if (!CheckRecord::isError(record.outcome))
            continue;
        failed.append(FailedCheck(record.startedAt, names.value(record.watchID, record.watchID), record.provider,
                                  categoryText(record)));
    }
    return failed;
}

QString DiagnosticReport::chipFromCPUInfo(const QByteArray &cpuinfo)
{
    for (const QByteArray &line : cpuinfo.split('\n')) {
        // Only the first colon separates key from value, so a colon inside the model name
        // survives. The key is trimmed because padding can stand before the colon. A matching line
        // with an empty value is passed over and the search goes on.
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "model name")
            continue;
        const QString name = QString::fromUtf8(line.mid(colon + 1).trimmed());
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("unknown chip");
}

std::pair<QString, QString> DiagnosticReport::machine()
{
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    // A file that does not open gives empty bytes, which chipFromCPUInfo turns into "unknown
    // chip".
    const QByteArray bytes = cpuinfo.open(QIODevice::ReadOnly) ? cpuinfo.readAll() : QByteArray();
    return {QSysInfo::prettyProductName(), chipFromCPUInfo(bytes)};
}

#ifndef QUENLARK_ISSUES_URL
#define QUENLARK_ISSUES_URL "https://quenlark.app/issues/new"
#endif

// Parsed on first use and then kept, as the address is fixed at build time.
QUrl DiagnosticReport::issues()
{
    static const QUrl address(QStringLiteral(QUENLARK_ISSUES_URL));
    return address;
}

namespace {

// `more` is either the wrapped report or the clipboard note. The errors are joined one per line as
// "provider: problem" or "monitor: error", from fields scrubbed earlier. If no address can be
// built from the items, the plain form address is returned without them.
QUrl issueURL(const DiagnosticReport &report, const QString &more, bool withErrors)
{
    QStringList errors;
    for (const DiagnosticReport::Connector &connector : report.connectors) {
        if (connector.problem)
            errors.append(connector.provider + QStringLiteral(": ") + *connector.problem);
    }
    for (const DiagnosticReport::Monitor &monitor : report.monitors) {
        if (monitor.error)
            errors.append(monitor.name + QStringLiteral(": ") + *monitor.error);
    }
    QList<URLEncoding::QueryItem> items{{QStringLiteral("template"), QStringLiteral("bug_report.yml")},
                                        {QStringLiteral("macos"), QStringLiteral("macOS ") + report.macOS},
                                        {QStringLiteral("version"), report.app}};
    if (withErrors && !errors.isEmpty())
        items.append({QStringLiteral("error"), errors.join(u'\n')});
    items.append({QStringLiteral("more"), more});
    return URLEncoding::url(DiagnosticReport::issues(), items).value_or(DiagnosticReport::issues());
}

} // namespace

// Tries three forms from the most to the least detailed: the report with the errors, the clipboard
// note with the errors, the note alone. The last is returned unmeasured, since there is no shorter
// form to fall back to.
DiagnosticReport::Issue DiagnosticReport::issue(const QTimeZone &timeZone) const
{
    const QString fence = QStringLiteral("```");
    const QString wrapped = QStringLiteral("<details><summary>Diagnostic report</summary>\n\n") + fence + u'\n'
                            + text(timeZone) + u'\n' + fence + QStringLiteral("\n</details>");
    // The encoded form is measured because encoding adds length: the middle dot between fields is
    // one character in the text but six, %C2%B7, in the address.
    const auto fits = [](const QUrl &url) { return url.toEncoded().size() <= issueURLLimit; };
    if (const QUrl full = issueURL(*this, wrapped, true); fits(full))
        return {full, true};
    const QString pointer = QStringLiteral("The diagnostic report is on your clipboard: paste it here.");
    if (const QUrl shorter = issueURL(*this, pointer, true); fits(shorter))
        return {shorter, false};
    return {issueURL(*this, pointer, false), false};
}

// Optional parts bring their own separator, so a monitor without a schedule goes straight from its
// kind to "paused" or its error, with no empty slot between.
QString DiagnosticReport::text(const QTimeZone &timeZone) const
{
    const QString dot = QStringLiteral(" \u00B7 ");
    QStringList lines;
    lines.append(QStringLiteral("Quenlark ") + app + QStringLiteral(" (") + channel + u')' + dot + macOS + dot + chip);
    lines.append(QString());
    lines.append(countHeading(QStringLiteral("Connectors"), connectors.size(), QStringLiteral(":")));
    for (const Connector &connector : connectors) {
        QString line = QStringLiteral("  ") + connector.provider + QStringLiteral(" \"") + connector.name + u'"';
        if (connector.problem)
            line += QStringLiteral(" \u00B7 problem: ") + *connector.problem;
        lines.append(line);
    }
    lines.append(QString());
    lines.append(countHeading(QStringLiteral("Monitors"), monitors.size(), QStringLiteral(":")));
    for (const Monitor &monitor : monitors) {
        QString line = QStringLiteral("  ") + monitor.name + dot + monitor.kind;
        if (monitor.schedule)
            line += dot + *monitor.schedule;
        if (monitor.isPaused)
            line += QStringLiteral(" \u00B7 paused");
        if (monitor.error)
            line += QStringLiteral(" \u00B7 error: ") + *monitor.error;
        lines.append(line);
    }
    lines.append(QString());
    lines.append(countHeading(QStringLiteral("Failed checks"), failures.size(), QStringLiteral(", newest first:")));
    // Times are converted only for display: a check at 09:00 UTC reads 10:00 in a zone one hour
    // ahead.
    for (const FailedCheck &failure : failures)
        lines.append(QStringLiteral("  ") + failure.at.toTimeZone(timeZone).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                     + dot + failure.monitor + dot + failure.provider + dot + failure.category);
    return lines.join(u'\n');
}

// Takes no time zone, unlike text, and writes empty lists as empty arrays. An absent optional
// field gets no key at all rather than null, so a reader must test for the key; isPaused is
// written for each monitor, true or false.
JSONValue DiagnosticReport::toJSON() const
{
    JSONValue::Array connectorValues;
    for (const Connector &connector : connectors) {
        JSONObject object{{QStringLiteral("provider"), JSONValue::fromString(connector.provider)},
                          {QStringLiteral("name"), JSONValue::fromString(connector.name)}};
        if (connector.problem)
            object.insert(QStringLiteral("problem"), JSONValue::fromString(*connector.problem));
        connectorValues.append(JSONValue::fromObject(object));
    }
    JSONValue::Array monitorValues;
    for (const Monitor &monitor : monitors) {
        JSONObject object{{QStringLiteral("name"), JSONValue::fromString(monitor.name)},
                          {QStringLiteral("kind"), JSONValue::fromString(monitor.kind)},
                          {QStringLiteral("isPaused"), JSONValue::fromBool(monitor.isPaused)}};
        if (monitor.schedule)
            object.insert(QStringLiteral("schedule"), JSONValue::fromString(*monitor.schedule));
        if (monitor.error)
            object.insert(QStringLiteral("error"), JSONValue::fromString(*monitor.error));
        monitorValues.append(JSONValue::fromObject(object));
    }
    JSONValue::Array failureValues;
    for (const FailedCheck &failure : failures)
        failureValues.append(JSONValue::fromObject(JSONObject{
            {QStringLiteral("at"), CLIOutput::dateValue(failure.at)},
            {QStringLiteral("monitor"), JSONValue::fromString(failure.monitor)},
            {QStringLiteral("provider"), JSONValue::fromString(failure.provider)},
            {QStringLiteral("category"), JSONValue::fromString(failure.category)}}));
    return JSONValue::fromObject(JSONObject{{QStringLiteral("app"), JSONValue::fromString(app)},
                                            {QStringLiteral("channel"), JSONValue::fromString(channel)},
                                            {QStringLiteral("macOS"), JSONValue::fromString(macOS)},
                                            {QStringLiteral("chip"), JSONValue::fromString(chip)},
                                            {QStringLiteral("connectors"), JSONValue::fromArray(connectorValues)},
                                            {QStringLiteral("monitors"), JSONValue::fromArray(monitorValues)},
                                            {QStringLiteral("failures"), JSONValue::fromArray(failureValues)}});
}

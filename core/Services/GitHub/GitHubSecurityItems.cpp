/*
 * Turns GitHub security alerts into ItemDetail values by two routes: from a saved result row, with
 * no request, and from a live answer of the REST API. On the live route the tool picks both the
 * URL and the record type; Built decodes the JSON through that record's wire() and at once calls
 * its item(), and the caller then adds the reference and the flags. Both routes take label and
 * tone from securityState, so a row and its live detail follow the same colour rules. Facts whose
 * value is absent are left out instead of being shown empty.
 */
#include "Services/GitHub/GitHubItems.h"

#include "Services/CodeHosting/CodeHosting.h"
#include "Support/Times.h"

#include <QtCore/QTimeZone>

using namespace Qt::StringLiterals;
using Tone = ItemDetail::Tone;
using Tool = GitHubSecurityAlerts::Tool;

namespace {

QString humanized(const QString &word)
{
    return CodeHosting::humanized(word);
}

// With no tool the generic word is used, so a row that has no SOURCE still gets a readable
// reference.
QString toolWord(const std::optional<Tool> &tool)
{
    if (!tool)
        return u"Alert"_s;
    switch (*tool) {
    case Tool::dependabot:
        return u"Dependabot"_s;
    case Tool::codeScanning:
        return u"Code scanning"_s;
    // The last enumerator leaves the switch for the return below, which gives the function a value
    // on every path. With no default case, a compiler can still warn when an enumerator is added;
    // until it gets a case it would read as secret scanning.
    case Tool::secretScanning:
        break;
    }
    return u"Secret scanning"_s;
}

// For repository "acme/api", Dependabot and number "7" this gives "acme/api · Dependabot #7". The
// number is text because a saved row holds it that way; the live route converts its integer first.
QString reference(const QString &repository, const std::optional<Tool> &tool, const QString &number)
{
    return repository + u" \u00B7 "_s + toolWord(tool) + u" #"_s + number;
}

// Absent and empty values are both skipped, so callers can pass optional fields without testing
// them first.
void addFact(QList<ItemDetail::Fact> &facts, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        facts.append({label, *value});
}

// While an alert is open, securityState already uses the severity as the state label, and a fact
// would say it twice. Once it is closed the label tells how it ended, so "fixed" with "high" keeps
// the severity as a fact of its own.
std::optional<QString> severityFact(const std::optional<QString> &state, const std::optional<QString> &severity)
{
    if (state == u"open"_s || !severity)
        return std::nullopt;
    return humanized(*severity);
}

// What every tool's alert detail has.
struct Detail {
    std::optional<QString> state, htmlUrl, createdAt;

    // Each item() calls this just before it returns. It sets only url and date, so the title,
    // facts and body filled in earlier stay as they are.
    void finish(ItemDetail &item) const
    {
        item.url = WebLink::url(htmlUrl);
        item.date = ISOTime::date(createdAt);
    }
};

// The fields shared by the three alert records, which each wire() joins to its own with
// std::tuple_cat. A field added to Detail is read for all of them once it is listed here.
template <typename D>
constexpr auto securityItemCommon()
{
    return Wire::fields(Wire::field(u"state", &D::state), Wire::field(u"html_url", &D::htmlUrl),
                        Wire::field(u"created_at", &D::createdAt));
}

struct DependabotDetail : Detail {
    std::optional<QString> name, ecosystem, manifest, ghsa, cve, summary, description, advisorySeverity;
    std::optional<double> score;
    std::optional<QString> vulnerabilitySeverity, range, patchedIn;

    static constexpr auto wire()
    {
        using D = DependabotDetail;
        // A braced list of names is a path into nested objects: dependency, package, name reads
        // the name inside package inside dependency.
        return std::tuple_cat(
            securityItemCommon<D>(),
            Wire::fields(Wire::field({u"dependency", u"package", u"name"}, &D::name),
                         Wire::field({u"dependency", u"package", u"ecosystem"}, &D::ecosystem),
                         Wire::field({u"dependency", u"manifest_path"}, &D::manifest),
                         Wire::field({u"security_advisory", u"ghsa_id"}, &D::ghsa),
                         Wire::field({u"security_advisory", u"cve_id"}, &D::cve),
                         Wire::field({u"security_advisory", u"summary"}, &D::summary),
                         Wire::field({u"security_advisory", u"description"}, &D::description),
                         Wire::field({u"security_advisory", u"severity"}, &D::advisorySeverity),
                         Wire::field({u"security_advisory", u"cvss", u"score"}, &D::score),
                         Wire::field({u"security_vulnerability", u"severity"}, &D::vulnerabilitySeverity),
                         Wire::field({u"security_vulnerability", u"vulnerable_version_range"}, &D::range),
                         Wire::field({u"security_vulnerability", u"first_patched_version", u"identifier"},
                                     &D::patchedIn)));
    }

    ItemDetail item() const
    {
        // The rating of the affected package's own vulnerability entry wins; the rating of the
        // advisory as a whole is used only when that one is absent.
        const auto severity = vulnerabilitySeverity ? vulnerabilitySeverity : advisorySeverity;
        const auto [label, tone] = GitHubItems::securityState(severity, state);
        ItemDetail item;
        item.state = label;
        item.tone = tone;
        item.title = summary ? *summary : name ? *name : u"Dependabot alert"_s;
        addFact(item.facts, u"Severity"_s, severityFact(state, severity));
        // Name "left-pad" with ecosystem "npm" reads "left-pad (npm)"; without an ecosystem the
        // name stands alone. The explicit QString gives both arms of the conditional one type, as
        // + can yield a QStringBuilder expression when that is enabled.
        if (name)
            addFact(item.facts, u"Package"_s, ecosystem ? QString(*name + u" ("_s + *ecosystem + u")"_s) : *name);
        addFact(item.facts, u"Manifest"_s, manifest);
        addFact(item.facts, u"Vulnerable"_s, range);
        addFact(item.facts, u"Patched in"_s, patchedIn);
        QStringList ids;
        if (ghsa)
            ids.append(*ghsa);
        if (cve)
            ids.append(*cve);
        // With both identifiers present they are joined by a middle dot, GHSA first; with neither,
        // nullopt makes addFact drop the line.
        addFact(item.facts, u"Advisory"_s, ids.isEmpty() ? std::nullopt : std::optional(ids.join(u" \u00B7 "_s)));
        // A score of 0 is treated like a missing one. Others get one decimal place, so 9 reads
        // "9.0".
        if (score && *score > 0)
            addFact(item.facts, u"CVSS"_s, QString::number(*score, 'f', 1));
        if (description)
            item.bodyHTML = PlainText::nonBlank(PlainText::html(*description));
        finish(item);
        return item;
    }
};

struct CodeScanningDetail : Detail {
    std::optional<QString> ruleId, ruleName, level, ruleSeverity, description, fullDescription;
    std::optional<QString> toolName, toolVersion, ref, path, messageText;
    std::optional<qint64> line;

    static constexpr auto wire()
    {
        using D = CodeScanningDetail;
        return std::tuple_cat(
            securityItemCommon<D>(),
            Wire::fields(Wire::field({u"rule", u"id"}, &D::ruleId), Wire::field({u"rule", u"name"}, &D::ruleName),
                         Wire::field({u"rule", u"security_severity_level"}, &D::level),
                         Wire::field({u"rule", u"severity"}, &D::ruleSeverity),
                         Wire::field({u"rule", u"description"}, &D::description),
                         Wire::field({u"rule", u"full_description"}, &D::fullDescription),
                         Wire::field({u"tool", u"name"}, &D::toolName), Wire::field({u"tool", u"version"}, &D::toolVersion),
                         Wire::field({u"most_recent_instance", u"ref"}, &D::ref),
                         Wire::field({u"most_recent_instance", u"location", u"path"}, &D::path),
                         Wire::field({u"most_recent_instance", u"location", u"start_line"}, &D::line),
                         Wire::field({u"most_recent_instance", u"message", u"text"}, &D::messageText)));
    }

    ItemDetail item() const
    {
        // The security level is preferred, and the rule's general severity stands in when there is
        // none. The two use different words, such as "high" and "error", and securityState knows
        // both sets.
        const auto severity = level ? level : ruleSeverity;
        const auto [label, tone] = GitHubItems::securityState(severity, state);
        ItemDetail item;
        item.state = label;
        item.tone = tone;
        item.title = description ? *description : ruleId ? *ruleId : u"Code scanning alert"_s;
        addFact(item.facts, u"Severity"_s, severityFact(state, severity));
        addFact(item.facts, u"Rule"_s, ruleId ? ruleId : ruleName);
        if (toolName)
            addFact(item.facts, u"Tool"_s, toolVersion ? QString(*toolName + u' ' + *toolVersion) : *toolName);
        if (path)
            addFact(item.facts, u"Location"_s, line ? QString(*path + u':' + QString::number(*line)) : *path);
        // "refs/heads/main" becomes "main", while a ref of another form, such as
        // "refs/pull/5/merge", stays whole. The copy is needed because remove() edits in place and
        // this method is const.
        if (ref)
            addFact(item.facts, u"Branch"_s, QString(*ref).remove(u"refs/heads/"_s));
        // The message about this finding comes first and the rule's general explanation after it,
        // with a blank line between. With neither, bodyHTML keeps its default.
        QStringList body;
        if (messageText)
            body.append(*messageText);
        if (fullDescription)
            body.append(*fullDescription);
        if (!body.isEmpty())
            item.bodyHTML = PlainText::nonBlank(PlainText::html(body.join(u"\n\n"_s)));
        finish(item);
        return item;
    }
};

struct SecretScanningDetail : Detail {
    std::optional<QString> secretType, display, validity;
    std::optional<bool> leaked, bypassed;

    static constexpr auto wire()
    {
        using D = SecretScanningDetail;
        return std::tuple_cat(securityItemCommon<D>(), Wire::fields(Wire::field(u"secret_type", &D::secretType),
                                                        Wire::field(u"secret_type_display_name", &D::display),
                                                        Wire::field(u"validity", &D::validity),
                                                        Wire::field(u"publicly_leaked", &D::leaked),
                                                        Wire::field(u"push_protection_bypassed", &D::bypassed)));
    }

    ItemDetail item() const
    {
        // This record has no severity, so the label comes from the state alone: "open" gives the
        // warning tone and "resolved" the success tone.
        const auto [label, tone] = GitHubItems::securityState(std::nullopt, state);
        ItemDetail item;
        item.state = label;
        item.tone = tone;
        item.title = display ? *display : secretType ? *secretType : u"Secret scanning alert"_s;
        if (validity)
            addFact(item.facts, u"Validity"_s, humanized(*validity));
        // Only an explicit true adds the line. Absent and false look the same in the result, so a
        // missing line does not tell them apart.
        if (leaked.value_or(false))
            item.facts.append({u"Publicly leaked"_s, u"Yes"_s});
        if (bypassed.value_or(false))
            item.facts.append({u"Push protection"_s, u"Bypassed"_s});
        finish(item);
        return item;
    }
};

// A detail record read straight into its item.
template <typename D>
struct Built {
    ItemDetail item;
    // Runs as the decode step for GitHubClient::decode, so the raw record lives only during this
    // call and just the finished item is handed on.
    static Built decode(const JsonReader &r) { return {Wire::decode<D>(r).item()}; }
};

} // namespace

// Picks the label and tone of an alert, testing the state before the severity. A "fixed" alert of
// "critical" severity is therefore a success, not a failure. An open alert with severity "high" is
// labelled by the severity with the warning tone, and the word open does not appear.
std::pair<QString, ItemDetail::Tone> GitHubItems::securityState(const std::optional<QString> &severity,
                                                                const std::optional<QString> &state)
{
    const QString stateWord = state.value_or(QString()).toLower();
    // Reading *state needs no test of its own: an absent state gives an empty stateWord, which
    // matches neither word.
    if (stateWord == u"fixed"_s || stateWord == u"resolved"_s)
        return {humanized(*state), Tone::success};
    // Both forms share one label, so the detail does not show whether the dismissal was automatic.
    if (stateWord == u"dismissed"_s || stateWord == u"auto_dismissed"_s)
        return {u"Dismissed"_s, Tone::neutral};
    if (severity) {
        const QString word = severity->toLower();
        if (word == u"critical"_s || word == u"error"_s)
            return {humanized(*severity), Tone::failed};
        if (word == u"high"_s || word == u"medium"_s || word == u"moderate"_s || word == u"warning"_s)
            return {humanized(*severity), Tone::warning};
        // Severities not named above, such as "low" or "note", keep their word but get no alarming
        // tone.
        return {humanized(word), Tone::neutral};
    }
    // With neither a closing state nor a severity the alert is shown by its state, and a missing
    // state counts as "open".
    return {humanized(state.value_or(u"open"_s)), Tone::warning};
}

// Builds the detail from a saved row alone. REPO and NUMBER are required because the reference is
// made from them; other missing columns just leave their part out or take a fallback.
std::optional<ItemDetail> GitHubItems::securityAlert(const SavedFields &row)
{
    const auto repository = row[u"REPO"_s];
    const auto number = row[u"NUMBER"_s];
    if (!repository || !number)
        return std::nullopt;
    std::optional<Tool> tool;
    if (const auto source = row[u"SOURCE"_s])
        tool = GitHubSecurityAlerts::tool(*source);
    const auto [label, tone] = securityState(row[u"SEVERITY"_s], row[u"STATE"_s]);
    ItemDetail item;
    item.reference = reference(*repository, tool, *number);
    item.state = label;
    item.tone = tone;
    std::optional<QString> title;
    // The same columns mean different things per tool. SUBJECT is a package for Dependabot, a
    // location for code scanning and the title itself otherwise; SUMMARY is a title for the first
    // two and a validity note for the rest. A row without a tool takes the second branch.
    if (tool == Tool::dependabot || tool == Tool::codeScanning) {
        title = row[u"SUMMARY"_s] ? row[u"SUMMARY"_s] : row[u"SUBJECT"_s];
        const bool dependabot = tool == Tool::dependabot;
        addFact(item.facts, dependabot ? u"Package"_s : u"Location"_s, row[u"SUBJECT"_s]);
        addFact(item.facts, dependabot ? u"Advisory"_s : u"Rule"_s, row[u"IDENTIFIER"_s]);
    } else {
        title = row[u"SUBJECT"_s];
        // "Validity: active" is cut to "active" because the fact's label already says the first
        // word. If nothing is left, addFact skips the line.
        if (const auto summary = row[u"SUMMARY"_s])
            addFact(item.facts, u"Validity"_s, QString(*summary).remove(u"Validity: "_s));
    }
    item.title = title.value_or(u"Security alert"_s);
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    item.remoteImages = true;
    return item;
}

ItemDetail GitHubItems::securityAlert(Tool tool, const QString &repository, qint64 number,
                                      const GitHubClient &client)
{
    const QString segment = tool == Tool::dependabot     ? u"/dependabot/alerts/"_s
                            : tool == Tool::codeScanning ? u"/code-scanning/alerts/"_s
                                                         : u"/secret-scanning/alerts/"_s;
    QList<URLEncoding::QueryItem> query;
    // Asks GitHub to keep the literal secret out of its answer; without this parameter the reply
    // could carry it in clear text.
    if (tool == Tool::secretScanning)
        query.append({u"hide_secret"_s, u"true"_s});
    const QUrl url = client.url(u"repos/"_s + repository + segment + QString::number(number), query);
    const HTTPReply reply = client.get(url, repository + u' ' + toolWord(tool));
    ItemDetail item;
    // The record decoded here must match the URL segment chosen above, as each tool answers with
    // its own JSON shape.
    switch (tool) {
    case Tool::dependabot:
        item = GitHubClient::decode<Built<DependabotDetail>>(reply).item;
        break;
    case Tool::codeScanning:
        item = GitHubClient::decode<Built<CodeScanningDetail>>(reply).item;
        break;
    case Tool::secretScanning:
        item = GitHubClient::decode<Built<SecretScanningDetail>>(reply).item;
        break;
    }
    // These are set after the switch because it assigns the whole item and would overwrite
    // anything set before it.
    item.reference = reference(repository, tool, QString::number(number));
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

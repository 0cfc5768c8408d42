/*
 * Collects the open alerts of up to three scanning tools for repositories and organizations, and
 * brings them into one row shape. The constructor turns the query into targets, tools and
 * severities; run walks every pair of target and tool and sends one or more listings for it. Each
 * tool's record decodes the JSON and reduces itself to an AlertRow. From there the tools share one
 * path, which skips alerts already seen and appends the others as result rows.
 */
#include "Services/GitHub/GitHubMonitors.h"


#include <QtCore/QSet>

using namespace Qt::StringLiterals;
using Tool = GitHubSecurityAlerts::Tool;

namespace {

struct Repository : Wire::Record<Repository> {
    std::optional<QString> fullName;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"full_name", &Repository::fullName)); }
};

// What a row needs of an alert of any tool.
struct AlertRow {
    qint64 number = 0;
    std::optional<QString> repository;
    ResultCell severity, summary, subject, identifier, state, createdAt, htmlUrl;
};

// The members every tool's alert has.
template <typename Alert>
constexpr auto common()
{
    // Gives a tuple that each alert type joins to its own fields with tuple_cat, so one decode
    // fills base and derived members.
    return Wire::fields(Wire::field(u"number", &Alert::number), Wire::field(u"state", &Alert::state),
                        Wire::field(u"created_at", &Alert::createdAt), Wire::field(u"html_url", &Alert::htmlUrl),
                        Wire::field(u"repository", &Alert::repository));
}

struct AlertBase {
    qint64 number = 0;
    std::optional<QString> state, createdAt, htmlUrl;
    // May be absent; run then falls back to the repository of the target it asked about.
    std::optional<Repository> repository;

    // Fills the cells that don't depend on the tool. It is not virtual: the derived versions hide
    // it and call it first, so the caller has to hold the concrete alert type, as RowOf does.
    AlertRow row() const
    {
        AlertRow row;
        row.number = number;
        row.state = state;
        row.createdAt = createdAt;
        row.htmlUrl = htmlUrl;
        row.repository = repository ? repository->fullName : std::nullopt;
        return row;
    }
};

struct DependabotAlert : AlertBase {
    std::optional<QString> ecosystem, packageName, ghsa, cve, summary, advisorySeverity, vulnerabilitySeverity;

    static constexpr auto wire()
    {
        using A = DependabotAlert;
        // A braced list is a path through nested objects: dependency, package, name reads the name
        // inside package inside dependency.
        return std::tuple_cat(
            common<A>(),
            Wire::fields(Wire::field({u"dependency", u"package", u"ecosystem"}, &A::ecosystem),
                         Wire::field({u"dependency", u"package", u"name"}, &A::packageName),
                         Wire::field({u"security_advisory", u"ghsa_id"}, &A::ghsa),
                         Wire::field({u"security_advisory", u"cve_id"}, &A::cve),
                         Wire::field({u"security_advisory", u"summary"}, &A::summary),
                         Wire::field({u"security_advisory", u"severity"}, &A::advisorySeverity),
                         Wire::field({u"security_vulnerability", u"severity"}, &A::vulnerabilitySeverity)));
    }

    AlertRow row() const
    {
        AlertRow row = AlertBase::row();
        // The severity of the matched vulnerability goes first; the advisory's own is the
        // fallback.
        row.severity = vulnerabilitySeverity ? vulnerabilitySeverity : advisorySeverity;
        row.summary = summary;
        // Package "lodash" with ecosystem "npm" reads "lodash (npm)". An ecosystem without a
        // package leaves the cell empty.
        if (packageName)
            row.subject = ecosystem ? QString(*packageName + u" ("_s + *ecosystem + u")"_s) : *packageName;
        // An advisory may have no CVE number, and its GHSA id then identifies it.
        row.identifier = cve ? cve : ghsa;
        return row;
    }
};

struct CodeScanningAlert : AlertBase {
    std::optional<QString> ruleId, ruleName, ruleSeverity, level, description, path;
    std::optional<qint64> line;

    static constexpr auto wire()
    {
        using A = CodeScanningAlert;
        return std::tuple_cat(
            common<A>(),
            Wire::fields(Wire::field({u"rule", u"id"}, &A::ruleId), Wire::field({u"rule", u"name"}, &A::ruleName),
                         Wire::field({u"rule", u"severity"}, &A::ruleSeverity),
                         Wire::field({u"rule", u"security_severity_level"}, &A::level),
                         Wire::field({u"rule", u"description"}, &A::description),
                         Wire::field({u"most_recent_instance", u"location", u"path"}, &A::path),
                         Wire::field({u"most_recent_instance", u"location", u"start_line"}, &A::line)));
    }

    AlertRow row() const
    {
        AlertRow row = AlertBase::row();
        row.summary = description;
        // The security level uses the critical to low scale of the severity filter. Rules without
        // one show their plain severity, such as "warning".
        row.severity = level ? level : ruleSeverity;
        row.identifier = ruleId ? ruleId : ruleName;
        if (path)
            row.subject = line ? QString(*path + u':' + QString::number(*line)) : *path;
        return row;
    }
};

struct SecretScanningAlert : AlertBase {
    std::optional<QString> secretType, display, validity;

    static constexpr auto wire()
    {
        using A = SecretScanningAlert;
        return std::tuple_cat(common<A>(), Wire::fields(Wire::field(u"secret_type", &A::secretType),
                                                        Wire::field(u"secret_type_display_name", &A::display),
                                                        Wire::field(u"validity", &A::validity)));
    }

    AlertRow row() const
    {
        // Severity is not set for this tool, so its cell stays empty.
        AlertRow row = AlertBase::row();
        if (validity)
            row.summary = u"Validity: "_s + *validity;
        row.subject = display ? display : secretType;
        row.identifier = secretType;
        return row;
    }
};

// An alert of a tool read straight into its row.
template <typename Alert>
struct RowOf {
    // Lets the page reader collect AlertRow items whatever the tool, with the full alert record
    // living only for this call.
    static AlertRow decode(const JsonReader &reader) { return Wire::decode<Alert>(reader).row(); }
};

struct ToolFacts {
    QString suffix;  // the endpoint after the target's path
    QString subject; // appended to the target's name in messages
    QString reading; // the fine-grained permission
};

// Secret scanning is answered after the switch, so every way out returns a value. A new Tool
// without a case of its own would get the secret scanning facts.
ToolFacts facts(Tool tool)
{
    switch (tool) {
    case Tool::dependabot:
        return {u"/dependabot/alerts"_s, u" Dependabot"_s, u"Dependabot alerts"_s};
    case Tool::codeScanning:
        return {u"/code-scanning/alerts"_s, u" code scanning"_s, u"Code scanning alerts"_s};
    case Tool::secretScanning:
        break;
    }
    return {u"/secret-scanning/alerts"_s, u" secret scanning"_s, u"Secret scanning alerts"_s};
}

} // namespace

// The spelling serves as the query's tool word, as the SOURCE cell and as part of the duplicate
// key, so changing one affects saved queries and shown rows together.
QString GitHubSecurityAlerts::rawValue(Tool tool)
{
    switch (tool) {
    case Tool::dependabot:
        return u"dependabot"_s;
    case Tool::codeScanning:
        return u"code-scanning"_s;
    case Tool::secretScanning:
        break;
    }
    return u"secret-scanning"_s;
}

std::optional<Tool> GitHubSecurityAlerts::tool(QStringView raw)
{
    // Searching through rawValue keeps a single table of spellings for both directions. The match
    // is case-sensitive.
    for (const Tool each : allTools()) {
        if (rawValue(each) == raw)
            return each;
    }
    return std::nullopt;
}

const QList<Tool> &GitHubSecurityAlerts::allTools()
{
    static const QList<Tool> tools{Tool::dependabot, Tool::codeScanning, Tool::secretScanning};
    return tools;
}

const QList<ResultColumn> &GitHubSecurityAlerts::columns()
{
    static const QList<ResultColumn> list{
        {u"REPO"_s, u"text"_s},   {u"SEVERITY"_s, u"text"_s}, {u"SUMMARY"_s, u"text"_s},
        {u"SOURCE"_s, u"text"_s}, {u"NUMBER"_s, u"text"_s},   {u"STATE"_s, u"text"_s},
        {u"SUBJECT"_s, u"text"_s}, {u"IDENTIFIER"_s, u"text"_s}, {u"CREATED"_s, u"timestamp_ltz"_s},
        {u"URL"_s, u"text"_s}};
    return list;
}

const QueryWords &GitHubSecurityAlerts::words()
{
    // Only repo and org are in the second list, the keys that may repeat.
    static const QueryWords list{{u"repo"_s, u"org"_s, u"tool"_s, u"severity"_s}, {u"repo"_s, u"org"_s}};
    return list;
}

GitHubSecurityAlerts::GitHubSecurityAlerts(const QString &text)
{
    const KeyValueFilters filters = GitHubQueryWords::parse(text, words());
    // Held back so that repositories come first whatever the word order: "org:acme repo:acme/api"
    // gives acme/api, then acme. Rows follow this order, and of an alert found through both, the
    // repository's row is the one kept.
    QList<Target> organizations;
    for (const QString &org : filters.values.value(u"org"_s)) {
        // The dot is refused separately because isName also serves repository names, where GitHub
        // allows it.
        if (!KeyValueFilters::isName(org) || org.contains(u'.'))
            throw GitHubError::invalid(u"org:"_s + org + u" is not an organization name, like org:acme."_s);
        organizations.append(Target{u"orgs/"_s + org, org, std::nullopt});
    }
    for (const QString &repository : GitHubQueryWords::repositories(filters))
        targets.append(Target{u"repos/"_s + repository, repository, repository});
    targets.append(organizations);
    if (targets.isEmpty())
        throw GitHubError::invalid(u"Name a repository or an organization: repo:owner/name or org:name."_s);
    QStringList allowed;
    for (const Tool each : allTools())
        allowed.append(rawValue(each));
    if (filters.values.contains(u"tool"_s)) {
        // The dereference relies on items() returning only allowed spellings; these come from
        // rawValue, so tool() finds each of them.
        for (const QString &piece : filters.items(u"tool"_s, allowed))
            tools.append(*tool(piece));
    } else {
        // Secret scanning has to be asked for by name. GitHubSecurityForm::defaultTools must hold
        // the same pair.
        tools = {Tool::dependabot, Tool::codeScanning};
    }
    severities = filters.items(u"severity"_s, {u"critical"_s, u"high"_s, u"medium"_s, u"low"_s});
}

ResultSet GitHubSecurityAlerts::run(const GitHubClient &client) const
{
    QList<ResultRow> rows;
    QSet<QString> seen;
    bool truncated = false;
    // Runs one listing, with the caller's query items added to the shared ones, and appends its
    // new rows. Rows, seen keys and the truncated mark are captured by reference, so they add up
    // over all listings.
    const auto series = [&](const Target &target, Tool tool, const QList<URLEncoding::QueryItem> &own) {
        const ToolFacts f = facts(tool);
        QList<URLEncoding::QueryItem> query{{u"state"_s, u"open"_s}, {u"per_page"_s, u"100"_s}};
        query.append(own);
        const QUrl first = client.url(target.path + f.suffix, query);
        const QString about = target.name + f.subject;
        GitHubAPI::Pages<AlertRow> pages;
        switch (tool) {
        case Tool::dependabot:
            pages = GitHubAPI::pagesOf<AlertRow, RowOf<DependabotAlert>>(client, first, about, f.reading, false);
            break;
        case Tool::codeScanning:
            pages = GitHubAPI::pagesOf<AlertRow, RowOf<CodeScanningAlert>>(client, first, about, f.reading, false);
            break;
        case Tool::secretScanning:
            pages = GitHubAPI::pagesOf<AlertRow, RowOf<SecretScanningAlert>>(client, first, about, f.reading, false);
            break;
        }
        // One incomplete listing marks the whole result, since the rows don't tell which target
        // fell short.
        if (!pages.complete)
            truncated = true;
        for (const AlertRow &alert : pages.items) {
            // An organization target has no repository of its own, so the cell stays empty when
            // its alert names none.
            const std::optional<QString> repository = alert.repository ? alert.repository : target.repository;
            const QString number = QString::number(alert.number);
            // GitHub numbers alerts within a repository, so the number alone is not enough: alert
            // 7 of acme/api and alert 7 of acme/web must both stay, as must alerts of two tools
            // with equal numbers. The control character keeps the parts from running together.
            const QString key = rawValue(tool) + QChar(0x1F) + repository.value_or(QString()) + QChar(0x1F) + number;
            // Happens when a query names both acme and acme/api, as the organization's listing
            // repeats the repository's alerts.
            if (seen.contains(key))
                continue;
            seen.insert(key);
            rows.append({repository, alert.severity, alert.summary, rawValue(tool), number, alert.state,
                         alert.subject, alert.identifier, Cells::time(alert.createdAt), alert.htmlUrl});
        }
    };
    for (const Target &target : targets) {
        for (const Tool tool : tools) {
            switch (tool) {
            case Tool::dependabot:
                // Dependabot takes several severities in one request, so critical and high are
                // sent joined as "critical,high".
                series(target, tool,
                       severities.isEmpty() ? QList<URLEncoding::QueryItem>()
                                            : QList<URLEncoding::QueryItem>{{u"severity"_s, severities.join(u',')}});
                break;
            case Tool::codeScanning:
                // Code scanning takes one severity per request, so critical and high become two
                // listings. Without severities a single unfiltered listing runs and the loop below
                // has nothing to do.
                if (severities.isEmpty())
                    series(target, tool, {});
                for (const QString &severity : severities)
                    series(target, tool, {{u"severity"_s, severity}});
                break;
            case Tool::secretScanning:
                // Secret alerts have no severity, so the query's severities don't narrow this
                // listing. The hide_secret item asks GitHub to leave the literal secrets out of
                // its answer.
                series(target, tool, {{u"hide_secret"_s, u"true"_s}, {u"after"_s, QString()}});
                break;
            }
        }
    }
    return ResultSet(columns(), std::move(rows), truncated);
}

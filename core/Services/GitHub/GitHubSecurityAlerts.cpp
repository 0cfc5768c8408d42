#include "Services/GitHub/GitHubMonitors.h"

#include "Support/Times.h"

#include <QtCore/QSet>

using namespace Qt::StringLiterals;
using Tool = GitHubSecurityAlerts::Tool;

namespace {

struct Repository {
    std::optional<QString> fullName;
    static Repository decode(const JsonReader &r) { return {r.member(u"fullName").optionalString()}; }
};

// What a row needs of an alert of any tool.
struct AlertRow {
    qint64 number = 0;
    std::optional<QString> repository;
    ResultCell severity, summary, subject, identifier, state, createdAt, htmlUrl;
};

template <typename T>
std::optional<T> object(const JsonReader &r)
{
    return r.member(T::key()).template decodeIfPresent<T>();
}

struct DependabotAlert {
    static AlertRow decode(const JsonReader &r)
    {
        r.requireKind(JSONValue::Kind::object, u"an object");
        AlertRow row;
        row.number = r.member(u"number").integer();
        row.state = r.member(u"state").optionalString();
        const JsonReader dependency = r.member(u"dependency");
        std::optional<QString> packageName, ecosystem;
        if (!dependency.isNull()) {
            dependency.requireKind(JSONValue::Kind::object, u"an object");
            const JsonReader package = dependency.member(u"package");
            if (!package.isNull()) {
                package.requireKind(JSONValue::Kind::object, u"an object");
                ecosystem = package.member(u"ecosystem").optionalString();
                packageName = package.member(u"name").optionalString();
            }
        }
        std::optional<QString> ghsa, cve, summary, advisorySeverity, vulnerabilitySeverity;
        if (const JsonReader advisory = r.member(u"securityAdvisory"); !advisory.isNull()) {
            advisory.requireKind(JSONValue::Kind::object, u"an object");
            ghsa = advisory.member(u"ghsaId").optionalString();
            cve = advisory.member(u"cveId").optionalString();
            summary = advisory.member(u"summary").optionalString();
            advisorySeverity = advisory.member(u"severity").optionalString();
        }
        if (const JsonReader vulnerability = r.member(u"securityVulnerability"); !vulnerability.isNull()) {
            vulnerability.requireKind(JSONValue::Kind::object, u"an object");
            vulnerabilitySeverity = vulnerability.member(u"severity").optionalString();
        }
        row.createdAt = r.member(u"createdAt").optionalString();
        row.htmlUrl = r.member(u"htmlUrl").optionalString();
        row.repository = r.member(u"repository").decodeIfPresent<Repository>().value_or(Repository{}).fullName;
        row.severity = vulnerabilitySeverity ? vulnerabilitySeverity : advisorySeverity;
        row.summary = summary;
        if (packageName)
            row.subject = ecosystem ? QString(*packageName + u" ("_s + *ecosystem + u")"_s) : *packageName;
        row.identifier = cve ? cve : ghsa;
        return row;
    }
};

struct CodeScanningAlert {
    static AlertRow decode(const JsonReader &r)
    {
        r.requireKind(JSONValue::Kind::object, u"an object");
        AlertRow row;
        row.number = r.member(u"number").integer();
        row.state = r.member(u"state").optionalString();
        if (const JsonReader rule = r.member(u"rule"); !rule.isNull()) {
            rule.requireKind(JSONValue::Kind::object, u"an object");
            const auto id = rule.member(u"id").optionalString();
            const auto name = rule.member(u"name").optionalString();
            const auto severity = rule.member(u"severity").optionalString();
            const auto level = rule.member(u"securitySeverityLevel").optionalString();
            row.summary = rule.member(u"description").optionalString();
            row.severity = level ? level : severity;
            row.identifier = id ? id : name;
        }
        if (const JsonReader instance = r.member(u"mostRecentInstance"); !instance.isNull()) {
            instance.requireKind(JSONValue::Kind::object, u"an object");
            if (const JsonReader location = instance.member(u"location"); !location.isNull()) {
                location.requireKind(JSONValue::Kind::object, u"an object");
                const auto path = location.member(u"path").optionalString();
                const auto line = location.member(u"startLine").optionalInteger();
                if (path)
                    row.subject = line ? QString(*path + u':' + QString::number(*line)) : *path;
            }
        }
        row.createdAt = r.member(u"createdAt").optionalString();
        row.htmlUrl = r.member(u"htmlUrl").optionalString();
        row.repository = r.member(u"repository").decodeIfPresent<Repository>().value_or(Repository{}).fullName;
        return row;
    }
};

struct SecretScanningAlert {
    static AlertRow decode(const JsonReader &r)
    {
        r.requireKind(JSONValue::Kind::object, u"an object");
        AlertRow row;
        row.number = r.member(u"number").integer();
        row.state = r.member(u"state").optionalString();
        const auto secretType = r.member(u"secretType").optionalString();
        const auto display = r.member(u"secretTypeDisplayName").optionalString();
        const auto validity = r.member(u"validity").optionalString();
        row.createdAt = r.member(u"createdAt").optionalString();
        row.htmlUrl = r.member(u"htmlUrl").optionalString();
        row.repository = r.member(u"repository").decodeIfPresent<Repository>().value_or(Repository{}).fullName;
        if (validity)
            row.summary = u"Validity: "_s + *validity;
        row.subject = display ? display : secretType;
        row.identifier = secretType;
        return row;
    }
};

struct ToolFacts {
    QString suffix;  // the endpoint after the target's path
    QString subject; // appended to the target's name in messages
    QString reading; // the fine-grained permission
};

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

GitHubSecurityAlerts::GitHubSecurityAlerts(const QString &text)
{
    const KeyValueFilters filters = GitHubQueryWords::parse(text, {u"repo"_s, u"org"_s, u"tool"_s, u"severity"_s},
                                                            {u"repo"_s, u"org"_s});
    QList<Target> organizations;
    for (const QString &org : filters.values.value(u"org"_s)) {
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
        for (const QString &piece : filters.items(u"tool"_s, allowed))
            tools.append(*tool(piece));
    } else {
        tools = {Tool::dependabot, Tool::codeScanning};
    }
    severities = filters.items(u"severity"_s, {u"critical"_s, u"high"_s, u"medium"_s, u"low"_s});
}

ResultSet GitHubSecurityAlerts::run(const GitHubClient &client) const
{
    QList<ResultRow> rows;
    QSet<QString> seen;
    bool truncated = false;
    const auto series = [&](const Target &target, Tool tool, const QList<URLEncoding::QueryItem> &own) {
        const ToolFacts f = facts(tool);
        QList<URLEncoding::QueryItem> query{{u"state"_s, u"open"_s}, {u"per_page"_s, u"100"_s}};
        query.append(own);
        const QUrl first = client.url(target.path + f.suffix, query);
        const QString about = target.name + f.subject;
        GitHubAPI::Pages<AlertRow> pages;
        switch (tool) {
        case Tool::dependabot:
            pages = GitHubAPI::pagesOf<AlertRow, DependabotAlert>(client, first, about, f.reading, false);
            break;
        case Tool::codeScanning:
            pages = GitHubAPI::pagesOf<AlertRow, CodeScanningAlert>(client, first, about, f.reading, false);
            break;
        case Tool::secretScanning:
            pages = GitHubAPI::pagesOf<AlertRow, SecretScanningAlert>(client, first, about, f.reading, false);
            break;
        }
        if (!pages.complete)
            truncated = true;
        for (const AlertRow &alert : pages.items) {
            const std::optional<QString> repository = alert.repository ? alert.repository : target.repository;
            const QString number = QString::number(alert.number);
            const QString key = rawValue(tool) + QChar(0x1F) + repository.value_or(QString()) + QChar(0x1F) + number;
            if (seen.contains(key))
                continue;
            seen.insert(key);
            rows.append({repository, alert.severity, alert.summary, rawValue(tool), number, alert.state,
                         alert.subject, alert.identifier, ISOTime::epoch(alert.createdAt), alert.htmlUrl});
        }
    };
    for (const Target &target : targets) {
        for (const Tool tool : tools) {
            switch (tool) {
            case Tool::dependabot:
                series(target, tool,
                       severities.isEmpty() ? QList<URLEncoding::QueryItem>()
                                            : QList<URLEncoding::QueryItem>{{u"severity"_s, severities.join(u',')}});
                break;
            case Tool::codeScanning:
                if (severities.isEmpty())
                    series(target, tool, {});
                for (const QString &severity : severities)
                    series(target, tool, {{u"severity"_s, severity}});
                break;
            case Tool::secretScanning:
                series(target, tool, {{u"hide_secret"_s, u"true"_s}, {u"after"_s, QString()}});
                break;
            }
        }
    }
    return ResultSet(columns(), std::move(rows), truncated);
}

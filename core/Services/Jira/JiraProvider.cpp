#include "Services/Jira/JiraProvider.h"

#include "Connectors/TokenConnectors.h"
#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

const QString jiraExampleServer = u"https://jira.example.com/jira"_s;

MonitorKind jiraKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                     QStringList identity, std::optional<QString> freshness, MonitorKind::Noun noun,
                     const QString &placeholder, const QString &hint)
{
    MonitorKind k;
    k.provider = u"jira"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.freshnessColumn = std::move(freshness);
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.rowLine = u"{KEY} {SUMMARY}"_s;
    return k;
}

bool jiraEmailShape(const QString &email)
{
    if (!email.contains(u'@'))
        return false;
    for (const QChar c : email) {
        if (c.isSpace())
            return false;
    }
    return true;
}

QString jiraWithoutScheme(const QUrl &site) { return QString::fromUtf8(site.toEncoded()).mid(8); }

} // namespace

// ---------------------------------------------------------------- form and account

std::variant<JiraForm, JiraError> JiraForm::read(const FormValues &values, const QList<StoredConnector> &existing)
{
    auto site = AtlassianSite::address<JiraError>(values.value(u"site"_s));
    if (auto *error = std::get_if<JiraError>(&site))
        return *error;
    JiraForm form;
    form.site = std::get<QUrl>(site);
    form.name = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    if (auto problem = LocalConnectorStore::nameProblem(form.name, existing))
        return JiraError::invalid(*problem);
    const QString email = Text::trimmedWhitespaceAndNewlines(values.value(u"email"_s));
    if (!email.isEmpty()) {
        if (!jiraEmailShape(email))
            return JiraError::invalid(u"Enter the email address the token belongs to."_s);
        form.email = email;
    } else if (AtlassianSite::isCloudHost(form.site.host())) {
        return JiraError::invalid(u"Enter the email of the Atlassian account the token belongs to."_s);
    }
    form.token = Text::trimmedWhitespaceAndNewlines(values.value(u"token"_s));
    if (auto problem = FormValueChecks::secretProblem(form.token, u"API token"_s))
        return JiraError::invalid(*problem);
    return form;
}

QMap<QString, QString> JiraForm::settings() const
{
    QMap<QString, QString> made{{u"site"_s, QString::fromUtf8(site.toEncoded())},
                                {u"deployment"_s, email ? u"cloud"_s : u"datacenter"_s}};
    if (email)
        made.insert(u"email"_s, *email);
    return made;
}

std::optional<JiraAccount::Saved> JiraAccount::Saved::read(const StoredConnector &connector)
{
    const auto site = connector.settings.constFind(u"site"_s);
    if (site == connector.settings.cend())
        return std::nullopt;
    auto checked = AtlassianSite::address<JiraError>(*site);
    if (!std::holds_alternative<QUrl>(checked))
        return std::nullopt;
    const auto deployment = JiraDeployments::read(connector.settings.value(u"deployment"_s));
    if (!deployment)
        return std::nullopt;
    const auto email = connector.settings.constFind(u"email"_s);
    if (*deployment == JiraDeployment::cloud && email == connector.settings.cend())
        return std::nullopt;
    Saved saved;
    saved.site = std::get<QUrl>(checked);
    saved.deployment = *deployment;
    if (email != connector.settings.cend())
        saved.email = *email;
    return saved;
}

QString JiraAccount::incomplete(const QString &name)
{
    return u"The saved settings of "_s + name + u" are incomplete. Add it again."_s;
}

JiraAccount::JiraAccount(const StoredConnector &connector, const QString &secret)
{
    const auto saved = Saved::read(connector);
    if (!saved)
        throw JiraError::invalid(incomplete(connector.name));
    site = saved->site;
    deployment = saved->deployment;
    if (deployment == JiraDeployment::dataCenter) {
        credential = AtlassianCredential::dataCenter(secret);
    } else {
        if (!saved->email)
            throw JiraError::invalid(u"Jira Cloud signs in with an email and an API token."_s);
        credential = AtlassianCredential::cloud(*saved->email, secret);
    }
}

// ---------------------------------------------------------------- the provider

JiraProvider::JiraProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http)
    : m_store(std::move(store)), m_http(std::move(http))
{
}

const MonitorKind &JiraProvider::issues()
{
    static const MonitorKind kind =
        jiraKind(u"jira.issues"_s, u"Issues"_s, u"Know when issues start matching your JQL."_s, u"list.bullet.rectangle"_s,
                 {u"ID"_s}, std::nullopt, {u"issue"_s, u"issues"_s},
                 u"project = OPS AND priority in (Highest, High) AND statusCategory != Done"_s,
                 u"JQL, as in Jira's advanced search. An issue alerts when it starts matching."_s);
    return kind;
}

const MonitorKind &JiraProvider::statusChanges()
{
    static const MonitorKind kind = jiraKind(
        u"jira.status"_s, u"Status changes"_s, u"Hear when issues move."_s, u"arrow.triangle.swap"_s,
        {u"ID"_s, u"STATUS"_s}, u"CHANGED_AT"_s, {u"status change"_s, u"status changes"_s},
        u"project = OPS AND status CHANGED AFTER -1d"_s,
        u"JQL for the issues to follow. An issue alerts each time it is in a status it was not in at the last check."_s);
    return kind;
}

const MonitorKind &JiraProvider::comments()
{
    static const MonitorKind kind = jiraKind(
        u"jira.comments"_s, u"Comments"_s, u"New comments on the issues you pick."_s, u"text.bubble"_s,
        {u"COMMENT_ID"_s}, u"CREATED"_s, {u"comment"_s, u"comments"_s}, u"watcher = currentUser() AND updated >= -2d"_s,
        u"JQL for the issues whose comments to watch. Each new comment alerts. Jira Cloud sends each issue's 20 newest "
        u"comments, so if more than 20 arrive on one issue between checks, only the newest 20 alert."_s);
    return kind;
}

const MonitorKind &JiraProvider::slas()
{
    // The example keeps to open requests: every request ever breached would
    // soon pass the pages one check reads.
    static const MonitorKind kind = jiraKind(
        u"jira.sla"_s, u"SLAs"_s, u"Requests breaching or about to breach."_s, u"timer"_s, {u"ID"_s}, std::nullopt,
        {u"request"_s, u"requests"_s}, u"project = HELP AND resolution = EMPTY AND \"Time to resolution\" = breached()"_s,
        u"Jira Service Management JQL, with breached() or remaining(\"30m\"). A request alerts when it starts matching."_s);
    return kind;
}

const MonitorKind &JiraProvider::sprintScope()
{
    static const MonitorKind kind = jiraKind(
        u"jira.sprint"_s, u"Sprint scope"_s, u"Issues added to the active sprint."_s, u"flag.checkered"_s, {u"ID"_s},
        std::nullopt, {u"issue"_s, u"issues"_s}, u"project = APP AND sprint in openSprints()"_s,
        u"Jira Software JQL, e.g. sprint in openSprints(). An issue alerts when it joins."_s);
    return kind;
}

QString JiraProvider::id() const { return u"jira"_s; }
QString JiraProvider::name() const { return u"Jira"_s; }
QString JiraProvider::queryLanguage() const { return u"JQL"_s; }

QList<MonitorKind> JiraProvider::monitorKinds() const
{
    return {issues(), statusChanges(), comments(), slas(), sprintScope()};
}

QList<ConnectorField> JiraProvider::fields() const
{
    return {
        ConnectorField(u"site"_s, u"Jira site"_s, AtlassianSite::exampleCloudSite(),
                       u"Your Jira address. For Data Center include any path, e.g. "_s + jiraExampleServer + u"."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Site"_s),
        ConnectorField(u"name"_s, u"Connector name"_s, u"your-team"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Site"_s),
        ConnectorField(u"email"_s, u"Email"_s, u"you@example.com"_s,
                       u"Jira Cloud only: the Atlassian account the token belongs to. Leave empty for Data Center."_s,
                       ConnectorField::Kind::text(), false, std::nullopt, u"Access"_s),
        ConnectorField(u"token"_s, u"API token"_s, u"Paste the token"_s,
                       u"- Jira Cloud: id.atlassian.com \u203A Security \u203A API tokens. The token acts as the account "
                       u"in Email, with its access, and expires within a year.\n- Jira Data Center: your avatar \u203A "
                       u"Profile \u203A Personal access tokens."_s,
                       ConnectorField::Kind::secret(), true,
                       QUrl(u"https://id.atlassian.com/manage-profile/security/api-tokens"_s), u"Access"_s),
    };
}

QList<Connector> JiraProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        if (const auto saved = JiraAccount::Saved::read(stored)) {
            list.append(Connector{id(), stored.name, jiraWithoutScheme(saved->site), stored.isDefault, std::nullopt});
        } else {
            const auto site = stored.settings.constFind(u"site"_s);
            list.append(Connector{id(), stored.name,
                                  site == stored.settings.cend() ? std::nullopt : std::optional<QString>(*site),
                                  stored.isDefault, JiraAccount::incomplete(stored.name)});
        }
    }
    return list;
}

QString JiraProvider::suggestedName(const FormValues &values) const
{
    return AtlassianSite::suggestedName(values.value(u"site"_s));
}

ConnectorDraft JiraProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    auto read = JiraForm::read(values, others);
    if (auto *error = std::get_if<JiraError>(&read))
        throw *error;
    const JiraForm &form = std::get<JiraForm>(read);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = form.name;
    draft.connector.settings = form.settings();
    draft.secret = form.token;
    return draft;
}

FormValues JiraProvider::keepingSecrets(const FormValues &values, const QString &connectorName) const
{
    if (!Text::trimmedWhitespaceAndNewlines(values.value(u"token"_s)).isEmpty())
        return values;
    const auto saved = m_store.connector(id(), connectorName);
    if (!saved)
        return values;
    auto site = AtlassianSite::address<JiraError>(values.value(u"site"_s));
    if (const QUrl *typed = std::get_if<QUrl>(&site)) {
        const QString email = Text::trimmedWhitespaceAndNewlines(values.value(u"email"_s));
        if (QString::fromUtf8(typed->toEncoded()) != saved->settings.value(u"site"_s)
            || email != saved->settings.value(u"email"_s))
            throw JiraError::invalid(TokenConnectorProvider::retypeSentence());
    }
    return LocallyStoredProvider::keepingSecrets(values, connectorName);
}

ConnectorIdentity JiraProvider::test(const FormValues &values) const
{
    auto read = JiraForm::read(values, {});
    if (auto *error = std::get_if<JiraError>(&read))
        throw *error;
    const JiraForm &form = std::get<JiraForm>(read);
    CheckScope check;

    struct ServerInfo : Wire::Record<ServerInfo> {
        std::optional<QString> version, deploymentType;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"version", &ServerInfo::version),
                                Wire::field(u"deploymentType", &ServerInfo::deploymentType));
        }
    };
    struct Myself : Wire::Record<Myself> {
        std::optional<QString> name, displayName, emailAddress;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Myself::name), Wire::field(u"displayName", &Myself::displayName),
                                Wire::field(u"emailAddress", &Myself::emailAddress));
        }
    };

    // The site says what it is before any credential goes to it.
    ServerInfo info;
    try {
        info = AtlassianClient<JiraError>(form.site, std::nullopt, m_http).get<ServerInfo>(u"rest/api/2/serverInfo"_s);
    } catch (const HTTPFetchError &error) {
        const bool redirect = error.kind() == HTTPFetchError::Kind::status && error.code() >= 300 && error.code() <= 399;
        if (redirect || error.kind() == HTTPFetchError::Kind::unreadable
            || error.kind() == HTTPFetchError::Kind::notFound)
            throw JiraError::invalid(jiraWithoutScheme(form.site)
                                     + u" does not answer as a Jira site. Enter the address you open Jira at; for Data "
                                       u"Center include any path, e.g. "_s
                                     + jiraExampleServer + u"."_s);
        throw;
    }
    const bool cloud = info.deploymentType && info.deploymentType->toLower() == u"cloud"_s;
    if (cloud && !form.email)
        throw JiraError::invalid(u"This is a Jira Cloud site: enter the email of the Atlassian account the token belongs to."_s);
    if (!cloud && form.email)
        throw JiraError::invalid(
            u"This is a Data Center site: leave Email empty, it signs in with a personal access token."_s);
    const AtlassianCredential credential =
        cloud ? AtlassianCredential::cloud(*form.email, form.token) : AtlassianCredential::dataCenter(form.token);
    const auto me = AtlassianClient<JiraError>(form.site, credential, m_http).get<Myself>(u"rest/api/2/myself"_s);
    QStringList summary;
    if (me.displayName)
        summary.append(*me.displayName);
    if (const auto who = form.email ? form.email : me.emailAddress ? me.emailAddress : me.name)
        summary.append(*who);
    summary.append(cloud ? u"Jira Cloud"_s
                         : info.version ? u"Data Center "_s + *info.version : u"Data Center"_s);
    summary.append(form.site.host());
    return ConnectorIdentity{summary, std::nullopt};
}

JiraAccount JiraProvider::account(const std::optional<QString> &connector) const
{
    const auto stored = m_store.connector(id(), connector);
    if (!stored)
        throw JiraError::noConnector(connector);
    return JiraAccount(*stored, m_store.secret(*stored));
}

QueryAnswer JiraProvider::run(const WatchDefinition &definition, const QString &) const
{
    const auto monitor = JiraMonitors::read(definition.kind);
    if (!monitor)
        throw JiraError::unknownKind(definition.kind);
    const QString jql = Text::trimmedWhitespaceAndNewlines(definition.body);
    if (jql.isEmpty())
        throw JiraError::invalid(u"Write the JQL to run."_s);
    const JiraAccount signedIn = account(definition.connection);
    CheckScope check;
    const JiraClient client(AtlassianClient<JiraError>(signedIn.site, signedIn.credential, m_http));
    QStringList fields = *monitor == JiraMonitor::comments
                             ? QStringList{u"summary"_s, u"comment"_s}
                             : QStringList{u"summary"_s, u"status"_s,   u"issuetype"_s, u"priority"_s, u"assignee"_s,
                                           u"reporter"_s, u"project"_s, u"created"_s,   u"updated"_s,  u"duedate"_s};
    std::optional<QString> sprintField;
    if (*monitor == JiraMonitor::sprintScope) {
        sprintField = client.sprintFieldID();
        fields.append(*sprintField);
    }
    const std::optional<QString> expand =
        *monitor == JiraMonitor::statusChanges ? std::optional<QString>(u"changelog"_s) : std::nullopt;
    const bool bigPages = signedIn.deployment == JiraDeployment::dataCenter
                          && (*monitor == JiraMonitor::issues || *monitor == JiraMonitor::slas
                              || *monitor == JiraMonitor::sprintScope);
    const JiraClient::Search search =
        client.search(jql, fields, expand, signedIn.deployment, bigPages ? 1000 : 100, sprintField);
    QueryAnswer answer;
    answer.result = JiraMonitors::result(*monitor, search, signedIn.site);
    answer.warnings = search.warnings;
    return answer;
}

QList<ItemDetailFact> JiraProvider::context(const WatchDefinition &definition) const
{
    QList<ItemDetailFact> facts;
    if (const auto stored = m_store.connector(id(), definition.connection)) {
        if (const auto saved = JiraAccount::Saved::read(*stored))
            facts.append({u"Site"_s, jiraWithoutScheme(saved->site)});
    }
    QStringList lines;
    for (const QString &line : Text::splitLines(definition.body)) {
        if (!line.isEmpty())
            lines.append(line);
    }
    const QString jql = Text::trimmedSpacesAndTabs(lines.join(u' '));
    if (!jql.isEmpty())
        facts.append({u"JQL"_s, jql});
    return facts;
}

std::optional<ItemDetail> JiraProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    const auto monitor = JiraMonitors::read(kind);
    if (!monitor)
        return std::nullopt;
    return JiraItems::item(SavedFields(fields), *monitor);
}

ItemDetail JiraProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                const std::optional<QString> &connector) const
{
    const auto monitor = JiraMonitors::read(kind);
    if (!monitor)
        throw JiraError::unknownKind(kind);
    const SavedFields row(fields);
    const auto issueID = row[u"ID"_s];
    bool digits = issueID.has_value();
    for (const QChar c : issueID.value_or(QString()))
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits)
        throw JiraError::invalid(u"This alert's row does not say which Jira issue it is."_s);
    const JiraAccount signedIn = account(connector);
    CheckScope check;
    const AtlassianClient<JiraError> client(signedIn.site, signedIn.credential, m_http);
    const HTTPReply reply = client.fetch(u"rest/api/2/issue/"_s + *issueID,
                                         {{u"expand"_s, u"renderedFields"_s}, {u"fields"_s, JiraItems::detailFields()}});
    const JSONValue root = JSONBody::parsed(reply.body, JiraError::service());
    return JiraItems::detail(root, row, *monitor, signedIn.site);
}

/*
 * Connects Jira to the app: the connector form, the saved account, the five monitor kinds and the
 * sign-in check. Form values pass through JiraForm into saved settings, which JiraAccount reads
 * back for each session; whether an e-mail was given decides between Cloud and Data Center when
 * the form is saved, and identity later holds that choice against what the site reports. A
 * monitor's JQL becomes a JiraSearch, which runs it through JiraClient and leaves the rows to
 * JiraMonitors. Opening a row fetches that one issue and hands it to JiraItems::detail.
 */
#include "Services/Jira/JiraProvider.h"

#include "Services/Atlassian/AtlassianConnector.h"

#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

const QString jiraExampleServer = u"https://jira.example.com/jira"_s;

// A loose check that catches a user name or a pasted sentence: it asks for an @ and for no white
// space, so "a@b" passes and "a b@c" does not. Whether the account exists shows only at sign-in.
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


// Gives nothing for a connector whose settings don't read as a whole, not just for one without a
// site. The connector's site list and its site fact both take the address from here.
std::optional<QUrl> jiraSavedSite(const StoredConnector &connector)
{
    const auto saved = JiraAccount::Saved::read(connector);
    return saved ? std::optional<QUrl>(saved->site) : std::nullopt;
}

// The form's e-mail: required for a Cloud site, none for Data Center.
std::variant<std::optional<QString>, JiraError> jiraFormEmail(const FormValues &values, const QUrl &site)
{
    const QString email = Text::trimmedWhitespaceAndNewlines(values.value(u"email"_s));
    // A well-formed e-mail is accepted whatever the host, so a site that isCloudHost does not
    // recognise can still be saved as Cloud. identity settles the matter later by asking the site.
    if (!email.isEmpty()) {
        if (!jiraEmailShape(email))
            return JiraError::invalid(u"Enter the email address the token belongs to."_s);
        return std::optional<QString>(email);
    }
    if (AtlassianSite::isCloudHost(site.host()))
        return JiraError::invalid(u"Enter the email of the Atlassian account the token belongs to."_s);
    // An empty optional inside the variant is a success that means "no e-mail", which is why it is
    // spelled out; the JiraError alternative is the failure.
    return std::optional<QString>();
}

} // namespace

// ---------------------------------------------------------------- form and account

std::variant<JiraForm, JiraError> JiraForm::read(const FormValues &values, const QList<StoredConnector> &existing)
{
    // The checks run in the order site, name, e-mail, token, and the first problem is returned.
    // The site has to come before the e-mail, because its host decides whether an empty e-mail is
    // allowed.
    auto site = AtlassianSite::address<JiraError>(values.value(u"site"_s));
    if (auto *error = std::get_if<JiraError>(&site))
        return *error;
    JiraForm form;
    form.site = std::get<QUrl>(site);
    form.name = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    if (auto problem = LocalConnectorStore::nameProblem(form.name, existing))
        return JiraError::invalid(*problem);
    auto email = jiraFormEmail(values, form.site);
    if (auto *error = std::get_if<JiraError>(&email))
        return *error;
    form.email = std::get<std::optional<QString>>(email);
    form.token = Text::trimmedWhitespaceAndNewlines(values.value(u"token"_s));
    if (auto problem = FormValueChecks::secretProblem(form.token, u"API token"_s))
        return JiraError::invalid(*problem);
    return form;
}

// The deployment is not asked for but derived: with an e-mail it is "cloud", without one
// "datacenter". The email key is written only when there is one, and Saved::read tells its absence
// from a value. The token is left out on purpose of these settings; draft hands it over as the
// secret.
QMap<QString, QString> JiraForm::settings() const
{
    QMap<QString, QString> made{{u"site"_s, QString::fromUtf8(site.toEncoded())},
                                {u"deployment"_s, email ? u"cloud"_s : u"datacenter"_s}};
    if (email)
        made.insert(u"email"_s, *email);
    return made;
}

// The reverse of JiraForm::settings, all or nothing. The address goes through the same check as in
// the form, so a saved site that no longer passes it makes the connector read as incomplete
// instead of being used as it stands.
std::optional<JiraAccount::Saved> JiraAccount::Saved::read(const StoredConnector &connector)
{
    const auto site = connector.settings.constFind(u"site"_s);
    if (site == connector.settings.cend())
        return std::nullopt;
    auto checked = AtlassianSite::address<JiraError>(*site);
    if (!std::holds_alternative<QUrl>(checked))
        return std::nullopt;
    // A missing key gives an empty string here, which is neither of the two words
    // JiraDeployments::read accepts, so it ends in the same way as an unknown word.
    const auto deployment = JiraDeployments::read(connector.settings.value(u"deployment"_s));
    if (!deployment)
        return std::nullopt;
    const auto email = connector.settings.constFind(u"email"_s);
    // Cloud signs in with e-mail and token together, so settings without the e-mail can't make a
    // credential. Data Center needs the token alone.
    if (*deployment == JiraDeployment::cloud && email == connector.settings.cend())
        return std::nullopt;
    Saved saved;
    saved.site = std::get<QUrl>(checked);
    saved.deployment = *deployment;
    if (email != connector.settings.cend())
        saved.email = *email;
    return saved;
}

QString JiraAccount::incomplete(const QString &name) { return AtlassianConnector::incomplete(name); }

// Throws instead of leaving a half-filled account: once built, the credential matches the
// deployment, as e-mail plus token for Cloud and the token alone for Data Center.
JiraAccount::JiraAccount(const StoredConnector &connector, const QString &secret)
{
    const auto saved = Saved::read(connector);
    if (!saved)
        throw JiraError::invalid(incomplete(connector.name));
    site = saved->site;
    deployment = saved->deployment;
    email = saved->email;
    if (deployment == JiraDeployment::dataCenter) {
        credential = AtlassianCredential::dataCenter(secret);
    } else {
        // Saved::read already turns away Cloud settings without an e-mail; the test stays next to
        // the dereference below, which depends on it.
        if (!saved->email)
            throw JiraError::invalid(u"Jira Cloud signs in with an email and an API token."_s);
        credential = AtlassianCredential::cloud(*saved->email, secret);
    }
}

// ---------------------------------------------------------------- the provider

namespace {

// The field ids are the keys that JiraForm::read, jiraFormEmail and suggestedName look up, so a
// renamed id has to change there too. The e-mail can't be marked as required here, because that
// depends on the site typed in, which jiraFormEmail sees.
QList<ConnectorField> jiraFields()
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

// The site and, on Cloud, the e-mail saved; the token kept. A blank token is
// kept only while the site and e-mail read the same.
ServiceConnector jiraConnector()
{
    ServiceConnector shape = ServiceConnector::addressed(
        [](const FormValues &values) {
            // Fills in only the site and e-mail and goes through JiraForm::settings, so the map
            // has the same keys and spelling as the one draft saves. Name and token are not
            // checked here, and a problem is thrown because the result has no place for an error.
            JiraForm form;
            auto site = AtlassianSite::address<JiraError>(values.value(u"site"_s));
            if (auto *error = std::get_if<JiraError>(&site))
                throw *error;
            form.site = std::get<QUrl>(site);
            auto email = jiraFormEmail(values, form.site);
            if (auto *error = std::get_if<JiraError>(&email))
                throw *error;
            form.email = std::get<std::optional<QString>>(email);
            return form.settings();
        },
        {u"site"_s, u"email"_s}, u"API token"_s);
    AtlassianConnector::listSites(shape, jiraSavedSite);
    return shape;
}

// One kind's search: its JQL on the signed-in site.
class JiraSearch final : public ServiceMonitor<JiraSession> {
public:
    JiraSearch(JiraMonitor monitor, QString jql) : m_monitor(monitor), m_jql(std::move(jql)) {}

    // Gives the rows alone; a caller that wants the search's warnings has to use answer.
    ResultSet run(const JiraSession &session) const override { return answer(session).result; }
    QueryAnswer answer(const JiraSession &session) const override
    {
        const JiraClient client(session.client);
        const JiraDeployment deployment = session.account.deployment;
        // The comments monitor asks for little besides the comments themselves; the other four
        // share one list, to which sprintScope adds its own field.
        QStringList fields = m_monitor == JiraMonitor::comments
                                 ? QStringList{u"summary"_s, u"comment"_s}
                                 : QStringList{u"summary"_s,  u"status"_s,  u"issuetype"_s, u"priority"_s,
                                               u"assignee"_s, u"reporter"_s, u"project"_s,  u"created"_s,
                                               u"updated"_s,  u"duedate"_s};
        // The Sprint field has an id of its own on each site, so it is looked up on every run. The
        // id is needed twice: among the fields, so that Jira sends the value, and in the search
        // call, so that JiraClient reads each issue's sprints from it. A site without the field
        // ends the run with noSprintField.
        std::optional<QString> sprintField;
        if (m_monitor == JiraMonitor::sprintScope) {
            sprintField = client.sprintFieldID();
            fields.append(*sprintField);
        }
        // A status change needs the issue's history, which Jira sends only when the changelog is
        // expanded.
        const std::optional<QString> expand =
            m_monitor == JiraMonitor::statusChanges ? std::optional<QString>(u"changelog"_s) : std::nullopt;
        // With the cap of ten pages, 1000 per page lets a Data Center search reach 10000 issues,
        // where 100 per page ends at 1000. Comments and status changes stay at 100, since there
        // each issue brings its comments or its changelog along; Cloud stays at 100 for all kinds.
        const bool bigPages = deployment == JiraDeployment::dataCenter
                              && (m_monitor == JiraMonitor::issues || m_monitor == JiraMonitor::slas
                                  || m_monitor == JiraMonitor::sprintScope);
        const JiraClient::Search search =
            client.search(m_jql, fields, expand, deployment, bigPages ? 1000 : 100, sprintField);
        QueryAnswer answer;
        answer.result = JiraMonitors::result(m_monitor, search, session.account.site);
        answer.warnings = search.warnings;
        return answer;
    }

private:
    JiraMonitor m_monitor;
    QString m_jql;
};

ItemDetail jiraDetail(JiraMonitor monitor, const SavedFields &row, const std::function<JiraSession()> &signIn)
{
    // The ID column becomes part of the request path, so a row without one, or with a character
    // outside 0 to 9, is turned away: 10042 passes, OPS-7 does not.
    const auto issueID = row[u"ID"_s];
    bool digits = issueID.has_value();
    for (const QChar c : issueID.value_or(QString()))
        digits = digits && c >= u'0' && c <= u'9';
    // unknownRow has to leave by throwing, since *issueID is read below. The test stands before
    // signIn, so a row that can't be opened costs no sign-in.
    if (!digits)
        JiraProvider::kinds().unknownRow();
    const JiraSession session = signIn();
    // The expand adds renderedFields to the reply, the only source of the description and the
    // preferred one for comment bodies.
    const HTTPReply reply = session.client.fetch(
        u"rest/api/2/issue/"_s + *issueID, {{u"expand"_s, u"renderedFields"_s}, {u"fields"_s, JiraItems::detailFields()}});
    const JSONValue root = JSONBody::parsed(reply.body, JiraError::service());
    return JiraItems::detail(root, row, monitor, session.account.site);
}

// A kind of the table: all five run JQL and open their rows as issues.
ServiceKind<JiraSession> jiraKind(MonitorKind kind, JiraMonitor monitor)
{
    // Set here once, so that rows of all five kinds read alike, as in "OPS-7 Printer is down".
    kind.rowLine = u"{KEY} {SUMMARY}"_s;
    return {std::move(kind),
            [monitor](const QString &text, const QDateTime &) -> std::unique_ptr<ServiceMonitor<JiraSession>> {
                // Trimming comes before the test, so JQL of spaces or line breaks alone is refused
                // when the monitor is made, not when it first runs.
                const QString jql = Text::trimmedWhitespaceAndNewlines(text);
                if (jql.isEmpty())
                    throw JiraError::invalid(u"Write the JQL to run."_s);
                return std::make_unique<JiraSearch>(monitor, jql);
            },
            {}, [monitor](const SavedFields &row) { return JiraItems::item(row, monitor); },
            [monitor](const SavedFields &row, const std::function<JiraSession()> &signIn) {
                return jiraDetail(monitor, row, signIn);
            }};
}

} // namespace

// Hands the base class what it needs to list Jira and its form; only the HTTP object stays here,
// for the clients that session and identity build. The kinds go in as a function, so the table is
// built on first use.
JiraProvider::JiraProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http)
    : ServiceProvider(std::move(store),
                      {.id = u"jira"_s,
                       .name = u"Jira"_s,
                       .queryLanguage = u"JQL"_s,
                       .connector = jiraConnector(),
                       .fields = jiraFields(),
                       .kinds = &kinds,
                       .queryFact = u"JQL"_s,
                       .connectorFacts = AtlassianConnector::siteFact(jiraSavedSite)}),
      m_http(std::move(http))
{
}

// The table is a local static, built once and shared by all callers, jiraDetail among them. The
// identity columns tell one row from another: with ID alone an issue stays the same row while it
// matches, whereas ID with STATUS makes issue 10042 a new row when it moves from To Do to Done.
// Changing them for a kind changes what counts as new.
const KindTable<JiraSession> &JiraProvider::kinds()
{
    static const KindTable<JiraSession> table(
        {
            jiraKind(MonitorKind{.id = u"jira.issues"_s,
                                 .title = u"Issues"_s,
                                 .subtitle = u"Know when issues start matching your JQL."_s,
                                 .symbol = u"list.bullet.rectangle"_s,
                                 .identityColumns = {u"ID"_s},
                                 .queryPlaceholder = u"project = OPS AND priority in (Highest, High) AND statusCategory "_s
                                                     u"!= Done"_s,
                                 .queryHint = u"JQL, as in Jira's advanced search. An issue alerts when it starts "_s
                                              u"matching."_s,
                                 .noun = {u"issue"_s, u"issues"_s}},
                     JiraMonitor::issues),
            jiraKind(MonitorKind{.id = u"jira.status"_s,
                                 .title = u"Status changes"_s,
                                 .subtitle = u"Hear when issues move."_s,
                                 .symbol = u"arrow.triangle.swap"_s,
                                 .identityColumns = {u"ID"_s, u"STATUS"_s},
                                 .queryPlaceholder = u"project = OPS AND status CHANGED AFTER -1d"_s,
                                 .queryHint = u"JQL for the issues to follow. An issue alerts each time it is in a "_s
                                              u"status it was not in at the last check."_s,
                                 .freshnessColumn = u"CHANGED_AT"_s,
                                 .noun = {u"status change"_s, u"status changes"_s}},
                     JiraMonitor::statusChanges),
            jiraKind(MonitorKind{.id = u"jira.comments"_s,
                                 .title = u"Comments"_s,
                                 .subtitle = u"New comments on the issues you pick."_s,
                                 .symbol = u"text.bubble"_s,
                                 .identityColumns = {u"COMMENT_ID"_s},
                                 .queryPlaceholder = u"watcher = currentUser() AND updated >= -2d"_s,
                                 .queryHint = u"JQL for the issues whose comments to watch. Each new comment alerts. "_s
                                              u"Jira Cloud sends each issue's 20 newest comments, so if more than 20 "_s
                                              u"arrive on one issue between checks, only the newest 20 alert."_s,
                                 .freshnessColumn = u"CREATED"_s,
                                 .noun = {u"comment"_s, u"comments"_s}},
                     JiraMonitor::comments),
            // The example keeps to open requests: every request ever breached
            // would soon pass the pages one check reads.
            jiraKind(MonitorKind{.id = u"jira.sla"_s,
                                 .title = u"SLAs"_s,
                                 .subtitle = u"Requests breaching or about to breach."_s,
                                 .symbol = u"timer"_s,
                                 .identityColumns = {u"ID"_s},
                                 .queryPlaceholder = u"project = HELP AND resolution = EMPTY AND \"Time to resolution\" "_s
                                                     u"= breached()"_s,
                                 .queryHint = u"Jira Service Management JQL, with breached() or remaining(\"30m\"). A "_s
                                              u"request alerts when it starts matching."_s,
                                 .noun = {u"request"_s, u"requests"_s}},
                     JiraMonitor::slas),
            jiraKind(MonitorKind{.id = u"jira.sprint"_s,
                                 .title = u"Sprint scope"_s,
                                 .subtitle = u"Issues added to the active sprint."_s,
                                 .symbol = u"flag.checkered"_s,
                                 .identityColumns = {u"ID"_s},
                                 .queryPlaceholder = u"project = APP AND sprint in openSprints()"_s,
                                 .queryHint = u"Jira Software JQL, e.g. sprint in openSprints(). An issue alerts when "_s
                                              u"it joins."_s,
                                 .noun = {u"issue"_s, u"issues"_s}},
                     JiraMonitor::sprintScope),
        },
        KindErrors<JiraError>{u"Jira issue"_s});
    return table;
}

QString JiraProvider::suggestedName(const FormValues &values) const
{
    return AtlassianSite::suggestedName(values.value(u"site"_s));
}

ConnectorDraft JiraProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    // Expects the other connectors without the one being edited, as the parameter's name says,
    // because they are what the name is checked against. The form's error value becomes an
    // exception here.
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

JiraSession JiraProvider::session(const SignIn &signIn) const
{
    // Fails first if the saved settings are incomplete. The client takes its site and credential
    // from the account before the last line moves the account away, so these steps can't be
    // swapped.
    JiraAccount account(signIn.connector, signIn.token);
    AtlassianClient<JiraError> client(account.site, account.credential, m_http);
    return JiraSession{std::move(account), std::move(client)};
}

ConnectorIdentity JiraProvider::identity(const JiraSession &session) const
{
    const JiraAccount &account = session.account;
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
    // A redirect, an unreadable body or a missing page suggests a wrong address, so these three
    // become advice on what to enter: a 302 to some login page gives that message. Anything else,
    // such as a 503, is thrown on unchanged, because it says nothing about the address.
    try {
        info = AtlassianClient<JiraError>(account.site, std::nullopt, m_http).get<ServerInfo>(u"rest/api/2/serverInfo"_s);
    } catch (const HTTPFetchError &error) {
        const bool redirect = error.kind() == HTTPFetchError::Kind::status && error.code() >= 300 && error.code() <= 399;
        if (redirect || error.kind() == HTTPFetchError::Kind::unreadable
            || error.kind() == HTTPFetchError::Kind::notFound)
            throw JiraError::invalid(AtlassianConnector::withoutScheme(account.site)
                                     + u" does not answer as a Jira site. Enter the address you open Jira at; for Data "
                                       u"Center include any path, e.g. "_s
                                     + jiraExampleServer + u"."_s);
        throw;
    }
    // A reply without a deploymentType counts as Data Center; only "cloud", in any letter case,
    // counts as Cloud.
    const bool cloud = info.deploymentType && info.deploymentType->toLower() == u"cloud"_s;
    // The e-mail decided which kind of credential the account holds, so a mismatch with the site
    // in either direction means the wrong kind. Both tests have to stay ahead of the myself
    // request, which is the first here to send the credential.
    if (cloud && !account.email)
        throw JiraError::invalid(u"This is a Jira Cloud site: enter the email of the Atlassian account the token belongs to."_s);
    if (!cloud && account.email)
        throw JiraError::invalid(
            u"This is a Data Center site: leave Email empty, it signs in with a personal access token."_s);
    // Doubles as the test of the token: if Jira refuses it, the error leaves from here and no
    // identity is returned.
    const auto me = session.client.get<Myself>(u"rest/api/2/myself"_s);
    QStringList summary;
    if (me.displayName)
        summary.append(*me.displayName);
    // Takes the first that exists of the e-mail entered, the e-mail Jira reports and the user
    // name. On Data Center the first is empty by now, so the reply decides; if it has neither, the
    // line is left out.
    if (const auto who = account.email ? account.email : me.emailAddress ? me.emailAddress : me.name)
        summary.append(*who);
    // The version is shown for Data Center only, and the plain words stand in when the site gives
    // none.
    summary.append(cloud ? u"Jira Cloud"_s
                         : info.version ? u"Data Center "_s + *info.version : u"Data Center"_s);
    summary.append(account.site.host());
    return ConnectorIdentity{summary, std::nullopt};
}

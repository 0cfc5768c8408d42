#pragma once
// The "jira" connector: five monitor kinds that run JQL on a Jira Cloud site
// (e-mail and API token) or a Jira Data Center site (personal access token,
// often under a context path), its connector form, the sign-in test, the
// rows of each kind, and the items of its alert rows.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "REST/ServiceProvider.h"
#include "Services/Jira/JiraClient.h"

#include <memory>

// A filled-in connector form after its checks.
struct JiraForm {
    QUrl site;
    QString name;
    std::optional<QString> email;
    QString token;

    // The site, then the name (against `existing`), the e-mail and the token.
    static std::variant<JiraForm, JiraError> read(const FormValues &values, const QList<StoredConnector> &existing);
    QMap<QString, QString> settings() const;
};

// A saved connector ready to sign in.
struct JiraAccount {
    struct Saved {
        QUrl site;
        JiraDeployment deployment = JiraDeployment::cloud;
        std::optional<QString> email;
        static std::optional<Saved> read(const StoredConnector &connector);
    };
    QUrl site;
    JiraDeployment deployment = JiraDeployment::cloud;
    std::optional<QString> email;
    AtlassianCredential credential;

    JiraAccount(const StoredConnector &connector, const QString &secret);
    static QString incomplete(const QString &name);
};

// The five kinds and their rows.
enum class JiraMonitor { issues, statusChanges, comments, slas, sprintScope };

namespace JiraMonitors {
std::optional<JiraMonitor> read(const QString &kind);
QString id(JiraMonitor monitor);
// The issue's address: the site's path, then "browse/<key>".
QString issueURL(const QUrl &site, const QString &key);
ResultSet result(JiraMonitor monitor, const JiraClient::Search &search, const QUrl &site);
// The latest status change that led to the current status: (from, at).
std::optional<std::pair<std::optional<QString>, QString>> lastStatusChange(const JiraIssue &issue);
std::optional<QString> sprintNames(const QList<JiraSprint> &sprints);
} // namespace JiraMonitors

namespace JiraItems {
ItemDetail::Tone tone(const std::optional<QString> &category);
std::optional<ItemDetail> item(const SavedFields &row, JiraMonitor monitor);
QString detailFields();
// The issue as read by the detail request (renderedFields expanded).
ItemDetail detail(const JSONValue &issue, const SavedFields &row, JiraMonitor monitor, const QUrl &site);
} // namespace JiraItems

// A signed-in Jira connector: its account and the client on its site.
struct JiraSession {
    JiraAccount account;
    AtlassianClient<JiraError> client;
};

class JiraProvider final : public ServiceProvider<JiraSession, JiraError> {
public:
    JiraProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http);

    static const KindTable<JiraSession> &kinds();

    // The name site's words, as the site field reads.
    QString suggestedName(const FormValues &values) const override;
    // The site, then the name, the e-mail and the token.
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    // JQL is Jira's own: only Jira says what is wrong with it, when the check runs.
    std::optional<QString> queryProblem(const QString &, const QString &) const override { return std::nullopt; }

    // The saved site and deployment are read again at every sign-in.
    JiraSession session(const SignIn &signIn) const override;
    // The site says what it is before any credential goes to it.
    ConnectorIdentity identity(const JiraSession &session) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
};

#pragma once
// The "jira" connector: five monitor kinds that run JQL on a Jira Cloud site
// (e-mail and API token) or a Jira Data Center site (personal access token,
// often under a context path), its connector form, the sign-in test, the
// rows of each kind, and the items of its alert rows.

#include "Connectors/ItemDetailing.h"
#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"
#include "Services/Jira/JiraClient.h"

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

class JiraProvider final : public LocallyStoredProvider, public ItemDetailing {
public:
    JiraProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http);

    static const MonitorKind &issues();
    static const MonitorKind &statusChanges();
    static const MonitorKind &comments();
    static const MonitorKind &slas();
    static const MonitorKind &sprintScope();

    // ConnectorProvider
    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    QList<ConnectorField> fields() const override;
    QList<Connector> connectors() const override;
    QString suggestedName(const FormValues &values) const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;

    // LocallyStoredProvider
    LocalConnectorStore store() const override { return m_store; }
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    // The site field says where the token goes: a blank token is kept only
    // while the site reads the same.
    FormValues keepingSecrets(const FormValues &values, const QString &connectorName) const override;

    // ItemDetailing
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

private:
    JiraAccount account(const std::optional<QString> &connector) const;

    LocalConnectorStore m_store;
    std::shared_ptr<HTTPFetching> m_http;
};

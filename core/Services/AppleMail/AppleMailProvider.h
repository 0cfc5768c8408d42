#pragma once
// The Apple Mail connector: unread mail that the Mail application of macOS
// holds, read through scripting while Mail runs. Its queries, answers, rows,
// items and picker are built here and tested against a fake scripting layer;
// on Linux the scripting layer runs nothing and the connector, its test and
// its checks answer one sentence that points to the Gmail connector.

#include "Connectors/Choices.h"
#include "Connectors/DeclaredForms.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/LocallyStoredProviders.h"
#include "Services/AppleMail/MailScripting.h"
#include "Services/Mail/MIME.h"

#include <memory>

class SavedFields;

struct AppleMailQuery {
    QStringList mailboxes; // as written
    QStringList senders;   // lower case

    static auto form()
    {
        using F = AppleMailQuery;
        return DeclaredForms::fields(DeclaredForms::words(u"mailboxes", u"mailbox", &F::mailboxes),
                                     DeclaredForms::words(u"senders", u"from", &F::senders));
    }
    static const QStringList &keys();
    // Throws AppleMailError::invalid.
    static AppleMailQuery parse(const QString &body);
    static AppleMailQuery read(const QString &body) { return parse(body); }
    // The mailboxes to read; Mail's inbox of every account when none.
    QList<MailScripts::Mailbox> boxes() const;

    QUENLARK_DECLARED_FORM(AppleMailQuery);
};
static_assert(KeyValueQueryForm<AppleMailQuery>);

struct MailMessage {
    QString id;
    QString subject;
    std::optional<MIME::Address> from;
    std::optional<QDateTime> received;
    QString mailbox;
    QString account;
    bool operator==(const MailMessage &) const = default;
};

namespace AppleMailRows {
QList<ResultColumn> columns();
// The unread script's answer zipped back into messages. An answer that is
// not the shape the script asks for fails with AppleMailError::unreadable
// rather than passing for a mailbox without unread mail.
QList<MailMessage> messages(const MailValue &answer);
QueryAnswer answer(QList<MailMessage> messages);
} // namespace AppleMailRows

namespace AppleMailItems {
std::optional<ItemDetail> item(const SavedFields &row);
} // namespace AppleMailItems

class AppleMailProvider final : public LocallyStoredProvider, public ItemDetailing, public ChoiceListing {
public:
    AppleMailProvider(LocalConnectorStore store, std::shared_ptr<const MailScripting> mail);

    static MonitorKind unread();
    static MonitorKind senders();
    // Checks the query for the kind; throws AppleMailError.
    static AppleMailQuery query(const QString &kind, const QString &body);
    // Throws AppleMailError (unavailable, mailClosed, notAllowedYet) or MailAccessOff.
    void allowed(bool ask) const;

    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    QList<ConnectorField> fields() const override;
    QList<Connector> connectors() const override;
    QString suggestedName(const FormValues &values) const override;
    std::optional<QString> problemAdding(const FormValues &values) const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    LocalConnectorStore store() const override;
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    // AppleMailItems.cpp
    QString openTitle() const override;
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

private:
    LocalConnectorStore m_store;
    std::shared_ptr<const MailScripting> m_mail;
};

#pragma once
// The Apple Mail connector: unread mail that the Mail application of macOS
// holds, read through scripting while Mail runs. Its queries, answers, rows,
// items and picker are built here and tested against a fake scripting layer;
// on Linux the scripting layer runs nothing and the connector, its test and
// its checks answer one sentence that points to the Gmail connector.

#include "Connectors/DeclaredForms.h"
#include "REST/LocalServiceProvider.h"
#include "Services/AppleMail/MailScripting.h"
#include "Services/Mail/MIME.h"

#include <memory>

// Mail on this computer, once it may be read.
using MailSession = std::shared_ptr<const MailScripting>;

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
// The message read again from its mailbox; a row without its id, account
// and mailbox names none.
ItemDetail liveMessage(const SavedFields &row, const LiveDetail<MailSession>::SignIn &signIn);
// The "mailboxes" picker: the inboxes, then every account's mailboxes.
QList<Choice> mailboxes(const MailSession &mail, const ChoiceList &list, const QString &connector);
} // namespace AppleMailItems

class AppleMailProvider final : public LocalListingServiceProvider<MailSession, AppleMailError> {
public:
    AppleMailProvider(LocalConnectorStore store, std::shared_ptr<const MailScripting> mail);

    static const KindTable<MailSession> &kinds();
    // Checks the query for the kind; throws AppleMailError.
    static AppleMailQuery query(const QString &kind, const QString &body);
    // Throws AppleMailError (unavailable, mailClosed, notAllowedYet) or MailAccessOff.
    void allowed(bool ask) const;

    // Mail, once it is running and may be read (nothing of the connector is used).
    MailSession session(const SignIn &signIn) const override;
    // The accounts Mail holds and the inboxes' unread count.
    ConnectorIdentity identity(const MailSession &mail) const override;
    // Asks the system to let this application control Mail, then reads it.
    ConnectorIdentity signInTest(const SignIn &form) const override;
    // The name alone is checked: a second connector is refused when added.
    std::optional<QString> problemAdding(const FormValues &values) const override;
    // Kinds that are not Mail's are not its to judge.
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;
    QString openTitle() const override;

private:
    std::shared_ptr<const MailScripting> m_mail;
};

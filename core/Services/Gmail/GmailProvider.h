#pragma once
// The Gmail connector: a Gmail or Google Workspace mailbox read over IMAP
// with an app password, never changed. Every call that reaches the server
// runs in one session: the account's turn, TLS to the Gmail host, the Gmail
// extensions checked before the password goes out, the work, sign-out.

#include "Connectors/DeclaredForms.h"
#include "REST/LocalServiceProvider.h"
#include "REST/ServiceErrors.h"
#include "Services/Mail/IMAPSession.h"
#include "Services/Mail/MIME.h"

#include <functional>
#include <memory>

enum class GmailErrorKind { invalid, noConnector, unknownKind, turnedOff, refusedSearch, server, passwordRefused,
                            needsAppPassword, busy, notGmail, noAllMail, gone };

class GmailError : public ServiceErrorTable<GmailError, GmailErrorKind> {
public:
    using Kind = GmailErrorKind;

    static GmailError turnedOff(QString text) { return of(Kind::turnedOff, std::move(text)); }
    static GmailError refusedSearch(QString text) { return of(Kind::refusedSearch, std::move(text)); }
    static GmailError server(QString text) { return of(Kind::server, std::move(text)); }
    static GmailError passwordRefused() { return of(Kind::passwordRefused); }
    static GmailError needsAppPassword() { return of(Kind::needsAppPassword); }
    static GmailError busy() { return of(Kind::busy); }
    static GmailError notGmail() { return of(Kind::notGmail); }
    static GmailError noAllMail() { return of(Kind::noAllMail); }
    static GmailError gone() { return of(Kind::gone); }
    // What the user sees of an IMAP failure.
    static GmailError fromIMAP(const IMAPError &error);

    static QString service() { return QStringLiteral("Gmail"); }
    static const Rows &rows();
    bool isThrottle() const override { return m_kind == Kind::busy; }
    bool operator==(const GmailError &other) const { return sameBase(other); }

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
};

struct GmailAccount {
    QString email;
    QString password;

    std::optional<QUrl> threadURL(quint64 thread) const;
    // "Gmail" or "Google Workspace".
    QString edition() const;
};

// A Gmail account signed in: every call that reaches the server runs in one
// session of it (the account's turn, TLS to the Gmail host, the Gmail
// extensions checked before the password goes out, the work, sign-out).
struct GmailMailbox {
    GmailAccount account;
    std::shared_ptr<IMAPConnecting> imap;

    // Runs the body in one signed-in session of the account.
    void read(const std::function<void(IMAPSession &)> &body) const;
};

namespace GmailHosts {
QString imap();         // the IMAP server, port 993
QString appPasswords(); // the app-password page, without a scheme
} // namespace GmailHosts

// One sender a line, then the rest of the search on a line of its own.
struct GmailSendersForm {
    QStringList senders;
    QString also;

    static constexpr char16_t separator = u'\n';
    static auto form()
    {
        using F = GmailSendersForm;
        return DeclaredForms::fields(DeclaredForms::written(u"senders", &F::senders, &senderLines),
                                     DeclaredForms::written(u"also", &F::also, &alsoLine));
    }
    static QStringList senderLines(const QStringList &senders) { return senders; }
    static QStringList alsoLine(const QString &also);
    static GmailSendersForm read(const QString &body) { return parse(body, false); }
    // Throws GmailError::invalid.
    static GmailSendersForm parse(const QString &body, bool requiringSenders);
    QString search() const;
    QUENLARK_DECLARED_FORM(GmailSendersForm);
};
static_assert(KeyValueQueryForm<GmailSendersForm>);

namespace GmailQuery {
QString oneLine(const QString &text);
// The search a query written as one is: its lines on one line; throws
// GmailError::invalid for an empty one.
QString written(const QString &body);
// The Gmail search of a monitor; throws GmailError.
QString search(const QString &kind, const QString &body);
} // namespace GmailQuery

struct GmailEmail {
    quint64 uid = 0;
    quint64 messageID = 0;
    std::optional<quint64> threadID;
    QStringList labels;
    bool isUnread = true;
    std::optional<QDateTime> received;
    std::optional<QString> subject;
    std::optional<MIME::Address> from;

    static QStringList columns();
    static std::optional<GmailEmail> fromFetch(const IMAPSession::FetchItems &items);
    ResultRow row(const GmailAccount &account) const;
    bool operator==(const GmailEmail &) const = default;
};

namespace GmailItems {
// The name a label is shown under.
QString label(const QString &sent);
QString place(const QStringList &labels);
std::optional<QDateTime> internalDate(const QString &text);
std::optional<ItemDetail> item(const SavedFields &row);

constexpr qint64 bodyLimit = 2'097'152;
struct Fetched {
    IMAPSession::FetchItems values;
    QList<MIME::Part> parts;
    QString body;
};
// The HTML of the part worth showing, or a sentence saying why there is none.
QString body(const QList<MIME::Part> &parts, quint64 uid, IMAPSession &session);
ItemDetail detail(const Fetched &fetched, const SavedFields &row, const GmailAccount &account);
// The email of a row read again from All Mail; a row without its message
// id names none.
ItemDetail live(const SavedFields &row, const LiveDetail<GmailMailbox>::SignIn &signIn);
} // namespace GmailItems

class GmailProvider final : public LocalServiceProvider<GmailMailbox, GmailError> {
public:
    GmailProvider(LocalConnectorStore store, std::shared_ptr<IMAPConnecting> imap);

    static const KindTable<GmailMailbox> &kinds();
    static IMAPTurns &turns();

    GmailAccount account(const std::optional<QString> &name) const { return signedIn(name).session.account; }
    // Runs the body in one signed-in session of the account.
    void session(const GmailAccount &account, const std::function<void(IMAPSession &)> &body) const
    {
        GmailMailbox{account, m_imap}.read(body);
    }
    static QString allMail(IMAPSession &session);
    static QueryAnswer answer(const QList<quint64> &uids, const QList<GmailEmail> &emails, bool isCount,
                              const GmailAccount &account);

    GmailMailbox session(const SignIn &signIn) const override;
    // The account, its edition, and All Mail's name and size.
    ConnectorIdentity identity(const GmailMailbox &mailbox) const override;
    QString suggestedName(const FormValues &values) const override;
    // The card's facts, then the threshold of a count alert.
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;

private:
    std::shared_ptr<IMAPConnecting> m_imap;
};

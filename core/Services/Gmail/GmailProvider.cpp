/*
 * Defines the four Gmail monitor kinds and the connector they sign in with. A kind's parser turns
 * the monitor's text into a search; the monitor runs it in All Mail, fetches the newest matches
 * and hands UIDs and emails to GmailProvider::answer, which builds the rows. The kinds table joins
 * each parser with its card and, where rows open as emails, with the item functions of GmailItems.
 * On the connector side, the form is checked, the address goes into the settings and the app
 * password into the secret, and session() joins the two into a mailbox.
 */
#include "Services/Gmail/GmailProvider.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A Gmail monitor: its search, run in All Mail; the newest 100 emails
// compared, or the matches counted.
class GmailMonitor final : public ServiceMonitor<GmailMailbox> {
public:
    GmailMonitor(QString search, bool isCount) : m_search(std::move(search)), m_isCount(isCount) {}
    const QString &search() const { return m_search; }
    ResultSet run(const GmailMailbox &mailbox) const override { return answer(mailbox).result; }
    // The callback fills uids and emails by reference, and the rows are built once read() has
    // returned. run() gives the same result without the warnings.
    QueryAnswer answer(const GmailMailbox &mailbox) const override
    {
        QList<quint64> uids;
        QList<GmailEmail> emails;
        mailbox.read([&](IMAPSession &open) {
            open.examine(GmailProvider::allMail(open));
            // X-GM-RAW is Gmail's own search key and takes the syntax of its search box. The text
            // goes as an IMAP string, not an atom, because it may hold spaces and quotes.
            uids = open.uidSearch({IMAPArgument::atom(u"X-GM-RAW"_s), IMAPArgument::string(m_search)});
            // UIDs rise as messages are added to a mailbox, so descending order puts the newest
            // first. The cuts here and the row order in answer() rely on it.
            std::sort(uids.begin(), uids.end(), std::greater<quint64>());
            // A count needs the number of matches, not their contents, so at most 8 emails are
            // fetched as a sample. With 250 matches, a count still gives 250 rows, of which up to
            // 8 are filled in.
            const QList<quint64> newest = uids.mid(0, m_isCount ? 8 : 100);
            // FETCH needs at least one UID, so a search without matches ends here and gives no
            // rows.
            if (newest.isEmpty())
                return;
            for (const IMAPSession::FetchItems &items :
                 open.uidFetch(newest, u"(UID X-GM-MSGID X-GM-THRID X-GM-LABELS FLAGS INTERNALDATE "
                                       u"BODY.PEEK[HEADER.FIELDS (FROM SUBJECT DATE)])"_s)) {
                // An answer without a UID or message id is skipped rather than failing the whole
                // run.
                if (std::optional<GmailEmail> email = GmailEmail::fromFetch(items))
                    emails.append(*email);
            }
        });
        return GmailProvider::answer(uids, emails, m_isCount, mailbox.account);
    }

private:
    QString m_search;
    bool m_isCount;
};

// The template flag gives the kinds table two plain functions of one signature, one for comparing
// and one for counting. The date is part of that signature and is not used.
template <bool isCount = false>
std::unique_ptr<ServiceMonitor<GmailMailbox>> gmailWritten(const QString &body, const QDateTime &)
{
    return std::make_unique<GmailMonitor>(GmailQuery::written(body), isCount);
}

// The form writes the search from its senders, so from here on this kind runs like the others that
// compare emails.
std::unique_ptr<ServiceMonitor<GmailMailbox>> gmailSenders(const QString &body, const QDateTime &)
{
    return std::make_unique<GmailMonitor>(GmailSendersForm::parse(body, true).search(), false);
}

// The search as the monitor reads it; none for an empty one.
QList<ItemDetailFact> gmailSearchCard(const QString &, const CardContext &context)
{
    const QString line = GmailQuery::oneLine(context.body);
    if (line.isEmpty())
        return {};
    return {{u"Search"_s, line}};
}

// The senders and the rest of the search; the search itself while the
// senders do not read.
QList<ItemDetailFact> gmailSendersCard(const QString &text, const CardContext &context)
{
    try {
        const GmailSendersForm form = GmailSendersForm::parse(context.body, true);
        QList<ItemDetailFact> facts{{u"From"_s, form.senders.join(u", "_s)}};
        if (!form.also.isEmpty())
            facts.append({u"Also"_s, form.also});
        return facts;
    } catch (const QuenlarkError &) {
    }
    return gmailSearchCard(text, context);
}

// What every Gmail kind shares: an email a row, checked every two minutes.
MonitorKind gmailKind(MonitorKind kind)
{
    // The names in braces are columns of GmailEmail::columns(); a column renamed there has to be
    // renamed here too.
    kind.rowLine = u"{SUBJECT} from {FROM}"_s;
    kind.defaultInterval = 120;
    return kind;
}

// A kind whose rows are emails received, each named by its message id and
// opened as an item: its monitor reads `parse`, its card `card`.
ServiceKind<GmailMailbox> gmailEmailKind(MonitorKind kind, ServiceKind<GmailMailbox>::Parser parse, CardFacts card)
{
    // The Gmail message id also serves GmailItems::live, which searches for it to open the row, so
    // it must stay among the columns.
    kind.identityColumns = {u"MSGID"_s};
    kind.freshnessColumn = u"RECEIVED"_s;
    kind.noun = {u"email"_s, u"emails"_s};
    return {.kind = gmailKind(std::move(kind)),
            .parse = std::move(parse),
            .card = std::move(card),
            .item = &GmailItems::item,
            .detail = &GmailItems::live};
}

struct GmailFormValues {
    QString email;
    QString name;
    QString password;
};

// Checks the address, the name and then the password, and throws at the first problem, so the user
// sees one message at a time. The name is checked against the connectors that exist already.
GmailFormValues gmailForm(const FormValues &values, const QList<StoredConnector> &existing)
{
    static const QRegularExpression address(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s);
    const QString email = values.value(u"email"_s).trimmed();
    if (!address.match(email).hasMatch())
        throw GmailError::invalid(u"Enter your Gmail or Google Workspace address."_s);
    const QString name = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    if (const std::optional<QString> problem = LocalConnectorStore::nameProblem(name, existing))
        throw GmailError::invalid(*problem);
    // The password is shown in groups, so white space is dropped: four groups of four become the
    // 16 letters tested below.
    const QString password = Text::whiteSpaceWords(values.value(u"appPassword"_s)).join(QString());
    if (password.isEmpty())
        throw GmailError::invalid(u"Paste the app password."_s);
    // Only the ASCII letters count; QChar::isLetter would also let accented ones through.
    const bool letters = password.size() == 16 && std::all_of(password.begin(), password.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
    if (!letters)
        throw GmailError::invalid(u"An app password is 16 letters, shown in four groups of four. Create one at "_s
                                  + GmailHosts::appPasswords() + u"; your Google password does not work here."_s);
    return {email, name, password};
}

// The mailbox's address saved as "email", its app password in the keyring.
LocalConnector gmailConnector()
{
    LocalConnector shape;
    shape.draft = [](const FormValues &values, const QList<StoredConnector> &others) {
        const GmailFormValues form = gmailForm(values, others);
        ConnectorDraft draft;
        draft.connector.provider = u"gmail"_s;
        draft.connector.name = form.name;
        draft.connector.settings.insert(u"email"_s, form.email);
        // The password goes into the draft's secret and not into the settings, which hold just the
        // address.
        draft.secret = form.password;
        return draft;
    };
    shape.secret = [](const LocalConnectorStore &store, const StoredConnector &connector) {
        return store.secret(connector);
    };
    // This hook, shown and problem all test whether the email key exists, not whether its value is
    // filled.
    shape.unusable = [](const StoredConnector &connector) -> std::optional<QString> {
        if (connector.settings.contains(u"email"_s))
            return std::nullopt;
        return u"The saved settings of "_s + connector.name + u" are incomplete. Add it again."_s;
    };
    shape.shown = [](const StoredConnector &connector) -> std::optional<QString> {
        if (!connector.settings.contains(u"email"_s))
            return std::nullopt;
        return connector.settings.value(u"email"_s);
    };
    // The same test as in unusable, but worded without the connector's name.
    shape.problem = [](const StoredConnector &connector) -> std::optional<QString> {
        if (connector.settings.contains(u"email"_s))
            return std::nullopt;
        return u"Its email is missing. Add it again."_s;
    };
    return shape;
}

} // namespace

// Goes through the kind's own parser, so the text returned is the one the monitor would run; for
// the senders kind that is the search written from the list of people.
QString GmailQuery::search(const QString &kind, const QString &body)
{
    // Every kind's parse makes a Gmail monitor.
    const auto monitor = GmailProvider::kinds().parse(kind, body, QDateTime());
    // The cast is not checked at run time. A kind whose parser made another monitor class would be
    // read as the wrong type here, so such a kind needs its own handling first.
    return static_cast<const GmailMonitor &>(*monitor).search();
}

// The field ids email, name and appPassword are the keys that gmailForm and suggestedName read, so
// they must change together. The IMAP connector is kept as a shared pointer and passed on to each
// mailbox that session() makes.
GmailProvider::GmailProvider(LocalConnectorStore store, std::shared_ptr<IMAPConnecting> imap)
    : LocalServiceProvider(
          std::move(store),
          {.id = u"gmail"_s,
           .name = u"Gmail"_s,
           .queryLanguage = u"Gmail search"_s,
           .fields = {ConnectorField(u"email"_s, u"Email"_s, u"you@gmail.com"_s,
                                     u"Your Gmail or Google Workspace address."_s, ConnectorField::Kind::identifier(),
                                     true, std::nullopt, u"Account"_s),
                      ConnectorField(u"name"_s, u"Connector name"_s, u"gmail_you"_s, u"What monitors call it."_s,
                                     ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
                      ConnectorField(u"appPassword"_s, u"App password"_s, u"abcd efgh ijkl mnop"_s,
                                     GmailHosts::appPasswords()
                                         + u". Needs 2-Step Verification. Google shows it as four groups of four "_s
                                           u"letters; spaces are fine."_s,
                                     ConnectorField::Kind::secret(), true,
                                     QUrl(u"https://"_s + GmailHosts::appPasswords()), u"Access"_s)},
           .kinds = &kinds,
           .queryFact = u"Search"_s,
           .testReadsForm = true,
           .connectorFacts = [](const StoredConnector &stored) {
               const QString email = stored.settings.value(u"email"_s);
               return email.isEmpty() ? QList<ItemDetailFact>() : QList<ItemDetailFact>{{u"Account"_s, email}};
           }},
          gmailConnector()),
      m_imap(std::move(imap))
{
}

// The table is built on first use and kept, so references to it stay valid. The count kind is
// written out instead of using gmailEmailKind: it has no item or detail, and its rows are
// identified by UID because rows beyond the fetched sample carry nothing else. Its default rule is
// greater than 20, so 20 matches stay quiet and 21 alert.
const KindTable<GmailMailbox> &GmailProvider::kinds()
{
    static const KindTable<GmailMailbox> table(
        {
            gmailEmailKind({.id = u"gmail.unread"_s,
                            .title = u"Unread mail"_s,
                            .subtitle = u"New unread emails in your inbox, or wherever a search says."_s,
                            .symbol = u"envelope.badge"_s,
                            .queryPlaceholder = u"in:inbox is:unread"_s,
                            .queryHint = u"A Gmail search, as typed in Gmail's search box. An email alerts when it "_s
                                         u"starts matching."_s},
                           &gmailWritten<>, &gmailSearchCard),
            gmailEmailKind({.id = u"gmail.senders"_s,
                            .title = u"Mail from people"_s,
                            .subtitle = u"Unread emails from the people or domains you pick."_s,
                            .symbol = u"person.crop.circle.badge.checkmark"_s,
                            .queryPlaceholder = u"ada@example.com\n@example.org"_s,
                            .queryHint = u"One address or @domain per line. Unread emails in the inbox from any of "_s
                                         u"them alert."_s},
                           &gmailSenders, &gmailSendersCard),
            gmailEmailKind({.id = u"gmail.search"_s,
                            .title = u"Gmail search"_s,
                            .subtitle = u"Any Gmail search: a label, starred, Drive comments, invitations."_s,
                            .symbol = u"magnifyingglass"_s,
                            .queryPlaceholder = u"label:ops-alerts is:unread"_s,
                            .queryHint = u"Any Gmail search. Spam and Trash are left out unless it asks for them. An "_s
                                         u"email alerts when it starts matching."_s},
                           &gmailWritten<>, &gmailSearchCard),
            {.kind = gmailKind({.id = u"gmail.count"_s,
                                .title = u"Unread count"_s,
                                .subtitle = u"Know when too many emails pile up."_s,
                                .symbol = u"tray.full"_s,
                                .identityColumns = {u"UID"_s},
                                .queryPlaceholder = u"in:inbox is:unread"_s,
                                .queryHint = u"A Gmail search. It alerts when the number of emails matching crosses "_s
                                             u"the threshold below."_s,
                                .noun = {u"matching email"_s, u"matching emails"_s},
                                .defaultAlert = AlertRule::rowCount(AlertRule::Comparison::greater, 20)}),
             .parse = &gmailWritten<true>,
             .card = &gmailSearchCard},
        },
        KindErrors<GmailError>{u"email"_s});
    return table;
}

QString GmailProvider::suggestedName(const FormValues &values) const
{
    QString local = values.value(u"email"_s).trimmed();
    local = local.section(u'@', 0, 0).toLower();
    QString replaced;
    for (QChar c : local)
        replaced.append(c.isLetterOrNumber() ? c : u'_');
    const QString joined = replaced.split(u'_', Qt::SkipEmptyParts).join(u'_');
    return joined.isEmpty() ? u"gmail"_s : u"gmail_"_s + joined;
}

GmailMailbox GmailProvider::session(const SignIn &signIn) const
{
    return {{signIn.connector.settings.value(u"email"_s), signIn.token}, m_imap};
}

// Opening All Mail needs a working sign-in, so this also tests the address and password. The
// mailbox name is used as the server sent it to open the box and decoded just for display.
ConnectorIdentity GmailProvider::identity(const GmailMailbox &mailbox) const
{
    QString box;
    qint64 messages = 0;
    mailbox.read([&](IMAPSession &open) {
        box = allMail(open);
        messages = open.examine(box);
    });
    return {{mailbox.account.email, mailbox.account.edition(),
             MIME::modifiedUTF7(box) + u" \u00B7 "_s + QString::number(messages)
                 + (messages == 1 ? u" email"_s : u" emails"_s)},
            std::nullopt};
}

// Builds the rows in the order of uids, which the caller passes newest first. Emails are looked up
// by UID because a server may answer a fetch in another order or leave a message out.
QueryAnswer GmailProvider::answer(const QList<quint64> &uids, const QList<GmailEmail> &emails, bool isCount,
                                  const GmailAccount &account)
{
    QHash<quint64, GmailEmail> byUID;
    for (const GmailEmail &email : emails) {
        // If a UID comes back twice, the first answer is kept.
        if (!byUID.contains(email.uid))
            byUID.insert(email.uid, email);
    }
    QueryAnswer out;
    // RECEIVED is typed as a timestamp although its cells hold epoch seconds as text; the other
    // columns are plain text.
    for (const QString &column : GmailEmail::columns())
        out.result.columns.append(ResultColumn(column, column == u"RECEIVED" ? u"timestamp_ltz"_s : u"text"_s));
    if (isCount) {
        // Each match gets a row, since the count alert works on the number of rows. The cap limits
        // the result: 10001 matches give 10000 rows and set isTruncated.
        for (qsizetype i = 0; i < std::min<qsizetype>(10000, uids.size()); ++i) {
            if (const auto found = byUID.constFind(uids[i]); found != byUID.constEnd()) {
                out.result.rows.append(found->row(account));
            } else {
                // Ten null cells, one for each column, with only the last one set: index 9 is UID,
                // the identity column of the count kind.
                ResultRow row(10);
                row[9] = QString::number(uids[i]);
                out.result.rows.append(row);
            }
        }
        out.result.isTruncated = uids.size() > 10000;
        return out;
    }
    // uids holds all the matches but emails at most 100, so older matches drop out here. No
    // placeholder row is made, because these kinds identify a row by its message id.
    for (quint64 uid : uids) {
        if (const auto found = byUID.constFind(uid); found != byUID.constEnd())
            out.result.rows.append(found->row(account));
    }
    // With 250 matches the rows stop at 100 and the warning names 250, so the user can narrow the
    // search. Exactly 100 gives no warning.
    if (uids.size() > 100)
        out.warnings.append(QString::number(uids.size()) + u" emails match; the newest 100 are compared."_s);
    return out;
}

QList<ItemDetailFact> GmailProvider::context(const WatchDefinition &definition) const
{
    QList<ItemDetailFact> facts = LocalServiceProvider::context(definition);
    // Adds to the shared facts instead of replacing them. The line appears for a row-count rule,
    // such as the default of gmail.count, and shows the comparison with its threshold.
    if (definition.alert.kind == AlertRule::Kind::rowCount)
        facts.append({u"Alerts when"_s, u"count "_s + AlertRule::symbol(definition.alert.comparison) + u' '
                                            + QString::number(definition.alert.threshold)});
    return facts;
}

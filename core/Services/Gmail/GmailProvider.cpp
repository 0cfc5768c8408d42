#include "Services/Gmail/GmailProvider.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"
#include "Transports/CheckDeadline.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

MonitorKind gmailKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                      const QString &identity, const QString &placeholder, const QString &hint,
                      std::optional<QString> freshness, MonitorKind::Noun noun, AlertRule alert)
{
    MonitorKind k;
    k.provider = u"gmail"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = {identity};
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.freshnessColumn = std::move(freshness);
    k.noun = std::move(noun);
    k.defaultAlert = alert;
    k.defaultInterval = 120;
    k.rowLine = u"{SUBJECT} from {FROM}"_s;
    return k;
}

struct GmailFormValues {
    QString email;
    QString name;
    QString password;
};

GmailFormValues gmailForm(const FormValues &values, const QList<StoredConnector> &existing)
{
    static const QRegularExpression address(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s);
    const QString email = values.value(u"email"_s).trimmed();
    if (!address.match(email).hasMatch())
        throw GmailError::invalid(u"Enter your Gmail or Google Workspace address."_s);
    const QString name = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    if (const std::optional<QString> problem = LocalConnectorStore::nameProblem(name, existing))
        throw GmailError::invalid(*problem);
    const QString password = Text::whiteSpaceWords(values.value(u"appPassword"_s)).join(QString());
    if (password.isEmpty())
        throw GmailError::invalid(u"Paste the app password."_s);
    const bool letters = password.size() == 16 && std::all_of(password.begin(), password.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
    if (!letters)
        throw GmailError::invalid(u"An app password is 16 letters, shown in four groups of four. Create one at "_s
                                  + GmailHosts::appPasswords() + u"; your Google password does not work here."_s);
    return {email, name, password};
}

} // namespace

GmailProvider::GmailProvider(LocalConnectorStore store, std::shared_ptr<IMAPConnecting> imap)
    : m_store(std::move(store)), m_imap(std::move(imap))
{
}

MonitorKind GmailProvider::unread()
{
    return gmailKind(u"gmail.unread"_s, u"Unread mail"_s, u"New unread emails in your inbox, or wherever a search says."_s,
                     u"envelope.badge"_s, u"MSGID"_s, u"in:inbox is:unread"_s,
                     u"A Gmail search, as typed in Gmail's search box. An email alerts when it starts matching."_s,
                     u"RECEIVED"_s, {u"email"_s, u"emails"_s}, AlertRule::newRows());
}

MonitorKind GmailProvider::senders()
{
    return gmailKind(u"gmail.senders"_s, u"Mail from people"_s, u"Unread emails from the people or domains you pick."_s,
                     u"person.crop.circle.badge.checkmark"_s, u"MSGID"_s, u"ada@example.com\n@example.org"_s,
                     u"One address or @domain per line. Unread emails in the inbox from any of them alert."_s,
                     u"RECEIVED"_s, {u"email"_s, u"emails"_s}, AlertRule::newRows());
}

MonitorKind GmailProvider::search()
{
    return gmailKind(u"gmail.search"_s, u"Gmail search"_s,
                     u"Any Gmail search: a label, starred, Drive comments, invitations."_s, u"magnifyingglass"_s,
                     u"MSGID"_s, u"label:ops-alerts is:unread"_s,
                     u"Any Gmail search. Spam and Trash are left out unless it asks for them. An email alerts when it "
                     u"starts matching."_s,
                     u"RECEIVED"_s, {u"email"_s, u"emails"_s}, AlertRule::newRows());
}

MonitorKind GmailProvider::count()
{
    return gmailKind(u"gmail.count"_s, u"Unread count"_s, u"Know when too many emails pile up."_s, u"tray.full"_s,
                     u"UID"_s, u"in:inbox is:unread"_s,
                     u"A Gmail search. It alerts when the number of emails matching crosses the threshold below."_s,
                     std::nullopt, {u"matching email"_s, u"matching emails"_s},
                     AlertRule::rowCount(AlertRule::Comparison::greater, 20));
}

QString GmailProvider::id() const { return u"gmail"_s; }
QString GmailProvider::name() const { return u"Gmail"_s; }
QString GmailProvider::queryLanguage() const { return u"Gmail search"_s; }
QList<MonitorKind> GmailProvider::monitorKinds() const { return {unread(), senders(), search(), count()}; }

QList<ConnectorField> GmailProvider::fields() const
{
    return {
        ConnectorField(u"email"_s, u"Email"_s, u"you@gmail.com"_s, u"Your Gmail or Google Workspace address."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"name"_s, u"Connector name"_s, u"gmail_you"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"appPassword"_s, u"App password"_s, u"abcd efgh ijkl mnop"_s,
                       GmailHosts::appPasswords()
                           + u". Needs 2-Step Verification. Google shows it as four groups of four letters; spaces are "
                             u"fine."_s,
                       ConnectorField::Kind::secret(), true, QUrl(u"https://"_s + GmailHosts::appPasswords()),
                       u"Access"_s),
    };
}

QList<Connector> GmailProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        if (stored.settings.contains(u"email"_s))
            list.append(Connector{id(), stored.name, stored.settings.value(u"email"_s), stored.isDefault, std::nullopt});
        else
            list.append(Connector{id(), stored.name, std::nullopt, stored.isDefault,
                                  u"Its email is missing. Add it again."_s});
    }
    return list;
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

LocalConnectorStore GmailProvider::store() const { return m_store; }

ConnectorDraft GmailProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const GmailFormValues form = gmailForm(values, others);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = form.name;
    draft.connector.settings.insert(u"email"_s, form.email);
    draft.secret = form.password;
    return draft;
}

ConnectorIdentity GmailProvider::test(const FormValues &values) const
{
    const GmailFormValues form = gmailForm(values, {});
    const GmailAccount signIn{form.email, form.password};
    QString mailbox;
    qint64 messages = 0;
    CheckScope scope;
    session(signIn, [&](IMAPSession &open) {
        mailbox = allMail(open);
        messages = open.examine(mailbox);
    });
    return {{form.email, signIn.edition(),
             MIME::modifiedUTF7(mailbox) + u" \u00B7 "_s + QString::number(messages)
                 + (messages == 1 ? u" email"_s : u" emails"_s)},
            std::nullopt};
}

QueryAnswer GmailProvider::answer(const QList<quint64> &uids, const QList<GmailEmail> &emails, bool isCount,
                                  const GmailAccount &account)
{
    QHash<quint64, GmailEmail> byUID;
    for (const GmailEmail &email : emails) {
        if (!byUID.contains(email.uid))
            byUID.insert(email.uid, email);
    }
    QueryAnswer out;
    for (const QString &column : GmailEmail::columns())
        out.result.columns.append(ResultColumn(column, column == u"RECEIVED" ? u"timestamp_ltz"_s : u"text"_s));
    if (isCount) {
        for (qsizetype i = 0; i < std::min<qsizetype>(10000, uids.size()); ++i) {
            if (const auto found = byUID.constFind(uids[i]); found != byUID.constEnd()) {
                out.result.rows.append(found->row(account));
            } else {
                ResultRow row(10);
                row[9] = QString::number(uids[i]);
                out.result.rows.append(row);
            }
        }
        out.result.isTruncated = uids.size() > 10000;
        return out;
    }
    for (quint64 uid : uids) {
        if (const auto found = byUID.constFind(uid); found != byUID.constEnd())
            out.result.rows.append(found->row(account));
    }
    if (uids.size() > 100)
        out.warnings.append(QString::number(uids.size()) + u" emails match; the newest 100 are compared."_s);
    return out;
}

QueryAnswer GmailProvider::run(const WatchDefinition &definition, const QString &) const
{
    const QString searched = GmailQuery::search(definition.kind, definition.body);
    const bool isCount = definition.kind == u"gmail.count";
    const GmailAccount signIn = account(definition.connection);
    QList<quint64> uids;
    QList<GmailEmail> emails;
    CheckScope scope;
    session(signIn, [&](IMAPSession &open) {
        open.examine(allMail(open));
        uids = open.uidSearch({IMAPArgument::atom(u"X-GM-RAW"_s), IMAPArgument::string(searched)});
        std::sort(uids.begin(), uids.end(), std::greater<quint64>());
        const QList<quint64> newest = uids.mid(0, isCount ? 8 : 100);
        if (newest.isEmpty())
            return;
        for (const IMAPSession::FetchItems &items :
             open.uidFetch(newest, u"(UID X-GM-MSGID X-GM-THRID X-GM-LABELS FLAGS INTERNALDATE "
                                   u"BODY.PEEK[HEADER.FIELDS (FROM SUBJECT DATE)])"_s)) {
            if (std::optional<GmailEmail> email = GmailEmail::fromFetch(items))
                emails.append(*email);
        }
    });
    return answer(uids, emails, isCount, signIn);
}

std::optional<QString> GmailProvider::queryProblem(const QString &kind, const QString &query) const
{
    try {
        GmailQuery::search(kind, query);
        return std::nullopt;
    } catch (const QuenlarkError &error) {
        return error.message();
    }
}

QList<ItemDetailFact> GmailProvider::context(const WatchDefinition &definition) const
{
    QList<ItemDetailFact> facts;
    if (const std::optional<StoredConnector> stored = m_store.connector(id(), definition.connection)) {
        const QString email = stored->settings.value(u"email"_s);
        if (!email.isEmpty())
            facts.append({u"Account"_s, email});
    }
    std::optional<GmailSendersForm> form;
    if (definition.kind == u"gmail.senders") {
        try {
            form = GmailSendersForm::parse(definition.body, true);
        } catch (const QuenlarkError &) {
        }
    }
    if (form) {
        facts.append({u"From"_s, form->senders.join(u", "_s)});
        if (!form->also.isEmpty())
            facts.append({u"Also"_s, form->also});
    } else {
        const QString line = GmailQuery::oneLine(definition.body);
        if (!line.isEmpty())
            facts.append({u"Search"_s, line});
    }
    if (definition.alert.kind == AlertRule::Kind::rowCount)
        facts.append({u"Alerts when"_s, u"count "_s + AlertRule::symbol(definition.alert.comparison) + u' '
                                            + QString::number(definition.alert.threshold)});
    return facts;
}

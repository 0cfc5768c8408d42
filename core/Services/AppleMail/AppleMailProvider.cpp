#include "Services/AppleMail/AppleMailProvider.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/LocalConnectors.h"
#include "Support/Text.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString appleMailExampleAddress = u"ada@example.com"_s;
const QString appleMailExampleDomain = u"example.org"_s;

const std::vector<MailValue> &appleMailList(const MailValue &value)
{
    static const std::vector<MailValue> empty;
    return value.kind == MailValue::Kind::list ? value.items : empty;
}

bool appleMailSenderMatches(const QString &address, const QString &word)
{
    const QString lowered = address.toLower();
    if (word.startsWith(u'@'))
        return lowered.endsWith(word) || lowered.endsWith(u'.' + word.mid(1));
    return lowered == word;
}

} // namespace

// ---------------------------------------------------------------- the query

const QStringList &AppleMailQuery::keys()
{
    static const QStringList list{u"mailbox"_s, u"from"_s};
    return list;
}

AppleMailQuery AppleMailQuery::parse(const QString &body)
{
    const KeyValueFilters filters = KeyValueFilters::parse<AppleMailError>(
        body, keys(), {u"mailbox"_s, u"from"_s}, {}, u"mailbox:inbox"_s);
    AppleMailQuery query;
    for (const QString &word : filters.values.value(u"mailbox"_s)) {
        if (!MailScripts::Mailbox::fromWord(word))
            throw AppleMailError::invalid(u"mailbox:"_s + word
                                          + u" is not a mailbox: write mailbox:inbox, or Account/Mailbox like "
                                            u"mailbox:iCloud/Receipts (%20 for a space)."_s);
        query.mailboxes.append(word);
    }
    static const QRegularExpression sender(u"^([^@\\s]+)?@[^@\\s]+\\.[^@\\s]+$"_s);
    for (const QString &word : filters.values.value(u"from"_s)) {
        const QString lowered = word.toLower();
        if (!sender.match(lowered).hasMatch())
            throw AppleMailError::invalid(u"from:"_s + word + u" is not an address or a domain: write from:"_s
                                          + appleMailExampleAddress + u" or from:@"_s + appleMailExampleDomain + u'.');
        query.senders.append(lowered);
    }
    return query;
}

QList<MailScripts::Mailbox> AppleMailQuery::boxes() const
{
    QList<MailScripts::Mailbox> list;
    for (const QString &word : mailboxes) {
        if (const std::optional<MailScripts::Mailbox> box = MailScripts::Mailbox::fromWord(word))
            list.append(*box);
    }
    if (list.isEmpty())
        list.append(MailScripts::Mailbox::inbox());
    return list;
}

// ---------------------------------------------------------------- rows

QList<ResultColumn> AppleMailRows::columns()
{
    return {ResultColumn(u"SUBJECT"_s, u"text"_s),      ResultColumn(u"FROM"_s, u"text"_s),
            ResultColumn(u"RECEIVED"_s, u"timestamp_ltz"_s), ResultColumn(u"MAILBOX"_s, u"text"_s),
            ResultColumn(u"ACCOUNT"_s, u"text"_s),      ResultColumn(u"FROM_ADDRESS"_s, u"text"_s),
            ResultColumn(u"MSGID"_s, u"text"_s)};
}

QList<MailMessage> AppleMailRows::messages(const MailValue &answer)
{
    if (answer.kind != MailValue::Kind::list)
        throw AppleMailError::unreadable();
    QList<MailMessage> found;
    QSet<QString> taken;
    for (const MailValue &entry : answer.items) {
        const std::vector<MailValue> &columns = appleMailList(entry);
        if (entry.kind != MailValue::Kind::list || columns.size() != 6)
            throw AppleMailError::unreadable();
        const size_t count = appleMailList(columns[0]).size();
        for (const MailValue &column : columns) {
            if (column.kind != MailValue::Kind::list || appleMailList(column).size() != count)
                throw AppleMailError::unreadable();
        }
        const auto textAt = [&](int c, size_t i) {
            const MailValue &v = columns[size_t(c)].items[i];
            return v.kind == MailValue::Kind::text ? std::optional(v.text) : std::nullopt;
        };
        for (size_t i = 0; i < count; ++i) {
            const std::optional<QString> id = textAt(0, i);
            if (!id || taken.contains(*id))
                continue;
            taken.insert(*id);
            MailMessage message;
            message.id = *id;
            message.subject = textAt(1, i).value_or(QString());
            const QList<MIME::Address> from = MIME::addresses(textAt(2, i));
            if (!from.isEmpty())
                message.from = from.front();
            const MailValue &date = columns[3].items[i];
            if (date.kind == MailValue::Kind::date)
                message.received = date.date;
            message.mailbox = textAt(4, i).value_or(QString());
            message.account = textAt(5, i).value_or(QString());
            found.append(message);
        }
    }
    return found;
}

QueryAnswer AppleMailRows::answer(QList<MailMessage> messages)
{
    std::stable_sort(messages.begin(), messages.end(), [](const MailMessage &a, const MailMessage &b) {
        if (!a.received)
            return false;
        if (!b.received)
            return true;
        return *a.received > *b.received;
    });
    QueryAnswer out;
    out.result.columns = columns();
    for (qsizetype i = 0; i < std::min<qsizetype>(200, messages.size()); ++i) {
        const MailMessage &m = messages[i];
        ResultCell fromCell;
        ResultCell fromAddress;
        if (m.from) {
            fromCell = MIME::shownName(*m.from);
            fromAddress = m.from->address;
        }
        out.result.rows.append(ResultRow{
            m.subject, fromCell,
            m.received ? ResultCell(QString::number(m.received->toSecsSinceEpoch())) : std::nullopt, m.mailbox,
            m.account, fromAddress, m.id});
    }
    if (messages.size() > 200)
        out.warnings.append(QString::number(messages.size()) + u" unread messages match; the newest 200 are compared."_s);
    return out;
}

// ---------------------------------------------------------------- the provider

namespace {

// A Mail monitor: its query read, the unread script run once per check.
class AppleMailMonitor final : public ServiceMonitor<MailSession> {
public:
    explicit AppleMailMonitor(AppleMailQuery query) : m_query(std::move(query)) {}
    const AppleMailQuery &query() const { return m_query; }
    ResultSet run(const MailSession &mail) const override { return answer(mail).result; }
    QueryAnswer answer(const MailSession &mail) const override
    {
        QList<MailMessage> found = AppleMailRows::messages(mail->run(MailScripts::unread(m_query.boxes())));
        if (!m_query.senders.isEmpty()) {
            found.removeIf([&](const MailMessage &m) {
                return !m.from || std::none_of(m_query.senders.begin(), m_query.senders.end(), [&](const QString &word) {
                    return appleMailSenderMatches(m.from->address, word);
                });
            });
        }
        return AppleMailRows::answer(found);
    }

private:
    AppleMailQuery m_query;
};

AppleMailQuery appleMailUnread(const QString &body)
{
    AppleMailQuery parsed = AppleMailQuery::parse(body);
    if (!parsed.senders.isEmpty())
        throw AppleMailError::invalid(u"from: is for Mail from people."_s);
    return parsed;
}

AppleMailQuery appleMailSenders(const QString &body)
{
    AppleMailQuery parsed = AppleMailQuery::parse(body);
    if (parsed.senders.isEmpty())
        throw AppleMailError::invalid(u"Add an address or a domain, like from:"_s + appleMailExampleAddress
                                      + u" or from:@"_s + appleMailExampleDomain + u'.');
    return parsed;
}

template <AppleMailQuery (*read)(const QString &)>
std::unique_ptr<ServiceMonitor<MailSession>> appleMailParse(const QString &body, const QDateTime &)
{
    return std::make_unique<AppleMailMonitor>(read(body));
}

QList<ItemDetailFact> appleMailBoxes(const AppleMailQuery &query)
{
    QStringList boxes;
    for (const MailScripts::Mailbox &box : query.boxes())
        boxes.append(box.isInbox ? u"Inbox"_s : box.path + u" ("_s + box.account + u')');
    return {{u"Mailboxes"_s, boxes.join(u", "_s)}};
}

// The kinds' shared parts: an email a row, its received time, checked every minute.
MonitorKind appleMailKind(MonitorKind kind)
{
    kind.identityColumns = {u"MSGID"_s};
    kind.freshnessColumn = u"RECEIVED"_s;
    kind.noun = {u"email"_s, u"emails"_s};
    kind.defaultInterval = 60;
    kind.rowLine = u"{SUBJECT} from {FROM}"_s;
    return kind;
}

LocalConnector appleMailConnector(const std::shared_ptr<const MailScripting> &mail)
{
    LocalConnector shape;
    // One connector: Mail on this computer.
    shape.draft = [](const FormValues &values, const QList<StoredConnector> &others) {
        const QString name = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
        if (const std::optional<QString> problem = LocalConnectorStore::nameProblem(name, {}))
            throw AppleMailError::invalid(*problem);
        if (!others.isEmpty())
            throw AppleMailError::invalid(u"Mail on this computer is already added as "_s + others.front().name + u'.');
        ConnectorDraft draft;
        draft.connector.provider = u"applemail"_s;
        draft.connector.name = name;
        return draft;
    };
    shape.shown = [](const StoredConnector &) { return std::optional<QString>(u"Mail on this computer"_s); };
    shape.problem = [mail](const StoredConnector &) { return mail->unavailable(); };
    shape.picksWithoutConnector = true;
    shape.unknownList = [](const QString &list) -> QString { return u"There is no list of "_s + list + u'.'; };
    return shape;
}

} // namespace

AppleMailProvider::AppleMailProvider(LocalConnectorStore store, std::shared_ptr<const MailScripting> mail)
    : LocalListingServiceProvider(
          std::move(store),
          {.id = u"applemail"_s,
           .name = u"Apple Mail"_s,
           .queryLanguage = u"Mail filters"_s,
           .suggestedName = u"mail"_s,
           .fields = {ConnectorField(u"name"_s, u"Connector name"_s, u"mail"_s,
                                     u"What monitors call it. It reads Mail on this computer while Mail is open; "_s
                                     u"nothing leaves the computer. Test asks the system to let Quenlark control "_s
                                     u"Mail."_s,
                                     ConnectorField::Kind::identifier(), true, std::nullopt, u"Mail"_s)},
           .kinds = &kinds,
           .pickers = {{u"mailboxes"_s, &AppleMailItems::mailboxes}}},
          appleMailConnector(mail)),
      m_mail(std::move(mail))
{
}

const KindTable<MailSession> &AppleMailProvider::kinds()
{
    static const KindTable<MailSession> table(
        {
            {.kind = appleMailKind({.id = u"applemail.unread"_s,
                                    .title = u"Unread mail"_s,
                                    .subtitle = u"New unread messages in your inboxes, or in the mailboxes you pick."_s,
                                    .symbol = u"envelope.badge"_s,
                                    .queryPlaceholder = u"mailbox:inbox"_s,
                                    .queryHint = u"mailbox: inbox (every account's), or Account/Mailbox with %20 for a "_s
                                                 u"space, one or more. An unread message alerts when it arrives."_s}),
             .parse = &appleMailParse<&appleMailUnread>,
             .card = [](const QString &text) -> CardFacts::Facts { return appleMailBoxes(appleMailUnread(text)); },
             .item = &AppleMailItems::item,
             .detail = &AppleMailItems::liveMessage,
             // The empty query reads Mail's inboxes, yet a monitor still writes one.
             .emptyQueryFromParse = false},
            {.kind = appleMailKind({.id = u"applemail.senders"_s,
                                    .title = u"Mail from people"_s,
                                    .subtitle = u"Unread messages from the people or domains you pick."_s,
                                    .symbol = u"person.crop.circle.badge.checkmark"_s,
                                    .queryPlaceholder = u"from:"_s + appleMailExampleAddress + u" from:@"_s
                                                        + appleMailExampleDomain,
                                    .queryHint = u"from: an address or @domain, one or more; mailbox: where to look "_s
                                                 u"(every inbox unless given). Mail's VIP list cannot be read by "_s
                                                 u"other apps: add your VIPs here."_s}),
             .parse = &appleMailParse<&appleMailSenders>,
             .card = [](const QString &text) -> CardFacts::Facts {
                 const AppleMailQuery query = appleMailSenders(text);
                 return appleMailBoxes(query) + QList<ItemDetailFact>{{u"From"_s, query.senders.join(u", "_s)}};
             },
             .item = &AppleMailItems::item,
             .detail = &AppleMailItems::liveMessage},
        },
        KindErrors<AppleMailError>{u"message"_s});
    return table;
}

AppleMailQuery AppleMailProvider::query(const QString &kind, const QString &body)
{
    // Every kind's parse makes a Mail monitor.
    const auto monitor = kinds().parse(kind, body, QDateTime());
    return static_cast<const AppleMailMonitor &>(*monitor).query();
}

void AppleMailProvider::allowed(bool ask) const
{
    if (m_mail->unavailable())
        throw AppleMailError::unavailable();
    if (!m_mail->isMailRunning())
        throw AppleMailError::mailClosed();
    switch (m_mail->permission(ask)) {
    case AutomationPermission::granted:
        return;
    case AutomationPermission::notAsked:
        throw AppleMailError::notAllowedYet();
    case AutomationPermission::denied:
        throw MailAccessOff();
    case AutomationPermission::mailClosed:
        throw AppleMailError::mailClosed();
    }
}

MailSession AppleMailProvider::session(const SignIn &) const
{
    allowed(false);
    return m_mail;
}

ConnectorIdentity AppleMailProvider::signInTest(const SignIn &) const
{
    allowed(true);
    return identity(m_mail);
}

ConnectorIdentity AppleMailProvider::identity(const MailSession &mail) const
{
    const MailValue answer = mail->run(MailScripts::accounts());
    const std::vector<MailValue> &top = appleMailList(answer);
    QStringList names;
    if (!top.empty()) {
        for (const MailValue &entry : appleMailList(top[0])) {
            const std::vector<MailValue> &pair = appleMailList(entry);
            if (!pair.empty() && pair[0].kind == MailValue::Kind::text)
                names.append(pair[0].text);
        }
    }
    qint64 unreadCount = 0;
    if (top.size() >= 2 && top[1].kind == MailValue::Kind::number)
        unreadCount = qint64(top[1].number);
    return {{QString::number(names.size()) + (names.size() == 1 ? u" account"_s : u" accounts"_s) + u" in Mail: "_s
                 + names.join(u", "_s),
             QString::number(unreadCount) + (unreadCount == 1 ? u" email"_s : u" emails"_s)
                 + u" unread in the inboxes"_s},
            std::nullopt};
}

std::optional<QString> AppleMailProvider::problemAdding(const FormValues &values) const
{
    try {
        draft(values, {});
        return std::nullopt;
    } catch (const QuenlarkError &error) {
        return error.message();
    }
}

std::optional<QString> AppleMailProvider::queryProblem(const QString &kind, const QString &body) const
{
    if (!kinds().find(kind))
        return std::nullopt;
    return kinds().problem(kind, body, now());
}

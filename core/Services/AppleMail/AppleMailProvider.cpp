#include "Services/AppleMail/AppleMailProvider.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/LocalConnectors.h"
#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString appleMailExampleAddress = u"ada@example.com"_s;
const QString appleMailExampleDomain = u"example.org"_s;

MonitorKind appleMailKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                          const QString &placeholder, const QString &hint)
{
    MonitorKind k;
    k.provider = u"applemail"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = {u"MSGID"_s};
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.freshnessColumn = u"RECEIVED"_s;
    k.noun = {u"email"_s, u"emails"_s};
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = 60;
    k.rowLine = u"{SUBJECT} from {FROM}"_s;
    return k;
}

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

AppleMailProvider::AppleMailProvider(LocalConnectorStore store, std::shared_ptr<const MailScripting> mail)
    : m_store(std::move(store)), m_mail(std::move(mail))
{
}

MonitorKind AppleMailProvider::unread()
{
    return appleMailKind(u"applemail.unread"_s, u"Unread mail"_s,
                         u"New unread messages in your inboxes, or in the mailboxes you pick."_s, u"envelope.badge"_s,
                         u"mailbox:inbox"_s,
                         u"mailbox: inbox (every account's), or Account/Mailbox with %20 for a space, one or more. An "
                         u"unread message alerts when it arrives."_s);
}

MonitorKind AppleMailProvider::senders()
{
    return appleMailKind(u"applemail.senders"_s, u"Mail from people"_s,
                         u"Unread messages from the people or domains you pick."_s,
                         u"person.crop.circle.badge.checkmark"_s,
                         u"from:"_s + appleMailExampleAddress + u" from:@"_s + appleMailExampleDomain,
                         u"from: an address or @domain, one or more; mailbox: where to look (every inbox unless given). "
                         u"Mail's VIP list cannot be read by other apps: add your VIPs here."_s);
}

AppleMailQuery AppleMailProvider::query(const QString &kind, const QString &body)
{
    AppleMailQuery parsed = AppleMailQuery::parse(body);
    if (kind == senders().id && parsed.senders.isEmpty())
        throw AppleMailError::invalid(u"Add an address or a domain, like from:"_s + appleMailExampleAddress
                                      + u" or from:@"_s + appleMailExampleDomain + u'.');
    if (kind == unread().id && !parsed.senders.isEmpty())
        throw AppleMailError::invalid(u"from: is for Mail from people."_s);
    return parsed;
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

QString AppleMailProvider::id() const { return u"applemail"_s; }
QString AppleMailProvider::name() const { return u"Apple Mail"_s; }
QString AppleMailProvider::queryLanguage() const { return u"Mail filters"_s; }
QList<MonitorKind> AppleMailProvider::monitorKinds() const { return {unread(), senders()}; }

QList<ConnectorField> AppleMailProvider::fields() const
{
    return {ConnectorField(u"name"_s, u"Connector name"_s, u"mail"_s,
                           u"What monitors call it. It reads Mail on this computer while Mail is open; nothing leaves "
                           u"the computer. Test asks the system to let Quenlark control Mail."_s,
                           ConnectorField::Kind::identifier(), true, std::nullopt, u"Mail"_s)};
}

QList<Connector> AppleMailProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id()))
        list.append(Connector{id(), stored.name, u"Mail on this computer"_s, stored.isDefault, m_mail->unavailable()});
    return list;
}

QString AppleMailProvider::suggestedName(const FormValues &) const
{
    return u"mail"_s;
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

LocalConnectorStore AppleMailProvider::store() const { return m_store; }

ConnectorDraft AppleMailProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const QString name = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    if (const std::optional<QString> problem = LocalConnectorStore::nameProblem(name, {}))
        throw AppleMailError::invalid(*problem);
    if (!others.isEmpty())
        throw AppleMailError::invalid(u"Mail on this computer is already added as "_s + others.front().name + u'.');
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = name;
    return draft;
}

ConnectorIdentity AppleMailProvider::test(const FormValues &) const
{
    allowed(true);
    const MailValue answer = m_mail->run(MailScripts::accounts());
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

QueryAnswer AppleMailProvider::run(const WatchDefinition &definition, const QString &) const
{
    if (definition.kind != unread().id && definition.kind != senders().id)
        throw AppleMailError::unknownKind(definition.kind);
    const AppleMailQuery parsed = query(definition.kind, definition.body);
    if (!m_store.connector(id(), definition.connection))
        throw AppleMailError::noConnector(definition.connection);
    allowed(false);
    QList<MailMessage> found = AppleMailRows::messages(m_mail->run(MailScripts::unread(parsed.boxes())));
    if (!parsed.senders.isEmpty()) {
        found.removeIf([&](const MailMessage &m) {
            return !m.from || std::none_of(parsed.senders.begin(), parsed.senders.end(), [&](const QString &word) {
                return appleMailSenderMatches(m.from->address, word);
            });
        });
    }
    return AppleMailRows::answer(found);
}

std::optional<QString> AppleMailProvider::queryProblem(const QString &kind, const QString &body) const
{
    if (kind != unread().id && kind != senders().id)
        return std::nullopt;
    try {
        query(kind, body);
        return std::nullopt;
    } catch (const QuenlarkError &error) {
        return error.message();
    }
}

QList<ItemDetailFact> AppleMailProvider::context(const WatchDefinition &definition) const
{
    if (definition.kind == unread().id || definition.kind == senders().id) {
        try {
            const AppleMailQuery parsed = query(definition.kind, definition.body);
            QStringList boxes;
            for (const MailScripts::Mailbox &box : parsed.boxes())
                boxes.append(box.isInbox ? u"Inbox"_s : box.path + u" ("_s + box.account + u')');
            QList<ItemDetailFact> facts{{u"Mailboxes"_s, boxes.join(u", "_s)}};
            if (definition.kind == senders().id)
                facts.append({u"From"_s, parsed.senders.join(u", "_s)});
            return facts;
        } catch (const QuenlarkError &) {
        }
    }
    QStringList lines;
    for (const QString &line : Text::splitLines(definition.body)) {
        if (!line.isEmpty())
            lines.append(line);
    }
    if (lines.isEmpty())
        return {};
    return {{u"Query"_s, lines.join(u' ')}};
}

#include "Services/AppleMail/AppleMailProvider.h"

#include "Connectors/ItemFields.h"
#include "Connectors/LocalConnectors.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

using namespace Qt::StringLiterals;

std::optional<ItemDetail> AppleMailItems::item(const SavedFields &row)
{
    if (!row[u"MSGID"_s] && !row[u"SUBJECT"_s])
        return std::nullopt;
    ItemDetail item;
    QStringList place;
    if (const std::optional<QString> account = row[u"ACCOUNT"_s])
        place.append(*account);
    if (const std::optional<QString> mailbox = row[u"MAILBOX"_s])
        place.append(*mailbox);
    item.reference = place.isEmpty() ? u"Mail"_s : place.join(u" \u00B7 "_s);
    item.title = row[u"SUBJECT"_s].value_or(u"(no subject)"_s);
    item.state = u"unread"_s;
    item.tone = ItemDetail::Tone::open;
    // No link: message:// addresses open Mail, which this system does not have.
    if (const std::optional<QString> from = row[u"FROM"_s] ? row[u"FROM"_s] : row[u"FROM_ADDRESS"_s])
        item.author = ItemDetail::Person{*from, std::nullopt};
    item.date = row.date(u"RECEIVED"_s, QTimeZone::systemTimeZone());
    item.remoteImages = true;
    return item;
}

QString AppleMailProvider::openTitle() const
{
    return u"Open in Mail"_s;
}

ItemDetail AppleMailItems::liveMessage(const SavedFields &row, const LiveDetail<MailSession>::SignIn &signIn)
{
    const std::optional<QString> id = row[u"MSGID"_s];
    const std::optional<QString> account = row[u"ACCOUNT"_s];
    const std::optional<QString> mailbox = row[u"MAILBOX"_s];
    if (!id || !account || !mailbox)
        AppleMailProvider::kinds().unknownRow();
    const MailValue answer = signIn()->run(MailScripts::message(*id, MailScripts::Mailbox::named(*account, *mailbox)));
    if (answer.kind != MailValue::Kind::list || answer.items.size() != 6)
        throw AppleMailError::gone();
    const std::vector<MailValue> &v = answer.items;
    ItemDetail item = *AppleMailItems::item(row);
    item.isLive = true;
    const auto nonBlank = [](const MailValue &value) {
        return value.kind == MailValue::Kind::text && !value.text.trimmed().isEmpty();
    };
    if (nonBlank(v[0]))
        item.title = v[0].text;
    if (v[3].kind == MailValue::Kind::boolean && v[3].flag) {
        item.state = u"read"_s;
        item.tone = ItemDetail::Tone::neutral;
    }
    if (v[1].kind == MailValue::Kind::text && !v[1].text.isEmpty())
        item.facts.append({u"From"_s, v[1].text});
    QStringList recipients;
    if (v[4].kind == MailValue::Kind::list) {
        for (const MailValue &to : v[4].items) {
            if (to.kind == MailValue::Kind::text)
                recipients.append(to.text);
        }
    }
    if (!recipients.isEmpty())
        item.facts.append({u"To"_s, recipients.join(u", "_s)});
    if (v[2].kind == MailValue::Kind::date)
        item.facts.append({u"Received"_s, QLocale().toString(v[2].date.toLocalTime(), QLocale::ShortFormat)});
    item.facts.append({u"Mailbox"_s, *mailbox + u" ("_s + *account + u')'});
    if (nonBlank(v[5]))
        item.bodyHTML = u"<pre>"_s + PlainText::escaped(v[5].text) + u"</pre>"_s;
    return item;
}

QList<Choice> AppleMailItems::mailboxes(const MailSession &mail, const ChoiceList &, const QString &)
{
    const MailValue answer = mail->run(MailScripts::accounts());
    QList<Choice> choices{{u"inbox"_s, u"Inbox"_s, u"Every account"_s}};
    if (answer.kind != MailValue::Kind::list || answer.items.empty() || answer.items[0].kind != MailValue::Kind::list)
        return choices;
    for (const MailValue &entry : answer.items[0].items) {
        if (entry.kind != MailValue::Kind::list || entry.items.empty() || entry.items[0].kind != MailValue::Kind::text)
            continue;
        const QString &account = entry.items[0].text;
        if (entry.items.size() < 2 || entry.items[1].kind != MailValue::Kind::list)
            continue;
        for (const MailValue &box : entry.items[1].items) {
            if (box.kind == MailValue::Kind::text)
                choices.append({MailScripts::Mailbox::word(account, box.text), box.text, account});
        }
    }
    return choices;
}

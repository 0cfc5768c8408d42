/*
 * Turns what an IMAP fetch returns for Gmail messages into two shapes: the text rows that a
 * monitor compares, and the item opened from a saved row. The helpers at the top pull headers,
 * labels and the read flag out of a fetch, and both shapes use them. An item can be built from the
 * row's columns alone, or live, where the message is found again by its Gmail id and fetched with
 * its text, and the saved row fills the gaps.
 */
#include "Services/Gmail/GmailProvider.h"

#include "Connectors/ItemFields.h"
#include "Services/Mail/MailHTML.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Keyed by the lower-case IMAP name, so a caller must lower the case before looking up. The values
// double as the list of names that place() treats as system labels.
const QHash<QString, QString> &gmailSystemLabels()
{
    static const QHash<QString, QString> labels{
        {u"\\inbox"_s, u"Inbox"_s}, {u"\\important"_s, u"Important"_s}, {u"\\starred"_s, u"Starred"_s},
        {u"\\sent"_s, u"Sent"_s},   {u"\\draft"_s, u"Drafts"_s},         {u"\\drafts"_s, u"Drafts"_s},
        {u"\\spam"_s, u"Spam"_s},   {u"\\trash"_s, u"Trash"_s},          {u"\\all"_s, u"All Mail"_s}};
    return labels;
}

// The header block of a fetch, decoded; empty without one.
QHash<QString, QString> gmailHeaders(const IMAPSession::FetchItems &items)
{
    // The key is matched by its start because the rest repeats the field list asked for, and the
    // row fetch and the live fetch ask for different lists.
    for (auto it = items.constBegin(); it != items.constEnd(); ++it) {
        if (!it.key().startsWith(u"BODY[HEADER.FIELDS"_s))
            continue;
        if (it.value().kind == IMAPValue::Kind::string)
            return MIME::headers(it.value().bytes);
        if (it.value().kind == IMAPValue::Kind::atom)
            return MIME::headers(it.value().atomText.toUtf8());
        return {};
    }
    return {};
}

// Gives display names, so callers compare with Inbox and not with \Inbox. Entries without text are
// skipped, and anything but a list gives no labels.
QStringList gmailShownLabels(const IMAPSession::FetchItems &items)
{
    QStringList labels;
    const IMAPValue value = items.value(u"X-GM-LABELS"_s);
    if (value.kind == IMAPValue::Kind::list) {
        for (const IMAPValue &label : value.items) {
            if (const std::optional<QString> text = label.text())
                labels.append(GmailItems::label(*text));
        }
    }
    return labels;
}

// Without a FLAGS list the email counts as unread. The flag is compared in lower case, so \Seen
// and \SEEN both match.
bool gmailIsRead(const IMAPSession::FetchItems &items)
{
    const IMAPValue flags = items.value(u"FLAGS"_s);
    if (flags.kind != IMAPValue::Kind::list)
        return false;
    return std::any_of(flags.items.begin(), flags.items.end(),
                       [](const IMAPValue &flag) { return flag.text().value_or(QString()).toLower() == u"\\seen"; });
}

QString gmailPerson(const MIME::Address &address)
{
    return address.name ? *address.name + u" <"_s + address.address + u'>' : address.address;
}

// One part's text as HTML, or none when it cannot be read.
std::optional<QString> gmailRead(const MIME::Part &part, quint64 uid, IMAPSession &session)
{
    // BODY.PEEK reads the part without setting \Seen, so showing an email here leaves it unread in
    // Gmail. The server answers under BODY[...] without the PEEK, hence the different key below.
    const QList<IMAPSession::FetchItems> fetched =
        session.uidFetch({uid}, u"(BODY.PEEK["_s + part.section + u"])"_s);
    if (fetched.isEmpty())
        return std::nullopt;
    const IMAPValue value = fetched.front().value(u"BODY["_s + part.section + u']');
    QByteArray bytes;
    if (value.kind == IMAPValue::Kind::string)
        bytes = value.bytes;
    else if (value.kind == IMAPValue::Kind::atom)
        bytes = value.atomText.toUtf8();
    else
        return std::nullopt;
    // The order matters: the transfer encoding is undone on the bytes first, and only then can the
    // charset turn them into text. A part that names no charset passes none.
    const std::optional<QString> text = MIME::decode(MIME::decodeTransfer(bytes, part.encoding),
                                                     part.parameters.contains(u"charset"_s)
                                                         ? std::optional(part.parameters.value(u"charset"_s))
                                                         : std::nullopt);
    if (!text)
        return std::nullopt;
    return part.type == u"text/html" ? MailHTML::rewritten(*text) : PlainText::html(*text);
}

} // namespace

// ---------------------------------------------------------------- e-mails and rows

QStringList GmailEmail::columns()
{
    // The order must match the cells of row(). GmailProvider::answer also writes a bare UID at
    // index 9, so a moved or added column has to be followed in both places.
    return {u"SUBJECT"_s, u"FROM"_s, u"RECEIVED"_s, u"LABELS"_s, u"UNREAD"_s,
            u"URL"_s,     u"FROM_ADDRESS"_s, u"MSGID"_s, u"THRID"_s, u"UID"_s};
}

// Needs both the UID and the Gmail message id and gives none if one is missing. The other fields
// may stay unset; row() then leaves most of them null.
std::optional<GmailEmail> GmailEmail::fromFetch(const IMAPSession::FetchItems &items)
{
    const std::optional<quint64> uid = items.value(u"UID"_s).number();
    const std::optional<quint64> message = items.value(u"X-GM-MSGID"_s).number();
    if (!uid || !message)
        return std::nullopt;
    GmailEmail email;
    email.uid = *uid;
    email.messageID = *message;
    email.threadID = items.value(u"X-GM-THRID"_s).number();
    email.labels = gmailShownLabels(items);
    email.isUnread = !gmailIsRead(items);
    if (const std::optional<QString> date = items.value(u"INTERNALDATE"_s).text())
        email.received = GmailItems::internalDate(*date);
    const QHash<QString, QString> headers = gmailHeaders(items);
    if (headers.contains(u"subject"_s))
        email.subject = headers.value(u"subject"_s);
    const QList<MIME::Address> from =
        MIME::addresses(headers.contains(u"from"_s) ? std::optional(headers.value(u"from"_s)) : std::nullopt);
    // A message may list several senders; the first one stands for the email.
    if (!from.isEmpty())
        email.from = from.front();
    return email;
}

// Writes the cells in the order of columns(), with null rather than empty text for a missing
// sender, date, thread or label list. The date becomes seconds since the epoch: 17-Jul-1996
// 02:44:25 -0700 is written as 837596665.
ResultRow GmailEmail::row(const GmailAccount &account) const
{
    ResultCell url;
    if (threadID) {
        if (const std::optional<QUrl> link = account.threadURL(*threadID))
            url = link->toString(QUrl::FullyEncoded);
    }
    return ResultRow{
        subject,
        from ? ResultCell(MIME::shownName(*from)) : std::nullopt,
        received ? ResultCell(QString::number(received->toSecsSinceEpoch())) : std::nullopt,
        labels.isEmpty() ? std::nullopt : ResultCell(labels.join(u", "_s)),
        isUnread ? u"true"_s : u"false"_s,
        url,
        from ? ResultCell(from->address) : std::nullopt,
        QString::number(messageID),
        threadID ? ResultCell(QString::number(*threadID)) : std::nullopt,
        QString::number(uid),
    };
}

// ---------------------------------------------------------------- items

QString GmailItems::label(const QString &sent)
{
    // A name outside the table is taken as the user's own label and goes through modified UTF-7,
    // the encoding IMAP uses for mailbox names, in which Caf&AOk- stands for Café.
    const auto system = gmailSystemLabels().constFind(sent.toLower());
    return system != gmailSystemLabels().constEnd() ? *system : MIME::modifiedUTF7(sent);
}

// Picks one label to stand for where the email is: the first that is not a system name, else
// Inbox, else All Mail. Inbox and Work give Work; Starred and Sent give All Mail.
QString GmailItems::place(const QStringList &labels)
{
    QSet<QString> systemNames;
    for (const QString &name : gmailSystemLabels())
        systemNames.insert(name);
    for (const QString &label : labels) {
        if (!systemNames.contains(label))
            return label;
    }
    return labels.contains(u"Inbox"_s) ? u"Inbox"_s : u"All Mail"_s;
}

std::optional<QDateTime> GmailItems::internalDate(const QString &text)
{
    // "17-Jul-1996 02:44:25 -0700", the day padded with a space below 10.
    const QStringList parts = text.simplified().split(u' ');
    // simplified() has removed the padding space, so a day below 10 still leaves three parts:
    // date, time and zone.
    if (parts.size() != 3)
        return std::nullopt;
    const QStringList day = parts[0].split(u'-');
    static const QStringList months{u"Jan"_s, u"Feb"_s, u"Mar"_s, u"Apr"_s, u"May"_s, u"Jun"_s,
                                    u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s};
    if (day.size() != 3)
        return std::nullopt;
    // indexOf gives -1 for an unknown name, so month becomes 0 and the check below refuses it.
    const int month = int(months.indexOf(day[1], 0)) + 1;
    bool dayOK = false;
    bool yearOK = false;
    const int d = day[0].toInt(&dayOK);
    const int y = day[2].toInt(&yearOK);
    const QTime time = QTime::fromString(parts[1], u"HH:mm:ss"_s);
    const QString &zone = parts[2];
    if (!dayOK || !yearOK || month < 1 || !time.isValid() || zone.size() != 5
        || (zone[0] != u'+' && zone[0] != u'-'))
        return std::nullopt;
    bool zoneOK = false;
    const int hhmm = zone.mid(1).toInt(&zoneOK);
    // The last two digits are minutes, so a zone such as +0760 is refused.
    if (!zoneOK || hhmm % 100 >= 60)
        return std::nullopt;
    const QDate date(y, month, d);
    // Catches days that pass as numbers but do not exist, such as 31-Feb.
    if (!date.isValid())
        return std::nullopt;
    // For -0700, hhmm is 700: 7 hours and 0 minutes, or 25200 seconds, made negative by the sign.
    // Subtracting the offset from the time read as UTC moves 02:44:25 to 09:44:25 UTC.
    const int offset = (hhmm / 100 * 3600 + hhmm % 100 * 60) * (zone[0] == u'-' ? -1 : 1);
    return QDateTime(date, time, QTimeZone::utc()).addSecs(-offset);
}

// Works from the saved columns alone, without a connection. A row without a message id gives no
// item.
std::optional<ItemDetail> GmailItems::item(const SavedFields &row)
{
    if (!row[u"MSGID"_s])
        return std::nullopt;
    const QStringList labels = row.list(u"LABELS"_s);
    ItemDetail item;
    item.reference = row[u"FROM"_s].value_or(row[u"FROM_ADDRESS"_s].value_or(u"Unknown sender"_s));
    item.title = row[u"SUBJECT"_s].value_or(u"(no subject)"_s);
    item.state = place(labels);
    item.tone = row[u"UNREAD"_s] == u"true" ? ItemDetail::Tone::open : ItemDetail::Tone::neutral;
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"RECEIVED"_s, QTimeZone::systemTimeZone());
    for (const QString &label : labels)
        item.labels.append({label, std::nullopt});
    if (const std::optional<QString> address = row[u"FROM_ADDRESS"_s])
        item.facts.append({u"From"_s, *address});
    return item;
}

// Answers with a sentence to show when there is no text part, the part is too large or it cannot
// be read. It needs the session still open on the mailbox, since it may fetch up to two parts.
QString GmailItems::body(const QList<MIME::Part> &parts, quint64 uid, IMAPSession &session)
{
    const std::optional<MIME::Part> shown = MIME::bodyPart(parts);
    if (!shown)
        return PlainText::html(u"This email has no text to show."_s);
    // Uses the size announced in the message structure, so a large part is refused before it is
    // downloaded. A part of exactly bodyLimit still passes.
    if (shown->size > bodyLimit)
        return PlainText::html(u"This email is too large to show here."_s);
    if (std::optional<QString> text = gmailRead(*shown, uid, session))
        return *text;
    // An HTML part that cannot be read gets a second chance as plain text, under the same limit.
    if (shown->type == u"text/html") {
        const std::optional<MIME::Part> plain = MIME::textPart(parts);
        if (plain && plain->size <= bodyLimit) {
            if (std::optional<QString> text = gmailRead(*plain, uid, session))
                return *text;
        }
    }
    return PlainText::html(u"This email's content could not be read."_s);
}

// Fetched values win, and the saved row fills in a missing date, sender, subject or link. Labels
// and the read state come from the fetch alone, so they show the mailbox as it is now.
ItemDetail GmailItems::detail(const Fetched &fetched, const SavedFields &row, const GmailAccount &account)
{
    const QHash<QString, QString> headers = gmailHeaders(fetched.values);
    const QList<MIME::Address> from =
        MIME::addresses(headers.contains(u"from"_s) ? std::optional(headers.value(u"from"_s)) : std::nullopt);
    const std::optional<MIME::Address> sender = from.isEmpty() ? std::nullopt : std::optional(from.front());
    const QStringList labels = gmailShownLabels(fetched.values);
    const bool read = gmailIsRead(fetched.values);
    std::optional<QDateTime> date;
    if (const std::optional<QString> text = fetched.values.value(u"INTERNALDATE"_s).text())
        date = internalDate(*text);
    if (!date)
        date = row.date(u"RECEIVED"_s, QTimeZone::systemTimeZone());
    // One header's addresses joined for display, or none, so that an absent Cc leaves no empty
    // fact.
    const auto list = [&](const QString &name) -> std::optional<QString> {
        const QList<MIME::Address> addresses =
            MIME::addresses(headers.contains(name) ? std::optional(headers.value(name)) : std::nullopt);
        if (addresses.isEmpty())
            return std::nullopt;
        QStringList shown;
        for (const MIME::Address &address : addresses)
            shown.append(gmailPerson(address));
        return shown.join(u", "_s);
    };
    QStringList attached;
    for (const MIME::Part &part : MIME::attachments(fetched.parts, MIME::bodyPart(fetched.parts))) {
        // Base64 spends four characters on three bytes, so the size is scaled down: 1002
        // characters give 250 * 3 + 2 * 3 / 4 = 751 bytes. Line breaks and padding are counted
        // too, which makes it an estimate. Other encodings show the size as sent.
        const qint64 size = part.encoding == u"base64" ? part.size / 4 * 3 + part.size % 4 * 3 / 4 : part.size;
        attached.append(*part.filename + u" ("_s + QLocale().formattedDataSize(size, 0, QLocale::DataSizeSIFormat) + u')');
    }

    ItemDetail item;
    const std::optional<QString> fromFact = sender ? std::optional(gmailPerson(*sender)) : row[u"FROM_ADDRESS"_s];
    for (const auto &[label, value] :
         QList<std::pair<QString, std::optional<QString>>>{
             {u"From"_s, fromFact},
             {u"To"_s, list(u"to"_s)},
             {u"Cc"_s, list(u"cc"_s)},
             {u"Date"_s, date ? std::optional(QLocale().toString(date->toLocalTime(), u"ddd d MMM yyyy, "_s)
                                              + QLocale().toString(date->toLocalTime().time(), QLocale::ShortFormat))
                              : std::nullopt},
             {u"Attachments"_s, attached.isEmpty() ? std::nullopt : std::optional(attached.join(u", "_s))}}) {
        if (value && !value->isEmpty())
            item.facts.append({label, *value});
    }
    std::optional<QUrl> link;
    // The link is built from the fetched thread id when there is one; otherwise the link saved in
    // the row serves.
    if (const std::optional<quint64> thread = fetched.values.value(u"X-GM-THRID"_s).number())
        link = account.threadURL(*thread);
    if (!link)
        link = WebLink::url(row[u"URL"_s]);

    item.reference = sender ? MIME::shownName(*sender) : row[u"FROM"_s].value_or(u"Unknown sender"_s);
    const std::optional<QString> subject =
        headers.contains(u"subject"_s) ? std::optional(headers.value(u"subject"_s)) : row[u"SUBJECT"_s];
    // A subject header that is present but blank gives "(no subject)"; the row's subject is used
    // only when the header is absent.
    item.title = subject && !subject->trimmed().isEmpty() ? *subject : u"(no subject)"_s;
    item.state = place(labels);
    item.tone = read ? ItemDetail::Tone::neutral : ItemDetail::Tone::open;
    item.url = link;
    item.date = date;
    for (const QString &label : labels)
        item.labels.append({label, std::nullopt});
    item.bodyHTML = fetched.body;
    item.isLive = true;
    return item;
}

// Checks the saved id before signing in, so a row without a usable one goes to unknownRow() before
// signIn is called.
ItemDetail GmailItems::live(const SavedFields &row, const LiveDetail<GmailMailbox>::SignIn &signIn)
{
    const std::optional<QString> cell = row[u"MSGID"_s];
    bool ok = false;
    const quint64 messageID = cell ? cell->toULongLong(&ok) : 0;
    // toULongLong alone would accept a leading plus sign or spaces, so each character must be a
    // digit as well. Without a cell ok stays false, and the test stops before it touches the cell.
    if (!ok || !std::all_of(cell->begin(), cell->end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        GmailProvider::kinds().unknownRow();
    const GmailMailbox mailbox = signIn();
    Fetched fetched;
    mailbox.read([&](IMAPSession &open) {
        // EXAMINE opens the mailbox read-only. All Mail is used so that an email archived out of
        // the inbox is still found.
        open.examine(GmailProvider::allMail(open));
        // A UID is valid in one mailbox only, so the message is looked up by its Gmail id to get
        // its current UID.
        const QList<quint64> uids =
            open.uidSearch({IMAPArgument::atom(u"X-GM-MSGID"_s), IMAPArgument::atom(QString::number(messageID))});
        if (uids.isEmpty())
            throw GmailError::gone();
        const QList<IMAPSession::FetchItems> items = open.uidFetch(
            {uids.front()}, u"(UID FLAGS X-GM-LABELS X-GM-THRID INTERNALDATE BODYSTRUCTURE "
                            u"BODY.PEEK[HEADER.FIELDS (FROM TO CC DATE SUBJECT)])"_s);
        // The message can vanish between the search and the fetch, and without its structure no
        // part can be chosen; both count as gone.
        if (items.isEmpty() || !items.front().contains(u"BODYSTRUCTURE"_s))
            throw GmailError::gone();
        fetched.values = items.front();
        fetched.parts = MIME::parts(items.front().value(u"BODYSTRUCTURE"_s));
        // The text is fetched inside the callback, while the session is open; detail() then works
        // from the collected values.
        fetched.body = body(fetched.parts, uids.front(), open);
    });
    return detail(fetched, row, mailbox.account);
}

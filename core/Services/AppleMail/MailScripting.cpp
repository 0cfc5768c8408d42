#include "Services/AppleMail/MailScripting.h"

#include <QtCore/QUrl>

using namespace Qt::StringLiterals;

namespace {

MailValue mailValueAt(const MailDescriptor &d, int depth)
{
    const QString &type = d.type;
    if (type == u"bool")
        return MailValue::fromBool(d.boolean.value_or(false));
    if (type == u"true")
        return MailValue::fromBool(true);
    if (type == u"fals")
        return MailValue::fromBool(false);
    if (type == u"comp" || type == u"doub" || type == u"long" || type == u"shor" || type == u"sing")
        return MailValue::fromNumber(d.number.value_or(0));
    if (type == u"ldt ")
        return d.date ? MailValue::fromDate(*d.date) : MailValue::missing();
    if (type == u"list") {
        if (depth >= maximumMailValueDepth)
            return MailValue::missing();
        std::vector<MailValue> items;
        for (const std::optional<MailDescriptor> &item : d.items) {
            if (item)
                items.push_back(mailValueAt(*item, depth + 1));
        }
        return MailValue::fromList(std::move(items));
    }
    if (type == u"null")
        return MailValue::missing();
    if (type == u"type" && d.typeCode == u"msng")
        return MailValue::missing();
    return d.string ? MailValue::fromText(*d.string) : MailValue::missing();
}

} // namespace

MailValue MailValues::value(const MailDescriptor &descriptor)
{
    return mailValueAt(descriptor, 0);
}

AppleMailError AppleMailError::fromScriptError(std::optional<qint64> number, std::optional<QString> message)
{
    const QString text = message.value_or(u"unknown"_s);
    if (!number)
        return script(text);
    switch (*number) {
    case -1743:
        return notAllowedYet();
    case -1712:
        return timedOut();
    case -600:
    case -609:
        return mailClosed();
    default:
        return script(text);
    }
}

const AppleMailError::Rows &AppleMailError::rows()
{
    using C = CheckErrorCategory;
    static const Rows table{
        invalidRow(),
        {Kind::noConnector, C::configuration, namedNoConnectorSentence},
        {Kind::unknownKind, C::configuration, unknownTypeSentence},
        {Kind::script, C::other, [](const AppleMailError &e) -> QString { return u"Mail said: "_s + e.m_text; }},
        {Kind::mailClosed, C::configuration,
         [](const AppleMailError &) -> QString {
             return u"Mail is not open. Quenlark reads Mail only while it runs, and never opens it."_s;
         }},
        {Kind::notAllowedYet, C::permission,
         [](const AppleMailError &) -> QString {
             return u"Quenlark has not been allowed to read Mail yet: open Mail, then in Connectors choose + \u203A "
                    u"Apple Mail and press Test connector."_s;
         }},
        {Kind::timedOut, C::timeout,
         [](const AppleMailError &) -> QString {
             return u"Mail took too long to answer; the next check will try again."_s;
         }},
        {Kind::gone, C::notFound,
         [](const AppleMailError &) -> QString {
             return u"This message is no longer in that mailbox (moved or deleted)."_s;
         }},
        {Kind::unreadable, C::other,
         [](const AppleMailError &) -> QString {
             return u"Mail answered in a form Quenlark cannot read, so nothing was compared."_s;
         }},
        {Kind::unavailable, C::configuration, [](const AppleMailError &) { return NoMailScripting::sentence(); }},
    };
    return table;
}

QString MailAccessOff::message() const
{
    return u"Quenlark may not read Mail. Turn Mail on under Quenlark in Privacy & Security \u203A Automation."_s;
}

QString NoMailScripting::sentence()
{
    return u"Apple Mail exists only on macOS, so there is no Mail to read here; watch mail with the Gmail connector "
           u"(IMAP)."_s;
}

// ---------------------------------------------------------------- scripts

namespace MailScripts {

namespace {

// The characters of a URL path, less "%".
const QByteArray mailPathCharacters = "!$&'()*+,;=:@/-._~";

} // namespace

QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(u"\\"_s, u"\\\\"_s);
    escaped.replace(u"\""_s, u"\\\""_s);
    return u'"' + escaped + u'"';
}

std::optional<Mailbox> Mailbox::fromWord(const QString &word)
{
    const QByteArray bytes = word.toUtf8();
    QByteArray decodedBytes;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            decodedBytes.append(bytes[i]);
            continue;
        }
        if (i + 2 >= bytes.size() || !isxdigit(uchar(bytes[i + 1])) || !isxdigit(uchar(bytes[i + 2])))
            return std::nullopt;
        decodedBytes.append(char(QByteArray(bytes.mid(i + 1, 2)).toInt(nullptr, 16)));
        i += 2;
    }
    const QString decoded = QString::fromUtf8(decodedBytes);
    if (decoded.isEmpty() || decoded.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    for (QChar c : decoded) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    if (decoded.toLower() == u"inbox")
        return inbox();
    const qsizetype slash = decoded.indexOf(u'/');
    if (slash <= 0 || slash == decoded.size() - 1)
        return std::nullopt;
    return named(decoded.left(slash), decoded.mid(slash + 1));
}

QString Mailbox::word(const QString &account, const QString &path)
{
    return QString::fromLatin1((account + u'/' + path).toUtf8().toPercentEncoding(mailPathCharacters));
}

QString Mailbox::reference() const
{
    if (isInbox)
        return u"inbox"_s;
    return u"mailbox "_s + quoted(path) + u" of account "_s + quoted(account);
}

QString unread(const QList<Mailbox> &boxes)
{
    QStringList references;
    for (const Mailbox &box : boxes)
        references.append(box.reference());
    return QStringList{
        u"tell application \"Mail\""_s,
        u"with timeout of 20 seconds"_s,
        u"\tset found to {}"_s,
        u"\trepeat with box in {"_s + references.join(u", "_s) + u'}',
        u"\t\tset hits to a reference to (every message of box whose read status is false)"_s,
        u"\t\tset end of found to {message id of hits, subject of hits, sender of hits, date received of hits, name of "
        u"mailbox of hits, name of account of mailbox of hits}"_s,
        u"\tend repeat"_s,
        u"\treturn found"_s,
        u"end timeout"_s,
        u"end tell"_s,
    }.join(u'\n');
}

QString message(const QString &id, const Mailbox &box)
{
    return QStringList{
        u"tell application \"Mail\""_s,
        u"with timeout of 20 seconds"_s,
        u"\tset hits to (every message of "_s + box.reference() + u" whose message id is "_s + quoted(id) + u')',
        u"\tif hits is {} then return {}"_s,
        u"\tset theMessage to item 1 of hits"_s,
        u"\treturn {subject of theMessage, sender of theMessage, date received of theMessage, read status of "
        u"theMessage, address of every to recipient of theMessage, content of theMessage}"_s,
        u"end timeout"_s,
        u"end tell"_s,
    }.join(u'\n');
}

QString accounts()
{
    return QStringList{
        u"tell application \"Mail\""_s,
        u"with timeout of 20 seconds"_s,
        u"\tset found to {}"_s,
        u"\trepeat with anAccount in every account"_s,
        u"\t\tset end of found to {name of anAccount, name of every mailbox of anAccount}"_s,
        u"\tend repeat"_s,
        u"\treturn {found, unread count of inbox}"_s,
        u"end timeout"_s,
        u"end tell"_s,
    }.join(u'\n');
}

} // namespace MailScripts

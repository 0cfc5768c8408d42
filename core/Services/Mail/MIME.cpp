/*
 * Decodes mail text and IMAP body structures. headers() unfolds and splits a block, and its values
 * pass through decodeWords(), which undoes base64 or quoted-printable and hands the bytes to
 * decode() for the charset. Body structures go from parts() through the recursive mimeWalk() to
 * mimePart(), which asks parameter() for the file name; bodyPart(), textPart() and attachments()
 * then select from that flat list. Failures travel as empty optionals until a caller falls back to
 * raw text, another charset or nothing.
 */
#include "Services/Mail/MIME.h"

#include "Services/Mail/IMAPGrammar.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Counts no-break and other Unicode spaces as horizontal but not the line and paragraph breaks
// that QChar::isSpace() accepts, so trimming with it leaves line ends alone.
bool mimeIsHorizontalSpace(QChar c)
{
    return c == u' ' || c == u'\t' || (c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x0B)
                                       && c != QChar(0x0C) && c != QChar(0x85) && c != QChar(0x2028)
                                       && c != QChar(0x2029));
}

QString mimeTrimmedHorizontal(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && mimeIsHorizontalSpace(text.at(b)))
        ++b;
    while (e > b && mimeIsHorizontalSpace(text.at(e - 1)))
        --e;
    return text.mid(b, e - b);
}

int mimeHex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<QString> mimeUTF8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object that converts when it becomes a QString, so hasError() means
    // something only after this assignment. Invalid bytes then give no result instead of
    // replacement characters, and callers can try another reading.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Bytes in a charset ICU knows by name, stopping at the first invalid byte.
std::optional<QString> mimeConverted(const QByteArray &bytes, const QString &name)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray charset = name.toLatin1();
    std::unique_ptr<UConverter, void (*)(UConverter *)> converter(ucnv_open(charset.constData(), &status), ucnv_close);
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    // ICU's default callback substitutes a replacement character and reports success, which would
    // hide bytes not valid in the charset.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    QString out;
    // Two UTF-16 units per byte plus a margin: 10 bytes get 36 units. A result that still does not
    // fit sets an overflow status, which counts as failure below.
    out.resize(bytes.size() * 2 + 16);
    status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                         bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(length);
    return out;
}

// Base64 with characters outside the alphabet ignored; none when what is
// left is not base64.
std::optional<QByteArray> mimeBase64(const QByteArray &text)
{
    // The alphabet's characters written in place (line ends and any other
    // byte left out), then decoded where they stand.
    QByteArray kept(text.size(), Qt::Uninitialized);
    char *out = kept.data();
    for (char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
            || c == '=')
            *out++ = c;
    }
    // The buffer started uninitialized, so what lies past the last kept character is garbage. For
    // "QUJD" and a CRLF, six bytes were reserved and four remain, which decode to "ABC".
    kept.truncate(out - kept.constData());
    const auto result = QByteArray::fromBase64Encoding(std::move(kept), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

// Reads a flat list of alternating keys and values. Keys are lowered because mimePart() asks
// parameter() for lower-case names; a repeated key keeps its last value, and an unpaired last item
// is dropped.
QHash<QString, QString> mimePairs(const IMAPValue &value)
{
    QHash<QString, QString> pairs;
    if (value.kind != IMAPValue::Kind::list || value.items.size() < 2)
        return pairs;
    for (size_t i = 0; i + 1 < value.items.size(); i += 2) {
        const std::optional<QString> key = value.items[i].text();
        const std::optional<QString> text = value.items[i + 1].text();
        if (!key || !text)
            continue;
        pairs.insert(key->toLower(), *text);
    }
    return pairs;
}

// Returns bytes, not text, because the charset is applied later: "%C3%A9" becomes C3 A9, one
// character in UTF-8. An incomplete or non-hexadecimal escape such as "%2" or "%zz" stays as
// written.
QByteArray mimePercentDecoded(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%') {
            const int high = i + 1 < bytes.size() ? mimeHex(bytes[i + 1]) : -1;
            const int low = i + 2 < bytes.size() ? mimeHex(bytes[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                out.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.append(bytes[i]);
    }
    return out;
}

struct MIMEPiece {
    QString value;
    bool isEncoded = false;
};

// Joins the segments as bytes and decodes once at the end, so a multi-byte character split between
// two segments comes out whole. If the named charset fails, the bytes are read as UTF-8.
QString mimeExtended(const QList<MIMEPiece> &pieces)
{
    QByteArray bytes;
    QString charset = u"utf-8"_s;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString text = pieces[i].value;
        // The charset and language prefix is looked for in the first segment alone. In
        // "iso-8859-1'en'caf%E9" the quotes stand at 10 and 13, leaving "caf%E9" as text; an empty
        // charset keeps utf-8.
        if (i == 0 && pieces[i].isEncoded && !text.isEmpty()) {
            const qsizetype first = text.indexOf(u'\'');
            const qsizetype second = first >= 0 ? text.indexOf(u'\'', first + 1) : -1;
            if (second >= 0) {
                if (first > 0)
                    charset = text.left(first);
                text = text.mid(second + 1);
            }
        }
        bytes += pieces[i].isEncoded ? mimePercentDecoded(text) : text.toUtf8();
    }
    if (const std::optional<QString> decoded = MIME::decode(bytes, charset))
        return *decoded;
    return QString::fromUtf8(bytes);
}

// Builds a leaf from fields known by position. Fewer than seven fields, or a type or subtype
// without text, gives no part; other unusable fields leave their members at defaults.
std::optional<MIME::Part> mimePart(const std::vector<IMAPValue> &fields, const QString &section)
{
    if (fields.size() < 7)
        return std::nullopt;
    const std::optional<QString> word = fields[0].text();
    const std::optional<QString> subtype = fields[1].text();
    if (!word || !subtype)
        return std::nullopt;
    MIME::Part part;
    part.type = word->toLower() + u'/' + subtype->toLower();
    part.parameters = mimePairs(fields[2]);
    // The index depends on the type. After the size at 6, a general part has an MD5 field before
    // its disposition; text adds a line count, and an embedded message adds an envelope, a nested
    // structure and a line count.
    size_t dispositionField = 8;
    if (part.type == u"message/rfc822" || part.type == u"message/global")
        dispositionField = 11;
    else if (word->toLower() == u"text")
        dispositionField = 9;
    QHash<QString, QString> dispositionParameters;
    if (dispositionField < fields.size() && fields[dispositionField].kind == IMAPValue::Kind::list
        && !fields[dispositionField].items.empty()) {
        const std::vector<IMAPValue> &disposition = fields[dispositionField].items;
        if (const std::optional<QString> kind = disposition[0].text())
            part.disposition = kind->toLower();
        if (disposition.size() > 1)
            dispositionParameters = mimePairs(disposition[1]);
    }
    part.filename = MIME::parameter(u"filename"_s, dispositionParameters);
    if (!part.filename)
        part.filename = MIME::parameter(u"name"_s, part.parameters);
    if (const std::optional<QString> encoding = fields[5].text())
        part.encoding = encoding->toLower();
    const std::optional<quint64> size = fields[6].number();
    // A size above the signed 64-bit maximum would turn negative in the cast, so it becomes 0, as
    // a missing one does.
    part.size = size && *size <= quint64(std::numeric_limits<qint64>::max()) ? qint64(*size) : 0;
    part.section = section;
    return part;
}

// A first item that is a list marks a multipart, anything else a leaf. Sections grow on the way
// down: a mixed message holding an alternative pair and then an image gives 1.1, 1.2 and 2. The
// depth limit bounds the recursion.
void mimeWalk(const IMAPValue &value, const QString &prefix, int depth, QList<MIME::Part> &out)
{
    if (value.kind != IMAPValue::Kind::list || value.items.empty() || depth > MIME::maximumPartDepth)
        return;
    if (value.items.front().kind != IMAPValue::Kind::list) {
        // A message that is one leaf has no prefix, and IMAP numbers its body 1. An embedded
        // message is a leaf too; its inner structure is not walked.
        if (std::optional<MIME::Part> part = mimePart(value.items, prefix.isEmpty() ? u"1"_s : prefix))
            out.append(*part);
        return;
    }
    int n = 0;
    for (const IMAPValue &child : value.items) {
        // The children end at the first item that is not a list, normally the multipart's subtype,
        // such as "mixed".
        if (child.kind != IMAPValue::Kind::list)
            break;
        // Counting before the child is examined lets one that yields no part still use its number,
        // so later sections match the server's.
        ++n;
        mimeWalk(child, prefix.isEmpty() ? QString::number(n) : prefix + u'.' + QString::number(n), depth + 1, out);
    }
}

// A file name rules a part out as body even when its disposition is inline, so a named text file
// is not shown as the message.
bool mimeIsCandidate(const MIME::Part &part)
{
    return part.disposition != u"attachment" && !part.filename;
}

} // namespace

namespace MIME {

// Splits the text in one pass, then takes each entry apart. Separators count only outside quotes,
// comments and angle brackets, so a comma inside a quoted display name does not start a new
// mailbox.
QList<Address> addresses(const std::optional<QString> &text)
{
    QList<Address> list;
    if (!text)
        return list;
    QStringList entries;
    QString current;
    bool quoted = false;
    bool escaped = false;
    bool angled = false;
    // A depth rather than a flag, since comments nest: in "(a (b), c)" the first closing
    // parenthesis lowers it from 2 to 1, and the comma still does not split.
    int comment = 0;
    bool inGroup = false;
    for (QChar c : *text) {
        // The character after a backslash is copied uninterpreted, so an escaped quote does not
        // end its quoted string.
        if (escaped) {
            escaped = false;
        } else if (quoted) {
            if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                quoted = false;
        } else if (comment > 0) {
            if (c == u'\\')
                escaped = true;
            else if (c == u'(')
                ++comment;
            else if (c == u')')
                --comment;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'(') {
            ++comment;
        } else if (c == u'<') {
            angled = true;
        } else if (c == u'>') {
            angled = false;
        } else if (!angled && c == u',') {
            entries.append(current);
            current.clear();
            continue;
        } else if (!angled && c == u':' && !inGroup) {
            // A group: "name: a@x, b@y;". Its name is no mailbox, and a
            // group of none ("undisclosed-recipients:;") gives nothing.
            current.clear();
            inGroup = true;
            continue;
        } else if (!angled && c == u';' && inGroup) {
            entries.append(current);
            current.clear();
            inGroup = false;
            continue;
        }
        current.append(c);
    }
    entries.append(current);
    for (const QString &entry : entries) {
        const QString trimmed = mimeTrimmedHorizontal(entry);
        if (trimmed.isEmpty())
            continue;
        // Searching from the end keeps an earlier "<" in the display name. Without a pair in the
        // right order the whole entry becomes the address.
        const qsizetype open = trimmed.lastIndexOf(u'<');
        const qsizetype close = trimmed.lastIndexOf(u'>');
        if (open >= 0 && close >= 0 && open < close) {
            Address address;
            address.address = mimeTrimmedHorizontal(trimmed.mid(open + 1, close - open - 1));
            QString name = mimeTrimmedHorizontal(trimmed.left(open));
            while (name.startsWith(u'"'))
                name.remove(0, 1);
            while (name.endsWith(u'"'))
                name.chop(1);
            name = mimeTrimmedHorizontal(name);
            if (!name.isEmpty())
                address.name = name;
            list.append(address);
        } else {
            list.append(Address{std::nullopt, trimmed});
        }
    }
    return list;
}

QString shownName(const Address &address)
{
    if (!address.name)
        return address.address;
    // A name that reads as an address other than the one the mail came
    // from ("security@bank.example" <x@evil.example>) would pass for that
    // sender: the real address is shown beside it.
    static const QRegularExpression anAddress(u"[^\\s<>()\"',;:@]+@[^\\s<>()\"',;:@]+"_s);
    QRegularExpressionMatchIterator found = anAddress.globalMatch(*address.name);
    while (found.hasNext()) {
        if (found.next().captured().compare(address.address, Qt::CaseInsensitive) != 0)
            return *address.name + u" <"_s + address.address + u'>';
    }
    return *address.name;
}

// Drops soft line breaks and turns "=3D" into 3 * 16 + 13 = 61, the equals sign. An "=" that fits
// neither form stays, and reading goes on with the character after it.
QByteArray quotedPrintable(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '=') {
            out.append(c);
            continue;
        }
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            i += 1;
            continue;
        }
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
            i += 2;
            continue;
        }
        if (i + 2 < bytes.size() && mimeHex(bytes[i + 1]) >= 0 && mimeHex(bytes[i + 2]) >= 0) {
            out.append(char(mimeHex(bytes[i + 1]) * 16 + mimeHex(bytes[i + 2])));
            i += 2;
            continue;
        }
        out.append(c);
    }
    return out;
}

std::optional<QString> decode(const QByteArray &bytes, const std::optional<QString> &charset)
{
    QString name = charset.value_or(u"us-ascii"_s);
    while (!name.isEmpty() && (name.front() == u'"' || name.front() == u' '))
        name.remove(0, 1);
    while (!name.isEmpty() && (name.back() == u'"' || name.back() == u' '))
        name.chop(1);
    name = name.toLower();
    if (name == u"utf-8" || name == u"utf8")
        return mimeUTF8(bytes);
    if (name == u"us-ascii" || name == u"ascii" || name.isEmpty()) {
        // Text labelled ASCII may still hold 8-bit bytes. UTF-8 is tried first because it can
        // reject them; Latin-1 maps every byte to a character, so this branch always has a result.
        if (std::optional<QString> text = mimeUTF8(bytes))
            return text;
        return QString::fromLatin1(bytes);
    }
    return mimeConverted(bytes, name);
}

QString decodeWords(const QString &text)
{
    static const QRegularExpression adjacent(u"(\\?=)\\s+(=\\?)"_s);
    static const QRegularExpression word(u"=\\?([^?\\s]+)\\?([BbQq])\\?([^?\\s]*)\\?="_s);
    QString joined = text;
    // White space between encoded words is only a separator. It must go before matching, or a long
    // header split into several words would show extra spaces.
    joined.replace(adjacent, u"\\1\\2"_s);
    QString out;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = word.globalMatch(joined);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += QStringView(joined).mid(copied, match.capturedStart() - copied);
        copied = match.capturedEnd();
        std::optional<QByteArray> bytes;
        if (match.captured(2).toUpper() == u"B") {
            bytes = mimeBase64(match.captured(3).toUtf8());
        } else {
            QString q = match.captured(3);
            // An underscore stands for a space here. Replacing before decoding spares a real
            // underscore, which is written as =5F.
            q.replace(u'_', u' ');
            bytes = quotedPrintable(q.toUtf8());
        }
        std::optional<QString> decoded = bytes ? decode(*bytes, match.captured(1)) : std::nullopt;
        out += decoded ? *decoded : match.captured(0);
    }
    out += QStringView(joined).mid(copied);
    return out;
}

// Base64 that does not decode gives an empty result, while an encoding not named here, such as
// 8bit, passes the bytes through unchanged.
QByteArray decodeTransfer(const QByteArray &bytes, const std::optional<QString> &encoding)
{
    if (!encoding)
        return bytes;
    const QString lowered = encoding->toLower();
    if (lowered == u"base64")
        return mimeBase64(bytes).value_or(QByteArray());
    if (lowered == u"quoted-printable")
        return quotedPrintable(bytes);
    return bytes;
}

QHash<QString, QString> headers(const QByteArray &block)
{
    static const QRegularExpression fold(u"\\n[ \\t]+"_s);
    QString text = mimeUTF8(block).value_or(QString::fromLatin1(block));
    // Line ends are unified first because the fold pattern looks for LF; unfolding must precede
    // the split, or continuation lines would be taken for headers of their own.
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(fold, u" "_s);
    QHash<QString, QString> found;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString name = mimeTrimmedHorizontal(line.left(colon)).toLower();
        if (found.contains(name))
            continue;
        found.insert(name, decodeWords(mimeTrimmedHorizontal(line.mid(colon + 1))));
    }
    return found;
}

QString modifiedUTF7(const QString &name)
{
    if (!name.contains(u'&'))
        return name;
    QString out;
    qsizetype at = 0;
    while (at < name.size()) {
        const qsizetype amp = name.indexOf(u'&', at);
        if (amp < 0) {
            out += QStringView(name).mid(at);
            break;
        }
        out += QStringView(name).mid(at, amp - at);
        const qsizetype dash = name.indexOf(u'-', amp + 1);
        if (dash < 0) {
            out += QStringView(name).mid(amp);
            break;
        }
        if (dash == amp + 1) {
            out += u'&';
            at = dash + 1;
            continue;
        }
        const QString run = name.mid(amp + 1, dash - amp - 1);
        // The IMAP variant writes "," for "/" and omits padding, so both are restored. "APw"
        // becomes "APw=", the bytes 00 FC, which is U+00FC in UTF-16BE.
        QByteArray base64 = run.toLatin1();
        base64.replace(',', '/');
        while (base64.size() % 4 != 0)
            base64.append('=');
        bool decodedOK = false;
        const auto bytes = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        // An odd number of bytes cannot be UTF-16. A run that fails here or in the decoder is put
        // back with its "&" and "-".
        if (bytes && bytes.decoded.size() % 2 == 0) {
            QStringDecoder utf16(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
            const QString decoded = utf16.decode(bytes.decoded);
            if (!utf16.hasError()) {
                out += decoded;
                decodedOK = true;
            }
        }
        if (!decodedOK)
            out += u'&' + run + u'-';
        at = dash + 1;
    }
    return out;
}

// ---------------------------------------------------------------- body structure

QList<Part> parts(const IMAPValue &structure)
{
    QList<Part> out;
    mimeWalk(structure, QString(), 0, out);
    return out;
}

// Tries the plain name, then name*, then the numbered segments; the first form present wins. The
// name must be in lower case, as the keys from mimePairs() are.
std::optional<QString> parameter(const QString &name, const QHash<QString, QString> &parameters)
{
    if (const auto plain = parameters.constFind(name); plain != parameters.constEnd())
        return decodeWords(*plain);
    if (const auto whole = parameters.constFind(name + u'*'); whole != parameters.constEnd())
        return mimeExtended({MIMEPiece{*whole, true}});
    struct Numbered {
        qint64 number;
        MIMEPiece piece;
    };
    QList<Numbered> found;
    const QString prefix = name + u'*';
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        // For the key "filename*0*" this is "0*": the last star marks a percent-encoded value and
        // is cut, leaving the number 0.
        QString rest = it.key().mid(prefix.size());
        bool encoded = false;
        if (rest.endsWith(u'*')) {
            encoded = true;
            rest.chop(1);
        }
        // Nine digits at most keep the number well within qint64.
        if (rest.isEmpty() || rest.size() > 9 || !std::all_of(rest.begin(), rest.end(), [](QChar c) {
                return c >= u'0' && c <= u'9';
            }))
            continue;
        found.append({rest.toLongLong(), MIMEPiece{it.value(), encoded}});
    }
    if (found.isEmpty())
        return std::nullopt;
    // The hash has no order, so segments are sorted, and by number: as text, 10 would come before
    // 2.
    std::stable_sort(found.begin(), found.end(), [](const Numbered &a, const Numbered &b) { return a.number < b.number; });
    QList<MIMEPiece> pieces;
    for (const Numbered &each : found)
        pieces.append(each.piece);
    return mimeExtended(pieces);
}

// An HTML part anywhere in the list beats plain text that comes before it.
std::optional<Part> bodyPart(const QList<Part> &parts)
{
    for (const Part &part : parts) {
        if (mimeIsCandidate(part) && part.type == u"text/html")
            return part;
    }
    return textPart(parts);
}

std::optional<Part> textPart(const QList<Part> &parts)
{
    for (const Part &part : parts) {
        if (mimeIsCandidate(part) && part.type == u"text/plain")
            return part;
    }
    return std::nullopt;
}

// Takes parts with a file name and leaves out the body by its section, which is unique within a
// list from parts().
QList<Part> attachments(const QList<Part> &parts, const std::optional<Part> &body)
{
    QList<Part> out;
    for (const Part &part : parts) {
        if (part.filename && (!body || part.section != body->section))
            out.append(part);
    }
    return out;
}

} // namespace MIME

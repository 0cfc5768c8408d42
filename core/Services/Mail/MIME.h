#pragma once
// Internet mail as servers hand it over: header blocks with folded lines and
// encoded words, address lists, bodies in base64 or quoted-printable and in
// many character sets (through ICU converters that stop at the first byte
// not valid in the set), IMAP mailbox names in modified UTF-7, and a
// message's body structure as a flat list of leaf parts. Pure functions that
// never fail: what cannot be decoded degrades as each one says.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

struct IMAPValue;

namespace MIME {

struct Address {
    std::optional<QString> name;
    QString address;
    bool operator==(const Address &) const = default;
};

// The mailboxes of an address header, in order; a group's mailboxes in its
// place, a group of none giving none.
QList<Address> addresses(const std::optional<QString> &text);
// How a sender is named where one name is shown: the display name, the
// address without one, and both ("name <address>") when the name holds an
// address other than the sender's own.
QString shownName(const Address &address);
// Lower-case header name to decoded value; the first occurrence wins.
QHash<QString, QString> headers(const QByteArray &block);
// Every RFC 2047 encoded word decoded; words that cannot be stay as written.
QString decodeWords(const QString &text);
QByteArray quotedPrintable(const QByteArray &bytes);
// The text in the charset ("us-ascii" without one); none for a charset no
// converter knows or bytes not valid in it.
std::optional<QString> decode(const QByteArray &bytes, const std::optional<QString> &charset);
QByteArray decodeTransfer(const QByteArray &bytes, const std::optional<QString> &encoding);
// "Entw&APw-rfe" -> "Entwürfe"; "&-" -> "&"; undecodable runs stay.
QString modifiedUTF7(const QString &name);

// One leaf of a body structure.
struct Part {
    QString section; // "1", "2", "1.2"
    QString type;    // "text/plain"
    QHash<QString, QString> parameters;
    std::optional<QString> encoding;
    qint64 size = 0;
    std::optional<QString> disposition;
    std::optional<QString> filename;
    bool operator==(const Part &) const = default;
};

// Structures nested deeper than this give no parts below that depth.
constexpr int maximumPartDepth = 64;

QList<Part> parts(const IMAPValue &structure);
// An RFC 2231 parameter (continuations, charset, percent escapes) or a
// plain one with encoded words.
std::optional<QString> parameter(const QString &name, const QHash<QString, QString> &parameters);
std::optional<Part> bodyPart(const QList<Part> &parts);
std::optional<Part> textPart(const QList<Part> &parts);
QList<Part> attachments(const QList<Part> &parts, const std::optional<Part> &body);

} // namespace MIME

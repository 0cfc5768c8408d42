#pragma once
// What an IMAP server says, read into plain values, and the forms command
// arguments are written in. No input or output here: the session frames one
// whole response (its lines and the literal bytes they announce) and hands it
// over. Reading is iterative, and lists nest at most IMAPResponse::maximumDepth
// deep, so no response can exhaust the stack, neither when read nor when freed.

#include "REST/ServiceErrors.h"
#include "Support/Errors.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <vector>

struct IMAPValue {
    enum class Kind { atom, string, list, null };

    Kind kind = Kind::null;
    QString atomText;             // atom, as received
    QByteArray bytes;             // string: a quoted string's or literal's bytes, undecoded
    std::vector<IMAPValue> items; // list

    static IMAPValue atom(QString text) { return {Kind::atom, std::move(text), {}, {}}; }
    static IMAPValue string(QByteArray bytes) { return {Kind::string, {}, std::move(bytes), {}}; }
    static IMAPValue list(std::vector<IMAPValue> items) { return {Kind::list, {}, {}, std::move(items)}; }
    static IMAPValue null() { return {}; }

    // An atom's text as an unsigned decimal ("+" allowed); none beyond 64 bits.
    std::optional<quint64> number() const;
    // An atom's text, or a string's bytes as UTF-8 (ISO Latin-1 when not UTF-8).
    std::optional<QString> text() const;

    bool operator==(const IMAPValue &) const = default;
};

struct IMAPArgument {
    enum class Kind { atom, string };
    Kind kind = Kind::atom;
    QString text;

    static IMAPArgument atom(QString text) { return {Kind::atom, std::move(text)}; }
    static IMAPArgument string(QString text) { return {Kind::string, std::move(text)}; }

    // Whether a string goes as a literal (any byte outside printable ASCII).
    bool isLiteral() const;
    // " atom", " \"quoted\"" or " {n}\r\n" (the literal's bytes follow later).
    QByteArray wire() const;

    bool operator==(const IMAPArgument &) const = default;
};

struct IMAPResponse {
    struct Kind {
        enum class Type { tagged, untagged, continuation };
        Type type = Type::untagged;
        QString tag; // tagged
        bool operator==(const Kind &) const = default;
    };
    struct Status {
        QString word; // upper case: OK, NO, BAD, BYE, PREAUTH
        std::optional<QString> code;
        QString text;
        bool operator==(const Status &) const = default;
    };

    Kind kind;
    std::optional<Status> status;
    std::vector<IMAPValue> values;

    static const QSet<QString> &statusWords();
    // Lists deeper than this are refused.
    static constexpr int maximumDepth = 64;

    // One whole response; throws IMAPError::unreadable.
    static IMAPResponse parse(const QByteArray &bytes);
    // "FETCH" for "* 3 FETCH (...)", "CAPABILITY" for "* CAPABILITY ...".
    QString keyword() const;

    bool operator==(const IMAPResponse &) const = default;
};

enum class IMAPErrorKind { no, bad, bye, unreadable, notReadOnly };

// A mail server's failure; text() is the server's text (no, bad, bye), the
// phrase (unreadable) or the refused command (notReadOnly).
class IMAPError : public ServiceErrorTable<IMAPError, IMAPErrorKind> {
public:
    using Kind = IMAPErrorKind;

    static IMAPError no(QString command, std::optional<QString> code, QString text);
    static IMAPError bad(QString command, QString text);
    static IMAPError bye(QString text) { return of(Kind::bye, std::move(text)); }
    static IMAPError unreadable(QString phrase) { return of(Kind::unreadable, std::move(phrase)); }
    static IMAPError notReadOnly(QString what) { return of(Kind::notReadOnly, std::move(what)); }

    const QString &command() const { return m_command; }
    const std::optional<QString> &code() const { return m_code; }

    static QString service() { return QStringLiteral("The mail server"); }
    static const Rows &rows();
    // A refusal the server marks AUTHENTICATIONFAILED is the sign-in's.
    CheckErrorCategory checkCategory() const override;
    bool operator==(const IMAPError &other) const
    {
        return sameBase(other) && m_command == other.m_command && m_code == other.m_code;
    }

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
    QString m_command;
    std::optional<QString> m_code;
};

namespace IMAPNumbers {
// An optional sign then decimal digits, with no wrap-around: none when empty,
// not a number, or beyond 64 bits.
std::optional<qint64> signedDecimal(QByteArrayView text);
} // namespace IMAPNumbers

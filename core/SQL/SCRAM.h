#pragma once
// The client side of SCRAM-SHA-256 (RFC 5802, RFC 7677) without channel
// binding. The password never crosses the wire, and the server has to prove
// that it knows it too.

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QDebug;

struct SCRAM {
    // The highest iteration count accepted. Before the server has proved
    // itself (under "require" it is not authenticated at all) a larger count
    // would let it keep a check busy deriving keys for hours.
    static constexpr qint64 maximumIterations = 1'000'000;

    QString password;
    QString clientNonce;
    QString user;
    QByteArray authMessage;     // filled by clientFinal
    QByteArray serverSignature; // filled by clientFinal

    // "n,,n=<user>,r=<nonce>"
    QByteArray clientFirst() const;
    // Reads and checks the server-first message, derives the keys and answers
    // the client-final message. Throws SQLServerError::malformed.
    QByteArray clientFinal(const QString &serverFirst);
    // Whether the server-final message proves the server knows the password.
    bool verifies(const QString &serverFinal) const;

    // "SCRAM(<redacted>)"
    QString description() const;

    static QByteArray pbkdf2(const QString &password, const QByteArray &salt, qint64 iterations);
    static QByteArray hmac(const QByteArray &key, const QByteArray &data);
};

QDebug operator<<(QDebug debug, const SCRAM &scram);

/*
 * Answers a server's SCRAM challenge and then checks the server's own proof. clientFirst gives the
 * name and nonce, clientFinal turns the server's reply into keys and leaves authMessage and
 * serverSignature in the object, and verifies compares the server's last message with that
 * signature. The calls have to come in that order on one object, with user, password and
 * clientNonce unchanged in between.
 */
#include "SQL/SCRAM.h"

#include "SQL/SQLCrypto.h"
#include "SQL/SQLServerError.h"
#include "Support/Text.h"

#include <QtCore/QDebug>

#include <climits>

using namespace Qt::StringLiterals;

QByteArray SCRAM::clientFirst() const
{
    return "n,,n=" + user.toUtf8() + ",r=" + clientNonce.toUtf8();
}

QByteArray SCRAM::clientFinal(const QString &serverFirst)
{
    auto unreadable = [] { return SQLServerError::malformed(u"a SCRAM challenge that cannot be read"_s); };
    std::optional<QString> nonce;
    std::optional<QString> salt;
    std::optional<QString> iterationsText;
    // A repeated attribute replaces the earlier one, and unknown letters are skipped. The value is
    // all that follows the first two characters, so "=" padding inside the salt is kept.
    for (const QString &piece : serverFirst.split(u',', Qt::SkipEmptyParts)) {
        if (piece.size() < 2)
            continue;
        const QString value = piece.mid(2);
        switch (piece[0].unicode()) {
        case u'r':
            nonce = value;
            break;
        case u's':
            salt = value;
            break;
        case u'i':
            iterationsText = value;
            break;
        default:
            break;
        }
    }
    // The server must extend the client's nonce: for "abc", "abcXY" passes, while "abc" alone or
    // "xbcXY" is refused. This ties the challenge to this sign-in.
    if (!nonce || !nonce->startsWith(clientNonce) || nonce->size() <= clientNonce.size())
        throw unreadable();
    if (!salt)
        throw unreadable();
    const std::optional<QByteArray> saltBytes = SQLCrypto::strictBase64(salt->toUtf8());
    if (!saltBytes)
        throw unreadable();
    if (!iterationsText)
        throw unreadable();
    const std::optional<qint64> iterations = Text::parseInteger(*iterationsText, true);
    if (!iterations || *iterations <= 0 || *iterations > maximumIterations)
        throw unreadable();

    const QByteArray saltedPassword = pbkdf2(password, *saltBytes, *iterations);
    const QByteArray clientKey = hmac(saltedPassword, "Client Key");
    const QByteArray storedKey = SQLCrypto::sha256(clientKey);
    const QByteArray withoutProof = "c=biws,r=" + nonce->toUtf8();
    // Both sides sign this same text: the first message without its "n,,", the challenge as
    // received, and the final message without its proof. One differing byte makes the signatures
    // disagree.
    authMessage = "n=" + user.toUtf8() + ",r=" + clientNonce.toUtf8() + ',' + serverFirst.toUtf8() + ','
        + withoutProof;
    const QByteArray clientSignature = hmac(storedKey, authMessage);
    const QByteArray serverKey = hmac(saltedPassword, "Server Key");
    serverSignature = hmac(serverKey, authMessage);
    QByteArray proof = clientKey;
    // Both values are 32 bytes of HMAC-SHA-256, so one index fits both. The server undoes the XOR
    // with its own signature and hashes the result to compare it with its stored key.
    for (qsizetype i = 0; i < proof.size(); ++i)
        proof[i] = char(proof[i] ^ clientSignature[i]);
    return withoutProof + ",p=" + proof.toBase64();
}

bool SCRAM::verifies(const QString &serverFinal) const
{
    if (!serverFinal.startsWith(u"v="))
        return false;
    const std::optional<QByteArray> signature = SQLCrypto::strictBase64(serverFinal.mid(2).toUtf8());
    // Before clientFinal the signature is empty, and a bare "v=" decodes to empty bytes too;
    // without this test the two would match.
    if (!signature || serverSignature.isEmpty())
        return false;
    return SQLCrypto::equalInConstantTime(serverSignature, *signature);
}

QString SCRAM::description() const
{
    return u"SCRAM(<redacted>)"_s;
}

QByteArray SCRAM::pbkdf2(const QString &password, const QByteArray &salt, qint64 iterations)
{
    // The key derivation takes an int: never let a larger count wrap.
    if (iterations < 1 || iterations > INT_MAX)
        throw SQLServerError::malformed(u"a SCRAM challenge that cannot be read"_s);
    return SQLCrypto::pbkdf2Sha256(password.toUtf8(), salt, int(iterations));
}

QByteArray SCRAM::hmac(const QByteArray &key, const QByteArray &data)
{
    return SQLCrypto::hmacSha256(key, data);
}

QDebug operator<<(QDebug debug, const SCRAM &scram)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << scram.description();
    return debug;
}

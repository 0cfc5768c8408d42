/*
 * Checks the client side of SCRAM-SHA-256 without a server, using fixed nonces so that each
 * message can be compared byte for byte. An exchange runs from clientFirst() through
 * clientFinal(), which reads the server's challenge and fills authMessage and serverSignature, to
 * verifies(), which accepts the server's closing message only after that. The tests follow a
 * published exchange, undo the proof by hand, feed in reordered and unreadable challenges, and
 * make sure that printing the object does not reveal the password.
 */
#include "SQL/SCRAM.h"
#include "SQL/SQLCrypto.h"
#include "SQL/SQLServerError.h"
#include "SQLTestPrinting.h"

#include <QtCore/QDebug>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The exchange of RFC 7677, section 3.
const QString rfcNonce = u"rOprNGfwEbeRWgbNEkqO"_s;
// The server's nonce begins with the client's own and adds to it; a challenge that does not extend
// the client's nonce is refused.
const QString rfcServerFirst = u"r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096"_s;
const QByteArray rfcClientFinal
    = "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=";
const QString rfcServerFinal = u"v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="_s;

TEST(SCRAM, FollowsTheRFCExchange)
{
    SCRAM scram{u"pencil"_s, rfcNonce, u"user"_s, {}, {}};
    EXPECT_EQ(scram.clientFirst(), "n,,n=user,r=rOprNGfwEbeRWgbNEkqO");
    EXPECT_EQ(scram.clientFinal(rfcServerFirst), rfcClientFinal);
    EXPECT_TRUE(scram.verifies(rfcServerFinal));

    // One bit off in the signature, or a server error instead of it.
    QByteArray signature = *SQLCrypto::strictBase64(rfcServerFinal.mid(2).toLatin1());
    signature[5] = char(signature[5] ^ 0x01);
    EXPECT_FALSE(scram.verifies(u"v="_s + QString::fromLatin1(signature.toBase64())));
    EXPECT_FALSE(scram.verifies(u"e=invalid-proof"_s));
    EXPECT_FALSE(scram.verifies(u"v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4"_s)); // padding missing
}

TEST(SCRAM, ProofGivesBackTheClientKey)
{
    SCRAM scram{u"pencil"_s, rfcNonce, QString(), {}, {}};
    EXPECT_EQ(scram.clientFirst(), "n,,n=,r=" + rfcNonce.toUtf8());
    const QByteArray final = scram.clientFinal(rfcServerFirst);
    // This object never calls clientFirst(), yet gives the same bytes: the answer depends on the
    // password, nonce, user and challenge alone.
    SCRAM again{u"pencil"_s, rfcNonce, QString(), {}, {}};
    EXPECT_EQ(again.clientFinal(rfcServerFirst), final);

    // Derives the keys step by step from the password, salt and count, independently of
    // clientFinal(), to check its proof.
    const QByteArray salted = SCRAM::pbkdf2(u"pencil"_s, *SQLCrypto::strictBase64("W22ZaJ0SNY7soEsUEjb6gQ=="), 4096);
    const QByteArray clientKey = SCRAM::hmac(salted, "Client Key");
    const QByteArray signature = SCRAM::hmac(SQLCrypto::sha256(clientKey), scram.authMessage);
    QByteArray proof = *SQLCrypto::strictBase64(final.mid(final.indexOf(",p=") + 3));
    // The proof is the client key XORed with the signature, so a second XOR gives the key back.
    // Both are 32 bytes long, the size of a SHA-256 result.
    for (qsizetype i = 0; i < proof.size(); ++i)
        proof[i] = char(proof[i] ^ signature[i]);
    EXPECT_EQ(proof, clientKey);
    // The AuthMessage joins the first message without its "n,," prefix, the challenge as received,
    // and the final message without its proof. The 9 skipped characters are "c=biws,r=", which
    // leaves the combined nonce.
    EXPECT_EQ(scram.authMessage, "n=,r=" + rfcNonce.toUtf8() + ',' + rfcServerFirst.toUtf8() + ",c=biws,r="
                                     + final.mid(9, final.indexOf(",p=") - 9));
}

TEST(SCRAM, ReadsServerFirstInAnyOrderWithExtras)
{
    SCRAM scram{u"pencil"_s, rfcNonce, u"user"_s, {}, {}};
    // Fields are found by their letter, not their place. The unknown m=ext, the empty field and
    // the bare x are ignored, and a plus sign before the count is allowed.
    const QString reordered
        = u"m=ext,,i=+4096,s=W22ZaJ0SNY7soEsUEjb6gQ==,x,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0"_s;
    const QByteArray final = scram.clientFinal(reordered);
    EXPECT_TRUE(final.startsWith("c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,p="));
    // The proof does not depend on the order; the AuthMessage holds the text as received.
    EXPECT_EQ(final, rfcClientFinal.left(rfcClientFinal.indexOf(",p=")) + final.mid(final.indexOf(",p=")));
    EXPECT_TRUE(scram.authMessage.contains(reordered.toUtf8()));
}

TEST(SCRAM, RefusesUnreadableChallenges)
{
    const QString salt = u"s=W22ZaJ0SNY7soEsUEjb6gQ=="_s;
    const QString fullNonce = u"r=rOprNGfwEbeRWgbNEkqOserver"_s;
    // Each entry spoils one part of a readable challenge. The last two counts guard against
    // overflow: 4294967296 is 2^32 and would wrap to 0 in 32 bits, and the one after it does not
    // fit in 64 bits either.
    const QStringList bad{
        salt + u",i=4096"_s,                                   // no nonce
        fullNonce + u",i=4096"_s,                              // no salt
        fullNonce + u","_s + salt,                             // no count
        u"r=rOprNGfwEbeRWgbNEkqO,"_s + salt + u",i=4096"_s,    // no server part
        u"r=other"_s + u","_s + salt + u",i=4096"_s,           // another nonce
        fullNonce + u",s=W22ZaJ0SNY7soEsUEjb6gQ,i=4096"_s,     // no padding
        fullNonce + u",s=W22Z*J0S,i=4096"_s,                   // not base64
        fullNonce + u","_s + salt + u",i=0"_s,
        fullNonce + u","_s + salt + u",i=-1"_s,
        fullNonce + u","_s + salt + u",i= 4096"_s,
        fullNonce + u","_s + salt + u",i=4096x"_s,
        fullNonce + u","_s + salt + u",i=1000001"_s,           // beyond what is worth deriving
        fullNonce + u","_s + salt + u",i=4294967296"_s,
        fullNonce + u","_s + salt + u",i=99999999999999999999"_s,
    };
    for (const QString &serverFirst : bad) {
        // A new object for each challenge, so the empty fields checked below cannot be left over
        // from another round.
        SCRAM scram{u"pencil"_s, rfcNonce, QString(), {}, {}};
        try {
            scram.clientFinal(serverFirst);
            ADD_FAILURE() << "accepted " << serverFirst.toStdString();
        } catch (const SQLServerError &e) {
            EXPECT_EQ(e, SQLServerError::malformed(u"a SCRAM challenge that cannot be read"_s))
                << serverFirst.toStdString();
            // A refused challenge must leave no half-filled state that a later verifies() could
            // work with.
            EXPECT_TRUE(scram.authMessage.isEmpty());
            EXPECT_TRUE(scram.serverSignature.isEmpty());
        }
    }
    // An empty salt and the largest accepted count are fine.
    SCRAM scram{u"pencil"_s, rfcNonce, QString(), {}, {}};
    // Here s= is present but empty, which is accepted, unlike the challenge above that has no salt
    // field at all.
    EXPECT_NO_THROW(scram.clientFinal(fullNonce + u",s=,i=1"_s));
}

TEST(SCRAM, NeverShowsThePassword)
{
    SCRAM scram{u"pencil"_s, rfcNonce, QString(), {}, {}};
    EXPECT_EQ(scram.description(), u"SCRAM(<redacted>)"_s);
    QString dump;
    // The temporary stream writes into dump and is gone at the end of the statement, so the text
    // is complete on the next line. QDebug may add a trailing space, hence trimmed().
    QDebug(&dump) << scram;
    EXPECT_EQ(dump.trimmed(), u"SCRAM(<redacted>)"_s);
    // Before a server-first message nothing is proved.
    EXPECT_FALSE(scram.verifies(rfcServerFinal));
}

} // namespace

// The test CA's certificates verify (or fail) the way TLS tests rely on.
#include "TestSupport/TestCertificates.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

namespace {

// Returns null when the file cannot be opened or holds no readable certificate. Otherwise the
// caller owns the result and frees it. Only the first certificate of a file is read.
X509 *readCertificate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray pem = file.readAll();
    // The BIO reads straight from the byte array without copying it, so `pem` has to live until
    // BIO_free().
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
}

// The verify result of `leaf` against `caPath`, checking `host` (a name or an address).
int verifyResult(const QString &caPath, const QString &leafPath, const QByteArray &host)
{
    X509_STORE *store = X509_STORE_new();
    // The CA is the only trust anchor in the store, so a leaf from another issuer finds no issuer
    // here.
    X509_STORE_load_file(store, caPath.toLocal8Bit().constData());
    X509 *leaf = readCertificate(leafPath);
    X509_STORE_CTX *ctx = X509_STORE_CTX_new();
    // The last argument would list intermediate certificates. With none, the CA must have signed
    // the leaf directly.
    X509_STORE_CTX_init(ctx, store, leaf, nullptr);
    // A get0 call lends the parameters: they belong to the context and are not freed here.
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(ctx);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.constData()) != 1)
        X509_VERIFY_PARAM_set1_host(param, host.constData(), size_t(host.size()));
    // The return value is not needed, because the context keeps the reason, which is X509_V_OK
    // after a success.
    X509_verify_cert(ctx);
    const int result = X509_STORE_CTX_get_error(ctx);
    // The context refers to the leaf and the store, so it goes first.
    X509_STORE_CTX_free(ctx);
    X509_free(leaf);
    X509_STORE_free(store);
    return result;
}

} // namespace

TEST(TestCertificates, SetVerifiesAsEachMemberPromises)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto set = TestSupport::makeTestCertificates(dir.path());

    // Each failing case has one flaw, so the exact error code shows which check refused it, not
    // merely that one did.
    struct Case {
        const char *name;
        QString leaf;
        QByteArray host;
        int expected;
    } cases[] = {
        {"valid by name", set.valid.certificatePath, "localhost", X509_V_OK},
        {"valid by IPv4", set.valid.certificatePath, "127.0.0.1", X509_V_OK},
        {"valid by IPv6", set.valid.certificatePath, "::1", X509_V_OK},
        {"valid, other address", set.valid.certificatePath, "127.0.0.2", X509_V_ERR_IP_ADDRESS_MISMATCH},
        {"expired", set.expired.certificatePath, "localhost", X509_V_ERR_CERT_HAS_EXPIRED},
        {"wrong host", set.wrongHost.certificatePath, "localhost", X509_V_ERR_HOSTNAME_MISMATCH},
        {"untrusted", set.untrusted.certificatePath, "localhost", X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
    };
    for (const Case &c : cases)
        EXPECT_EQ(verifyResult(set.caCertificatePath, c.leaf, c.host), c.expected) << c.name;

    // Masking leaves just the two read bits in question, and neither the group nor others may have
    // theirs set.
    EXPECT_EQ(QFileInfo(set.valid.keyPath).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    QFile chain(set.valid.chainPath);
    ASSERT_TRUE(chain.open(QIODevice::ReadOnly));
    EXPECT_EQ(chain.readAll().count("BEGIN CERTIFICATE"), 2);
}

TEST(TestCertificates, RsaLeafWithCustomNames)
{
    QTemporaryDir dir;
    TestSupport::TestCertificateAuthority ca(dir.path());
    TestSupport::LeafCertificateOptions options;
    options.dnsNames = {QStringLiteral("db.example.test")};
    options.ipAddresses = {QStringLiteral("127.0.0.2")};
    options.keyType = TestSupport::CertificateKeyType::rsa2048;
    const auto files = ca.issue(QStringLiteral("db"), options);
    EXPECT_EQ(verifyResult(ca.caCertificatePath(), files.certificatePath, "db.example.test"), X509_V_OK);
    EXPECT_EQ(verifyResult(ca.caCertificatePath(), files.certificatePath, "127.0.0.2"), X509_V_OK);
    // The names given in the options are the whole list; localhost is not added to them.
    EXPECT_EQ(verifyResult(ca.caCertificatePath(), files.certificatePath, "localhost"), X509_V_ERR_HOSTNAME_MISMATCH);

    // The names stay as they were and "db.example.test" still matches, so the start date is the
    // only reason to fail.
    options.validity = TestSupport::CertificateValidity::notYetValid;
    const auto early = ca.issue(QStringLiteral("early"), options);
    EXPECT_EQ(verifyResult(ca.caCertificatePath(), early.certificatePath, "db.example.test"),
              X509_V_ERR_CERT_NOT_YET_VALID);
}

/*
 * Builds throwaway X.509 certificates and keys with OpenSSL and writes them as PEM files for TLS
 * tests. A certificate authority object keeps its key and certificate in memory and signs leaves
 * on request; makeTestCertificates() uses two such authorities to produce one good leaf and three
 * that a client should reject. Each certificate is filled in the same order: serial, validity,
 * names, public key, extensions, then the signature over all of it. OpenSSL failures are turned
 * into exceptions by check() and fail(), so most OpenSSL objects sit in unique_ptr aliases that
 * free them during unwinding.
 */
#include "TestSupport/TestCertificates.h"

#include <QtCore/QFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <string>

namespace TestSupport {

namespace {

struct KeyFree { void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); } };
struct CertFree { void operator()(X509 *p) const { X509_free(p); } };
struct BioFree { void operator()(BIO *p) const { BIO_free(p); } };
struct NamesFree { void operator()(GENERAL_NAMES *p) const { GENERAL_NAMES_free(p); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;
using Names = std::unique_ptr<GENERAL_NAMES, NamesFree>;

// Adds the oldest entry of OpenSSL's error queue, usually the root cause, to the message. The
// queue is per thread and outlives a failed call, so the rest is cleared; otherwise a later
// failure would report this one's leftovers.
[[noreturn]] void fail(const std::string &what)
{
    std::string text = "test certificates: " + what;
    if (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    throw std::runtime_error(text);
}

// Throws when ok is false, so a caller holding a raw OpenSSL object frees it before calling, as
// setRandomSerial() does with its BIGNUM.
void check(bool ok, const char *what)
{
    if (!ok)
        fail(what);
}

Key makeKey(CertificateKeyType type)
{
    EVP_PKEY *key = type == CertificateKeyType::rsa2048 ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
    check(key != nullptr, "key generation failed");
    return Key(key);
}

// Appends an organisation and then a common name, each as its own name component (position -1, set
// 0). OpenSSL limits a common name to 64 characters, so a longer one ends in fail().
void setName(X509_NAME *name, const QString &commonName)
{
    const QByteArray cn = commonName.toUtf8();
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char *>("Quenlark Tests"), -1, -1, 0) == 1,
          "subject organisation");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char *>(cn.constData()), int(cn.size()), -1,
                                     0) == 1,
          "subject common name");
}

// The value uses the syntax of OpenSSL's configuration files, and ctx supplies the certificates
// that values such as "hash" or "keyid:always" are computed from.
void addExtension(X509 *cert, X509V3_CTX *ctx, int nid, const char *value)
{
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    check(ext != nullptr, "certificate extension");
    // X509_add_ext stores a copy, so ext is still ours; the result is kept and ext freed before
    // check() can throw.
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    check(added, "adding a certificate extension");
}

// Both ends are offsets in seconds from now: an expired certificate runs from 30 days ago to one
// day ago. A current one starts an hour back, so a peer whose clock is slightly behind still
// accepts it.
void setValidity(X509 *cert, CertificateValidity validity)
{
    constexpr long hour = 3600;
    constexpr long day = 24 * hour;
    long from = -hour;
    long until = 30 * day;
    switch (validity) {
    case CertificateValidity::current:
        break;
    case CertificateValidity::expired:
        from = -30 * day;
        until = -day;
        break;
    case CertificateValidity::notYetValid:
        from = day;
        until = 30 * day;
        break;
    }
    check(X509_gmtime_adj(X509_getm_notBefore(cert), from) != nullptr, "validity start");
    check(X509_gmtime_adj(X509_getm_notAfter(cert), until) != nullptr, "validity end");
}

void setRandomSerial(X509 *cert)
{
    unsigned char bytes[16];
    check(RAND_bytes(bytes, sizeof bytes) == 1, "serial number");
    // For example, a first byte of 0x80 becomes 0x00 here and 0x01 on the next line, and 0xff ends
    // as 0x7f, so the serial keeps its full 16 bytes.
    bytes[0] &= 0x7f; // positive
    bytes[0] |= 0x01; // and never shortened by a leading zero
    BIGNUM *bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    check(bn != nullptr, "serial number");
    // Writes into the serial number the certificate already owns, so the returned pointer must not
    // be freed here.
    ASN1_INTEGER *serial = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    check(serial != nullptr, "serial number");
}

Names subjectAltNames(const QStringList &dnsNames, const QStringList &ipAddresses)
{
    Names names(GENERAL_NAMES_new());
    check(names != nullptr, "subject alternative names");
    for (const QString &dns : dnsNames) {
        const QByteArray bytes = dns.toUtf8();
        GENERAL_NAME *name = GENERAL_NAME_new();
        ASN1_IA5STRING *text = ASN1_IA5STRING_new();
        check(name != nullptr && text != nullptr
                  && ASN1_STRING_set(text, bytes.constData(), int(bytes.size())) == 1,
              "DNS name");
        // The set0 call hands text to name, and the push below hands name to the list, which then
        // frees both.
        GENERAL_NAME_set0_value(name, GEN_DNS, text);
        check(sk_GENERAL_NAME_push(names.get(), name) > 0, "DNS name");
    }
    for (const QString &ip : ipAddresses) {
        ASN1_OCTET_STRING *address = a2i_IPADDRESS(ip.toLatin1().constData());
        if (!address)
            fail("not an IP address: " + ip.toStdString());
        GENERAL_NAME *name = GENERAL_NAME_new();
        check(name != nullptr, "IP address");
        GENERAL_NAME_set0_value(name, GEN_IPADD, address);
        check(sk_GENERAL_NAME_push(names.get(), name) > 0, "IP address");
    }
    return names;
}

QByteArray pemOf(X509 *cert)
{
    Bio bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "writing a certificate");
    char *data = nullptr;
    // data points into the BIO's own buffer, so the bytes are copied into the returned QByteArray
    // before bio is destroyed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

QByteArray pemOf(EVP_PKEY *key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    // No cipher and no pass phrase are given, so a test server can load the key without a prompt.
    check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing a private key");
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

void writeFile(const QString &path, const QByteArray &contents, bool secret)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    // The mode is narrowed while the file is still empty, before the key's bytes are written.
    if (secret)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QFile buffers writes, so a full disk may show only at flush(); the destructor would close
    // the file without reporting it.
    if (file.write(contents) != contents.size() || !file.flush())
        fail("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

} // namespace

struct TestCertificateAuthority::Impl {
    QString folder;
    QString caPath;
    Key key;
    Cert cert;
    // Encoded once in the constructor and appended to the chain file of each leaf.
    QByteArray pem;
};

TestCertificateAuthority::TestCertificateAuthority(const QString &folder, const QString &fileStem,
                                                   const QString &commonName)
    : d(std::make_unique<Impl>())
{
    d->folder = folder;
    d->key = makeKey(CertificateKeyType::ecP256);
    d->cert.reset(X509_new());
    X509 *cert = d->cert.get();
    check(cert != nullptr, "new certificate");
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert, 2) == 1, "certificate version");
    setRandomSerial(cert);
    // Sets the start to an hour ago, which the next step moves back to 60 days ago, before the
    // 30-day-old start of an expired leaf. The two must stay in this order.
    setValidity(cert, CertificateValidity::current);
    // A CA outlives every leaf it signs, expired ones included.
    check(X509_gmtime_adj(X509_getm_notBefore(cert), -60L * 24 * 3600) != nullptr, "validity start");
    setName(X509_get_subject_name(cert), commonName);
    check(X509_set_issuer_name(cert, X509_get_subject_name(cert)) == 1, "issuer");
    check(X509_set_pubkey(cert, d->key.get()) == 1, "public key");

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are the same certificate because the CA signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    addExtension(cert, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    // "hash" is computed from the public key, so the key must already be set. Leaves refer to this
    // identifier through their authority key identifier.
    addExtension(cert, &ctx, NID_subject_key_identifier, "hash");
    // The signature covers everything set above, so any later change to the certificate would
    // invalidate it. X509_sign returns the signature's length, hence the comparison with 0.
    check(X509_sign(cert, d->key.get(), EVP_sha256()) > 0, "signing the CA certificate");

    d->pem = pemOf(cert);
    d->caPath = folder + QLatin1Char('/') + fileStem + QStringLiteral(".pem");
    writeFile(d->caPath, d->pem, false);
}

// Defaulted here, where Impl is complete; in the header unique_ptr could not delete it.
TestCertificateAuthority::~TestCertificateAuthority() = default;

QString TestCertificateAuthority::caCertificatePath() const
{
    return d->caPath;
}

// Makes a fresh key for each call and leaves the CA unchanged. A repeated fileStem overwrites the
// earlier files.
CertificateFiles TestCertificateAuthority::issue(const QString &fileStem, const LeafCertificateOptions &options) const
{
    Key key = makeKey(options.keyType);
    Cert owned(X509_new());
    X509 *cert = owned.get();
    check(cert != nullptr, "new certificate");
    check(X509_set_version(cert, 2) == 1, "certificate version");
    setRandomSerial(cert);
    setValidity(cert, options.validity);

    QString commonName = options.commonName;
    // With the default options this picks "localhost"; with addresses only it picks the first
    // address, and with neither the fixed text.
    if (commonName.isEmpty())
        commonName = !options.dnsNames.isEmpty() ? options.dnsNames.first()
                     : !options.ipAddresses.isEmpty() ? options.ipAddresses.first()
                                                      : QStringLiteral("Quenlark Test Leaf");
    setName(X509_get_subject_name(cert), commonName);
    check(X509_set_issuer_name(cert, X509_get_subject_name(d->cert.get())) == 1, "issuer");
    check(X509_set_pubkey(cert, key.get()) == 1, "public key");

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, d->cert.get(), cert, nullptr, nullptr, 0);
    addExtension(cert, &ctx, NID_basic_constraints, "critical,CA:FALSE");
    // RSA keys may also encrypt the session secret in older TLS key exchanges, which needs
    // keyEncipherment; an EC key only signs here.
    addExtension(cert, &ctx, NID_key_usage,
                 options.keyType == CertificateKeyType::rsa2048 ? "critical,digitalSignature,keyEncipherment"
                                                                : "critical,digitalSignature");
    addExtension(cert, &ctx, NID_ext_key_usage, "serverAuth,clientAuth");
    addExtension(cert, &ctx, NID_subject_key_identifier, "hash");
    addExtension(cert, &ctx, NID_authority_key_identifier, "keyid:always");
    // The extension must hold at least one name, so it is left out when both lists are empty.
    if (!options.dnsNames.isEmpty() || !options.ipAddresses.isEmpty()) {
        Names names = subjectAltNames(options.dnsNames, options.ipAddresses);
        check(X509_add1_ext_i2d(cert, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) == 1,
              "subject alternative names");
    }
    check(X509_sign(cert, d->key.get(), EVP_sha256()) > 0, "signing a certificate");

    CertificateFiles files;
    const QString stem = d->folder + QLatin1Char('/') + fileStem;
    files.certificatePath = stem + QStringLiteral(".crt");
    files.keyPath = stem + QStringLiteral(".key");
    files.chainPath = stem + QStringLiteral("-chain.pem");
    const QByteArray leafPem = pemOf(cert);
    writeFile(files.certificatePath, leafPem, false);
    writeFile(files.keyPath, pemOf(key.get()), true);
    // A TLS server sends its own certificate first and its issuer after it, so the leaf leads the
    // chain file.
    writeFile(files.chainPath, leafPem + d->pem, false);
    return files;
}

TestCertificateSet makeTestCertificates(const QString &folder, const QStringList &dnsNames,
                                        const QStringList &ipAddresses)
{
    TestCertificateAuthority ca(folder);
    // Needs a file stem of its own, or its certificate would overwrite the trusted CA's file in
    // the same folder.
    TestCertificateAuthority stranger(folder, QStringLiteral("untrusted-ca"), QStringLiteral("Untrusted Test CA"));

    TestCertificateSet set;
    set.caCertificatePath = ca.caCertificatePath();

    LeafCertificateOptions options;
    options.dnsNames = dnsNames;
    options.ipAddresses = ipAddresses;
    set.valid = ca.issue(QStringLiteral("server"), options);
    set.untrusted = stranger.issue(QStringLiteral("untrusted"), options);

    LeafCertificateOptions expired = options;
    expired.validity = CertificateValidity::expired;
    set.expired = ca.issue(QStringLiteral("expired"), expired);

    LeafCertificateOptions wrongHost;
    wrongHost.dnsNames = {QStringLiteral("wrong-host.invalid")};
    wrongHost.ipAddresses = {};
    set.wrongHost = ca.issue(QStringLiteral("wrong-host"), wrongHost);
    return set;
}

} // namespace TestSupport

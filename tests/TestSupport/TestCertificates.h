#pragma once
// Certificates for TLS tests, made in memory with OpenSSL and written as PEM
// files: a test certificate authority and leaf certificates it signs.
//
//     QTemporaryDir dir;
//     auto set = TestSupport::makeTestCertificates(dir.path());
//     // trust set.caCertificatePath; serve set.valid.certificatePath + keyPath
//
// Nothing here touches the network or the system's trust store.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

namespace TestSupport {

enum class CertificateValidity {
    current,     // from an hour ago to 30 days ahead
    expired,     // ended yesterday
    notYetValid, // starts tomorrow
};

enum class CertificateKeyType {
    ecP256, // fast to make; the default
    rsa2048,
};

struct LeafCertificateOptions {
    // Subject alternative names. The first DNS name (else the first address)
    // is also the subject's common name unless commonName is set.
    QStringList dnsNames{QStringLiteral("localhost")};
    QStringList ipAddresses{QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    QString commonName;
    CertificateValidity validity = CertificateValidity::current;
    CertificateKeyType keyType = CertificateKeyType::ecP256;
};

// Paths of one issued certificate's files.
struct CertificateFiles {
    QString certificatePath; // the leaf alone, PEM
    QString keyPath;         // its private key, PEM (PKCS#8, unencrypted, mode 0600)
    QString chainPath;       // the leaf followed by the issuing CA's certificate
};

// A self-signed CA that issues leaf certificates into a folder. The CA's key
// lives only in memory, inside this object.
class TestCertificateAuthority {
public:
    // Makes the CA and writes its certificate to <folder>/<fileStem>.pem.
    // Throws std::runtime_error when OpenSSL or the file system fails.
    explicit TestCertificateAuthority(const QString &folder,
                                      const QString &fileStem = QStringLiteral("test-ca"),
                                      const QString &commonName = QStringLiteral("Quenlark Test CA"));
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority &) = delete;
    TestCertificateAuthority &operator=(const TestCertificateAuthority &) = delete;

    QString caCertificatePath() const;

    // Issues a leaf certificate (server and client use) and writes
    // <folder>/<fileStem>.crt, .key and -chain.pem.
    CertificateFiles issue(const QString &fileStem, const LeafCertificateOptions &options = {}) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The usual set for a TLS test: one CA and four leaves.
struct TestCertificateSet {
    QString caCertificatePath;
    CertificateFiles valid;     // the given names and addresses, current
    CertificateFiles expired;   // the same names and addresses, expired
    CertificateFiles wrongHost; // current, but only for "wrong-host.invalid"
    CertificateFiles untrusted; // the given names, signed by a CA nobody trusts
};

// Writes a TestCertificateSet into `folder` (which must exist).
TestCertificateSet makeTestCertificates(const QString &folder,
                                        const QStringList &dnsNames = {QStringLiteral("localhost")},
                                        const QStringList &ipAddresses = {QStringLiteral("127.0.0.1"),
                                                                          QStringLiteral("::1")});

} // namespace TestSupport

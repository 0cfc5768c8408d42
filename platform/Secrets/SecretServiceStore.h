#pragma once
// The keyring-backed SecretStore: one Secret Service item per secret, found by
// the store's service name and the caller's account. Reads never unlock
// anything, so they never prompt; a keyring that is locked or absent reads as
// unreachable. Writes and removals refuse a locked keyring in a sentence and
// give up after a time-out rather than wait on a prompt.

#include "Connectors/Secrets.h"

#include <QtCore/QString>

struct AppIdentity;

class SecretServiceStore final : public SecretStore {
public:
    explicit SecretServiceStore(QString service) : m_service(std::move(service)) {}

    const QString &service() const { return m_service; }

    std::optional<QString> secret(const QString &key) const override;
    void setSecret(const QString &secret, const QString &key) const override;
    void removeSecret(const QString &key) const override;

    // The connector secret store of an identity: the keyring under its
    // keychainService, carrying secrets over from the earlier identity's
    // service when the identity asks for it.
    static SecretStorePointer forIdentity(const AppIdentity &identity);

    // How long one keyring call may take before it is given up.
    static constexpr int timeoutMilliseconds = 10000;

private:
    QString m_service;
};

// The name the rest of the system knows the keyring store by.
using KeychainSecretStore = SecretServiceStore;

/*
 * Each operation bumps its counter first, then throws if its flag is set, and otherwise forwards
 * to inner, so a refused call is still counted and leaves inner untouched.
 */
#pragma once
// A secret store for tests that counts its calls and fails the ones it is
// told to, around a real in-memory store.

#include "Connectors/Secrets.h"

class ScriptedSecretStore final : public SecretStore {
public:
    std::optional<QString> secret(const QString &key) const override
    {
        ++reads;
        // Tested before failReads, so with both flags set a read throws unreachable and not
        // keychain status -1.
        if (readsUnreachable)
            throw SecretStoreError::unreachable(SecretStatus::notAvailable);
        if (failReads)
            throw SecretStoreError::keychain(-1, QStringLiteral("reads refused for this test"));
        return inner.secret(key);
    }
    void setSecret(const QString &secret, const QString &key) const override
    {
        ++writes;
        if (failWrites)
            throw SecretStoreError::keychain(-2, QStringLiteral("writes refused for this test"));
        inner.setSecret(secret, key);
    }
    void removeSecret(const QString &key) const override
    {
        ++removals;
        if (failRemovals)
            throw SecretStoreError::keychain(-3, QStringLiteral("removals refused for this test"));
        inner.removeSecret(key);
    }

    int calls() const { return reads + writes + removals; }

    // Public so a test can seed or inspect it without moving the counters or meeting the failure
    // flags.
    MemorySecretStore inner;
    bool readsUnreachable = false;
    bool failReads = false;
    bool failWrites = false;
    bool failRemovals = false;
    // Mutable because the store's operations are const.
    mutable int reads = 0;
    mutable int writes = 0;
    mutable int removals = 0;
};

#pragma once
// Where connector secrets live. The connectors file holds settings only; every
// token, password or key goes through a SecretStore under an account text
// such as "github/work". Reads never prompt: a keyring that cannot be used
// from this process reads as unreachable instead.

#include "Support/Errors.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <optional>

// Status codes a secret store reports. The values are kept stable because
// they travel in errors and may be logged or compared.
namespace SecretStatus {
inline constexpr qint32 success = 0;
inline constexpr qint32 invalidParameter = -50;
inline constexpr qint32 notAvailable = -25291;
inline constexpr qint32 itemNotFound = -25300;
inline constexpr qint32 interactionNotAllowed = -25308;
} // namespace SecretStatus

class SecretStoreError : public QuenlarkError {
public:
    enum class Kind { keychain, unreachable };

    // The store refused the operation with this status. systemMessage is the
    // platform's own wording for it, when it has one.
    static SecretStoreError keychain(qint32 status, QString systemMessage = {});
    // The store cannot be used from this process at all (reads only).
    static SecretStoreError unreachable(qint32 status);

    Kind kind() const { return m_kind; }
    qint32 status() const { return m_status; }
    const QString &systemMessage() const { return m_systemMessage; }

    QString message() const override;
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::auth; }
    // What a person does when no keyring answers.
    static QString wayOut();

    // Equal over case and status; the platform's wording does not count.
    bool operator==(const SecretStoreError &other) const
    {
        return m_kind == other.m_kind && m_status == other.m_status;
    }

private:
    SecretStoreError(Kind kind, qint32 status, QString systemMessage)
        : m_kind(kind), m_status(status), m_systemMessage(std::move(systemMessage)) {}

    Kind m_kind;
    qint32 m_status;
    QString m_systemMessage;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret under key, or nothing when none is stored. Throws SecretStoreError.
    virtual std::optional<QString> secret(const QString &key) const = 0;
    // Stores or replaces the secret under key. Throws SecretStoreError.
    virtual void setSecret(const QString &secret, const QString &key) const = 0;
    // Removes the secret under key; a key with no secret counts as removed.
    virtual void removeSecret(const QString &key) const = 0;
};

using SecretStorePointer = std::shared_ptr<const SecretStore>;

// Secrets held in memory for the life of the object, safe from any thread.
class MemorySecretStore final : public SecretStore {
public:
    MemorySecretStore() = default;

    std::optional<QString> secret(const QString &key) const override;
    void setSecret(const QString &secret, const QString &key) const override;
    void removeSecret(const QString &key) const override;

private:
    mutable std::mutex m_lock;
    mutable QHash<QString, QString> m_values;
};

// Carries secrets over from an earlier store into the current one, lazily:
// a secret found only in the earlier store is copied into the current one
// the first time it is read, then deleted from the earlier one.
class MovingSecretStore final : public SecretStore {
public:
    MovingSecretStore(SecretStorePointer current, SecretStorePointer legacy)
        : m_current(std::move(current)), m_legacy(std::move(legacy)) {}

    const SecretStorePointer &current() const { return m_current; }
    const SecretStorePointer &legacy() const { return m_legacy; }

    std::optional<QString> secret(const QString &key) const override;
    void setSecret(const QString &secret, const QString &key) const override;
    void removeSecret(const QString &key) const override;

private:
    SecretStorePointer m_current;
    SecretStorePointer m_legacy;
};

#include "Connectors/Secrets.h"

SecretStoreError SecretStoreError::keychain(qint32 status, QString systemMessage)
{
    return SecretStoreError(Kind::keychain, status, std::move(systemMessage));
}

SecretStoreError SecretStoreError::unreachable(qint32 status)
{
    return SecretStoreError(Kind::unreachable, status, {});
}

QString SecretStoreError::wayOut()
{
    return QStringLiteral("Unlock the keyring (or start the desktop's keyring, such as GNOME Keyring or KWallet), "
                          "then try again.");
}

QString SecretStoreError::message() const
{
    if (m_kind == Kind::unreachable)
        return QStringLiteral("The keyring refused access here. ") + wayOut();
    QString detail = m_systemMessage;
    // The sentence supplies its own full stop; the platform's wording may
    // already end in one.
    if (detail.endsWith(u'.'))
        detail.chop(1);
    if (detail.isEmpty())
        detail = QStringLiteral("status ") + QString::number(m_status);
    return QStringLiteral("The keyring refused: ") + detail + u'.';
}

std::optional<QString> MemorySecretStore::secret(const QString &key) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

void MemorySecretStore::setSecret(const QString &secret, const QString &key) const
{
    std::lock_guard guard(m_lock);
    m_values.insert(key, secret);
}

void MemorySecretStore::removeSecret(const QString &key) const
{
    std::lock_guard guard(m_lock);
    m_values.remove(key);
}

std::optional<QString> MovingSecretStore::secret(const QString &key) const
{
    if (auto found = m_current->secret(key))
        return found;

    std::optional<QString> old;
    try {
        old = m_legacy->secret(key);
    } catch (const std::exception &) {
        // The earlier store is a courtesy: when it cannot be read the secret
        // is simply not there.
        return std::nullopt;
    }
    if (!old)
        return std::nullopt;

    // Copy first, delete second: a failed copy leaves the earlier item where
    // it was so nothing is lost.
    m_current->setSecret(*old, key);
    try {
        m_legacy->removeSecret(key);
    } catch (const std::exception &) {
        // The secret is safe in the current store; a leftover copy is harmless.
    }
    return old;
}

void MovingSecretStore::setSecret(const QString &secret, const QString &key) const
{
    m_current->setSecret(secret, key);
}

void MovingSecretStore::removeSecret(const QString &key) const
{
    m_current->removeSecret(key);
    try {
        m_legacy->removeSecret(key);
    } catch (const std::exception &) {
        // Removing from the current store is what counts.
    }
}

/*
 * Stores names in a hash table under a key made of owner, kind and id, with a mutex around each
 * access to the table. Keys are built before locking to keep the locked part short.
 */
#include "Connectors/NameCache.h"

NameCache &NameCache::shared()
{
    // C++ initialises a local static once, even when several threads make the first call together.
    static NameCache cache;
    return cache;
}

QString NameCache::key(const QString &id, const Thing &thing, const QString &owner)
{
    // Nothing is escaped: owners, kinds and ids are the providers' own texts.
    return owner + QLatin1Char('|') + thing.name + QLatin1Char('|') + id;
}

std::optional<QString> NameCache::name(const QString &id, const Thing &thing, const QString &owner) const
{
    const QString k = key(id, thing, owner);
    std::lock_guard guard(m_lock);
    const auto found = m_names.constFind(k);
    if (found == m_names.cend())
        return std::nullopt;
    // The copy is made while the lock is still held, so a later change to the table cannot affect
    // it.
    return *found;
}

void NameCache::rememberIfAbsent(const std::optional<QString> &name, const std::optional<QString> &id,
                                 const Thing &thing, const QString &owner)
{
    if (!name || name->isEmpty() || !id || id->isEmpty())
        return;
    const QString k = key(*id, thing, owner);
    std::lock_guard guard(m_lock);
    // The test and the insert share one lock, so two threads cannot both find the key free.
    if (!m_names.contains(k))
        m_names.insert(k, *name);
}

void NameCache::remember(const QString &name, const QString &id, const Thing &thing, const QString &owner)
{
    if (name.isEmpty() || id.isEmpty())
        return;
    const QString k = key(id, thing, owner);
    std::lock_guard guard(m_lock);
    m_names.insert(k, name);
}

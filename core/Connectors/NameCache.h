#pragma once
// Display names that connectors have learned for ids (a workspace, project,
// warehouse, job or feed known by its id), so later item details can show
// the name without asking the service again. One process-wide cache serves
// every provider; entries live until the process ends.

#include <QtCore/QHash>
#include <QtCore/QString>

#include <mutex>
#include <optional>

class NameCache {
public:
    // The kind of thing an id names, chosen by the caller (a provider-qualified
    // kind such as a workspace or project of one service).
    struct Thing {
        QString name;
        bool operator==(const Thing &) const = default;
    };

    // The process-wide cache, made on first use.
    static NameCache &shared();

    NameCache() = default;
    NameCache(const NameCache &) = delete;
    NameCache &operator=(const NameCache &) = delete;

    // The name remembered for `id` as a `thing` of `owner` (a connector or host).
    std::optional<QString> name(const QString &id, const Thing &thing, const QString &owner) const;

    // Remembers `name` unless the name or the id is absent or empty, or a
    // name is already known for the key: the first name learned wins.
    void rememberIfAbsent(const std::optional<QString> &name, const std::optional<QString> &id, const Thing &thing,
                          const QString &owner);
    // Remembers `name` unless the name or the id is absent or empty,
    // replacing a name known for the key: the latest name learned wins (a
    // renamed project or a feed's new title shows).
    void remember(const std::optional<QString> &name, const std::optional<QString> &id, const Thing &thing,
                  const QString &owner);

private:
    static QString key(const QString &id, const Thing &thing, const QString &owner);

    mutable std::mutex m_lock;
    QHash<QString, QString> m_names;
};

inline size_t qHash(const NameCache::Thing &thing, size_t seed = 0)
{
    return qHash(thing.name, seed);
}

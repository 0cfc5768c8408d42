#pragma once
// The repositories a token can read: listed over the API (at most ten pages
// of 100), kept once per API base and token for the life of the process,
// offered as picker choices and summed up as the token's reach.

#include "Connectors/Connectors.h"
#include "Services/GitHub/GitHubClient.h"

#include <functional>
#include <future>
#include <mutex>

struct GitHubRepository {
    struct Permissions {
        std::optional<bool> admin, maintain, push, triage, pull;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"admin", &Permissions::admin), Wire::field(u"maintain", &Permissions::maintain),
                                Wire::field(u"push", &Permissions::push), Wire::field(u"triage", &Permissions::triage),
                                Wire::field(u"pull", &Permissions::pull));
        }
        bool operator==(const Permissions &) const = default;
    };

    QString fullName;
    bool isPrivate = false;
    std::optional<Permissions> permissions;

    // "admin", "maintain", "write", "triage" or "read"; none without permissions.
    std::optional<QString> role() const;
    // id and title the full name; detail "Private"/"Public" and " · <role> role".
    Choice choice() const;

    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"full_name", &GitHubRepository::fullName),
                            Wire::field(u"private", &GitHubRepository::isPrivate),
                            Wire::field(u"permissions", &GitHubRepository::permissions));
    }
    static GitHubRepository decode(const JsonReader &reader) { return Wire::decode<GitHubRepository>(reader); }
    bool operator==(const GitHubRepository &) const = default;
};

struct GitHubRepositoryList {
    QList<GitHubRepository> repositories;
    bool complete = true;

    // The token's repositories: "user/repos" of owned, collaborated and
    // organization repositories, numbered pages followed.
    static GitHubRepositoryList load(const GitHubClient &client);
    ConnectorReach reach(bool fineGrained, const QString &host) const;

    bool operator==(const GitHubRepositoryList &) const = default;
};

// One list per API base and token, shared by every connector and picker.
// All callers asking for a key while its listing runs wait for that one
// listing; a failed listing is not kept.
class GitHubRepositoryCache {
public:
    using Load = std::function<GitHubRepositoryList()>;

    static std::shared_ptr<GitHubRepositoryCache> shared();

    // The API base's text, "|", and the token's SHA-256 in lower-case hex.
    static QString key(const QUrl &api, const QString &token);
    // The key of a client's API base and token.
    static QString key(const GitHubClient &client);

    // The cached list, loading it once (on the calling thread) when absent.
    GitHubRepositoryList list(const QString &key, const Load &load);
    void replace(const QString &key, const GitHubRepositoryList &list);

private:
    struct Entry {
        quint64 serial = 0; // tells a stored listing from one stored since
        std::shared_future<GitHubRepositoryList> list;
    };
    std::mutex m_lock;
    quint64 m_serial = 0;
    QHash<QString, Entry> m_lists;
};

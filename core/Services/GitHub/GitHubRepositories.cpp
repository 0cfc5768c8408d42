/*
 * Loads the repositories a token can read, words them as picker choices and as the token's reach,
 * and caches each listing. The cache holds shared futures, not lists: the caller that finds a key
 * absent stores a future, runs the load itself and fulfils it, while others with that key wait on
 * it. The lock covers the map and the serial but is not held during a load.
 */
#include "Services/GitHub/GitHubRepositories.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QLocale>

using namespace Qt::StringLiterals;

std::optional<QString> GitHubRepository::role() const
{
    if (!permissions)
        return std::nullopt;
    // Tested from the strongest down, because GitHub sets the weaker permissions along with a
    // stronger one: push and pull both true give "write", not "read". An absent member counts as
    // false.
    if (permissions->admin.value_or(false))
        return u"admin"_s;
    if (permissions->maintain.value_or(false))
        return u"maintain"_s;
    if (permissions->push.value_or(false))
        return u"write"_s;
    if (permissions->triage.value_or(false))
        return u"triage"_s;
    if (permissions->pull.value_or(false))
        return u"read"_s;
    return std::nullopt;
}

Choice GitHubRepository::choice() const
{
    QString detail = isPrivate ? u"Private"_s : u"Public"_s;
    if (const auto known = role())
        detail += u" \u00B7 "_s + *known + u" role"_s;
    return Choice{fullName, fullName, detail};
}

GitHubRepositoryList GitHubRepositoryList::load(const GitHubClient &client)
{
    const QString subject = u"The token's repositories"_s;
    const QUrl url = client.url(u"user/repos"_s, {{u"per_page"_s, u"100"_s},
                                                   {u"affiliation"_s, u"owner,collaborator,organization_member"_s}});
    try {
        const auto pages = GitHubAPI::pagesOf<GitHubRepository>(client, url, subject, u"Metadata"_s, true);
        return {pages.items, pages.complete};
    } catch (const GitHubError &error) {
        if (error.kind() != GitHubError::Kind::cannotRead)
            throw;
        throw GitHubError::failed(subject, HTTPFetchError::forbidden());
    }
}

ConnectorReach GitHubRepositoryList::reach(bool fineGrained, const QString &host) const
{
    const qsizetype n = repositories.size();
    ConnectorReach reach;
    if (n > 0) {
        // An incomplete listing is only a lower bound: 1000 repositories read with pages left over
        // become "at least" 1000, with the digits grouped by the locale.
        reach.headline = u"This token can read "_s + (complete ? QString() : u"at least "_s)
                         + QLocale().toString(qint64(n)) + u' ' + (n == 1 ? u"repository"_s : u"repositories"_s)
                         + u'.';
        for (const GitHubRepository &repository : repositories)
            reach.items.append(repository.choice());
        if (fineGrained)
            reach.hint = u"Missing one? Add it under Repository access on the token's page on "_s + host + u'.';
        return reach;
    }
    reach.headline = u"This token can't read any repository."_s;
    reach.hint = fineGrained
                     ? QString(u"A fine-grained token reads only the repositories picked under Repository access on its page on "_s
                           + host
                           + u". Add them there; a token for an organization may also be waiting for its approval."_s)
                     : u"Its account owns no repository, and none is shared with it or reached through an organization."_s;
    reach.isProblem = true;
    return reach;
}

std::shared_ptr<GitHubRepositoryCache> GitHubRepositoryCache::shared()
{
    static const auto cache = std::make_shared<GitHubRepositoryCache>();
    return cache;
}

QString GitHubRepositoryCache::key(const QUrl &api, const QString &token)
{
    // The map's keys hold a digest in place of the token, and two tokens on one host still get
    // separate lists.
    const QByteArray digest = QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromUtf8(api.toEncoded()) + u'|' + QString::fromLatin1(digest);
}

QString GitHubRepositoryCache::key(const GitHubClient &client)
{
    return key(client.base(), client.secrets().value(0).secret);
}

GitHubRepositoryList GitHubRepositoryCache::list(const QString &key, const Load &load)
{
    std::shared_future<GitHubRepositoryList> future;
    std::optional<std::promise<GitHubRepositoryList>> mine;
    quint64 serial = 0;
    {
        std::lock_guard guard(m_lock);
        if (const auto found = m_lists.constFind(key); found != m_lists.cend()) {
            future = found->list;
        } else {
            mine.emplace();
            // Shared, because several callers may each call get() on it, which a plain future
            // allows only once.
            future = mine->get_future().share();
            serial = ++m_serial;
            m_lists.insert(key, Entry{serial, future});
        }
    }
    if (mine) {
        // The first caller loads on its own thread; the others wait for it,
        // so no pool thread ever blocks on work queued behind it.
        try {
            // The load must not ask this cache for the same key, or its thread would wait for
            // itself.
            mine->set_value(load());
        } catch (...) {
            {
                std::lock_guard guard(m_lock);
                // The load ran without the lock, so replace may have stored a newer list
                // meanwhile. A failed load with serial 5 removes the entry only while it still has
                // serial 5; a replacement with serial 6 stays.
                if (const auto found = m_lists.constFind(key); found != m_lists.cend() && found->serial == serial)
                    m_lists.remove(key);
            }
            // Set after the entry is removed, so a waiting caller that wakes with the error and
            // asks again does not find the failed future.
            mine->set_exception(std::current_exception());
        }
    }
    // Rethrows a failed load's exception to the loading caller and the waiting ones alike.
    return future.get();
}

// Stores a future that is already fulfilled, so later calls return at once. Callers waiting on the
// earlier future still get the result of that load.
void GitHubRepositoryCache::replace(const QString &key, const GitHubRepositoryList &list)
{
    std::promise<GitHubRepositoryList> ready;
    ready.set_value(list);
    std::lock_guard guard(m_lock);
    m_lists.insert(key, Entry{++m_serial, ready.get_future().share()});
}

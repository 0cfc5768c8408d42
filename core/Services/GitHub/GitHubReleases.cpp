/*
 * Lists the releases that the queried repositories published in the 30 days before the monitor
 * object was built. The constructor checks the query and fixes the window; run then asks for one
 * page per repository, filters it and turns what is left into rows. The result is marked truncated
 * when a full page may have cut off releases inside the window.
 */
#include "Services/GitHub/GitHubMonitors.h"


using namespace Qt::StringLiterals;

namespace {

struct ListedRelease : Wire::Record<ListedRelease> {
    qint64 id = 0;
    std::optional<QString> tagName, name;
    std::optional<bool> draft, prerelease;
    std::optional<GitHubLogin> author;
    std::optional<QString> createdAt, publishedAt, htmlUrl;

    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &ListedRelease::id), Wire::field(u"tag_name", &ListedRelease::tagName),
                            Wire::field(u"name", &ListedRelease::name), Wire::field(u"draft", &ListedRelease::draft),
                            Wire::field(u"prerelease", &ListedRelease::prerelease), Wire::field(u"author", &ListedRelease::author),
                            Wire::field(u"created_at", &ListedRelease::createdAt),
                            Wire::field(u"published_at", &ListedRelease::publishedAt),
                            Wire::field(u"html_url", &ListedRelease::htmlUrl));
    }
};

} // namespace

const QList<ResultColumn> &GitHubReleases::columns()
{
    static const QList<ResultColumn> list{
        {u"REPO"_s, u"text"_s},       {u"TAG"_s, u"text"_s},    {u"NAME"_s, u"text"_s},
        {u"PRERELEASE"_s, u"text"_s}, {u"AUTHOR"_s, u"text"_s}, {u"PUBLISHED"_s, u"timestamp_ltz"_s},
        {u"URL"_s, u"text"_s},        {u"ID"_s, u"text"_s}};
    return list;
}

const QueryWords &GitHubReleases::words()
{
    // The lists are the accepted keys, the keys that may repeat, and the flags. The flag is
    // matched whole, with its minus sign.
    static const QueryWords list{{u"repo"_s}, {u"repo"_s}, {u"-is:prerelease"_s}};
    return list;
}

GitHubReleases::GitHubReleases(const QString &text, const QDateTime &now)
{
    const KeyValueFilters filters = GitHubQueryWords::parse(text, words());
    repositories = GitHubQueryWords::repositories(filters);
    if (repositories.isEmpty())
        throw GitHubError::invalid(u"Name a repository: repo:owner/name, one or more."_s);
    includePrereleases = !filters.flags.contains(u"-is:prerelease"_s);
    // 2592000 seconds are 30 days of 86400: a now of 31 March 12:00 UTC gives 1 March 12:00 UTC.
    since = now.toUTC().addSecs(-2592000);
}

ResultSet GitHubReleases::run(const GitHubClient &client) const
{
    QList<ResultRow> rows;
    bool truncated = false;
    for (const QString &repository : repositories) {
        const QUrl url = client.url(u"repos/"_s + repository + u"/releases"_s, {{u"per_page"_s, u"100"_s}});
        const auto releases =
            GitHubClient::decode<QList<ListedRelease>>(GitHubAPI::get(client, url, repository, u"Contents"_s));
        if (releases.size() >= 100) {
            // A full page may hide more releases of the window on the next one,
            // which is never asked for.
            const auto last = ISOTime::date(releases.last().createdAt);
            // A last entry created 10 days ago sets the mark, one created 40 days ago does not. A
            // missing or unreadable date sets it too, as nothing then shows that the window was
            // covered.
            if (!last || *last >= since)
                truncated = true;
        }
        for (const ListedRelease &release : releases) {
            // An absent draft or prerelease member counts as false, so such a release is kept.
            if (release.draft.value_or(false))
                continue;
            if (release.prerelease.value_or(false) && !includePrereleases)
                continue;
            const auto published = ISOTime::date(release.publishedAt);
            // Without a publication date a release can't be placed in the window and is dropped;
            // one published exactly at the start is kept.
            if (!published || *published < since)
                continue;
            // Cells are matched to columns() by position alone, so the two must change together.
            rows.append({repository, release.tagName, release.name, Cells::flag(release.prerelease),
                         Cells::login(release.author), Cells::time(published), release.htmlUrl,
                         QString::number(release.id)});
        }
    }
    return ResultSet(columns(), std::move(rows), truncated);
}

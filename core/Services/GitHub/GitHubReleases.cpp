#include "Services/GitHub/GitHubMonitors.h"

#include "Support/Times.h"

using namespace Qt::StringLiterals;

namespace {

struct PublishedRelease {
    qint64 id = 0;
    std::optional<QString> tagName, name;
    std::optional<bool> draft, prerelease;
    std::optional<GitHubLogin> author;
    std::optional<QString> createdAt, publishedAt, htmlUrl;

    static PublishedRelease decode(const JsonReader &r)
    {
        r.requireKind(JSONValue::Kind::object, u"an object");
        PublishedRelease release;
        release.id = r.member(u"id").integer();
        release.tagName = r.member(u"tagName").optionalString();
        release.name = r.member(u"name").optionalString();
        release.draft = r.member(u"draft").optionalBoolean();
        release.prerelease = r.member(u"prerelease").optionalBoolean();
        release.author = r.member(u"author").decodeIfPresent<GitHubLogin>();
        release.createdAt = r.member(u"createdAt").optionalString();
        release.publishedAt = r.member(u"publishedAt").optionalString();
        release.htmlUrl = r.member(u"htmlUrl").optionalString();
        return release;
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

GitHubReleases::GitHubReleases(const QString &text, const QDateTime &now)
{
    const KeyValueFilters filters = GitHubQueryWords::parse(text, {u"repo"_s}, {u"repo"_s}, {u"-is:prerelease"_s});
    repositories = GitHubQueryWords::repositories(filters);
    if (repositories.isEmpty())
        throw GitHubError::invalid(u"Name a repository: repo:owner/name, one or more."_s);
    includePrereleases = !filters.flags.contains(u"-is:prerelease"_s);
    since = now.toUTC().addSecs(-2592000);
}

ResultSet GitHubReleases::run(const GitHubClient &client) const
{
    QList<ResultRow> rows;
    bool truncated = false;
    for (const QString &repository : repositories) {
        const QUrl url = client.url(u"repos/"_s + repository + u"/releases"_s, {{u"per_page"_s, u"100"_s}});
        const auto releases =
            GitHubClient::decode<QList<PublishedRelease>>(GitHubAPI::get(client, url, repository, u"Contents"_s));
        if (releases.size() >= 100) {
            // A full page may hide more releases of the window on the next one,
            // which is never asked for.
            const auto last = ISOTime::date(releases.last().createdAt);
            if (!last || *last >= since)
                truncated = true;
        }
        for (const PublishedRelease &release : releases) {
            if (release.draft.value_or(false))
                continue;
            if (release.prerelease.value_or(false) && !includePrereleases)
                continue;
            const auto published = ISOTime::date(release.publishedAt);
            if (!published || *published < since)
                continue;
            ResultCell prerelease;
            if (release.prerelease)
                prerelease = *release.prerelease ? u"true"_s : u"false"_s;
            rows.append({repository, release.tagName, release.name, prerelease,
                         release.author ? ResultCell(release.author->login) : std::nullopt,
                         ISOTime::epoch(published), release.htmlUrl, QString::number(release.id)});
        }
    }
    return ResultSet(columns(), std::move(rows), truncated);
}

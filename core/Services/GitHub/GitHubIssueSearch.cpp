/*
 * Runs a monitor's GitHub search and turns the hits into a result table. The constructor checks
 * and normalises the search text, and run sends it, decodes one page into SearchPage and maps each
 * hit to a row. The reviewRequests flag chooses both the row function and the column list, and the
 * two must agree in number and order of cells. A single page of at most 100 hits is read, and a
 * search with more is marked as truncated.
 */
#include "Services/GitHub/GitHubMonitors.h"

#include "Support/Text.h"

using namespace Qt::StringLiterals;

namespace {

// Nearly all fields are optional, so a hit that lacks one still becomes a row with an empty cell.
// The id is a plain value because it identifies the row.
struct SearchItem : Wire::Record<SearchItem> {
    struct Label : Wire::Record<Label> {
        std::optional<QString> name;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"name", &Label::name)); }
    };
    struct PullRequest : Wire::Record<PullRequest> {
        std::optional<QString> mergedAt;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"merged_at", &PullRequest::mergedAt)); }
    };

    qint64 id = 0;
    std::optional<qint64> number;
    std::optional<QString> title, state, htmlUrl, repositoryUrl;
    std::optional<GitHubLogin> user;
    std::optional<QList<Label>> labels;
    std::optional<QList<GitHubLogin>> assignees;
    std::optional<QString> createdAt, updatedAt;
    std::optional<bool> draft;
    // GitHub returns issues and pull requests in the same list; the presence of this object is
    // what makes a hit a pull request.
    std::optional<PullRequest> pullRequest;

    static constexpr auto wire()
    {
        using S = SearchItem;
        return Wire::fields(Wire::field(u"id", &S::id), Wire::field(u"number", &S::number),
                            Wire::field(u"title", &S::title), Wire::field(u"state", &S::state),
                            Wire::field(u"html_url", &S::htmlUrl), Wire::field(u"repository_url", &S::repositoryUrl),
                            Wire::field(u"user", &S::user), Wire::field(u"labels", &S::labels),
                            Wire::field(u"assignees", &S::assignees), Wire::field(u"created_at", &S::createdAt),
                            Wire::field(u"updated_at", &S::updatedAt), Wire::field(u"draft", &S::draft),
                            Wire::field(u"pull_request", &S::pullRequest));
    }

    // "owner/name" from the repository's API address.
    std::optional<QString> repository() const
    {
        if (!repositoryUrl)
            return std::nullopt;
        const QUrl url(*repositoryUrl, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            return std::nullopt;
        const QStringList parts = url.path().split(u'/', Qt::SkipEmptyParts);
        if (parts.size() < 2)
            return std::nullopt;
        return parts[parts.size() - 2] + u'/' + parts.last();
    }
};

struct SearchPage : Wire::Record<SearchPage> {
    // Counts the matches of the whole search, not of this page, which is what lets run notice that
    // hits were left out.
    qint64 totalCount = 0;
    bool incompleteResults = false;
    QList<SearchItem> items;

    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"total_count", &SearchPage::totalCount),
                            Wire::field(u"incomplete_results", &SearchPage::incompleteResults),
                            Wire::field(u"items", &SearchPage::items));
    }
};

// Cells are positional: they must stay in the order of issueColumns, so a change to one needs the
// same change to the other.
ResultRow issueRow(const SearchItem &item)
{
    QStringList labels;
    // Labels without a name are dropped, so the joined text has no empty pieces between commas.
    for (const auto &label : item.labels.value_or(QList<SearchItem::Label>())) {
        if (label.name)
            labels.append(*label.name);
    }
    QStringList assignees;
    for (const GitHubLogin &assignee : item.assignees.value_or(QList<GitHubLogin>()))
        assignees.append(assignee.login);
    // GitHub reports a merged pull request as "closed"; the merge time is what tells it from one
    // closed without merging.
    ResultCell state = item.state;
    if (item.pullRequest && item.pullRequest->mergedAt)
        state = u"merged"_s;
    return {item.repository(),
            Cells::number(item.number),
            item.title,
            item.pullRequest ? u"pull request"_s : u"issue"_s,
            state,
            Cells::login(item.user),
            labels.join(u", "_s),
            assignees.join(u", "_s),
            Cells::time(item.createdAt),
            Cells::time(item.updatedAt),
            item.htmlUrl,
            QString::number(item.id)};
}

// Follows reviewColumns cell by cell. There is no type or state here, so GitHubItems::issue has to
// be told that the row awaits review and supplies both itself.
ResultRow reviewRow(const SearchItem &item)
{
    return {item.repository(),
            Cells::number(item.number),
            item.title,
            Cells::login(item.user),
            Cells::flag(item.draft),
            Cells::time(item.createdAt),
            Cells::time(item.updatedAt),
            item.htmlUrl,
            QString::number(item.id)};
}

} // namespace

// Throws GitHubError::invalid when the text has no words, with an example suited to the kind of
// monitor. Otherwise the words are joined again with single spaces, so queries that differ in
// spacing alone come out equal.
GitHubIssueSearch::GitHubIssueSearch(const QString &text, bool reviewRequests) : reviewRequests(reviewRequests)
{
    QStringList words = Text::whiteSpaceWords(text);
    if (words.isEmpty())
        throw GitHubError::invalid(reviewRequests ? u"Write a GitHub search, like user-review-requested:@me is:open."_s
                                                  : u"Write a GitHub search, like repo:acme/api is:issue is:open."_s);
    if (reviewRequests) {
        static const QStringList pullRequestWords{u"is:pr"_s, u"is:pull-request"_s, u"type:pr"_s,
                                                  u"type:pull-request"_s};
        // Whole words are compared without regard to case, so "IS:PR" counts.
        // "user-review-requested:@me is:open" names no type and becomes "is:pr
        // user-review-requested:@me is:open", which keeps plain issues out of the review table.
        const bool named = std::any_of(words.cbegin(), words.cend(), [](const QString &word) {
            return pullRequestWords.contains(word.toLower());
        });
        if (!named)
            words.prepend(u"is:pr"_s);
    }
    query = words.join(u' ');
}

const QList<ResultColumn> &GitHubIssueSearch::issueColumns()
{
    // GitHubItems::issue reads saved rows by these names, so renaming a column here means changing
    // it there too.
    static const QList<ResultColumn> columns{
        {u"REPO"_s, u"text"_s},    {u"NUMBER"_s, u"text"_s},   {u"TITLE"_s, u"text"_s},
        {u"TYPE"_s, u"text"_s},    {u"STATE"_s, u"text"_s},    {u"AUTHOR"_s, u"text"_s},
        {u"LABELS"_s, u"text"_s},  {u"ASSIGNEES"_s, u"text"_s}, {u"CREATED"_s, u"timestamp_ltz"_s},
        {u"UPDATED"_s, u"timestamp_ltz"_s}, {u"URL"_s, u"text"_s}, {u"ID"_s, u"text"_s}};
    return columns;
}

const QList<ResultColumn> &GitHubIssueSearch::reviewColumns()
{
    static const QList<ResultColumn> columns{
        {u"REPO"_s, u"text"_s},  {u"NUMBER"_s, u"text"_s}, {u"TITLE"_s, u"text"_s},
        {u"AUTHOR"_s, u"text"_s}, {u"DRAFT"_s, u"text"_s},  {u"CREATED"_s, u"timestamp_ltz"_s},
        {u"UPDATED"_s, u"timestamp_ltz"_s}, {u"URL"_s, u"text"_s}, {u"ID"_s, u"text"_s}};
    return columns;
}

ResultSet GitHubIssueSearch::run(const GitHubClient &client) const
{
    // Newest first, so when there are more than 100 matches it is the older ones that are left
    // out.
    const QUrl url = client.url(u"search/issues"_s, {{u"q"_s, query},
                                                      {u"sort"_s, u"created"_s},
                                                      {u"order"_s, u"desc"_s},
                                                      {u"per_page"_s, u"100"_s},
                                                      {u"advanced_search"_s, u"true"_s}});
    // No subject is passed, so a 404 stays a plain fetch error, while a query GitHub rejects with
    // 422 still comes back as refused with its reason.
    const SearchPage page = GitHubClient::decode<SearchPage>(client.get(url, std::nullopt));
    QList<ResultRow> rows;
    rows.reserve(page.items.size());
    for (const SearchItem &item : page.items)
        rows.append(reviewRequests ? reviewRow(item) : issueRow(item));
    // 100 hits out of a total of 250 are truncated; 40 out of 40 are complete unless GitHub says
    // it stopped searching early.
    const bool truncated = page.incompleteResults || page.items.size() < page.totalCount;
    return ResultSet(reviewRequests ? reviewColumns() : issueColumns(), std::move(rows), truncated);
}

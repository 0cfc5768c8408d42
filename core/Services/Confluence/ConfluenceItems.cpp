/*
 * Builds the detail view of one saved Confluence row, either from the row's own columns or by
 * reading the site again. The offline path, item(), makes no request. The live path enters at
 * live(), which checks the id, signs in, and passes a Reader over the client, the row and the
 * clock to the caller's read function. Reader methods fetch the record, then the page that holds
 * it where there is one, then people's names, and fill gaps from the row. Failures they can do
 * without are caught on the spot; live() turns a remaining forbidden or not-found answer into a
 * connector error.
 */
#include "Services/Confluence/ConfluenceProvider.h"

#include "Support/Text.h"

#include "Services/Confluence/ConfluenceVersionDiff.h"
#include "Support/HTMLText.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;
using Tone = ItemDetail::Tone;

namespace {

// What the detail shows of an attachment. All fields are optional and attachment() covers the gaps
// one by one: a missing title reads "Untitled", a missing size leaves out the Size fact.
struct ConfluenceAttachment : Wire::Record<ConfluenceAttachment> {
    std::optional<QString> title, mediaType;
    std::optional<qint64> fileSize;
    std::optional<ConfluenceVersion> version;
    std::optional<ConfluenceLinks> links;
    static constexpr auto wire()
    {
        using A = ConfluenceAttachment;
        return Wire::fields(Wire::field(u"title", &A::title), Wire::field(u"mediaType", &A::mediaType),
                            Wire::field(u"fileSize", &A::fileSize), Wire::field(u"version", &A::version),
                            Wire::field(u"_links", &A::links));
    }
};

// Stricter than a check for empty: a value of only spaces or line breaks counts as no text, so
// callers can go on to their fallback.
bool confluenceItemHasText(const std::optional<QString> &text)
{
    return text && !Text::trimmedWhitespaceAndNewlines(*text).isEmpty();
}

// Used on ids before they become part of a request path. "123" passes; "att123", an empty string
// and a null do not.
bool confluenceDigits(const std::optional<QString> &text)
{
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    return text && digits.match(*text).hasMatch();
}

// Drops null and empty values, so callers can hand over optional columns without checking them
// first. A value of only spaces is kept, which is why an edit note is tested with
// confluenceItemHasText before it gets here.
void confluenceFact(QList<ItemDetailFact> &facts, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        facts.append({label, *value});
}

QString confluenceWordsForm(QString text)
{
    return Text::wordsOfIdentifier(std::move(text));
}

// Version number 7 reads "v7". A version record without a number gives nothing, and the fact made
// from it is then left out.
std::optional<QString> confluenceVersionText(const std::optional<ConfluenceVersion> &version)
{
    if (!version || !version->number)
        return std::nullopt;
    return u"v"_s + QString::number(*version->number);
}

// Picks one of the two body formats. The flag has to match the body-format the request asked for:
// true after rendered() or an export_view read, false after a storage read.
std::optional<QString> confluenceValue(const std::optional<ConfluenceBody> &body, bool exportView)
{
    if (!body)
        return std::nullopt;
    const auto &part = exportView ? body->exportView : body->storage;
    return part ? part->value : std::nullopt;
}

// The live detail's common fields.
ItemDetail confluenceLiveDetail()
{
    ItemDetail d;
    d.remoteImages = true;
    d.isLive = true;
    return d;
}

// A title of only whitespace is replaced as well, so the heading of a live detail is not blank.
QString confluenceTitle(const std::optional<QString> &title)
{
    return confluenceItemHasText(title) ? *title : u"Untitled"_s;
}

// A blank body is turned into null, which leaves bodyHTML unset instead of set to empty markup. It
// reads the export view, so the page must come from rendered().
std::optional<QString> confluenceBody(const ConfluencePage &page)
{
    const auto value = confluenceValue(page.body, true);
    return confluenceItemHasText(value) ? value : std::nullopt;
}

QList<ItemDetail::Label> confluenceLabels(const ConfluencePage &page)
{
    QList<ItemDetail::Label> labels;
    if (page.labels) {
        for (const auto &label : page.labels->results)
            if (label.name)
                labels.append({*label.name, std::nullopt});
    }
    return labels;
}

// Only the three unusual statuses get a word and a tone of their own. Any other status, or none,
// gives no state text and a neutral tone.
std::pair<std::optional<QString>, Tone> confluenceState(const ConfluencePage &page)
{
    const QString status = page.status.value_or(QString());
    if (status == u"draft"_s)
        return {u"Draft"_s, Tone::neutral};
    if (status == u"archived"_s)
        return {u"Archived"_s, Tone::closed};
    if (status == u"trashed"_s)
        return {u"Trashed"_s, Tone::failed};
    return {std::nullopt, Tone::neutral};
}

bool confluenceIsNotFound(const HTTPFetchError &error) { return error.kind() == HTTPFetchError::Kind::notFound; }

} // namespace

// ---------------------------------------------------------------- items from rows

std::optional<QString> ConfluenceItems::typeName(const std::optional<QString> &type)
{
    if (!type)
        return std::nullopt;
    if (*type == u"page"_s)
        return u"Page"_s;
    if (*type == u"blogpost"_s)
        return u"Blog post"_s;
    if (*type == u"comment"_s)
        return u"Comment"_s;
    if (*type == u"attachment"_s)
        return u"Attachment"_s;
    // A type without a fixed word is still shown, with its identifier split into words.
    return confluenceWordsForm(*type);
}

// Leaves out null and empty parts so that no separator is left dangling: "ENG" and "Page" give
// "ENG · Page", while "ENG" and null give just "ENG".
QString ConfluenceItems::joined(const QList<std::optional<QString>> &parts)
{
    QStringList kept;
    for (const auto &part : parts)
        if (part && !part->isEmpty())
            kept.append(*part);
    return kept.join(u" \u00B7 "_s);
}

// Reads the row by column name, so the names here have to stay in step with the columns
// ConfluenceRows writes. A row without the id column of its kind (COMMENT_ID, TASK_ID or ID) gives
// no detail at all.
std::optional<ItemDetail> ConfluenceItems::item(const SavedFields &row, ConfluenceMonitor::Kind kind,
                                                const QDateTime &now, const QTimeZone &local)
{
    std::optional<ItemDetail::Person> author;
    if (const auto name = row[u"AUTHOR"_s])
        author = ItemDetail::Person{*name, std::nullopt};
    ItemDetail d;
    d.author = author;
    d.remoteImages = true;
    d.url = WebLink::url(row[u"URL"_s]);
    if (kind == ConfluenceMonitor::Kind::comments) {
        const auto commentId = row[u"COMMENT_ID"_s];
        if (!commentId)
            return std::nullopt;
        // PAGE stands in twice: as the reference, and as the title when the comment has no BODY. A
        // row with neither column is titled "Untitled".
        const QString page = row[u"PAGE"_s].value_or(u"Untitled"_s);
        d.reference = page;
        d.title = row[u"BODY"_s].value_or(page);
        if (const auto kindWord = row[u"KIND"_s])
            d.state = confluenceWordsForm(*kindWord);
        d.tone = Tone::open;
        d.date = row.date(u"CREATED"_s, local);
        confluenceFact(d.facts, u"Page"_s, row[u"PAGE"_s]);
        confluenceFact(d.facts, u"Space"_s, row[u"SPACE"_s]);
        // The saved body is plain text, so it passes through PlainText::html before it is used as
        // the comment's markup.
        d.comments.append({*commentId, author, d.date, PlainText::html(row[u"BODY"_s].value_or(QString())), true});
        return d;
    }
    if (kind == ConfluenceMonitor::Kind::tasks) {
        if (!row[u"TASK_ID"_s])
            return std::nullopt;
        const auto due = row.date(u"DUE"_s, local);
        // A task turns to the failed tone from one day late on; a daysLate of 0 or less stays
        // open, and so does a task with no due date.
        d.tone = due && ConfluenceDue::daysLate(*due, now, local) >= 1 ? Tone::failed : Tone::open;
        if (due)
            d.state = ConfluenceDue::words(*due, now, local);
        // The reference falls back from page to space to the word "Task", the title from task text
        // to page to "Untitled". A task without text therefore shows its page name in both places.
        d.reference = row[u"PAGE"_s] ? *row[u"PAGE"_s] : row[u"SPACE"_s].value_or(u"Task"_s);
        d.title = row[u"TASK"_s] ? *row[u"TASK"_s] : row[u"PAGE"_s].value_or(u"Untitled"_s);
        d.date = row.date(u"CREATED"_s, local);
        if (due)
            confluenceFact(d.facts, u"Due"_s, ConfluenceDue::fact(*due, now, local));
        confluenceFact(d.facts, u"Page"_s, row[u"PAGE"_s]);
        confluenceFact(d.facts, u"Space"_s, row[u"SPACE"_s]);
        return d;
    }
    // The two flags split the three kinds that share the content columns; when neither is set, the
    // row belongs to the updates monitor and takes the last branch below.
    const bool search = kind == ConfluenceMonitor::Kind::search, mention = kind == ConfluenceMonitor::Kind::mentions;
    if (!row[u"ID"_s])
        return std::nullopt;
    const bool isComment = row[u"TYPE"_s] == u"comment"_s;
    const auto type = typeName(row[u"TYPE"_s]);
    QString title = row[u"TITLE"_s].value_or(u"Untitled"_s);
    // A mention inside a comment is headed by the page the comment sits on, when the row knows it,
    // and not by the comment's own title.
    if (mention && isComment && row[u"PARENT"_s])
        title = *row[u"PARENT"_s];
    // The column holds the bare number, so "12" becomes "v12" here.
    const auto version = row[u"VERSION"_s] ? std::optional<QString>(u"v"_s + *row[u"VERSION"_s]) : std::nullopt;
    d.title = title;
    d.tone = Tone::neutral;
    d.date = row.date(u"LAST_MODIFIED"_s, local);
    if (const auto excerpt = row[u"EXCERPT"_s])
        d.bodyHTML = PlainText::html(*excerpt);
    if (search) {
        d.reference = joined({row[u"SPACE"_s], type});
        confluenceFact(d.facts, u"Space"_s, row[u"SPACE"_s]);
        confluenceFact(d.facts, u"Type"_s, type);
        confluenceFact(d.facts, isComment ? u"Page"_s : u"Parent"_s, row[u"PARENT"_s]);
    } else if (mention) {
        d.reference = joined({row[u"SPACE"_s], isComment ? u"in a comment"_s : u"on the page"_s});
        confluenceFact(d.facts, u"Mentioned by"_s, row[u"AUTHOR"_s]);
        confluenceFact(d.facts, u"Space"_s, row[u"SPACE"_s]);
        if (isComment)
            confluenceFact(d.facts, u"Page"_s, row[u"PARENT"_s]);
    } else {
        d.reference = joined({row[u"SPACE"_s], version});
        confluenceFact(d.facts, u"Space"_s, row[u"SPACE"_s]);
        confluenceFact(d.facts, u"Version"_s, version);
    }
    return d;
}

// ---------------------------------------------------------------- the reader

QString ConfluenceItems::Reader::kindPath() const
{
    // Only a "blogpost" row reads from the blog post collection; every other type, a missing one
    // included, is read as a page.
    return m_row[u"TYPE"_s] == u"blogpost"_s ? u"blogposts"_s : u"pages"_s;
}

// The page as it stands now, with everything the details take from it: the export view for
// confluenceBody(), the labels and the version. For an older version or the storage format, call
// page() with its own query.
ConfluencePage ConfluenceItems::Reader::rendered(const QString &kindPath, const QString &id) const
{
    return page(kindPath, id, {{u"body-format"_s, u"export_view"_s}, {u"include-labels"_s, u"true"_s},
                               {u"include-version"_s, u"true"_s}});
}

ConfluencePage ConfluenceItems::Reader::page(const QString &kindPath, const QString &id,
                                             const QList<URLEncoding::QueryItem> &query) const
{
    return m_client.get<ConfluencePage>(u"api/v2/"_s + kindPath + u'/' + id, query);
}

// Finds the page or post that holds a comment or task. A numeric blog post id wins, then the page
// id of the answer, and the row's PAGE_ID only if the answer named no page. An id that is not all
// digits is not put into a path; with no usable id the result is a not-found error, which live()
// reports as gone.
std::pair<QString, QString> ConfluenceItems::Reader::container(const std::optional<QString> &blogPost,
                                                                const std::optional<QString> &page) const
{
    if (confluenceDigits(blogPost))
        return {u"blogposts"_s, *blogPost};
    const auto id = page ? page : m_row[u"PAGE_ID"_s];
    if (confluenceDigits(id))
        return {u"pages"_s, *id};
    throw HTTPFetchError::notFound();
}

// With an account id the looked-up name comes first, then the row's AUTHOR, then "Unknown".
// Without an account id the row's AUTHOR is used if there is one, and otherwise there is no
// author, since nobody is known to have existed.
std::optional<ItemDetail::Person> ConfluenceItems::Reader::author(const std::optional<QString> &accountId,
                                                                  const QHash<QString, QString> &names) const
{
    if (accountId) {
        if (names.contains(*accountId))
            return ItemDetail::Person{names.value(*accountId), std::nullopt};
        return ItemDetail::Person{m_row[u"AUTHOR"_s].value_or(u"Unknown"_s), std::nullopt};
    }
    if (const auto name = m_row[u"AUTHOR"_s])
        return ItemDetail::Person{*name, std::nullopt};
    return std::nullopt;
}

// The record's own address is preferred; the URL saved in the row steps in when the record has no
// link or the client cannot place it on the site.
std::optional<QUrl> ConfluenceItems::Reader::link(const std::optional<ConfluenceLinks> &links) const
{
    if (const auto url = m_client.web(links ? links->webui : std::nullopt))
        return url;
    return WebLink::url(m_row[u"URL"_s]);
}

// Opens a search hit or a mention. Comments and attachments have their own endpoints and are
// passed on; everything else is read as a page or blog post through kindPath().
ItemDetail ConfluenceItems::Reader::content(const QString &id, bool mention) const
{
    if (m_row[u"TYPE"_s] == u"comment"_s) {
        // The row does not say whether a comment is a footer or an inline one, so the footer
        // address is tried first and the inline one after a not-found. This needs comment() to
        // pass the not-found on, which it does for rows without PAGE_ID, such as those of
        // ConfluenceRows::content. The second call stands outside the try, so its own failure
        // reaches the caller.
        try {
            return comment(id, true, mention);
        } catch (const HTTPFetchError &error) {
            if (!confluenceIsNotFound(error))
                throw;
        }
        return comment(id, false, mention);
    }
    if (m_row[u"TYPE"_s] == u"attachment"_s)
        return attachment(id);
    const ConfluencePage current = rendered(kindPath(), id);
    const auto authorId = current.version ? current.version->authorId : std::nullopt;
    const auto names = m_client.names(authorId ? QStringList{*authorId} : QStringList{});
    ItemDetail d = confluenceLiveDetail();
    d.title = confluenceTitle(current.title);
    d.url = link(current.links);
    d.author = author(authorId, names);
    d.date = ISOTime::date(current.version ? current.version->createdAt : std::nullopt);
    d.labels = confluenceLabels(current);
    d.bodyHTML = confluenceBody(current);
    const auto version = confluenceVersionText(current.version);
    if (mention) {
        d.reference = joined({m_row[u"SPACE"_s], u"on the page"_s});
        d.state = u"Mention"_s;
        d.tone = Tone::open;
        confluenceFact(d.facts, u"Mentioned by"_s, d.author ? std::optional<QString>(d.author->name) : std::nullopt);
        confluenceFact(d.facts, u"Space"_s, m_row[u"SPACE"_s]);
        confluenceFact(d.facts, u"Version"_s, version);
    } else {
        const auto type = typeName(m_row[u"TYPE"_s]);
        d.reference = joined({m_row[u"SPACE"_s], type});
        // Only a plain search hit shows the page's status; a mention keeps its fixed "Mention"
        // state even on an archived page.
        std::tie(d.state, d.tone) = confluenceState(current);
        confluenceFact(d.facts, u"Space"_s, m_row[u"SPACE"_s]);
        confluenceFact(d.facts, u"Type"_s, type);
        confluenceFact(d.facts, u"Version"_s, version);
        confluenceFact(d.facts, u"Parent"_s, m_row[u"PARENT"_s]);
    }
    return d;
}

// Attachments have no body to render, so the detail consists of facts only. The page name comes
// from the row's PARENT column; no request is made for the holding page.
ItemDetail ConfluenceItems::Reader::attachment(const QString &id) const
{
    const auto file = m_client.get<ConfluenceAttachment>(u"api/v2/attachments/"_s + id);
    const auto authorId = file.version ? file.version->authorId : std::nullopt;
    const auto names = m_client.names(authorId ? QStringList{*authorId} : QStringList{});
    ItemDetail d = confluenceLiveDetail();
    d.reference = joined({m_row[u"SPACE"_s], u"Attachment"_s});
    d.title = confluenceTitle(file.title);
    d.url = link(file.links);
    d.author = author(authorId, names);
    d.date = ISOTime::date(file.version ? file.version->createdAt : std::nullopt);
    confluenceFact(d.facts, u"Space"_s, m_row[u"SPACE"_s]);
    confluenceFact(d.facts, u"Page"_s, m_row[u"PARENT"_s]);
    confluenceFact(d.facts, u"File type"_s, file.mediaType);
    // Decimal units without fraction digits: 3200000 bytes read as "3 MB" in an English locale.
    if (file.fileSize)
        confluenceFact(d.facts, u"Size"_s, QLocale().formattedDataSize(*file.fileSize, 0, QLocale::DataSizeSIFormat));
    return d;
}

// Shows one edit of a page: the change from version n - 1 to n, followed by the current text. It
// reads the page up to three times: now as export view, then version n and version n - 1 in
// storage format.
ItemDetail ConfluenceItems::Reader::update(const QString &id) const
{
    const ConfluencePage current = rendered(kindPath(), id);
    // The row's version comes first, so the detail shows the edit that was reported even if the
    // page has been edited since. Without it the current version is taken, and 1 as the last
    // resort.
    qint64 n = 1;
    if (const auto typed = m_row.number(u"VERSION"_s))
        n = *typed;
    else if (current.version && current.version->number)
        n = *current.version->number;
    const ConfluencePage thisVersion =
        page(kindPath(), id, {{u"version"_s, QString::number(n)}, {u"body-format"_s, u"storage"_s}});
    std::optional<ConfluenceVersionDiff> diff;
    // Version 1 has no predecessor, so nothing is requested and no Changes fact is added.
    if (n >= 2) {
        try {
            const ConfluencePage previous =
                page(kindPath(), id, {{u"version"_s, QString::number(n - 1)}, {u"body-format"_s, u"storage"_s}});
            diff.emplace(confluenceValue(previous.body, false).value_or(QString()),
                         confluenceValue(thisVersion.body, false).value_or(QString()));
        } catch (const HTTPFetchError &error) {
            // The older version may be gone, or refused without any detail. Either leaves diff
            // empty, and the detail still opens with "Changes not available". A forbidden answer
            // that carries a detail is thrown on and ends in live() as notAllowed.
            const bool bareForbidden = error.kind() == HTTPFetchError::Kind::forbidden && !error.detail();
            if (!confluenceIsNotFound(error) && !bareForbidden)
                throw;
        }
    }
    // Author, date, note and minor flag should describe edit n, so the version record read with it
    // wins over that of the current page, which may belong to a later edit.
    const auto version = thisVersion.version ? thisVersion.version : current.version;
    const auto authorId = version ? version->authorId : std::nullopt;
    const auto names = m_client.names(authorId ? QStringList{*authorId} : QStringList{});
    ItemDetail d = confluenceLiveDetail();
    d.reference = joined({m_row[u"SPACE"_s], u"v"_s + QString::number(n)});
    d.title = confluenceTitle(current.title);
    const bool minor = version && version->minorEdit.value_or(false);
    d.state = minor ? u"Minor edit"_s : u"Updated"_s;
    d.tone = minor ? Tone::neutral : Tone::progress;
    d.url = link(current.links);
    d.author = author(authorId, names);
    d.date = ISOTime::date(version ? version->createdAt : std::nullopt);
    d.labels = confluenceLabels(current);
    confluenceFact(d.facts, u"Space"_s, m_row[u"SPACE"_s]);
    // For n = 1 the fact reads "v1"; for n = 5 it reads "v4 → v5".
    confluenceFact(d.facts, u"Version"_s,
                   n < 2 ? QString(u"v"_s + QString::number(n))
                         : QString(u"v"_s + QString::number(n - 1) + u" \u2192 v"_s + QString::number(n)));
    if (version && confluenceItemHasText(version->message))
        confluenceFact(d.facts, u"Edit note"_s, version->message);
    if (diff)
        confluenceFact(d.facts, u"Changes"_s, diff->counts());
    else if (n >= 2)
        confluenceFact(d.facts, u"Changes"_s, u"Changes not available"_s);
    const QString now = confluenceValue(current.body, true).value_or(QString());
    // The changes come first and the page as it is now follows under its own heading. With a diff
    // that heading alone makes the body non-blank, so bodyHTML is set even when the current text
    // is empty; without one, a blank page leaves it unset.
    const QString body = diff ? diff->html(n) + u"\n<hr>\n<h3>The page now</h3>\n"_s + now : now;
    if (confluenceItemHasText(body))
        d.bodyHTML = body;
    return d;
}

// Shows a comment together with the page that holds it and the newest footer comments there. The
// id is read as a footer or an inline comment as the caller says, since each kind has its own
// address.
ItemDetail ConfluenceItems::Reader::comment(const QString &id, bool footer, bool mention) const
{
    std::optional<ConfluenceComment> opened;
    try {
        opened = m_client.get<ConfluenceComment>(u"api/v2/"_s + (footer ? u"footer"_s : u"inline"_s) + u"-comments/"_s + id,
                                                 {{u"body-format"_s, u"export_view"_s}});
    } catch (const HTTPFetchError &error) {
        // A deleted comment can still be shown from the row, but only if PAGE_ID tells container()
        // where it was. Without that column the not-found goes on, and content() relies on this to
        // try the other kind.
        if (!confluenceIsNotFound(error) || !m_row[u"PAGE_ID"_s])
            throw;
    }
    const auto [path, containerId] =
        container(opened ? opened->blogPostId : std::nullopt, opened ? opened->pageId : std::nullopt);
    const ConfluencePage holder = rendered(path, containerId);
    // One request for the five latest footer comments, also when the opened comment is an inline
    // one. Further pages are not read, so this is a glimpse of the discussion and not the whole of
    // it.
    const auto listed = m_client.get<ConfluenceList<ConfluenceComment>>(
        u"api/v2/"_s + path + u'/' + containerId + u"/footer-comments"_s,
        {{u"sort"_s, u"-created-date"_s}, {u"limit"_s, u"5"_s}, {u"body-format"_s, u"storage"_s}});
    // The author ids of all comments are gathered first so that a single names() call serves them
    // all.
    QStringList authorIds;
    if (opened && opened->version && opened->version->authorId)
        authorIds.append(*opened->version->authorId);
    for (const ConfluenceComment &each : listed.results)
        if (each.version && each.version->authorId)
            authorIds.append(*each.version->authorId);
    const auto names = m_client.names(authorIds);

    ItemDetail::Comment first;
    first.id = id;
    first.author = author(opened && opened->version ? opened->version->authorId : std::nullopt, names);
    first.date = opened && opened->version ? ISOTime::date(opened->version->createdAt) : std::nullopt;
    // The row's CREATED covers both a comment that could not be read and one whose answer has no
    // usable date.
    if (!first.date)
        first.date = m_row.date(u"CREATED"_s, m_local);
    const auto exported = opened ? confluenceValue(opened->body, true) : std::nullopt;
    // Rendered text from the site wins; otherwise the row's plain BODY is converted, so a deleted
    // comment still shows what was saved of it.
    first.html = confluenceItemHasText(exported) ? *exported : PlainText::html(m_row[u"BODY"_s].value_or(QString()));
    first.isHighlighted = true;

    ItemDetail d = confluenceLiveDetail();
    d.comments.append(first);
    for (const ConfluenceComment &each : listed.results) {
        // The opened comment already leads the list, highlighted, and may be among the latest five
        // as well; skipping it here keeps it from showing twice.
        if (each.id == id)
            continue;
        ItemDetail::Comment other;
        other.id = each.id;
        // Reader::author() is not used here, because it falls back on the row's AUTHOR, and that
        // name belongs to the opened comment, not to its neighbours.
        if (each.version && each.version->authorId)
            other.author = ItemDetail::Person{names.value(*each.version->authorId, u"Unknown"_s), std::nullopt};
        other.date = ISOTime::date(each.version ? each.version->createdAt : std::nullopt);
        other.html = confluenceValue(each.body, false).value_or(QString());
        d.comments.append(other);
    }
    // The holder's title comes first. After it, PAGE serves the rows of the comments monitor and
    // PARENT those of searches and mentions, which have no PAGE column.
    QString title = u"Untitled"_s;
    if (confluenceItemHasText(holder.title))
        title = *holder.title;
    else if (const auto page = m_row[u"PAGE"_s])
        title = *page;
    else if (const auto parent = m_row[u"PARENT"_s])
        title = *parent;
    d.title = title;
    d.url = opened ? link(opened->links) : WebLink::url(m_row[u"URL"_s]);
    d.author = first.author;
    d.date = first.date;
    d.labels = confluenceLabels(holder);
    d.bodyHTML = confluenceBody(holder);
    if (mention) {
        d.reference = joined({m_row[u"SPACE"_s], u"in a comment"_s});
        d.state = u"Mention"_s;
        d.tone = Tone::open;
        confluenceFact(d.facts, u"Mentioned by"_s, d.author ? std::optional<QString>(d.author->name) : std::nullopt);
        confluenceFact(d.facts, u"Space"_s, m_row[u"SPACE"_s]);
        confluenceFact(d.facts, u"Page"_s, title);
        confluenceFact(d.facts, u"Version"_s, confluenceVersionText(holder.version));
    } else {
        d.reference = joined({m_row[u"SPACE"_s], title});
        // Only inline comments have their resolution looked at; a footer comment reads "Comment"
        // whatever its status. An inline comment that could not be read falls to the last branch
        // and counts as open.
        if (footer) {
            d.state = u"Comment"_s;
            d.tone = Tone::open;
        } else if (opened && opened->resolutionStatus == u"resolved"_s) {
            d.state = u"Resolved"_s;
            d.tone = Tone::closed;
        } else {
            d.state = u"Inline comment"_s;
            d.tone = Tone::open;
        }
        confluenceFact(d.facts, u"Page"_s, title);
        confluenceFact(d.facts, u"Space"_s, m_row[u"SPACE"_s]);
    }
    return d;
}

// The task gives the state, dates and people; the page that holds it gives the body, the link and
// the title in the reference.
ItemDetail ConfluenceItems::Reader::task(const QString &id) const
{
    const auto task = m_client.get<ConfluenceTask>(u"api/v2/tasks/"_s + id, {{u"body-format"_s, u"storage"_s}});
    const auto [path, containerId] = container(task.blogPostId, task.pageId);
    const ConfluencePage holder = rendered(path, containerId);
    QStringList people;
    for (const auto &each : {task.createdBy, task.assignedTo, task.completedBy})
        if (each)
            people.append(*each);
    const auto names = m_client.names(people);
    const QString title = confluenceItemHasText(holder.title) ? *holder.title : m_row[u"PAGE"_s].value_or(u"Untitled"_s);
    const auto due = ISOTime::date(task.dueAt);
    const bool complete = task.status == u"complete"_s;
    // A finished task is not overdue however late it was, and an open one only from one full day
    // late by daysLate.
    const bool overdue = !complete && due && ConfluenceDue::daysLate(*due, m_now, m_local) > 0;

    ItemDetail d = confluenceLiveDetail();
    d.reference = joined({m_row[u"SPACE"_s], title});
    // The title has to be plain text, so the storage markup is stripped. If nothing but whitespace
    // is left, the row's TASK is used, and after that the page title.
    const QString plain = HTMLText::plain(confluenceValue(task.body, false).value_or(QString()));
    if (!Text::trimmedWhitespaceAndNewlines(plain).isEmpty())
        d.title = plain;
    else
        d.title = m_row[u"TASK"_s].value_or(title);
    d.state = complete ? u"Done"_s : overdue ? u"Overdue"_s : u"Open"_s;
    d.tone = complete ? Tone::success : overdue ? Tone::failed : Tone::open;
    d.url = link(holder.links);
    d.author = author(task.createdBy, names);
    d.date = ISOTime::date(task.createdAt);
    // The row has no column for the assignee, so an id without a name can only read "Unknown".
    if (task.assignedTo)
        d.assignees.append({names.value(*task.assignedTo, u"Unknown"_s), std::nullopt});
    if (due)
        confluenceFact(d.facts, u"Due"_s, ConfluenceDue::fact(*due, m_now, m_local));
    confluenceFact(d.facts, u"Page"_s, title);
    confluenceFact(d.facts, u"Space"_s, m_row[u"SPACE"_s]);
    if (complete) {
        const auto done = ISOTime::date(task.completedAt);
        const auto by = task.completedBy
                            ? std::optional<QString>(u"by "_s + names.value(*task.completedBy, u"Unknown"_s))
                            : std::nullopt;
        // Either half may be missing. If both are, joined() gives an empty string and
        // confluenceFact leaves the line out.
        confluenceFact(d.facts, u"Completed"_s,
                       joined({done ? std::optional<QString>(ConfluenceDue::day(*done)) : std::nullopt, by}));
    }
    d.bodyHTML = confluenceBody(holder);
    return d;
}

// ---------------------------------------------------------------- the entry

ItemDetail ConfluenceItems::live(const SavedFields &row, const QString &column,
                                 const std::function<ConfluenceSession()> &signIn, const ItemClock &clock,
                                 const Read &read)
{
    const auto itemId = row[column];
    // An attachment id may carry the prefix "att", as in "att123"; ids of the other types are
    // digits only. The check comes before the id is put into any request path.
    static const QRegularExpression digits(u"^[0-9]+$"_s), attachment(u"^(att)?[0-9]+$"_s);
    const auto &shape = row[u"TYPE"_s] == u"attachment"_s ? attachment : digits;
    if (!itemId || !shape.match(*itemId).hasMatch())
        ConfluenceProvider::kinds().unknownRow();
    // Signing in waits until the id has passed, so an unusable row costs no sign-in. It also
    // stands outside the try, so an HTTP error from signing in is not reworded as a missing or
    // forbidden item.
    const Reader reader(signIn().client, row, clock.now, clock.zone);
    try {
        return read(reader, row, *itemId);
    } catch (const HTTPFetchError &error) {
        // Only these two failures say something about the item itself; timeouts, server errors and
        // the like go on unchanged.
        if (error.kind() == HTTPFetchError::Kind::forbidden)
            throw ConfluenceError::notAllowed();
        if (confluenceIsNotFound(error))
            throw ConfluenceError::gone();
        throw;
    }
}

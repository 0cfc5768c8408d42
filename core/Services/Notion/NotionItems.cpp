/*
 * Turns saved rows and live Notion pages into items to show. The two functions that take only a
 * row need no request and depend on the column names that NotionRows writes. live() checks the
 * row's page ID, signs in, fetches the page, then its blocks and comments, and hands the lot to
 * the larger page() together with the row. Both ways share tone() for the status colour, and
 * html() writes the body of a live page.
 */
#include "Services/Notion/NotionItems.h"

#include "Services/Notion/NotionProvider.h"
#include "Support/Text.h"
#include "Support/Times.h"

using namespace Qt::StringLiterals;

namespace {

// Must stay the same text as the separator NotionRows::summary joins with; otherwise a summary
// comes back as one single part.
const QString notionItemDot = u" \u00b7 "_s;

// The parts of a row's summary and the facts of those that read "label: value".
void notionSummaryParts(const std::optional<QString> &summary, ItemDetail &item)
{
    if (!summary)
        return;
    const QStringList parts = summary->split(notionItemDot);
    for (const QString &part : parts) {
        // Cuts at the first ": ", so a value may contain another one. "Priority: High · Due:
        // Friday" gives the facts Priority/High and Due/Friday; a part without ": " gives no fact
        // but can still appear in the glance.
        const qsizetype colon = part.indexOf(u": "_s);
        if (colon < 0)
            continue;
        const QString value = part.mid(colon + 2);
        if (!value.isEmpty())
            item.facts.append({part.left(colon), value});
    }
    item.glance = parts.mid(0, 2);
}

// Makes a block's text fit to stand inside the tags that html() writes.
QString notionEscaped(const QString &text)
{
    QString out = text;
    // The ampersand has to go first. Replaced last, it would hit the entities just made, and "<"
    // would end as "&amp;lt;" instead of "&lt;".
    out.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s).replace(u'"', u"&quot;"_s);
    out.replace(u"\r\n"_s, u"\n"_s);
    return out;
}

} // namespace

NotionBlock NotionBlock::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    NotionBlock block;
    // Set before the content is looked at, so that the early returns below still hand back a block
    // with its type.
    block.type = reader.member(u"type").string();
    // Notion stores a block's content under a member named after its type: a block of type
    // "paragraph" has it in "paragraph".
    const JSONValue *content = reader.value().member(block.type);
    if (!content || !content->isObject())
        return block;
    QString text;
    if (const JSONValue *runs = content->member(u"rich_text"); runs && !runs->isNull()) {
        if (!runs->isArray())
            return block;
        // Text is gathered in a local and stored at the very end. Runs of "Hello " followed by a
        // bare number thus give an empty text, not half a sentence; a run whose plain_text is
        // missing or null is merely passed over.
        for (const JSONValue &run : runs->arrayValue()) {
            if (!run.isObject())
                return block;
            const JSONValue *plain = run.member(u"plain_text");
            if (plain && !plain->isNull() && !plain->isString())
                return block;
            if (plain && plain->isString())
                text += plain->stringValue();
        }
    }
    std::optional<bool> checked;
    if (const JSONValue *check = content->member(u"checked"); check && !check->isNull()) {
        // A check of the wrong type drops the text as well, since neither has been stored in the
        // block yet.
        if (!check->isBool())
            return block;
        checked = check->boolValue();
    }
    block.text = text;
    block.checked = checked;
    return block;
}

std::optional<ItemDetail> NotionItems::page(const SavedFields &row, bool edited)
{
    const auto id = row[u"ID"_s];
    if (!id)
        return std::nullopt;
    ItemDetail item;
    // The page's own key if it has one, else the database's name, else the plain word, so the
    // reference is set even for a sparse row.
    item.reference = row[u"KEY"_s].value_or(row[u"SOURCE_NAME"_s].value_or(u"Notion"_s));
    item.title = row[u"TITLE"_s].value_or(*id);
    item.state = row[u"STATUS"_s];
    item.tone = tone(item.state);
    item.url = WebLink::url(row[u"URL"_s]);
    // The row carries both times; the card shows the one its monitor is about.
    item.date = row.date(edited ? u"EDITED"_s : u"CREATED"_s, QTimeZone::systemTimeZone());
    for (const QString &name : row.list(u"PEOPLE"_s))
        item.assignees.append({name, std::nullopt});
    notionSummaryParts(row[u"SUMMARY"_s], item);
    item.remoteImages = true;
    return item;
}

std::optional<ItemDetail> NotionItems::comment(const SavedFields &row)
{
    const auto id = row[u"COMMENT_ID"_s];
    if (!id)
        return std::nullopt;
    const QString body = row[u"BODY"_s].value_or(QString());
    ItemDetail item;
    item.title = u"Comment "_s + *id;
    // Looks for a title in the first line that is not empty. For "", "Hello", "there" the title is
    // "Hello". If that line is only spaces the search stops too, and the title with the comment's
    // ID stays.
    for (const QString &line : Text::splitLines(body)) {
        if (line.isEmpty())
            continue;
        if (!line.trimmed().isEmpty())
            item.title = line;
        break;
    }
    item.reference = row[u"PAGE"_s].value_or(u"Page"_s);
    item.state = u"Comment"_s;
    item.tone = ItemDetail::Tone::open;
    item.url = WebLink::url(row[u"URL"_s]);
    if (const auto author = row[u"AUTHOR"_s])
        item.author = ItemDetail::Person{*author, std::nullopt};
    item.date = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    // A blank body leaves bodyHTML unset, so the item has no body rather than an empty one.
    if (PlainText::nonBlank(body))
        item.bodyHTML = PlainText::html(body);
    item.remoteImages = true;
    return item;
}

ItemDetail NotionItems::page(const NotionPage &page, const QList<NotionBlock> &blocks,
                             const std::optional<QList<NotionComment>> &comments, const SavedFields &row,
                             NotionQuery::Kind kind)
{
    const auto status = NotionRows::status(page);
    ItemDetail item;
    std::optional<QString> reference;
    // The first unique_id property in name order that has a text; a page without one falls back to
    // the names saved in the row.
    for (const auto &[name, property] : page.properties.sorted()) {
        if (property.value.type == u"unique_id"_s && !property.value.text.trimmed().isEmpty()) {
            reference = property.value.text;
            break;
        }
    }
    item.reference = reference.value_or(row[u"SOURCE_NAME"_s].value_or(row[u"PAGE"_s].value_or(u"Notion"_s)));
    item.title = page.title().value_or(u"Untitled"_s);
    // Being in the trash outranks the status, which would otherwise show a deleted page as work in
    // progress.
    if (page.inTrash.value_or(false)) {
        item.state = u"In trash"_s;
        item.tone = ItemDetail::Tone::neutral;
    } else {
        item.state = status ? std::optional<QString>(status->second) : std::nullopt;
        item.tone = tone(item.state);
    }
    item.url = WebLink::url(page.url);
    item.date = ISOTime::date(kind == NotionQuery::Kind::edited ? page.lastEditedTime : page.createdTime);
    for (const auto &[name, property] : page.properties.sorted()) {
        if (property.value.type == u"people"_s) {
            for (const QString &person : property.value.people)
                item.assignees.append({person, std::nullopt});
        }
    }
    for (const auto &[name, property] : page.properties.sorted()) {
        // Leaves out what the item already shows as title and state, and properties without a
        // text. The status is matched by name, so a second select property still becomes a fact.
        if (property.value.type == u"title"_s || (status && name == status->first) || property.value.text.isEmpty())
            continue;
        item.facts.append({name, property.value.text});
    }
    // The glance takes the first two parts of the same summary a row would get. An item for a
    // comment goes without it.
    if (kind != NotionQuery::Kind::comments) {
        if (const auto summary = NotionRows::summary(page, status ? std::optional<QString>(status->first)
                                                                   : std::nullopt))
            item.glance = summary->split(notionItemDot).mid(0, 2);
    }
    item.bodyHTML = html(blocks);
    const auto highlighted = row[u"COMMENT_ID"_s];
    if (comments) {
        for (const NotionComment &comment : *comments) {
            ItemDetail::Comment converted;
            converted.id = comment.id;
            if (comment.displayName && comment.displayName->resolvedName)
                converted.author = ItemDetail::Person{*comment.displayName->resolvedName, std::nullopt};
            converted.date = ISOTime::date(comment.createdTime);
            converted.html = PlainText::html(NotionRichText::text(comment.richText));
            // Marks the comment the alert was about. A row without COMMENT_ID gives an empty
            // optional, which equals no id, so nothing is marked.
            converted.isHighlighted = highlighted == comment.id;
            item.comments.append(converted);
        }
        item.commentCount = comments->size();
    } else {
        // Unread comments are not "0 comments": the count stays unknown.
        item.facts.append({u"Comments"_s, u"Notion's comments on this page could not be read."_s});
    }
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

// Finds the first group with a word contained in the lower-cased status. The order of the groups
// matters: "Not started" also contains "started", and counts as open only because that group is
// tried before the progress one. A missing status becomes an empty text, matches nothing and is
// neutral.
ItemDetail::Tone NotionItems::tone(const std::optional<QString> &status)
{
    const QString lower = status.value_or(QString()).toLower();
    static const std::pair<QStringList, ItemDetail::Tone> groups[] = {
        {{u"not started"_s, u"to do"_s, u"todo"_s, u"backlog"_s, u"new"_s}, ItemDetail::Tone::open},
        {{u"done"_s, u"complete"_s, u"shipped"_s, u"closed"_s}, ItemDetail::Tone::success},
        {{u"blocked"_s, u"stuck"_s}, ItemDetail::Tone::failed},
        {{u"progress"_s, u"doing"_s, u"review"_s, u"started"_s}, ItemDetail::Tone::progress},
    };
    for (const auto &[words, tone] : groups) {
        for (const QString &word : words) {
            if (lower.contains(word))
                return tone;
        }
    }
    return ItemDetail::Tone::neutral;
}

// Writes the blocks one after the other and tracks the list that is open. Bullet, to-do, numbered
// give one ul with two entries, its end tag, then an ol with one entry.
std::optional<QString> NotionItems::html(const QList<NotionBlock> &blocks)
{
    QStringList pieces;
    // The tag of the list still open, empty outside a list. At most one is open at a time, as
    // blocks are top-level and lists are not nested.
    std::optional<QString> open;
    const auto close = [&] {
        if (open)
            pieces.append(u"</"_s + *open + u'>');
        open.reset();
    };
    for (const NotionBlock &block : blocks) {
        const QString text = notionEscaped(block.text);
        std::optional<QString> list;
        if (block.type == u"bulleted_list_item"_s || block.type == u"to_do"_s)
            list = u"ul"_s;
        else if (block.type == u"numbered_list_item"_s)
            list = u"ol"_s;
        if (list) {
            // Opens a list only on a change of tag; to-dos share ul with bullets, so the two can
            // follow each other in one list.
            if (open != list) {
                close();
                pieces.append(u'<' + *list + u'>');
                open = list;
            }
        } else {
            // Any other block ends the list, even an empty paragraph or a type that writes nothing
            // below.
            close();
        }
        if (block.type.startsWith(u"heading_"_s)
            && (block.type == u"heading_1"_s || block.type == u"heading_2"_s || block.type == u"heading_3"_s))
            pieces.append(u"<h4>"_s + text + u"</h4>"_s);
        else if (block.type == u"paragraph"_s) {
            if (!text.isEmpty())
                pieces.append(u"<p>"_s + text + u"</p>"_s);
        } else if (block.type == u"bulleted_list_item"_s || block.type == u"numbered_list_item"_s)
            pieces.append(u"<li>"_s + text + u"</li>"_s);
        else if (block.type == u"to_do"_s)
            pieces.append(u"<li>"_s + (block.checked.value_or(false) ? u"\u2611"_s : u"\u2610"_s) + u' ' + text
                          + u"</li>"_s);
        else if (block.type == u"quote"_s || block.type == u"callout"_s)
            pieces.append(u"<blockquote>"_s + text + u"</blockquote>"_s);
        else if (block.type == u"code"_s)
            pieces.append(u"<pre>"_s + text + u"</pre>"_s);
    }
    // The last block may have been a list entry, whose list still lacks its end tag.
    close();
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.join(u'\n');
}

// ---------------------------------------------------------------- the provider's side

ItemDetail NotionItems::live(const SavedFields &row, NotionQuery::Kind kind, const std::function<NotionSession()> &signIn)
{
    // The ID becomes part of the request paths as it is, so it must pass isID first. This also
    // settles an unusable row before signIn() is called.
    const auto id = row[kind == NotionQuery::Kind::comments ? u"PAGE_ID"_s : u"ID"_s];
    if (!id || !NotionQuery::isID(*id))
        throw NotionError::invalid(u"This alert's row does not say which Notion page it is."_s);
    const NotionSession notion = signIn();
    const QString about = u"This page"_s;
    // Not caught, unlike the two reads below: without the page there is nothing to show, so its
    // error goes to the caller.
    const auto page = notion.client.get<NotionPage>(u"pages/"_s + *id, {}, about);
    QList<NotionBlock> blocks;
    try {
        // A limit of 1 means one request, so a long page shows its first 100 blocks.
        blocks = NotionAPI::pagesGet<NotionBlock>(notion.client, u"blocks/"_s + *id + u"/children"_s, {}, about, 1)
                     .items;
    } catch (const std::exception &) {
        // The page is shown without its body.
    }
    std::optional<QList<NotionComment>> comments;
    try {
        // Assigned only after the whole read succeeded. A failure on a later page therefore leaves
        // comments empty instead of giving a count that is too low.
        comments = NotionAPI::pagesGet<NotionComment>(notion.client, u"comments"_s, {{u"block_id"_s, *id}}, about)
                       .items;
    } catch (const std::exception &) {
        // Left unknown: the item says its comments could not be read.
    }
    return NotionItems::page(page, blocks, comments, row, kind);
}

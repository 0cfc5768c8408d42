#pragma once
// The items of Notion's rows: the quick card made from a saved row, and the
// full page read afresh with its first blocks as HTML and its comments.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Services/Notion/NotionMonitors.h"

#include <functional>

struct NotionSession;

// One top-level block of a page: its type, the plain text of its rich text
// and a to-do's check. The content is read leniently: a content of another
// shape gives an empty text.
struct NotionBlock {
    QString type;
    QString text;
    std::optional<bool> checked;

    static NotionBlock decode(const JsonReader &reader);
};

namespace NotionItems {
// The card of a rows or edited row; none without "ID".
std::optional<ItemDetail> page(const SavedFields &row, bool edited);
// The card of a comment row; none without "COMMENT_ID".
std::optional<ItemDetail> comment(const SavedFields &row);
// The full page. Comments that could not be read are none: the item then
// has no comment count and says so in a fact.
ItemDetail page(const NotionPage &page, const QList<NotionBlock> &blocks,
                const std::optional<QList<NotionComment>> &comments, const SavedFields &row, NotionQuery::Kind kind);
// The page of a row read afresh with its first blocks and its comments; the
// row must name the page ("PAGE_ID" for comments, else "ID").
ItemDetail live(const SavedFields &row, NotionQuery::Kind kind, const std::function<NotionSession()> &signIn);
ItemDetail::Tone tone(const std::optional<QString> &status);
// Headings, paragraphs, lists, to-dos, quotes and code; none when nothing shows.
std::optional<QString> html(const QList<NotionBlock> &blocks);
} // namespace NotionItems

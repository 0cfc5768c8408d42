/*
 * Reads Notion's JSON answers into plain records and walks its cursor-paged lists up to a limit. A
 * record's wire() pairs JSON names with members, and the client decodes a reply straight into the
 * record type named in the call. Property maps and schemas have decoders of their own, since their
 * keys are column names that users choose. NotionList is the envelope that pagesGet and pagesPost
 * unwrap page after page, handing back the joined items and whether the list was read whole.
 * Callers need that flag to tell a short list from one that was cut.
 */
#pragma once
// The bottom of the Notion connector: Notion's fixed hosts, the error class
// with its sentences and categories, the client with its three headers on
// every request, the records of its answers, and property values reduced to
// display text while a reply is decoded.

#include "REST/ServiceErrors.h"

#include <QtCore/QMap>

namespace NotionNames {
inline QString apiHost() { return QStringLiteral("api.notion.com"); }
inline QString webHost() { return QStringLiteral("www.notion.so"); }
// Notion dates its API versions and shapes its answers by them, so the JSON names in the records
// below have to agree with this one.
inline QString version() { return QStringLiteral("2026-03-11"); }
} // namespace NotionNames

enum class NotionErrorKind { noConnector, invalid, notAllowed, refused, gone, unknownKind, tokenRefused };

class NotionError : public ServiceErrorTable<NotionError, NotionErrorKind> {
public:
    using Kind = NotionErrorKind;

    static NotionError notAllowed(QString subject) { return of(Kind::notAllowed, std::move(subject)); }
    static NotionError gone(QString subject) { return of(Kind::gone, std::move(subject)); }
    static NotionError tokenRefused() { return of(Kind::tokenRefused); }

    static const Rows &rows();
    bool operator==(const NotionError &other) const { return sameBase(other); }

    static QString service() { return QStringLiteral("Notion"); }
    // The wire() functions spell out Notion's snake_case names themselves, as in u"plain_text", so
    // keys are matched as written and not converted.
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    static RESTError<NotionError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                          const std::optional<QString> &said, const std::optional<QString> &about,
                                          const RESTRedactor &redacts);

private:
    // Lets the base template reach what is private here. The inherited constructors keep the
    // access they have in the base, whatever section the using line stands in.
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
};

using NotionClient = RESTClient<NotionError>;

// One run of a rich text. Notion starts a new run where the styling changes, even inside a word,
// so a separator between runs would split words.
struct NotionRichText : Wire::Record<NotionRichText> {
    std::optional<QString> plainText;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"plain_text", &NotionRichText::plainText)); }
    // The runs' plain texts joined as they are.
    static QString text(const std::optional<QList<NotionRichText>> &runs);
};

struct NotionPerson : Wire::Record<NotionPerson> {
    std::optional<QString> email;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"email", &NotionPerson::email)); }
};

// The answer of users/me. The person may sit at the top level or, for a token that belongs to a
// bot, under bot.owner.user, which is why Owned repeats id, name and person.
struct NotionUser : Wire::Record<NotionUser> {
    struct Owned : Wire::Record<Owned> {
        QString id;
        std::optional<QString> name;
        std::optional<NotionPerson> person;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &Owned::id), Wire::field(u"name", &Owned::name),
                                Wire::field(u"person", &Owned::person));
        }
    };
    struct Owner : Wire::Record<Owner> {
        std::optional<QString> type;
        // Empty for an owner that is not a person, such as a whole workspace; actingPerson() then
        // has nobody to name, and the "by others" check warns about it.
        std::optional<Owned> user;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"type", &Owner::type), Wire::field(u"user", &Owner::user));
        }
    };
    struct Bot : Wire::Record<Bot> {
        std::optional<Owner> owner;
        std::optional<QString> workspaceName;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"owner", &Bot::owner), Wire::field(u"workspace_name", &Bot::workspaceName));
        }
    };
    QString id;
    std::optional<QString> name, type;
    std::optional<NotionPerson> person;
    std::optional<Bot> bot;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &NotionUser::id), Wire::field(u"name", &NotionUser::name),
                            Wire::field(u"type", &NotionUser::type), Wire::field(u"person", &NotionUser::person),
                            Wire::field(u"bot", &NotionUser::bot));
    }

    // The same three facts wherever in the answer they were found. Only the id is certain; it is
    // what the checks compare with the author or last editor of an entry.
    struct Acting {
        QString id;
        std::optional<QString> name, email;
    };
    // The person the token acts for: the user, or the user owning a bot.
    std::optional<Acting> actingPerson() const;
};

// One property value as display text: the type word, the text, and the
// names of a people property's people.
struct NotionValue {
    // Notion's own type word, such as "status" or "unique_id". The rows and items pick the key,
    // the people and the status by it, because property names are the user's to change.
    QString type;
    QString text;
    // Kept apart from the text so that an item can list each person as an assignee and a row can
    // join the people of several properties into one cell.
    QStringList people;

    // Fails only when the value is not an object or has no text "type".
    static NotionValue decode(const JsonReader &reader);
    static NotionValue fromJSON(const JSONValue &value); // throws JSONDecodingError
    // Whole numbers below 10^15 as digits, else the shortest text that reads back.
    static QString number(double value);
};

struct NotionProperty {
    std::optional<QString> id;
    NotionValue value;
};

// A property map by name, in the order the answer wrote it.
struct NotionProperties {
    // The status and the key of a page are the first match found, so readers go through sorted():
    // the same page then gives the same pick even if Notion writes its properties in another
    // order.
    QList<std::pair<QString, NotionProperty>> entries;
    static NotionProperties decode(const JsonReader &reader);
    // The entries sorted by name in code-point order.
    QList<std::pair<QString, NotionProperty>> sorted() const;
};

struct NotionPage : Wire::Record<NotionPage> {
    struct Parent : Wire::Record<Parent> {
        std::optional<QString> type, dataSourceId, databaseId;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"type", &Parent::type), Wire::field(u"data_source_id", &Parent::dataSourceId),
                                Wire::field(u"database_id", &Parent::databaseId));
        }
    };
    // Just the id, since it serves for comparing with the token's user; no name comes with it, and
    // a row's EDITED_BY cell therefore holds an id.
    struct UserRef : Wire::Record<UserRef> {
        QString id;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"id", &UserRef::id)); }
    };
    QString id;
    std::optional<QString> url;
    std::optional<Parent> parent;
    NotionProperties properties;
    // Left as the text Notion sent. Rows and items turn them into times where they need them, so
    // an odd time does not stop the page from being decoded.
    std::optional<QString> createdTime, lastEditedTime;
    std::optional<UserRef> createdBy, lastEditedBy;
    // Read with value_or(false) by the rows and the items: a page that does not say counts as not
    // in the trash.
    std::optional<bool> inTrash;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &NotionPage::id), Wire::field(u"url", &NotionPage::url),
                            Wire::field(u"parent", &NotionPage::parent),
                            Wire::field(u"properties", &NotionPage::properties),
                            Wire::field(u"created_time", &NotionPage::createdTime),
                            Wire::field(u"last_edited_time", &NotionPage::lastEditedTime),
                            Wire::field(u"created_by", &NotionPage::createdBy),
                            Wire::field(u"last_edited_by", &NotionPage::lastEditedBy),
                            Wire::field(u"in_trash", &NotionPage::inTrash));
    }
    // The text of its title property unless blank.
    std::optional<QString> title() const;
};

struct NotionSchema {
    struct Column : Wire::Record<Column> {
        QString id, name, type;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &Column::id), Wire::field(u"name", &Column::name),
                                Wire::field(u"type", &Column::type));
        }
    };
    QList<std::pair<QString, Column>> entries;
    static NotionSchema decode(const JsonReader &reader);
};

// The table a rows or edited query reads. Its id and name() are copied into each row, so that a
// saved row can be shown later without asking for the source again.
struct NotionDataSource : Wire::Record<NotionDataSource> {
    QString id;
    std::optional<QList<NotionRichText>> title;
    std::optional<QString> url;
    std::optional<NotionSchema> properties;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &NotionDataSource::id), Wire::field(u"title", &NotionDataSource::title),
                            Wire::field(u"url", &NotionDataSource::url),
                            Wire::field(u"properties", &NotionDataSource::properties));
    }
    // Its title, or "Untitled" when blank.
    QString name() const;
};

// One comment with two views of its author: createdBy has the id that "by others" compares,
// displayName the name that is shown. Either may be missing, and a comment without createdBy is
// never taken for the user's own.
struct NotionComment : Wire::Record<NotionComment> {
    struct DisplayName : Wire::Record<DisplayName> {
        std::optional<QString> resolvedName;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"resolved_name", &DisplayName::resolvedName));
        }
    };
    QString id;
    std::optional<QString> discussionId, createdTime;
    std::optional<NotionPage::UserRef> createdBy;
    std::optional<QList<NotionRichText>> richText;
    std::optional<DisplayName> displayName;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &NotionComment::id),
                            Wire::field(u"discussion_id", &NotionComment::discussionId),
                            Wire::field(u"created_time", &NotionComment::createdTime),
                            Wire::field(u"created_by", &NotionComment::createdBy),
                            Wire::field(u"rich_text", &NotionComment::richText),
                            Wire::field(u"display_name", &NotionComment::displayName));
    }
};

// The envelope Notion puts around pages, blocks and comments alike; T is the record of one entry.
template <typename T>
struct NotionList : Wire::Record<NotionList<T>> {
    QList<T> results;
    std::optional<QString> nextCursor;
    std::optional<bool> hasMore;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"results", &NotionList::results),
                            Wire::field(u"next_cursor", &NotionList::nextCursor),
                            Wire::field(u"has_more", &NotionList::hasMore));
    }
};

namespace NotionAPI {
NotionClient client(const QString &token, std::shared_ptr<HTTPFetching> http);
// The body as compact JSON with its keys sorted.
QByteArray body(const JSONObject &object);

// When complete is false, items holds what was read up to the stop. The caller must pass that on,
// or entries that were not read look as if they did not exist.
template <typename T>
struct Pages {
    QList<T> items;
    bool complete = true;
};

// At most `limit` GETs of 100, each after the previous cursor. A cursor
// given twice ends the list incomplete, and no item is kept twice.
template <typename T>
Pages<T> pagesGet(const NotionClient &client, const QString &path, const QList<URLEncoding::QueryItem> &query,
                  const QString &about, int limit = 10)
{
    // The first function fetches a page; the other three take its items, its cursor and whether to
    // go on. Going on needs both has_more and a cursor, so an answer that claims more without
    // saying where ends the walk. With the default limit that is 10 x 100 = 1,000 items at most; a
    // limit of 1 reads the first 100.
    const Paging::Pages<T> read = Paging::collectByPosition<T, NotionList<T>>(
        [&](const std::optional<QString> &cursor) {
            // A fresh copy for each request, so the cursor of one page does not pile up behind
            // that of the next. The first request goes out without a cursor.
            QList<URLEncoding::QueryItem> items = query;
            items.append({QStringLiteral("page_size"), QStringLiteral("100")});
            if (cursor)
                items.append({QStringLiteral("start_cursor"), *cursor});
            return client.get<NotionList<T>>(path, items, about);
        },
        [](NotionList<T> &list) { return std::move(list.results); },
        [](const NotionList<T> &list) { return list.nextCursor; },
        [](const NotionList<T> &list) { return list.hasMore.value_or(false) && list.nextCursor.has_value(); }, limit);
    return Pages<T>{read.items, read.complete};
}

// At most ten POSTs of the body, 100 a page unless it says otherwise; the
// same rule for a cursor given twice.
template <typename T>
Pages<T> pagesPost(const NotionClient &client, const QString &path, JSONObject body, const QString &about)
{
    // The caller's own page size wins. The body was taken by value, so this insertion does not
    // reach the caller's object.
    if (!body.contains(u"page_size"))
        body.insert(QStringLiteral("page_size"), JSONValue::fromInteger(100));
    const Paging::Pages<T> read = Paging::collectByPosition<T, NotionList<T>>(
        [&](const std::optional<QString> &cursor) {
            // Copied anew from the untouched body, so filter and sorts stay the same on each page
            // and only the cursor differs.
            JSONObject sent = body;
            if (cursor) {
                // Drops a start_cursor the caller may have put in the body: it holds for the first
                // request, then Notion's cursors take over.
                sent.remove(u"start_cursor");
                sent.insert(QStringLiteral("start_cursor"), JSONValue::fromString(*cursor));
            }
            // The qualified name is needed, since the parameter called body hides the function
            // here.
            return client.post<NotionList<T>>(path, NotionAPI::body(sent), about);
        },
        [](NotionList<T> &list) { return std::move(list.results); },
        [](const NotionList<T> &list) { return list.nextCursor; },
        [](const NotionList<T> &list) { return list.hasMore.value_or(false) && list.nextCursor.has_value(); });
    return Pages<T>{read.items, read.complete};
}
} // namespace NotionAPI

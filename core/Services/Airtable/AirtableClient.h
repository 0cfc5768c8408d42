#pragma once
// The bottom of the Airtable connector: its fixed hosts, the error class with
// its sentences and categories, the client, offset paging, and the records
// of its answers with every cell reduced to text while decoding.

#include "REST/ServiceErrors.h"

namespace AirtableNames {
inline QString apiHost() { return QStringLiteral("api.airtable.com"); }
inline QString webHost() { return QStringLiteral("airtable.com"); }
// "airtable.com/create/tokens", written without a scheme in sentences.
inline QString tokenPage() { return webHost() + QStringLiteral("/create/tokens"); }
} // namespace AirtableNames

enum class AirtableErrorKind { noConnector, invalid, notAllowed, refused, gone, unknownKind, tokenRefused };

class AirtableError : public ServiceErrorTable<AirtableError, AirtableErrorKind> {
public:
    using Kind = AirtableErrorKind;

    static AirtableError notAllowed(QString subject) { return of(Kind::notAllowed, std::move(subject)); }
    static AirtableError gone(QString subject) { return of(Kind::gone, std::move(subject)); }
    static AirtableError tokenRefused() { return of(Kind::tokenRefused); }

    static const Rows &rows();
    bool operator==(const AirtableError &other) const { return sameBase(other); }

    static QString service() { return QStringLiteral("Airtable"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    // The error document's message, else its type ("error" as an object or a text).
    static std::optional<QString> explanation(QByteArrayView body);
    static RESTError<AirtableError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                            const std::optional<QString> &said, const std::optional<QString> &about,
                                            const RESTRedactor &redacts);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
};

using AirtableClient = RESTClient<AirtableError>;

// One cell as text: "Yes"/"No", a number as written, a text, a list joined
// by ", ", an object by its name, e-mail, file name, value, label, address or id.
struct AirtableCell {
    QString text;
    static AirtableCell decode(const JsonReader &reader);
    static QString textOf(const JSONValue &value);
};

struct AirtableCells {
    QHash<QString, AirtableCell> byName;
    static AirtableCells decode(const JsonReader &reader);
};

struct AirtableBase : Wire::Record<AirtableBase> {
    QString id, name;
    std::optional<QString> permissionLevel;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &AirtableBase::id), Wire::field(u"name", &AirtableBase::name),
                            Wire::field(u"permissionLevel", &AirtableBase::permissionLevel));
    }
};

struct AirtableBasePage : Wire::Record<AirtableBasePage> {
    using Item = AirtableBase;
    QList<AirtableBase> bases;
    std::optional<QString> offset;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"bases", &AirtableBasePage::bases),
                            Wire::field(u"offset", &AirtableBasePage::offset));
    }
    QList<Item> &items() { return bases; }
};

struct AirtableTable : Wire::Record<AirtableTable> {
    struct Field : Wire::Record<Field> {
        QString id, name, type;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &Field::id), Wire::field(u"name", &Field::name),
                                Wire::field(u"type", &Field::type));
        }
    };
    struct View : Wire::Record<View> {
        QString id, name;
        std::optional<QString> type;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &View::id), Wire::field(u"name", &View::name),
                                Wire::field(u"type", &View::type));
        }
    };
    QString id, name;
    std::optional<QString> primaryFieldId;
    QList<Field> fields;
    QList<View> views;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &AirtableTable::id), Wire::field(u"name", &AirtableTable::name),
                            Wire::field(u"primaryFieldId", &AirtableTable::primaryFieldId),
                            Wire::field(u"fields", &AirtableTable::fields),
                            Wire::orDefault(u"views", &AirtableTable::views));
    }
    std::optional<Field> primaryField() const;
    std::optional<View> view(const QString &text) const;
};

struct AirtableSchema : Wire::Record<AirtableSchema> {
    QList<AirtableTable> tables;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"tables", &AirtableSchema::tables)); }
    std::optional<AirtableTable> table(const QString &text) const;
};

struct AirtableRecord : Wire::Record<AirtableRecord> {
    QString id;
    std::optional<QString> createdTime;
    AirtableCells fields;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &AirtableRecord::id),
                            Wire::field(u"createdTime", &AirtableRecord::createdTime),
                            Wire::field(u"fields", &AirtableRecord::fields));
    }
    // The cell text of a field by name; empty when the record has none.
    QString cell(const QString &name) const { return fields.byName.value(name).text; }
};

struct AirtableRecordPage : Wire::Record<AirtableRecordPage> {
    using Item = AirtableRecord;
    QList<AirtableRecord> records;
    std::optional<QString> offset;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"records", &AirtableRecordPage::records),
                            Wire::field(u"offset", &AirtableRecordPage::offset));
    }
    QList<Item> &items() { return records; }
};

namespace AirtableAPI {
AirtableClient client(const QString &token, std::shared_ptr<HTTPFetching> http);

// The tree of a body whose numbers keep their text as written ("3.50").
JSONValue tree(const QByteArray &body);
[[noreturn]] void unreadable(const JSONDecodingError &error);

// A reply decoded with every number as written.
template <typename T>
T decode(const HTTPReply &reply)
{
    const JSONValue root = tree(reply.body);
    try {
        return JsonReader(root).decode<T>();
    } catch (const JSONDecodingError &error) {
        unreadable(error);
    }
}

template <typename Page>
struct Pages {
    QList<typename Page::Item> items;
    bool complete = true;
};

// At most ten pages, each after the previous page's offset; an offset given
// twice ends the list incomplete, and no record is kept twice.
template <typename Page>
Pages<Page> pages(const AirtableClient &client, const QStringList &path, const QList<URLEncoding::QueryItem> &query,
                  const QString &about)
{
    using Item = typename Page::Item;
    const Paging::Pages<Item> read = Paging::collectByPosition<Item, Page>(
        [&](const std::optional<QString> &offset) {
            QList<URLEncoding::QueryItem> items = query;
            if (offset)
                items.append({QStringLiteral("offset"), *offset});
            return decode<Page>(client.get(client.url(path, items), about));
        },
        [](Page &page) { return page.items(); }, [](const Page &page) { return page.offset; },
        [](const Page &page) { return page.offset.has_value(); });
    return Pages<Page>{read.items, read.complete};
}
} // namespace AirtableAPI

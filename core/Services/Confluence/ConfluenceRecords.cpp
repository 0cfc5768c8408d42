/*
 * Holds the record rules that a plain pairing of keys and members cannot express: fallbacks
 * between optional fields, and an id that comes as text or number.
 */
#include "Services/Confluence/ConfluenceRecords.h"

#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

std::optional<QString> ConfluenceUser::name() const
{
    for (const std::optional<QString> &each : {displayName, publicName}) {
        // Trimming serves the test alone; the name goes back with its own spaces.
        if (each && !Text::trimmedWhitespaceAndNewlines(*each).isEmpty())
            return each;
    }
    return std::nullopt;
}

ConfluenceContent::Container ConfluenceContent::Container::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    Container container;
    const JsonReader id = reader.member(u"id");
    if (id.isPresent() && !id.isNull()) {
        const JSONValue &value = id.value();
        if (value.isString()) {
            container.id = value.stringValue();
        } else if (value.isNumber()) {
            bool whole = false;
            // A number that does not convert to a 64-bit whole one leaves the id unset instead of
            // failing the record.
            const qint64 number = value.numberValue().toLongLong(&whole);
            if (whole)
                container.id = QString::number(number);
        }
    }
    container.type = reader.member(u"type").optionalString();
    container.title = reader.member(u"title").optionalString();
    return container;
}

std::optional<QString> ConfluenceSearchResult::spaceKey() const
{
    if (content && content->space && content->space->key)
        return content->space->key;
    // "/spaces/" is eight characters long, so "/spaces/ENG" gives "ENG".
    if (resultGlobalContainer && resultGlobalContainer->displayUrl
        && resultGlobalContainer->displayUrl->startsWith(u"/spaces/"_s))
        return resultGlobalContainer->displayUrl->mid(8);
    return std::nullopt;
}

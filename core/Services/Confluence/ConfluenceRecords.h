/*
 * Maps Confluence's JSON answers onto plain structs. Each record lists its JSON keys and the
 * members they fill in wire(), which its Wire::Record base works from;
 * ConfluenceContent::Container is the exception and decodes itself. Records nest, so a search page
 * leads through its results to content, and from there to space, version and history. Search
 * content carries whole user records, while pages, comments and tasks carry author ids as text, to
 * be matched with a ConfluenceUser by accountId. Dates stay as the text received, so code that
 * compares them has to parse them first.
 */
#pragma once
// The records of Confluence Cloud's answers (version 1 search and current
// user, version 2 pages, blog posts, comments, tasks, spaces and users),
// decoded by their own keys.

#include "REST/WireRecord.h"

#include <QtCore/QString>

#include <optional>

// Passing its own type to Wire::Record lets the base reach this struct's wire(). A member added
// here also needs an entry there, or no key is tied to it. The fields are optional because an
// answer may leave them out, so callers should use name() rather than read displayName directly.
struct ConfluenceUser : Wire::Record<ConfluenceUser> {
    std::optional<QString> type, accountId, displayName, publicName, email;
    static constexpr auto wire()
    {
        using U = ConfluenceUser;
        return Wire::fields(Wire::field(u"type", &U::type), Wire::field(u"accountId", &U::accountId),
                            Wire::field(u"displayName", &U::displayName), Wire::field(u"publicName", &U::publicName),
                            Wire::field(u"email", &U::email));
    }
    // The display name, else the public name, each only when not blank.
    std::optional<QString> name() const;
};

// Shared by search pages, pages and comments, which use different members of it: `next` leads to
// the following page of a list, while `webui` is the path of one item and `base` the site address
// it is joined to.
struct ConfluenceLinks : Wire::Record<ConfluenceLinks> {
    std::optional<QString> next, base, webui;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"next", &ConfluenceLinks::next), Wire::field(u"base", &ConfluenceLinks::base),
                            Wire::field(u"webui", &ConfluenceLinks::webui));
    }
};

// The content inside a search hit. Its nested types belong to the search answer's shape and differ
// from the top-level records of similar name: Version here has `when` and a whole user in `by`,
// where ConfluenceVersion has `createdAt` and an `authorId`.
struct ConfluenceContent : Wire::Record<ConfluenceContent> {
    struct Space : Wire::Record<Space> {
        std::optional<QString> key, name;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"key", &Space::key), Wire::field(u"name", &Space::name)); }
    };
    struct Version : Wire::Record<Version> {
        std::optional<qint64> number;
        std::optional<QString> when;
        std::optional<ConfluenceUser> by;
        // Has three states: unset, false and true. Testing the optional itself asks whether the
        // key was given, so an edit marked false would still pass such a test; read the value
        // inside.
        std::optional<bool> minorEdit;
        std::optional<QString> message;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"number", &Version::number), Wire::field(u"when", &Version::when),
                                Wire::field(u"by", &Version::by), Wire::field(u"minorEdit", &Version::minorEdit),
                                Wire::field(u"message", &Version::message));
        }
    };
    struct History : Wire::Record<History> {
        std::optional<ConfluenceUser> createdBy;
        std::optional<QString> createdDate;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"createdBy", &History::createdBy),
                                Wire::field(u"createdDate", &History::createdDate));
        }
    };
    // Decodes by hand instead of through wire(), because a field pairing ties the id to one type,
    // while here both 123 and "123" must end as the text "123". A new member therefore needs its
    // own line in decode().
    struct Container {
        std::optional<QString> id, type, title;
        // The id read leniently: a text, or a whole number as its digits.
        static Container decode(const JsonReader &reader);
    };
    struct Extensions : Wire::Record<Extensions> {
        std::optional<QString> location;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"location", &Extensions::location)); }
    };
    struct Value : Wire::Record<Value> {
        std::optional<QString> value;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"value", &Value::value)); }
    };
    struct Body : Wire::Record<Body> {
        std::optional<Value> storage;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"storage", &Body::storage)); }
    };
    // A plain text, unlike its neighbours, so an empty id cannot be told apart from one that was
    // not given.
    QString id;
    std::optional<QString> type, title;
    std::optional<Space> space;
    std::optional<Version> version;
    std::optional<History> history;
    std::optional<Container> container;
    std::optional<Extensions> extensions;
    std::optional<Body> body;
    static constexpr auto wire()
    {
        using C = ConfluenceContent;
        return Wire::fields(Wire::field(u"id", &C::id), Wire::field(u"type", &C::type), Wire::field(u"title", &C::title),
                            Wire::field(u"space", &C::space), Wire::field(u"version", &C::version),
                            Wire::field(u"history", &C::history), Wire::field(u"container", &C::container),
                            Wire::field(u"extensions", &C::extensions), Wire::field(u"body", &C::body));
    }
};

struct ConfluenceSearchResult : Wire::Record<ConfluenceSearchResult> {
    // Inside ConfluenceSearchResult the name Container means this type, not
    // ConfluenceContent::Container. It has no id; its displayUrl is what spaceKey() falls back on.
    struct Container : Wire::Record<Container> {
        std::optional<QString> title, displayUrl;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"title", &Container::title), Wire::field(u"displayUrl", &Container::displayUrl));
        }
    };
    // Unset when the hit brings no content, so check it before reaching for space, version or
    // history; title, excerpt and url stand beside it and can be read without it.
    std::optional<ConfluenceContent> content;
    std::optional<QString> title, excerpt, url, lastModified;
    std::optional<Container> resultGlobalContainer;
    static constexpr auto wire()
    {
        using R = ConfluenceSearchResult;
        return Wire::fields(Wire::field(u"content", &R::content), Wire::field(u"title", &R::title),
                            Wire::field(u"excerpt", &R::excerpt), Wire::field(u"url", &R::url),
                            Wire::field(u"lastModified", &R::lastModified),
                            Wire::field(u"resultGlobalContainer", &R::resultGlobalContainer));
    }
    // The content's space key, else the key in the container's "/spaces/KEY".
    std::optional<QString> spaceKey() const;
};

struct ConfluenceSearchPage : Wire::Record<ConfluenceSearchPage> {
    QList<ConfluenceSearchResult> results;
    // The JSON key is "_links", with an underscore the member name lacks; the same holds for pages
    // and comments.
    std::optional<ConfluenceLinks> links;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"results", &ConfluenceSearchPage::results),
                            Wire::field(u"_links", &ConfluenceSearchPage::links));
    }
};

// The version of a page or comment. It names its author by id alone, so showing a person takes a
// separate lookup of the user.
struct ConfluenceVersion : Wire::Record<ConfluenceVersion> {
    std::optional<qint64> number;
    std::optional<QString> message;
    std::optional<bool> minorEdit;
    std::optional<QString> authorId, createdAt;
    static constexpr auto wire()
    {
        using V = ConfluenceVersion;
        return Wire::fields(Wire::field(u"number", &V::number), Wire::field(u"message", &V::message),
                            Wire::field(u"minorEdit", &V::minorEdit), Wire::field(u"authorId", &V::authorId),
                            Wire::field(u"createdAt", &V::createdAt));
    }
};

// One body in up to two forms, each wrapped in a Value as in search content. The second form's key
// is "export_view", not the member's spelling. Either may be unset, and so may the text inside, so
// both levels need a check.
struct ConfluenceBody : Wire::Record<ConfluenceBody> {
    std::optional<ConfluenceContent::Value> storage, exportView;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"storage", &ConfluenceBody::storage),
                            Wire::field(u"export_view", &ConfluenceBody::exportView));
    }
};

// Holds its space and author as ids: spaceId matches ConfluenceSpace::id, which in turn gives the
// key and name to show.
struct ConfluencePage : Wire::Record<ConfluencePage> {
    struct Label : Wire::Record<Label> {
        std::optional<QString> name;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"name", &Label::name)); }
    };
    // The labels come wrapped in an object with a `results` list rather than as a bare list, hence
    // a type for the wrapper and one for each label.
    struct Labels : Wire::Record<Labels> {
        QList<Label> results;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"results", &Labels::results)); }
    };
    QString id;
    std::optional<QString> status, title, spaceId, parentId, authorId, createdAt;
    std::optional<ConfluenceVersion> version;
    std::optional<ConfluenceBody> body;
    std::optional<Labels> labels;
    std::optional<ConfluenceLinks> links;
    static constexpr auto wire()
    {
        using P = ConfluencePage;
        return Wire::fields(Wire::field(u"id", &P::id), Wire::field(u"status", &P::status),
                            Wire::field(u"title", &P::title), Wire::field(u"spaceId", &P::spaceId),
                            Wire::field(u"parentId", &P::parentId), Wire::field(u"authorId", &P::authorId),
                            Wire::field(u"createdAt", &P::createdAt), Wire::field(u"version", &P::version),
                            Wire::field(u"body", &P::body), Wire::field(u"labels", &P::labels),
                            Wire::field(u"_links", &P::links));
    }
};

// Belongs to a page or a blog post, told apart by which of pageId and blogPostId is set. The
// struct does not enforce that one of them is, so a reader must allow for neither. `status` and
// `resolutionStatus` are separate keys and do not stand in for each other.
struct ConfluenceComment : Wire::Record<ConfluenceComment> {
    QString id;
    std::optional<QString> status, pageId, blogPostId;
    std::optional<ConfluenceVersion> version;
    std::optional<ConfluenceBody> body;
    std::optional<QString> resolutionStatus;
    std::optional<ConfluenceLinks> links;
    static constexpr auto wire()
    {
        using C = ConfluenceComment;
        return Wire::fields(Wire::field(u"id", &C::id), Wire::field(u"status", &C::status),
                            Wire::field(u"pageId", &C::pageId), Wire::field(u"blogPostId", &C::blogPostId),
                            Wire::field(u"version", &C::version), Wire::field(u"body", &C::body),
                            Wire::field(u"resolutionStatus", &C::resolutionStatus), Wire::field(u"_links", &C::links));
    }
};

// The people here (createdBy, assignedTo, completedBy) are ids as text, despite names that look
// like those of the user record in History::createdBy. An unset dueAt or completedAt means that no
// such date was given.
struct ConfluenceTask : Wire::Record<ConfluenceTask> {
    QString id;
    std::optional<QString> status, pageId, blogPostId, spaceId, createdBy, assignedTo, completedBy, createdAt, dueAt,
        completedAt;
    std::optional<ConfluenceBody> body;
    static constexpr auto wire()
    {
        using T = ConfluenceTask;
        return Wire::fields(Wire::field(u"id", &T::id), Wire::field(u"status", &T::status),
                            Wire::field(u"pageId", &T::pageId), Wire::field(u"blogPostId", &T::blogPostId),
                            Wire::field(u"spaceId", &T::spaceId), Wire::field(u"createdBy", &T::createdBy),
                            Wire::field(u"assignedTo", &T::assignedTo), Wire::field(u"completedBy", &T::completedBy),
                            Wire::field(u"createdAt", &T::createdAt), Wire::field(u"dueAt", &T::dueAt),
                            Wire::field(u"completedAt", &T::completedAt), Wire::field(u"body", &T::body));
    }
};

// Links the two ways a space is named: records such as pages and tasks hold its id, while queries
// and search hits use its key, such as ENG.
struct ConfluenceSpace : Wire::Record<ConfluenceSpace> {
    QString id;
    std::optional<QString> key, name;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &ConfluenceSpace::id), Wire::field(u"key", &ConfluenceSpace::key),
                            Wire::field(u"name", &ConfluenceSpace::name));
    }
};

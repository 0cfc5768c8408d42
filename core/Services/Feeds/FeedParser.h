#pragma once
// Web feeds (RSS 2.0, RSS 1.0 and Atom 1.0) read into a Feed by one set of
// rules keyed on element local names, so a monitor never says which format
// its feed uses. One streaming pass, no tree, no recursion.
//
// Read with libxml2's streaming (SAX) parser. A document that declares
// entities of its own is refused before its root: feeds never need them, and
// one internal entity referenced many times can grow a small answer into
// gigabytes. External entities and document types are never fetched. HTML's
// named characters (&nbsp;), which feeds use without declaring, are read as
// the characters they name.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct Feed {
    struct Entry {
        QString id;
        std::optional<QString> title;
        std::optional<QString> link;
        std::optional<QString> author;
        std::optional<QDateTime> published;
        std::optional<QString> summary; // may hold HTML
        std::optional<QString> content; // may hold HTML
        QStringList categories;

        bool operator==(const Entry &) const = default;
    };

    std::optional<QString> title;
    std::optional<QString> link;
    QList<Entry> entries;
    // Where and why a document broke off after some entries were read (those
    // are kept); a document that breaks before any fails instead.
    std::optional<QString> brokenAt;

    bool operator==(const Feed &) const = default;
};

// Its members are all Qt's implicitly shared values, which move as bytes: a
// growing list of entries is then moved by memcpy, not entry by entry.
Q_DECLARE_TYPEINFO(Feed::Entry, Q_RELOCATABLE_TYPE);

namespace FeedParser {

// The feed in the bytes; throws WebError::invalid when they hold no feed.
Feed parse(const QByteArray &data);

// An ISO 8601 date (a bare day too) or an RFC 822 one; none when unreadable.
std::optional<QDateTime> date(const QString &text);

// The namespace of Atom 1.0.
QString atomNamespace();

} // namespace FeedParser

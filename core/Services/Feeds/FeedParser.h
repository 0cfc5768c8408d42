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
#include <QtCore/QSharedData>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class FeedEntryWriter;

struct Feed {
    // An entry keeps its texts as UTF-8: most as runs of the document itself
    // (which it shares, never copies), the rest in one block that the
    // entries of a feed share. Each is made a string when it is read.
    class Entry {
    public:
        QString id() const { return text(m_id).value_or(QString()); }
        std::optional<QString> title() const { return text(m_title); }
        std::optional<QString> link() const { return text(m_link); }
        std::optional<QString> author() const { return text(m_author); }
        std::optional<QDateTime> published() const
        {
            return m_published.isValid() ? std::optional(m_published) : std::nullopt;
        }
        std::optional<QString> summary() const { return text(m_summary); } // may hold HTML
        std::optional<QString> content() const { return text(m_content); } // may hold HTML
        QStringList categories() const;

        bool operator==(const Entry &other) const;

    private:
        friend class ::FeedEntryWriter;
        // A text: none, a run of the document as written there (references
        // and line ends still to read, white space around it not all cut), or
        // final text in the entry's own block.
        struct Span {
            enum Where : quint32 { none, document, own };
            quint32 at = 0;
            quint32 size : 30 = 0;
            quint32 where : 2 = none;
        };
        // What the entries of one feed share: the document, one block of
        // the texts that do not stand in it, and the entries' categories
        // after their first.
        struct Source : QSharedData {
            QByteArray document;
            QByteArray own;
            QList<Span> categories;
        };
        std::optional<QString> text(Span span) const;

        QExplicitlySharedDataPointer<Source> m_source;
        Span m_id, m_title, m_link, m_author, m_summary, m_content;
        Span m_category;       // the first, most entries' only one
        Span m_moreCategories; // the rest: a run of the source's categories
        QDateTime m_published; // invalid when there is none
    };

    std::optional<QString> title;
    std::optional<QString> link;
    QList<Entry> entries;
    // Where and why a document broke off after some entries were read (those
    // are kept); a document that breaks before any fails instead.
    std::optional<QString> brokenAt;

    bool operator==(const Feed &) const = default;
};

// Its members are a shared pointer, plain numbers and an implicitly shared
// value, which move as bytes: a growing list of entries is moved by memcpy.
Q_DECLARE_TYPEINFO(Feed::Entry, Q_RELOCATABLE_TYPE);

namespace FeedParser {

// The feed in the bytes; throws WebError::invalid when they hold no feed.
// The entries share `data` (as copies of it do): bytes made with
// QByteArray::fromRawData must outlive them.
Feed parse(const QByteArray &data);

// An ISO 8601 date (a bare day too) or an RFC 822 one; none when unreadable.
std::optional<QDateTime> date(const QString &text);

// The namespace of Atom 1.0.
QString atomNamespace();

} // namespace FeedParser

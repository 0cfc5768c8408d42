#pragma once
// The web client of the connectors that read addresses the user chose (HTTP
// endpoints and pages, feeds, status pages, local probes): one GET through
// the HTTP fetcher with the connector's credential (only under its site), a
// 5 MiB body cap, conditional requests from a shared cache, and one mapping
// of unsuccessful answers into WebError. Plus the small HTML text toolbox
// those connectors share.

#include "Transports/HTTP.h"
#include "Transports/WebAccess.h"
#include "Support/WebError.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

// Validators and bodies of earlier successful answers, shared by every client
// of the process. Bounded by a count of entries and by the bytes they hold,
// whichever is reached first; the oldest stored key leaves first.
class WebCache final {
public:
    struct Entry {
        std::optional<QString> etag;         // as received, quotes and weak prefix included
        std::optional<QString> lastModified; // as received
        QByteArray body;
        bool operator==(const Entry &) const = default;
    };

    static constexpr qsizetype defaultCapacity = 200;
    // 200 bodies of up to 5 MiB would be a gigabyte held for the life of the
    // process; feeds and pages are far smaller, so a byte budget bounds it.
    static constexpr qint64 defaultByteBudget = 64 * 1024 * 1024;

    explicit WebCache(qsizetype capacity = defaultCapacity, qint64 byteBudget = defaultByteBudget);

    // The one process-wide cache.
    static std::shared_ptr<WebCache> shared();

    // The address's absolute text, with " signed" when the access sends a
    // credential to it: a signed and an anonymous fetch never share an entry.
    static QString key(const QUrl &url, const WebAccess &access);

    std::optional<Entry> kept(const QUrl &url, const WebAccess &access) const;
    // Stores a reply that carries an ETag or a Last-Modified header; others are ignored.
    void keep(const HTTPReply &reply, const QUrl &url, const WebAccess &access);

    qsizetype count() const;
    qint64 bytes() const;
    // Keys oldest first.
    QList<QString> keys() const;

private:
    static qint64 sizeOf(const QString &key, const Entry &entry);

    mutable std::mutex m_lock;
    QHash<QString, Entry> m_entries;
    QList<QString> m_order; // exactly the keys of m_entries, in the order first stored
    qint64 m_bytes = 0;
    qsizetype m_capacity;
    qint64 m_byteBudget;
};

// What an unsuccessful answer means: a WebError, or the fetcher's rate-limit
// error so that the scheduler backs off as for every other connector.
using WebFailure = std::variant<WebError, HTTPFetchError>;

[[noreturn]] void throwWebFailure(const WebFailure &failure);

struct WebClient {
    std::shared_ptr<HTTPFetching> http;
    WebAccess access;
    std::shared_ptr<WebCache> cache; // none: no conditional request, nothing stored

    static constexpr qint64 bodyLimit = 5 * 1024 * 1024;
    static inline const QString userAgent = QStringLiteral("Quenlark");

    // One GET with the given Accept header. A 304 answered from the cache
    // comes back as a 200 with the cached body. Every status comes back;
    // throws WebError::tooLarge over 5 MiB, WebError::invalid when the
    // credential would travel over plain http to another computer, and the
    // fetcher's own transport errors.
    HTTPReply fetch(const QUrl &url, const QString &accept) const;

    // The failure a reply's status means, or none for a success.
    std::optional<WebFailure> failure(const HTTPReply &reply, const QUrl &from) const;
    // Throws failure(reply, from) when there is one.
    void check(const HTTPReply &reply, const QUrl &from) const;

    // The text with every occurrence of the access's header value and secret
    // replaced by "<redacted>", whether written plainly or percent-encoded.
    QString redacted(const QString &text) const;
};

// Text helpers for HTML answers and for web monitor queries.
namespace WebText {

// Decodes the common named character references, decimal and hexadecimal
// numeric references, and "&amp;" last.
QString entities(const QString &html);

// Plain text on one line: script, style and head elements, comments and tags
// removed, references decoded, white space collapsed.
QString plain(const QString &html);

// A free text as one word of a key:value monitor query: "%" -> "%25",
// "+" -> "%2B", white space -> "+", ends trimmed.
QString word(const QString &text);

} // namespace WebText

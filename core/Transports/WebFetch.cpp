/*
 * Runs one GET for a connector, remembers replies that can be revalidated, turns unsuccessful
 * statuses into errors and cleans HTML text. A fetch takes its headers from the access, adds
 * validators from an earlier cached reply, and answers a matching 304 with the cached body. The
 * cache sits behind one mutex and keeps its map, key order and byte total in step, so a change to
 * one must change the others. Statuses are not judged during the fetch: the caller passes the
 * reply to the check, which builds the error and throws it. Text quoted from a server's redirect
 * goes through redaction first, so that an echoed credential does not reach a message.
 */
#include "Transports/WebFetch.h"

#include "Support/Redaction.h"
#include "Support/Text.h"
#include "Support/WebError.h"

#include <QtCore/QRegularExpression>

// ---------------------------------------------------------------- cache

WebCache::WebCache(qsizetype capacity, qint64 byteBudget) : m_capacity(capacity), m_byteBudget(byteBudget) {}

std::shared_ptr<WebCache> WebCache::shared()
{
    static const std::shared_ptr<WebCache> cache = std::make_shared<WebCache>();
    return cache;
}

// The suffix follows the headers the access would really send to this address, not whether it
// holds a credential at all. A token bound to another site therefore leaves the key plain. The
// separating space cannot occur in an encoded address, so the two forms never collide.
QString WebCache::key(const QUrl &url, const WebAccess &access)
{
    QString text = QString::fromUtf8(url.toEncoded());
    if (!access.headers(url).isEmpty())
        text += QStringLiteral(" signed");
    return text;
}

// An estimate of the memory held: QString stores two bytes per UTF-16 unit, the body one per byte.
// A key of 40 units, an ETag of 10 and a body of 1000 bytes count as 80 + 20 + 1000 = 1100. Map
// overhead is left out.
qint64 WebCache::sizeOf(const QString &key, const Entry &entry)
{
    const auto text = [](const std::optional<QString> &value) { return value ? value->size() * 2 : 0; };
    return key.size() * 2 + text(entry.etag) + text(entry.lastModified) + entry.body.size();
}

std::optional<WebCache::Entry> WebCache::kept(const QUrl &url, const WebAccess &access) const
{
    const QString k = key(url, access);
    std::lock_guard lock(m_lock);
    const auto it = m_entries.constFind(k);
    if (it == m_entries.cend())
        return std::nullopt;
    // The entry is returned by value, so the caller can use it after the lock is released even if
    // another thread evicts the key. A lookup leaves m_order alone: eviction goes by age of
    // storing, not by last use.
    return it.value();
}

void WebCache::keep(const HTTPReply &reply, const QUrl &url, const WebAccess &access)
{
    Entry entry{reply.header(u"etag"), reply.header(u"last-modified"), reply.body};
    // Without a validator there is nothing to send in a conditional request, so the body could
    // never be used again.
    if (!entry.etag && !entry.lastModified)
        return;
    const QString k = key(url, access);
    const qint64 size = sizeOf(k, entry);

    std::lock_guard lock(m_lock);
    auto it = m_entries.find(k);
    if (it == m_entries.end()) {
        m_order.append(k);
        m_entries.insert(k, std::move(entry));
    } else {
        // A key stored again keeps its first place in the order.
        m_bytes -= sizeOf(k, it.value());
        // The old entry's size has to come off the total before this assignment overwrites it;
        // afterwards it can no longer be computed.
        it.value() = std::move(entry);
    }
    m_bytes += size;
    // Runs after the new entry is counted, so both limits hold again when the lock is released.
    // With the default budget of 64 MiB, a thirteenth body of 5 MiB brings the total to 65 MiB and
    // the oldest key leaves. An entry larger than the whole budget ends up removing everything,
    // itself included, and the empty order stops the loop.
    while (!m_order.isEmpty() && (m_order.size() > m_capacity || m_bytes > m_byteBudget)) {
        const QString oldest = m_order.takeFirst();
        // The result is used unchecked because m_order and m_entries hold the same keys.
        const auto gone = m_entries.find(oldest);
        m_bytes -= sizeOf(oldest, gone.value());
        m_entries.erase(gone);
    }
}

qsizetype WebCache::count() const
{
    std::lock_guard lock(m_lock);
    return m_entries.size();
}

qint64 WebCache::bytes() const
{
    std::lock_guard lock(m_lock);
    return m_bytes;
}

QList<QString> WebCache::keys() const
{
    std::lock_guard lock(m_lock);
    return m_order;
}

// ---------------------------------------------------------------- client

void throwWebFailure(const WebFailure &failure)
{
    // The visitor throws the alternative itself, not the variant, so callers can catch WebError or
    // HTTPFetchError by type.
    std::visit([](const auto &error) { throw error; }, failure);
    Q_UNREACHABLE();
}

HTTPReply WebClient::fetch(const QUrl &url, const QString &accept) const
{
    HTTPHeaders headers = access.headers(url);
    // The credential layer already leaves plain http to other computers
    // unsigned; say so rather than let the server answer 401.
    if (access.value && access.site && WebAddress::isUnder(url, *access.site)
        && !WebAddress::carriesCredentialsSafely(url))
        throw WebError::invalid(QStringLiteral("Use https:// for ") + url.host()
                                + QStringLiteral(": plain http is only for this computer (localhost)."));
    headers.insert(QStringLiteral("Accept"), accept);
    headers.insert(QStringLiteral("User-Agent"), userAgent);

    // This local copy outlives the request. The 304 branch below can rely on it even when the
    // shared cache drops the key in the meantime.
    std::optional<WebCache::Entry> entry;
    if (cache) {
        entry = cache->kept(url, access);
        if (entry && entry->etag)
            headers.insert(QStringLiteral("If-None-Match"), *entry->etag);
        if (entry && entry->lastModified)
            headers.insert(QStringLiteral("If-Modified-Since"), *entry->lastModified);
    }

    HTTPReply reply;
    try {
        reply = http->get(url, headers, bodyLimit);
    } catch (const HTTPBodyTooLarge &) {
        throw WebError::tooLarge(WebAddress::display(url), bodyLimit);
    }

    // The caller sees a plain success: status 200 and the cached body, but the headers of the 304.
    // The entry is not stored again and keeps its age. A 304 with no entry behind it is returned
    // unchanged.
    if (reply.status == 304 && entry)
        return HTTPReply{200, reply.headers, entry->body};
    if (reply.status >= 200 && reply.status <= 299 && cache)
        cache->keep(reply, url, access);
    return reply;
}

namespace {

// A redirect's target: the location resolved against `from` when that gives
// a valid absolute URL, with the client's secrets removed; none otherwise.
std::optional<QString> movedTarget(const WebClient &client, const QString &location, const QUrl &from)
{
    const QUrl written(location, QUrl::StrictMode);
    const QUrl resolved = from.resolved(written);
    // An empty location would resolve to `from` itself and report a move to the same address. A
    // relative one such as "/new" is fine, since it takes scheme and host from `from`.
    if (!resolved.isValid() || resolved.isRelative() || written.isEmpty())
        return std::nullopt;
    // The secrets are removed from the text as the server wrote it: the URL
    // parser decodes escapes (%41 to A) and lower-cases hosts, after which a
    // secret would no longer be recognised. A plain lower-case mark stands
    // in while the URL is resolved, and becomes "<redacted>" afterwards.
    const QString raw = client.redacted(location);
    // Nothing was hidden in the location as written, but the resolved address may still show a
    // secret: it can inherit parts of `from`, and parsing may decode what was escaped. Hence the
    // second pass.
    if (raw == location)
        return client.redacted(QString::fromUtf8(resolved.toEncoded()));
    static const QString mark = QStringLiteral("quenlark-redacted-7f3c9e");
    QString marked = raw;
    marked.replace(QStringLiteral("<redacted>"), mark);
    // Strict parsing rejects the angle brackets of "<redacted>", so the mark uses only characters
    // that survive in any part of an address, including a lower-cased host.
    const QUrl resolvedMarked = from.resolved(QUrl(marked, QUrl::StrictMode));
    if (!resolvedMarked.isValid() || resolvedMarked.isRelative())
        return std::nullopt;
    QString text = QString::fromUtf8(resolvedMarked.toEncoded());
    text.replace(mark, QStringLiteral("<redacted>"));
    return client.redacted(text);
}

} // namespace

// Redirects become an error that names the target. Rate limits come back as HTTPFetchError, the
// remaining failures as WebError.
std::optional<WebFailure> WebClient::failure(const HTTPReply &reply, const QUrl &from) const
{
    const int status = reply.status;
    const QString address = WebAddress::display(from);
    if (status >= 200 && status <= 299)
        return std::nullopt;
    if (status >= 300 && status <= 399) {
        std::optional<QString> target;
        if (const auto location = reply.header(u"location"))
            target = movedTarget(*this, *location, from);
        return WebError::moved(address, target);
    }
    switch (status) {
    case 401:
        return WebError::refused(address);
    case 403:
        // Some services answer 403 instead of 429 when the quota is used up. A remaining count of
        // exactly "0" tells the two apart; a missing header compares unequal and falls through to
        // forbidden.
        if (reply.header(u"x-ratelimit-remaining") == QStringLiteral("0"))
            return HTTPFetchError::rateLimited(reply.header(u"retry-after"));
        return WebError::forbidden(address);
    case 429:
        return HTTPFetchError::rateLimited(reply.header(u"retry-after"));
    case 404:
    case 410:
        return WebError::notFound(address);
    default:
        return WebError::status(address, status);
    }
}

void WebClient::check(const HTTPReply &reply, const QUrl &from) const
{
    if (const auto error = failure(reply, from))
        throwWebFailure(*error);
}

namespace {

// Returns 0 to 15, or -1 for anything that is not a hexadecimal digit, which matchEnd uses to
// reject a broken escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Where the secret's bytes end when they start at `at` in the text, each byte
// written plainly, as "%XX" in either case, or (a space) as "+"; -1 otherwise.
qsizetype matchEnd(const QByteArray &text, qsizetype at, const QByteArray &secret)
{
    // Moves through the text separately from the secret, because one secret byte may take one or
    // three bytes of text. For the secret "a b", the text "a%20b" matches with the end at 5 and
    // "a+b" with the end at 3.
    qsizetype i = at;
    for (const char wanted : secret) {
        if (i >= text.size())
            return -1;
        if (text[i] == wanted) {
            ++i;
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0
                   && char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])) == wanted) {
            i += 3;
        } else if (text[i] == '+' && wanted == ' ') {
            ++i;
        } else {
            return -1;
        }
    }
    return i;
}

// Scans left to right and continues behind each match. Requiring the end to lie beyond the start
// keeps an empty secret, which matches everywhere with no length, from looping forever.
QByteArray redactOne(const QByteArray &text, const QByteArray &secret)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype end = matchEnd(text, i, secret);
        if (end > i) {
            out += "<redacted>";
            i = end;
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

} // namespace

QString WebClient::redacted(const QString &text) const
{
    // Works on UTF-8 because percent-encoding escapes bytes, not characters: "é" may appear as
    // "%C3%A9", which only a comparison byte by byte recognises.
    QByteArray bytes = text.toUtf8();
    for (const auto &token : {access.value, access.secret}) {
        if (token && !token->secret.isEmpty())
            bytes = redactOne(bytes, token->secret.toUtf8());
    }
    // A long run of a token is taken out too: a server may echo it cut.
    QString out = QString::fromUtf8(bytes);
    for (const auto &token : {access.value, access.secret}) {
        if (token)
            out = Redaction::redacted(out, token->secret);
    }
    return out;
}

// ---------------------------------------------------------------- text

QString WebText::entities(const QString &html)
{
    if (!html.contains(u'&'))
        return html;
    // "&amp;" is missing here on purpose and is decoded at the very end. Otherwise "&amp;lt;"
    // would become "&lt;" and then "<", decoding the text twice.
    static const std::pair<const char16_t *, const char16_t *> named[] = {
        {u"&nbsp;", u" "},       {u"&lt;", u"<"},         {u"&gt;", u">"},         {u"&quot;", u"\""},
        {u"&#39;", u"'"},        {u"&apos;", u"'"},       {u"&rsquo;", u"\u2019"}, {u"&lsquo;", u"\u2018"},
        {u"&rdquo;", u"\u201D"}, {u"&ldquo;", u"\u201C"}, {u"&ndash;", u"\u2013"}, {u"&mdash;", u"\u2014"},
        {u"&hellip;", u"\u2026"},
    };
    QString text = html;
    for (const auto &[reference, character] : named)
        text.replace(QString::fromUtf16(reference), QString::fromUtf16(character));

    thread_local const QRegularExpression numeric(QStringLiteral("&#(x?)([0-9a-fA-F]+);"));
    QList<QRegularExpressionMatch> matches;
    for (auto it = numeric.globalMatch(text); it.hasNext();)
        matches.append(it.next());
    // From the last to the first, so earlier offsets stay right.
    for (auto m = matches.crbegin(); m != matches.crend(); ++m) {
        const bool hexadecimal = m->captured(1) == u"x";
        bool ok = false;
        const uint number = m->capturedView(2).toUInt(&ok, hexadecimal ? 16 : 10);
        // The pattern accepts hexadecimal digits even without the x, so "&#1F;" matches but fails
        // to parse as decimal. Such references stay as written, as do overflowing numbers,
        // surrogates and values beyond Unicode's last code point. "&#x2014;" and "&#8212;" both
        // give an em dash.
        if (!ok || number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF))
            continue;
        const char32_t scalar = number;
        text.replace(m->capturedStart(0), m->capturedLength(0), QString::fromUcs4(&scalar, 1));
    }
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// The order of the steps matters. Whole elements go first, or script and style source would remain
// as text; comments go before tags, since a comment may contain ">". References are decoded last,
// so that "&lt;b&gt;" stays visible as "<b>" instead of being removed as a tag. Each removal
// leaves a space, which keeps "a</p><p>b" as two words.
QString WebText::plain(const QString &html)
{
    thread_local const QRegularExpression elements[] = {
        QRegularExpression(QStringLiteral("<script\\b[^>]*>[\\s\\S]*?</script\\s*>"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("<style\\b[^>]*>[\\s\\S]*?</style\\s*>"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("<head\\b[^>]*>[\\s\\S]*?</head\\s*>"), QRegularExpression::CaseInsensitiveOption),
    };
    thread_local const QRegularExpression comment(QStringLiteral("<!--[\\s\\S]*?-->"));
    thread_local const QRegularExpression tag(QStringLiteral("<[^>]+>"));

    QString text = html;
    for (const QRegularExpression &element : elements)
        text.replace(element, QStringLiteral(" "));
    text.replace(comment, QStringLiteral(" "));
    text.replace(tag, QStringLiteral(" "));
    text = entities(text);

    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype at = i;
        // codePointAt moves i past the character it reads, which is why the loop has no step of
        // its own and `at` remembers where the character began.
        const bool space = Text::isWhiteSpace(Text::codePointAt(text, i));
        if (space && start >= 0) {
            words.append(text.mid(start, at - start));
            start = -1;
        } else if (!space && start < 0) {
            start = at;
        }
    }
    // A word that runs to the end of the text has no white space behind it to close it.
    if (start >= 0)
        words.append(text.mid(start));
    return words.join(u' ');
}

QString WebText::word(const QString &text)
{
    // Code points rather than UTF-16 units keep a surrogate pair together when it is written out
    // again.
    const QList<char32_t> points = Text::codePoints(text);
    qsizetype begin = 0;
    qsizetype end = points.size();
    while (begin < end && Text::isWhiteSpace(points[begin]))
        ++begin;
    while (end > begin && Text::isWhiteSpace(points[end - 1]))
        --end;
    QString out;
    for (qsizetype i = begin; i < end; ++i) {
        const char32_t c = points[i];
        // "%" and "+" are escaped because "+" stands for white space in the result: " a+b 50% "
        // becomes "a%2Bb+50%25". Inner white space is not collapsed, so two spaces give "++".
        if (c == U'%')
            out += QStringLiteral("%25");
        else if (c == U'+')
            out += QStringLiteral("%2B");
        else if (Text::isWhiteSpace(c))
            out += u'+';
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

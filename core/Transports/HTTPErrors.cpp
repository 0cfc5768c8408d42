// What a failed request's status means, apart from the transport that made
// it: the wording and the category need no connection library, so code that
// only raises or words these errors (the mail parsers, say) links without one.
#include "Transports/HTTP.h"

#include <QtCore/QSet>

using namespace Qt::StringLiterals;

HTTPFetchError HTTPFetchError::unauthorized() { return HTTPFetchError(Kind::unauthorized); }

HTTPFetchError HTTPFetchError::forbidden(std::optional<QString> detail)
{
    HTTPFetchError error(Kind::forbidden);
    error.m_detail = std::move(detail);
    return error;
}

HTTPFetchError HTTPFetchError::notFound() { return HTTPFetchError(Kind::notFound); }

namespace {

// The words a wait may be written in: units of time, a time zone, and the
// day and month names of an HTTP date.
bool isWaitWord(QStringView word)
{
    static const QSet<QString> words{
        u"s"_s,    u"ms"_s,   u"sec"_s,  u"secs"_s, u"second"_s, u"seconds"_s, u"m"_s,   u"min"_s,  u"mins"_s,
        u"minute"_s, u"minutes"_s, u"h"_s, u"hour"_s, u"hours"_s, u"gmt"_s,  u"utc"_s,  u"z"_s,    u"t"_s,
        u"mon"_s,  u"tue"_s,  u"wed"_s,  u"thu"_s,  u"fri"_s,    u"sat"_s,     u"sun"_s, u"jan"_s,  u"feb"_s,
        u"mar"_s,  u"apr"_s,  u"may"_s,  u"jun"_s,  u"jul"_s,    u"aug"_s,     u"sep"_s, u"oct"_s,  u"nov"_s,
        u"dec"_s};
    return words.contains(word.toString().toLower());
}

} // namespace

std::optional<QString> HTTPFetchError::waitText(const std::optional<QString> &text)
{
    // A server may echo anything in a header, the token among it: only a
    // number of seconds, a clock time or a date (digits, their separators and
    // the words of time) is ever repeated in a sentence.
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 40)
        return std::nullopt;
    bool anyDigit = false;
    QString word;
    const auto wordOK = [&] {
        const bool ok = word.isEmpty() || isWaitWord(word);
        word.clear();
        return ok;
    };
    for (const QChar c : trimmed) {
        if (c.isLetter() && c.unicode() < 0x80) {
            word += c;
            continue;
        }
        if (!wordOK())
            return std::nullopt;
        if (c.isDigit() && c.unicode() < 0x80)
            anyDigit = true;
        else if (!QStringView(u" :.,-+/").contains(c))
            return std::nullopt;
    }
    if (!wordOK() || !anyDigit)
        return std::nullopt;
    return trimmed;
}

HTTPFetchError HTTPFetchError::rateLimited(std::optional<QString> retryAfter)
{
    HTTPFetchError error(Kind::rateLimited);
    error.m_retryAfter = waitText(retryAfter);
    return error;
}

HTTPFetchError HTTPFetchError::status(int code)
{
    HTTPFetchError error(Kind::status);
    error.m_code = code;
    return error;
}

HTTPFetchError HTTPFetchError::unreadable(QString detail)
{
    HTTPFetchError error(Kind::unreadable);
    error.m_detail = std::move(detail);
    return error;
}


QString HTTPFetchError::message() const
{
    switch (m_kind) {
    case Kind::unauthorized:
        return QStringLiteral("The token was refused. Check it has not expired or been revoked.");
    case Kind::forbidden:
        if (m_detail)
            return QStringLiteral("Not allowed: ") + *m_detail + QStringLiteral(". The token may lack a permission.");
        return QStringLiteral("Not allowed. The token may lack a permission.");
    case Kind::notFound:
        return QStringLiteral("Not found, or not visible to this token.");
    case Kind::rateLimited:
        if (m_retryAfter)
            return QStringLiteral("Rate limited; retry after ") + *m_retryAfter
                + QStringLiteral(". The next check will try again.");
        return QStringLiteral("Rate limited. The next check will try again.");
    case Kind::status:
        return QStringLiteral("The server answered HTTP ") + QString::number(m_code) + u'.';
    case Kind::unreadable:
        return QStringLiteral("The answer could not be read: ") + m_detail.value_or(QString()) + u'.';
    }
    return QString();
}

CheckErrorCategory HTTPFetchError::checkCategory() const
{
    switch (m_kind) {
    case Kind::unauthorized:
        return CheckErrorCategory::auth;
    case Kind::forbidden:
        return CheckErrorCategory::permission;
    case Kind::notFound:
        return CheckErrorCategory::notFound;
    case Kind::rateLimited:
        return CheckErrorCategory::rateLimited;
    case Kind::status:
        return checkCategoryOfHTTPStatus(m_code);
    case Kind::unreadable:
        return CheckErrorCategory::server;
    }
    return CheckErrorCategory::other;
}

bool HTTPFetchError::operator==(const HTTPFetchError &other) const
{
    return m_kind == other.m_kind && m_detail == other.m_detail && m_retryAfter == other.m_retryAfter
        && m_code == other.m_code;
}

QString HTTPBodyTooLarge::message() const
{
    return QStringLiteral("The answer was larger than ") + QString::number(limit)
        + QStringLiteral(" bytes, so it was not read.");
}

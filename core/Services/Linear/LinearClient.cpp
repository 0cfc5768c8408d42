/*
 * Sends GraphQL documents to Linear and turns failed answers into thrown errors. send() refuses
 * variables it cannot encode, posts the rest, and looks at the error list in the body before the
 * HTTP status, so Linear's own explanation wins over the bare status. failure() picks one error
 * from that list by a fixed precedence. retryAfter() and limitWarnings() read the rate-limit
 * headers through headerNumber(), the first for the wait after a refusal, the second for a warning
 * on success. Service texts pass through redact() before they enter an error built here.
 */
#include "Services/Linear/LinearClient.h"

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

// The URL is built on the first call and lives as long as the program, so callers may keep the
// reference.
const QUrl &LinearNames::endpoint()
{
    static const QUrl url(u"https://"_s + apiHost() + u"/graphql"_s);
    return url;
}

LinearError LinearError::refused(QStringList texts)
{
    LinearError e(Kind::refused);
    e.m_texts = std::move(texts);
    return e;
}

// Gives each kind its category and its sentence. Refused texts are joined by a space: "A." and
// "B." read "Linear refused the request: A. B."
const LinearError::Rows &LinearError::rows()
{
    static const Rows table{
        invalidRow(),
        {Kind::noConnector, CheckErrorCategory::configuration, namedNoConnectorSentence},
        {Kind::refused, CheckErrorCategory::query,
         [](const LinearError &e) -> QString {
             return e.m_texts.isEmpty() ? u"Linear refused the request."_s
                                        : u"Linear refused the request: "_s + e.m_texts.join(u' ');
         }},
        {Kind::unknownKind, CheckErrorCategory::configuration, unknownTypeSentence},
        {Kind::gone, CheckErrorCategory::notFound,
         [](const LinearError &) -> QString { return u"It was deleted or is not visible to this key."_s; }},
    };
    return table;
}

LinearClient::LinearClient(const QString &key, std::shared_ptr<HTTPFetching> http, NowFunction now)
    : m_connection(LinearNames::endpoint(), {{u"Authorization"_s, key}}, {key}, std::move(http)), m_now(std::move(now))
{
}

QString LinearClient::description() const
{
    return u"LinearClient("_s + LinearNames::endpoint().toString() + u")"_s;
}

namespace {

// A lone surrogate half has no UTF-8 form: such a variable is refused rather
// than sent with a replacement character in its place.
bool linearHasLoneSurrogate(const JSONValue &value)
{
    // Walks the UTF-16 units: a high half must be followed at once by a low half, and a low half
    // met on its own is lone.
    const auto textBad = [](const QString &text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isHighSurrogate()) {
                if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                    return true;
                // Steps over the low half of a good pair, which the next round would otherwise
                // take for a lone one.
                ++i;
            } else if (c.isLowSurrogate()) {
                return true;
            }
        }
        return false;
    };
    switch (value.kind()) {
    case JSONValue::Kind::string:
        return textBad(value.stringValue());
    case JSONValue::Kind::array:
        for (const JSONValue &element : value.arrayValue()) {
            if (linearHasLoneSurrogate(element))
                return true;
        }
        return false;
    case JSONValue::Kind::object:
        // Member names are sent as text too, so they are checked like the values.
        for (const JSONMember &member : value.objectValue().members()) {
            if (textBad(member.name) || linearHasLoneSurrogate(member.value))
                return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace

HTTPReply LinearClient::send(const QString &document, const JSONObject &variables) const
{
    // Wrapping the variables as one value lets the recursive check reach names and values at any
    // depth, before anything is posted.
    const JSONValue wrapped = JSONValue::fromObject(variables);
    if (linearHasLoneSurrogate(wrapped))
        throw LinearError::invalid(u"The filter cannot be sent to Linear as written."_s);
    const QByteArray body = GraphQL::body(document, variables);
    const HTTPReply reply = m_connection.post(LinearNames::endpoint(), body, service());
    // A reply with status 400 and an error list is reported by the list. failure() does not
    // return, so the status check below sees only replies without readable errors.
    const QList<LinearGraphQLError> errors = GraphQL::errorsIn<LinearGraphQLError>(reply.body);
    if (!errors.isEmpty())
        failure(errors, reply);
    if (const auto classified = HTTPFetchError::check(reply))
        throw redacted(*classified);
    return reply;
}

// Each cause is sought in the whole list before the next one is tried: rate limit, sign-in,
// forbidden, not found, then refused. A list of FORBIDDEN and RATELIMITED is therefore a rate
// limit, whatever their order.
void LinearClient::failure(const QList<LinearGraphQLError> &errors, const HTTPReply &reply) const
{
    QStringList codes;
    // An error without a code adds an empty string instead of being skipped, which keeps codes[i]
    // and errors[i] about the same error in the loops below.
    for (const LinearGraphQLError &error : errors)
        codes.append(error.extensions && error.extensions->code ? error.extensions->code->toUpper() : QString());
    if (codes.contains(u"RATELIMITED"_s))
        throw HTTPFetchError::rateLimited(retryAfter(reply));
    if (codes.contains(u"AUTHENTICATION_ERROR"_s) || reply.status == 401)
        throw HTTPFetchError::unauthorized();
    const auto textOf = [](const LinearGraphQLError &error) {
        if (error.extensions && error.extensions->userPresentableMessage)
            return *error.extensions->userPresentableMessage;
        return error.message.value_or(u"no reason given"_s);
    };
    for (qsizetype i = 0; i < errors.size(); ++i) {
        if (codes[i] == u"FORBIDDEN"_s)
            throw HTTPFetchError::forbidden(redact(textOf(errors[i])));
    }
    // Some errors are known only by their message, so the text counts as well as the code.
    for (qsizetype i = 0; i < errors.size(); ++i) {
        if (codes[i] == u"NOT_FOUND"_s
            || (errors[i].message && errors[i].message->contains(u"entity not found"_s, Qt::CaseInsensitive)))
            throw LinearError::gone();
    }
    QStringList texts;
    for (const LinearGraphQLError &error : errors)
        texts.append(redact(textOf(error)));
    throw LinearError::refused(texts);
}

std::optional<double> LinearClient::headerNumber(const HTTPReply &reply, const QString &name)
{
    const auto value = reply.header(name);
    if (!value || value->isEmpty())
        return std::nullopt;
    const QByteArray bytes = value->toLatin1();
    const char *first = bytes.constData();
    // Reading *first is sound only because an empty value has already returned.
    const char *last = first + bytes.size();
    // A sign is part of the C syntax; from_chars takes only the minus.
    if (*first == '+')
        ++first;
    double number = 0;
    // Comparing end with last rejects trailing text, so "10s" is no number. from_chars also
    // accepts "inf" and "nan", which the finite test removes.
    const auto [end, error] = std::from_chars(first, last, number, std::chars_format::general);
    if (error != std::errc() || end != last || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<QString> LinearClient::retryAfter(const HTTPReply &reply) const
{
    const QStringList buckets{u"Requests"_s, u"Complexity"_s};
    QStringList candidates;
    for (const QString &bucket : buckets) {
        const auto remaining = headerNumber(reply, u"X-RateLimit-"_s + bucket + u"-Remaining"_s);
        if (remaining && *remaining <= 0)
            candidates.append(bucket);
    }
    // When no bucket reports itself as exhausted, the reset times of both are considered.
    if (candidates.isEmpty())
        candidates = buckets;
    // The later reset counts, because a request has to wait for both buckets if both are
    // exhausted.
    std::optional<double> latest;
    for (const QString &bucket : candidates) {
        if (const auto reset = headerNumber(reply, u"X-RateLimit-"_s + bucket + u"-Reset"_s))
            latest = latest ? std::max(*latest, *reset) : *reset;
    }
    if (!latest)
        return std::nullopt;
    // The reset is a point in time in milliseconds since the epoch. A reset 90000 ms after now
    // gives 90 seconds; one already past is raised to zero below.
    const double wait = *latest / 1000.0 - double(m_now().toMSecsSinceEpoch()) / 1000.0;
    // Resets beyond a year are treated as no wait the service means.
    if (wait > 366.0 * 86400)
        return std::nullopt;
    return Durations::text(std::max(0.0, wait));
}

QStringList LinearClient::limitWarnings(const HTTPReply &reply)
{
    QStringList warnings;
    const QList<std::pair<QString, QString>> buckets{{u"Requests"_s, u"request"_s}, {u"Complexity"_s, u"complexity"_s}};
    for (const auto &[bucket, word] : buckets) {
        const auto limit = headerNumber(reply, u"X-RateLimit-"_s + bucket + u"-Limit"_s);
        // A limit of zero or less has no meaningful tenth, and the upper bound keeps the
        // conversion to qint64 below in range.
        if (!limit || *limit <= 0 || *limit > 9.0e18)
            continue;
        const auto remaining = headerNumber(reply, u"X-RateLimit-"_s + bucket + u"-Remaining"_s);
        if (!remaining || std::fabs(*remaining) > 9.0e18)
            continue;
        // The comparison is strict: with a limit of 1500, 149 left gives a warning and 150 does
        // not.
        if (*remaining < *limit / 10)
            warnings.append(u"Linear's hourly "_s + word + u" limit for this account is nearly used: "_s
                            + QString::number(qint64(*remaining)) + u" of "_s + QString::number(qint64(*limit))
                            + u" left."_s);
    }
    return warnings;
}

// Rebuilds the two kinds whose detail is redacted here; other kinds, and errors without a detail,
// pass through unchanged. query() uses it for decoding failures as send() does for bad statuses.
HTTPFetchError LinearClient::redacted(const HTTPFetchError &error) const
{
    if (error.kind() == HTTPFetchError::Kind::unreadable && error.detail())
        return HTTPFetchError::unreadable(redact(*error.detail()));
    if (error.kind() == HTTPFetchError::Kind::forbidden && error.detail())
        return HTTPFetchError::forbidden(redact(*error.detail()));
    return error;
}

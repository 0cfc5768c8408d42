#include "Services/NewRelic/NewRelicClient.h"

#include "Support/Redaction.h"

using namespace Qt::StringLiterals;

NewRelicError NewRelicError::refused(QStringList messages)
{
    NewRelicError e(Kind::refused);
    e.m_available = std::move(messages);
    return e;
}

const NewRelicError::Rows &NewRelicError::rows()
{
    static const Rows table{
        invalidRow(),
        {Kind::noConnector, CheckErrorCategory::configuration, listedNoConnectorSentence},
        {Kind::noAccount, CheckErrorCategory::permission,
         [](const NewRelicError &e) -> QString {
             return u"This key cannot reach account "_s + e.m_text
                    + u". Check the account ID, or ask an admin to give your user access to it."_s;
         }},
        {Kind::refused, CheckErrorCategory::query,
         [](const NewRelicError &e) -> QString {
             return e.m_available.isEmpty() ? u"New Relic refused the query."_s
                                            : u"New Relic refused the query: "_s + e.m_available.join(u' ');
         }},
        unknownKindRow(),
        {Kind::keyRefused, CheckErrorCategory::auth,
         [](const NewRelicError &) -> QString {
             return u"New Relic refused the key. Check it is a User key ("_s + NewRelicRegions::userKeyPrefix()
                    + u"\u2026) that has not been deleted, and that the region is the account's."_s;
         }},
        {Kind::gone, CheckErrorCategory::notFound,
         [](const NewRelicError &) -> QString { return u"This issue is no longer on New Relic, or no longer visible to you."_s; }},
    };
    return table;
}

// ---------------------------------------------------------------- regions

QString NewRelicRegions::rawValue(NewRelicRegion region) { return region == NewRelicRegion::eu ? u"eu"_s : u"us"_s; }

std::optional<NewRelicRegion> NewRelicRegions::fromRawValue(QStringView text)
{
    if (text == u"us")
        return NewRelicRegion::us;
    if (text == u"eu")
        return NewRelicRegion::eu;
    return std::nullopt;
}

QString NewRelicRegions::apiHost(NewRelicRegion region)
{
    return region == NewRelicRegion::eu ? u"api.eu.newrelic.com"_s : u"api.newrelic.com"_s;
}

QString NewRelicRegions::webHost(NewRelicRegion region)
{
    return region == NewRelicRegion::eu ? u"one.eu.newrelic.com"_s : u"one.newrelic.com"_s;
}

QUrl NewRelicRegions::endpoint(NewRelicRegion region) { return QUrl(u"https://"_s + apiHost(region) + u"/graphql"_s); }
QUrl NewRelicRegions::web(NewRelicRegion region) { return QUrl(u"https://"_s + webHost(region)); }
QString NewRelicRegions::userKeyPrefix() { return u"NRAK-"_s; }

// ---------------------------------------------------------------- the client

QString NewRelicClient::description() const
{
    return u"NewRelicClient("_s + NewRelicRegions::endpoint(region).toString() + u")"_s;
}

QString NewRelicClient::redact(QString text) const
{
    // The key as written and as a server may echo it encoded.
    return Redaction::redacted(text, key.secret);
}

RESTError<NewRelicError> NewRelicClient::failure(const QList<NewRelicGraphQLError> &errors,
                                                 const HTTPReply &reply) const
{
    QStringList codes;
    for (const NewRelicGraphQLError &error : errors)
        codes.append((error.errorClass ? *error.errorClass : error.code.value_or(QString())).toUpper());
    if (reply.status == 429 || codes.contains(u"TOO_MANY_REQUESTS"_s) || codes.contains(u"RATE_LIMITED"_s))
        return HTTPFetchError::rateLimited(reply.header(u"retry-after"));
    if (reply.status == 401 || codes.contains(u"UNAUTHORIZED"_s) || codes.contains(u"UNAUTHENTICATED"_s))
        return NewRelicError::keyRefused();
    if (codes.contains(u"FORBIDDEN"_s) || codes.contains(u"ACCESS_DENIED"_s)) {
        if (errors.isEmpty())
            return HTTPFetchError::forbidden();
        return HTTPFetchError::forbidden(redact(errors.first().message.value_or(QString())));
    }
    QStringList messages;
    for (const NewRelicGraphQLError &error : errors) {
        if (error.message)
            messages.append(redact(*error.message));
    }
    return NewRelicError::refused(messages);
}

HTTPReply NewRelicClient::post(const QString &document, const JSONObject &variables,
                               const std::optional<QString> &optIn) const
{
    const QByteArray body = GraphQL::body(document, variables);
    HTTPHeaders headers{{u"API-Key"_s, key.secret},
                        {u"Content-Type"_s, u"application/json"_s},
                        {u"Accept"_s, u"application/json"_s},
                        {u"User-Agent"_s, u"Quenlark"_s}};
    if (optIn)
        headers.insert(u"nerd-graph-unsafe-experimental-opt-in"_s, *optIn);
    HTTPReply reply;
    try {
        reply = http->post(NewRelicRegions::endpoint(region), headers, body, limits);
    } catch (const HTTPBodyTooLarge &) {
        throw HTTPFetchError::unreadable(u"New Relic's answer is larger than "_s
                                         + QString::number(limits.bodyBytes / (1024 * 1024)) + u" MB"_s);
    }
    const QList<NewRelicGraphQLError> errors = GraphQL::errorsIn<NewRelicGraphQLError>(reply.body);
    if (!errors.isEmpty())
        throwRESTError(failure(errors, reply));
    if (reply.status == 401 || reply.status == 403)
        throw NewRelicError::keyRefused();
    if (const auto failed = HTTPFetchError::check(reply))
        throw *failed;
    return reply;
}

/*
 * Sets up PagerDuty requests and turns failed replies into errors a person can act on.
 * PagerDutyAPI builds a client from a token and a region, whose API address comes from
 * PagerDutyRegions. When a reply fails, failure() picks an error by HTTP status, either one of
 * PagerDuty's own kinds or a general HTTPFetchError, and the table in rows() later gives each of
 * its own kinds a category and a sentence. Details from the reply travel inside the error until
 * that sentence is made.
 */
#include "Services/PagerDuty/PagerDutyClient.h"

#include "REST/SaidText.h"

using namespace Qt::StringLiterals;

// Keeps the list of reasons in m_available, which the refused sentence joins with spaces.
PagerDutyError PagerDutyError::refused(QStringList texts)
{
    PagerDutyError e(Kind::refused);
    e.m_available = std::move(texts);
    return e;
}

PagerDutyError PagerDutyError::missingAbility(std::optional<QString> message)
{
    PagerDutyError e(Kind::missingAbility);
    e.m_said = std::move(message);
    return e;
}

PagerDutyError PagerDutyError::forbidden(std::optional<QString> message)
{
    PagerDutyError e(Kind::forbidden);
    e.m_said = std::move(message);
    return e;
}

const PagerDutyError::Rows &PagerDutyError::rows()
{
    // Maps each kind to its category and sentence. A new kind needs a row here. Several sentences
    // add the service's own message when there is one and must read well without it.
    static const Rows table{
        {Kind::noConnector, CheckErrorCategory::configuration, listedNoConnectorSentence},
        invalidRow(),
        {Kind::gone, CheckErrorCategory::notFound, textSentence},
        {Kind::refused, CheckErrorCategory::query,
         [](const PagerDutyError &e) -> QString {
             // With no reasons the sentence ends in "it is not valid."; with the reasons "A" and
             // "B" it ends in "A B".
             return u"PagerDuty refused the request: "_s
                    + (e.m_available.isEmpty() ? u"it is not valid."_s : e.m_available.join(u' '));
         }},
        {Kind::missingAbility, CheckErrorCategory::query,
         [](const PagerDutyError &e) -> QString {
             return u"Your PagerDuty plan does not include team or urgency filters. Remove them."_s
                    + (e.m_said ? u" PagerDuty says: "_s + *e.m_said + u"."_s : QString());
         }},
        {Kind::forbidden, CheckErrorCategory::permission,
         [](const PagerDutyError &e) -> QString {
             return u"Not allowed"_s + (e.m_said ? u": "_s + *e.m_said : QString())
                    + u". The token may lack a permission."_s;
         }},
        unknownKindRow(),
        {Kind::unauthorized, CheckErrorCategory::auth,
         [](const PagerDutyError &) -> QString {
             return u"The token was refused. Check it has not expired or been revoked. Create a new API User Token "_s
                    u"under My Profile \u203A User Settings."_s;
         }},
    };
    return table;
}

std::optional<QString> PagerDutyError::message(QByteArrayView body)
{
    return SaidText::at(body, {u"error", u"message"});
}

namespace {

// Reads the list at error.errors. It is all or nothing: a body that is not JSON, a missing level
// or a single entry that is not a string gives an empty list, and failure() then falls back to the
// general message.
QStringList pagerDutyErrorTexts(const QByteArray &body)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root || !root->isObject())
        return {};
    const JSONValue *error = root->member(u"error");
    if (!error || !error->isObject())
        return {};
    const JSONValue *errors = error->member(u"errors");
    if (!errors || !errors->isArray())
        return {};
    QStringList texts;
    for (const JSONValue &each : errors->arrayValue()) {
        if (!each.isString())
            return {};
        texts.append(each.stringValue());
    }
    return texts;
}

} // namespace

RESTError<PagerDutyError> PagerDutyError::failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                                  const std::optional<QString> &said,
                                                  const std::optional<QString> &about, const RESTRedactor &redacts)
{
    const int status = reply.status;
    // Redirects are settled before the switch and reported as an unreadable answer, whatever the
    // body says.
    if (status >= 300 && status <= 399)
        return HTTPFetchError::unreadable(u"PagerDuty answered from another address"_s);
    switch (status) {
    case 400: {
        QStringList texts;
        // These texts come straight from the raw body, so each passes through the redactor before
        // it can reach an error sentence.
        for (const QString &text : pagerDutyErrorTexts(reply.body))
            texts.append(redacts(text));
        // The single message stands in only when the list gave nothing, so the same refusal is not
        // told twice.
        if (texts.isEmpty() && said)
            texts.append(*said);
        return refused(texts);
    }
    case 401:
        return unauthorized();
    case 402:
        return missingAbility(said);
    case 403:
        return forbidden(said);
    case 404:
        // Only a request that named its subject can say what is gone; otherwise the general error
        // stays.
        if (about)
            return gone(*about);
        return classified;
    case 429: {
        std::optional<QString> retry;
        // The reset header holds a bare number of seconds, so "30" becomes "30s". The retry-after
        // value is the fallback and is passed on unchanged; with neither header the wait stays
        // unknown.
        if (const auto reset = reply.header(u"ratelimit-reset"))
            retry = *reset + u"s"_s;
        else
            retry = reply.header(u"retry-after");
        return HTTPFetchError::rateLimited(retry);
    }
    default:
        return classified;
    }
}

// ---------------------------------------------------------------- regions

const QList<PagerDutyRegion> &PagerDutyRegions::allCases()
{
    static const QList<PagerDutyRegion> list{PagerDutyRegion::us, PagerDutyRegion::eu};
    return list;
}

QString PagerDutyRegions::rawValue(PagerDutyRegion region)
{
    // Anything other than us reads as eu here and in apiText, so a third region would need both
    // changed along with allCases and fromRawValue.
    return region == PagerDutyRegion::us ? u"us"_s : u"eu"_s;
}

std::optional<PagerDutyRegion> PagerDutyRegions::fromRawValue(QStringView text)
{
    // The match is exact and case-sensitive: "US" gives no region.
    if (text == u"us")
        return PagerDutyRegion::us;
    if (text == u"eu")
        return PagerDutyRegion::eu;
    return std::nullopt;
}

QString PagerDutyRegions::apiText(PagerDutyRegion region)
{
    return region == PagerDutyRegion::us ? u"https://api.pagerduty.com"_s : u"https://api.eu.pagerduty.com"_s;
}

QUrl PagerDutyRegions::api(PagerDutyRegion region) { return QUrl(apiText(region)); }

std::optional<PagerDutyRegion> PagerDutyRegions::fromAPI(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    for (const PagerDutyRegion region : allCases()) {
        // Compares whole strings, so an address with a trailing slash or a different case matches
        // no region.
        if (*text == apiText(region))
            return region;
    }
    return std::nullopt;
}

bool PagerDutyRegions::isWebLink(const std::optional<QUrl> &link)
{
    if (!link || link->scheme().toLower() != u"https"_s)
        return false;
    const QString host = link->host().toLower();
    // Accepts the web domain itself or a subdomain of it. The dot put before the domain matters:
    // without it, a longer host name that merely ends in the same letters would pass.
    return !host.isEmpty() && (host == webDomain() || host.endsWith(u'.' + webDomain()));
}

// ---------------------------------------------------------------- the client

PagerDutyClient PagerDutyAPI::client(const QString &token, PagerDutyRegion region, std::shared_ptr<HTTPFetching> http)
{
    // The Accept header asks for version 2 of the REST API, and the token goes in PagerDuty's own
    // "Token token=" form rather than as a bearer token.
    HTTPHeaders headers{{u"Authorization"_s, u"Token token="_s + token},
                        {u"Accept"_s, u"application/vnd.pagerduty+json;version=2"_s},
                        {u"Content-Type"_s, u"application/json"_s}};
    return PagerDutyClient(PagerDutyRegions::api(region), std::move(headers), {token}, std::move(http));
}

PagerDutyMe PagerDutyAPI::me(const PagerDutyClient &client)
{
    // Asks for the user's teams in the same reply, which saves a second request.
    return client.get<PagerDutyMe>(QStringList{u"users"_s, u"me"_s}, {{u"include[]"_s, u"teams"_s}}, std::nullopt);
}
